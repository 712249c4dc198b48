// Item properties (name, layer, visibility, lock, opacity, blending mode, guide) and the paint of
// every path inside an item, by item ID, one item or a batch at a time.
#include <algorithm>
#include <cmath>

#include "doc/LayerSpotStyle.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"
#include "doc/items/PaintSpec.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Lets a script change item properties and the paint of paths, either for one id or for a whole
// array at a time. Each native checks for an open document and the suites it needs, reads the
// script's values into plain structs, and only then resolves an id to an art handle and calls the
// host. The property native returns how many items were found, the style native how many paths
// were rewritten. An id that resolves to nothing adds nothing to the count and raises no error.
struct BlendName {
    const char* name;
    std::int32_t mode;
};

// Some modes have two spellings, so "softlight" and "soft_light" both give 4. The lookup
// lowercases the script's name but not these entries, so a new entry must be lowercase to match.
const BlendName kBlendNames[] = {
    {"normal", 0},     {"multiply", 1},   {"screen", 2},      {"overlay", 3},    {"softlight", 4},
    {"soft_light", 4}, {"hardlight", 5},  {"hard_light", 5},  {"colordodge", 6}, {"color_dodge", 6},
    {"colorburn", 7},  {"color_burn", 7}, {"darken", 8},      {"lighten", 9},    {"difference", 10},
    {"exclusion", 11}, {"hue", 12},       {"saturation", 13}, {"color", 14},     {"luminosity", 15},
};

// An unknown name returns 0, the same number as "normal", so callers must test `found` before
// using the mode.
std::int32_t blendModeFromName(const std::string& name, bool& found) {
    const std::string lowered = toLowerAscii(name);
    for (const BlendName& b : kBlendNames) {
        if (lowered == b.name) {
            found = true;
            return b.mode;
        }
    }
    found = false;
    return 0;
}

// A property object read whole before the item is looked up: reading runs the script's getters,
// which could otherwise delete or replace the item between the lookup and the changes.
struct ItemPropValues {
    // The `has` flags keep an absent property apart from one set to false or to an empty string,
    // so properties the script left out stay as they are.
    bool hasName = false, hasLayer = false, hasHidden = false, hidden = false, hasLocked = false,
         locked = false;
    bool hasOpacity = false, hasBlend = false, hasGuide = false, guide = false;
    std::string name, layer, blend;
    double opacity = 1;
};

ItemPropValues readItemProps(JSContext* ctx, JSValueConst props) {
    ItemPropValues v;
    v.hasName = hasDefinedProp(ctx, props, "name");
    if (v.hasName) v.name = getOptString(ctx, props, "name", "");
    v.hasLayer = hasDefinedProp(ctx, props, "layer");
    if (v.hasLayer) v.layer = getOptString(ctx, props, "layer", "");
    v.hasHidden = hasDefinedProp(ctx, props, "hidden");
    v.hidden = getOptBool(ctx, props, "hidden", false);
    v.hasLocked = hasDefinedProp(ctx, props, "locked");
    v.locked = getOptBool(ctx, props, "locked", false);
    v.hasOpacity = hasDefinedProp(ctx, props, "opacity");
    if (v.hasOpacity) {
        double o = getOptNumber(ctx, props, "opacity", 100);
        // Opacity may be a fraction or a percentage: 50 becomes 0.5, while 0.5 stays. A value of 1
        // therefore means fully opaque, not one percent. The clamp turns 250, first divided to
        // 2.5, into 1, and a negative value into 0.
        if (o > 1) o /= 100;
        v.opacity = std::clamp(o, 0.0, 1.0);
    }
    v.hasBlend = hasDefinedProp(ctx, props, "blendMode");
    if (v.hasBlend) v.blend = getOptString(ctx, props, "blendMode", "");
    v.hasGuide = hasDefinedProp(ctx, props, "isGuide");
    v.guide = getOptBool(ctx, props, "isGuide", false);
    return v;
}

// Returns true once the item is found, even when a suite is absent or the host refuses a change,
// so the caller counts items reached, not changes made.
bool applyItemProps(JSContext* ctx, const HostSuites* s, std::int32_t id, JSValueConst props) {
    // Id 0 means no item; it is also what a batch element without an id arrives with.
    if (!id || !JS_IsObject(props)) return false;
    const ItemPropValues v = readItemProps(ctx, props);
    ArtHandle art = idToArt(id);
    if (!art) return false;
    if (v.hasName) setArtName(s, art, v.name);
    // The result is not checked, so the remaining properties are still applied after a failed
    // move.
    if (v.hasLayer && layerSuite(s) && !v.layer.empty()) moveToLayerTop(s, art, v.layer);
    if (v.hasHidden) setAttr(s, art, sdk::art_attr::hidden, v.hidden);
    if (v.hasLocked) setAttr(s, art, sdk::art_attr::locked, v.locked);
    const auto* blend = blendSuite(s);
    if (blend && v.hasOpacity && blend->SetOpacity) blend->SetOpacity(art, v.opacity);
    if (blend && v.hasBlend) {
        bool found = false;
        const std::int32_t mode = blendModeFromName(v.blend, found);
        // An unknown blend name leaves the item's current mode alone.
        if (found && blend->SetBlendingMode) blend->SetBlendingMode(art, mode);
    }
    const auto* p = pathSuite(s);
    // The guide flag is set on paths alone. For a group it is skipped, and the item still counts.
    if (p && p->SetPathIsGuide && v.hasGuide &&
        artTypeOr(s, art, sdk::art_type::unknown) == sdk::art_type::path)
        p->SetPathIsGuide(art, v.guide);
    return true;
}

// Collects the paths below the item with clip awareness off, so clip masks and hidden paths are
// restyled too. The result counts paths, so one group of three paths can add 3.
std::int64_t applyItemStyle(JSContext* ctx, const HostSuites* s, std::int32_t id,
                            const PaintSpecValues& spec) {
    ArtHandle art = id && spec.isObject ? idToArt(id) : nullptr;
    if (!art) return 0;
    ArtList paths;
    collectPaths(s, art, paths, 0, false);
    std::int64_t count = 0;
    for (ArtHandle path : paths) {
        throwIfScriptDeadlinePassed(ctx);
        sdk::PathStyle style{};
        initPathStyle(style);
        // The spec is laid over the path's current style. A path whose style cannot be read is
        // skipped, because writing it would replace its paint with the initial values.
        if (!readPathStyle(s, path, style)) continue;
        applyPaintSpec(s, spec, &style, false);
        if (writePathStyle(s, path, style)) ++count;
    }
    return count;
}

// Calls `fn(id, element)` for each element of a batch that is an object.
template <typename Fn> void forEachOperation(JSContext* ctx, JSValueConst ops, Fn&& fn) {
    // The length is read once. Elements that a getter appends during the loop are not visited, and
    // if the array shrinks, the vanished slots are not objects and are passed over.
    const std::int32_t n = arrayLength(ctx, ops);
    for (std::int32_t i = 0; i < n; ++i) {
        throwIfScriptDeadlinePassed(ctx);
        JSValue op = getIndexOrUndefined(ctx, ops, static_cast<std::uint32_t>(i));
        if (JS_IsObject(op)) {
            // `op` is an owned reference, so it has to be released on the throwing path as well
            // before the exception travels on to guardedNative.
            try {
                fn(getOptInt(ctx, op, "id", 0), op);
            } catch (...) {
                JS_FreeValue(ctx, op);
                throw;
            }
        }
        JS_FreeValue(ctx, op);
    }
}

} // namespace

JSValue docSetItemProps(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1)
            return throwTypeError(ctx, "setItemProps(opsArray) or setItemProps(id, propsObj) required");
        HostSuites* s = currentHostSuites();
        if (!artSuite(s)) return throwInternalError(ctx, "Art suite unavailable");
        std::int64_t count = 0;
        // An array means a batch whose elements carry their own id next to the properties; a
        // second argument is then ignored. A lone id without a property object returns 0.
        if (JS_IsArray(argv[0])) {
            forEachOperation(ctx, argv[0], [&](std::int32_t id, JSValueConst op) {
                if (applyItemProps(ctx, s, id, op)) ++count;
            });
        } else if (argc >= 2) {
            std::int32_t id = 0;
            if (toInt32(ctx, argv[0], id) && applyItemProps(ctx, s, id, argv[1])) count = 1;
        }
        return JS_NewInt64(ctx, count);
    });
}

JSValue docSetItemStyle(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1) return throwTypeError(ctx, "setItemStyle(idsOrOps, style?) requires ids or ops array");
        HostSuites* s = currentHostSuites();
        if (!artSuite(s) || !styleSuite(s))
            return throwInternalError(ctx, "Art / PathStyle suite unavailable");
        // This decides how an array is read. With a style object, [4, 7] is a list of ids sharing
        // that style; without one, the elements are operations holding their own id and paint.
        const bool styleGiven = argc >= 2 && JS_IsObject(argv[1]);
        std::int64_t count = 0;
        if (JS_IsArray(argv[0]) && styleGiven) {
            // Reading the spec once before the loop gives all listed items the same values.
            const PaintSpecValues spec = readPaintSpec(ctx, argv[1]);
            const std::int32_t n = arrayLength(ctx, argv[0]);
            for (std::int32_t i = 0; i < n; ++i) {
                throwIfScriptDeadlinePassed(ctx);
                JSValue v = getIndexOrUndefined(ctx, argv[0], static_cast<std::uint32_t>(i));
                std::int32_t id = 0;
                const bool ok = toInt32(ctx, v, id);
                JS_FreeValue(ctx, v);
                // Duplicates are not filtered, so an id listed twice is restyled and counted
                // twice.
                if (ok && id != 0) count += applyItemStyle(ctx, s, id, spec);
            }
        } else if (JS_IsArray(argv[0])) {
            forEachOperation(ctx, argv[0], [&](std::int32_t id, JSValueConst op) {
                // The spec is an argument, so it is fully read before applyItemStyle looks up the
                // id.
                count += applyItemStyle(ctx, s, id, readPaintSpec(ctx, op));
            });
        } else if (styleGiven) {
            std::int32_t id = 0;
            if (toInt32(ctx, argv[0], id) && id != 0)
                count = applyItemStyle(ctx, s, id, readPaintSpec(ctx, argv[1]));
        }
        return JS_NewInt64(ctx, count);
    });
}

} // namespace tesk::bridge
