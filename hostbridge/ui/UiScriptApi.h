#pragma once
// The `ui` natives of the script API, one installer per family, each adding its object to the
// `ui` object under construction.
#include <nlohmann/json.hpp>
#include <quickjs.h>

namespace tesk::ui {

void installUiOverlayApi(JSContext* ctx, JSValueConst ui);
void installUiControlBarApi(JSContext* ctx, JSValueConst ui, const nlohmann::json& controlBarValues);
void installUiInteractApi(JSContext* ctx, JSValueConst ui);
void installUiEventsApi(JSContext* ctx, JSValueConst ui);
void installUiMenuPanelApi(JSContext* ctx, JSValueConst ui);

} // namespace tesk::ui
