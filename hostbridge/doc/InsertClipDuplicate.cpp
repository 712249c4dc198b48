// Rearranging objects addressed by art handle: stacking relative to a target, building a clip
// group from a clipping path and content, and duplicating with an offset or a mirror.
#include <cmath>
#include <string>

#include "doc/DocNatives.h"
#include "doc/OpacityMasks.h"
#include "doc/StructureApi.h"

namespace tesk::bridge {
namespace {

// Words match exactly, case included. An unknown word returns false and leaves order untouched, so
// the caller must check the result before using it.
bool positionOrder(const std::string& word, std::int16_t& order) {
    if (word == "above")
        order = sdk::paint_order::above;
    else if (word == "below")
        order = sdk::paint_order::below;
    else if (word == "insideTop")
        order = sdk::paint_order::inside_on_top;
    else if (word == "insideBottom")
        order = sdk::paint_order::inside_at_bottom;
    else
        return false;
    return true;
}

// A missing suite or function and a refusal by the host all come back as false, which lets the
// callers skip that object or stop.
bool reorder(const HostSuites* s, ArtHandle art, std::int16_t order, ArtHandle reference) {
    const auto* a = artSuite(s);
    return a && a->ReorderArt && a->ReorderArt(art, order, reference) == 0;
}

} // namespace

// An id list without valid handles is no error here: the loop does nothing, and the result says ok
// false with moved 0.
JSValue docInsertRelative(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireDocumentAndArtSuite(ctx)) return JS_EXCEPTION;
        if (argc < 3)
            return throwTypeError(ctx, "insertRelative(ids, targetId, position) requires 3 arguments");
        HostSuites* s = currentHostSuites();
        const ArtList list = readArtIdList(ctx, argv[0]);
        std::int32_t targetId = 0;
        if (!toInt32(ctx, argv[1], targetId) || targetId == 0)
            return throwDomError(ctx, "insertRelative: 无效的 targetId");
        ArtHandle target = idToArt(targetId);
        if (!target) return throwDomError(ctx, "insertRelative: 目标对象句柄不存在或已失效");
        std::string position;
        // Only a failed conversion to a string falls back to "below"; a string that is not one of
        // the four words is an error.
        if (!toStdString(ctx, argv[2], position)) position = "below";
        std::int16_t order = 0;
        if (!positionOrder(position, order))
            return throwDomError(ctx,
                                 "insertRelative: position 仅支持 above | below | insideTop | insideBottom");

        // For the list A, B, C, "above" gives A, B, C, target from top to bottom, and "below"
        // gives target, A, B, C. Inside the target each object is placed against the target
        // itself, so "insideTop" ends with C on top.
        const bool besideTarget = order == sdk::paint_order::above || order == sdk::paint_order::below;
        int moved = 0;
        ArtHandle previous = nullptr;
        for (ArtHandle art : list) {
            // An object can't be stacked against itself or moved into its own descendant.
            if (art == target || isAncestorOf(s, art, target)) continue;
            // Beside the target the list stays one run in its own order next to it: each next
            // object goes directly below the one placed before it. A skipped or refused object
            // is no anchor, or the run would leave the target.
            const bool ok = (previous && besideTarget) ? reorder(s, art, sdk::paint_order::below, previous)
                                                       : reorder(s, art, order, target);
            if (!ok) continue;
            ++moved;
            previous = art;
        }
        JSValue out = JS_NewObject(ctx);
        setBool(ctx, out, "ok", moved > 0);
        setInt(ctx, out, "moved", moved);
        setInt(ctx, out, "targetId", targetId);
        setString(ctx, out, "position", position);
        return out;
    });
}

// The steps build on each other: create the empty group near its reference, fill it with the
// content, put the mask on top, then switch clipping on. The group has to exist before the content
// moves, as its place is taken from the mask or the first content object.
JSValue docCreateClipGroup(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireDocumentAndArtSuite(ctx)) return JS_EXCEPTION;
        if (argc < 2)
            return throwTypeError(
                ctx, "createClipGroup(maskId, contentIds, opts?) requires maskId and contentIds");
        HostSuites* s = currentHostSuites();
        const auto* g = groupSuite(s);
        if (!g) return throwDomError(ctx, "Illustrator AIGroupSuite unavailable");
        std::int32_t maskId = 0;
        if (!toInt32(ctx, argv[0], maskId) || maskId == 0)
            return throwDomError(ctx, "createClipGroup: 无效的 maskId");
        ArtHandle mask = idToArt(maskId);
        if (!mask) return throwDomError(ctx, "createClipGroup: 蒙版路径句柄不存在或已失效");
        const std::int16_t maskType = artTypeOr(s, mask, sdk::art_type::unknown);
        if (maskType != sdk::art_type::path && maskType != sdk::art_type::compound_path)
            return throwDomError(ctx, "createClipGroup: maskId 必须是路径（path）或复合路径（compoundPath）");
        const ArtList content = readArtIdList(ctx, argv[1]);
        if (content.empty()) return throwDomError(ctx, "createClipGroup: contentIds 为空或句柄均已失效");

        // JS_UNDEFINED stands in for missing options, so the lookups below yield their defaults.
        // The value is borrowed from argv and must not be freed.
        JSValueConst o = argc >= 3 && JS_IsObject(argv[2]) ? argv[2] : JS_UNDEFINED;
        const std::string insertAt = getOptString(ctx, o, "insertAt", "content");
        const std::string name = getOptString(ctx, o, "name", "");
        const std::string layer = getOptString(ctx, o, "layer", "");
        // Any word other than "mask" means the place of the first content object.
        ArtHandle reference = insertAt == "mask" ? mask : content.front();

        const auto* a = artSuite(s);
        ArtHandle group = nullptr;
        // A named layer takes precedence over insertAt. If the layer isn't found or refuses the
        // group, the next step creates it above the reference instead.
        if (!layer.empty() && a->NewArt)
            if (ArtHandle layerGroup = layerGroupForTitle(s, layer))
                if (a->NewArt(sdk::art_type::group, sdk::paint_order::inside_on_top, layerGroup, &group) != 0)
                    group = nullptr;
        if (!group && a->NewArt &&
            a->NewArt(sdk::art_type::group, sdk::paint_order::above, reference, &group) != 0)
            group = nullptr;
        if (!group) return throwDomError(ctx, "createClipGroup: 创建剪切组失败");

        int moved = 0;
        for (ArtHandle art : content) {
            // The mask may also be listed as content; it is skipped here because it gets its own
            // place below. An ancestor of the group can occur when the list names a group that
            // contains the reference, and it can't be moved into its own child.
            if (art == mask || art == group || isAncestorOf(s, art, group)) continue;
            // Each object goes beneath the ones before it, so the list reads from top to bottom.
            if (reorder(s, art, sdk::paint_order::inside_at_bottom, group)) ++moved;
        }
        // The mask goes in last and on top, because Illustrator clips a group with its topmost
        // object.
        if (!reorder(s, mask, sdk::paint_order::inside_on_top, group))
            return throwDomError(ctx, "createClipGroup: 移入蒙版路径失败");
        // Clipping takes both marks: the attribute on the path and the clipped state on the group.
        setAttr(s, mask, sdk::art_attr::clip_mask, true);
        if (g->SetGroupClipped) g->SetGroupClipped(group, true);
        if (!name.empty()) setArtName(s, group, name);

        JSValue out = JS_NewObject(ctx);
        setBool(ctx, out, "ok", true);
        setInt(ctx, out, "id", artToId(group));
        setInt(ctx, out, "maskId", artToId(mask));
        // This counts only the objects really moved, so it can be lower than the number of ids
        // given.
        setInt(ctx, out, "contentCount", moved);
        return out;
    });
}

// A source that can't be duplicated is skipped, so the ids follow the order of the sources but may
// be fewer; a script can't pair them by index without checking count.
JSValue docDuplicateItems(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireDocumentAndArtSuite(ctx)) return JS_EXCEPTION;
        if (argc < 1) return throwTypeError(ctx, "duplicateItems(ids, opts?) requires ids");
        HostSuites* s = currentHostSuites();
        const ArtList sources = readArtIdList(ctx, argv[0]);
        if (sources.empty()) return throwDomError(ctx, "duplicateItems: 未找到有效的源对象句柄");

        JSValueConst o = argc >= 2 && JS_IsObject(argv[1]) ? argv[1] : JS_UNDEFINED;
        const std::string position = getOptString(ctx, o, "position", "above");
        const double tx = mmToPt(getOptNumber(ctx, o, "txMm", 0));
        const double ty = mmToPt(getOptNumber(ctx, o, "tyMm", 0));
        const bool mirrorX = getOptBool(ctx, o, "mirrorX", false);
        const bool mirrorY = getOptBool(ctx, o, "mirrorY", false);
        // Whether a pivot was given is kept apart from its value, since 0 is a valid pivot and
        // must not mean the object's centre.
        const bool pivotXGiven = hasDefinedProp(ctx, o, "pivotXMm");
        const bool pivotYGiven = hasDefinedProp(ctx, o, "pivotYMm");
        const double pivotX = mmToPt(getOptNumber(ctx, o, "pivotXMm", 0));
        const double pivotY = mmToPt(getOptNumber(ctx, o, "pivotYMm", 0));
        const std::string targetLayer = getOptString(ctx, o, "targetLayer", "");
        ArtHandle layerGroup = targetLayer.empty() ? nullptr : layerGroupForTitle(s, targetLayer);

        const auto* a = artSuite(s);
        const std::int16_t order = position == "below" ? sdk::paint_order::below : sdk::paint_order::above;
        const bool mirror = mirrorX || mirrorY;
        // Mirroring needs the transform even without an offset. Offsets up to 1e-6 pt count as
        // none, so a plain copy is not transformed at all.
        const bool move = mirror || std::fabs(tx) > 1e-6 || std::fabs(ty) > 1e-6;
        JSValue ids = JS_NewArray(ctx);
        std::uint32_t count = 0;
        for (ArtHandle source : sources) {
            ArtHandle copy = nullptr;
            if (!a->DuplicateArt || a->DuplicateArt(source, order, source, &copy) != 0 || !copy) continue;
            // Copy the masks before the transform below, so that they are already on the copy when
            // transformArtWithMasks runs.
            copyOpacityMasks(s, source, copy, 0);
            // Each copy goes on top of the layer, so later sources end up above earlier ones.
            if (layerGroup) reorder(s, copy, sdk::paint_order::inside_on_top, layerGroup);
            if (move && mathSuite(s) && transformSuite(s)) {
                sdk::RealRect b{};
                // With no bounds the pivot falls back to 0, which does no harm to a plain move:
                // -px and +px cancel out and leave just the offset.
                if (!getClipAwareBounds(*s, copy, &b, 0)) b = sdk::RealRect{0, 0, 0, 0};
                // Without a given pivot each copy is mirrored about its own centre; a given one is
                // a common axis, so the whole set is reflected as one.
                const double px = pivotXGiven ? pivotX : (b.left + b.right) / 2;
                const double py = pivotYGiven ? pivotY : (b.top + b.bottom) / 2;
                MatrixBuilder m(s);
                // Bring the pivot to the origin, flip there, then move back with the offset added.
                // With px = 150, mirrorX and tx = 20, the edge at 100 goes to -50, 50 and then
                // 220, and the edge at 200 to 120. Scaling first would mirror about the page
                // origin instead.
                m.translate(-px, -py);
                if (mirror) m.scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
                m.translate(px + tx, py + ty);
                transformArtWithMasks(s, copy, m.m, 1.0, kCopyTransformFlags, 0);
            }
            JS_SetPropertyUint32(ctx, ids, count++, JS_NewInt32(ctx, artToId(copy)));
        }
        JSValue out = JS_NewObject(ctx);
        setBool(ctx, out, "ok", count > 0);
        setInt(ctx, out, "count", count);
        setProp(ctx, out, "ids", ids);
        return out;
    });
}

} // namespace tesk::bridge
