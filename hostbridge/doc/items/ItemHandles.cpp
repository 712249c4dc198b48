// Acting on items named by their IDs: selecting, deleting, grouping, and moving, scaling,
// mirroring, rotating, positioning, copying and re-layering them.
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "doc/LayerSpotStyle.h"
#include "doc/OpacityMasks.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"

namespace tesk::bridge {

namespace {

// Objects, gradients, patterns, stroke widths and children (masks go through
// transformArtWithMasks); the second set leaves stroke widths alone for pure moves.
constexpr std::int32_t kScaleRotateFlags = 1119;
// 1103 is 1119 less 16, so the two sets differ in a single bit.
constexpr std::int32_t kMoveFlags = 1103;
// The one tolerance serves for scale factors, degrees and points alike; smaller changes are
// treated as none, which spares the item a needless transform.
constexpr double kEpsilon = 1e-6;

// NaN or infinity in any of the six entries disqualifies the matrix, so both transform steps test
// it before they touch the art.
bool finiteMatrix(const sdk::RealMatrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

// One operation read whole before its item is looked up: reading runs the script's getters, which
// could otherwise delete the item between the lookup and the transform.
struct TransformOp {
    // 0 means no item: docTransformItems looks nothing up for it and reports the operation as
    // failed.
    std::int32_t id = 0;
    bool copy = false;
    std::string targetLayer;
    double scaleX = 1, scaleY = 1;
    // The flags keep "not given" apart from "given but not a number". The first leaves the size to
    // scaleX and scaleY, the second holds the present size.
    bool hasWidth = false, hasHeight = false;
    double width = NAN, height = NAN; // mm; NaN when not a finite number
    bool mirrorX = false, mirrorY = false;
    double angle = 0, tx = 0, ty = 0; // degrees, points
    bool hasLeft = false, hasTop = false;
    double left = NAN, top = NAN; // points; NaN when not a finite number
};

// Units differ in the result: offsets and edges are turned into points here, while width and
// height stay in millimetres until applyTransformOp compares them with the item.
TransformOp readTransformOp(JSContext* ctx, JSValueConst op) {
    TransformOp t;
    t.id = getOptInt(ctx, op, "id", 0);
    t.copy = getOptBool(ctx, op, "copy", false);
    t.targetLayer = getOptString(ctx, op, "targetLayer", "");
    t.scaleX = getOptNumber(ctx, op, "scaleX", 1);
    t.scaleY = getOptNumber(ctx, op, "scaleY", 1);
    t.hasWidth = hasDefinedProp(ctx, op, "setWidthMm");
    t.width = getOptNumber(ctx, op, "setWidthMm", NAN);
    t.hasHeight = hasDefinedProp(ctx, op, "setHeightMm");
    t.height = getOptNumber(ctx, op, "setHeightMm", NAN);
    t.mirrorX = getOptBool(ctx, op, "mirrorX", false);
    t.mirrorY = getOptBool(ctx, op, "mirrorY", false);
    t.angle = getOptNumber(ctx, op, "rotateDeg", 0);
    t.tx = getOptNumber(ctx, op, "txMm", 0) * kPtPerMm;
    t.ty = getOptNumber(ctx, op, "tyMm", 0) * kPtPerMm;
    t.hasLeft = hasDefinedProp(ctx, op, "setLeftMm");
    // NaN times the factor is still NaN, so a missing or unusable target can be recognised later.
    t.left = getOptNumber(ctx, op, "setLeftMm", NAN) * kPtPerMm;
    t.hasTop = hasDefinedProp(ctx, op, "setTopMm");
    t.top = getOptNumber(ctx, op, "setTopMm", NAN) * kPtPerMm;
    return t;
}

// Scales, mirrors and rotates about the centre of the bounds and shifts the item, all in one
// matrix; then measures it again and moves its edges to the requested left and top. The item must
// already be resolved and, for a copy, be the duplicate.
bool applyTransformOp(const HostSuites* s, ArtHandle art, const TransformOp& op) {
    sdk::RealRect b{};
    double w = 0, h = 0, cx = 0, cy = 0;
    // Without bounds the size and centre stay 0: width and height targets are then ignored, and
    // the origin serves as the centre.
    if (getClipAwareBounds(*s, art, &b, 0)) {
        w = std::fabs(b.right - b.left);
        h = std::fabs(b.top - b.bottom);
        cx = (b.left + b.right) / 2;
        cy = (b.top + b.bottom) / 2;
    }
    double sx = op.scaleX;
    double sy = op.scaleY;
    // A requested width replaces scaleX instead of multiplying it: an item 50 mm wide with a
    // target of 75 mm gets a factor of 1.5. The lower limit avoids dividing by the width of
    // something like a vertical line.
    if (op.hasWidth && w > 0.0001) {
        // For a target that is not a finite number the present width is used, which gives a factor
        // of about 1 and sets scaleX aside.
        const double target = (std::isfinite(op.width) ? op.width : ptToMm(w)) * kPtPerMm;
        // A zero or negative target is ignored and scaleX stays in force, so an item is not
        // collapsed or flipped by its width.
        if (target > 0) sx = target / w;
    }
    if (op.hasHeight && h > 0.0001) {
        const double target = (std::isfinite(op.height) ? op.height : ptToMm(h)) * kPtPerMm;
        if (target > 0) sy = target / h;
    }
    // Mirroring changes the sign after the size is settled, so it combines with a target width: a
    // factor of 1.5 becomes -1.5.
    if (op.mirrorX) sx = -sx;
    if (op.mirrorY) sy = -sy;
    const double angle = op.angle;
    const double tx = op.tx;
    const double ty = op.ty;

    bool ok = true;
    // A plain mirror counts as scaling too, since a factor of -1 differs from 1 by 2.
    const bool scales = std::fabs(sx - 1) > kEpsilon || std::fabs(sy - 1) > kEpsilon;
    const bool rotates = std::fabs(angle) > kEpsilon;
    if (scales || rotates || std::fabs(tx) > kEpsilon || std::fabs(ty) > kEpsilon) {
        MatrixBuilder m(s);
        // The centre goes to the origin first so that scaling and rotation leave it in place; the
        // last step brings it back with the offset added. Scaling comes before rotation, so the
        // width and height refer to the item as it lay before turning.
        m.translate(-cx, -cy);
        if (scales) m.scale(sx, sy);
        if (rotates) m.rotate(angle * std::numbers::pi / 180);
        m.translate(tx + cx, ty + cy);
        // Finite options can still overflow (a width of 1e308 mm): such a matrix would put
        // infinite coordinates into the document, so the operation fails instead.
        const double lineScale = std::sqrt(std::fabs(sx * sy));
        // The line scale is the geometric mean of the two factors: 4 and 1 give 2, and a mirrored
        // side counts by its absolute value. It needs a test of its own, because sx * sy can
        // overflow while each matrix entry is still finite.
        ok = finiteMatrix(m.m) && std::isfinite(lineScale) &&
             transformArtWithMasks(s, art, m.m, lineScale, kScaleRotateFlags, 0);
    }

    bool placed = true;
    if (op.hasLeft || op.hasTop) {
        sdk::RealRect after{};
        // Measured afresh because the first transform may have changed the bounds; the targets
        // therefore apply to the scaled and turned item, and override any offset along the same
        // axis.
        if (getClipAwareBounds(*s, art, &after, 0)) {
            const double left = std::fmin(after.left, after.right);
            const double top = std::fmax(after.top, after.bottom);
            // A target that is not a finite number leaves that edge where it is: read as 0 mm it
            // would throw the item to the document's origin.
            const double dx = op.hasLeft && std::isfinite(op.left) ? op.left - left : 0;
            // With the top edge at 20 pt and a target of 50 pt the item moves by 30 pt; without a
            // target the axis gets 0 and stays put.
            const double dy = op.hasTop && std::isfinite(op.top) ? op.top - top : 0;
            if (std::fabs(dx) > kEpsilon || std::fabs(dy) > kEpsilon) {
                MatrixBuilder m(s);
                m.translate(dx, dy);
                // A pure move passes a line scale of 1 and the flags that leave stroke widths
                // alone.
                placed = finiteMatrix(m.m) && transformArtWithMasks(s, art, m.m, 1, kMoveFlags, 0);
            }
        }
    }
    // Placement is tried even when the first transform failed, and a failure of either one makes
    // the operation count as failed.
    return ok && placed;
}

} // namespace

JSValue docSelectByIds(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsArray(argv[0]))
            return throwTypeError(ctx, "selectByIds(ids) requires an array of item IDs");
        HostSuites* s = currentHostSuites();
        const auto* m = matchingSuite(s);
        const auto* a = artSuite(s);
        if (!m || !a) return throwInternalError(ctx, "MatchingArt / Art suite unavailable");
        // The ids are read before the selection is cleared, so an exception while reading leaves
        // the selection as it was.
        const ArtList items = readItemIds(ctx, argv[0]);
        // The call replaces the selection rather than adding to it; an empty array clears it and
        // returns 0.
        if (m->DeselectAll) m->DeselectAll();
        std::int64_t count = 0;
        for (ArtHandle art : items)
            if (setAttr(s, art, sdk::art_attr::selected, true)) ++count;
        return JS_NewInt64(ctx, count);
    });
}

JSValue docDeleteByIds(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsArray(argv[0]))
            return throwTypeError(ctx, "deleteByIds(ids) requires an array of item IDs");
        HostSuites* s = currentHostSuites();
        const auto* a = artSuite(s);
        if (!a) return throwInternalError(ctx, "Art suite unavailable");
        // IDs are resolved one at a time: deleting a group makes the IDs of its children stale.
        JSValueConst ids = argv[0];
        // The length is taken once. Reading an element may run script code that shortens the
        // array; the missing entries then read as undefined.
        const std::int32_t n = arrayLength(ctx, ids);
        std::int64_t count = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            // No script value is held at this point, so throwing leaks nothing; items deleted in
            // earlier rounds stay deleted.
            throwIfScriptDeadlinePassed(ctx);
            JSValue v = getIndexOrUndefined(ctx, ids, static_cast<std::uint32_t>(i));
            std::int32_t id = 0;
            const bool ok = toInt32(ctx, v, id);
            // Released before the checks below, so each `continue` can leave the round without a
            // cleanup of its own.
            JS_FreeValue(ctx, v);
            if (!ok || id == 0) continue;
            ArtHandle art = idToArt(id);
            // Stale ids and layer groups are passed over without an error and are not counted.
            if (!art || isLayerOrOrphan(s, art)) continue;
            // For the ids of a group and then of its child the result is 1, since the child went
            // with the group.
            if (disposeArt(s, art)) ++count;
        }
        return JS_NewInt64(ctx, count);
    });
}

JSValue docGroupByIds(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsArray(argv[0]))
            return throwTypeError(ctx, "groupByIds(ids, opts?) requires an array of handle IDs");
        HostSuites* s = currentHostSuites();
        const auto* a = artSuite(s);
        if (!a) return throwInternalError(ctx, "Art suite unavailable");
        // Plain numbers are read first and turned into art after the options: reading `name` and
        // `layer` can run script getters, and handles taken earlier might be gone by then.
        const std::vector<std::int32_t> numbers = readIdNumbers(ctx, argv[0]);
        const JSValueConst opts = argc > 1 ? argv[1] : JS_UNDEFINED;
        const std::string name = getOptString(ctx, opts, "name", "");
        const std::string layer = getOptString(ctx, opts, "layer", "");
        ArtList items;
        std::unordered_set<ArtHandle> seen;
        for (ArtHandle art : resolveItemIds(numbers)) {
            // A layer's own group never moves into another group: that would tear the layer apart.
            if (isLayerOrOrphan(s, art)) continue;
            // A repeated id is dropped, so an item is moved once and counted once.
            if (seen.insert(art).second) items.push_back(art);
        }
        // Tested before anything is created, so a call without usable items leaves the document
        // unchanged.
        if (items.empty()) return throwJsError(ctx, "groupByIds 没有找到可编组的有效对象");

        ArtHandle group = nullptr;
        if (!a->NewArt) return throwJsError(ctx, "创建群组失败");
        // Starts as a failure, so that without a layer name, or when the layer yields no group,
        // the fallback below makes the group above the first item.
        sdk::Err e = 1;
        if (!layer.empty()) {
            // A group the host refuses in the layer goes above the first item, or the call fails:
            // either way the layer made or opened up for it is taken back, so no empty layer nor
            // a hidden one shown stays behind.
            LayerOpenedForMove target(s, layer);
            if (ArtHandle layerGroup = target.layer() ? layerGroupOf(s, target.layer()) : nullptr)
                e = a->NewArt(sdk::art_type::group, sdk::paint_order::inside_on_top, layerGroup, &group);
            // Without keep() the scope takes back what it did to the layer when the block ends, so
            // this must wait until the group really exists there.
            if (e == 0 && group) target.keep();
        }
        if (e != 0 || !group)
            e = a->NewArt(sdk::art_type::group, sdk::paint_order::above, items.front(), &group);
        // Both attempts have failed at this point and no item has been moved yet.
        if (e != 0 || !group) return throwJsError(ctx, "创建群组失败");
        if (!name.empty()) setArtName(s, group, name);
        std::int64_t moved = 0;
        for (ArtHandle art : items) {
            if (art == group || !a->ReorderArt) continue;
            // Each item goes below those already inside, so the array sets the stacking: for A, B,
            // C the first, A, ends on top.
            if (a->ReorderArt(art, sdk::paint_order::inside_at_bottom, group) == 0) ++moved;
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "id", artToId(group));
        // The number of items the host really moved, which may be lower than the number of ids
        // given.
        setInt(ctx, out, "count", moved);
        return out;
    });
}

// Each operation runs alone and in order: read the options, find the item, duplicate it if asked,
// change its layer, transform it. A failure is recorded and the next operation follows, so later
// operations see the results of earlier ones.
JSValue docTransformItems(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsArray(argv[0]))
            return throwTypeError(ctx, "transformItems(ops) requires an array of operation objects");
        HostSuites* s = currentHostSuites();
        const auto* a = artSuite(s);
        if (!a || !transformSuite(s) || !mathSuite(s))
            return throwInternalError(ctx, "Art / TransformArt / RealMath suite unavailable");
        JSValueConst ops = argv[0];
        const std::int32_t n = arrayLength(ctx, ops);
        std::int64_t processed = 0, copied = 0, failed = 0;
        JSValue created = JS_NewArray(ctx);
        JSValue failedIds = JS_NewArray(ctx);
        // The two result arrays are released by hand, so an exception such as the one for a passed
        // deadline has to be caught, the arrays freed, and the exception passed on.
        try {
            for (std::int32_t i = 0; i < n; ++i) {
                throwIfScriptDeadlinePassed(ctx);
                JSValue op = getIndexOrUndefined(ctx, ops, static_cast<std::uint32_t>(i));
                // An entry that is not an object is skipped and appears in neither the processed
                // nor the failed count.
                if (!JS_IsObject(op)) {
                    JS_FreeValue(ctx, op);
                    continue;
                }
                const TransformOp t = readTransformOp(ctx, op);
                JS_FreeValue(ctx, op);
                const std::int32_t id = t.id;
                // The lookup happens inside the loop, so an item that an earlier getter or
                // operation removed is noticed here.
                ArtHandle art = id ? idToArt(id) : nullptr;
                bool ok = art && !isLayerOrOrphan(s, art);
                if (ok && t.copy) {
                    ArtHandle dup = nullptr;
                    if (!a->DuplicateArt || a->DuplicateArt(art, sdk::paint_order::above, art, &dup) != 0 ||
                        !dup) {
                        ok = false;
                    } else {
                        // The masks are given to the duplicate before the transform, so
                        // transformArtWithMasks can carry them along with it.
                        copyOpacityMasks(s, art, dup, 0);
                        ++copied;
                        JS_SetPropertyUint32(ctx, created, static_cast<std::uint32_t>(copied - 1),
                                             JS_NewInt32(ctx, artToId(dup)));
                        // From here on the operation works on the duplicate, and the original
                        // keeps its layer, place and size.
                        art = dup;
                    }
                }
                if (ok) {
                    // The outcome of the layer change does not enter `ok`; the transform alone
                    // decides it from here.
                    if (!t.targetLayer.empty()) moveToLayerTop(s, art, t.targetLayer);
                    ok = applyTransformOp(s, art, t);
                }
                if (ok) {
                    ++processed;
                } else {
                    // The id is the one the script gave, 0 included, even when the failing art was
                    // a copy. A copy whose transform fails stays in createdIds and counts as both
                    // copied and failed.
                    JS_SetPropertyUint32(ctx, failedIds, static_cast<std::uint32_t>(failed),
                                         JS_NewInt32(ctx, id));
                    ++failed;
                }
            }
        } catch (...) {
            JS_FreeValue(ctx, created);
            JS_FreeValue(ctx, failedIds);
            throw;
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "processed", processed);
        setInt(ctx, out, "copied", copied);
        setInt(ctx, out, "failedCount", failed);
        // The object takes over both arrays here, which is why they are freed only on the
        // exception path.
        setProp(ctx, out, "createdIds", created);
        setProp(ctx, out, "failedIds", failedIds);
        return out;
    });
}

} // namespace tesk::bridge
