/*
 * Finds or makes layers and spot colours for natives that draw, and takes them back when the work
 * does not go through. Two scope guards share one pattern, undoing in the destructor unless keep()
 * was called: one remembers a single layer, the other compares the document's layers and custom
 * colours with lists taken at its start. Both hold the HostSuites pointer they are given, so it
 * must stay valid until they end. Separate helpers clear a path style and search art for a custom
 * colour.
 */
#include "doc/LayerSpotStyle.h"

#include "core/ArtTraversal.h"

#include <algorithm>
#include <cstring>

namespace tesk::bridge {

namespace {

// What finding or making a layer did to it, for a caller that may have to take it back.
struct FoundLayer {
    sdk::LayerHandle layer = nullptr;
    bool created = false;
    // Both stay true for a new layer and when the host has no getter, so an undo then hides or
    // locks nothing.
    bool wasVisible = true;
    bool wasEditable = true;
};

FoundLayer findOrCreate(const HostSuites* s, const std::string& title, bool makeVisibleAndEditable) {
    FoundLayer out;
    const auto* l = layerSuite(s);
    if (!l || title.empty()) return out;
    auto show = [&](sdk::LayerHandle layer) {
        if (!makeVisibleAndEditable) return;
        if (l->SetLayerVisible) l->SetLayerVisible(layer, true);
        if (l->SetLayerEditable) l->SetLayerEditable(layer, true);
    };
    HostText text(title);
    if (!text) return out;
    if (l->GetLayerByTitle) {
        sdk::LayerHandle found = nullptr;
        if (l->GetLayerByTitle(&found, text.get()) == 0 && found) {
            // The state has to be read before show() changes it, or the undo would find nothing to
            // put back.
            if (l->GetLayerVisible) l->GetLayerVisible(found, &out.wasVisible);
            if (l->GetLayerEditable) l->GetLayerEditable(found, &out.wasEditable);
            show(found);
            out.layer = found;
            return out;
        }
    }
    if (!l->InsertLayer) return out;
    sdk::LayerHandle layer = nullptr;
    if (l->InsertLayer(nullptr, sdk::paint_order::above_all, &layer) != 0 || !layer) return out;
    if (l->SetLayerTitle) l->SetLayerTitle(layer, text.get());
    show(layer);
    out.layer = layer;
    out.created = true;
    return out;
}

} // namespace

sdk::LayerHandle findOrCreateLayer(const HostSuites* s, const std::string& title,
                                   bool makeVisibleAndEditable) {
    return findOrCreate(s, title, makeVisibleAndEditable).layer;
}

LayerOpenedForMove::LayerOpenedForMove(const HostSuites* s, const std::string& title) : s_(s) {
    const FoundLayer found = findOrCreate(s, title, true);
    layer_ = found.layer;
    created_ = found.created;
    wasVisible_ = found.wasVisible;
    wasEditable_ = found.wasEditable;
}

// Only a state that was false is written back: a layer found hidden but unlocked is hidden again
// and its lock is not touched. A created layer is deleted and nothing more is done with its
// handle.
LayerOpenedForMove::~LayerOpenedForMove() {
    const auto* l = layerSuite(s_);
    if (kept_ || !layer_ || !l) return;
    // Made for an item that never got there, the layer is empty.
    if (created_) {
        if (l->DeleteLayer) l->DeleteLayer(layer_);
        return;
    }
    if (!wasVisible_ && l->SetLayerVisible) l->SetLayerVisible(layer_, false);
    if (!wasEditable_ && l->SetLayerEditable) l->SetLayerEditable(layer_, false);
}

namespace {

// Every custom colour; `complete` says whether the host named them all.
std::vector<sdk::CustomColorHandle> allCustomColors(const sdk::CustomColorSuite* c,
                                                    bool* complete = nullptr) {
    std::vector<sdk::CustomColorHandle> out;
    // Starts as false so that an early return, with no suite or a failed count, reports an
    // incomplete list.
    if (complete) *complete = false;
    std::int32_t n = 0;
    if (!c || !c->CountCustomColors || !c->GetNthCustomColor || c->CountCustomColors(&n) != 0) return out;
    bool all = true;
    // A colour that cannot be read is skipped and the walk goes on, but the list is no longer
    // complete: with 5 colours and a failure at index 2, four handles come back and `complete` is
    // false. A count of 0 is complete.
    for (std::int32_t i = 0; i < n; ++i) {
        sdk::CustomColorHandle color = nullptr;
        if (c->GetNthCustomColor(i, &color) == 0 && color)
            out.push_back(color);
        else
            all = false;
    }
    if (complete) *complete = all;
    return out;
}

} // namespace

LayersAndColorsSnapshot::LayersAndColorsSnapshot(const HostSuites* s) : s_(s) {
    const auto* l = layerSuite(s);
    LayerList all;
    layersComplete_ = s && listAllLayers(*s, all);
    for (sdk::LayerHandle layer : all) {
        LayerState st{layer, true, true};
        if (l->GetLayerVisible) l->GetLayerVisible(layer, &st.visible);
        if (l->GetLayerEditable) l->GetLayerEditable(layer, &st.editable);
        layers_.push_back(st);
    }
    colors_ = allCustomColors(customColorSuite(s), &colorsComplete_);
}

LayersAndColorsSnapshot::~LayersAndColorsSnapshot() {
    if (kept_) return;
    // An exception leaving a destructor would end the process.
    try {
        restore();
    } catch (...) {
        // Out of memory while listing them: the run's own roll-back is left to take them back.
    }
}

void LayersAndColorsSnapshot::restore() const {
    if (const auto* l = layerSuite(s_)) {
        // The layers are listed afresh rather than taken from layers_, so a layer that has left
        // the document since the snapshot is not touched.
        LayerList now;
        listAllLayers(*s_, now);
        for (sdk::LayerHandle layer : now) {
            const auto was = std::find_if(layers_.begin(), layers_.end(),
                                          [&](const LayerState& st) { return st.layer == layer; });
            if (was == layers_.end()) {
                // Only a layer missing from a whole list is new: one the host left out of the
                // list taken first is the designer's, art and all.
                if (layersComplete_ && l->DeleteLayer) l->DeleteLayer(layer);
                continue;
            }
            // Starting from the saved values makes a missing getter look like no change, so no
            // setter is called. The comparison works both ways: a layer hidden since the snapshot
            // is shown again.
            bool visible = was->visible, editable = was->editable;
            if (l->GetLayerVisible) l->GetLayerVisible(layer, &visible);
            if (l->GetLayerEditable) l->GetLayerEditable(layer, &editable);
            if (visible != was->visible && l->SetLayerVisible) l->SetLayerVisible(layer, was->visible);
            if (editable != was->editable && l->SetLayerEditable) l->SetLayerEditable(layer, was->editable);
        }
    }
    // Likewise a colour the host left out of the first list may be the designer's swatch.
    if (const auto* c = customColorSuite(s_); c && colorsComplete_) {
        // The handles are collected before the first deletion, so deleting cannot shift the
        // indexes being walked.
        for (sdk::CustomColorHandle color : allCustomColors(c))
            if (std::find(colors_.begin(), colors_.end(), color) == colors_.end() && c->DeleteCustomColor)
                c->DeleteCustomColor(color);
    }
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
    // The process value says how the colour is shown, here magenta at 1.0, and the flag makes it a
    // spot colour.
    sdk::CustomColorDefinition def{};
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
    // Clearing comes first, as it would wipe the values set below. The kinds are then set by name,
    // so nothing depends on `none` being zero.
    std::memset(&style, 0, sizeof(style));
    style.fillPaint = false;
    style.strokePaint = false;
    style.fill.color.kind = sdk::color_kind::none;
    style.stroke.color.kind = sdk::color_kind::none;
    style.resolution = 800;
    return style;
}

// Called with depth 0, it tests a path in a compound path in a group at depth 2. Art nested deeper
// than 24 counts as not using the colour, as does art whose type or style cannot be read.
bool artUsesCustomColor(const HostSuites* s, ArtHandle art, sdk::CustomColorHandle color, int depth) {
    if (!artSuite(s) || !art || !color || depth > 24) return false;
    std::int16_t type = 0;
    if (!artType(s, art, type)) return false;
    if (type == sdk::art_type::path) {
        sdk::PathStyle st;
        if (!readPathStyle(s, art, st)) return false;
        // The paint flag is tested too, because a style can hold a colour in a fill or stroke that
        // is not painted.
        auto uses = [&](bool painted, const sdk::Color& c) {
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
