#pragma once
// Value types and opaque handles shared by every suite of the host.
//
// Conventions of the whole SDK:
//  - Every suite entry returns an Err (0 is success) unless its comment says otherwise, and
//    writes its results through out-parameters.
//  - Coordinates are points (1/72 inch) with Y growing upward; a normalised rectangle has
//    left <= right and bottom <= top.
//  - Handles are opaque: compare them, pass them back, never dereference them. A handle of an
//    art object that was disposed, undone or belongs to another document is refused by the host.
//  - Text crosses the boundary as UnicodeStringHandle values made and disposed through the
//    Unicode String suite. An entry that "fills" a string takes a handle the caller made and
//    replaces its contents; the caller still owns and disposes it.

#include <cstddef>
#include <cstdint>

namespace tesk::sdk {

using Err = std::int32_t;
using Real = double;

// ---- Opaque handles ---------------------------------------------------------------------------
struct PluginRefOpaque;
using PluginRef = PluginRefOpaque*;
struct DocumentOpaque;
using DocumentHandle = DocumentOpaque*;
struct ContextOpaque;
using ContextHandle = ContextOpaque*;
struct ArtOpaque;
using ArtHandle = ArtOpaque*;
struct LayerOpaque;
using LayerHandle = LayerOpaque*;
struct CustomColorOpaque;
using CustomColorHandle = CustomColorOpaque*;
struct GradientOpaque;
using GradientHandle = GradientOpaque*;
struct PatternOpaque;
using PatternHandle = PatternOpaque*;
struct MaskOpaque;
using MaskHandle = MaskOpaque*;
struct ArtboardListOpaque;
using ArtboardListHandle = ArtboardListOpaque*;
struct ArtboardPropertiesOpaque;
using ArtboardPropertiesHandle = ArtboardPropertiesOpaque*;
struct UnicodeStringOpaque;
using UnicodeStringHandle = UnicodeStringOpaque*;
struct NotifierOpaque;
using NotifierHandle = NotifierOpaque*;
struct TimerOpaque;
using TimerHandle = TimerOpaque*;
struct AnnotatorOpaque;
using AnnotatorHandle = AnnotatorOpaque*;
struct AnnotatorDrawerOpaque;
using AnnotatorDrawerHandle = AnnotatorDrawerOpaque*;
struct DocumentViewOpaque;
using DocumentViewHandle = DocumentViewOpaque*;
struct ToolOpaque;
using ToolHandle = ToolOpaque*;
struct MenuItemOpaque;
using MenuItemHandle = MenuItemOpaque*;
struct PluginGroupOpaque;
using PluginGroupHandle = PluginGroupOpaque*;
struct LiveEffectOpaque;
using LiveEffectHandle = LiveEffectOpaque*;
// The host's main (platform) window. On Windows an HWND; on Linux a tesk_os_window of
// <tesk/os/message_window.h>.
struct PlatformWindowOpaque;
using PlatformWindow = PlatformWindowOpaque*;

// A memory handle: a pointer to a host-owned pointer to the data. Lists of art come back as
// ArtHandle** (the array is (*list)[0 .. count-1]) and are given back to the MdMemory suite.
using MemoryHandle = void*;

// Command ids of the Command Manager and Menu suites; 0 is no command.
using CommandId = std::int32_t;

// ---- Geometry -----------------------------------------------------------------------------------
struct RealPoint {
    Real h;
    Real v;
};

struct RealRect {
    Real left;
    Real top;
    Real right;
    Real bottom;
};

// Integer rectangle in view pixels (Y grows downward there, as on screen).
struct IntRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct IntPoint {
    std::int32_t h;
    std::int32_t v;
};

// An affine matrix; a point (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty). "Concatenating" X
// onto a matrix applies X after the transformation built so far.
struct RealMatrix {
    Real a;
    Real b;
    Real c;
    Real d;
    Real tx;
    Real ty;
};

// One anchor of a path with its two Bézier handles; a straight segment has both handles on the
// anchor. `corner` marks a corner point (the handles are not kept collinear).
struct PathSegment {
    RealPoint p;
    RealPoint in;
    RealPoint out;
    bool corner;
};

// ---- Art, attributes, paint orders ---------------------------------------------------------------
namespace art_type {
inline constexpr std::int16_t any = -1; // only in Matching Art specifications
inline constexpr std::int16_t unknown = 0;
inline constexpr std::int16_t group = 1;
inline constexpr std::int16_t path = 2;
inline constexpr std::int16_t compound_path = 3;
inline constexpr std::int16_t placed = 7;
// Art the host carries but no plug-in creates: reported as "other".
inline constexpr std::int16_t foreign = 8;
inline constexpr std::int16_t raster = 9;
inline constexpr std::int16_t plugin = 10;
inline constexpr std::int16_t mesh = 11;
inline constexpr std::int16_t text_frame = 12;
inline constexpr std::int16_t symbol = 13;
} // namespace art_type

// User attribute bits of the Art suite.
namespace art_attr {
inline constexpr std::int32_t selected = 0x1;
inline constexpr std::int32_t locked = 0x2;
inline constexpr std::int32_t hidden = 0x4;
inline constexpr std::int32_t fully_selected = 0x8; // derived: read only
// Query-only conditions of the Matching Art suite (never stored, never read back):
inline constexpr std::int32_t selected_top_level = 0x40; // fully selected, parent not fully selected
inline constexpr std::int32_t selected_leaves = 0x80;    // selected objects without children
inline constexpr std::int32_t clip_mask = 0x1000;
} // namespace art_attr

// Where new, duplicated or moved art (and new layers) go relative to a reference.
namespace paint_order {
inline constexpr std::int16_t above = 1;            // directly above the reference
inline constexpr std::int16_t below = 2;            // directly below the reference
inline constexpr std::int16_t inside_on_top = 3;    // inside the reference container, first child
inline constexpr std::int16_t inside_at_bottom = 4; // inside the reference container, last child
inline constexpr std::int16_t above_all = 5;        // no reference: top of the current layer / top layer
} // namespace paint_order

// Option bits of the Transform Art suite.
namespace transform_flag {
inline constexpr std::int32_t objects = 0x01;         // anchors, handles, matrices of the art itself
inline constexpr std::int32_t fill_gradients = 0x02;  // gradient origin, angle and length (fill and stroke)
inline constexpr std::int32_t fill_patterns = 0x04;   // the fill pattern's matrix
inline constexpr std::int32_t stroke_patterns = 0x08; // the stroke pattern's matrix
inline constexpr std::int32_t stroke_widths = 0x10;   // stroke widths multiplied by the line scale
inline constexpr std::int32_t linked_masks = 0x20;    // the art of linked opacity masks
inline constexpr std::int32_t children = 0x40;        // descendants of groups and compound paths
// Every other bit is accepted and ignored.
} // namespace transform_flag

// ---- Colour and style ------------------------------------------------------------------------------
namespace color_kind {
inline constexpr std::int16_t gray = 0;
inline constexpr std::int16_t process = 1; // four-colour CMYK
inline constexpr std::int16_t pattern = 2;
inline constexpr std::int16_t custom = 3; // a custom (spot or global process) colour with a tint
inline constexpr std::int16_t gradient = 4;
inline constexpr std::int16_t rgb = 5; // three-colour
inline constexpr std::int16_t none = 6;
} // namespace color_kind

struct GrayColor {
    Real gray; // 0 white .. 1 black
};

struct ProcessColor {
    Real cyan;
    Real magenta;
    Real yellow;
    Real black;
};

struct RgbColor {
    Real red;
    Real green;
    Real blue;
};

// tint = 1 - strength: 0 paints the custom colour at full strength.
struct CustomColorRef {
    CustomColorHandle color;
    Real tint;
};

// Angle in degrees, counter-clockwise; length and origin in points.
struct GradientStyle {
    GradientHandle gradient;
    RealPoint origin;
    Real angle;
    Real length;
    RealMatrix matrix;
    Real highlightAngle;
    Real highlightLength;
};

struct PatternStyle {
    PatternHandle pattern;
    RealMatrix matrix;
};

union ColorValue {
    GrayColor gray;
    ProcessColor process;
    RgbColor rgb;
    CustomColorRef custom;
    GradientStyle gradient;
    PatternStyle pattern;
};

struct Color {
    std::int16_t kind; // color_kind
    ColorValue value;
};

struct FillStyle {
    Color color;
    bool overprint;
};

struct DashStyle {
    std::int16_t count; // 0 = solid, at most 6
    Real offset;
    Real lengths[6];
};

struct StrokeStyle {
    Color color;
    bool overprint;
    Real width; // points
    DashStyle dash;
    std::int16_t cap;  // 0 butt, 1 round, 2 projecting
    std::int16_t join; // 0 miter, 1 round, 2 bevel
    Real miterLimit;
};

struct PathStyle {
    bool fillPaint;
    bool strokePaint;
    FillStyle fill;
    StrokeStyle stroke;
    bool clip;
    bool lockClip;
    bool evenOdd;
    Real resolution;
};

namespace gradient_type {
inline constexpr std::int16_t linear = 0;
inline constexpr std::int16_t radial = 1;
} // namespace gradient_type

// rampPoint 0..100 (position along the gradient), midPoint 13..87, opacity 0..1.
struct GradientStop {
    Real midPoint;
    Real rampPoint;
    Color color;
    Real opacity;
};

namespace custom_color_kind {
inline constexpr std::int16_t process = 0; // four-colour components
inline constexpr std::int16_t rgb = 1;     // three-colour components
} // namespace custom_color_kind

namespace custom_color_flag {
inline constexpr std::int32_t spot = 0x1;
inline constexpr std::int32_t registration = 0x2;
} // namespace custom_color_flag

struct CustomColorDefinition {
    std::int16_t kind; // custom_color_kind
    union {
        ProcessColor process;
        RgbColor rgb;
    } value;
    std::int32_t flags; // custom_color_flag bits; bit 0 clear = a global process colour
};

// A Matching Art condition: objects of `type` (art_type::any for every type) whose user
// attributes masked by `whichAttr` equal `attr`. whichAttr 0 matches every object of the type.
struct MatchingArtSpec {
    std::int16_t type;
    std::int32_t whichAttr;
    std::int32_t attr;
};

// A reserved slot of a suite table: an entry no part of the system calls. The host fills it
// with a function that fails with err::unimplemented and logs which slot was called; a plug-in
// never calls one.
using ReservedEntry = Err (*)();

} // namespace tesk::sdk
