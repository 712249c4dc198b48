// The object tree of the selection (or of the visible layers) as node objects and as an indented
// text that the agent hands to the model as the scene tree.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "doc/DocNatives.h"
#include "doc/StructureApi.h"

namespace tesk::bridge {
namespace {

// A sublayer met among a layer's objects is listed as a group; a hidden one holds nothing the
// designer sees, so it stays out like a hidden top-level layer.
bool isHiddenSublayer(const HostSuites* s, ArtHandle art) {
    // Ordinary art has no sublayer and gives null here, which counts as not hidden.
    const sdk::LayerHandle layer = sublayerOfArt(*s, art);
    return layer && !layerVisible(s, layer);
}

// Walks depth first and writes each object twice in the same visit: as a line of text and as an
// element of nodes. counter is both the number of nodes written and the next array index, so the
// two outputs stay in step. The caller must set ctx, s and nodes before the first visit.
struct TreeWalk {
    JSContext* ctx = nullptr;
    const HostSuites* s = nullptr;
    int maxDepth = 6;
    int maxNodes = 80;
    bool includeStyle = true;
    JSValue nodes = JS_UNDEFINED;
    std::ostringstream text;
    int counter = 0;
    int total = 0;
    bool truncated = false;

    void visit(ArtHandle art, std::int32_t parentId, int depth, int zIndex) {
        if (!art) return;
        // The flag is raised only when one more object turns up after the limit. With maxNodes 80,
        // a tree of exactly 80 objects is complete and not truncated; the 81st sets the flag and
        // is not listed.
        if (counter >= maxNodes) {
            truncated = true;
            return;
        }
        // Counted after the limit check, so on a truncated walk the total covers the listed nodes
        // and not the whole tree.
        ++total;
        const std::int16_t type = artTypeOr(s, art, 0);
        const std::int32_t id = artToId(art);
        const std::string name = userArtName(s, art);
        const std::string layer = layerSuite(s) ? layerTitleOfArt(s, art) : std::string();
        bool hidden = false, locked = false, clipMask = false;
        if (const auto* a = artSuite(s); a && a->GetArtUserAttr) {
            std::int32_t attr = 0;
            const std::int32_t which =
                sdk::art_attr::hidden | sdk::art_attr::locked | sdk::art_attr::clip_mask;
            // If the attributes cannot be read, all three flags stay false and the object is
            // listed as visible and unlocked.
            if (a->GetArtUserAttr(art, which, &attr) == 0) {
                hidden = attr & sdk::art_attr::hidden;
                locked = attr & sdk::art_attr::locked;
                clipMask = attr & sdk::art_attr::clip_mask;
            }
        }
        // A mask can be found only for a group, and finding one is what makes the group a clip
        // group in both outputs.
        ArtHandle mask = type == sdk::art_type::group ? findClipMask(*s, art) : nullptr;
        sdk::RealRect b{};
        // Without bounds the text still shows a size, 0x0mm, while the node leaves out its
        // position and size fields.
        const bool hasBounds = getClipAwareBounds(*s, art, &b, 0);
        const double wMm = hasBounds ? roundTo2(ptToMm(std::fabs(b.right - b.left))) : 0;
        const double hMm = hasBounds ? roundTo2(ptToMm(std::fabs(b.top - b.bottom))) : 0;
        PathStyleSummary style;
        const bool styled =
            includeStyle && (type == sdk::art_type::path || type == sdk::art_type::compound_path);
        // The text and fill kind are enough for the tree, so the colour details are not asked for.
        if (styled) style = describePathStyle(s, art, false);

        for (int i = 0; i < depth; ++i)
            text << "  ";
        if (depth > 0) text << "|- ";
        // A clip group wins over a clip mask, and both replace the type name. The node's "type"
        // field keeps the plain type name and carries these roles in separate flags.
        const char* label = mask ? "ClipGroup" : clipMask ? "ClipMask" : artTypeName(type);
        // A finished root line reads, for example, [ClipGroup#7] "card" (90x54mm,
        // hiddenMarginMm=[L:3 T:3 R:3 B:3]): the size is that of the clip-aware bounds, and the
        // content reaches 3 mm further on each side.
        text << '[' << label << '#' << id << ']';
        if (!name.empty()) text << " \"" << name << '"';
        text << " (" << wMm << 'x' << hMm << "mm";
        if (!style.summary.empty()) text << ", " << style.summary;
        if (hidden) text << ", HIDDEN";
        if (locked) text << ", LOCKED";
        if (mask) {
            sdk::RealRect clip{}, content{};
            // Margins need both boxes; if either cannot be had, the line simply goes without them.
            if (getClipAwareBounds(*s, mask, &clip, 0) && getContentBoundsIgnoringClip(s, art, &content, 0)) {
                const HiddenMargins m = hiddenMarginsMm(clip, content);
                text << ", hiddenMarginMm=[L:" << m.left << " T:" << m.top << " R:" << m.right
                     << " B:" << m.bottom << ']';
            }
        }
        text << ")\n";

        JSValue node = JS_NewObject(ctx);
        setInt(ctx, node, "id", id);
        setInt(ctx, node, "parentId", parentId);
        setInt(ctx, node, "zIndex", zIndex);
        setInt(ctx, node, "depth", depth);
        setString(ctx, node, "type", artTypeName(type));
        setString(ctx, node, "name", name);
        setString(ctx, node, "layer", layer);
        setBool(ctx, node, "isClipGroup", mask != nullptr);
        setBool(ctx, node, "isClippingMask", clipMask);
        setBool(ctx, node, "hidden", hidden);
        setBool(ctx, node, "locked", locked);
        if (hasBounds) {
            setNumber(ctx, node, "leftMm", roundTo2(ptToMm(b.left)));
            setNumber(ctx, node, "topMm", roundTo2(ptToMm(b.top)));
            setNumber(ctx, node, "rightMm", roundTo2(ptToMm(b.right)));
            setNumber(ctx, node, "bottomMm", roundTo2(ptToMm(b.bottom)));
            setNumber(ctx, node, "widthMm", wMm);
            setNumber(ctx, node, "heightMm", hMm);
        }
        if (!style.summary.empty()) {
            setString(ctx, node, "styleSummary", style.summary);
            setString(ctx, node, "fillKind", style.fillKind);
        }
        // The array takes over node, so it must not be freed or used after this. Adding it before
        // the children are visited puts a parent at a lower index than its descendants.
        JS_SetPropertyUint32(ctx, nodes, static_cast<std::uint32_t>(counter), node);
        ++counter;

        // Roots have depth 0, so maxDepth 1 lists the roots and their direct children. The
        // contents of a compound path are listed like those of a group.
        if (depth < maxDepth && (type == sdk::art_type::group || type == sdk::art_type::compound_path)) {
            int z = 0;
            for (ArtHandle c = firstChildOf(s, art); c && !truncated; c = nextSiblingOf(s, c)) {
                // The place is taken before the visibility test, so a hidden sublayer still uses
                // up a number: with one between two paths, the paths get zIndex 0 and 2.
                const int place = z++;
                if (!isHiddenSublayer(s, c)) visit(c, id, depth + 1, place);
            }
        }
    }
};

} // namespace

// Collects the roots, measures them, then walks them with one shared TreeWalk, so the node limit
// applies to the whole result and not to each root.
JSValue docInspectTree(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireDocumentAndArtSuite(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        // Anything but an object is treated as no options, and every default applies.
        JSValueConst o = argc >= 1 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        const bool selectedOnly = getOptBool(ctx, o, "selectedOnly", true);
        // Out-of-range limits are pulled in, not refused: maxDepth 0 becomes 1 and 50 becomes 16,
        // while maxNodes 1000 becomes 300.
        const int maxDepth = std::clamp(getOptInt32(ctx, o, "maxDepth", 6), 1, 16);
        const int maxNodes = std::clamp(getOptInt32(ctx, o, "maxNodes", 80), 1, 300);
        const bool includeStyle = getOptBool(ctx, o, "includeStyle", true);

        ArtList roots;
        if (selectedOnly) {
            roots = getSelectedArt(*s);
        } else if (const auto* l = layerSuite(s)) {
            std::int32_t count = 0;
            if (!l->CountLayers || l->CountLayers(&count) != 0) count = 0;
            for (std::int32_t i = 0; i < count; ++i) {
                sdk::LayerHandle layer = nullptr;
                if (!l->GetNthLayer || l->GetNthLayer(i, &layer) != 0 || !layer) continue;
                if (!layerVisible(s, layer)) continue;
                // The roots are the objects on a layer, not the layer itself. Hidden sublayers are
                // removed before numbering, so a root's zIndex is its index in this list.
                for (ArtHandle c : childrenOf(s, layerGroupOf(s, layer)))
                    if (!isHiddenSublayer(s, c)) roots.push_back(c);
            }
        }
        // Measured over all roots before the walk, so rootBoundsMm and rootCount also cover roots
        // that the node limit keeps out of the tree.
        sdk::RealRect rootBounds{};
        bool anyBounds = false;
        for (ArtHandle r : roots) {
            sdk::RealRect b{};
            if (getClipAwareBounds(*s, r, &b, 0)) unionInto(rootBounds, anyBounds, b);
        }

        TreeWalk walk;
        walk.ctx = ctx;
        walk.s = s;
        walk.maxDepth = maxDepth;
        walk.maxNodes = maxNodes;
        walk.includeStyle = includeStyle;
        walk.nodes = JS_NewArray(ctx);
        for (std::size_t i = 0; i < roots.size() && !walk.truncated; ++i)
            walk.visit(roots[i], 0, 0, static_cast<int>(i));

        JSValue out = JS_NewObject(ctx);
        setBool(ctx, out, "selectedOnly", selectedOnly);
        setInt(ctx, out, "rootCount", static_cast<std::int64_t>(roots.size()));
        if (anyBounds) setProp(ctx, out, "rootBoundsMm", makeBoundsMmObject(ctx, rootBounds));
        setInt(ctx, out, "totalNodes", walk.total);
        setBool(ctx, out, "truncated", walk.truncated);
        setString(ctx, out, "treeText", walk.text.str());
        setProp(ctx, out, "nodes", walk.nodes);
        return out;
    });
}

} // namespace tesk::bridge
