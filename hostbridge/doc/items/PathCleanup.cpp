// doc.removeDuplicatePaths, doc.cleanupDocument, doc.getPathMetrics and
// doc.spatialGroupSelected: tidying and measuring vector art before output.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "doc/DocApiFrame.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"

namespace tesk::bridge {

namespace {

// Fills the caller's buffer, which is reused from path to path. A path without anchors gives false
// just like a failed call, and after false the buffer must not be used.
bool readSegments(const sdk::PathSuite* p, ArtHandle path, std::vector<sdk::PathSegment>& out) {
    std::int16_t count = 0;
    if (!p->GetPathSegmentCount || p->GetPathSegmentCount(path, &count) != 0 || count < 1) return false;
    out.resize(static_cast<std::size_t>(count));
    return p->GetPathSegments && p->GetPathSegments(path, 0, count, out.data()) == 0;
}

// "C:" or "O:" and the grid cells of the anchors, the smaller of the two directions, so a path
// and its reversed copy share a key. Empty when the path cannot be read.
std::string duplicateKey(const sdk::PathSuite* p, ArtHandle path, double step,
                         std::vector<sdk::PathSegment>& buf) {
    if (!readSegments(p, path, buf)) return {};
    bool closed = false;
    if (p->GetPathClosed) p->GetPathClosed(path, &closed);
    // Walks the same list from either end. Open anchors in cells 0,0 and 5,0 give "O:0,0;5,0;" and
    // "O:5,0;0,0;"; the first is the smaller, so it is the key whichever way the path was drawn.
    auto build = [&](bool reversed) {
        std::string key = closed ? "C:" : "O:";
        key.reserve(2 + buf.size() * 24);
        char cell[64];
        for (std::size_t i = 0; i < buf.size(); ++i) {
            const sdk::PathSegment& s = buf[reversed ? buf.size() - 1 - i : i];
            // Dividing by the step gives a cell number: with a step of 0.05 mm, about 0.1417 pt,
            // an anchor at 10 pt gives 70.56 and falls in cell 71.
            const auto x = static_cast<long long>(std::llround(s.p.h / step));
            const auto y = static_cast<long long>(std::llround(s.p.v / step));
            std::snprintf(cell, sizeof cell, "%lld,%lld;", x, y);
            key += cell;
        }
        return key;
    };
    return std::min(build(false), build(true));
}

// Deletes each path (see disposeArt); the number deleted.
std::int32_t deleteAll(const HostSuites* s, const ArtList& paths) {
    std::int32_t n = 0;
    for (ArtHandle a : paths)
        if (disposeArt(s, a)) ++n;
    return n;
}

// Handles an item before its children, down to depth kMaxItemDepth with the start at 0. The
// counters run through the whole recursion and count cleared item flags; opening a sublayer adds
// nothing to them. The art suite is used without a test, so the caller must have checked it.
void unlockAndReveal(const HostSuites* s, ArtHandle art, int depth, bool unlock, bool unhide,
                     std::int32_t& unlocked, std::int32_t& unhidden) {
    if (!art || depth > kMaxItemDepth) return;
    const auto* a = artSuite(s);
    // A sublayer is a layer too: it is made editable or visible like the top-level ones.
    if (sdk::LayerHandle layer = sublayerOfArt(*s, art)) {
        if (const auto* l = layerSuite(s)) {
            if (unlock && l->SetLayerEditable) l->SetLayerEditable(layer, true);
            if (unhide && l->SetLayerVisible) l->SetLayerVisible(layer, true);
        }
    }
    std::int32_t attr = 0;
    if (a->GetArtUserAttr &&
        a->GetArtUserAttr(art, sdk::art_attr::locked | sdk::art_attr::hidden, &attr) == 0) {
        if (unlock && (attr & sdk::art_attr::locked) && setAttr(s, art, sdk::art_attr::locked, false))
            ++unlocked;
        if (unhide && (attr & sdk::art_attr::hidden) && setAttr(s, art, sdk::art_attr::hidden, false))
            ++unhidden;
    }
    const std::int16_t type = artTypeOr(s, art, sdk::art_type::unknown);
    if (type != sdk::art_type::group && type != sdk::art_type::compound_path) return;
    for (ArtHandle c : childrenOf(s, art))
        unlockAndReveal(s, c, depth + 1, unlock, unhide, unlocked, unhidden);
}

// A member of a compound path that clips: the mask attribute sits on the compound path, so the
// member is part of a clipping path as much as one flagged itself, and removing it would change
// or undo the clip.
bool memberOfClippingCompound(const HostSuites* s, ArtHandle path) {
    ArtHandle parent = parentOf(s, path);
    return parent && artTypeOr(s, parent, sdk::art_type::unknown) == sdk::art_type::compound_path &&
           hasAttr(s, parent, sdk::art_attr::clip_mask);
}

// One selected item with its bounds, not a whole cluster; the clusters are lists of indexes into a
// vector of these.
struct Cluster {
    ArtHandle art;
    sdk::RealRect b;
};

// Returns the entry that is its own parent and so stands for i's cluster. For the chain 3 → 2 → 1
// → 0, a search from 3 links 3 to 1, steps to 1 and ends at 0, which shortens later searches.
std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]]; // path halving
        i = parent[i];
    }
    return i;
}

} // namespace

// Keys the eligible paths in one scan and deletes afterwards. The first path with a key stays: of
// three equal ones, the last two in collection order go.
JSValue docRemoveDuplicatePaths(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* p = pathSuite(s);
        const auto* art = artSuite(s);
        if (!p || !art) return throwInternalError(ctx, "Path / Art suite unavailable");
        const JSValueConst opts = argc >= 1 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        // Options are read before the paths are collected, because reading them can run script
        // getters that change the art.
        const bool selectedOnly = getOptBool(ctx, opts, "selectedOnly", true);
        // The lower limit keeps the step above zero for a tolerance of 0 or less, as duplicateKey
        // divides by it.
        const double step = mmToPt(std::max(getOptNumber(ctx, opts, "toleranceMm", 0.05), 0.005));
        const ArtList paths = collectTargetPaths(s, selectedOnly, false);
        std::unordered_set<std::string> seen;
        ArtList removal;
        std::vector<sdk::PathSegment> buf;
        for (ArtHandle a : paths) {
            throwIfScriptDeadlinePassed(ctx);
            // Paths skipped here and below do not enter seen either, so a locked or hidden copy
            // never causes its editable twin to be deleted.
            if (isHiddenOrGuide(*s, a) || lockedOrHiddenAround(s, a)) continue;
            std::int32_t attr = 0;
            if (art->GetArtUserAttr &&
                art->GetArtUserAttr(a, sdk::art_attr::locked | sdk::art_attr::clip_mask, &attr) == 0 &&
                (attr & (sdk::art_attr::locked | sdk::art_attr::clip_mask)))
                continue;
            if (memberOfClippingCompound(s, a)) continue;
            std::string key = duplicateKey(p, a, step, buf);
            if (key.empty()) continue;
            if (!seen.insert(std::move(key)).second) removal.push_back(a);
        }
        // Deleting waits until the scan is over, so the handles in paths stay valid while they are
        // read, and a script stopped by its deadline during the scan has lost no path.
        const std::int32_t removed = deleteAll(s, removal);
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "scannedPaths", static_cast<std::int64_t>(paths.size()));
        setInt(ctx, out, "removedDuplicates", removed);
        return out;
    });
}

// Unlocks and reveals first, then scans, then deletes. The first phase covers the whole document
// even with selectedOnly, which limits the path scan alone, and its changes remain if the deadline
// stops the scan.
JSValue docCleanupDocument(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* p = pathSuite(s);
        const auto* art = artSuite(s);
        if (!art || !p) return throwInternalError(ctx, "Art / Path suite unavailable");
        const JSValueConst opts = argc >= 1 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        const bool removeGuides = getOptBool(ctx, opts, "removeGuides", false);
        const bool removeStray = getOptBool(ctx, opts, "removeStrayPoints", true);
        const bool removeEmpty = getOptBool(ctx, opts, "removeEmptyPaths", true);
        const bool unlockAll = getOptBool(ctx, opts, "unlockAll", false);
        const bool unhideAll = getOptBool(ctx, opts, "unhideAll", false);
        const bool selectedOnly = getOptBool(ctx, opts, "selectedOnly", false);
        std::int32_t unlocked = 0, unhidden = 0;
        if (unlockAll || unhideAll) {
            const auto* l = layerSuite(s);
            std::int32_t count = 0;
            if (l && l->CountLayers && l->GetNthLayer && l->CountLayers(&count) == 0)
                for (std::int32_t i = 0; i < count; ++i) {
                    sdk::LayerHandle layer = nullptr;
                    if (l->GetNthLayer(i, &layer) != 0 || !layer) continue;
                    if (unlockAll && l->SetLayerEditable) l->SetLayerEditable(layer, true);
                    if (unhideAll && l->SetLayerVisible) l->SetLayerVisible(layer, true);
                    if (ArtHandle group = layerGroupOf(s, layer))
                        for (ArtHandle c : childrenOf(s, group))
                            unlockAndReveal(s, c, 0, unlockAll, unhideAll, unlocked, unhidden);
                }
        }
        // The values index the removed array below, so a new reason needs a larger array and an
        // output key of its own.
        enum Reason { Guide, Stray, Empty };
        std::vector<std::pair<ArtHandle, Reason>> removal;
        for (ArtHandle a : collectTargetPaths(s, selectedOnly, false)) {
            throwIfScriptDeadlinePassed(ctx);
            // Clipping paths leave before the other tests: they often have neither fill nor stroke
            // and would pass as empty.
            if (hasAttr(s, a, sdk::art_attr::clip_mask) || memberOfClippingCompound(s, a)) continue;
            bool guide = false;
            // A guide ends its checks here either way, so one kept because removeGuides is false
            // is not removed later for having a single anchor or no paint.
            if (p->GetPathIsGuide && p->GetPathIsGuide(a, &guide) == 0 && guide) {
                if (removeGuides) removal.emplace_back(a, Guide);
                continue;
            }
            std::int16_t anchors = 0;
            const bool counted = p->GetPathSegmentCount && p->GetPathSegmentCount(a, &anchors) == 0;
            // A count that cannot be read is not taken for zero. With removeStrayPoints off, a
            // one-anchor path can still go as empty when it is unpainted.
            if (removeStray && counted && anchors <= 1) {
                removal.emplace_back(a, Stray);
                continue;
            }
            sdk::PathStyle style{};
            if (removeEmpty && readPathStyle(s, a, style) && !style.fillPaint && !style.strokePaint)
                removal.emplace_back(a, Empty);
        }
        // Deleted after the scan, in scan order, each counted under its reason.
        std::int32_t removed[3] = {0, 0, 0};
        for (const auto& [a, why] : removal) {
            if (disposeArt(s, a)) ++removed[why];
        }
        const std::int32_t g = removed[Guide], st = removed[Stray], e = removed[Empty];
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "removedGuides", g);
        setInt(ctx, out, "removedStrayPoints", st);
        setInt(ctx, out, "removedEmptyPaths", e);
        setInt(ctx, out, "unlockedCount", unlocked);
        setInt(ctx, out, "unhiddenCount", unhidden);
        return out;
    });
}

// Sums in points and converts once at the end. A path whose length or area cannot be read still
// counts in pathCount, but that value is left out of the sums.
JSValue docGetPathMetrics(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* p = pathSuite(s);
        if (!p) return throwInternalError(ctx, "Path suite unavailable");
        const JSValueConst opts = argc >= 1 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        std::int32_t closedCount = 0, openCount = 0;
        double total = 0, longest = 0, area = 0;
        for (ArtHandle a : collectTargetPaths(s, getOptBool(ctx, opts, "selectedOnly", true), false)) {
            throwIfScriptDeadlinePassed(ctx);
            if (hasAttr(s, a, sdk::art_attr::hidden) || isGuidePath(s, a)) continue;
            bool closed = false;
            if (!p->GetPathClosed || p->GetPathClosed(a, &closed) != 0) closed = false;
            double len = 0;
            if (p->GetPathLength && p->GetPathLength(a, &len, kMeasureFlatness) == 0 && std::isfinite(len)) {
                total += len;
                longest = std::max(longest, len);
            }
            double ar = 0;
            // Absolute values are added so that areas of opposite sign do not cancel: 100 and −100
            // make 200.
            if (closed && p->GetPathArea && p->GetPathArea(a, &ar) == 0 && std::isfinite(ar))
                area += std::fabs(ar);
            ++(closed ? closedCount : openCount);
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "pathCount", closedCount + openCount);
        setInt(ctx, out, "closedCount", closedCount);
        setInt(ctx, out, "openCount", openCount);
        setNumber(ctx, out, "totalLengthMm", ptToMm(total));
        setNumber(ctx, out, "maxPathLengthMm", ptToMm(longest));
        // A 10 mm square measures about 803.52 square points, which gives 100 here.
        setNumber(ctx, out, "totalAreaMm2", area / kPt2PerMm2);
        return out;
    });
}

// Joins selected items whose boxes overlap or lie within the gap, directly or through a chain of
// neighbours, so the two ends of a cluster may be far apart. Bounds are measured and clusters
// settled before the first item is moved.
JSValue docSpatialGroupSelected(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* art = artSuite(s);
        if (!art) return throwInternalError(ctx, "Art suite unavailable");
        const JSValueConst opts = argc >= 1 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        const double gap = mmToPt(std::max(getOptNumber(ctx, opts, "gapMm", 0.5), 0.0));
        const ArtList selected = getSelectedArt(*s);
        if (selected.size() < 2) {
            JSValue out = JS_NewObject(ctx);
            setInt(ctx, out, "inputCount", static_cast<std::int64_t>(selected.size()));
            setInt(ctx, out, "groupsCreated", 0);
            return out;
        }
        std::vector<Cluster> items;
        for (ArtHandle a : selected) {
            sdk::RealRect b{};
            // Items without bounds drop out here. From now on an index is a place in items, not in
            // selected, and the final inputCount is the size of items.
            if (getClipAwareBounds(*s, a, &b, 0)) items.push_back({a, b});
        }
        const std::size_t n = items.size();
        std::vector<std::size_t> parent(n), order(n);
        std::iota(parent.begin(), parent.end(), 0);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            // Equal left edges fall back to the index, which fixes their order although std::sort
            // is not stable.
            return items[x].b.left < items[y].b.left || (items[x].b.left == items[y].b.left && x < y);
        });
        for (std::size_t oi = 0; oi < n; ++oi) {
            throwIfScriptDeadlinePassed(ctx);
            const sdk::RealRect& bi = items[order[oi]].b;
            for (std::size_t oj = oi + 1; oj < n; ++oj) {
                const sdk::RealRect& bj = items[order[oj]].b;
                // Left edges rise along the order, so once one box starts out of reach, the later
                // ones do too. With a gap of 0.5 mm, about 1.417 pt, a box ending at 100 reaches
                // one that starts at 101 but not one at 102.
                if (bj.left > bi.right + gap) break;
                // Overlapping boxes have a negative gap; every bound is inclusive.
                if (bj.top >= bi.bottom - gap && bi.top >= bj.bottom - gap && bi.left <= bj.right + gap) {
                    const std::size_t a = findRoot(parent, order[oi]), b = findRoot(parent, order[oj]);
                    // The smaller index becomes the root, so the root of a cluster is its first
                    // item in selection order.
                    if (a != b) parent[std::max(a, b)] = std::min(a, b);
                }
            }
        }
        std::vector<std::vector<std::size_t>> clusters;
        std::unordered_map<std::size_t, std::size_t> clusterOf;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t r = findRoot(parent, i);
            // For a known root emplace changes nothing and returns its entry; for a new one it
            // records the number of the cluster added next. Going up through i keeps clusters and
            // their members in selection order.
            auto [it, fresh] = clusterOf.emplace(r, clusters.size());
            if (fresh) clusters.emplace_back();
            clusters[it->second].push_back(i);
        }
        std::int32_t created = 0, singletons = 0;
        // Made after the last deadline check, because a JSValue has no destructor and an exception
        // thrown past it would leak the array.
        JSValue ids = JS_NewArray(ctx);
        for (const auto& members : clusters) {
            if (members.size() == 1) {
                ++singletons;
                continue;
            }
            // The new group takes its place just above the cluster's first member. If it cannot be
            // made, the items stay where they are, and the cluster counts in clusterCount but
            // neither in groupsCreated nor in singletons.
            ArtHandle group = nullptr;
            if (!art->NewArt ||
                art->NewArt(sdk::art_type::group, sdk::paint_order::above, items[members.front()].art,
                            &group) != 0 ||
                !group)
                continue;
            // Placing the members at the bottom one after another keeps them in selection order
            // from top to bottom.
            for (std::size_t m : members)
                if (art->ReorderArt) art->ReorderArt(items[m].art, sdk::paint_order::inside_at_bottom, group);
            JS_SetPropertyUint32(ctx, ids, static_cast<std::uint32_t>(created++),
                                 JS_NewInt64(ctx, artToId(group)));
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "inputCount", static_cast<std::int64_t>(n));
        setInt(ctx, out, "clusterCount", static_cast<std::int64_t>(clusters.size()));
        setInt(ctx, out, "groupsCreated", created);
        setInt(ctx, out, "singletons", singletons);
        setProp(ctx, out, "groupIds", ids);
        return out;
    });
}

} // namespace tesk::bridge
