// Moving, scaling, rotating, copying, aligning, grouping and ungrouping what is selected. Every
// object is placed by its clip-aware bounds, so a clip group goes by its visible area.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "doc/DocApiFrame.h"
#include "doc/DocNatives.h"
#include "doc/OpacityMasks.h"
#include "doc/PathBuilding.h"

namespace tesk::bridge {
namespace {

// Objects, gradients, linked masks and children; stroke widths stay as they are.
constexpr std::int32_t kSelectionTransformFlags = 0x463;

// Asked by the natives that move, scale or rotate before they build a matrix or change art, so a
// missing suite ends the call with nothing half done.
bool haveTransformSuites(const HostSuites* s) {
    return transformSuite(s) && mathSuite(s);
}

// One matrix serves every object, so the selection keeps its inner layout. An object the host
// refuses is left out of the count and does not stop the others.
int applyToSelection(const HostSuites* s, const sdk::RealMatrix& m, double lineScale) {
    int done = 0;
    for (ArtHandle art : getSelectedArt(*s))
        if (transformArt(s, art, m, lineScale, kSelectionTransformFlags)) ++done;
    return done;
}

} // namespace

JSValue docScaleSelected(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        double factor = 0;
        // The finite test is needed beside the sign test: NaN compares false with everything, so
        // `factor <= 0` alone would let it through.
        if (argc < 1 || !toNumber(ctx, argv[0], factor) || !std::isfinite(factor) || factor <= 0)
            return throwTypeError(ctx, "scaleSelected(factor) requires a positive number");
        HostSuites* s = currentHostSuites();
        if (!haveTransformSuites(s)) return throwInternalError(ctx, "Transform suite unavailable");
        sdk::RealRect b{};
        // With nothing selected that has bounds the answer is 0 objects changed, not an exception.
        if (!getSelectionBoundsPt(s, &b, nullptr)) return JS_NewInt32(ctx, 0);
        const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        MatrixBuilder m(s);
        // The centre goes to the origin, the scaling happens there, and the centre goes back, so
        // the selection grows in place. With a centre at x = 200 and a factor of 2, a point at 300
        // becomes 100, then 200, then 400, while the centre stays at 200.
        m.translate(-cx, -cy).scale(factor, factor).translate(cx, cy);
        return JS_NewInt32(ctx, applyToSelection(s, m.m, factor));
    });
}

JSValue docTransformSelected(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsObject(argv[0]))
            return throwTypeError(ctx, "transformSelected(opts) requires an options object");
        JSValueConst o = argv[0];
        // Each default is neutral, so options left out add nothing to the matrix.
        const double txMm = getOptNumber(ctx, o, "txMm", 0);
        const double tyMm = getOptNumber(ctx, o, "tyMm", 0);
        const double rotateDeg = getOptNumber(ctx, o, "rotateDeg", 0);
        const double scaleX = getOptNumber(ctx, o, "scaleX", 1);
        const double scaleY = getOptNumber(ctx, o, "scaleY", 1);
        HostSuites* s = currentHostSuites();
        if (!haveTransformSuites(s)) return throwInternalError(ctx, "Transform suite unavailable");
        sdk::RealRect b{};
        if (!getSelectionBoundsPt(s, &b, nullptr)) return JS_NewInt32(ctx, 0);
        const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        MatrixBuilder m(s);
        m.translate(-cx, -cy);
        // Factors within 1e-6 of 1 are taken as no scaling. One differing axis is enough to apply
        // both, and a mirror such as scaleX = -1 passes, its distance from 1 being 2.
        if (std::fabs(scaleX - 1) > 1e-6 || std::fabs(scaleY - 1) > 1e-6) m.scale(scaleX, scaleY);
        // Degrees become radians with the sign turned, so 90 gives -pi/2. Rotation comes after
        // scaling, so scaleX and scaleY act along the page's axes as the objects stand before the
        // turn.
        if (std::fabs(rotateDeg) > 1e-6) m.rotate(-rotateDeg * std::numbers::pi / 180.0);
        // The way back to the centre and the requested move are one translation. Being last, the
        // move is neither scaled nor rotated: txMm stays millimetres along the page.
        m.translate(cx + mmToPt(txMm), cy + mmToPt(tyMm));
        // Lines have one scale for both axes, so the geometric mean is used: factors 4 and 1 give
        // 2. The absolute values keep a mirror on one axis from putting a negative number under
        // the root.
        const double lineScale = std::sqrt(std::fabs(scaleX) * std::fabs(scaleY));
        return JS_NewInt32(ctx, applyToSelection(s, m.m, lineScale));
    });
}

JSValue docCloneSelectedGrid(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        std::int32_t cols = 2, rows = 1;
        // An argument that does not convert falls back to its default and does not fail the call.
        if (argc >= 1 && !toInt32(ctx, argv[0], cols)) cols = 2;
        if (argc >= 2 && !toInt32(ctx, argv[1], rows)) rows = 1;
        // Clamping before the product below keeps it at 10000 at most, so it cannot overflow. Zero
        // and negative counts become 1.
        cols = std::clamp(cols, 1, 100);
        rows = std::clamp(rows, 1, 100);
        const double gapXmm = argc >= 3 ? toFiniteOr(ctx, argv[2], 5) : 5;
        const double gapYmm = argc >= 4 ? toFiniteOr(ctx, argv[3], 5) : 5;
        // The selection's own cell is part of the product: 50 by 40 makes 2000 and passes, 50 by
        // 41 makes 2050 and is refused.
        if (cols * rows > 2000) return throwJsError(ctx, "单次网格阵列副本总数不能超过 2000");
        HostSuites* s = currentHostSuites();
        const auto* a = artSuite(s);
        if (!a || !haveTransformSuites(s))
            return throwInternalError(ctx, "Art / Transform suite unavailable");
        sdk::RealRect b{};
        if (!getSelectionBoundsPt(s, &b, nullptr))
            return throwJsError(ctx, "请先在 Illustrator 画板中选中要阵列复制的对象。");
        // A cell is the box around the whole selection, so several selected objects repeat as one
        // block with their arrangement kept.
        const double cellW = std::fabs(b.right - b.left), cellH = std::fabs(b.top - b.bottom);
        // The gap lies between the edges of neighbouring cells, not between their centres: a gap
        // of 0 makes them touch, a negative one makes them overlap.
        const double stepX = mmToPt(gapXmm) + cellW, stepY = mmToPt(gapYmm) + cellH;
        // Read once before anything is duplicated, so no copy can become a source for later cells.
        const ArtList sources = getSelectedArt(*s);
        int created = 0;
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < cols; ++j) {
                if (i == 0 && j == 0) continue; // where the selection itself stands
                MatrixBuilder m(s);
                // Each copy starts where its source stands, so the offset is counted from the
                // first cell, not from the previous one. Y grows upwards here, hence the minus:
                // with stepY = 50, row index 2 lies 100 points below the selection.
                m.translate(j * stepX, -i * stepY);
                for (ArtHandle art : sources) {
                    // The cap bounds the cells, not the copies: many selected objects make a
                    // grid that outlasts the script's time-out, which cannot stop a native.
                    if (scriptDeadlinePassed(ctx)) return JS_EXCEPTION;
                    ArtHandle copy = nullptr;
                    // A source that will not duplicate is skipped for this cell only, so `created`
                    // can be less than the number of cells times the number of sources.
                    if (!a->DuplicateArt || a->DuplicateArt(art, sdk::paint_order::above, art, &copy) != 0 ||
                        !copy)
                        continue;
                    ++created;
                    // A duplicate shares its source's mask art: moved as it is, it would drag the
                    // source's mask away. Each copy gets its own mask, moved along with it, and
                    // its pattern moves too, so every cell looks like the source.
                    copyOpacityMasks(s, art, copy, 0);
                    transformArtWithMasks(s, copy, m.m, 1.0, kCopyTransformFlags, 0);
                }
            }
        }
        JSValue out = JS_NewObject(ctx);
        // The counts reported are those used after clamping, which may differ from the arguments.
        setInt(ctx, out, "created", created);
        setInt(ctx, out, "cols", cols);
        setInt(ctx, out, "rows", rows);
        setNumber(ctx, out, "cellWidthMm", ptToMm(cellW));
        setNumber(ctx, out, "cellHeightMm", ptToMm(cellH));
        return out;
    });
}

namespace {

// An object with its bounds as read before any move. Targets are computed from these stored
// values, so moving one object does not shift the goal of the next. Top is the larger y, which is
// why height is top minus bottom.
struct AlignEntry {
    ArtHandle art;
    double left, top, right, bottom;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};

// A shift under 0.0001 point on both axes counts as already in place: the object is not touched
// and false comes back, so callers count only real moves.
bool moveBy(const HostSuites* s, ArtHandle art, double dx, double dy) {
    if (std::fabs(dx) < 0.0001 && std::fabs(dy) < 0.0001) return false;
    MatrixBuilder m(s);
    m.translate(dx, dy);
    return transformArt(s, art, m.m, 1.0, kSelectionTransformFlags);
}

// Must agree with the mode tests in docAlignSelected. A name listed here without a branch there
// would pass the check, leave both shifts at 0 and move nothing.
constexpr const char* kAlignModes[] = {"left",    "right",  "top",         "bottom",     "centerX",
                                       "centerY", "center", "distributeX", "distributeY"};

} // namespace

JSValue docAlignSelected(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1) return throwTypeError(ctx, "alignSelected(mode) requires mode string");
        HostSuites* s = currentHostSuites();
        if (!haveTransformSuites(s)) return throwInternalError(ctx, "Transform suite unavailable");
        std::string mode;
        // An argument that is not convertible becomes the empty string, which matches no listed
        // mode.
        if (!toStdString(ctx, argv[0], mode)) mode.clear();

        std::vector<AlignEntry> entries;
        double uL = 0, uT = 0, uR = 0, uB = 0;
        for (ArtHandle art : getSelectedArt(*s)) {
            sdk::RealRect r{};
            // An object without bounds neither stretches the common box nor gets moved.
            if (!getClipAwareBounds(*s, art, &r, 0)) continue;
            if (entries.empty()) {
                // The first object sets the box. Starting from the zeros instead would pull the
                // page origin in: objects at 100 to 200 and 300 to 400 would get a left edge of 0,
                // not 100.
                uL = r.left, uT = r.top, uR = r.right, uB = r.bottom;
            } else {
                uL = std::min(uL, r.left), uT = std::max(uT, r.top), uR = std::max(uR, r.right),
                uB = std::min(uB, r.bottom);
            }
            entries.push_back({art, r.left, r.top, r.right, r.bottom});
        }
        // This comes before the mode check, so with fewer than two objects even an unknown mode
        // returns 0 and does not throw.
        if (entries.size() < 2) return JS_NewInt32(ctx, 0);

        const bool known = std::any_of(std::begin(kAlignModes), std::end(kAlignModes),
                                       [&](const char* m) { return mode == m; });
        if (!known)
            return throwJsError(ctx, "不支持的对齐模式，可选: "
                                     "left/right/top/bottom/centerX/centerY/center/distributeX/distributeY");

        int moved = 0;
        const std::size_t n = entries.size();
        if (mode == "distributeX" || mode == "distributeY") {
            // The two outermost objects stay where they are, so there must be a third for anything
            // to move.
            if (n < 3) return JS_NewInt32(ctx, 0);
            const bool horizontal = mode == "distributeX";
            std::vector<AlignEntry> sorted = entries;
            if (horizontal) {
                // The sum of both edges is twice the centre, enough to order by centre. Objects
                // with equal centres keep their selection order.
                std::stable_sort(sorted.begin(), sorted.end(), [](const AlignEntry& x, const AlignEntry& y) {
                    return x.left + x.right < y.left + y.right;
                });
                double total = 0;
                for (const auto& e : sorted)
                    total += e.width();
                // The free space is shared equally among the n - 1 gaps. Widths 10, 20 and 10
                // between 0 and 100 leave 60, so each gap is 30 and the middle object starts at
                // 40. When the widths exceed the span the gap is negative and the objects overlap
                // evenly.
                const double gap =
                    (sorted.back().right - sorted.front().left - total) / static_cast<double>(n - 1);
                double pos = sorted.front().left;
                for (std::size_t i = 0; i < n; ++i) {
                    const auto& e = sorted[i];
                    // The first and last are not moved, but the position still advances past the
                    // first, or the second would be placed on top of it.
                    if (i > 0 && i + 1 < n && moveBy(s, e.art, pos - e.left, 0)) ++moved;
                    pos += e.width() + gap;
                }
            } else {
                // The comparison is reversed against the horizontal case because y grows upwards:
                // the topmost object must come first, as the walk below goes down from its top
                // edge.
                std::stable_sort(sorted.begin(), sorted.end(), [](const AlignEntry& x, const AlignEntry& y) {
                    return x.top + x.bottom > y.top + y.bottom;
                });
                double total = 0;
                for (const auto& e : sorted)
                    total += e.height();
                const double gap =
                    (sorted.front().top - sorted.back().bottom - total) / static_cast<double>(n - 1);
                double pos = sorted.front().top;
                for (std::size_t i = 0; i < n; ++i) {
                    const auto& e = sorted[i];
                    if (i > 0 && i + 1 < n && moveBy(s, e.art, 0, pos - e.top)) ++moved;
                    pos -= e.height() + gap;
                }
            }
            return JS_NewInt32(ctx, moved);
        }

        // The middle of the common box, not the mean of the centres: objects at 0 to 10 and 90 to
        // 110 align on 55, not on 52.5.
        const double ucx = (uL + uR) / 2, ucy = (uT + uB) / 2;
        for (const auto& e : entries) {
            const double cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
            // A mode that acts on one axis leaves the other shift at 0, so the object keeps its
            // place there.
            double dx = 0, dy = 0;
            if (mode == "left")
                dx = uL - e.left;
            else if (mode == "right")
                dx = uR - e.right;
            else if (mode == "top")
                dy = uT - e.top;
            else if (mode == "bottom")
                dy = uB - e.bottom;
            else if (mode == "centerX")
                dx = ucx - cx;
            else if (mode == "centerY")
                dy = ucy - cy;
            else if (mode == "center")
                dx = ucx - cx, dy = ucy - cy;
            if (moveBy(s, e.art, dx, dy)) ++moved;
        }
        return JS_NewInt32(ctx, moved);
    });
}

JSValue docGroupSelected(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* a = artSuite(s);
        if (!a) return throwInternalError(ctx, "Art suite unavailable");
        const ArtList selected = getSelectedArt(*s);
        if (selected.empty()) return JS_FALSE;
        ArtHandle group = nullptr;
        // The group is made just above the first object in the list and so takes its layer and
        // about its place in the stacking order.
        if (!a->NewArt ||
            a->NewArt(sdk::art_type::group, sdk::paint_order::above, selected.front(), &group) != 0 || !group)
            return throwJsError(ctx, "创建编组失败");
        int grouped = 0;
        // Each object goes in below the one before it, so the list order becomes the order from
        // top to bottom inside the group.
        for (ArtHandle art : selected)
            if (a->ReorderArt && a->ReorderArt(art, sdk::paint_order::inside_at_bottom, group) == 0)
                ++grouped;
        // Clears the old selection so that the new group is selected as a whole.
        if (const auto* m = matchingSuite(s); m && m->DeselectAll) m->DeselectAll();
        setAttr(s, group, sdk::art_attr::selected, true);
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "grouped", grouped);
        return out;
    });
}

JSValue docUngroupSelected(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        const bool includeClipGroups = argc >= 1 && truthy(ctx, argv[0]);
        HostSuites* s = currentHostSuites();
        const auto* a = artSuite(s);
        if (!a) return throwInternalError(ctx, "Art suite unavailable");
        int groups = 0, released = 0;
        for (ArtHandle art : getSelectedArt(*s)) {
            // Selected art that is no group, or whose type cannot be read, is left alone.
            if (artTypeOr(s, art, sdk::art_type::unknown) != sdk::art_type::group) continue;
            // Clip groups stay unless asked for, since releasing one would show what its clipping
            // path hides.
            if (!includeClipGroups) {
                const auto* g = groupSuite(s);
                bool clipped = false;
                if (g && g->GetGroupClipped && g->GetGroupClipped(art, &clipped) == 0 && clipped) continue;
            }
            // Each child lands directly above the group and so below the child moved before it: A,
            // B, C end up as A, B, C over the group, their order kept. Only direct children come
            // out; a nested group moves as one item.
            for (ArtHandle child : childrenOf(s, art)) {
                if (!a->ReorderArt || a->ReorderArt(child, sdk::paint_order::above, art) != 0) continue;
                setAttr(s, child, sdk::art_attr::selected, true);
                ++released;
            }
            // A child the host refused to move out would go with the group: such a group stays.
            if (firstChildOf(s, art)) continue;
            if (disposeArt(s, art)) ++groups;
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "ungroupedGroups", groups);
        setInt(ctx, out, "releasedItems", released);
        return out;
    });
}

} // namespace tesk::bridge
