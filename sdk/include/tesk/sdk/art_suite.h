#pragma once
// The art tree of the current document.
//
// Each layer owns one group, its "layer group", whose children are the layer's top-level art;
// a sublayer's layer group is a child of its parent layer's group. Children are listed from the
// topmost (first child) down; the sibling of an object is the next one below it. A top-level
// layer's group has no parent.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

// Option bits of GetArtTransformBounds.
namespace bounds_flag {
// Only what shows: hidden art and guides left out, clip groups limited to their clipping
// path, strokes included.
inline constexpr std::int32_t visible = 0x40;
// With visible: the geometry without strokes.
inline constexpr std::int32_t no_stroke = 0x02;
} // namespace bounds_flag

inline constexpr const char* kArtSuiteName = "AI Art Suite";
inline constexpr std::int32_t kArtSuiteVersion = 21;

struct ArtSuite {
    // Creates art of `type` (group, path, compound path, placed, plugin, ...) at `paintOrder`
    // relative to `reference` (null only with paint_order::above_all). err::locked when the
    // target layer is locked.
    Err (*NewArt)(std::int16_t type, std::int16_t paintOrder, ArtHandle reference, ArtHandle* newArt); // 0
    // Removes the art and everything inside it; their handles become invalid.
    Err (*DisposeArt)(ArtHandle art); // 1
    // Moves the art to `paintOrder` relative to `reference`, across groups and layers;
    // err::bad_parameter when it would go into itself or one of its descendants.
    Err (*ReorderArt)(ArtHandle art, std::int16_t paintOrder, ArtHandle reference); // 2
    // Deep copy (new handles, same names, styles and attributes, not selected) placed at
    // `paintOrder` relative to `reference`.
    Err (*DuplicateArt)(ArtHandle art, std::int16_t paintOrder, ArtHandle reference, ArtHandle* newArt); // 3
    Err (*GetFirstArtOfLayer)(LayerHandle layer, ArtHandle* layerGroup);                                 // 4
    Err (*GetLayerOfArt)(ArtHandle art, LayerHandle* layer);                                             // 5
    Err (*GetArtType)(ArtHandle art, std::int16_t* type);                                                // 6
    // The attribute bits of art_attr selected by `whichAttr`.
    Err (*GetArtUserAttr)(ArtHandle art, std::int32_t whichAttr, std::int32_t* attr); // 7
    // Sets the bits of `whichAttr` to those of `attr`. Selecting a container selects everything
    // inside it; deselecting deselects it; fully_selected cannot be set.
    Err (*SetArtUserAttr)(ArtHandle art, std::int32_t whichAttr, std::int32_t attr); // 8
    Err (*GetArtParent)(ArtHandle art, ArtHandle* parent);        // 9  null for a top-level layer group
    Err (*GetArtFirstChild)(ArtHandle art, ArtHandle* child);     // 10 null when there is none
    Err (*GetArtSibling)(ArtHandle art, ArtHandle* sibling);      // 11 the next object below, or null
    Err (*GetArtPriorSibling)(ArtHandle art, ArtHandle* sibling); // 12 the next object above, or null
    // Geometric bounds: exact curve extrema for paths, stroke excluded; containers the union of
    // all their descendants (hidden, guide and clipped ones included). err::no_bounds for art
    // without geometry.
    Err (*GetArtBounds)(ArtHandle art, RealRect* bounds); // 13
    // Bounds after `matrix` (null: none) as the bounds_flag bits say; err::no_bounds for art
    // without geometry.
    Err (*GetArtTransformBounds)(ArtHandle art, const RealMatrix* matrix, std::int32_t flags,
                                 RealRect* bounds); // 14
    ReservedEntry reserved15[1];
    // True when the handle names art of the current document (in its layers, or the art of one
    // of its opacity masks when searchAllLayerLists is set). Returns the answer, not an Err.
    bool (*ValidArt)(ArtHandle art, bool searchAllLayerLists); // 16
    // Fills `name`; `isDefaultName` tells a name the user never gave (the host's per-type text).
    Err (*GetArtName)(ArtHandle art, UnicodeStringHandle name, bool* isDefaultName); // 17
    Err (*SetArtName)(ArtHandle art, UnicodeStringHandle name);                      // 18
    Err (*IsArtLayerGroup)(ArtHandle art, bool* isLayerGroup);                       // 19
    ReservedEntry reserved20_63[44];
};
TESK_SDK_SLOT(ArtSuite, NewArt, 0);
TESK_SDK_SLOT(ArtSuite, DisposeArt, 1);
TESK_SDK_SLOT(ArtSuite, ReorderArt, 2);
TESK_SDK_SLOT(ArtSuite, DuplicateArt, 3);
TESK_SDK_SLOT(ArtSuite, GetFirstArtOfLayer, 4);
TESK_SDK_SLOT(ArtSuite, GetLayerOfArt, 5);
TESK_SDK_SLOT(ArtSuite, GetArtType, 6);
TESK_SDK_SLOT(ArtSuite, GetArtUserAttr, 7);
TESK_SDK_SLOT(ArtSuite, SetArtUserAttr, 8);
TESK_SDK_SLOT(ArtSuite, GetArtParent, 9);
TESK_SDK_SLOT(ArtSuite, GetArtFirstChild, 10);
TESK_SDK_SLOT(ArtSuite, GetArtSibling, 11);
TESK_SDK_SLOT(ArtSuite, GetArtPriorSibling, 12);
TESK_SDK_SLOT(ArtSuite, GetArtBounds, 13);
TESK_SDK_SLOT(ArtSuite, GetArtTransformBounds, 14);
TESK_SDK_SLOT(ArtSuite, ValidArt, 16);
TESK_SDK_SLOT(ArtSuite, GetArtName, 17);
TESK_SDK_SLOT(ArtSuite, SetArtName, 18);
TESK_SDK_SLOT(ArtSuite, IsArtLayerGroup, 19);
TESK_SDK_SIZE(ArtSuite, 64);

inline constexpr const char* kGroupSuiteName = "AI Group Suite";
inline constexpr std::int32_t kGroupSuiteVersion = 5;

// A clipped group is clipped by its children carrying art_attr::clip_mask. Flag and attribute
// are independent: the host keeps whatever is set.
struct GroupSuite {
    Err (*GetGroupClipped)(ArtHandle group, bool* clipped); // 0
    Err (*SetGroupClipped)(ArtHandle group, bool clipped);  // 1
    ReservedEntry reserved2_7[6];
};
TESK_SDK_SLOT(GroupSuite, GetGroupClipped, 0);
TESK_SDK_SLOT(GroupSuite, SetGroupClipped, 1);
TESK_SDK_SIZE(GroupSuite, 8);

} // namespace tesk::sdk
