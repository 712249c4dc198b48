#pragma once
// The `ui` natives of the script API: overlays, the control bar, the interactive tool, events,
// menus and the side panel.
#include <nlohmann/json.hpp>
#include <quickjs.h>

#include <cstddef>

namespace tesk::ui {

// Puts every family on the `ui` object under construction, each made when a script first
// reads it, and the run's control-bar values as `ui.values` and `ui.controlBar.values`.
void installUiApiMembers(JSContext* ctx, JSValueConst ui, const nlohmann::json& controlBarValues);

// `ui.controlBar` and the run's values as `ui.values` (and `ui.controlBar.values`).
void installUiControlBarApi(JSContext* ctx, JSValueConst ui, const nlohmann::json& controlBarValues);
// `ui.menu` and `ui.panel`.
void installUiMenuPanelApi(JSContext* ctx, JSValueConst ui);

// The natives of every family, as the manifest counts them.
std::size_t uiApiNativeCount();

} // namespace tesk::ui
