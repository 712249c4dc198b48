#include "core/JsJson.h"

#include "core/Utf8.h"

namespace tesk::bridge {

nlohmann::json jsToJson(JSContext* ctx, JSValueConst value) {
    if (JS_IsUndefined(value)) return nullptr;
    JSValue text = JS_JSONStringify(ctx, value, JS_UNDEFINED, JS_UNDEFINED);
    if (JS_IsException(text)) {
        JS_FreeValue(ctx, JS_GetException(ctx));
        return nullptr;
    }
    nlohmann::json out = nullptr;
    size_t len = 0;
    if (const char* s = JS_IsUndefined(text) ? nullptr : JS_ToCStringLen(ctx, &len, text)) {
        try {
            out = nlohmann::json::parse(toValidUtf8(std::string_view(s, len)));
        } catch (const nlohmann::json::exception&) {
            out = nullptr;
        }
        JS_FreeCString(ctx, s);
    }
    JS_FreeValue(ctx, text);
    return out;
}

JSValue jsonToJs(JSContext* ctx, const nlohmann::json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return JS_ParseJSON(ctx, text.c_str(), text.size(), "<native>");
}

} // namespace tesk::bridge
