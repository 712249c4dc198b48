/*
 * Checks that the host is ready, turns script handles into art, and turns art back into style
 * text, colour objects, boxes and margins that a script can read. describePathStyle reads a path's
 * style and can also fill a FillColorInfo, which fillColorObject then turns into a script object.
 * getContentBoundsIgnoringClip merges child boxes through unionInto, and hiddenMarginsMm compares
 * such a content box with that of the clipping path. The functions share no state, so their order
 * matters only where one takes another's result. The table at the end ties script names to the
 * natives of the structure set.
 */
#include "doc/StructureApi.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unordered_set>

#include "doc/DocApi.h"
#include "doc/DocNatives.h"

namespace tesk::bridge {

bool requireDocumentAndArtSuite(JSContext* ctx) {
    HostSuites* s = currentHostSuites();
    if (!s || !docSuite(s) || !artSuite(s)) {
        throwInternalError(ctx, kNoDocArtSuiteText);
        return false;
    }
    if (currentDocument(s)) return true;
    throwJsError(ctx, kNoDocumentText);
    return false;
}

ArtList readArtIdList(JSContext* ctx, JSValueConst value) {
    ArtList out;
    std::unordered_set<ArtHandle> seen;
    auto take = [&](JSValueConst v) {
        std::int32_t id = 0;
        // Zero doubles as the "no art" handle, so it is dropped before the lookup.
        if (!toInt32(ctx, v, id) || id == 0) return;
        ArtHandle art = idToArt(id);
        // Repeats are judged by the art found, not by the number given, so two ids that lead to
        // the same object yield one entry.
        if (!art || !seen.insert(art).second) return;
        out.push_back(art);
    };
    if (JS_IsArray(value)) {
        const std::int32_t n = arrayLength(ctx, value);
        for (std::int32_t i = 0; i < n; ++i) {
            // This may throw, so it runs before the element is fetched: at this point the loop
            // holds no JSValue that would leak.
            throwIfScriptDeadlinePassed(ctx);
            JSValue e = getIndexOrUndefined(ctx, value, static_cast<std::uint32_t>(i));
            take(e);
            JS_FreeValue(ctx, e);
        }
    } else if (JS_IsNumber(value)) {
        take(value);
    }
    return out;
}

// The y axis points up, so the union takes the larger top and the smaller bottom. With left, top,
// right, bottom order, {0,10,10,0} and {5,20,30,5} give {0,20,30,0}. The first box is copied
// whole, because merging it into a zeroed u would drag the origin into the result.
void unionInto(sdk::RealRect& u, bool& any, const sdk::RealRect& r) {
    if (!any) {
        u = r;
        any = true;
        return;
    }
    u.left = std::min(u.left, r.left);
    u.top = std::max(u.top, r.top);
    u.right = std::max(u.right, r.right);
    u.bottom = std::min(u.bottom, r.bottom);
}

namespace {
long roundedInt(double v) {
    return std::lround(v);
}
} // namespace

// Fills in the summary step by step and returns what it has at the first obstacle, so art that is
// not a path, or whose style cannot be read, gives an empty summary with fillKind "none". A full
// summary looks like "fill=CMYK(0,100,100,0) stroke=0.5pt".
PathStyleSummary describePathStyle(const HostSuites* s, ArtHandle art, bool wantFillColor) {
    PathStyleSummary out;
    if (!artSuite(s) || !art) return out;
    std::int16_t type = 0;
    if (!artType(s, art, type)) return out;
    if (type != sdk::art_type::path && type != sdk::art_type::compound_path) return out;
    ArtHandle styled = art;
    // A compound path is described by the style of its first child; the other children are not
    // looked at. Without children the compound path itself is read.
    if (type == sdk::art_type::compound_path)
        if (ArtHandle first = firstChildOf(s, art)) styled = first;
    sdk::PathStyle st;
    if (!styleSuite(s) || !readPathStyle(s, styled, st)) return out;
    out.hasFill = st.fillPaint;
    out.hasStroke = st.strokePaint;

    std::ostringstream text;
    if (st.fillPaint) {
        const sdk::Color& c = st.fill.color;
        FillColorInfo info;
        info.kind = c.kind;
        info.value = c.value;
        // Starts true and is cleared for pattern, gradient and unknown kinds, so that only a plain
        // colour gets fillKind "solid" and a FillColorInfo.
        bool solid = true;
        switch (c.kind) {
        case sdk::color_kind::gray:
            text << "fill=Gray(" << roundedInt(c.value.gray.gray * 100) << "%)";
            break;
        case sdk::color_kind::process:
            text << "fill=CMYK(" << roundedInt(c.value.process.cyan * 100) << ','
                 << roundedInt(c.value.process.magenta * 100) << ','
                 << roundedInt(c.value.process.yellow * 100) << ',' << roundedInt(c.value.process.black * 100)
                 << ')';
            break;
        case sdk::color_kind::pattern:
            out.fillKind = "pattern";
            text << "fill=Pattern";
            solid = false;
            break;
        case sdk::color_kind::custom: {
            std::string name = customColorSuite(s) ? customColorName(s, c.value.custom.color) : std::string();
            if (name.empty()) name = "Spot";
            info.spotName = name;
            // The host's tint counts away from full colour, so it is inverted: a stored tint of
            // 0.25 is printed as 75%.
            text << "fill=Spot(" << name << ' ' << roundedInt((1.0 - c.value.custom.tint) * 100) << "%)";
            break;
        }
        case sdk::color_kind::gradient:
            out.fillKind = "gradient";
            text << "fill=Gradient";
            solid = false;
            break;
        case sdk::color_kind::rgb:
            text << "fill=RGB(" << roundedInt(c.value.rgb.red * 255) << ','
                 << roundedInt(c.value.rgb.green * 255) << ',' << roundedInt(c.value.rgb.blue * 255) << ')';
            break;
        // An unknown kind adds no text and leaves fillKind at "none", although hasFill stays true.
        default:
            solid = false;
            break;
        }
        if (solid) {
            out.fillKind = "solid";
            if (wantFillColor) out.fillColor = info;
        }
    }
    if (st.strokePaint) {
        // The space is added only after a fill text, so a path with just a stroke starts directly
        // with "stroke=".
        if (!text.str().empty()) text << ' ';
        text << "stroke=" << roundTo2(st.stroke.width) << "pt";
    }
    out.summary = text.str();
    return out;
}

// Keeps more precision than the summary text: gray, CMYK and tint are percentages with two
// decimals, so a cyan of 0.125 gives 12.5 here. RGB channels are whole numbers on the 0 to 255
// scale, where 0.5 becomes 127.5 and rounds to 128.
JSValue fillColorObject(JSContext* ctx, const FillColorInfo& c) {
    JSValue o = JS_NewObject(ctx);
    // JS_SetPropertyUint32 takes over each new number, so only the array itself is left for the
    // caller to place.
    auto numbers = [&](std::initializer_list<double> values) {
        JSValue arr = JS_NewArray(ctx);
        std::uint32_t i = 0;
        for (double v : values)
            JS_SetPropertyUint32(ctx, arr, i++, JS_NewFloat64(ctx, v));
        return arr;
    };
    switch (c.kind) {
    case sdk::color_kind::gray:
        setString(ctx, o, "kind", "gray");
        setNumber(ctx, o, "gray", roundTo2(c.value.gray.gray * 100));
        break;
    case sdk::color_kind::process:
        setString(ctx, o, "kind", "cmyk");
        setProp(ctx, o, "cmyk",
                numbers({roundTo2(c.value.process.cyan * 100), roundTo2(c.value.process.magenta * 100),
                         roundTo2(c.value.process.yellow * 100), roundTo2(c.value.process.black * 100)}));
        break;
    case sdk::color_kind::custom:
        setString(ctx, o, "kind", "spot");
        setString(ctx, o, "spot", c.spotName);
        setNumber(ctx, o, "tint", roundTo2((1.0 - c.value.custom.tint) * 100));
        break;
    case sdk::color_kind::rgb: {
        setString(ctx, o, "kind", "rgb");
        JSValue arr = JS_NewArray(ctx);
        const double ch[3] = {c.value.rgb.red, c.value.rgb.green, c.value.rgb.blue};
        for (std::uint32_t i = 0; i < 3; ++i)
            JS_SetPropertyUint32(ctx, arr, i, JS_NewInt64(ctx, std::lround(ch[i] * 255)));
        setProp(ctx, o, "rgb", arr);
        break;
    }
    // Any other kind leaves the object empty, without even a "kind" field.
    default:
        break;
    }
    return o;
}

// Recurses through groups and merges the boxes of their children. The caller starts with depth 0;
// the limit ends the descent into deeply nested art, where a group at depth 24 gets no boxes from
// its children and falls back to its own raw bounds.
bool getContentBoundsIgnoringClip(const HostSuites* s, ArtHandle art, sdk::RealRect* out, int depth) {
    if (!artSuite(s) || !art || !out || depth > 24) return false;
    // The starting art is measured even when it is hidden or a guide; only its descendants are
    // filtered.
    if (depth >= 1 && isHiddenOrGuide(*s, art)) return false;
    std::int16_t type = 0;
    if (!artType(s, art, type)) return false;
    if (type == sdk::art_type::group) {
        ArtHandle mask = findClipMask(*s, art);
        sdk::RealRect u{};
        bool any = false;
        for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c)) {
            // The mask is left out because its outline would otherwise count as content and hide a
            // content box that is smaller than the clip.
            if (c == mask) continue;
            sdk::RealRect r{};
            if (getContentBoundsIgnoringClip(s, c, &r, depth + 1)) unionInto(u, any, r);
        }
        // When no child gave a box (an empty group, or one with only a mask or hidden art),
        // control falls through to the group's raw bounds.
        if (any) {
            *out = u;
            return true;
        }
    }
    return rawBounds(s, art, *out);
}

// Each difference is arranged so that content reaching past the clip is positive and content that
// stops short is negative. With the clip's left at 0 pt and the content's left at -72 pt, the left
// margin is 72 pt, or 25.4 mm.
HiddenMargins hiddenMarginsMm(const sdk::RealRect& clip, const sdk::RealRect& content) {
    // Adding 0 turns a margin that rounds to -0 into 0, which the tree text would print as "-0".
    auto mm = [](double pt) { return roundTo2(ptToMm(pt)) + 0.0; };
    return {mm(clip.left - content.left), mm(content.top - clip.top), mm(content.right - clip.right),
            mm(clip.bottom - content.bottom)};
}

ArtHandle layerGroupForTitle(const HostSuites* s, const std::string& title) {
    const auto* l = layerSuite(s);
    // An empty title is turned down before any lookup, so it never creates a layer.
    if (!l || title.empty()) return nullptr;
    HostText text(title);
    if (!text) return nullptr;
    sdk::LayerHandle layer = nullptr;
    if (!l->GetLayerByTitle || l->GetLayerByTitle(&layer, text.get()) != 0 || !layer) {
        // Cleared so that InsertLayer starts from null and the check after it cannot pass on a
        // value left by the failed lookup.
        layer = nullptr;
        if (!l->InsertLayer || l->InsertLayer(nullptr, sdk::paint_order::above_all, &layer) != 0 || !layer)
            return nullptr;
        if (!l->SetLayerTitle || l->SetLayerTitle(layer, text.get()) != 0) return nullptr;
    }
    // Runs for a layer that was found as well as for a new one, so a hidden or locked layer of
    // that title stays shown and unlocked afterwards.
    if (!l->SetLayerVisible || l->SetLayerVisible(layer, true) != 0) return nullptr;
    if (!l->SetLayerEditable || l->SetLayerEditable(layer, true) != 0) return nullptr;
    return layerGroupOf(s, layer);
}

std::int32_t getOptInt32(JSContext* ctx, JSValueConst obj, const char* name, std::int32_t fallback) {
    if (!JS_IsObject(obj)) return fallback;
    JSValue v = getPropOrUndefined(ctx, obj, name);
    std::int32_t out = fallback;
    // The default is written back on failure, so the result does not depend on what a failed
    // toInt32 left in out.
    if (isDefined(v) && !toInt32(ctx, v, out)) out = fallback;
    JS_FreeValue(ctx, v);
    return out;
}

} // namespace tesk::bridge

namespace tesk::doc {

namespace {

// The structure set (tree inspection, analysis, insertion, clip groups, duplication, mirror
// bleed, gradients, pathfinder), last on `doc`.
const bridge::NativeSpec kStructureNatives[] = {
    {"inspectTree", bridge::docInspectTree, 1},         {"analyzeSelection", bridge::docAnalyzeSelection, 1},
    {"insertRelative", bridge::docInsertRelative, 3},   {"createClipGroup", bridge::docCreateClipGroup, 3},
    {"duplicateItems", bridge::docDuplicateItems, 2},   {"addMirrorBleed", bridge::docAddMirrorBleed, 2},
    {"readGradient", bridge::docReadGradient, 2},       {"setItemGradient", bridge::docSetItemGradient, 2},
    {"applyPathfinder", bridge::docApplyPathfinder, 3},
};

} // namespace

// The span points at a static table and stays valid for the life of the program.
std::span<const bridge::NativeSpec> structureNatives() {
    return kStructureNatives;
}

} // namespace tesk::doc
