/*
 * Reads items of the host's art tree for the natives: it gathers candidate items or paths,
 * measures them and turns an item into a script object. Host functions are reached through suite
 * tables whose pointers are tested before use, and a result of 0 means success, so a failed query
 * falls back to a neutral value. gatherItemCandidates feeds the selection or the layers' roots
 * into CandidateWalk, while describeItem builds the script object for one handle from the bounds,
 * parent, name and path readers. No state is kept here between calls; the set of visited handles
 * lives as long as one walk. moveToLayerTop is the one function here that changes the document.
 */
#include "doc/items/ItemShared.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "doc/LayerSpotStyle.h"
#include "doc/items/PaintSpec.h"

namespace tesk::bridge {

namespace {

// describeItem asks the host for these bits in a single call, so a flag it reports from attrs has
// to be part of this mask.
constexpr std::int32_t kDescriptorAttrs =
    sdk::art_attr::selected | sdk::art_attr::locked | sdk::art_attr::hidden | sdk::art_attr::clip_mask;

// Leaves `out` untouched on failure, which lets boundsByMode go on to its fallback with the same
// variable.
bool transformBounds(const HostSuites* s, ArtHandle art, std::int32_t flags, sdk::RealRect& out) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtTransformBounds || !art) return false;
    sdk::RealRect r{};
    if (a->GetArtTransformBounds(art, nullptr, flags, &r) != 0) return false;
    // Tested before the min and max below, because comparisons with NaN are false and would let a
    // bad edge through as if it were a real one.
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) ||
        !std::isfinite(r.bottom))
        return false;
    // The y axis points up, so top is the larger value. A host rectangle with left 30, right 10,
    // top 5, bottom 20 becomes left 10, top 20, right 30, bottom 5.
    out = sdk::RealRect{std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
                        std::min(r.top, r.bottom)};
    return true;
}

// The caller passes a non-null suite. A failed query counts as 0, so in a compound path the other
// children still add up.
double pathLengthOf(const sdk::PathSuite* p, ArtHandle path) {
    sdk::Real len = 0;
    if (!p->GetPathLength || p->GetPathLength(path, &len, kMeasureFlatness) != 0 || !std::isfinite(len))
        return 0;
    return std::fabs(len);
}

// The signed area of a closed path; 0 for an open one or a failing query.
double closedPathArea(const sdk::PathSuite* p, ArtHandle path) {
    bool closed = false;
    if (!p->GetPathClosed || p->GetPathClosed(path, &closed) != 0 || !closed) return 0;
    sdk::Real area = 0;
    if (!p->GetPathArea || p->GetPathArea(path, &area) != 0 || !std::isfinite(area)) return 0;
    return area;
}

// A null rectangle writes 0 under all six keys, so a script finds the same keys whether or not the
// item has bounds.
void setRectMm(JSContext* ctx, JSValueConst obj, const sdk::RealRect* r) {
    const double l = r ? ptToMm(r->left) : 0, t = r ? ptToMm(r->top) : 0;
    const double rt = r ? ptToMm(r->right) : 0, b = r ? ptToMm(r->bottom) : 0;
    setNumber(ctx, obj, "leftMm", l);
    setNumber(ctx, obj, "topMm", t);
    setNumber(ctx, obj, "rightMm", rt);
    setNumber(ctx, obj, "bottomMm", b);
    setNumber(ctx, obj, "widthMm", r ? ptToMm(std::fabs(r->right - r->left)) : 0);
    setNumber(ctx, obj, "heightMm", r ? ptToMm(std::fabs(r->top - r->bottom)) : 0);
}

// The query's visitor: one set of added items for the whole walk keeps each item once.
class CandidateWalk {
public:
    // The rules are held by reference and must outlive the walk; gatherItemCandidates keeps both
    // within one call.
    CandidateWalk(const HostSuites* s, const ItemWalkRules& rules) : s_(s), rules_(rules) {}

    // Decides two things apart: whether the item itself is kept and whether its children are
    // visited. The starting item has depth 0, so the deepest level looked at is kMaxItemDepth.
    void visit(ArtHandle art, int depth) {
        if (!art || depth > kMaxItemDepth) return;
        const std::int16_t type = artTypeOr(s_, art, sdk::art_type::unknown);
        bool descend = false;
        if (type == sdk::art_type::group)
            descend = isClipGroup(s_, art) ? rules_.maskPenetrate : rules_.groupPenetrate;
        else if (type == sdk::art_type::compound_path)
            descend = rules_.type == "path" || (!rules_.penetrateGiven && rules_.recursive);

        // Both of these modes still walk through containers that may be descended, but keep none
        // of them: a group holding one guide yields just the guide.
        if (rules_.guidesOnly) {
            if (type == sdk::art_type::path && isGuidePath(s_, art)) return add(art);
        } else if (rules_.imagesOnly) {
            if (type == sdk::art_type::placed || type == sdk::art_type::raster) return add(art);
        } else {
            // A container that is merely passed through is left out and its children stand for it.
            // Asking for "path" on a compound path of two contours gives the two paths, while a
            // recursive query without a type gives the compound path followed by both.
            const bool passThroughGroup =
                type == sdk::art_type::group && descend && rules_.penetrateGiven && rules_.type != "group";
            const bool passThroughCompound =
                type == sdk::art_type::compound_path && descend && rules_.type == "path";
            if (!passThroughGroup && !passThroughCompound) add(art);
        }
        if (!descend) return;
        for (ArtHandle c = firstChildOf(s_, art); c; c = nextSiblingOf(s_, c))
            visit(c, depth + 1);
    }

    void add(ArtHandle art) {
        // insert reports whether the handle is new, so an item reached both through its selected
        // group and by its own selection stays at its first position.
        if (seen_.insert(art).second) out_.push_back(art);
    }

    // Moves the list out, so the walk is finished once this has been called.
    ArtList take() { return std::move(out_); }

private:
    const HostSuites* s_;
    const ItemWalkRules& rules_;
    std::unordered_set<ArtHandle> seen_;
    ArtList out_;
};

} // namespace

BoundsMode boundsModeFromName(const std::string& lowered) {
    if (lowered == "visible") return BoundsMode::Visible;
    if (lowered == "geometric") return BoundsMode::Geometric;
    return BoundsMode::ClipAware;
}

bool boundsByMode(const HostSuites* s, ArtHandle art, BoundsMode mode, sdk::RealRect& out) {
    if (!s || !art) return false;
    // When the host refuses, control falls through to the clip-aware bounds below instead of
    // returning false; Geometric does the same after its own attempt.
    if (mode == BoundsMode::Visible && transformBounds(s, art, sdk::bounds_flag::visible, out)) return true;
    if (mode == BoundsMode::Geometric &&
        transformBounds(s, art, sdk::bounds_flag::visible | sdk::bounds_flag::no_stroke, out))
        return true;
    sdk::RealRect r{};
    if (!getClipAwareBounds(*s, art, &r, 0)) return false;
    out = sdk::RealRect{std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
                        std::min(r.top, r.bottom)};
    return true;
}

std::string layerNameOfArt(const HostSuites* s, ArtHandle art) {
    return layerTitleOfArt(s, art);
}

// Looks two levels up. A parent that has no parent itself is a layer's top group, and a parent
// flagged as a layer group is a sublayer; both give 0, so a script sees ids of real groups and
// compound paths.
std::int32_t parentIdOfArt(const HostSuites* s, ArtHandle art) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtParent || !art) return 0;
    ArtHandle parent = nullptr;
    if (a->GetArtParent(art, &parent) != 0 || !parent) return 0;
    ArtHandle grand = nullptr;
    if (a->GetArtParent(parent, &grand) != 0 || !grand) return 0;
    bool layerGroup = false;
    if (a->IsArtLayerGroup && a->IsArtLayerGroup(parent, &layerGroup) == 0 && layerGroup) return 0;
    return artToId(parent);
}

std::string artNameOf(const HostSuites* s, ArtHandle art) {
    return reportedArtName(s, art);
}

bool isGuidePath(const HostSuites* s, ArtHandle art) {
    const auto* p = pathSuite(s);
    if (!p || !p->GetPathIsGuide || !art) return false;
    if (artTypeOr(s, art, sdk::art_type::unknown) != sdk::art_type::path) return false;
    bool guide = false;
    return p->GetPathIsGuide(art, &guide) == 0 && guide;
}

// Starts at the parent, so the path's own flags are not looked at and a caller has to test those
// itself. The walk goes on past sublayers to the layers around them, and the bound on the loop
// ends it even if the parent chain does not.
bool lockedOrHiddenAround(const HostSuites* s, ArtHandle path) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtParent) return false;
    ArtHandle at = path;
    for (int depth = 0; depth <= kMaxItemDepth + 8; ++depth) {
        ArtHandle parent = nullptr;
        if (a->GetArtParent(at, &parent) != 0 || !parent) return false;
        at = parent;
        // A layer's group is judged by the layer's visible and editable state, other containers by
        // their own attributes.
        if (isLayerGroupArt(*s, at)) {
            const sdk::LayerHandle layer = sublayerOfArt(*s, at);
            if (layer && (!layerVisible(s, layer) || !layerEditable(s, layer))) return true;
        } else if (hasAttr(s, at, sdk::art_attr::locked) || hasAttr(s, at, sdk::art_attr::hidden)) {
            return true;
        }
    }
    return false;
}

bool isClipGroup(const HostSuites* s, ArtHandle art) {
    return s && art && findClipMask(*s, art) != nullptr;
}

bool isLayerOrOrphan(const HostSuites* s, ArtHandle art) {
    return !s || !art || isLayerGroupArt(*s, art);
}

std::int32_t getOptInt(JSContext* ctx, JSValueConst opts, const char* key, std::int32_t fallback) {
    if (!JS_IsObject(opts)) return fallback;
    JSValue v = getPropOrUndefined(ctx, opts, key);
    std::int32_t out = fallback;
    // By the rules of ToInt32 a text that is no number converts to 0 without failing, so "abc"
    // gives 0 here and not the fallback.
    if (isDefined(v) && !toInt32(ctx, v, out)) out = fallback;
    JS_FreeValue(ctx, v);
    return out;
}

// `depth` is 0 for the item the caller names. That level is exempt from the hidden and guide test,
// so a hidden path named directly is still returned.
void collectPaths(const HostSuites* s, ArtHandle art, ArtList& out, int depth, bool clipAware) {
    if (!artSuite(s) || !art || depth > kMaxItemDepth) return;
    if (clipAware && depth > 0 && isHiddenOrGuide(*s, art)) return;
    const std::int16_t type = artTypeOr(s, art, sdk::art_type::unknown);
    if (type == sdk::art_type::path) {
        out.push_back(art);
        return;
    }
    if (type != sdk::art_type::group && type != sdk::art_type::compound_path) return;
    const int next = depth + 1;
    // Compares the joined bounds of the content with those of the clipping path to choose which of
    // the two is collected.
    if (clipAware && type == sdk::art_type::group) {
        if (ArtHandle clip = findClipMask(*s, art)) {
            sdk::RealRect c{};
            const bool clipHasBounds = getClipAwareBounds(*s, clip, &c, 0);
            bool any = false;
            sdk::RealRect u{};
            for (ArtHandle k = firstChildOf(s, art); k; k = nextSiblingOf(s, k)) {
                if (k == clip) continue;
                sdk::RealRect b{};
                // A child without bounds does not take part in the union; if no child has any,
                // `any` stays false and the clipping path is taken.
                if (!getClipAwareBounds(*s, k, &b, 0)) continue;
                u = any ? sdk::RealRect{std::min(u.left, b.left), std::max(u.top, b.top),
                                        std::max(u.right, b.right), std::min(u.bottom, b.bottom)}
                        : b;
                any = true;
            }
            // The content must keep half a point of distance on all four sides. With a clip from 0
            // to 100, content from 0.5 to 99.5 counts as inside and the clipping path is left out,
            // while content starting at 0.4 is represented by the clipping path.
            const bool inside = clipHasBounds && any && u.left >= c.left + 0.5 && u.right <= c.right - 0.5 &&
                                u.bottom >= c.bottom + 0.5 && u.top <= c.top - 0.5;
            if (inside) {
                for (ArtHandle k = firstChildOf(s, art); k; k = nextSiblingOf(s, k))
                    if (k != clip) collectPaths(s, k, out, next, clipAware);
            } else {
                collectPaths(s, clip, out, next, clipAware);
            }
            return;
        }
    }
    for (ArtHandle k = firstChildOf(s, art); k; k = nextSiblingOf(s, k))
        collectPaths(s, k, out, next, clipAware);
}

// Collects without clip awareness, so hidden paths and clipped content count too. The colour is
// matched by handle and not by name, and a path whose style cannot be read is passed over.
bool itemUsesSpotColor(sdk::CustomColorHandle spot, const HostSuites* s, ArtHandle art) {
    if (!spot) return true;
    ArtList paths;
    collectPaths(s, art, paths, 0, false);
    for (ArtHandle p : paths) {
        sdk::PathStyle st{};
        if (!readPathStyle(s, p, st)) continue;
        if (st.fillPaint && st.fill.color.kind == sdk::color_kind::custom &&
            st.fill.color.value.custom.color == spot)
            return true;
        if (st.strokePaint && st.stroke.color.kind == sdk::color_kind::custom &&
            st.stroke.color.value.custom.color == spot)
            return true;
    }
    return false;
}

JSValue describeItem(JSContext* ctx, const HostSuites* s, ArtHandle art, std::int32_t index,
                     BoundsMode mode) {
    const auto* a = artSuite(s);
    const std::int16_t type = artTypeOr(s, art, sdk::art_type::unknown);
    sdk::RealRect r{};
    const bool hasBounds = boundsByMode(s, art, mode, r);
    std::int32_t attrs = 0;
    // On failure all four flags are cleared, so the item is reported as visible, unlocked and
    // unselected.
    if (!a || !a->GetArtUserAttr || a->GetArtUserAttr(art, kDescriptorAttrs, &attrs) != 0) attrs = 0;

    JSValue o = JS_NewObject(ctx);
    setInt(ctx, o, "id", artToId(art));
    setInt(ctx, o, "parentId", parentIdOfArt(s, art));
    setInt(ctx, o, "index", index);
    setString(ctx, o, "type", artTypeName(type));
    setString(ctx, o, "name", artNameOf(s, art));
    setString(ctx, o, "layer", layerNameOfArt(s, art));
    setRectMm(ctx, o, hasBounds ? &r : nullptr);
    setBool(ctx, o, "hidden", attrs & sdk::art_attr::hidden);
    setBool(ctx, o, "locked", attrs & sdk::art_attr::locked);
    setBool(ctx, o, "selected", attrs & sdk::art_attr::selected);
    setBool(ctx, o, "isGuide", type == sdk::art_type::path && isGuidePath(s, art));
    setBool(ctx, o, "isClippingMask", attrs & sdk::art_attr::clip_mask);
    setBool(ctx, o, "isClipGroup", type == sdk::art_type::group && isClipGroup(s, art));
    if (const auto* b = blendSuite(s)) {
        // The host gives a fraction and the script gets a percentage: 0.35 becomes 35. An
        // unreadable value counts as fully opaque, and without the blend suite the key is absent.
        sdk::Real opacity = 1;
        if (!b->GetOpacity || b->GetOpacity(art, &opacity) != 0 || !std::isfinite(opacity)) opacity = 1;
        setNumber(ctx, o, "opacity", opacity * 100);
    }
    const auto* p = pathSuite(s);
    if (p && (type == sdk::art_type::path || type == sdk::art_type::compound_path)) {
        double length = 0, area = 0;
        if (type == sdk::art_type::path) {
            length = pathLengthOf(p, art);
            area = std::fabs(closedPathArea(p, art));
        } else {
            // Signed areas are added before the sign is dropped, so a hole drawn in the opposite
            // direction is subtracted: an outline of 100 and a hole of -30 give 70.
            double signedSum = 0;
            for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c)) {
                if (artTypeOr(s, c, sdk::art_type::unknown) != sdk::art_type::path) continue;
                length += pathLengthOf(p, c);
                signedSum += closedPathArea(p, c);
            }
            area = std::fabs(signedSum);
        }
        setNumber(ctx, o, "lengthMm", length / kPtPerMm);
        setNumber(ctx, o, "areaMm2", area / kPt2PerMm2);
    }
    sdk::PathStyle st{};
    if (type == sdk::art_type::path && styleSuite(s) && readPathStyle(s, art, st)) {
        // A side that is not painted is reported as "none", whatever colour its style record still
        // holds.
        setString(ctx, o, "fillKind", st.fillPaint ? colorKindName(st.fill.color.kind) : "none");
        setString(ctx, o, "strokeKind", st.strokePaint ? colorKindName(st.stroke.color.kind) : "none");
        setNumber(ctx, o, "strokeWidthPt", st.strokePaint ? st.stroke.width : 0);
        setBool(ctx, o, "fillOverprint", st.fillPaint && st.fill.overprint);
        setBool(ctx, o, "strokeOverprint", st.strokePaint && st.stroke.overprint);
    }
    return o;
}

ArtList gatherItemCandidates(const HostSuites* s, const ItemWalkRules& rules) {
    if (!s) return {};
    CandidateWalk walk(s, rules);
    if (rules.selectedOnly) {
        // With a selection the layer name and the hidden and locked rules are not consulted here.
        for (ArtHandle a : getSelectedArt(*s)) {
            if (rules.recursive)
                walk.visit(a, 0);
            else
                walk.add(a);
        }
        return walk.take();
    }
    ArtList roots;
    if (rules.recursive) {
        // Searches for guides or images take in hidden and locked art on all layers, so
        // rules.layer, includeHidden and includeLocked have no effect in this branch.
        const bool everyLayer = rules.guidesOnly || rules.imagesOnly;
        collectLayerArt(*s, everyLayer || rules.includeHidden, everyLayer || rules.includeLocked,
                        everyLayer ? std::string() : rules.layer, roots);
        for (ArtHandle a : roots)
            walk.visit(a, 0);
    } else {
        collectLayerArt(*s, rules.includeHidden, rules.includeLocked, rules.layer, roots);
        for (ArtHandle a : roots)
            walk.add(a);
    }
    return walk.take();
}

ArtList collectTargetPaths(const HostSuites* s, bool selectedOnly, bool clipAware) {
    if (!s) return {};
    // selectedOnly false returns the host's list as it is; clipAware plays no part then.
    if (!selectedOnly) return getAllPathArt(*s);
    ArtList gathered;
    for (ArtHandle a : getSelectedArt(*s))
        collectPaths(s, a, gathered, 0, clipAware);
    ArtList out;
    out.reserve(gathered.size());
    // A selected group and a selected path inside it both lead to the same path; the first
    // occurrence sets its place in the result.
    std::unordered_set<ArtHandle> seen;
    for (ArtHandle p : gathered)
        if (seen.insert(p).second) out.push_back(p);
    return out;
}

std::vector<std::int32_t> readIdNumbers(JSContext* ctx, JSValueConst array) {
    std::vector<std::int32_t> out;
    const std::int32_t n = arrayLength(ctx, array);
    for (std::int32_t i = 0; i < n; ++i) {
        // Asked before the element is fetched, so an exception from here leaves no script value
        // unreleased.
        throwIfScriptDeadlinePassed(ctx);
        JSValue v = getIndexOrUndefined(ctx, array, static_cast<std::uint32_t>(i));
        std::int32_t id = 0;
        const bool ok = toInt32(ctx, v, id);
        JS_FreeValue(ctx, v);
        if (ok && id != 0) out.push_back(id);
    }
    return out;
}

ArtList resolveItemIds(const std::vector<std::int32_t>& ids) {
    ArtList out;
    out.reserve(ids.size());
    for (std::int32_t id : ids)
        if (ArtHandle a = idToArt(id)) out.push_back(a);
    return out;
}

ArtList readItemIds(JSContext* ctx, JSValueConst array) {
    return resolveItemIds(readIdNumbers(ctx, array));
}

bool moveToLayerTop(const HostSuites* s, ArtHandle art, const std::string& title) {
    const auto* a = artSuite(s);
    if (!a || !a->ReorderArt || !art || title.empty()) return false;
    // The callers carry on when the move is refused: the layer made or opened up for an item that
    // never got there is taken back, so the batch leaves no empty layer nor a hidden one shown.
    // Only that layer is looked at, each item of a long batch reading no list of the document's.
    LayerOpenedForMove layer(s, title);
    ArtHandle group = layer.layer() ? layerGroupOf(s, layer.layer()) : nullptr;
    if (!group || a->ReorderArt(art, sdk::paint_order::inside_on_top, group) != 0) return false;
    // Reached after the host has accepted the move. On the earlier returns the guard's destructor
    // takes the layer changes back.
    layer.keep();
    return true;
}

} // namespace tesk::bridge
