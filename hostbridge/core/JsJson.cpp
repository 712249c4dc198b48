#include "core/JsJson.h"

#include "core/ScriptDeadline.h"
#include "core/Utf8.h"

#include <new>

namespace tesk::bridge {
namespace {

// The engine's JSON.stringify never stops for the watchdog, however long the sparse array it
// walks; a replacer that hands every value back unchanged asks the deadline on each one.
JSValue unchangedBeforeDeadline(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (scriptDeadlinePassed(ctx)) return JS_EXCEPTION;
    // argv[1] is the value being serialised. It is only borrowed, while the engine takes ownership
    // of the result, hence the duplicate.
    return argc >= 2 ? JS_DupValue(ctx, argv[1]) : JS_UNDEFINED;
}

} // namespace

nlohmann::json jsToJson(JSContext* ctx, JSValueConst value) {
    if (JS_IsUndefined(value)) return nullptr;
    JSValue replacer = JS_NewCFunction(ctx, unchangedBeforeDeadline, "", 2);
    if (JS_IsException(replacer)) throw std::bad_alloc();
    JSValue text = JS_JSONStringify(ctx, value, replacer, JS_UNDEFINED);
    JS_FreeValue(ctx, replacer);
    if (JS_IsException(text)) {
        JSValue error = JS_GetException(ctx);
        if (JS_IsUncatchableError(error)) {
            JS_Throw(ctx, error);
            throw ScriptDeadlineReached{};
        }
        JS_FreeValue(ctx, error);
        return nullptr;
    }
    nlohmann::json out = nullptr;
    size_t len = 0;
    if (const char* s = JS_IsUndefined(text) ? nullptr : JS_ToCStringLen(ctx, &len, text)) {
        try {
            out = nlohmann::json::parse(withoutLoneSurrogateEscapes(toValidUtf8(std::string_view(s, len))));
        } catch (const nlohmann::json::exception&) {
            out = nullptr;
        }
        JS_FreeCString(ctx, s);
    }
    JS_FreeValue(ctx, text);
    return out;
}

JSValue jsonToJs(JSContext* ctx, const nlohmann::json& value) {
    // Invalid UTF-8 is replaced in the output, where the default handler would throw.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return JS_ParseJSON(ctx, text.c_str(), text.size(), "<native>");
}

} // namespace tesk::bridge
