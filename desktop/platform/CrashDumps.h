#pragma once
// Post-mortem dumps written when the process crashes, into one folder fixed at start-up.

#include <cstddef>
#include <string>

namespace tesk::platform {

// The folder is kept in a fixed buffer of this many characters (terminator included), so the
// crash path needs no allocation; a longer folder disables dumps.
inline constexpr std::size_t kCrashFolderCapacity = 260;
// Longest dump path written; longer ones are cut.
inline constexpr std::size_t kCrashPathMaxChars = 519;

// Remembers the folder (native separators, absolute, UTF-8) and installs the process-wide crash
// handler. False, with nothing installed, when the folder is empty or longer than
// kCrashFolderCapacity - 1 characters. The system's own crash handling still runs afterwards.
bool installCrashDumpHandler(const std::string& folder);

struct CivilTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "<folder><sep>tesk-crash-YYYYMMDD-HHMMSS.dmp" into out (NUL-terminated, cut at
// min(capacity - 1, kCrashPathMaxChars) bytes). Allocation-free so the crash path may call it.
// Returns the length written.
std::size_t formatCrashDumpPath(char* out, std::size_t capacity, const char* folder, char separator,
                                const CivilTime& when);

} // namespace tesk::platform
