// How the selected artwork can get print bleed: the trim box, clip groups that sit on it with
// the hidden content they hold, the objects touching the trim edges, a category and the
// strategies the scripts and the model act on. Reads only.
#include <algorithm>
#include <cmath>
#include <vector>

#include "doc/DocNatives.h"
#include "doc/StructureApi.h"

namespace tesk::bridge {

// A closed path of four straight segments whose anchors sit on the corners of its bounds.
bool isAxisAlignedRectPath(const HostSuites* s, ArtHandle art, double tolerance) {
    const auto* p = pathSuite(s);
    if (!artSuite(s) || !p || !art) return false;
    std::int16_t type = 0;
    if (!artType(s, art, type) || type != sdk::art_type::path) return false;
    bool closed = false;
    if (!p->GetPathClosed || p->GetPathClosed(art, &closed) != 0 || !closed) return false;
    std::int16_t count = 0;
    if (!p->GetPathSegmentCount || p->GetPathSegmentCount(art, &count) != 0 || count != 4) return false;
    sdk::PathSegment seg[4];
    if (!p->GetPathSegments || p->GetPathSegments(art, 0, 4, seg) != 0) return false;
    auto near = [&](double a, double b) { return std::fabs(a - b) <= tolerance; };
    // Both handles have to lie on their anchor, within the tolerance, which keeps the sides
    // straight. The tolerance is in the units of the artwork, points, not in the millimetres the
    // analysis below works in.
    for (const auto& g : seg)
        if (!near(g.in.h, g.p.h) || !near(g.in.v, g.p.v) || !near(g.out.h, g.p.h) || !near(g.out.v, g.p.v))
            return false;
    sdk::RealRect b{};
    if (!rawBounds(s, art, b)) return false;
    // Being on a left or right side and also on a top or bottom side puts an anchor on a corner. A
    // diamond in a box from 0 to 100 fails: its anchor at h 50 is near neither 0 nor 100.
    for (const auto& g : seg) {
        if (!near(g.p.h, b.left) && !near(g.p.h, b.right)) return false;
        if (!near(g.p.v, b.top) && !near(g.p.v, b.bottom)) return false;
    }
    return true;
}

namespace {

// Vertical values grow upwards, so top is the larger number and bottom the smaller; the edge tests
// below depend on that.
struct MmRect {
    double left, top, right, bottom;
};

MmRect toMm(const sdk::RealRect& r) {
    return {ptToMm(r.left), ptToMm(r.top), ptToMm(r.right), ptToMm(r.bottom)};
}

// An object that is not a group, as walk found it. parentId is the group directly around it, or 0
// when the object itself was selected; insideClipGroup also holds when the clip group is several
// levels up.
struct LeafRecord {
    ArtHandle art;
    std::int32_t parentId;
    bool insideClipGroup;
    int order;
};

// Shared state of one run. trim, tolerance, requiredBleed and the clipGroups array have to be set
// before walk starts, because recordClipGroup compares against them and appends to the array. The
// flags go from false to true and are not reset, so the order of the objects does not affect them.
struct Analysis {
    JSContext* ctx = nullptr;
    const HostSuites* s = nullptr;
    MmRect trim{};
    double tolerance = 0.5;
    double requiredBleed = 3;
    bool maskWithMargin = false, tightMask = false, rectOutline = false, irregularOutline = false,
         bareRaster = false, solidBackground = false, solidEdge = false, gradientEdge = false,
         textNearEdge = false;
    JSValue clipGroups = JS_UNDEFINED;
    std::uint32_t clipGroupCount = 0;
    std::vector<LeafRecord> leaves;

    // Goes down depth first and keeps the objects inside groups, not the groups, as leaves. A
    // hidden object or guide drops out with everything beneath it, and nesting deeper than 24 is
    // cut off.
    void walk(ArtHandle art, std::int32_t parentId, bool insideClip, int depth) {
        if (!art || depth > 24 || isHiddenOrGuide(*s, art)) return;
        std::int16_t type = 0;
        if (!artType(s, art, type)) return;
        const std::int32_t id = artToId(art);
        if (type == sdk::art_type::group) {
            if (ArtHandle mask = findClipMask(*s, art)) {
                recordClipGroup(art, id, mask);
                for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c))
                    if (c != mask) walk(c, id, true, depth + 1);
                return;
            }
            for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c))
                walk(c, id, insideClip, depth + 1);
            return;
        }
        // size() is read before the push, so order equals the leaf's index in the vector;
        // zOrderRank is worked out from it.
        leaves.push_back({art, parentId, insideClip, static_cast<int>(leaves.size())});
    }

    void recordClipGroup(ArtHandle group, std::int32_t groupId, ArtHandle mask) {
        sdk::RealRect clip{}, content{};
        // Without bounds for the mask the group is not listed and sets no flag, but walk still
        // collects its other children as clipped.
        if (!getClipAwareBounds(*s, mask, &clip, 0)) return;
        // hasContent is part of canExpand, so when the content cannot be measured a mask on the
        // trim box counts as tight.
        const bool hasContent = getContentBoundsIgnoringClip(s, group, &content, 0);
        const HiddenMargins m = hasContent ? hiddenMarginsMm(clip, content) : HiddenMargins{};
        const MmRect c = toMm(clip);
        const bool coversTrim =
            std::fabs(c.left - trim.left) <= tolerance && std::fabs(c.top - trim.top) <= tolerance &&
            std::fabs(c.right - trim.right) <= tolerance && std::fabs(c.bottom - trim.bottom) <= tolerance;
        // The 0.05 mm leaves room for rounding: for a 3 mm bleed, hidden margins of 2.96 mm on
        // four sides pass, while a single side with 2.9 mm is enough to fail.
        const double need = requiredBleed - 0.05;
        const bool canExpand =
            hasContent && m.left >= need && m.top >= need && m.right >= need && m.bottom >= need;
        const bool maskIsRect = isAxisAlignedRectPath(s, mask, 0.6);
        if (coversTrim) {
            (maskIsRect ? rectOutline : irregularOutline) = true;
            (canExpand ? maskWithMargin : tightMask) = true;
        }
        JSValue e = JS_NewObject(ctx);
        setInt(ctx, e, "groupId", groupId);
        setInt(ctx, e, "maskId", artToId(mask));
        setBool(ctx, e, "maskIsRect", maskIsRect);
        setBool(ctx, e, "maskCoversTrim", coversTrim);
        setProp(ctx, e, "maskBoundsMm", makeBoundsMmObject(ctx, clip));
        if (hasContent) setProp(ctx, e, "contentBoundsMm", makeBoundsMmObject(ctx, content));
        JSValue margins = JS_NewObject(ctx);
        setNumber(ctx, margins, "left", m.left);
        setNumber(ctx, margins, "top", m.top);
        setNumber(ctx, margins, "right", m.right);
        setNumber(ctx, margins, "bottom", m.bottom);
        setProp(ctx, e, "hiddenMarginMm", margins);
        setBool(ctx, e, "canSatisfyBleedByMaskExpand", canExpand);
        // The array takes over the reference to e, so it is not freed here. The counter moves for
        // recorded groups alone, which leaves no holes.
        JS_SetPropertyUint32(ctx, clipGroups, clipGroupCount++, e);
    }
};

JSValue stringArray(JSContext* ctx, const std::vector<const char*>& items) {
    JSValue arr = JS_NewArray(ctx);
    std::uint32_t i = 0;
    for (const char* t : items)
        JS_SetPropertyUint32(ctx, arr, i++, JS_NewString(ctx, t));
    return arr;
}

// Caps the list, not the diagnosis: the loop sets its flags before it tests this limit, so a 33rd
// edge item still influences the category.
constexpr std::uint32_t kMaxEdgeItems = 32;

} // namespace

// Joins the bounds of the selected objects into the trim box, walks their trees into leaves and
// clip groups, sorts the leaves into edge and interior ones, then turns the collected flags into
// one category.
JSValue docAnalyzeSelection(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireDocumentAndArtSuite(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        JSValueConst o = argc >= 1 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        Analysis an;
        an.ctx = ctx;
        an.s = s;
        an.tolerance = std::clamp(getOptNumber(ctx, o, "edgeToleranceMm", 0.5), 0.05, 10.0);
        an.requiredBleed = std::clamp(getOptNumber(ctx, o, "requiredBleedMm", 3), 0.2, 50.0);

        // Nothing selected is an ordinary result with an error text and no diagnosis, not an
        // exception, so scripts have to look at selectionCount first.
        if (getSelectedArt(*s).empty()) {
            JSValue out = JS_NewObject(ctx);
            setInt(ctx, out, "selectionCount", 0);
            setString(ctx, out, "error", "当前没有选中任何对象");
            return out;
        }
        const ArtList selected = getSelectedArt(*s);
        sdk::RealRect trimPt{};
        bool any = false;
        for (ArtHandle art : selected) {
            sdk::RealRect r{};
            if (getClipAwareBounds(*s, art, &r, 0)) unionInto(trimPt, any, r);
        }
        if (!any) return throwDomError(ctx, "无法计算当前选区的几何边界");
        an.trim = toMm(trimPt);
        // The floor matters for a selection without area, such as one horizontal line: with 0 the
        // share tests below would read 0 >= 0 and take the line for a full background.
        const double trimArea = std::max(
            std::fabs(an.trim.top - an.trim.bottom) * std::fabs(an.trim.right - an.trim.left), 0.001);

        an.clipGroups = JS_NewArray(ctx);
        for (ArtHandle art : selected)
            an.walk(art, 0, false, 0);

        JSValue edgeItems = JS_NewArray(ctx);
        std::uint32_t edgeCount = 0;
        int interior = 0;
        const auto& t = an.trim;
        const double tol = an.tolerance;
        const int leafCount = static_cast<int>(an.leaves.size());
        for (const LeafRecord& leaf : an.leaves) {
            const std::int16_t type = artTypeOr(s, leaf.art, 0);
            sdk::RealRect bPt{};
            if (!getClipAwareBounds(*s, leaf.art, &bPt, 0)) continue;
            const MmRect b = toMm(bPt);
            // The 2 mm zone is fixed and does not follow the tolerance. Text 1.5 mm inside the
            // left trim edge sets the flag, yet with a tolerance of 0.5 it is interior if it is
            // clear of the other sides.
            if (type == sdk::art_type::text_frame && (b.left <= t.left + 2 || b.top >= t.top - 2 ||
                                                      b.right >= t.right - 2 || b.bottom <= t.bottom + 2))
                an.textNearEdge = true;
            std::vector<const char*> edges;
            // The tests are one-sided, so an object that reaches past the trim box touches that
            // edge just as one ending on it does.
            if (b.left <= t.left + tol) edges.push_back("left");
            if (b.top >= t.top - tol) edges.push_back("top");
            if (b.right >= t.right - tol) edges.push_back("right");
            if (b.bottom <= t.bottom + tol) edges.push_back("bottom");
            if (edges.empty()) {
                ++interior;
                continue;
            }
            const double area = std::fabs(b.top - b.bottom) * std::fabs(b.right - b.left);
            const char* kind = "other";
            PathStyleSummary style;
            const bool isPathLike = type == sdk::art_type::path || type == sdk::art_type::compound_path;
            if (type == sdk::art_type::placed || type == sdk::art_type::raster) {
                if (leaf.insideClipGroup) {
                    kind = "clippedImage";
                } else {
                    kind = "bareImage";
                    an.bareRaster = true;
                    // Shares are taken from bounding boxes. On a trim box of 100 by 100 mm the
                    // limit is 8500 square mm: an image of 95 by 90 passes with 8550, one of 90 by
                    // 90 does not.
                    if (area >= 0.85 * trimArea) an.rectOutline = true;
                }
            } else if (type == sdk::art_type::text_frame) {
                kind = "text";
            } else if (isPathLike) {
                style = describePathStyle(s, leaf.art, true);
                if (!style.hasFill && !style.hasStroke)
                    continue; // paints nothing: neither listed nor counted
                const bool bigRect = isAxisAlignedRectPath(s, leaf.art, 0.6) && area >= 0.85 * trimArea;
                // The paint is tested before the path type, so a compound path with a gradient is
                // reported as gradientPath and does not mark the outline as irregular.
                if (style.fillKind == "gradient") {
                    kind = "gradientPath";
                    an.gradientEdge = true;
                } else if (style.fillKind == "pattern") {
                    kind = "patternPath";
                } else if (type == sdk::art_type::compound_path) {
                    kind = "compoundPath";
                    an.irregularOutline = true;
                } else if (style.fillKind == "solid") {
                    kind = "solidPath";
                    an.solidEdge = true;
                    // A small solid rectangle sets solidEdge alone; from 85 percent of the trim
                    // area it is the background. Other solid shapes make the outline irregular
                    // from 40 percent.
                    if (isAxisAlignedRectPath(s, leaf.art, 0.6)) {
                        if (area >= 0.85 * trimArea) an.solidBackground = an.rectOutline = true;
                    } else if (area >= 0.4 * trimArea) {
                        an.irregularOutline = true;
                    }
                } else {
                    kind = "strokeOnlyPath";
                    if (bigRect)
                        an.rectOutline = true;
                    else if (area >= 0.4 * trimArea)
                        an.irregularOutline = true;
                }
            }
            if (edgeCount >= kMaxEdgeItems) continue;
            JSValue item = JS_NewObject(ctx);
            setInt(ctx, item, "id", artToId(leaf.art));
            setInt(ctx, item, "parentId", leaf.parentId);
            setString(ctx, item, "type", kind);
            // The first leaf walked gets the highest rank and the last gets 0: of five leaves,
            // order 0 gives 4. Leaves skipped in this loop keep their place, so the listed ranks
            // can have gaps.
            setInt(ctx, item, "zOrderRank", std::max(leafCount - leaf.order - 1, 0));
            setBool(ctx, item, "isFullBackground", area >= 0.85 * trimArea);
            setBool(ctx, item, "insideClipGroup", leaf.insideClipGroup);
            setProp(ctx, item, "boundsMm", makeBoundsMmObject(ctx, bPt));
            setProp(ctx, item, "touchesEdges", stringArray(ctx, edges));
            if (isPathLike && !style.summary.empty()) setString(ctx, item, "styleSummary", style.summary);
            if (isPathLike && style.fillColor)
                setProp(ctx, item, "fillColor", fillColorObject(ctx, *style.fillColor));
            JS_SetPropertyUint32(ctx, edgeItems, edgeCount++, item);
        }

        const char* category = "complex_mixed";
        std::vector<const char*> strategies;
        // The branches are tried in order and the first match wins. An unclipped image on the edge
        // rules out the mask category even when a mask has enough hidden content.
        if (!an.bareRaster && an.maskWithMargin) {
            category = "mask_has_margin";
            strategies = {"expand_clip_mask"};
        } else if ((an.bareRaster || an.tightMask) && !an.solidBackground) {
            category = "bare_or_tight_raster";
            strategies = {"sample_edge_colors_first", "mirror_bleed", "ai_outpaint_bleed"};
        } else if (!an.bareRaster && !an.tightMask && an.solidBackground && !an.gradientEdge) {
            category = "solid_vector_bg";
            strategies = {"expand_solid_bg_path"};
        } else if (an.irregularOutline && !an.rectOutline && !an.bareRaster) {
            category = "irregular_vector";
            strategies = {"clipper_offset_bg_below", "ai_outpaint_bleed"};
        } else {
            // Mixed artwork collects a strategy for each finding. A solid background with a
            // gradient path on the edge gives expand_solid_bg_path, mirror_bleed and
            // ai_outpaint_bleed; a lone pattern-filled rectangle gives an empty list.
            if (an.maskWithMargin) strategies.push_back("expand_clip_mask");
            if (an.solidBackground || an.solidEdge) strategies.push_back("expand_solid_bg_path");
            if (an.bareRaster || an.tightMask || an.gradientEdge) {
                strategies.push_back("mirror_bleed");
                strategies.push_back("ai_outpaint_bleed");
            }
        }

        JSValue diagnosis = JS_NewObject(ctx);
        setString(ctx, diagnosis, "category", category);
        setBool(ctx, diagnosis, "hasMaskWithSufficientMargin", an.maskWithMargin);
        setBool(ctx, diagnosis, "hasBareOrTightRaster", an.bareRaster || an.tightMask);
        setBool(ctx, diagnosis, "hasGradientOnEdge", an.gradientEdge);
        setBool(ctx, diagnosis, "hasTextNearEdge", an.textNearEdge);
        setProp(ctx, diagnosis, "recommendedStrategies", stringArray(ctx, strategies));

        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "selectionCount", static_cast<std::int64_t>(selected.size()));
        setProp(ctx, out, "trimBoundsMm", makeBoundsMmObject(ctx, trimPt));
        // One irregular contour outweighs the rectangles found, so both flags set still reports
        // false.
        setBool(ctx, out, "isRectangularOutline", an.rectOutline && !an.irregularOutline);
        setProp(ctx, out, "clipGroups", an.clipGroups);
        setProp(ctx, out, "edgeTouchingItems", edgeItems);
        setInt(ctx, out, "interiorProtectedCount", interior);
        setProp(ctx, out, "diagnosis", diagnosis);
        return out;
    });
}

} // namespace tesk::bridge
