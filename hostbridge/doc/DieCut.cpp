// The die-cut line around the selection (a spot-coloured overprinting stroke on its own layer,
// offset from the visible outline) and the plain rectangle border.
#include <algorithm>
#include <cmath>

#include "core/ScriptDeadline.h"
#include "doc/DocApiFrame.h"
#include "doc/DocNatives.h"
#include "doc/LayerSpotStyle.h"
#include "doc/PathBuilding.h"
#include "geom/AbandonableWork.h"
#include "geom/OffsetPipeline.h"

namespace tesk::bridge {
namespace {

// Holds the settings of one die-cut call; a script that leaves an option out gets the value
// written here. The two readers below overwrite fields without checking ranges, and
// docAddDieCutOffset clamps the fit tolerance, miter limit and stroke width afterwards. offsetMm
// is not clamped: a negative value moves the line inward.
struct DieCutOptions {
    double offsetMm = 2;
    std::string spotName = "DieCut_Spot";
    std::string joinType = "round";
    bool outerOnly = false;
    bool fitBezier = true;
    double fitToleranceMm = 0.018;
    double miterLimit = 2;
    std::string layerName = "DieCut";
    double strokeWidthPt = 1;
    bool overprint = true;
    std::string groupName;
    bool ignoreUnpainted = true;
};

// Copies the options object over `d`, mostly passing the current value as the fallback, so a spot
// or join given as a plain argument survives unless the object names its own. offsetMm is not read
// here: the object form reads it in the caller, and in the argument form an offsetMm inside the
// options has no effect.
void readDieCutOptions(JSContext* ctx, JSValueConst o, DieCutOptions& d) {
    std::string spot = getOptString(ctx, o, "spotName", "");
    if (!spot.empty()) d.spotName = spot;
    std::string join = getOptString(ctx, o, "joinType", "");
    if (!join.empty()) d.joinType = join;
    d.outerOnly = getOptBool(ctx, o, "outerOnly", d.outerOnly);
    d.fitBezier = getOptBool(ctx, o, "fitBezier", d.fitBezier);
    // toleranceMm is a second spelling, looked at only when fitToleranceMm is not defined; with
    // both present, fitToleranceMm decides.
    if (hasDefinedProp(ctx, o, "fitToleranceMm"))
        d.fitToleranceMm = getOptNumber(ctx, o, "fitToleranceMm", d.fitToleranceMm);
    else if (hasDefinedProp(ctx, o, "toleranceMm"))
        d.fitToleranceMm = getOptNumber(ctx, o, "toleranceMm", d.fitToleranceMm);
    d.miterLimit = getOptNumber(ctx, o, "miterLimit", d.miterLimit);
    std::string layer = getOptString(ctx, o, "layerName", "");
    if (layer.empty()) layer = getOptString(ctx, o, "layer", "");
    // Unlike the fields around it, this falls back to a literal instead of the value already in
    // `d`. A change to the default layer name in the struct has to be made here as well.
    d.layerName = layer.empty() ? std::string("DieCut") : layer;
    d.strokeWidthPt = getOptNumber(ctx, o, "strokeWidthPt", d.strokeWidthPt);
    d.overprint = getOptBool(ctx, o, "overprint", d.overprint);
    d.groupName = getOptString(ctx, o, "groupName", d.groupName);
    d.ignoreUnpainted = getOptBool(ctx, o, "ignoreUnpainted", d.ignoreUnpainted);
}

// The arguments in either form: an options object first, or offset, spot, join, options.
DieCutOptions readDieCutArguments(JSContext* ctx, int argc, JSValueConst* argv) {
    DieCutOptions d;
    // With an object first, the remaining arguments are ignored.
    if (argc >= 1 && isPlainObjectArg(argv[0])) {
        d.offsetMm = getOptNumber(ctx, argv[0], "offsetMm", d.offsetMm);
        readDieCutOptions(ctx, argv[0], d);
        return d;
    }
    JSValueConst options = JS_UNDEFINED;
    bool haveOptions = false;
    if (argc >= 1) d.offsetMm = toFiniteOr(ctx, argv[0], d.offsetMm);
    // Slots 1 and 2 take either a text or the options object, so the options may follow directly
    // after the last argument given. For (3, "Cut", {outerOnly: true}) the offset is 3, the spot
    // is "Cut", the join stays "round" and the object is kept for later. Undefined and empty text
    // leave the default in place.
    auto stringOrOptions = [&](int i, std::string& target) {
        if (argc <= i || !isDefined(argv[i])) return;
        if (isPlainObjectArg(argv[i])) {
            // A borrowed reference: argv stays the caller's for the length of the call, so there
            // is nothing to free.
            options = argv[i];
            haveOptions = true;
            return;
        }
        std::string text;
        if (toStdString(ctx, argv[i], text) && !text.empty()) target = text;
    };
    stringOrOptions(1, d.spotName);
    stringOrOptions(2, d.joinType);
    // Only one options object is applied. One in the fourth place replaces any found earlier; the
    // two are not merged.
    if (argc >= 4 && isPlainObjectArg(argv[3])) {
        options = argv[3];
        haveOptions = true;
    }
    // Read last, so a spotName or joinType in the object wins over the same setting given as an
    // argument.
    if (haveOptions) readDieCutOptions(ctx, options, d);
    return d;
}

// Corners run top left, top right, bottom right, bottom left, in coordinates where y grows upward,
// so moving out adds `k` to top and subtracts it from bottom. Bounds of left 0, top 50, right 100,
// bottom 0 with k = 10 give (-10, 60), (110, 60), (110, -10), (-10, -10).
std::vector<geom::GeomPoint> rectangleAround(const sdk::RealRect& r, double k) {
    return {{r.left - k, r.top + k},
            {r.right + k, r.top + k},
            {r.right + k, r.bottom - k},
            {r.left - k, r.bottom - k}};
}

// Whether moving every edge of `r` out by `k` (in by -k) leaves no area.
bool shrinksToNothing(const sdk::RealRect& r, double k) {
    // Both sides lose twice the distance. Bounds 20 wide and 10 high with k = -5 leave a height of
    // 0 and count as nothing; k = -4 leaves 12 by 2 and passes. For a `k` of zero or more the
    // answer is false, even when the bounds have no area themselves.
    return k < 0 && (r.right - r.left + 2 * k <= 0 || r.top - r.bottom + 2 * k <= 0);
}

// Gathers the new paths into one named group on the die-cut layer; null when it cannot be made.
ArtHandle groupNewPaths(const HostSuites* s, const DieCutOptions& d, const ArtList& paths) {
    const auto* a = artSuite(s);
    if (!a || !a->NewArt) return nullptr;
    ArtHandle layerGroup = nullptr;
    // Without a layer or its group the new group is still made, above all other art, instead of
    // giving up.
    if (sdk::LayerHandle layer = findOrCreateLayer(s, d.layerName, true)) layerGroup = layerGroupOf(s, layer);
    ArtHandle group = nullptr;
    const sdk::Err made =
        layerGroup ? a->NewArt(sdk::art_type::group, sdk::paint_order::inside_on_top, layerGroup, &group)
                   : a->NewArt(sdk::art_type::group, sdk::paint_order::above_all, nullptr, &group);
    if (made != 0 || !group) return nullptr;
    setArtName(s, group, d.groupName);
    // Each path goes in on top of those before it, so the last one in the list ends up uppermost
    // in the group.
    if (a->ReorderArt)
        for (ArtHandle p : paths)
            a->ReorderArt(p, sdk::paint_order::inside_on_top, group);
    return group;
}

} // namespace

// Gathers the outlines of the selection, offsets them together and writes the result as Bezier
// paths or, failing those, polylines; when no path comes of it, a rectangle around the bounds may
// stand in. The refusals for an oversized result come before the first path is created, so they
// add no art to the document.
JSValue docAddDieCutOffset(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        DieCutOptions d = readDieCutArguments(ctx, argc, argv);
        // Values out of range are pulled to the nearest limit, not refused: a tolerance of 5 mm
        // becomes 1 mm, and the result reports the clamped figure.
        d.fitToleranceMm = std::clamp(d.fitToleranceMm, 0.005, 1.0);
        d.miterLimit = std::clamp(d.miterLimit, 1.0, 20.0);
        d.strokeWidthPt = std::clamp(d.strokeWidthPt, 0.05, 20.0);

        const ArtList selected = getSelectedArt(*s);
        if (selected.empty())
            return throwJsError(ctx, "请先在 Illustrator 画板中选中至少一个对象，再生成外扩刀线。");

        geom::OffsetOptions o;
        // The geometry works in points: the default 2 mm becomes about 5.67.
        o.delta = mmToPt(d.offsetMm);
        o.joinType = d.joinType;
        o.miterLimit = d.miterLimit;
        o.arcTolerance = 0.25;
        o.simplify = 0.15;
        o.outerOnly = d.outerOnly;
        o.fitBezier = d.fitBezier;
        // The floor in points matters only at the lower end of the clamp: 0.005 mm is about 0.0142
        // pt and is raised to 0.015, while the default 0.018 mm is about 0.051 pt and stays.
        o.tolerance = std::max(mmToPt(d.fitToleranceMm), 0.015);
        // The selection may hold tens of thousands of paths: the offset, and the union that
        // gives each object's region before it, stop at the deadline.
        o.limits.checkpoint = [ctx] { throwIfScriptDeadlinePassed(ctx); };
        geom::GeomPolygons contours;
        geom::OffsetResult r;
        try {
            for (ArtHandle art : selected)
                collectOutlineContours(s, art, contours, 0, d.ignoreUnpainted, o.limits);
            // When skipping unpainted art leaves no contour at all, a second pass takes it in, so
            // a selection of nothing but unpainted paths can still get a line. In a mixed
            // selection the first pass finds something and the unpainted art stays out.
            if (contours.empty() && d.ignoreUnpainted)
                for (ArtHandle art : selected)
                    collectOutlineContours(s, art, contours, 0, false, o.limits);
            r = geom::computeDieCutOffset(contours, o);
        } catch (const geom::AbandonedWorkBusy& e) {
            // A refusal the script can wait out and retry, like the other refusals: no fault.
            return JS_ThrowPlainError(ctx, "%s", e.what());
        }
        // The outline exists but is too large to offset here; a rectangle around the selection
        // in its place would be a wrong die line that looks like a right one.
        if (r.tooLarge)
            return throwJsError(
                ctx,
                "选中对象的轮廓过于复杂，外扩刀线的点数将超过上限：请分批选中对象或减小外扩距离后重试。");

        // A path takes at most kMaxWrittenSegments anchors, and one cut there closes with a
        // straight line across the outline: no die line is better than that one.
        std::size_t longest = 0;
        // Must prefer curves over contours exactly as the writing step below does, or the length
        // checked would belong to paths that are not written.
        if (!r.curves.empty())
            for (const auto& curve : r.curves)
                longest = std::max(longest, curve.size());
        else
            for (const auto& contour : r.contours)
                longest = std::max(longest, contour.size());
        if (longest > kMaxWrittenSegments)
            return throwJsError(
                ctx, "外扩刀线有一条轮廓超过 30000 个锚点，Illustrator 的一条路径放不下：请加大拟合容差或"
                     "分批选中对象后重试。");

        NewPathStyle paint;
        paint.strokeSpot = d.spotName;
        paint.strokeWidthPt = d.strokeWidthPt;
        paint.overprint = d.overprint;

        // Tells the script which way the line was made: fitted curves, plain polylines or the
        // rectangle around the bounds.
        std::string engine = "clipper2-bezier";
        ArtList made;
        std::size_t points = 0;
        double widthMm = 0, heightMm = 0;
        if (r.ok) {
            if (!r.curves.empty()) {
                for (const auto& curve : r.curves) {
                    ArtHandle path = nullptr;
                    // Only paths that were really created enter `made` and `points`, so the counts
                    // returned describe what was written.
                    if (createBezierPath(s, d.layerName, curve, true, paint, &path)) {
                        made.push_back(path);
                        points += curve.size();
                    }
                }
            } else if (!r.contours.empty()) {
                engine = "clipper2";
                for (const auto& contour : r.contours) {
                    ArtHandle path = nullptr;
                    if (createPolylinePath(s, d.layerName, contour, true, paint, &path)) {
                        made.push_back(path);
                        points += contour.size();
                    }
                }
            }
            if (!made.empty()) {
                widthMm = std::fabs((r.maxX - r.minX) / kPtPerMm);
                heightMm = std::fabs((r.maxY - r.minY) / kPtPerMm);
            }
        }
        // An outline shrunk until nothing of it is left has no die line: a rectangle in its place
        // would look right and cut wrong.
        constexpr const char* kShrunkToNothing =
            "内缩距离过大：选中对象内缩后没有剩余的轮廓，请减小内缩的距离后重试。";
        // Refuses only when there were outlines and the inward offset gave no result. A selection
        // that yielded no contours goes on to the rectangle below, also for a negative offset.
        if (made.empty() && d.offsetMm < 0 && !contours.empty() && !r.ok)
            return throwJsError(ctx, kShrunkToNothing);
        if (made.empty()) {
            engine = "bounds-fallback";
            sdk::RealRect b{};
            if (!getSelectionBoundsPt(s, &b, nullptr)) return throwJsError(ctx, "无法读取选中对象的几何边界");
            const double k = mmToPt(d.offsetMm);
            // Shrunk past its middle the rectangle turns inside out into another one that matches
            // nothing selected.
            if (shrinksToNothing(b, k)) return throwJsError(ctx, kShrunkToNothing);
            ArtHandle path = nullptr;
            if (!createPolylinePath(s, d.layerName, rectangleAround(b, k), true, paint, &path) || !path)
                return throwJsError(ctx, "创建专色刀线路径失败");
            made.push_back(path);
            points = 4;
            // The offset counts on both sides: bounds 50 mm wide with an offset of 2 mm report 54.
            widthMm = std::fabs((b.right - b.left + 2 * k) / kPtPerMm);
            heightMm = std::fabs((b.top - b.bottom + 2 * k) / kPtPerMm);
        }

        ArtHandle group = nullptr;
        // `made` holds at least one path by now, since the fallback either adds one or returns. If
        // grouping fails the call still succeeds, and the result names the loose paths.
        if (!d.groupName.empty() && !made.empty() && artSuite(s)) group = groupNewPaths(s, d, made);

        JSValue ids = JS_NewArray(ctx);
        std::uint32_t i = 0;
        for (ArtHandle p : made)
            JS_SetPropertyUint32(ctx, ids, i++, JS_NewInt32(ctx, artToId(p)));
        const std::int32_t groupId = group ? artToId(group) : 0;
        JSValue out = JS_NewObject(ctx);
        // One handle for the whole line. Paths 7 and 8 in group 9 give id 9, groupId 9 and ids [7,
        // 8]; ungrouped they give id 7 and no groupId.
        setInt(ctx, out, "id", group ? groupId : (made.empty() ? 0 : artToId(made.front())));
        setProp(ctx, out, "ids", ids);
        if (group) setInt(ctx, out, "groupId", groupId);
        setString(ctx, out, "layer", d.layerName);
        setString(ctx, out, "spotColor", d.spotName);
        setString(ctx, out, "engine", engine);
        setBool(ctx, out, "outerOnly", d.outerOnly);
        setNumber(ctx, out, "fitToleranceMm", d.fitToleranceMm);
        // Counts the paths written, not the contours collected from the selection.
        setInt(ctx, out, "contours", static_cast<std::int64_t>(made.size()));
        setInt(ctx, out, "points", static_cast<std::int64_t>(points));
        setNumber(ctx, out, "widthMm", widthMm);
        setNumber(ctx, out, "heightMm", heightMm);
        return out;
    });
}

// Works from the selection's bounds alone, without tracing outlines. The first argument is the
// margin in millimetres, 0 when absent and inward when negative; the second names the layer, with
// "Guides" kept for missing or empty text.
JSValue docAddRectBorder(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const double offsetMm = argc >= 1 ? toFiniteOr(ctx, argv[0], 0) : 0;
        std::string layer = "Guides";
        if (argc >= 2 && isDefined(argv[1])) {
            std::string text;
            if (toStdString(ctx, argv[1], text) && !text.empty()) layer = text;
        }
        sdk::RealRect b{};
        int count = 0;
        if (!getSelectionBoundsPt(s, &b, &count) || count == 0)
            return throwJsError(ctx, "请先在 Illustrator 画板中选中至少一个对象，再添加矩形边框。");
        const double k = mmToPt(offsetMm);
        // Checked before drawing, because rectangleAround would return crossed-over corners for
        // too large an inward margin, and fabs below would hide that by reporting a positive size.
        if (shrinksToNothing(b, k))
            return throwJsError(ctx, "负边距过大：内缩后矩形边框没有面积，请减小内缩的边距。");
        NewPathStyle paint; // no spot, no CMYK: a 1 pt stroke of process cyan
        paint.strokeWidthPt = 1;
        paint.overprint = false;
        ArtHandle path = nullptr;
        if (!createPolylinePath(s, layer, rectangleAround(b, k), true, paint, &path) || !path)
            return throwJsError(ctx, "创建矩形边框失败");
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "id", artToId(path));
        setString(ctx, out, "layer", layer);
        // Calculated from the bounds and the margin, not measured from the new path, so the
        // border's own stroke width is not included. A selection 60 mm wide with a margin of -5 mm
        // reports 50.
        setNumber(ctx, out, "widthMm", std::fabs(b.right - b.left + 2 * k) / kPtPerMm);
        setNumber(ctx, out, "heightMm", std::fabs(b.top - b.bottom + 2 * k) / kPtPerMm);
        return out;
    });
}

} // namespace tesk::bridge
