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

// The layer titled `title` found or made for one item's move (or a new group) there, shown and
// unlocked, and taken back when the scope ends unless keep() was called: deleted when it was made
// for the move, hidden or locked again when the move opened it up. Only that layer is read, so a
// batch that moves each of its items this way costs no more for the layers and colours the
// document holds.
class LayerOpenedForMove {
public:
    LayerOpenedForMove(const HostSuites* s, const std::string& title);
    ~LayerOpenedForMove();
    LayerOpenedForMove(const LayerOpenedForMove&) = delete;
    LayerOpenedForMove& operator=(const LayerOpenedForMove&) = delete;

    // Null when it could not be found nor made.
    sdk::LayerHandle layer() const { return layer_; }
    // The item got there: the layer stays as the move left it.
    void keep() { kept_ = true; }

private:
    const HostSuites* s_;
    sdk::LayerHandle layer_ = nullptr;
    bool created_ = false;
    bool wasVisible_ = true;
    bool wasEditable_ = true;
    bool kept_ = false;
};

// The custom colour of that exact name (whatever its definition), or a new spot colour that
// shows as 100 % magenta; null for an empty name, a missing suite or a refused creation.
sdk::CustomColorHandle findOrCreateSpotColor(const HostSuites* s, const std::string& name);

// The layers and custom colours of the document at one moment, put back when the scope ends
// unless keep() was called. A native that finds or makes layers and spot colours before it may
// still refuse its work, or fail on the way, takes them back on every way out but success, so that
// a script which catches the error and carries on keeps none of them: layers and colours made
// since are deleted, layers shown or unlocked since are hidden or locked again.
class LayersAndColorsSnapshot {
public:
    explicit LayersAndColorsSnapshot(const HostSuites* s);
    ~LayersAndColorsSnapshot();
    LayersAndColorsSnapshot(const LayersAndColorsSnapshot&) = delete;
    LayersAndColorsSnapshot& operator=(const LayersAndColorsSnapshot&) = delete;

    // The work is done: what it made and opened up stays.
    void keep() { kept_ = true; }

private:
    void restore() const;

    struct LayerState {
        sdk::LayerHandle layer;
        bool visible;
        bool editable;
    };
    const HostSuites* s_;
    std::vector<LayerState> layers_;
    std::vector<sdk::CustomColorHandle> colors_;
    // Whether the host listed them all when the snapshot was taken: only then is one missing
    // from it known to be new, and deleted.
    bool layersComplete_ = false;
    bool colorsComplete_ = false;
    bool kept_ = false;
};

// The custom colour of that exact name, or null.
sdk::CustomColorHandle findCustomColor(const HostSuites* s, const std::string& name);

// Nothing painted, colours of kind none, every other field zero, resolution 800.
sdk::PathStyle& initPathStyle(sdk::PathStyle& style);

// Whether a path (or a path inside a group or compound path, to depth 24) paints its fill or
// stroke with `color`, at any tint.
bool artUsesCustomColor(const HostSuites* s, ArtHandle art, sdk::CustomColorHandle color, int depth);

} // namespace tesk::bridge
