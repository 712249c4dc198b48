#pragma once
// What the plug-in deployment reads of the machine and the few things it does to it, as small
// Qt-free calls over UTF-8 paths. On Windows they are the system's own. Elsewhere they work over
// a stand-in root (TESK_WINDOWS_ROOT) laid out like a Wine prefix: drive_c … drive_h, a
// registry in ".reg" text, and a few files that script what Windows would do (protected folders,
// the elevation prompt), so one fixture serves both systems and both give the same records.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

// The variable that names the stand-in root.
inline constexpr const char* kWindowsRootEnv = "TESK_WINDOWS_ROOT";

// False when there is no Windows machine to look at (no stand-in root); why says so for the log.
bool adobeHostSystemAvailable(std::string* why);

// The path the program opens for a Windows path such as "C:\Program Files\Adobe" (either
// separator): the path itself on Windows; on the stand-in the same place under drive_x, every
// existing component matched without regard to case, as Windows does. A text that is no drive
// path is returned unchanged; a drive outside C: … H: gives an empty result.
std::string localPathOf(const std::string& windowsPath);

// A string value of the registry in the 64-bit view; valueName empty for the key's default
// value. key is a full path beginning with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER. Missing key
// or value: empty.
std::string registryString(const std::string& key, const std::string& valueName);
// The names of the key's subkeys (not full paths); empty when the key is missing.
std::vector<std::string> registrySubkeys(const std::string& key);

struct ProcessEntry {
    std::string exeName;   // the executable's file name, "Illustrator.exe"
    std::string imagePath; // its full path; empty when it cannot be read
};
// Every running process of the machine; nothing when the snapshot fails.
std::optional<std::vector<ProcessEntry>> processSnapshot();

// The major file version (the high 16 bits of the file version's most significant word) of an
// executable's version resource; 0 when there is none or the file cannot be read.
unsigned fileMajorVersion(const std::string& path);

// Whether the program may write into folder directly, as the current user. A protected folder
// (Program Files for a standard user) answers false, and so does a missing folder.
bool folderWritable(const std::string& folder);

enum class ReplaceResult {
    Replaced,
    InUse,   // a running program has the target loaded
    Refused, // no right to write there, or another failure
};

// Moves temp over target in one step (temp lies in the target's folder), temp's bytes and the
// move both on the disk when it returns. A failure leaves the target as it was and temp in place
// for the caller to remove.
ReplaceResult replaceFile(const std::string& temp, const std::string& target);

// Whether a running program has the file loaded (it can then be neither replaced nor deleted).
bool fileInUse(const std::string& path);

// A program started with administrator rights. waitFor returns its exit code, or the
// still-running code 259 when it has not ended within ms (the process then goes on by itself).
class ElevatedProcess {
public:
    virtual ~ElevatedProcess() = default;
    virtual int waitFor(int ms) = 0;
};

inline constexpr int kStillRunningExitCode = 259;

// Starts program with the parameters text (Windows quoting rules) through the "runas" verb,
// hidden. declined is set when the user refused the prompt or the start failed; otherwise the
// result is the process (null when the system gave no handle).
std::unique_ptr<ElevatedProcess> launchElevated(const std::string& program, const std::string& parameters,
                                                bool* declined);

} // namespace tesk::platform
