#include "core/Log.h"

#include "platform/Platform.h"

#include <cstdio>

namespace tesk::bridge {

std::string logFilePath() {
    const std::string folder = platform::tempFolder();
    if (folder.empty()) return {};
    return folder + kLogFileName;
}

void logLine(std::string_view text) {
    const std::string path = logFilePath();
    if (path.empty()) return;
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return;
    const platform::LocalTime t = platform::localTimeNow();
    std::fprintf(f, "[%04u-%02u-%02u %02u:%02u:%02u.%03u] %.*s\r\n", t.year, t.month, t.day, t.hour, t.minute,
                 t.second, t.milliseconds, static_cast<int>(text.size()), text.data());
    std::fclose(f);
}

} // namespace tesk::bridge
