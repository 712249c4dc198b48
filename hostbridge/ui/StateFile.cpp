/*
 * Loads one JSON state file and maps the outcome to a StateLoad value, renaming a file it can't
 * use. `out` is assigned only for Loaded, so the caller's defaults survive the other results.
 */
#include "ui/StateFile.h"

#include <filesystem>
#include <system_error>

#include "core/Log.h"
#include "platform/Platform.h"
#include "ui/JsonHelpers.h"

namespace tesk::ui {

StateLoad loadStateFile(const std::string& utf8Path, const char* label, nlohmann::json& out) {
    std::uint64_t size = 0;
    if (!bridge::platform::fileSize(utf8Path, &size)) return StateLoad::Missing;
    nlohmann::json doc;
    // Valid JSON that is no object, such as a bare array, counts as unreadable too.
    if (loadJsonFile(utf8Path, doc) && doc.is_object()) {
        out = std::move(doc);
        return StateLoad::Loaded;
    }
    // The tick keeps files set aside at different times apart.
    const std::string aside = utf8Path + ".corrupt-" + std::to_string(bridge::platform::tickCountMs());
    std::error_code ec;
    std::filesystem::rename(bridge::platform::nativePath(utf8Path), bridge::platform::nativePath(aside), ec);
    if (ec) {
        bridge::logLine(std::string("WARN: ") + label + " is unreadable and could not be moved aside (" +
                        ec.message() + "); it is left as it is and nothing is saved over it");
        return StateLoad::Blocked;
    }
    bridge::logLine(std::string("WARN: ") + label + " is unreadable; kept aside as " + aside);
    return StateLoad::SetAside;
}

} // namespace tesk::ui
