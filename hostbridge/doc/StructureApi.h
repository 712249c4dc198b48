#pragma once
// What the structure natives share: their guard, the reader of art-handle lists, the path-style
// summary and the content bounds that ignore clipping.

#include <optional>
#include <string>

#include "doc/DocApiFrame.h"
#include "doc/DocSuites.h"

namespace tesk::bridge {

inline constexpr const char* kNoDocArtSuiteText = "Illustrator AIDocumentSuite / AIArtSuite unavailable";

// True when the Document and Art suites are there and a document is open; otherwise the
// script's exception is pending.
bool requireDocumentAndArtSuite(JSContext* ctx);

// An array of handles or a single numeric handle, as art objects: zero, unconvertible and
// stale handles dropped, repeats removed, first-seen order kept. Throws ScriptDeadlineReached
// when the script's deadline passes during the walk.
ArtList readArtIdList(JSContext* ctx, JSValueConst value);

// A solid fill colour as a script colour object describes it.
struct FillColorInfo {
    std::int16_t kind = sdk::color_kind::none;
    sdk::ColorValue value{};
    std::string spotName;
};

struct PathStyleSummary {
    std::string summary;
    std::string fillKind = "none";
    bool hasFill = false;
    bool hasStroke = false;
    std::optional<FillColorInfo> fillColor; // only when asked for and the fill is solid
};

PathStyleSummary describePathStyle(const HostSuites* s, ArtHandle art, bool wantFillColor);
// {kind, gray | cmyk | spot+tint | rgb}.
JSValue fillColorObject(JSContext* ctx, const FillColorInfo& color);

// The bounds of everything a group holds, clipped away or not; the art's own bounds for
// anything else.
bool getContentBoundsIgnoringClip(const HostSuites* s, ArtHandle art, sdk::RealRect* out, int depth);

// The hidden margins of a clip group in mm (two decimals): how far the content reaches past
// the clipping path on each side.
struct HiddenMargins {
    double left = 0, top = 0, right = 0, bottom = 0;
};
HiddenMargins hiddenMarginsMm(const sdk::RealRect& clip, const sdk::RealRect& content);

// Builds one layer lookup of the structure set: the layer by title or a new topmost one,
// shown and unlocked, and its art group; null when any step fails.
ArtHandle layerGroupForTitle(const HostSuites* s, const std::string& title);

// ToInt32 of an option; the default when it is not defined or the conversion throws.
std::int32_t getOptInt32(JSContext* ctx, JSValueConst obj, const char* name, std::int32_t fallback);

// Unions r into u (u taken as empty while `any` is false).
void unionInto(sdk::RealRect& u, bool& any, const sdk::RealRect& r);

} // namespace tesk::bridge
