/*
 * Reads the local wall clock and finds the folder for temporary files, which comes back ending in
 * a slash or empty when unusable.
 */
#include "platform/Platform.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace tesk::bridge::platform {

LocalTime localTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    // The part of the second that time_t drops, from the same reading of the clock.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    LocalTime t;
    // tm counts years from 1900 and months from 0.
    t.year = static_cast<unsigned>(tm.tm_year + 1900);
    t.month = static_cast<unsigned>(tm.tm_mon + 1);
    t.day = static_cast<unsigned>(tm.tm_mday);
    t.hour = static_cast<unsigned>(tm.tm_hour);
    t.minute = static_cast<unsigned>(tm.tm_min);
    t.second = static_cast<unsigned>(tm.tm_sec);
    t.milliseconds = static_cast<unsigned>(ms < 0 ? 0 : ms);
    return t;
}

std::string tempFolder() {
    // Mirrors the Windows rule of a 260-character buffer: a longer path counts as unusable.
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && *dir) ? dir : "/tmp";
    // The fallback keeps the path non-empty, so back() has a character to read.
    if (path.back() != '/') path += '/';
    if (path.size() >= 260) return {};
    return path;
}

} // namespace tesk::bridge::platform
