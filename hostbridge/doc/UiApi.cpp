/*
 * Fills a new object with the ui members and makes it a script global, which takes over the
 * reference, so only the global object is freed.
 */
#include "doc/UiApi.h"

#include "ui/UiScriptApi.h"

#include <quickjs.h>

namespace tesk::doc {

void installUiApi(JSContext* ctx, const nlohmann::json& controlBarValues) {
    JSValue ui = JS_NewObject(ctx);
    tesk::ui::installUiApiMembers(ctx, ui, controlBarValues);
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "ui", ui);
    JS_FreeValue(ctx, global);
}

std::size_t uiApiNativeCount() {
    return tesk::ui::uiApiNativeCount();
}

} // namespace tesk::doc
