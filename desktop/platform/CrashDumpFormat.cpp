/*
 * Gives the narrow-character form of the dump path a linkable function by instantiating the shared
 * template with char.
 */
#include "platform/CrashDumpFormat.h"

namespace tesk::platform {

std::size_t formatCrashDumpPath(char* out, std::size_t capacity, const char* folder, char separator,
                                const CivilTime& when) {
    return detail::formatCrashDumpPathT<char>(out, capacity, folder, separator, when);
}

} // namespace tesk::platform
