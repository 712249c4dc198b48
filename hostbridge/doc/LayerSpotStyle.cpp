/*
 * Finds or creates layers and custom colours by name through Illustrator's suites, resets path
 * styles and searches art for a custom colour. Both creating functions look the name up first and
 * insert only when that fails, so an existing entry is reused. A missing suite or a refused call
 * comes back as null or false, never as a script error, so callers must check what they get.
 */
#include "doc/LayerSpotStyle.h"

#include <cstring>

namespace tesk::bridge {

sdk::LayerHandle findOrCreateLayer(const HostSuites* s, const std::string& title,
                                   bool makeVisibleAndEditable) {
    const auto* l = layerSuite(s);
    if (!l || title.empty()) return nullptr;
    auto show = [&](sdk::LayerHandle layer) {
        if (!makeVisibleAndEditable) return;
        if (l->SetLayerVisible) l->SetLayerVisible(layer, true);
        if (l->SetLayerEditable) l->SetLayerEditable(layer, true);
    };
    // One converted title serves both the lookup and the naming of a new layer, so it has to live
    // until the end of the function.
    HostText text(title);
    if (!text) return nullptr;
    if (l->GetLayerByTitle) {
        sdk::LayerHandle found = nullptr;
        if (l->GetLayerByTitle(&found, text.get()) == 0 && found) {
            show(found);
            return found;
        }
    }
    if (!l->InsertLayer) return nullptr;
    sdk::LayerHandle layer = nullptr;
    if (l->InsertLayer(nullptr, sdk::paint_order::above_all, &layer) != 0 || !layer) return nullptr;
    if (l->SetLayerTitle) l->SetLayerTitle(layer, text.get());
    show(layer);
    return layer;
}

sdk::CustomColorHandle findCustomColor(const HostSuites* s, const std::string& name) {
    const auto* c = customColorSuite(s);
    if (!c || !c->GetCustomColorByName || name.empty()) return nullptr;
    HostText text(name);
    if (!text) return nullptr;
    sdk::CustomColorHandle color = nullptr;
    if (c->GetCustomColorByName(text.get(), &color) != 0) return nullptr;
    return color;
}

sdk::CustomColorHandle findOrCreateSpotColor(const HostSuites* s, const std::string& name) {
    const auto* c = customColorSuite(s);
    if (!c || name.empty()) return nullptr;
    if (sdk::CustomColorHandle found = findCustomColor(s, name)) return found;
    if (!c->NewCustomColor) return nullptr;
    sdk::CustomColorDefinition def{};
    // The kind says how the colour is defined, here by CMYK values; it is the flag below that
    // makes it a spot colour.
    def.kind = sdk::custom_color_kind::process;
    def.value.process = sdk::ProcessColor{0, 1.0, 0, 0};
    def.flags = sdk::custom_color_flag::spot;
    HostText text(name);
    if (!text) return nullptr;
    sdk::CustomColorHandle color = nullptr;
    if (c->NewCustomColor(&def, text.get(), &color) != 0) return nullptr;
    return color;
}

sdk::PathStyle& initPathStyle(sdk::PathStyle& style) {
    // Clear first, since the memset would wipe out anything set before it.
    std::memset(&style, 0, sizeof(style));
    style.fillPaint = false;
    style.strokePaint = false;
    style.fill.color.kind = sdk::color_kind::none;
    style.stroke.color.kind = sdk::color_kind::none;
    style.resolution = 800;
    return style;
}

bool artUsesCustomColor(const HostSuites* s, ArtHandle art, sdk::CustomColorHandle color, int depth) {
    // Top-level callers pass depth 0. The limit ends the recursion on very deep nesting, where the
    // answer is false.
    if (!artSuite(s) || !art || !color || depth > 24) return false;
    std::int16_t type = 0;
    if (!artType(s, art, type)) return false;
    if (type == sdk::art_type::path) {
        sdk::PathStyle st;
        if (!readPathStyle(s, art, st)) return false;
        auto uses = [&](bool painted, const sdk::Color& c) {
            // A colour left in an unpainted fill or stroke does not count as used.
            return painted && c.kind == sdk::color_kind::custom && c.value.custom.color == color;
        };
        return uses(st.fillPaint, st.fill.color) || uses(st.strokePaint, st.stroke.color);
    }
    if (type == sdk::art_type::group || type == sdk::art_type::compound_path) {
        for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c))
            if (artUsesCustomColor(s, c, color, depth + 1)) return true;
    }
    return false;
}

} // namespace tesk::bridge
