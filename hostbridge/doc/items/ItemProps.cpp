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

struct BlendName {
    const char* name;
    std::int32_t mode;
};

const BlendName kBlendNames[] = {
    {"normal", 0},     {"multiply", 1},   {"screen", 2},      {"overlay", 3},    {"softlight", 4},
    {"soft_light", 4}, {"hardlight", 5},  {"hard_light", 5},  {"colordodge", 6}, {"color_dodge", 6},
    {"colorburn", 7},  {"color_burn", 7}, {"darken", 8},      {"lighten", 9},    {"difference", 10},
    {"exclusion", 11}, {"hue", 12},       {"saturation", 13}, {"color", 14},     {"luminosity", 15},
};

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

bool applyItemProps(JSContext* ctx, const HostSuites* s, std::int32_t id, JSValueConst props) {
    ArtHandle art = id ? idToArt(id) : nullptr;
    if (!art || !JS_IsObject(props)) return false;
    if (hasDefinedProp(ctx, props, "name")) setArtName(s, art, getOptString(ctx, props, "name", ""));
    if (hasDefinedProp(ctx, props, "layer") && layerSuite(s)) {
        const std::string title = getOptString(ctx, props, "layer", "");
        if (!title.empty()) moveToLayerTop(s, art, title);
    }
    if (hasDefinedProp(ctx, props, "hidden"))
        setAttr(s, art, sdk::art_attr::hidden, getOptBool(ctx, props, "hidden", false));
    if (hasDefinedProp(ctx, props, "locked"))
        setAttr(s, art, sdk::art_attr::locked, getOptBool(ctx, props, "locked", false));
    const auto* blend = blendSuite(s);
    if (blend && hasDefinedProp(ctx, props, "opacity")) {
        double v = getOptNumber(ctx, props, "opacity", 100);
        if (v > 1) v /= 100;
        if (blend->SetOpacity) blend->SetOpacity(art, std::clamp(v, 0.0, 1.0));
    }
    if (blend && hasDefinedProp(ctx, props, "blendMode")) {
        bool found = false;
        const std::int32_t mode = blendModeFromName(getOptString(ctx, props, "blendMode", ""), found);
        if (found && blend->SetBlendingMode) blend->SetBlendingMode(art, mode);
    }
    const auto* p = pathSuite(s);
    if (p && p->SetPathIsGuide && hasDefinedProp(ctx, props, "isGuide") &&
        artTypeOr(s, art, sdk::art_type::unknown) == sdk::art_type::path)
        p->SetPathIsGuide(art, getOptBool(ctx, props, "isGuide", false));
    return true;
}

std::int64_t applyItemStyle(JSContext* ctx, const HostSuites* s, std::int32_t id, JSValueConst spec) {
    ArtHandle art = id ? idToArt(id) : nullptr;
    if (!art || !JS_IsObject(spec)) return 0;
    ArtList paths;
    collectPaths(s, art, paths, 0, false);
    std::int64_t count = 0;
    for (ArtHandle path : paths) {
        throwIfScriptDeadlinePassed(ctx);
        sdk::PathStyle style{};
        initPathStyle(style);
        if (!readPathStyle(s, path, style)) continue;
        applyPaintSpec(ctx, s, spec, &style, false);
        if (writePathStyle(s, path, style)) ++count;
    }
    return count;
}

// Calls `fn(id, element)` for each element of a batch that is an object.
template <typename Fn> void forEachOperation(JSContext* ctx, JSValueConst ops, Fn&& fn) {
    const std::int32_t n = arrayLength(ctx, ops);
    for (std::int32_t i = 0; i < n; ++i) {
        throwIfScriptDeadlinePassed(ctx);
        JSValue op = getIndexOrUndefined(ctx, ops, static_cast<std::uint32_t>(i));
        if (JS_IsObject(op)) {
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
        const bool styleGiven = argc >= 2 && JS_IsObject(argv[1]);
        std::int64_t count = 0;
        if (JS_IsArray(argv[0]) && styleGiven) {
            const std::int32_t n = arrayLength(ctx, argv[0]);
            for (std::int32_t i = 0; i < n; ++i) {
                throwIfScriptDeadlinePassed(ctx);
                JSValue v = getIndexOrUndefined(ctx, argv[0], static_cast<std::uint32_t>(i));
                std::int32_t id = 0;
                const bool ok = toInt32(ctx, v, id);
                JS_FreeValue(ctx, v);
                if (ok && id != 0) count += applyItemStyle(ctx, s, id, argv[1]);
            }
        } else if (JS_IsArray(argv[0])) {
            forEachOperation(ctx, argv[0], [&](std::int32_t id, JSValueConst op) {
                count += applyItemStyle(ctx, s, id, op);
            });
        } else if (styleGiven) {
            std::int32_t id = 0;
            if (toInt32(ctx, argv[0], id) && id != 0) count = applyItemStyle(ctx, s, id, argv[1]);
        }
        return JS_NewInt64(ctx, count);
    });
}

} // namespace tesk::bridge
