#include "doc/UiApi.h"

#include "ui/UiScriptApi.h"

#include <quickjs.h>

namespace tesk::doc {

void installUiApi(JSContext* ctx, const nlohmann::json& controlBarValues) {
    JSValue ui = JS_NewObject(ctx);
    tesk::ui::installUiOverlayApi(ctx, ui);
    tesk::ui::installUiControlBarApi(ctx, ui, controlBarValues);
    tesk::ui::installUiInteractApi(ctx, ui);
    tesk::ui::installUiEventsApi(ctx, ui);
    tesk::ui::installUiMenuPanelApi(ctx, ui);
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "ui", ui);
    JS_FreeValue(ctx, global);
}

} // namespace tesk::doc
