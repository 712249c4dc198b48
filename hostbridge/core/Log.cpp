#include "core/Log.h"

#include "platform/Platform.h"

#include <cstdio>
#include <fstream>

namespace tesk::bridge {

std::string logFilePath() {
    const std::string folder = platform::tempFolder();
    if (folder.empty()) return {};
    return folder + kLogFileName;
}

void logLine(std::string_view text) {
    const std::string path = logFilePath();
    if (path.empty()) return;
    // The folder is UTF-8: opened by its native (on Windows wide) name, a Chinese user name works.
    std::ofstream f(platform::nativePath(path), std::ios::binary | std::ios::app);
    if (!f) return;
    const platform::LocalTime t = platform::localTimeNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04u-%02u-%02u %02u:%02u:%02u.%03u] ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.milliseconds);
    f << stamp;
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    f << "\r\n";
}

} // namespace tesk::bridge
