// doc.readPaths, doc.drawPaths, doc.setPathSegments and doc.addShape: vector geometry anchor by
// anchor in millimetres, in one segment format that reads back what it writes.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "doc/DocApiFrame.h"
#include "doc/LayerSpotStyle.h"
#include "doc/PathBuilding.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"
#include "doc/items/PaintSpec.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Specs beyond this count are not read: drawPaths cuts the array length down to it.
constexpr std::int32_t kMaxSpecs = 5000;
// The anchors one drawPaths call may write in all. Each path is capped, but the specs may name
// one large array thousands of times, and what is drawn lives in the document, outside the
// script's memory limit: at the caps alone that is gigabytes. Twice what readPaths hands out at
// most, so whatever a script read it can draw back in one call.
constexpr std::size_t kMaxDrawnSegments = 1000000;
// The handle length, as a share of the radius, with which a cubic Bézier curve approximates a
// quarter circle: 4/3 × (√2 − 1). A radius of 10 needs handles of about 5.52.
constexpr double kKappa = 0.5522847498307936;

// [x, y] or {x, y}, both finite, in millimetres; false when unreadable.
bool readPointMm(JSContext* ctx, JSValueConst v, sdk::RealPoint& out) {
    // Arrays are objects as well, so this lets both forms through and turns away numbers, strings
    // and undefined.
    if (!JS_IsObject(v)) return false;
    JSValue x, y;
    if (JS_IsArray(v)) {
        x = getIndexOrUndefined(ctx, v, 0);
        y = getIndexOrUndefined(ctx, v, 1);
    } else {
        x = getPropOrUndefined(ctx, v, "x");
        y = getPropOrUndefined(ctx, v, "y");
    }
    double px = 0, py = 0;
    const bool ok = !JS_IsUndefined(x) && !JS_IsUndefined(y) && toNumber(ctx, x, px) &&
                    toNumber(ctx, y, py) && std::isfinite(px) && std::isfinite(py);
    JS_FreeValue(ctx, x);
    JS_FreeValue(ctx, y);
    // `out` is written just when both coordinates are good. readSegment relies on this: a handle
    // that cannot be read keeps the anchor position put there beforehand.
    if (ok) out = {mmToPt(px), mmToPt(py)};
    return ok;
}

// A control point under `key`, else under `fallbackKey` when `key` is undefined.
bool readHandle(JSContext* ctx, JSValueConst obj, const char* key, const char* fallbackKey,
                sdk::RealPoint& out) {
    JSValue v = getPropOrUndefined(ctx, obj, key);
    if (JS_IsUndefined(v)) v = getPropOrUndefined(ctx, obj, fallbackKey);
    const bool ok = readPointMm(ctx, v, out);
    JS_FreeValue(ctx, v);
    return ok;
}

// One PathSegmentSpec; false for an entry to skip.
bool readSegment(JSContext* ctx, JSValueConst v, sdk::PathSegment& seg) {
    // Tries the entry as a bare point first. An object with readable x and y therefore becomes a
    // plain corner, and its p, in, out and corner are not looked at.
    sdk::RealPoint p{};
    if (readPointMm(ctx, v, p)) {
        seg = {p, p, p, true};
        return true;
    }
    if (!JS_IsObject(v) || !readHandle(ctx, v, "p", "anchor", p)) return false;
    // Handles lying on the anchor make straight sides, so an entry with nothing but p gives a
    // polygon corner. The two reads below may fail without harm to the segment.
    seg = {p, p, p, true};
    readHandle(ctx, v, "in", "leftDirection", seg.in);
    readHandle(ctx, v, "out", "rightDirection", seg.out);
    JSValue c = getPropOrUndefined(ctx, v, "corner");
    // A missing or null value keeps the default of true; other values go by script truthiness, so
    // 0 makes the point smooth.
    if (isDefined(c)) seg.corner = truthy(ctx, c);
    JS_FreeValue(ctx, c);
    return true;
}

// Up to kMaxWrittenSegments readable segments of a script array. A sparse array may announce 2^31
// elements, so every round asks the script deadline.
std::vector<sdk::PathSegment> readSegments(JSContext* ctx, JSValueConst array) {
    std::vector<sdk::PathSegment> out;
    const std::int32_t n = arrayLength(ctx, array);
    // The announced length is cut to the cap before memory is reserved, and a negative length
    // counts as 0, which keeps the conversion to an unsigned size in range.
    out.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), kMaxWrittenSegments));
    // The cap counts readable segments and not positions: of ten entries with three unreadable
    // ones, seven come out, closed up and in their order.
    for (std::int32_t i = 0; i < n && out.size() < kMaxWrittenSegments; ++i) {
        throwIfScriptDeadlinePassed(ctx);
        JSValue v = getIndexOrUndefined(ctx, array, static_cast<std::uint32_t>(i));
        sdk::PathSegment seg{};
        if (readSegment(ctx, v, seg)) out.push_back(seg);
        JS_FreeValue(ctx, v);
    }
    return out;
}

// Sets the number of anchors first, so the range 0 to n exists when the segments are written. On
// false the path may be left half made, and disposing of it is the caller's task.
bool writeGeometry(const sdk::PathSuite* p, ArtHandle path, const std::vector<sdk::PathSegment>& segs,
                   bool closed) {
    // The host counts anchors in 16 bits. Segments from a script are capped at kMaxWrittenSegments
    // and a shape has at most 64, so that cap has to stay within 32767 for this conversion to
    // hold.
    const auto n = static_cast<std::int16_t>(segs.size());
    if (!p->SetPathSegmentCount || p->SetPathSegmentCount(path, n) != 0) return false;
    if (!p->SetPathSegments || p->SetPathSegments(path, 0, n, segs.data()) != 0) return false;
    if (p->SetPathClosed) p->SetPathClosed(path, closed);
    return true;
}

// Paints new art from the options as a paint specification, over its current style (or an
// unpainted one when that cannot be read).
void paintNewPath(JSContext* ctx, const HostSuites* s, ArtHandle path, JSValueConst spec) {
    sdk::PathStyle style{};
    initPathStyle(style);
    // Read into a variable of its own, so a read that fails part way cannot spoil the initialised
    // style.
    sdk::PathStyle read{};
    if (readPathStyle(s, path, read)) style = read;
    applyPaintSpec(ctx, s, spec, &style, true);
    writePathStyle(s, path, style);
}

// The order and the reference belong together: the order tells where new art goes in relation to
// the reference. The defaults put it above everything and need no reference.
struct Placement {
    std::int16_t order = sdk::paint_order::above_all;
    ArtHandle reference = nullptr;
};

// On top inside the layer of that title (found or made, shown and unlocked); the base placement
// when the title is empty or the layer cannot be had.
Placement layerPlacement(const HostSuites* s, const std::string& title, const Placement& base) {
    // May create a layer or change its state, so a native has to take its LayersAndColorsSnapshot
    // before calling this.
    if (title.empty() || !layerSuite(s)) return base;
    if (sdk::LayerHandle layer = findOrCreateLayer(s, title, true))
        if (ArtHandle group = layerGroupOf(s, layer)) return {sdk::paint_order::inside_on_top, group};
    return base;
}

// The art a native made so far, disposed of when the scope ends unless keep() was called: the
// container with everything in it when there is one, else each path.
class DrawnArt {
public:
    // The suite must not be null, because the destructor reads through it without a test; both
    // natives check it before making this object.
    explicit DrawnArt(const sdk::ArtSuite* art) : art_(art) {}
    DrawnArt(const DrawnArt&) = delete;
    DrawnArt& operator=(const DrawnArt&) = delete;
    ~DrawnArt() {
        if (kept_) return;
        // An exception leaving a destructor would end the process, so failures in the id
        // bookkeeping stop here and the disposal below still runs.
        try {
            for (ArtHandle a : paths)
                forgetArtId(a);
            if (container) forgetArtId(container);
        } catch (...) {
            // Out of memory while noting the forgotten ids: the art still goes.
        }
        if (!art_->DisposeArt) return;
        // Disposing of the container takes its children along; going on to the paths would then
        // pass handles of art that is already gone.
        if (container) {
            art_->DisposeArt(container);
            return;
        }
        for (ArtHandle a : paths)
            art_->DisposeArt(a);
    }
    void keep() { kept_ = true; }

    // Once this is set, the paths in the list below must lie inside it, since the destructor then
    // disposes of the container alone.
    ArtHandle container = nullptr;
    std::vector<ArtHandle> paths;

private:
    const sdk::ArtSuite* art_;
    bool kept_ = false;
};

// Returns a new array that the caller owns and has to hand on or free.
JSValue pointMm(JSContext* ctx, const sdk::RealPoint& p) {
    JSValue a = JS_NewArray(ctx);
    JS_SetPropertyUint32(ctx, a, 0, JS_NewFloat64(ctx, ptToMm(p.h)));
    JS_SetPropertyUint32(ctx, a, 1, JS_NewFloat64(ctx, ptToMm(p.v)));
    return a;
}

// Builds the anchors in points from options in millimetres, with (xMm, yMm) as the top left corner
// and y pointing up. The defaults give a box with left 0, top 100, right 50 and bottom 50 mm.
// Width and height are raised to at least 0.01 mm, so 0 or a negative size still gives a box with
// an extent.
std::vector<sdk::PathSegment> shapeSegments(const std::string& type, JSContext* ctx, JSValueConst o,
                                            bool& closed) {
    const double k = kPtPerMm;
    const double xMm = getOptNumber(ctx, o, "xMm", 0), yMm = getOptNumber(ctx, o, "yMm", 100);
    const double wMm = std::max(getOptNumber(ctx, o, "widthMm", 50), 0.01);
    const double hMm = std::max(getOptNumber(ctx, o, "heightMm", 50), 0.01);
    const double L = xMm * k, T = yMm * k, R = (xMm + wMm) * k, B = (yMm - hMm) * k;
    const double cx = (L + R) / 2, cy = (T + B) / 2, rx = (R - L) / 2, ry = (T - B) / 2;
    auto corner = [](double x, double y) { return sdk::PathSegment{{x, y}, {x, y}, {x, y}, true}; };
    closed = true;
    std::vector<sdk::PathSegment> out;
    if (type == "line") {
        closed = false;
        // Without an end point the line runs level to the right over the width: from (0, 100) to
        // (50, 100) mm by default.
        const double x2 = getOptNumber(ctx, o, "x2Mm", xMm + wMm), y2 = getOptNumber(ctx, o, "y2Mm", yMm);
        out = {corner(xMm * k, yMm * k), corner(x2 * k, y2 * k)};
    } else if (type == "ellipse" || type == "circle") {
        const double kx = kKappa * rx, ky = kKappa * ry;
        // Four smooth anchors at the top, right, bottom and left of the box, clockwise. With a
        // half width of 25 mm the top handles reach about 13.8 mm to each side. "circle" takes the
        // same path, so unequal width and height give an ellipse for it too.
        out = {{{cx, T}, {cx - kx, T}, {cx + kx, T}, false},
               {{R, cy}, {R, cy + ky}, {R, cy - ky}, false},
               {{cx, B}, {cx + kx, B}, {cx - kx, B}, false},
               {{L, cy}, {L, cy - ky}, {L, cy + ky}, false}};
    } else if (type == "roundedrect" || type == "rounded_rect") {
        // The radius is held between 0 and half the shorter side, so opposite arcs cannot overlap:
        // in a box of 50 × 20 mm a radius of 15 becomes 10.
        const double r = std::min({std::max(getOptNumber(ctx, o, "cornerRadiusMm", 4), 0.0) * k, rx, ry});
        // With almost no radius the two anchors of a corner would fall together, so a plain
        // rectangle is built. "rect" ends in the last branch, so this calls itself once at most.
        if (r <= 0.0001) return shapeSegments("rect", ctx, o, closed);
        const double kr = kKappa * r;
        auto seg = [](double x, double y, double ix, double iy, double ox, double oy) {
            return sdk::PathSegment{{x, y}, {ix, iy}, {ox, oy}, true};
        };
        // Two anchors for each corner, clockwise from the left end of the top side. An anchor has
        // one handle pulled towards the rounded corner and the other on itself, which keeps the
        // sides straight between the arcs.
        out = {seg(L + r, T, L + r - kr, T, L + r, T), seg(R - r, T, R - r, T, R - r + kr, T),
               seg(R, T - r, R, T - r + kr, R, T - r), seg(R, B + r, R, B + r, R, B + r - kr),
               seg(R - r, B, R - r + kr, B, R - r, B), seg(L + r, B, L + r, B, L + r - kr, B),
               seg(L, B + r, L, B + r - kr, L, B + r), seg(L, T - r, L, T - r, L, T - r + kr)};
    } else if (type == "polygon") {
        std::int32_t sides = 6;
        if (JS_IsObject(o)) {
            JSValue v = getPropOrUndefined(ctx, o, "sides");
            if (isDefined(v) && !toInt32(ctx, v, sides)) sides = 6;
            JS_FreeValue(ctx, v);
        }
        // Keeps the count within 3 to 64: 2 becomes a triangle and 100 gives 64 sides.
        sides = std::clamp(sides, 3, 64);
        for (std::int32_t i = 0; i < sides; ++i) {
            // The quarter turn puts the first corner at the top middle. The corners lie on the
            // ellipse inside the box, so four sides give a diamond touching the middle of each box
            // side and not a rectangle.
            const double t = i * 2 * std::numbers::pi / sides + std::numbers::pi / 2;
            out.push_back(corner(cx + std::cos(t) * rx, cy + std::sin(t) * ry));
        }
    } else {
        // Other type names end here as well, "rect" among them, and give the four corners
        // clockwise from the top left.
        out = {corner(L, T), corner(R, T), corner(R, B), corner(L, B)};
    }
    return out;
}

} // namespace

JSValue docReadPaths(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* p = pathSuite(s);
        if (!p || !artSuite(s)) return throwInternalError(ctx, "Path / Art suite unavailable");
        const JSValueConst opts = argc >= 1 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        const bool selectedOnly = getOptBool(ctx, opts, "selectedOnly", true);
        const bool includeGuides = getOptBool(ctx, opts, "includeGuides", false);
        const bool clipAware = getOptBool(ctx, opts, "clipAware", true);
        // Values out of range are moved to the nearest limit and raise no error: maxPaths 0
        // becomes 1 and 50000 becomes 20000.
        const std::int32_t maxPaths = std::clamp(getOptInt(ctx, opts, "maxPaths", 5000), 1, 20000);
        const std::int64_t maxPoints = std::clamp(getOptInt(ctx, opts, "maxPoints", 200000), 100, 500000);
        ArtList paths;
        JSValue ids = JS_IsObject(opts) ? getPropOrUndefined(ctx, opts, "ids") : JS_UNDEFINED;
        // An array of ids takes precedence, and selectedOnly then has no effect.
        if (JS_IsArray(ids)) {
            // readItemIds throws when the script's deadline passes, so the array is released by a
            // destructor and not by a call after the loop.
            struct Free {
                JSContext* ctx;
                JSValue v;
                ~Free() { JS_FreeValue(ctx, v); }
            } hold{ctx, ids};
            // One set for all ids: naming a group and also a path inside it reads that path once.
            std::unordered_set<ArtHandle> seen;
            for (ArtHandle a : readItemIds(ctx, ids)) {
                ArtList under;
                collectPaths(s, a, under, 0, clipAware);
                for (ArtHandle path : under)
                    if (seen.insert(path).second) paths.push_back(path);
            }
        } else {
            JS_FreeValue(ctx, ids);
            paths = collectTargetPaths(s, selectedOnly, clipAware);
        }
        JSValue out = JS_NewArray(ctx);
        std::uint32_t records = 0;
        std::int64_t anchors = 0;
        std::vector<sdk::PathSegment> segs;
        for (ArtHandle a : paths) {
            // Counts finished records, so guides and unreadable paths that were skipped do not use
            // up the limit.
            if (records >= static_cast<std::uint32_t>(maxPaths)) break;
            if (scriptDeadlinePassed(ctx)) {
                JS_FreeValue(ctx, out);
                return JS_EXCEPTION;
            }
            const bool guide = isGuidePath(s, a);
            if (guide && !includeGuides) continue;
            std::int16_t count = 0;
            if (!p->GetPathSegmentCount || p->GetPathSegmentCount(a, &count) != 0 || count <= 0) continue;
            // A path is given whole or not at all. With a limit of 200 and 150 anchors read, a
            // path of 60 ends the list, even if a smaller one after it would still fit.
            if (anchors + count > maxPoints) {
                // The list ends early: a caller that must work on every selected path learns
                // that some were left unread, instead of taking the shorter list as all of them.
                JS_SetPropertyStr(ctx, out, "truncated", JS_TRUE);
                break;
            }
            segs.resize(static_cast<std::size_t>(count));
            // The count grows below this line, so a path whose anchors cannot be read costs
            // nothing of maxPoints.
            if (!p->GetPathSegments || p->GetPathSegments(a, 0, count, segs.data()) != 0) continue;
            anchors += count;
            bool closed = false;
            if (p->GetPathClosed) p->GetPathClosed(a, &closed);
            double area = 0, length = 0;
            // Area is asked for closed paths alone; an open one reports 0. The sign that comes
            // from the drawing direction is dropped when the value is converted to mm².
            if (closed && (!p->GetPathArea || p->GetPathArea(a, &area) != 0)) area = 0;
            if (!p->GetPathLength || p->GetPathLength(a, &length, kMeasureFlatness) != 0) length = 0;
            JSValue rec = JS_NewObject(ctx);
            setInt(ctx, rec, "id", artToId(a));
            setInt(ctx, rec, "parentId", parentIdOfArt(s, a));
            setBool(ctx, rec, "closed", closed);
            setBool(ctx, rec, "isGuide", guide);
            setBool(ctx, rec, "isClippingMask", hasAttr(s, a, sdk::art_attr::clip_mask));
            setString(ctx, rec, "layer", layerNameOfArt(s, a));
            setNumber(ctx, rec, "lengthMm", ptToMm(length));
            setNumber(ctx, rec, "areaMm2", closed ? std::fabs(area) / kPt2PerMm2 : 0.0);
            sdk::PathStyle style{};
            // Without a readable style the record has neither a fill nor a stroke key, which
            // differs from a side that is present but not painted.
            if (styleSuite(s) && readPathStyle(s, a, style)) {
                setProp(ctx, rec, "fill",
                        paintToJson(ctx, s, style.fill.color, style.fillPaint, style.fill.overprint));
                JSValue stroke =
                    paintToJson(ctx, s, style.stroke.color, style.strokePaint, style.stroke.overprint);
                setNumber(ctx, stroke, "widthPt", style.strokePaint ? style.stroke.width : 0.0);
                setProp(ctx, rec, "stroke", stroke);
            }
            JSValue list = JS_NewArray(ctx);
            for (std::size_t i = 0; i < segs.size(); ++i) {
                JSValue seg = JS_NewObject(ctx);
                // These keys are the ones readSegment looks for, so the list can be handed to
                // setPathSegments or used as the segments of a drawPaths spec.
                setProp(ctx, seg, "p", pointMm(ctx, segs[i].p));
                setProp(ctx, seg, "in", pointMm(ctx, segs[i].in));
                setProp(ctx, seg, "out", pointMm(ctx, segs[i].out));
                setBool(ctx, seg, "corner", segs[i].corner);
                JS_SetPropertyUint32(ctx, list, static_cast<std::uint32_t>(i), seg);
            }
            setProp(ctx, rec, "segments", list);
            JS_SetPropertyUint32(ctx, out, records++, rec);
        }
        return out;
    });
}

JSValue docDrawPaths(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsArray(argv[0]))
            return throwTypeError(ctx, "drawPaths(specs, opts?) requires an array of path spec objects");
        HostSuites* s = currentHostSuites();
        const auto* art = artSuite(s);
        const auto* p = pathSuite(s);
        if (!art || !p || !styleSuite(s))
            return throwInternalError(ctx, "Art / Path / PathStyle suite unavailable");
        const JSValueConst opts = argc >= 2 && JS_IsObject(argv[1]) ? argv[1] : JS_UNDEFINED;
        const std::string layer = getOptString(ctx, opts, "layer", "");
        const std::string groupName = getOptString(ctx, opts, "groupName", "");
        const bool asCompound = getOptBool(ctx, opts, "asCompound", false);
        // A call that does not finish draws nothing: a script that catches the refusal below (or
        // any other failure) and draws in batches, as it is told, must not keep the paths of the
        // failed call under its own, nor the layers and spot colours that call made for them.
        // Taken before any layer is found or made; put back on every way out but success, after
        // the paths below are gone.
        LayersAndColorsSnapshot layersAndColors(s);
        DrawnArt drawn(art);
        // The placement for specs without a layer of their own, and for the container when there
        // is one.
        const Placement base = layerPlacement(s, layer, Placement{});
        if ((asCompound || !groupName.empty()) && art->NewArt) {
            const std::int16_t type = asCompound ? sdk::art_type::compound_path : sdk::art_type::group;
            // If the host refuses the container, the paths are drawn loose by their own placement
            // and the result has no groupId.
            if (art->NewArt(type, base.order, base.reference, &drawn.container) != 0)
                drawn.container = nullptr;
            if (drawn.container && !groupName.empty()) setArtName(s, drawn.container, groupName);
        }
        const ArtHandle container = drawn.container;
        const std::int32_t n = std::min(arrayLength(ctx, argv[0]), kMaxSpecs);
        JSValue ids = JS_NewArray(ctx);
        std::uint32_t created = 0;
        std::size_t drawnSegments = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            if (scriptDeadlinePassed(ctx)) {
                JS_FreeValue(ctx, ids);
                return JS_EXCEPTION;
            }
            JSValue spec = getIndexOrUndefined(ctx, argv[0], static_cast<std::uint32_t>(i));
            // Releases the spec on each way out of this round, including the many `continue` lines
            // and exceptions.
            struct Free {
                JSContext* ctx;
                JSValue v;
                ~Free() { JS_FreeValue(ctx, v); }
            } hold{ctx, spec};
            if (!JS_IsObject(spec)) continue;
            JSValue list = getPropOrUndefined(ctx, spec, "segments");
            // "points" is a second name for the list, read when "segments" is not an array.
            if (!JS_IsArray(list)) {
                JS_FreeValue(ctx, list);
                list = getPropOrUndefined(ctx, spec, "points");
            }
            std::vector<sdk::PathSegment> segs;
            if (JS_IsArray(list)) {
                // The deadline may throw out of readSegments while `list` and `ids` are plain
                // values without an owner, so both are freed before the exception goes on.
                try {
                    segs = readSegments(ctx, list);
                } catch (...) {
                    JS_FreeValue(ctx, list);
                    JS_FreeValue(ctx, ids);
                    throw;
                }
            }
            JS_FreeValue(ctx, list);
            // Fewer than two readable anchors make no path. The spec is passed over before it
            // counts towards the total and before any art is made for it.
            if (segs.size() < 2) continue;
            drawnSegments += segs.size();
            // Checked before the path is made. With 999990 anchors drawn, a further 20 refuse the
            // call, and the destructors then remove the paths drawn so far.
            if (drawnSegments > kMaxDrawnSegments) {
                JS_FreeValue(ctx, ids);
                return JS_ThrowRangeError(
                    ctx, "drawPaths: 各路径的锚点合计超过 %zu 个的上限：请先简化路径或分批绘制",
                    kMaxDrawnSegments);
            }
            Placement at = base;
            // In a container each path goes below the ones before it, so the first spec ends on
            // top, and a layer named in the spec is not read. Without one a new path goes on top
            // of its layer or of everything, so the last spec ends on top.
            if (container)
                at = {sdk::paint_order::inside_at_bottom, container};
            else
                at = layerPlacement(s, getOptString(ctx, spec, "layer", ""), base);
            JSValue closedV = getPropOrUndefined(ctx, spec, "closed");
            const bool closed = isDefined(closedV) ? truthy(ctx, closedV) : true;
            JS_FreeValue(ctx, closedV);
            ArtHandle path = nullptr;
            if (!art->NewArt || art->NewArt(sdk::art_type::path, at.order, at.reference, &path) != 0 || !path)
                continue;
            // Noted as soon as it exists, so a failure in a later step or a later spec disposes of
            // it too.
            drawn.paths.push_back(path);
            // A path the host will not give its anchors is no path: it goes, like one the host
            // would not make, rather than stay empty in the document under a reported id.
            if (!writeGeometry(p, path, segs, closed)) {
                drawn.paths.pop_back();
                if (art->DisposeArt) art->DisposeArt(path);
                continue;
            }
            // A guide gets no paint, so colours in its spec are not read and make no spot colour.
            if (getOptBool(ctx, spec, "asGuide", false)) {
                if (p->SetPathIsGuide) p->SetPathIsGuide(path, true);
            } else {
                paintNewPath(ctx, s, path, spec);
            }
            // `created` moves on for finished paths alone, which leaves no gaps: if the second of
            // three specs is skipped, ids[1] belongs to the third. A script cannot match ids to
            // specs by position once one was skipped.
            JS_SetPropertyUint32(ctx, ids, created++, JS_NewInt64(ctx, artToId(path)));
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "createdCount", created);
        setProp(ctx, out, "ids", ids);
        if (container) setInt(ctx, out, "groupId", artToId(container));
        // Both guards are released as the last step, after everything that can refuse the call.
        // Releasing one alone would leave paths without their layers or layers without their
        // paths.
        drawn.keep();
        layersAndColors.keep();
        return out;
    });
}

// Replaces the anchors of an existing path in place, so its id, paint and position in the stack
// are not touched.
JSValue docSetPathSegments(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 2 || !JS_IsArray(argv[1]))
            return throwTypeError(
                ctx, "setPathSegments(id, segments, opts?) requires path handle id and segments array");
        HostSuites* s = currentHostSuites();
        const auto* p = pathSuite(s);
        if (!artSuite(s) || !p) return throwInternalError(ctx, "Art / Path suite unavailable");
        std::int32_t id = 0;
        if (!toInt32(ctx, argv[0], id) || id == 0) return throwJsError(ctx, "无效的路径对象 ID");
        ArtHandle path = idToArt(id);
        if (!path) return throwJsError(ctx, "未找到指定 ID 的路径对象");
        // A group or compound path has no anchors of its own, so ids of such items are turned away
        // before the segments are read.
        if (artTypeOr(s, path, sdk::art_type::unknown) != sdk::art_type::path)
            return throwJsError(ctx, "setPathSegments 仅支持单个矢量路径（kPathArt）");
        const std::vector<sdk::PathSegment> segs = readSegments(ctx, argv[1]);
        if (segs.size() < 2) return throwJsError(ctx, "setPathSegments 至少需要 2 个有效锚点");
        const auto n = static_cast<std::int16_t>(segs.size());
        if (!p->SetPathSegmentCount || p->SetPathSegmentCount(path, n) != 0 || !p->SetPathSegments ||
            p->SetPathSegments(path, 0, n, segs.data()) != 0)
            return throwJsError(ctx, "原地更新路径锚点失败");
        // Without a "closed" option the path stays open or closed as it was, unlike in drawPaths,
        // where a missing value means closed.
        if (argc >= 3 && JS_IsObject(argv[2])) {
            JSValue c = getPropOrUndefined(ctx, argv[2], "closed");
            if (isDefined(c) && p->SetPathClosed) p->SetPathClosed(path, truthy(ctx, c));
            JS_FreeValue(ctx, c);
        }
        JSValue out = JS_NewObject(ctx);
        setBool(ctx, out, "ok", true);
        setInt(ctx, out, "id", id);
        setInt(ctx, out, "segmentCount", static_cast<std::int64_t>(segs.size()));
        return out;
    });
}

JSValue docAddShape(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1)
            return throwTypeError(
                ctx, "addShape(type, opts) requires type: rect|roundedRect|ellipse|polygon|line");
        HostSuites* s = currentHostSuites();
        const auto* art = artSuite(s);
        const auto* p = pathSuite(s);
        if (!art || !p || !styleSuite(s))
            return throwInternalError(ctx, "Art / Path / PathStyle suite unavailable");
        std::string type;
        if (!toStdString(ctx, argv[0], type)) type = "rect";
        // The comparisons in shapeSegments use lower case, so "roundedRect" matches as
        // "roundedrect". The result reports the type in this lowered form.
        type = toLowerAscii(type);
        const JSValueConst opts = argc >= 2 && JS_IsObject(argv[1]) ? argv[1] : JS_UNDEFINED;
        bool closed = true;
        // The options for the geometry are read before the snapshot is taken and before any art
        // exists, so script getters for them run while nothing has been made yet.
        const std::vector<sdk::PathSegment> segs = shapeSegments(type, ctx, opts, closed);
        const bool asGuide = getOptBool(ctx, opts, "asGuide", false);
        // A shape the host refuses to make, or one that fails on the way, leaves neither the
        // layer found or made for it open nor the spot colour made for its paint.
        LayersAndColorsSnapshot layersAndColors(s);
        // Declared after the snapshot because C++ destroys locals in reverse order: on a failure
        // the path goes first and the layers and colours are put back afterwards.
        DrawnArt drawn(art);
        const Placement at = layerPlacement(s, getOptString(ctx, opts, "layer", ""), Placement{});
        ArtHandle path = nullptr;
        if (!art->NewArt || art->NewArt(sdk::art_type::path, at.order, at.reference, &path) != 0 || !path)
            return throwJsError(ctx, "创建矢量图形失败");
        // Has to come before the geometry is written, since the return for a failed write leaves
        // the disposal to `drawn`.
        drawn.paths.push_back(path);
        if (!writeGeometry(p, path, segs, closed)) return throwJsError(ctx, "创建矢量图形失败");
        if (asGuide) {
            if (p->SetPathIsGuide) p->SetPathIsGuide(path, true);
        } else {
            paintNewPath(ctx, s, path, opts);
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "id", artToId(path));
        setString(ctx, out, "type", type);
        setBool(ctx, out, "asGuide", asGuide);
        drawn.keep();
        layersAndColors.keep();
        return out;
    });
}

} // namespace tesk::bridge
