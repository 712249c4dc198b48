// What is in the document and what is selected, and building a selection by criteria.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/DocumentSnapshot.h"
#include "doc/DocApiFrame.h"
#include "doc/DocNatives.h"
#include "doc/LayerSpotStyle.h"
#include "doc/PathBuilding.h"

namespace tesk::bridge {

// The number is the length of the list getAllPathArt gathers, so whatever that helper leaves out
// is not counted.
JSValue docCount(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        return JS_NewInt64(ctx, static_cast<std::int64_t>(getAllPathArt(*currentHostSuites()).size()));
    });
}

// The snapshot takes a detour through JSON text, which the script engine parses into its own
// objects. The check here is for the host suites, not for an open document as in the neighbouring
// functions.
JSValue docGetStats(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        HostSuites* s = currentHostSuites();
        if (!s) return throwInternalError(ctx, "Host suites unavailable");
        // Names come from the document; a stray byte must not cost the script its statistics.
        const std::string text =
            buildDocumentSnapshot(*s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return JS_ParseJSON(ctx, text.c_str(), text.size(), "<stats>");
    });
}

JSValue docListLayers(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* l = layerSuite(s);
        if (!l || !artSuite(s)) return throwInternalError(ctx, "Layer / Art suite unavailable");
        JSValue out = JS_NewArray(ctx);
        std::int32_t count = 0;
        if (!l->CountLayers || l->CountLayers(&count) != 0) count = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            sdk::LayerHandle layer = nullptr;
            if (!l->GetNthLayer || l->GetNthLayer(i, &layer) != 0 || !layer) continue;
            // Direct children are counted, not what they contain: a group of fifty paths adds one,
            // and so does a sublayer.
            int artCount = 0;
            for (ArtHandle c = firstChildOf(s, layerGroupOf(s, layer)); c; c = nextSiblingOf(s, c))
                ++artCount;
            JSValue entry = JS_NewObject(ctx);
            setInt(ctx, entry, "index", i);
            setString(ctx, entry, "name", layerTitleText(s, layer));
            setBool(ctx, entry, "visible", layerVisible(s, layer));
            setBool(ctx, entry, "editable", layerEditable(s, layer));
            setInt(ctx, entry, "artCount", artCount);
            JS_SetPropertyUint32(ctx, out, static_cast<std::uint32_t>(i), entry);
        }
        // Entries sit at their layer's index, so a layer that cannot be fetched at the end is a
        // hole too, not a shorter list.
        keepLength(ctx, out, count);
        return out;
    });
}

JSValue docGetSelectionBounds(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        sdk::RealRect b{};
        int count = 0;
        // When the bounds cannot be had the box is reset to zeros, so the script gets a complete
        // object and no exception. A box of zeros therefore does not prove that something sits at
        // the origin.
        if (!getSelectionBoundsPt(currentHostSuites(), &b, &count)) b = sdk::RealRect{0, 0, 0, 0};
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "count", count);
        setNumber(ctx, out, "x", b.left);
        setNumber(ctx, out, "y", b.top);
        setNumber(ctx, out, "leftMm", ptToMm(b.left));
        setNumber(ctx, out, "topMm", ptToMm(b.top));
        setNumber(ctx, out, "rightMm", ptToMm(b.right));
        setNumber(ctx, out, "bottomMm", ptToMm(b.bottom));
        // x, y and the Pt fields are in points, the Mm fields are the same values converted. With
        // left at 72 and right at 216, widthPt is 144 and widthMm 50.8.
        setNumber(ctx, out, "widthPt", std::fabs(b.right - b.left));
        setNumber(ctx, out, "heightPt", std::fabs(b.top - b.bottom));
        setNumber(ctx, out, "widthMm", ptToMm(std::fabs(b.right - b.left)));
        setNumber(ctx, out, "heightMm", ptToMm(std::fabs(b.top - b.bottom)));
        return out;
    });
}

namespace {

// The mask is usually the first child, and that case is settled without asking for the group's
// clipped flag. Otherwise the group has to be flagged as clipped and a later child has to carry
// the mask attribute; an empty group or a failed query gives false.
bool isClipGroupArt(const HostSuites* s, ArtHandle group) {
    ArtHandle first = firstChildOf(s, group);
    if (!first) return false;
    if (hasAttr(s, first, sdk::art_attr::clip_mask)) return true;
    bool clipped = false;
    const auto* g = groupSuite(s);
    if (!g || !g->GetGroupClipped || g->GetGroupClipped(group, &clipped) != 0 || !clipped) return false;
    for (ArtHandle c = nextSiblingOf(s, first); c; c = nextSiblingOf(s, c))
        if (hasAttr(s, c, sdk::art_attr::clip_mask)) return true;
    return false;
}

// children, texts and paths leave nested groups themselves out, while examined includes them.
// Three subgroups with two paths each give 6 children, 6 paths and 9 examined.
struct GroupCounts {
    int children = 0;
    int texts = 0;
    int paths = 0;
    int examined = 0;
};

constexpr int kMaxExaminedChildren = 1200;

// The counts add up in one shared c, so the limit of 1200 applies to the whole tree under a
// selected group and not to each level. Past that limit or 24 levels the numbers are lower bounds,
// and the result does not say so.
void countGroup(const HostSuites* s, ArtHandle group, int depth, GroupCounts& c) {
    if (depth > 24) return;
    for (ArtHandle child = firstChildOf(s, group); child; child = nextSiblingOf(s, child)) {
        // Once the limit is hit inside a nested group, the callers' loops run into the same test
        // and the whole count stops.
        if (c.examined >= kMaxExaminedChildren) return;
        ++c.examined;
        const std::int16_t t = artTypeOr(s, child, sdk::art_type::unknown);
        if (t == sdk::art_type::group) {
            countGroup(s, child, depth + 1, c);
            continue;
        }
        ++c.children;
        if (t == sdk::art_type::text_frame) ++c.texts;
        if (t == sdk::art_type::path || t == sdk::art_type::compound_path) ++c.paths;
    }
}

} // namespace

// Builds one entry for each selected object, in the order of the selection. A failed read does not
// drop the entry: bounds become zeros and flags false, while opacity and stroke width are left
// off.
JSValue docGetSelectionItems(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const ArtList selected = getSelectedArt(*s);
        const auto* a = artSuite(s);
        // A selection of thousands of objects sits on a few layers: each title is read once.
        std::vector<std::pair<sdk::LayerHandle, std::string>> titles;
        // Searches the short list of known layers before it reads a title. The title is returned
        // by value because a later emplace_back may move the stored strings. An object whose layer
        // cannot be found gets an empty name.
        const auto layerName = [&](ArtHandle art) -> std::string {
            sdk::LayerHandle layer = nullptr;
            if (!layerSuite(s) || !a || !a->GetLayerOfArt || a->GetLayerOfArt(art, &layer) != 0 || !layer)
                return {};
            for (const auto& [known, title] : titles)
                if (known == layer) return title;
            titles.emplace_back(layer, layerTitleText(s, layer));
            return titles.back().second;
        };
        JSValue out = JS_NewArray(ctx);
        std::uint32_t index = 0;
        for (ArtHandle art : selected) {
            JSValue item = JS_NewObject(ctx);
            const std::int16_t type = artTypeOr(s, art, sdk::art_type::unknown);
            setInt(ctx, item, "id", artToId(art));
            setInt(ctx, item, "index", index);
            setString(ctx, item, "type", artTypeName(type));
            setString(ctx, item, "name", reportedArtName(s, art));
            setString(ctx, item, "layer", layerName(art));
            sdk::RealRect b{};
            if (!getClipAwareBounds(*s, art, &b, 0)) b = sdk::RealRect{0, 0, 0, 0};
            setNumber(ctx, item, "leftMm", ptToMm(b.left));
            setNumber(ctx, item, "topMm", ptToMm(b.top));
            setNumber(ctx, item, "rightMm", ptToMm(b.right));
            setNumber(ctx, item, "bottomMm", ptToMm(b.bottom));
            setNumber(ctx, item, "widthMm", ptToMm(std::fabs(b.right - b.left)));
            setNumber(ctx, item, "heightMm", ptToMm(std::fabs(b.top - b.bottom)));
            constexpr std::int32_t kShown = sdk::art_attr::hidden | sdk::art_attr::locked;
            std::int32_t attrs = 0;
            if (!a || !a->GetArtUserAttr || a->GetArtUserAttr(art, kShown, &attrs) != 0) attrs = 0;
            setBool(ctx, item, "hidden", (attrs & sdk::art_attr::hidden) != 0);
            setBool(ctx, item, "locked", (attrs & sdk::art_attr::locked) != 0);
            const bool isGroup = type == sdk::art_type::group;
            setBool(ctx, item, "isClipGroup", isGroup && isClipGroupArt(s, art));
            if (isGroup) {
                GroupCounts c;
                countGroup(s, art, 0, c);
                setInt(ctx, item, "childCount", c.children);
                setInt(ctx, item, "textCount", c.texts);
                setInt(ctx, item, "pathCount", c.paths);
            }
            if (const auto* blend = blendSuite(s)) {
                sdk::Real opacity = 0;
                // The host's fraction becomes a percentage, 0.35 turning into 35.
                if (blend->GetOpacity && blend->GetOpacity(art, &opacity) == 0)
                    setNumber(ctx, item, "opacity", opacity * 100.0);
            }
            if (type == sdk::art_type::path && styleSuite(s)) {
                sdk::PathStyle st;
                // A path without stroke paint reports 0, even if its style still holds a width, so
                // the number tells what is painted. Compound paths and other types do not get the
                // property.
                if (readPathStyle(s, art, st))
                    setNumber(ctx, item, "strokeWidthPt", st.strokePaint ? st.stroke.width : 0.0);
            }
            JS_SetPropertyUint32(ctx, out, index++, item);
        }
        return out;
    });
}

namespace {

// The criteria plus the running counts of one call. An empty string means no restriction, sizes
// are in millimetres, and 1e9 stands in for no upper limit. matched and scanned add up over the
// layers visited.
struct Query {
    std::string layer, spotName, type, nameContains;
    double minW = 0, maxW = 1e9, minH = 0, maxH = 1e9;
    bool sizeGiven = false;
    sdk::CustomColorHandle spot = nullptr;
    bool descend = false;
    int matched = 0;
    int scanned = 0;
};

// Tests one object and selects it when it passes every criterion that was given. A locked or
// hidden group returns before the descent, so its contents are not considered either.
void visitCandidate(const HostSuites* s, ArtHandle art, int depth, Query& q) {
    if (depth > 24) return;
    if (hasAttr(s, art, sdk::art_attr::locked) || hasAttr(s, art, sdk::art_attr::hidden)) return;
    std::int16_t type = 0;
    if (!artType(s, art, type)) return;
    // When descending, a group is a container and no candidate: its members are tested one by one
    // and the group is neither scanned nor selected.
    if (q.descend && type == sdk::art_type::group) {
        ArtHandle c = firstChildOf(s, art);
        while (c) {
            ArtHandle next = nextSiblingOf(s, c);
            visitCandidate(s, c, depth + 1, q);
            c = next;
        }
        return;
    }
    ++q.scanned;
    if (!q.type.empty() && q.type != artTypeName(type)) return;
    // The name test looks for a part of the name and is case-sensitive, while the type above has
    // to match in full.
    if (!q.nameContains.empty() && reportedArtName(s, art).find(q.nameContains) == std::string::npos) return;
    // The bounds are read just when a size was asked for, so an object without bounds can still
    // match other queries but fails this one. The limits are inclusive: with minWidthMm 10, a
    // width of exactly 10 passes.
    if (q.sizeGiven) {
        sdk::RealRect b{};
        if (!getClipAwareBounds(*s, art, &b, 0)) return;
        const double w = ptToMm(std::fabs(b.right - b.left));
        const double h = ptToMm(std::fabs(b.top - b.bottom));
        if (w < q.minW || w > q.maxW || h < q.minH || h > q.maxH) return;
    }
    if (q.spot && !artUsesCustomColor(s, art, q.spot, 0)) return;
    // matched counts what the host agreed to select, so an object that met the criteria but was
    // refused is missing from it.
    if (setAttr(s, art, sdk::art_attr::selected, true)) ++q.matched;
}

// The objects of one layer that shows and is editable, its sublayers walked as layers of their
// own, so nothing of a locked or hidden sublayer gets selected. `named`: this layer or one around
// it is the layer the query names (or the query names none).
void visitLayer(const HostSuites* s, sdk::LayerHandle layer, int depth, bool named, Query& q) {
    if (depth > 24 || !layerVisible(s, layer) || !layerEditable(s, layer)) return;
    // Once true it stays true further down. With a sublayer Lines inside Cut, a query for Cut
    // selects in both, while a query for Lines passes through Cut and selects in Lines alone.
    named = named || layerTitleText(s, layer) == q.layer;
    ArtHandle art = firstChildOf(s, layerGroupOf(s, layer));
    while (art) {
        // The next object is taken before the visit, so the walk keeps its place in the layer
        // whatever selecting the current one does to the tree.
        ArtHandle next = nextSiblingOf(s, art);
        // Sublayers are entered even when this layer is not the named one, since the named layer
        // may lie deeper.
        if (isLayerGroupArt(*s, art)) {
            if (sdk::LayerHandle sub = sublayerOfArt(*s, art)) visitLayer(s, sub, depth + 1, named, q);
        } else if (named) {
            visitCandidate(s, art, 0, q);
        }
        art = next;
    }
}

JSValue queryResult(JSContext* ctx, int matched, int scanned) {
    JSValue out = JS_NewObject(ctx);
    setInt(ctx, out, "matched", matched);
    setInt(ctx, out, "scanned", scanned);
    return out;
}

} // namespace

JSValue docSelectByQuery(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsObject(argv[0]))
            return throwTypeError(ctx, "selectByQuery(query) requires a query object");
        HostSuites* s = currentHostSuites();
        const auto* l = layerSuite(s);
        const auto* m = matchingSuite(s);
        if (!l || !artSuite(s) || !m)
            return throwInternalError(ctx, "Layer / Art / MatchingArt suite unavailable");

        JSValueConst o = argv[0];
        Query q;
        q.layer = getOptString(ctx, o, "layer", "");
        q.spotName = getOptString(ctx, o, "spotColor", "");
        q.type = getOptString(ctx, o, "type", "");
        q.nameContains = getOptString(ctx, o, "nameContains", "");
        // Presence decides, not the value: minWidthMm given as 0 filters nobody out by width but
        // still makes objects without bounds fail.
        for (const char* key : {"minWidthMm", "maxWidthMm", "minHeightMm", "maxHeightMm"})
            if (hasDefinedProp(ctx, o, key)) q.sizeGiven = true;
        q.minW = getOptNumber(ctx, o, "minWidthMm", 0);
        q.maxW = getOptNumber(ctx, o, "maxWidthMm", 1e9);
        q.minH = getOptNumber(ctx, o, "minHeightMm", 0);
        q.maxH = getOptNumber(ctx, o, "maxHeightMm", 1e9);

        if (!q.spotName.empty() && customColorSuite(s)) {
            q.spot = findCustomColor(s, q.spotName);
            // A spot colour the document does not have cannot match, so the walk is skipped. The
            // old selection is still cleared, as it is for a query that finds nothing.
            if (!q.spot) {
                if (m->DeselectAll) m->DeselectAll();
                return queryResult(ctx, 0, 0);
            }
        }
        // The query replaces the selection. Without this step, objects selected earlier would stay
        // selected and be missing from matched.
        if (m->DeselectAll) m->DeselectAll();
        // Groups are opened when the query is about their members: for type path, or for a spot
        // colour without a type. For type group, or with neither given, a group is itself the
        // candidate and is selected as a whole.
        q.descend = (!q.type.empty() && q.type != "group") || (q.spot && q.type != "group");

        std::int32_t count = 0;
        if (!l->CountLayers || l->CountLayers(&count) != 0) count = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            sdk::LayerHandle layer = nullptr;
            if (!l->GetNthLayer || l->GetNthLayer(i, &layer) != 0 || !layer) continue;
            visitLayer(s, layer, 0, q.layer.empty(), q);
        }
        return queryResult(ctx, q.matched, q.scanned);
    });
}

JSValue docClearSelection(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        const auto* m = matchingSuite(currentHostSuites());
        if (!m) return throwInternalError(ctx, "MatchingArt suite unavailable");
        // Returns whether the host reported success, not whether something had been selected.
        return JS_NewBool(ctx, m->DeselectAll && m->DeselectAll() == 0);
    });
}

// Works through the list getSelectedArt returned before the first deletion. An object that cannot
// be disposed of is passed over and the loop goes on, so the returned number can be lower than the
// size of the selection.
JSValue docDeleteSelected(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* a = artSuite(s);
        if (!a) return throwInternalError(ctx, "Art suite unavailable");
        int deleted = 0;
        for (ArtHandle art : getSelectedArt(*s))
            if (disposeArt(s, art)) ++deleted;
        return JS_NewInt32(ctx, deleted);
    });
}

} // namespace tesk::bridge
