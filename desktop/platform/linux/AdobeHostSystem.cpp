// The deployment's view of a Windows machine, over a stand-in root laid out like a Wine prefix:
//   drive_c … drive_h      the drives, matched without regard to case as Windows does
//   registry.reg           the registry in regedit's text form (the file Wine's regedit imports)
//   protected.txt          one Windows folder per line that a standard user cannot write into
//   runas.txt              one answer per elevation prompt, in order, the last one repeating:
//                          "accept", "decline", "delay MS" (accepted after MS), "hang" (the
//                          elevated program never exits)
//   runas.pids             written here: the ids of the programs started elevated
// The elevated program runs as the real program with TESK_ELEVATED=1 in its environment, which
// lifts the protection for it alone.

#include "platform/AdobeHostSystem.h"
#include "platform/FileOps.h"
#include "platform/PeVersion.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tesk::platform {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string root() {
    const char* value = std::getenv(kWindowsRootEnv);
    if (value == nullptr || *value == '\0') return {};
    std::string r(value);
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

bool isDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

bool elevated() {
    const char* value = std::getenv("TESK_ELEVATED");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The entry of folder named like name in any letter case (the exact name first).
std::string matchComponent(const std::string& folder, const std::string& name) {
    if (exists(folder + "/" + name)) return name;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return name;
    const std::string wanted = lower(name);
    std::string found = name;
    while (const dirent* entry = ::readdir(dir)) {
        if (lower(entry->d_name) == wanted) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// --- the registry text -----------------------------------------------------------------------

struct RegistryKey {
    std::string name;                          // full path as written
    std::map<std::string, std::string> values; // lower-case value name ("" default) → text
};

std::string canonicalKey(std::string key) {
    std::replace(key.begin(), key.end(), '/', '\\');
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    key = lower(key);
    const std::string hklm = "hklm\\", hkcu = "hkcu\\";
    if (key.rfind(hklm, 0) == 0) key = "hkey_local_machine\\" + key.substr(hklm.size());
    if (key.rfind(hkcu, 0) == 0) key = "hkey_current_user\\" + key.substr(hkcu.size());
    return key;
}

// A quoted .reg string starting at text[i] == '"'; i ends after the closing quote.
std::string quotedRegString(const std::string& text, std::size_t& i) {
    std::string out;
    ++i;
    while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out.push_back(text[i]);
        ++i;
    }
    if (i < text.size()) ++i;
    return out;
}

std::map<std::string, RegistryKey> loadRegistry() {
    std::map<std::string, RegistryKey> keys;
    const std::string r = root();
    if (r.empty()) return keys;
    std::string text = readFile(r + "/registry.reg");
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    RegistryKey* current = nullptr;
    for (const std::string& raw : lines(text)) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const auto close = line.rfind(']');
            if (close == std::string::npos || line.size() < 3 || line[1] == '-') {
                current = nullptr;
                continue;
            }
            const std::string name = line.substr(1, close - 1);
            RegistryKey& key = keys[canonicalKey(name)];
            if (key.name.empty()) key.name = name;
            current = &key;
            continue;
        }
        if (current == nullptr) continue;
        std::string valueName;
        std::size_t i = 0;
        if (line[0] == '@')
            i = 1;
        else if (line[0] == '"')
            valueName = quotedRegString(line, i);
        else
            continue;
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size() || line[i] != '"') continue; // only string values are read
        current->values[lower(valueName)] = quotedRegString(line, i);
    }
    return keys;
}

// --- processes -------------------------------------------------------------------------------

std::vector<std::string> processIds() {
    std::vector<std::string> ids;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return ids;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name == '\0' ||
            !std::all_of(name, name + std::strlen(name), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        ids.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        return std::strtoll(a.c_str(), nullptr, 10) < std::strtoll(b.c_str(), nullptr, 10);
    });
    return ids;
}

std::string readLink(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

// --- the elevation prompt --------------------------------------------------------------------

class SpawnedProcess : public ElevatedProcess {
public:
    explicit SpawnedProcess(pid_t pid) : pid_(pid) {}
    ~SpawnedProcess() override {
        if (reaped_) return;
        // The program goes on by itself, as on Windows; something must still collect it.
        const pid_t pid = pid_;
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    int waitFor(int ms) override {
        if (reaped_) return exitCode_;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
                return exitCode_;
            }
            if (r < 0 && errno != EINTR) {
                reaped_ = true;
                exitCode_ = 1;
                return exitCode_;
            }
            if (std::chrono::steady_clock::now() >= deadline) return kStillRunningExitCode;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    pid_t pid_;
    bool reaped_ = false;
    int exitCode_ = 0;
};

// The answer for this prompt: the next line of runas.txt, counted in runas.count under a lock
// so that parallel launches take one line each.
std::string nextPromptAnswer(const std::string& r) {
    const std::vector<std::string> script = lines(readFile(r + "/runas.txt"));
    std::vector<std::string> answers;
    for (const std::string& line : script)
        if (!trim(line).empty()) answers.push_back(trim(line));
    if (answers.empty()) return "accept";
    const std::string counterPath = r + "/runas.count";
    const int fd = ::open(counterPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return answers.front();
    ::flock(fd, LOCK_EX);
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const long used = n > 0 ? std::strtol(buffer, nullptr, 10) : 0;
    const std::string next = std::to_string(used + 1);
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t w = ::pwrite(fd, next.data(), next.size(), 0);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(used), answers.size() - 1);
    return answers[index];
}

} // namespace

bool adobeHostSystemAvailable(std::string* why) {
    const std::string r = root();
    const char* problem = nullptr;
    if (r.empty())
        problem = "TESK_WINDOWS_ROOT is not set: this system has no Windows folders to scan";
    else if (!isDirectory(r))
        problem = "TESK_WINDOWS_ROOT names no folder";
    if (problem == nullptr) return true;
    if (why) {
        std::ostringstream text;
        text << problem;
        if (!r.empty()) text << ": " << r;
        *why = text.str();
    }
    return false;
}

std::string localPathOf(const std::string& windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':' ||
        !std::isalpha(static_cast<unsigned char>(windowsPath[0])))
        return windowsPath;
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
    const std::string r = root();
    if (r.empty() || drive < 'c' || drive > 'h') return {};
    std::string path = r + "/drive_" + drive;
    std::vector<std::string> parts;
    std::string part;
    const std::string rest = windowsPath.substr(2);
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part.push_back(rest[i]);
        }
    }
    for (const std::string& p : parts)
        path += "/" + matchComponent(path, p);
    return path;
}

std::string registryString(const std::string& key, const std::string& valueName) {
    const auto keys = loadRegistry();
    const auto it = keys.find(canonicalKey(key));
    if (it == keys.end()) return {};
    const auto v = it->second.values.find(lower(valueName == "Default" ? std::string() : valueName));
    return v == it->second.values.end() ? std::string() : v->second;
}

std::vector<std::string> registrySubkeys(const std::string& key) {
    const auto keys = loadRegistry();
    const std::string prefix = canonicalKey(key) + "\\";
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (const auto& [canonical, entry] : keys) {
        if (canonical.rfind(prefix, 0) != 0) continue;
        const std::string rest = canonical.substr(prefix.size());
        if (rest.empty()) continue;
        const std::string first = rest.substr(0, rest.find('\\'));
        if (std::find(seen.begin(), seen.end(), first) != seen.end()) continue;
        seen.push_back(first);
        // The subkey's name as written, from its own section or from a deeper one.
        const auto own = keys.find(prefix + first);
        std::string written = own != keys.end() ? own->second.name : entry.name;
        std::replace(written.begin(), written.end(), '/', '\\');
        std::vector<std::string> parts;
        std::istringstream in(written);
        for (std::string c; std::getline(in, c, '\\');)
            parts.push_back(c);
        const std::size_t depth = static_cast<std::size_t>(std::count(prefix.begin(), prefix.end(), '\\'));
        const std::string name = depth < parts.size() ? parts[depth] : first;
        out.push_back(name);
    }
    return out;
}

std::optional<std::vector<ProcessEntry>> processSnapshot() {
    if (!isDirectory("/proc")) return std::nullopt;
    // The machine's processes are those started from its own drives, as a Wine prefix sees only
    // its own: an Illustrator of another stand-in root (another test, another session) is not
    // this machine's. A process whose image cannot be read belongs to no root.
    std::vector<ProcessEntry> out;
    if (root().empty()) return out;
    // Image links name the real path: the root is compared in that form too.
    char* real = ::realpath(root().c_str(), nullptr);
    if (real == nullptr) return out;
    const std::string inside = std::string(real) + "/drive_";
    std::free(real);
    for (const std::string& id : processIds()) {
        const std::string dir = "/proc/" + id;
        std::string image = readLink(dir + "/exe");
        const std::string deleted = " (deleted)";
        if (image.size() > deleted.size() &&
            image.compare(image.size() - deleted.size(), deleted.size(), deleted) == 0)
            image.resize(image.size() - deleted.size());
        if (image.rfind(inside, 0) != 0) continue;
        ProcessEntry entry;
        entry.imagePath = image;
        entry.exeName = image.substr(image.find_last_of('/') + 1);
        out.push_back(std::move(entry));
    }
    return out;
}

unsigned fileMajorVersion(const std::string& path) {
    std::uint32_t ms = 0;
    if (!peFileVersionMs(path, &ms)) return 0;
    return ms >> 16;
}

bool folderWritable(const std::string& folder) {
    if (!isDirectory(folder)) return false;
    if (elevated()) return true;
    const std::string r = root();
    if (r.empty()) return true;
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string resolved = lower(real);
    std::free(real);
    for (const std::string& line : lines(readFile(r + "/protected.txt"))) {
        const std::string entry = trim(line);
        if (entry.empty()) continue;
        char* p = ::realpath(localPathOf(entry).c_str(), nullptr);
        if (p == nullptr) continue;
        const std::string guarded = lower(p);
        std::free(p);
        if (resolved == guarded || resolved.rfind(guarded + "/", 0) == 0) return false;
    }
    return true;
}

bool fileInUse(const std::string& path) {
    struct stat target{};
    if (::stat(path.c_str(), &target) != 0) return false;
    for (const std::string& id : processIds()) {
        std::ifstream maps("/proc/" + id + "/maps");
        std::string line;
        while (std::getline(maps, line)) {
            // address perms offset dev inode path
            std::istringstream fields(line);
            std::string address, perms, offset, device;
            unsigned long long inode = 0;
            if (!(fields >> address >> perms >> offset >> device >> inode)) continue;
            if (inode != static_cast<unsigned long long>(target.st_ino)) continue;
            unsigned major = 0, minor = 0;
            if (std::sscanf(device.c_str(), "%x:%x", &major, &minor) != 2) continue;
            if (makedev(major, minor) == target.st_dev) return true;
        }
    }
    return false;
}

ReplaceResult replaceFile(const std::string& temp, const std::string& target) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    if (!folderWritable(folder)) return ReplaceResult::Refused;
    if (fileInUse(target)) return ReplaceResult::InUse;
    // As Windows' write-through move: the new file's bytes are on the disk before its name takes
    // the target's place, and the rename itself before this returns. Otherwise a power cut could
    // leave the target's name on a file never written out.
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReplaceResult::Refused;
    int synced;
    do
        synced = ::fsync(fd);
    while (synced != 0 && errno == EINTR);
    ::close(fd);
    if (synced != 0) return ReplaceResult::Refused;
    if (::rename(temp.c_str(), target.c_str()) != 0) return ReplaceResult::Refused;
    flushFolder(folder);
    return ReplaceResult::Replaced;
}

std::unique_ptr<ElevatedProcess> launchElevated(const std::string& program, const std::string& parameters,
                                                bool* declined) {
    *declined = false;
    const std::string r = root();
    const std::string answer = r.empty() ? std::string("accept") : nextPromptAnswer(r);
    if (answer == "decline") {
        *declined = true;
        return nullptr;
    }
    if (answer.rfind("delay", 0) == 0) {
        const long ms = std::strtol(answer.c_str() + 5, nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0));
    }
    std::vector<std::string> args;
    if (answer == "hang") {
        args = {"/bin/sleep", "100000"};
    } else {
        args.push_back(program);
        for (std::string& a : splitWindowsParameters(parameters))
            args.push_back(std::move(a));
    }
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "TESK_ELEVATED=", 14) != 0) env.emplace_back(*e);
    env.emplace_back("TESK_ELEVATED=1");
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Hidden, as the elevated program is on Windows: no console of ours is shared with it.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        *declined = true;
        return nullptr;
    }
    if (!r.empty()) {
        // The root keeps the ids of what it started, so whoever made it can end them.
        std::ofstream ids(r + "/runas.pids", std::ios::app);
        ids << pid << "\n";
    }
    return std::make_unique<SpawnedProcess>(pid);
}

} // namespace tesk::platform
