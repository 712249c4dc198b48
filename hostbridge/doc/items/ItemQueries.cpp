// Finding items by layer, type, name, colour, size and selection, one descriptor per hit.
#include <algorithm>
#include <cmath>

#include "doc/LayerSpotStyle.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Answers a script's item search with an array of descriptors. The options become walk rules and
// local filters, gatherItemCandidates collects handles from them, and a second pass drops the
// candidates that fail a filter and describes the others. The options are read before the first
// handle is taken, because reading them can run script getters that change the document.
constexpr std::int32_t kDefaultLimit = 2000;
constexpr std::int32_t kMaxLimit = 20000;

// `present` tells a bound the script gave from the fallback, so a query without bounds skips the
// size check and its bounds lookup.
struct SizeBound {
    bool present = false;
    double value = 0;
};

SizeBound readBound(JSContext* ctx, JSValueConst opts, const char* key, double fallback) {
    SizeBound b;
    b.present = hasDefinedProp(ctx, opts, key);
    b.value = getOptNumber(ctx, opts, key, fallback);
    return b;
}

} // namespace

JSValue docQueryItems(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        if (!layerSuite(s) || !artSuite(s)) return throwInternalError(ctx, "Layer / Art suite unavailable");
        const JSValueConst opts = argc > 0 ? argv[0] : JS_UNDEFINED;

        ItemWalkRules rules;
        rules.selectedOnly = getOptBool(ctx, opts, "selectedOnly", false);
        rules.layer = getOptString(ctx, opts, "layer", "");
        rules.type = toLowerAscii(getOptString(ctx, opts, "type", ""));
        const std::string spotName = getOptString(ctx, opts, "spotColor", "");
        const std::string nameContains = getOptString(ctx, opts, "nameContains", "");
        rules.guidesOnly = getOptBool(ctx, opts, "guidesOnly", false);
        rules.imagesOnly = getOptBool(ctx, opts, "imagesOnly", false);
        const bool hasGroup = hasDefinedProp(ctx, opts, "groupPenetrate");
        const bool hasMask = hasDefinedProp(ctx, opts, "maskPenetrate");
        const bool groupOpt = getOptBool(ctx, opts, "groupPenetrate", false);
        const bool maskOpt = getOptBool(ctx, opts, "maskPenetrate", false);
        // An explicit `recursive` wins, then the two penetrate options, then a default that is on
        // for guides, images and a type other than group. So {type: "path"} looks inside groups,
        // while an empty query does not.
        if (hasDefinedProp(ctx, opts, "recursive"))
            rules.recursive = getOptBool(ctx, opts, "recursive", false);
        else if (hasGroup || hasMask)
            rules.recursive = groupOpt || maskOpt;
        else
            rules.recursive =
                rules.guidesOnly || rules.imagesOnly || (!rules.type.empty() && rules.type != "group");
        // A penetrate option left out follows `recursive`. With {groupPenetrate: true} alone,
        // `recursive` becomes true, and so maskPenetrate is on as well.
        rules.groupPenetrate = hasGroup ? groupOpt : rules.recursive;
        rules.maskPenetrate = hasMask ? maskOpt : rules.recursive;
        rules.penetrateGiven = hasGroup || hasMask;
        const BoundsMode mode =
            boundsModeFromName(toLowerAscii(getOptString(ctx, opts, "boundsMode", "clipAware")));
        rules.includeHidden = getOptBool(ctx, opts, "includeHidden", false);
        rules.includeLocked = getOptBool(ctx, opts, "includeLocked", false);
        const SizeBound minW = readBound(ctx, opts, "minWidthMm", 0);
        const SizeBound maxW = readBound(ctx, opts, "maxWidthMm", 1e9);
        const SizeBound minH = readBound(ctx, opts, "minHeightMm", 0);
        const SizeBound maxH = readBound(ctx, opts, "maxHeightMm", 1e9);
        const bool sized = minW.present || maxW.present || minH.present || maxH.present;
        // A limit of 0 becomes 1 and a limit of 50000 becomes 20000.
        const std::int32_t limit = std::clamp(getOptInt(ctx, opts, "limit", kDefaultLimit), 1, kMaxLimit);

        sdk::CustomColorHandle spot = nullptr;
        if (!spotName.empty() && customColorSuite(s)) {
            spot = findCustomColor(s, spotName);
            // No item can use a spot colour that is not found, so the answer is empty. Going on
            // with a null `spot` would switch the filter off and return everything else that
            // matches.
            if (!spot) return JS_NewArray(ctx);
        }

        const ArtList candidates = gatherItemCandidates(s, rules);
        JSValue out = JS_NewArray(ctx);
        std::int32_t count = 0;
        try {
            for (ArtHandle art : candidates) {
                // The limit counts hits, so candidates rejected by a filter do not use it up.
                if (count >= limit) break;
                throwIfScriptDeadlinePassed(ctx);
                // CandidateWalk does not look at these flags, so they have to be tested here.
                if (hasAttr(s, art, sdk::art_attr::hidden) && !rules.includeHidden) continue;
                if (hasAttr(s, art, sdk::art_attr::locked) && !rules.includeLocked) continue;
                // Selected items, guides and images are gathered without regard to the layer name,
                // so it is compared here.
                if (!rules.layer.empty() && layerNameOfArt(s, art) != rules.layer) continue;
                if (!rules.type.empty() &&
                    toLowerAscii(artTypeName(artTypeOr(s, art, sdk::art_type::unknown))) != rules.type)
                    continue;
                // The name is matched as a case-sensitive substring, unlike the type, which is
                // lowercased on both sides.
                if (!nameContains.empty() && artNameOf(s, art).find(nameContains) == std::string::npos)
                    continue;
                if (sized) {
                    sdk::RealRect r{};
                    // An item without measurable bounds cannot pass a size filter. The comparisons
                    // below let an item exactly on a bound through.
                    if (!boundsByMode(s, art, mode, r)) continue;
                    const double w = std::fabs(r.right - r.left) / kPtPerMm;
                    const double h = std::fabs(r.top - r.bottom) / kPtPerMm;
                    if ((minW.present && w < minW.value) || (maxW.present && w > maxW.value) ||
                        (minH.present && h < minH.value) || (maxH.present && h > maxH.value))
                        continue;
                }
                // This test may read the style of every path in the item, so it runs after the
                // simpler filters.
                if (spot && !itemUsesSpotColor(spot, s, art)) continue;
                // `count` is both the array slot and the descriptor's index, so rejected
                // candidates leave no gaps.
                JS_SetPropertyUint32(ctx, out, static_cast<std::uint32_t>(count),
                                     describeItem(ctx, s, art, count, mode));
                ++count;
            }
        } catch (...) {
            JS_FreeValue(ctx, out);
            throw;
        }
        return out;
    });
}

} // namespace tesk::bridge
