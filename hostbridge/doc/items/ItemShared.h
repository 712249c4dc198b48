#pragma once
// What the item natives share: the item descriptor, bounds by mode, the layer, parent and name
// readers, integer options, the paths under an item, the query's candidate walk, the path walker
// of the colour and path natives and the readers of item-ID arrays. Every reader gives a neutral
// answer (0, "", false, an empty list) when its suite is missing or the host refuses, so one
// failing object never stops a native.

#include <quickjs.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doc/DocApiFrame.h"
#include "doc/DocSuites.h"

namespace tesk::bridge {

// Square millimetres per square point (the square of the points per millimetre).
inline constexpr double kPt2PerMm2 = 8.03521607444975;
// How deep item walks go below the item they start from.
inline constexpr int kMaxItemDepth = 28;
// Curves are measured within this many points.
inline constexpr double kMeasureFlatness = 0.25;

enum class BoundsMode { ClipAware, Visible, Geometric };

// "visible", "geometric", anything else clip-aware; the caller lower-cases first.
BoundsMode boundsModeFromName(const std::string& lowered);

// The rectangle in points, normalised (left <= right, bottom <= top). Visible and geometric
// bounds fall back to clip-aware ones when the host cannot give them; false without bounds.
bool boundsByMode(const HostSuites* s, ArtHandle art, BoundsMode mode, sdk::RealRect& out);

// The title of the item's layer; "" when it cannot be read.
std::string layerNameOfArt(const HostSuites* s, ArtHandle art);
// The ID of the enclosing group or compound path; 0 at the top of a layer or sublayer.
std::int32_t parentIdOfArt(const HostSuites* s, ArtHandle art);
// The name as the host reports it (default names included); "" when it cannot be read.
std::string artNameOf(const HostSuites* s, ArtHandle art);
// A path whose guide flag is set.
bool isGuidePath(const HostSuites* s, ArtHandle art);
// Whether a container around the path, or a layer it lies in, is locked or hidden: such a path
// is as locked or hidden as one flagged itself.
bool lockedOrHiddenAround(const HostSuites* s, ArtHandle path);
// A group in which a clipping path is found.
bool isClipGroup(const HostSuites* s, ArtHandle art);
// Art that natives never move, delete or transform: without a parent, or a layer's own group.
bool isLayerOrOrphan(const HostSuites* s, ArtHandle art);

// ToInt32 of the option; the fallback when the options are not an object, the option is
// undefined or null, or the conversion throws. Never throws.
std::int32_t getOptInt(JSContext* ctx, JSValueConst opts, const char* key, std::int32_t fallback);

// Appends the paths under `art` (itself when it is a path) through groups and compound paths,
// at most kMaxItemDepth levels down. Clip-aware: hidden art and guides below the start are
// skipped, and a clip group gives its content only when that lies well inside the clipping
// path (else the clipping path stands for the whole group).
void collectPaths(const HostSuites* s, ArtHandle art, ArtList& out, int depth, bool clipAware);

// Whether a path under the item fills or strokes with this custom colour (any tint); true when
// no colour is given.
bool itemUsesSpotColor(sdk::CustomColorHandle spot, const HostSuites* s, ArtHandle art);

// The item descriptor object of a query result (keys in their fixed order).
JSValue describeItem(JSContext* ctx, const HostSuites* s, ArtHandle art, std::int32_t index, BoundsMode mode);

// How the query walk descends and what it keeps.
struct ItemWalkRules {
    bool selectedOnly = false;
    std::string layer;
    std::string type; // lower-cased
    bool guidesOnly = false;
    bool imagesOnly = false;
    bool recursive = false;
    bool groupPenetrate = false;
    bool maskPenetrate = false;
    // Whether the script gave groupPenetrate or maskPenetrate itself.
    bool penetrateGiven = false;
    bool includeHidden = false;
    bool includeLocked = false;
};

// The query's candidates in first-visit order, each once: the selection or the layers' top-level
// items, expanded by the descent rules when recursive.
ArtList gatherItemCandidates(const HostSuites* s, const ItemWalkRules& rules);

// The paths the colour and path natives work on: every path of the document (any depth,
// guides, hidden and locked included) in the host's order, or the paths under the selected
// items (each once, `clipAware` as for collectPaths).
ArtList collectTargetPaths(const HostSuites* s, bool selectedOnly, bool clipAware);

// The elements of a script array of item IDs as art, in order: ToInt32 of each, 0 and failed
// conversions skipped, stale IDs dropped (duplicates kept). Asks the script deadline every
// round (throws ScriptDeadlineReached through the native guard).
// The numbers are all read before any is looked up, so no script code (a valueOf) runs between
// looking an item up and using it.
ArtList readItemIds(JSContext* ctx, JSValueConst array);
// The two steps apart, for natives that read more of the script's values in between.
std::vector<std::int32_t> readIdNumbers(JSContext* ctx, JSValueConst array);
ArtList resolveItemIds(const std::vector<std::int32_t>& ids);

// Moves the item to the top of the layer of that title, made (at the top of the layer list)
// when missing and shown and unlocked either way; false when nothing was moved, and then the
// layer is as it was (or not there).
bool moveToLayerTop(const HostSuites* s, ArtHandle art, const std::string& title);

} // namespace tesk::bridge
