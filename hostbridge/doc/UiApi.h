#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>

struct JSContext;

namespace tesk::doc {

// Builds the global `ui` on a fresh script context: overlays, the control bar (with the
// values handed to this run), the interactive tool, events, menus and the side panel.
void installUiApi(JSContext* ctx, const nlohmann::json& controlBarValues);

// The natives of `ui`, as the manifest counts them.
std::size_t uiApiNativeCount();

} // namespace tesk::doc
