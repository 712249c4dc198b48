// Clipping masks for print work: the selection under one mask (a rectangle around it, grown by a
// margin, or its own top path), everything on each artboard under the artboard's rectangle plus
// a bleed, and releasing clip groups.
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "doc/LayerSpotStyle.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Limits both recursive walks, through nested groups and through sublayers. Depth starts at 0 and
// 24 is still visited, so anything nested deeper is left out.
constexpr int kMaxClipDepth = 24;

// Top is the larger y value, so growing adds to top and subtracts from bottom. The rectangle 0,
// 100, 50, 0 grown by 3 becomes -3, 103, 53, -3; a negative margin shrinks it.
sdk::RealRect grown(const sdk::RealRect& r, double m) {
    return sdk::RealRect{r.left - m, r.top + m, r.right + m, r.bottom - m};
}

// Orders the edges so that left <= right and bottom <= top. The overlap test and the union below
// compare edges directly and rely on this.
sdk::RealRect normalisedRect(const sdk::RealRect& r) {
    return sdk::RealRect{std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
                         std::min(r.top, r.bottom)};
}

// An unpainted closed rectangle on top inside the group, marked as its clipping path.
ArtHandle makeMaskRectangle(const HostSuites* s, const sdk::RealRect& r, ArtHandle group) {
    const auto* a = artSuite(s);
    const auto* p = pathSuite(s);
    if (!a || !p || !a->NewArt || !group) return nullptr;
    ArtHandle path = nullptr;
    if (a->NewArt(sdk::art_type::path, sdk::paint_order::inside_on_top, group, &path) != 0 || !path)
        return nullptr;
    const sdk::RealPoint corners[4] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    sdk::PathSegment segs[4];
    for (int i = 0; i < 4; ++i)
        segs[i] = sdk::PathSegment{corners[i], corners[i], corners[i], true};
    if (p->SetPathSegmentCount) p->SetPathSegmentCount(path, 4);
    if (p->SetPathSegments) p->SetPathSegments(path, 0, 4, segs);
    if (p->SetPathClosed) p->SetPathClosed(path, true);
    sdk::PathStyle style{};
    // The style is written explicitly so that the new path does not depend on whatever paint the
    // host would give it by default.
    writePathStyle(s, path, initPathStyle(style));
    setAttr(s, path, sdk::art_attr::clip_mask, true);
    return path;
}

void setClipped(const HostSuites* s, ArtHandle group, bool clipped) {
    const auto* g = groupSuite(s);
    if (g && g->SetGroupClipped) g->SetGroupClipped(group, clipped);
}

// Each object goes below the ones moved before it, so the list's first object ends up topmost and
// the order of the list becomes the stacking order. Skipping the group itself avoids moving it
// into itself.
void moveInsideAtBottom(const HostSuites* s, const ArtList& items, ArtHandle group) {
    const auto* a = artSuite(s);
    if (!a || !a->ReorderArt) return;
    for (ArtHandle art : items)
        if (art != group) a->ReorderArt(art, sdk::paint_order::inside_at_bottom, group);
}

// Appends clip groups in post-order: inner groups come before the group that holds them. Only
// groups are descended into, so a root that is a path or other object adds nothing.
void collectClipGroups(const HostSuites* s, ArtHandle art, int depth, ArtList& out) {
    if (!art || depth > kMaxClipDepth) return;
    if (artTypeOr(s, art, sdk::art_type::unknown) != sdk::art_type::group) return;
    for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c))
        collectClipGroups(s, c, depth + 1, out);
    if (isClipGroup(s, art)) out.push_back(art);
}

// The top-level layers in index order.
LayerList indexedLayers(const HostSuites* s) {
    // A missing suite or a failed count gives an empty list, and a layer that cannot be fetched is
    // left out, so callers simply loop over what is there.
    LayerList out;
    const auto* l = layerSuite(s);
    std::int32_t n = 0;
    if (!l || !l->CountLayers || !l->GetNthLayer || l->CountLayers(&n) != 0) return out;
    for (std::int32_t i = 0; i < n; ++i) {
        sdk::LayerHandle layer = nullptr;
        if (l->GetNthLayer(i, &layer) == 0 && layer) out.push_back(layer);
    }
    return out;
}

// Gives an artboard list back on every way out.
class ArtboardListScope {
public:
    explicit ArtboardListScope(const sdk::ArtboardSuite* ab) : ab_(ab) {
        if (ab_->GetArtboardList && ab_->GetArtboardList(&list_) != 0) list_ = nullptr;
    }
    ~ArtboardListScope() {
        if (list_ && ab_->ReleaseArtboardList) ab_->ReleaseArtboardList(list_);
    }
    ArtboardListScope(const ArtboardListScope&) = delete;
    ArtboardListScope& operator=(const ArtboardListScope&) = delete;
    sdk::ArtboardListHandle get() const { return list_; }

    // Reads one artboard's rectangle through a temporary properties value, which is disposed
    // whether or not the reads succeed. On false, `out` must not be used.
    bool rect(std::int32_t index, sdk::RealRect& out) const {
        if (!ab_->NewProperties || !ab_->GetArtboardProperties || !ab_->GetPosition) return false;
        sdk::ArtboardPropertiesHandle props = nullptr;
        if (ab_->NewProperties(&props) != 0 || !props) return false;
        const bool ok =
            ab_->GetArtboardProperties(list_, index, props) == 0 && ab_->GetPosition(props, &out) == 0;
        if (ab_->DisposeProperties) ab_->DisposeProperties(props);
        return ok;
    }

private:
    const sdk::ArtboardSuite* ab_;
    sdk::ArtboardListHandle list_ = nullptr;
};

struct Candidate {
    ArtHandle art;
    sdk::RealRect bounds;
    // Set once an artboard has claimed the object, so that no later artboard moves it out of its
    // group again.
    bool taken = false;
};

// Collects all candidate objects first, then goes through the artboards and groups those that
// overlap each one. Collecting first means the groups made here never become candidates
// themselves.
JSValue clipArtboards(JSContext* ctx, const HostSuites* s, double margin) {
    const auto* ab = artboardSuite(s);
    const auto* l = layerSuite(s);
    if (!ab || !l) return throwJsError(ctx, "Artboard / Layer suite unavailable");
    ArtboardListScope list(ab);
    std::int32_t count = 0;
    if (!list.get() || !ab->GetCount || ab->GetCount(list.get(), &count) != 0)
        return throwJsError(ctx, "读取画板失败");

    // A sublayer counts as a layer of its own: its objects are candidates when it shows and is
    // editable, and its layer group is never moved into a clip group.
    std::vector<Candidate> candidates;
    // The lambda calls itself for sublayers, which is why it is held in a std::function and
    // captured by reference.
    const std::function<void(sdk::LayerHandle, int)> collect = [&](sdk::LayerHandle layer, int depth) {
        // A hidden or locked layer ends the walk for everything below it, including sublayers that
        // are themselves visible and editable.
        if (depth > kMaxClipDepth || !layerVisible(s, layer) || !layerEditable(s, layer)) return;
        for (ArtHandle c = firstChildOf(s, layerGroupOf(s, layer)); c; c = nextSiblingOf(s, c)) {
            if (isLayerGroupArt(*s, c)) {
                if (sdk::LayerHandle sub = sublayerOfArt(*s, c)) collect(sub, depth + 1);
                continue;
            }
            if (hasAttr(s, c, sdk::art_attr::hidden) || hasAttr(s, c, sdk::art_attr::locked)) continue;
            sdk::RealRect b{};
            // An object without usable bounds cannot be matched to an artboard and stays outside
            // the masks.
            if (!getClipAwareBounds(*s, c, &b, 0)) continue;
            candidates.push_back({c, normalisedRect(b)});
        }
    };
    for (sdk::LayerHandle layer : indexedLayers(s))
        collect(layer, 0);

    const auto* a = artSuite(s);
    std::int64_t made = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // Checked once per artboard, before anything is moved for it. If this throws, the scope
        // object still gives the artboard list back.
        throwIfScriptDeadlinePassed(ctx);
        sdk::RealRect board{};
        if (!list.rect(i, board)) continue;
        board = normalisedRect(board);
        ArtList members;
        for (Candidate& c : candidates) {
            if (c.taken) continue;
            // The comparisons are strict, so touching edges do not count. For a board from 0 to
            // 100, an object starting at x = 100 gives 100 < 100 and stays out.
            const bool overlaps =
                std::max(c.bounds.left, board.left) < std::min(c.bounds.right, board.right) &&
                std::max(c.bounds.bottom, board.bottom) < std::min(c.bounds.top, board.top);
            if (!overlaps) continue;
            // An object that spans several artboards goes to the one with the lowest index,
            // because an object can sit in one group only.
            c.taken = true;
            members.push_back(c.art);
        }
        if (members.empty()) continue;
        ArtHandle group = nullptr;
        // The group is created directly above its first member, so it takes over that member's
        // layer and place in the stacking order. Members from other layers move there too.
        if (!a->NewArt ||
            a->NewArt(sdk::art_type::group, sdk::paint_order::above, members.front(), &group) != 0 || !group)
            continue;
        moveInsideAtBottom(s, members, group);
        // The mask goes in on top while the members went in at the bottom, which leaves the mask
        // as the topmost child of the group.
        makeMaskRectangle(s, grown(board, margin), group);
        setClipped(s, group, true);
        ++made;
    }
    JSValue out = JS_NewObject(ctx);
    setInt(ctx, out, "maskedCount", made);
    return out;
}

} // namespace

JSValue docMakeClipMask(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* a = artSuite(s);
        // All suites are checked before anything is created, since the mask rectangle needs a path
        // and a style as well as the group.
        if (!a || !groupSuite(s) || !pathSuite(s) || !styleSuite(s))
            return throwInternalError(ctx, "Art / Group / Path suite unavailable");
        const JSValueConst opts = argc > 0 ? argv[0] : JS_UNDEFINED;
        const double margin = getOptNumber(ctx, opts, "marginMm", 0) * kPtPerMm;
        // Any mode other than "artboards", in whatever case, is treated as the selection mode.
        if (toLowerAscii(getOptString(ctx, opts, "mode", "selection")) == "artboards")
            return clipArtboards(ctx, s, margin);

        // Options are read before the selection is taken, so no getter runs while its art is held.
        const bool useTopGiven = hasDefinedProp(ctx, opts, "useTopAsMask");
        const bool useTopOption = getOptBool(ctx, opts, "useTopAsMask", false);
        const ArtList selected = getSelectedArt(*s);
        if (selected.empty()) return throwJsError(ctx, "请先选中需要添加剪切蒙版的对象");
        const bool useTop = useTopGiven ? useTopOption : selected.size() >= 2;
        ArtHandle group = nullptr;
        if (!a->NewArt ||
            a->NewArt(sdk::art_type::group, sdk::paint_order::above, selected.front(), &group) != 0 || !group)
            return throwJsError(ctx, "创建剪切蒙版组失败");

        const std::int16_t firstType = artTypeOr(s, selected.front(), sdk::art_type::unknown);
        // The top object can serve as mask only if it is a path or compound path and something is
        // left beneath it. Otherwise, even with useTopAsMask set, a rectangle is made. The margin
        // has no effect on this branch.
        if (useTop && selected.size() >= 2 &&
            (firstType == sdk::art_type::path || firstType == sdk::art_type::compound_path)) {
            moveInsideAtBottom(s, selected, group);
            if (a->ReorderArt) a->ReorderArt(selected.front(), sdk::paint_order::inside_on_top, group);
            setAttr(s, selected.front(), sdk::art_attr::clip_mask, true);
        } else {
            bool any = false;
            // The first measured object replaces this zero rectangle, so the origin is not drawn
            // into the union. Bounds 10, 50, 20, 40 and 30, 60, 45, 30 combine to 10, 60, 45, 30.
            sdk::RealRect u{0, 0, 0, 0};
            for (ArtHandle art : selected) {
                sdk::RealRect b{};
                if (!getClipAwareBounds(*s, art, &b, 0)) continue;
                b = normalisedRect(b);
                u = any ? sdk::RealRect{std::min(u.left, b.left), std::max(u.top, b.top),
                                        std::max(u.right, b.right), std::min(u.bottom, b.bottom)}
                        : b;
                any = true;
            }
            moveInsideAtBottom(s, selected, group);
            makeMaskRectangle(s, grown(u, margin), group);
        }
        // Clipping is switched on last, when the mask is already in the group and carries its
        // attribute.
        setClipped(s, group, true);
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "id", artToId(group));
        setInt(ctx, out, "maskedCount", 1);
        return out;
    });
}

// Gathers roots from the selection or from all top-level layers, collects the clip groups below
// them and switches off clipping on each. The groups and their contents stay in place.
JSValue docReleaseClipMasks(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* a = artSuite(s);
        const auto* g = groupSuite(s);
        if (!a || !g) return throwInternalError(ctx, "Art / Group suite unavailable");
        const JSValueConst opts = argc > 0 ? argv[0] : JS_UNDEFINED;
        const bool selectedOnly = getOptBool(ctx, opts, "selectedOnly", true);
        const bool removeMasks = getOptBool(ctx, opts, "removeMaskPaths", false);

        // The list is filled completely before anything is changed, so the sibling walk is not
        // disturbed by deleted mask paths.
        ArtList roots;
        if (selectedOnly) {
            roots = getSelectedArt(*s);
        } else {
            for (sdk::LayerHandle layer : indexedLayers(s))
                for (ArtHandle c = firstChildOf(s, layerGroupOf(s, layer)); c; c = nextSiblingOf(s, c))
                    roots.push_back(c);
        }
        ArtList groups;
        for (ArtHandle r : roots)
            collectClipGroups(s, r, 0, groups);
        // A group reached through two roots is released once.
        std::unordered_set<ArtHandle> seen;
        std::int64_t released = 0;
        for (ArtHandle group : groups) {
            if (!seen.insert(group).second) continue;
            ++released;
            bool clipped = false;
            // If the clipped state cannot be read, the group is treated as unclipped, which limits
            // the mask search below to the first child.
            if (!g->GetGroupClipped || g->GetGroupClipped(group, &clipped) != 0) clipped = false;
            ArtHandle mask = nullptr;
            for (ArtHandle c = firstChildOf(s, group); c; c = nextSiblingOf(s, c)) {
                if (hasAttr(s, c, sdk::art_attr::clip_mask)) {
                    mask = c;
                    break;
                }
                // In a clipped group the children are searched until one carries the mask
                // attribute. In an unclipped group only the first child can be the mask, so the
                // search ends after it.
                if (!clipped) break;
            }
            setClipped(s, group, false);
            // A group with no mask found has still had its clipping switched off, and it has
            // already been counted as released.
            if (!mask) continue;
            // The attribute is cleared before any deletion, so a path that remains is no longer
            // marked as a mask.
            setAttr(s, mask, sdk::art_attr::clip_mask, false);
            // A clipping path the host refuses to delete stays as a plain path, with its ID.
            if (removeMasks) disposeArt(s, mask);
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "releasedCount", released);
        return out;
    });
}

} // namespace tesk::bridge
