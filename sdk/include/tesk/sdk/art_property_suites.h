#pragma once
// Text frames, opacity and opacity masks.
//
// A text frame shows a story of the text engine. A point text is one line per paragraph from
// its anchor (the start of the first baseline); an area text flows its story inside its
// container path, which belongs to the frame (it lies in no layer but stays a valid path for
// the Path suite). Frames threaded together share one story that flows from frame to frame.

#include "tesk/sdk/ate_suites.h"
#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

namespace text_kind {
inline constexpr std::int16_t point = 0;
inline constexpr std::int16_t in_path = 1; // area text: flows inside its container path
inline constexpr std::int16_t on_path = 2;
} // namespace text_kind

namespace text_orientation {
inline constexpr std::int16_t horizontal = 0;
inline constexpr std::int16_t vertical = 1;
} // namespace text_orientation

inline constexpr const char* kTextFrameSuiteName = "AI Text Frame Suite";
inline constexpr std::int32_t kTextFrameSuiteVersion = 4;

struct TextFrameSuite {
    // Makes the outlines of a text frame: a group of paths with the frame's bounds, placed
    // directly above it. The frame itself is left in place.
    Err (*CreateOutline)(ArtHandle textFrame, ArtHandle* outline); // 0
    // A new point text with an empty story of its own, at `paintOrder` relative to `reference`.
    Err (*NewPointText)(std::int16_t paintOrder, ArtHandle reference, std::int16_t orientation,
                        RealPoint anchor,
                        ArtHandle* frame); // 1
    // A new area text inside `path`, which leaves its place and becomes the frame's container.
    // With `baseFrame` the new frame is threaded after it (or, without `append`, before it)
    // and shares its story. When the preference "text/autoSizing" is on, the container grows
    // downward until the text fits.
    Err (*NewInPathText)(std::int16_t paintOrder, ArtHandle reference, std::int16_t orientation,
                         ArtHandle path, ArtHandle baseFrame, bool append, ArtHandle* frame); // 2
    Err (*GetType)(ArtHandle frame, std::int16_t* kind);                                      // 3 text_kind
    Err (*GetOrientation)(ArtHandle frame, std::int16_t* orientation);                        // 4
    Err (*GetPathObject)(ArtHandle frame, ArtHandle* path); // 5 err::bad_parameter for point text
    // The frame's characters: the whole story for a frame of its own; for threaded frames the
    // characters laid out in it, the last one also covering the overflow.
    Err (*GetATETextRange)(ArtHandle frame, TextRangeRef* range);    // 6
    Err (*GetATETextFrame)(ArtHandle frame, TextFrameRef* ateFrame); // 7
    Err (*GetStoryIndex)(ArtHandle frame, std::int32_t* index);      // 8
    Err (*GetFrameIndex)(ArtHandle frame, std::int32_t* index);      // 9 place within its story's thread
    Err (*IsPartOfLinkedText)(ArtHandle frame, bool* linked);        // 10
    ReservedEntry reserved11_31[21];
};
TESK_SDK_SLOT(TextFrameSuite, CreateOutline, 0);
TESK_SDK_SLOT(TextFrameSuite, NewPointText, 1);
TESK_SDK_SLOT(TextFrameSuite, NewInPathText, 2);
TESK_SDK_SLOT(TextFrameSuite, GetType, 3);
TESK_SDK_SLOT(TextFrameSuite, GetOrientation, 4);
TESK_SDK_SLOT(TextFrameSuite, GetPathObject, 5);
TESK_SDK_SLOT(TextFrameSuite, GetATETextRange, 6);
TESK_SDK_SLOT(TextFrameSuite, GetATETextFrame, 7);
TESK_SDK_SLOT(TextFrameSuite, GetStoryIndex, 8);
TESK_SDK_SLOT(TextFrameSuite, GetFrameIndex, 9);
TESK_SDK_SLOT(TextFrameSuite, IsPartOfLinkedText, 10);
TESK_SDK_SIZE(TextFrameSuite, 32);

// Blending modes of the Blend Style suite.
namespace blend_mode {
inline constexpr std::int32_t normal = 0;
inline constexpr std::int32_t multiply = 1;
inline constexpr std::int32_t screen = 2;
inline constexpr std::int32_t overlay = 3;
inline constexpr std::int32_t soft_light = 4;
inline constexpr std::int32_t hard_light = 5;
inline constexpr std::int32_t color_dodge = 6;
inline constexpr std::int32_t color_burn = 7;
inline constexpr std::int32_t darken = 8;
inline constexpr std::int32_t lighten = 9;
inline constexpr std::int32_t difference = 10;
inline constexpr std::int32_t exclusion = 11;
inline constexpr std::int32_t hue = 12;
inline constexpr std::int32_t saturation = 13;
inline constexpr std::int32_t color = 14;
inline constexpr std::int32_t luminosity = 15;
} // namespace blend_mode

inline constexpr const char* kBlendStyleSuiteName = "AI Blend Style Suite";
inline constexpr std::int32_t kBlendStyleSuiteVersion = 5;

struct BlendStyleSuite {
    Err (*GetOpacity)(ArtHandle art, Real* opacity); // 0  0..1
    Err (*SetOpacity)(ArtHandle art, Real opacity);  // 1
    // blend_mode values; err::bad_parameter outside them.
    Err (*GetBlendingMode)(ArtHandle art, std::int32_t* mode); // 2
    Err (*SetBlendingMode)(ArtHandle art, std::int32_t mode);  // 3
    ReservedEntry reserved4_15[12];
};
TESK_SDK_SLOT(BlendStyleSuite, GetOpacity, 0);
TESK_SDK_SLOT(BlendStyleSuite, SetOpacity, 1);
TESK_SDK_SLOT(BlendStyleSuite, GetBlendingMode, 2);
TESK_SDK_SLOT(BlendStyleSuite, SetBlendingMode, 3);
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
