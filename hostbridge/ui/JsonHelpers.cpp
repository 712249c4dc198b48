#include "ui/JsonHelpers.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/JsJson.h"
#include "core/Log.h"
#include "platform/Platform.h"

namespace tesk::ui {

std::string dataFolderPath() {
    std::string base = bridge::platform::appDataFolder();
    if (base.empty()) {
        base = bridge::platform::tempFolder();
        while (!base.empty() && (base.back() == '\\' || base.back() == '/'))
            base.pop_back();
    }
    const std::string folder = bridge::platform::joinPath(base, "TESK");
    bridge::platform::createFolders(folder); // a failure shows later, when a file cannot be written
    return folder;
}

bool loadJsonFile(const std::string& utf8Path, nlohmann::json& out) {
    try {
        std::ifstream in(bridge::platform::nativePath(utf8Path), std::ios::binary);
        if (!in) return false;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t start = 0;
        if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
            static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
            start = 3;
        // Only the first complete value counts (the stream operator does not ask for the end of
        // the input); what follows it is not looked at.
        std::istringstream stream(text.substr(start));
        nlohmann::json value;
        stream >> value;
        out = std::move(value);
        return true;
    } catch (...) {
        return false;
    }
}

bool saveJsonFile(const std::string& utf8Path, const nlohmann::json& value) {
    try {
        const std::size_t sep = utf8Path.find_last_of("\\/");
        if (sep != std::string::npos && sep > 0) {
            std::string parent = utf8Path.substr(0, sep);
            while (parent.size() > 1 && (parent.back() == '\\' || parent.back() == '/'))
                parent.pop_back();
            if (!parent.empty()) bridge::platform::createFolders(parent);
        }
        // A crash or a full disk in the middle leaves the previous file as it was.
        const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
        if (bridge::platform::writeFileWhole(utf8Path, text)) return true;
        bridge::logLine("WARN: could not save " + utf8Path +
                        " (disk full or folder not writable); the previous file is kept");
        return false;
    } catch (...) {
        return false;
    }
}

JSValue jsonToJsValue(JSContext* ctx, const nlohmann::json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    JSValue parsed = JS_ParseJSON(ctx, text.c_str(), text.size(), "<tesk-json>");
    if (JS_IsException(parsed)) {
        JS_FreeValue(ctx, JS_GetException(ctx));
        return JS_NULL;
    }
    return parsed;
}

nlohmann::json jsValueToJson(JSContext* ctx, JSValueConst value) {
    // The core's walk: JSON.stringify with the script's deadline asked on every value, so that a
    // huge sparse array ends the run as a time-out instead of holding the main thread.
    return bridge::jsToJson(ctx, value);
}

bridge::HostHooks* hostHooks() {
    return bridge::publishedHostHooks();
}

} // namespace tesk::ui
