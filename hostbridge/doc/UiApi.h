#pragma once
#include <nlohmann/json.hpp>

struct JSContext;

namespace tesk::doc {

// Builds the global `ui` on a fresh script context: overlays, the control bar (with the
// values handed to this run), the interactive tool, events, menus and the side panel.
void installUiApi(JSContext* ctx, const nlohmann::json& controlBarValues);

} // namespace tesk::doc
