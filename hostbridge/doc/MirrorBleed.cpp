// Print bleed by reflection: eight mirrored copies of the artwork around its trim box, each
// clipped to a strip as wide as the bleed, collected in one named group.
#include <algorithm>
#include <cmath>

#include "doc/DocNatives.h"
#include "doc/OpacityMasks.h"
#include "doc/StructureApi.h"

namespace tesk::bridge {
namespace {

// A closed, unpainted four-point rectangle on top inside `group`; null when it cannot be made.
ArtHandle newClipRectPath(const HostSuites* s, ArtHandle group, double left, double top, double right,
                          double bottom) {
    const auto* a = artSuite(s);
    const auto* p = pathSuite(s);
    if (!a || !p || !a->NewArt) return nullptr;
    ArtHandle path = nullptr;
    // Both the error code and the handle are checked, so later steps start from a real path.
    if (a->NewArt(sdk::art_type::path, sdk::paint_order::inside_on_top, group, &path) != 0 || !path)
        return nullptr;
    // The corners run around the box from the top left. Vertical values grow upwards here, so top
    // is the larger number and bottom the smaller.
    const sdk::RealPoint corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    sdk::PathSegment seg[4];
    // Both handles lie on their anchor, which makes the four sides straight lines.
    for (int i = 0; i < 4; ++i)
        seg[i] = sdk::PathSegment{corners[i], corners[i], corners[i], true};
    // The segment count is set before the segments are written, and the chain stops at the first
    // call that is missing or returns an error.
    const bool shaped = p->SetPathSegmentCount && p->SetPathSegmentCount(path, 4) == 0 &&
                        p->SetPathSegments && p->SetPathSegments(path, 0, 4, seg) == 0 && p->SetPathClosed &&
                        p->SetPathClosed(path, true) == 0;
    if (!shaped) {
        // A half-made path keeps the host's default paint and would print as a stray line
        // across the bleed of a tile that stays unclipped.
        if (a->DisposeArt) a->DisposeArt(path);
        return nullptr;
    }
    sdk::PathStyle st;
    // The paint is cleared so that the rectangle clips without printing a fill or an outline of
    // its own.
    if (styleSuite(s) && readPathStyle(s, path, st)) {
        st.fillPaint = false;
        st.strokePaint = false;
        writePathStyle(s, path, st);
    }
    return path;
}

// One mirrored copy of the artwork. A set flag flips that axis about its pivot, and the four edges
// are the clip strip in points, with top above bottom.
struct Tile {
    bool mirrorX, mirrorY;
    double pivotX, pivotY;
    double left, top, right, bottom;
};

} // namespace

// Measures the sources as one trim box, makes a group, and fills it with eight tiles. A tile holds
// a mirrored duplicate of the sources under a clip rectangle, and a tile that fails is left out
// without stopping the others.
JSValue docAddMirrorBleed(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireDocumentAndArtSuite(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        if (!groupSuite(s) || !pathSuite(s) || !mathSuite(s) || !transformSuite(s))
            return throwDomError(ctx, "Illustrator Group / Path / TransformArt suite unavailable");

        // Two call shapes are accepted: one options object that carries bleedMm, or a bleed number
        // followed by an options object.
        double bleedMm = 3;
        JSValueConst o = JS_UNDEFINED;
        if (argc >= 1 && JS_IsObject(argv[0])) {
            o = argv[0];
            bleedMm = getOptNumber(ctx, o, "bleedMm", 3);
        } else {
            if (argc >= 1 && JS_IsNumber(argv[0])) bleedMm = toFiniteOr(ctx, argv[0], 3);
            if (argc >= 2 && JS_IsObject(argv[1])) o = argv[1];
        }
        // Values outside the range are pulled in rather than refused: 0 becomes 0.2 and 80 becomes
        // 50.
        bleedMm = std::clamp(bleedMm, 0.2, 50.0);

        ArtList sources;
        if (hasDefinedProp(ctx, o, "ids")) {
            JSValue ids = getPropOrUndefined(ctx, o, "ids");
            // Reading the list can throw, and the script value has to be released on that way out
            // too.
            try {
                sources = readArtIdList(ctx, ids);
            } catch (...) {
                JS_FreeValue(ctx, ids);
                throw;
            }
            JS_FreeValue(ctx, ids);
        } else {
            sources = getSelectedArt(*s);
        }
        if (sources.empty()) return throwDomError(ctx, "请先选中需要添加镜像出血的对象。");

        sdk::RealRect trim{};
        bool any = false;
        for (ArtHandle art : sources) {
            sdk::RealRect r{};
            // A source without bounds adds nothing to the trim box but stays in the list and is
            // still duplicated into the tiles.
            if (getClipAwareBounds(*s, art, &r, 0)) unionInto(trim, any, r);
        }
        // A trim box under half a point wide or high is refused before anything is created in the
        // document.
        if (!any || trim.right - trim.left < 0.5 || trim.top - trim.bottom < 0.5)
            return throwDomError(ctx, "选中对象几何尺寸无效，无法生成镜像出血。");

        const std::string groupName = getOptString(ctx, o, "groupName", "TESK_MirrorBleed");
        const std::string layerName = getOptString(ctx, o, "layerName", "");
        const bool keepOriginalSelected = getOptBool(ctx, o, "keepOriginalSelected", true);

        const auto* a = artSuite(s);
        ArtHandle group = nullptr;
        // A failure on the layer route leaves the group null, which leads into the placement
        // below.
        if (!layerName.empty() && a->NewArt)
            if (ArtHandle layerGroup = layerGroupForTitle(s, layerName))
                if (a->NewArt(sdk::art_type::group, sdk::paint_order::inside_at_bottom, layerGroup, &group) !=
                    0)
                    group = nullptr;
        // Used when no layer is named or its group could not be made: the new group goes beneath
        // the last source.
        if (!group && a->NewArt &&
            a->NewArt(sdk::art_type::group, sdk::paint_order::below, sources.back(), &group) != 0)
            group = nullptr;
        if (!group) return throwDomError(ctx, "创建镜像出血编组失败");
        setArtName(s, group, groupName);

        const double L = trim.left, T = trim.top, R = trim.right, B = trim.bottom;
        // The centre serves as pivot on the axis a side tile does not flip. Scaling by 1 about a
        // pivot moves nothing, so that value has no effect on the result.
        const double cx = (L + R) / 2, cy = (T + B) / 2;
        const double K = mmToPt(bleedMm);
        constexpr double in = 0.06; // every strip reaches this far into the trim box, so no seam shows
        // With L = 100 and K = 8.5 the left strip spans 91.5 to 100.06, and artwork at x = 105 is
        // reflected to x = 95. Corner tiles flip both axes about the trim corner, so artwork 3
        // points inside it lands 3 points outside.
        const Tile tiles[8] = {
            {true, false, L, cy, L - K, T, L + in, B},        // left
            {true, false, R, cy, R - in, T, R + K, B},        // right
            {false, true, cx, T, L, T + K, R, T - in},        // top
            {false, true, cx, B, L, B + in, R, B - K},        // bottom
            {true, true, L, T, L - K, T + K, L + in, T - in}, // top-left
            {true, true, R, T, R - in, T + K, R + K, T - in}, // top-right
            {true, true, L, B, L - K, B + in, L + in, B - K}, // bottom-left
            {true, true, R, B, R - in, B + in, R + K, B - K}, // bottom-right
        };

        int made = 0;
        for (const Tile& t : tiles) {
            ArtHandle tile = nullptr;
            if (!a->NewArt ||
                a->NewArt(sdk::art_type::group, sdk::paint_order::inside_at_bottom, group, &tile) != 0 ||
                !tile)
                continue;
            MatrixBuilder m(s);
            // Moving the pivot to the origin, flipping and moving back turns x into 2 * pivotX - x
            // on a flipped axis. With pivot 100, x = 105 gives 95.
            m.translate(-t.pivotX, -t.pivotY)
                .scale(t.mirrorX ? -1 : 1, t.mirrorY ? -1 : 1)
                .translate(t.pivotX, t.pivotY);
            int copies = 0;
            for (ArtHandle source : sources) {
                ArtHandle copy = nullptr;
                // Each copy goes to the bottom of the tile, so the copies stack from the top down
                // in the order of the source list.
                if (!a->DuplicateArt ||
                    a->DuplicateArt(source, sdk::paint_order::inside_at_bottom, tile, &copy) != 0 || !copy)
                    continue;
                ++copies;
                // The copy needs masks of its own before it is transformed. With mask art still
                // shared, the next call would move the source's mask as well.
                copyOpacityMasks(s, source, copy, 0);
                transformArtWithMasks(s, copy, m.m, 1.0, kCopyTransformFlags, 0);
                setAttr(s, copy, sdk::art_attr::selected, false);
            }
            // A tile without copies is removed, so no empty group stays behind.
            if (copies == 0) {
                if (a->DisposeArt) a->DisposeArt(tile);
                continue;
            }
            // The rectangle is made after the copies and on top of them, because Illustrator takes
            // the topmost object of a clipping group as its mask.
            if (ArtHandle rect = newClipRectPath(s, tile, t.left, t.top, t.right, t.bottom)) {
                setAttr(s, rect, sdk::art_attr::clip_mask, true);
                setAttr(s, rect, sdk::art_attr::selected, false);
                if (const auto* g = groupSuite(s); g->SetGroupClipped) g->SetGroupClipped(tile, true);
                ++made;
            }
            setAttr(s, tile, sdk::art_attr::selected, false);
        }
        setAttr(s, group, sdk::art_attr::selected, false);
        // The sources are selected again here, also when they came from ids and were not selected
        // before the call.
        if (keepOriginalSelected)
            for (ArtHandle source : sources)
                setAttr(s, source, sdk::art_attr::selected, true);

        JSValue out = JS_NewObject(ctx);
        // True when all eight tiles were made and clipped. With fewer, the group stays in the
        // document and the tile count tells how many succeeded.
        setBool(ctx, out, "ok", made == 8);
        setInt(ctx, out, "groupId", artToId(group));
        setInt(ctx, out, "tiles", made);
        setNumber(ctx, out, "bleedMm", roundTo2(bleedMm));
        setProp(ctx, out, "trimBoundsMm", makeBoundsMmObject(ctx, trim));
        setProp(ctx, out, "bleedBoundsMm",
                makeBoundsMmObject(ctx, sdk::RealRect{L - K, T + K, R + K, B - K}));
        return out;
    });
}

} // namespace tesk::bridge
