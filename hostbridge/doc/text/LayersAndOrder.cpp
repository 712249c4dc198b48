// doc.setLayerState, doc.deleteLayer and doc.arrangeSelected.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ArtTraversal.h"
#include "doc/text/TextNatives.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Changes layers and stacking order on behalf of scripts. The two layer functions find their layer
// by title through this lookup, which gives null for each kind of failure. docSetLayerState moves
// a layer to the front or back by creating a new layer there, carrying the art over and deleting
// the old one, with a way back if some art will not move. docDeleteLayer empties a layer and then
// removes it if asked to and possible. docArrangeSelected reorders the selected art within its own
// parents.
sdk::LayerHandle layerByTitle(const HostSuites* s, const std::string& title) {
    const auto* l = layerSuite(s);
    HostText t(title);
    sdk::LayerHandle layer = nullptr;
    if (!l || !l->GetLayerByTitle || !t || l->GetLayerByTitle(&layer, t.get()) != 0) return nullptr;
    return layer;
}

// Returns the fallback rather than `v` when the call fails, because the host may have written to
// `v` before failing.
bool queryBool(sdk::Err (*fn)(sdk::LayerHandle, bool*), sdk::LayerHandle layer, bool fallback) {
    bool v = fallback;
    if (!fn || fn(layer, &v) != 0) return fallback;
    return v;
}

} // namespace

JSValue docSetLayerState(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 2 || !JS_IsObject(argv[1]))
            return throwTypeError(ctx,
                                  "setLayerState(layerName, opts) requires layerName and options object");
        HostSuites* s = currentHostSuites();
        const auto* l = layerSuite(s);
        if (!l) return throwInternalError(ctx, "Layer suite unavailable");
        std::string name;
        if (!toStdString(ctx, argv[0], name)) name.clear();
        sdk::LayerHandle layer = layerByTitle(s, name);
        if (!layer) return throwJsError(ctx, "未找到指定名称的图层");
        const JSValueConst opts = argv[1];
        // An option that is absent leaves the layer's state as it is; the default passed to
        // getOptBool does not switch anything on.
        if (hasDefinedProp(ctx, opts, "visible") && l->SetLayerVisible)
            l->SetLayerVisible(layer, getOptBool(ctx, opts, "visible", true));
        if (hasDefinedProp(ctx, opts, "editable") && l->SetLayerEditable)
            l->SetLayerEditable(layer, getOptBool(ctx, opts, "editable", true));
        // The rename comes before the reordering, so the title saved for the new layer further
        // down is already the new one.
        const std::string rename = getOptString(ctx, opts, "renameTo", "");
        if (!rename.empty() && l->SetLayerTitle) {
            HostText t(rename);
            if (t) l->SetLayerTitle(layer, t.get());
        }
        const std::string z = toLowerAscii(getOptString(ctx, opts, "zOrder", ""));
        const sdk::ArtSuite* art = artSuite(s);
        std::int32_t count = 0;
        // With a single layer there is nothing to reorder. Index 0 is treated as the front and
        // count - 1 as the back.
        if ((z == "front" || z == "back") && art && l->CountLayers && l->CountLayers(&count) == 0 &&
            count > 1 && l->GetNthLayer) {
            sdk::LayerHandle first = nullptr, last = nullptr;
            l->GetNthLayer(0, &first);
            l->GetNthLayer(count - 1, &last);
            // A layer already at the requested end is left alone, which avoids replacing it for no
            // gain.
            if (layer != (z == "front" ? first : last)) {
                // State, title and color are read before the layer is shown and unlocked below,
                // since those calls overwrite the first two.
                const bool visible = queryBool(l->GetLayerVisible, layer, true);
                const bool editable = queryBool(l->GetLayerEditable, layer, true);
                const std::string title = layerTitleText(s, layer);
                sdk::LayerColor color{};
                const bool haveColor = l->GetLayerColor && l->GetLayerColor(layer, &color) == 0;
                sdk::LayerHandle fresh = nullptr;
                if (l->InsertLayer &&
                    l->InsertLayer(z == "front" ? first : last,
                                   z == "front" ? sdk::paint_order::above : sdk::paint_order::below,
                                   &fresh) == 0 &&
                    fresh) {
                    // The old layer is made visible and editable so that its art can be moved out;
                    // the saved state is put back at the end.
                    if (l->SetLayerVisible) l->SetLayerVisible(layer, true);
                    if (l->SetLayerEditable) l->SetLayerEditable(layer, true);
                    ArtHandle oldGroup = layerGroupOf(s, layer);
                    ArtHandle newGroup = layerGroupOf(s, fresh);
                    bool allMoved = oldGroup && newGroup;
                    std::vector<ArtHandle> kids;
                    std::vector<bool> moved;
                    if (allMoved) {
                        // The children are copied into a list first, so moving them does not
                        // disturb the walk. Taken from the top down and each put at the bottom, A,
                        // B, C arrive as A, B, C.
                        kids = childrenOf(s, oldGroup);
                        for (ArtHandle child : kids) {
                            // The loop goes on after a failure and records the outcome for each
                            // child, which the way back needs to know what to return.
                            moved.push_back(
                                art->ReorderArt &&
                                art->ReorderArt(child, sdk::paint_order::inside_at_bottom, newGroup) == 0);
                            if (!moved.back()) allMoved = false;
                        }
                    }
                    if (!allMoved) {
                        // Art that could not be moved (a sublayer, for one) keeps the layer where
                        // it is: what did move goes back to its old place, from the bottom up,
                        // each object right above the one that followed it.
                        for (std::size_t i = kids.size(); i-- > 0;) {
                            if (!moved[i] || !art->ReorderArt) continue;
                            if (i + 1 < kids.size())
                                art->ReorderArt(kids[i], sdk::paint_order::above, kids[i + 1]);
                            else
                                art->ReorderArt(kids[i], sdk::paint_order::inside_at_bottom, oldGroup);
                        }
                    }
                    // The old layer is deleted only after its group is confirmed empty, so no art
                    // goes with it.
                    if (allMoved && firstChildOf(s, oldGroup) == nullptr && l->DeleteLayer &&
                        l->DeleteLayer(layer) == 0) {
                        // From here on `layer` is the new one, so the state restored below and the
                        // result returned to the script describe the layer that exists.
                        layer = fresh;
                        if (l->SetLayerTitle) {
                            HostText t(title);
                            if (t) l->SetLayerTitle(layer, t.get());
                        }
                        if (haveColor && l->SetLayerColor) l->SetLayerColor(layer, &color);
                    } else if (l->DeleteLayer && (!newGroup || firstChildOf(s, newGroup) == nullptr)) {
                        // The new layer goes only when empty: whatever could not be brought back
                        // stays in it rather than being deleted with it.
                        l->DeleteLayer(fresh);
                    }
                    // Runs for whichever layer survived: the new one after a completed move, or
                    // the old one after a move that was undone.
                    if (l->SetLayerVisible) l->SetLayerVisible(layer, visible);
                    if (l->SetLayerEditable) l->SetLayerEditable(layer, editable);
                }
            }
        }
        JSValue out = JS_NewObject(ctx);
        // The result is read back from the host, so it shows the state the layer really has and
        // not the one requested.
        setString(ctx, out, "name", layerTitleText(s, layer));
        setBool(ctx, out, "visible", queryBool(l->GetLayerVisible, layer, true));
        setBool(ctx, out, "editable", queryBool(l->GetLayerEditable, layer, true));
        return out;
    });
}

JSValue docDeleteLayer(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1) return throwTypeError(ctx, "deleteLayer(layerName, opts?) requires layerName");
        const bool clearOnly =
            argc >= 2 && JS_IsObject(argv[1]) && getOptBool(ctx, argv[1], "clearOnly", false);
        HostSuites* s = currentHostSuites();
        const auto* l = layerSuite(s);
        const sdk::ArtSuite* art = artSuite(s);
        if (!l || !art) return throwInternalError(ctx, "Layer / Art suite unavailable");
        std::string name;
        if (!toStdString(ctx, argv[0], name)) name.clear();
        sdk::LayerHandle layer = layerByTitle(s, name);
        JSValue out = JS_NewObject(ctx);
        // A missing layer is an ordinary result with `found` false, not an exception, unlike in
        // docSetLayerState.
        if (!layer) {
            setBool(ctx, out, "found", false);
            setBool(ctx, out, "deleted", false);
            setInt(ctx, out, "clearedItems", 0);
            return out;
        }
        // Hidden or locked art may refuse deletion, so the layer is opened up first and each
        // child's lock is cleared in the loop.
        if (l->SetLayerVisible) l->SetLayerVisible(layer, true);
        if (l->SetLayerEditable) l->SetLayerEditable(layer, true);
        std::int64_t cleared = 0;
        if (ArtHandle group = layerGroupOf(s, layer)) {
            // childrenOf returns a finished list, so disposing a child does not break the walk.
            // The count covers direct children that were really disposed; a group counts as one.
            for (ArtHandle child : childrenOf(s, group)) {
                if (art->SetArtUserAttr) art->SetArtUserAttr(child, sdk::art_attr::locked, 0);
                // What the host keeps (under a locked parent layer) keeps its ID.
                if (disposeArt(s, child)) ++cleared;
            }
        }
        bool deleted = false;
        std::int32_t count = 0;
        // The layer itself goes only if another one remains. A document's sole layer is emptied,
        // and `deleted` stays false.
        if (!clearOnly && l->CountLayers && l->CountLayers(&count) == 0 && count >= 2 && l->DeleteLayer)
            deleted = l->DeleteLayer(layer) == 0;
        setBool(ctx, out, "found", true);
        setBool(ctx, out, "deleted", deleted);
        setInt(ctx, out, "clearedItems", cleared);
        return out;
    });
}

JSValue docArrangeSelected(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1)
            return throwTypeError(ctx, "arrangeSelected(order) requires 'front'|'back'|'forward'|'backward'");
        std::string order;
        if (!toStdString(ctx, argv[0], order)) order.clear();
        order = toLowerAscii(order);
        HostSuites* s = currentHostSuites();
        const sdk::ArtSuite* art = artSuite(s);
        if (!art) return throwInternalError(ctx, "Art suite unavailable");
        // The selected items move as blocks that keep their stacking order: each parent's
        // items are taken from the top down, and from the bottom up where each move puts an
        // item above the ones moved before it ("front") or where the lowest must make room first
        // ("backward"). An item never passes a selected neighbour: that one could not move
        // itself, so the block stops there.
        const std::vector<ArtHandle> selected = getSelectedArt(*s);
        // Serves the neighbour tests of "forward" and "backward", which have to know whether the
        // adjacent item is selected too.
        const std::unordered_set<ArtHandle> chosen(selected.begin(), selected.end());
        std::vector<ArtHandle> parents;
        std::unordered_map<ArtHandle, std::unordered_set<ArtHandle>> byParent;
        for (ArtHandle item : selected) {
            ArtHandle parent = parentOf(s, item);
            // An item without a parent has no siblings to be ordered among and is left out.
            if (!parent) continue;
            // try_emplace tells whether the parent is new, so `parents` lists each one once in the
            // order of the selection.
            auto [it, fresh] = byParent.try_emplace(parent);
            if (fresh) parents.push_back(parent);
            it->second.insert(item);
        }
        std::vector<std::pair<ArtHandle, ArtHandle>> items; // item, parent
        for (ArtHandle parent : parents) {
            std::unordered_set<ArtHandle>& left = byParent[parent];
            for (ArtHandle child : childrenOf(s, parent))
                if (left.erase(child)) items.emplace_back(child, parent);
            // What the walk did not reach keeps the order the selection gave.
            if (!left.empty())
                for (ArtHandle item : selected)
                    if (left.erase(item)) items.emplace_back(item, parent);
        }
        // For A, B, C, D with B and D selected, "front" handles D first and B second, giving B, D,
        // A, C, with B still above D.
        if (order == "front" || order == "backward") std::reverse(items.begin(), items.end());
        std::int64_t count = 0;
        for (const auto& [item, parent] : items) {
            sdk::Err e = 1;
            if (order == "front") {
                e = art->ReorderArt ? art->ReorderArt(item, sdk::paint_order::inside_on_top, parent) : 1;
            } else if (order == "back") {
                e = art->ReorderArt ? art->ReorderArt(item, sdk::paint_order::inside_at_bottom, parent) : 1;
            } else if (order == "forward") {
                ArtHandle prior = nullptr;
                // The sibling is looked up at each step because earlier moves change it. With B
                // and C selected in A, B, C, D, B passes A, then C finds A above it and passes it
                // too, giving B, C, A, D. With A and B selected neither moves, as A is on top and
                // B sits under a selected item.
                if (!art->GetArtPriorSibling || art->GetArtPriorSibling(item, &prior) != 0 || !prior ||
                    chosen.count(prior))
                    continue;
                e = art->ReorderArt ? art->ReorderArt(item, sdk::paint_order::above, prior) : 1;
            } else if (order == "backward") {
                ArtHandle next = nextSiblingOf(s, item);
                // Items arrive from the bottom up here, so the lowest selected one has already
                // moved down when the one above it looks for its neighbour.
                if (!next || chosen.count(next)) continue;
                e = art->ReorderArt ? art->ReorderArt(item, sdk::paint_order::below, next) : 1;
            } else {
                return throwJsError(ctx, "不支持的叠放命令，可选: front / back / forward / backward");
            }
            // Counts successful moves; items that were blocked or refused by the host are not
            // included in the returned number.
            if (e == 0) ++count;
        }
        return JS_NewInt64(ctx, count);
    });
}

} // namespace tesk::bridge
