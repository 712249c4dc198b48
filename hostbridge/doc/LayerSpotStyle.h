#pragma once
// The helpers of every native that draws or recolours paths: a layer found or created by its
// title, a spot colour found or created by its name, a cleared path style, and the test whether
// an object paints with a given custom colour.

#include <string>
#include <vector>

#include "doc/DocSuites.h"

namespace tesk::bridge {

// The layer titled `title`, or a new topmost layer of that title; null for an empty title, a
// missing Layer suite or a refused insertion. With makeVisibleAndEditable the layer is shown
// and unlocked either way.
sdk::LayerHandle findOrCreateLayer(const HostSuites* s, const std::string& title,
                                   bool makeVisibleAndEditable);

// The custom colour of that exact name (whatever its definition), or a new spot colour that
// shows as 100 % magenta; null for an empty name, a missing suite or a refused creation.
sdk::CustomColorHandle findOrCreateSpotColor(const HostSuites* s, const std::string& name);

// The layers and custom colours of the document at one moment. A native that refuses its work
// after it has already found or made layers and spot colours takes them back with restore(), so
// that a script which catches the refusal and carries on keeps none of them: layers and colours
// made since are deleted, layers shown or unlocked since are hidden or locked again.
class LayersAndColorsSnapshot {
public:
    explicit LayersAndColorsSnapshot(const HostSuites* s);
    void restore() const;

private:
    struct LayerState {
        sdk::LayerHandle layer;
        bool visible;
        bool editable;
    };
    const HostSuites* s_;
    std::vector<LayerState> layers_;
    std::vector<sdk::CustomColorHandle> colors_;
};

// The custom colour of that exact name, or null.
sdk::CustomColorHandle findCustomColor(const HostSuites* s, const std::string& name);

// Nothing painted, colours of kind none, every other field zero, resolution 800.
sdk::PathStyle& initPathStyle(sdk::PathStyle& style);

// Whether a path (or a path inside a group or compound path, to depth 24) paints its fill or
// stroke with `color`, at any tint.
bool artUsesCustomColor(const HostSuites* s, ArtHandle art, sdk::CustomColorHandle color, int depth);

} // namespace tesk::bridge
