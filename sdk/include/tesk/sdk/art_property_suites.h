#pragma once
// Text frames, opacity and opacity masks.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kTextFrameSuiteName = "AI Text Frame Suite";
inline constexpr std::int32_t kTextFrameSuiteVersion = 4;

struct TextFrameSuite {
    // Makes the outlines of a text frame: a group of paths with the frame's bounds, placed
    // directly above it. The frame itself is left in place.
    Err (*CreateOutline)(ArtHandle textFrame, ArtHandle* outline); // 0
    ReservedEntry reserved1_31[31];
};
TESK_SDK_SLOT(TextFrameSuite, CreateOutline, 0);
TESK_SDK_SIZE(TextFrameSuite, 32);

inline constexpr const char* kBlendStyleSuiteName = "AI Blend Style Suite";
inline constexpr std::int32_t kBlendStyleSuiteVersion = 5;

struct BlendStyleSuite {
    Err (*GetOpacity)(ArtHandle art, Real* opacity); // 0  0..1
    Err (*SetOpacity)(ArtHandle art, Real opacity);  // 1
    ReservedEntry reserved2_15[14];
};
TESK_SDK_SLOT(BlendStyleSuite, GetOpacity, 0);
TESK_SDK_SLOT(BlendStyleSuite, SetOpacity, 1);
TESK_SDK_SIZE(BlendStyleSuite, 16);

inline constexpr const char* kMaskSuiteName = "AI Mask Suite";
inline constexpr std::int32_t kMaskSuiteVersion = 5;

// An opacity mask belongs to one object; its art is a group kept outside the layers. While the
// mask is linked, the mask art follows the object's transformations (transform_flag::
// linked_masks) and transforming the mask art moves the object too.
struct MaskSuite {
    // The object's mask, or null (and 0) when it has none.
    Err (*GetMask)(ArtHandle art, MaskHandle* mask);        // 0
    Err (*GetMaskArt)(MaskHandle mask, ArtHandle* maskArt); // 1
    Err (*GetLinked)(MaskHandle mask, bool* linked);        // 2
    Err (*SetLinked)(MaskHandle mask, bool linked);         // 3
    // Gives `destination` a mask of its own: a copy of `source`'s mask art and link state,
    // replacing any mask it had.
    Err (*CopyMask)(ArtHandle source, ArtHandle destination); // 4
    ReservedEntry reserved5_15[11];
};
TESK_SDK_SLOT(MaskSuite, GetMask, 0);
TESK_SDK_SLOT(MaskSuite, GetMaskArt, 1);
TESK_SDK_SLOT(MaskSuite, GetLinked, 2);
TESK_SDK_SLOT(MaskSuite, SetLinked, 3);
TESK_SDK_SLOT(MaskSuite, CopyMask, 4);
TESK_SDK_SIZE(MaskSuite, 16);

} // namespace tesk::sdk
