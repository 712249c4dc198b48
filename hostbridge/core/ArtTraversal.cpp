/*
 * Walks the host's art tree through its suites and answers what other code asks about it: which
 * objects exist, which are selected or visible, and how large they look. Each query is checked for
 * a missing function and an error code before its result is used. Lists come either from the
 * host's matching call, whose memory is copied and released here, or from walking layers and then
 * siblings. The selection passes through reduceToTopLevel, which relies on isLayerGroupArt to tell
 * layers from real objects. Recursive and ancestor walks have a depth limit, so a very deep tree
 * still ends.
 */
#include "core/ArtTraversal.h"

#include "core/HostSuites.h"
#include "core/UnicodeString.h"

#include <tesk/sdk/art_suite.h>
#include <tesk/sdk/document_suite.h>
#include <tesk/sdk/layer_suite.h>
#include <tesk/sdk/matching_art_suite.h>
#include <tesk/sdk/path_suite.h>

#include <algorithm>
#include <unordered_set>

namespace tesk::bridge {
namespace {

const sdk::ArtSuite* artSuite(const HostSuites& s) {
    return s.get<sdk::ArtSuite>(HostSuites::Art);
}

bool artType(const sdk::ArtSuite* art, ArtHandle a, std::int16_t& type) {
    return art->GetArtType && art->GetArtType(a, &type) == 0;
}

ArtHandle firstChild(const sdk::ArtSuite* art, ArtHandle a) {
    ArtHandle child = nullptr;
    if (!art->GetArtFirstChild || art->GetArtFirstChild(a, &child) != 0) return nullptr;
    return child;
}

ArtHandle nextSibling(const sdk::ArtSuite* art, ArtHandle a) {
    ArtHandle sibling = nullptr;
    if (!art->GetArtSibling || art->GetArtSibling(a, &sibling) != 0) return nullptr;
    return sibling;
}

// One bit serves both as the question to the host and as the test of its answer. A failed query
// reads as "not set".
bool hasAttr(const sdk::ArtSuite* art, ArtHandle a, std::int32_t bit) {
    std::int32_t attr = 0;
    return art->GetArtUserAttr && art->GetArtUserAttr(a, bit, &attr) == 0 && (attr & bit) != 0;
}

// Coordinates grow upwards, so top takes the larger value and bottom the smaller. The first
// rectangle is copied whole, because joining it with a zeroed one would pull the origin into the
// result.
void unite(Rect& acc, bool& have, const Rect& r) {
    if (!have) {
        acc = r;
        have = true;
        return;
    }
    acc.left = std::min(acc.left, r.left);
    acc.top = std::max(acc.top, r.top);
    acc.right = std::max(acc.right, r.right);
    acc.bottom = std::min(acc.bottom, r.bottom);
}

// Takes an art list from the host and always gives the memory back.
class HandleList {
public:
    // The memory suite must outlive this object, since the destructor frees the list through it.
    HandleList(const sdk::MdMemorySuite* memory) : memory_(memory) {}
    ~HandleList() {
        if (list_ && memory_ && memory_->DisposeHandle) memory_->DisposeHandle(list_);
    }
    // The host writes the list's address here and its length through count(); both belong to the
    // same call.
    ArtHandle*** slot() { return &list_; }
    std::int32_t* count() { return &count_; }
    // Copies the handles out, so the result stays usable after the destructor has given the host's
    // block back.
    ArtList take() const {
        ArtList out;
        if (!list_ || !*list_ || count_ <= 0) return out;
        out.assign(*list_, *list_ + count_);
        return out;
    }

private:
    const sdk::MdMemorySuite* memory_;
    ArtHandle** list_ = nullptr;
    std::int32_t count_ = 0;
};

// `whichAttr` names the attribute bits to compare and `attr` the values they must have; 0 and 0
// filter by type alone. `ok` tells a document without matches from a failed call, as both return
// an empty list.
ArtList matching(const HostSuites& s, std::int16_t type, std::int32_t whichAttr, std::int32_t attr,
                 bool& ok) {
    ok = false;
    const auto* m = s.get<sdk::MatchingArtSuite>(HostSuites::MatchingArt);
    const auto* mem = s.get<sdk::MdMemorySuite>(HostSuites::MdMemory);
    // Without the memory suite the host's list could not be released, so it is not asked for at
    // all.
    if (!m || !mem || !m->GetMatchingArt) return {};
    const sdk::MatchingArtSpec spec{type, whichAttr, attr};
    HandleList list(mem);
    if (m->GetMatchingArt(&spec, 1, list.slot(), list.count()) != 0) return {};
    ok = true;
    return list.take();
}

// Turns a selected layer group into the objects selected inside it, going down through nested
// layer groups. Art that is no layer group is taken as it is, without looking at its children.
void visitSelectedTopLevel(const HostSuites& s, ArtHandle a, int depth, ArtList& out) {
    if (depth > kMaxBoundsDepth) return;
    if (!isLayerGroupArt(s, a)) {
        out.push_back(a);
        return;
    }
    const sdk::ArtSuite* art = artSuite(s);
    for (ArtHandle child = firstChild(art, a); child; child = nextSibling(art, child)) {
        if (isLayerGroupArt(s, child)) {
            visitSelectedTopLevel(s, child, depth + 1, out);
            continue;
        }
        constexpr std::int32_t mask = sdk::art_attr::selected | sdk::art_attr::locked | sdk::art_attr::hidden;
        std::int32_t attr = 0;
        // All three bits are asked for together, and only "selected" may be set: a child that is
        // selected and locked gives a different masked value and is left out.
        if (art->GetArtUserAttr && art->GetArtUserAttr(child, mask, &attr) == 0 &&
            (attr & mask) == sdk::art_attr::selected)
            out.push_back(child);
    }
}

} // namespace

const char* artTypeName(std::int16_t type) {
    switch (type) {
    case 1:
        return "group";
    case 2:
        return "path";
    case 3:
        return "compoundPath";
    case 7:
        return "placed";
    case 9:
        return "raster";
    case 10:
        return "plugin";
    case 11:
        return "mesh";
    case 12:
        return "text";
    case 13:
        return "symbol";
    default:
        return "other";
    }
}

bool isHiddenOrGuide(const HostSuites& s, ArtHandle a) {
    const sdk::ArtSuite* art = artSuite(s);
    // Without a suite or an object the answer is true, so a walk that skips hidden art skips this
    // too. An unreadable type further down answers false instead.
    if (!art || !a) return true;
    if (hasAttr(art, a, sdk::art_attr::hidden)) return true;
    std::int16_t type = 0;
    if (!artType(art, a, type)) return false;
    if (type == sdk::art_type::group) {
        // A hidden sublayer shows nothing, though its own art carries no hidden attribute.
        const auto* layers = s.get<sdk::LayerSuite>(HostSuites::Layer);
        // Only a group can stand for a sublayer, so the layer lookup is spared for other types. An
        // ordinary group gives null here and counts as visible.
        const sdk::LayerHandle sublayer = layers ? sublayerOfArt(s, a) : nullptr;
        bool visible = true;
        return sublayer && layers->GetLayerVisible && layers->GetLayerVisible(sublayer, &visible) == 0 &&
               !visible;
    }
    if (type != sdk::art_type::path) return false;
    const auto* path = s.get<sdk::PathSuite>(HostSuites::Path);
    bool guide = false;
    return path && path->GetPathIsGuide && path->GetPathIsGuide(a, &guide) == 0 && guide;
}

// Returns the child that clips the group, or null when the art is no group or has no mask.
ArtHandle findClipMask(const HostSuites& s, ArtHandle a) {
    const sdk::ArtSuite* art = artSuite(s);
    if (!art || !a) return nullptr;
    std::int16_t type = 0;
    if (!artType(art, a, type) || type != sdk::art_type::group) return nullptr;
    bool clipped = false;
    const auto* group = s.get<sdk::GroupSuite>(HostSuites::Group);
    if (!group || !group->GetGroupClipped || group->GetGroupClipped(a, &clipped) != 0) clipped = false;
    for (ArtHandle child = firstChild(art, a); child; child = nextSibling(art, child)) {
        if (hasAttr(art, child, sdk::art_attr::clip_mask)) return child;
        // In a group not reported as clipped, only the first child is tested for the mask
        // attribute. A clipped group is searched to its end, since the mask may lie further down.
        if (!clipped) return nullptr;
    }
    return nullptr;
}

// Measures what is seen of an object: for a group the union of its visible children, cut to the
// clip mask. Callers start at depth 0. `out` is written only when the result is true.
bool getClipAwareBounds(const HostSuites& s, ArtHandle a, Rect* out, int depth) {
    const sdk::ArtSuite* art = artSuite(s);
    if (!art || !a || !out || depth > kMaxBoundsDepth) return false;
    // The object asked about at depth 0 is measured even when hidden or a guide; below it, such
    // art adds nothing to the bounds.
    if (depth >= 1 && isHiddenOrGuide(s, a)) return false;
    std::int16_t type = 0;
    if (!artType(art, a, type)) return false;

    if (type == sdk::art_type::group) {
        const ArtHandle mask = findClipMask(s, a);
        Rect children{};
        bool haveChildren = false;
        for (ArtHandle child = firstChild(art, a); child; child = nextSibling(art, child)) {
            // The mask limits the content and is no part of it, so it stays out of the union.
            if (child == mask) continue;
            Rect r{};
            if (getClipAwareBounds(s, child, &r, depth + 1)) unite(children, haveChildren, r);
        }
        if (mask) {
            Rect maskRect{};
            const bool haveMask = getClipAwareBounds(s, mask, &maskRect, depth + 1);
            if (haveMask) {
                if (haveChildren) {
                    const Rect overlap{
                        std::max(maskRect.left, children.left), std::min(maskRect.top, children.top),
                        std::min(maskRect.right, children.right), std::max(maskRect.bottom, children.bottom)};
                    // With a mask of left 0, top 100, right 100, bottom 0 and children of left 50,
                    // top 150, right 200, bottom 50, the overlap is left 50, top 100, right 100,
                    // bottom 50. Children wholly outside the mask give left >= right or bottom >=
                    // top, and the mask's own rectangle is the answer.
                    if (overlap.left < overlap.right && overlap.bottom < overlap.top) {
                        *out = overlap;
                        return true;
                    }
                }
                *out = maskRect;
                return true;
            }
            // A mask that cannot be measured, for example a hidden one, leaves the children's
            // union uncut.
            if (haveChildren) {
                *out = children;
                return true;
            }
        } else if (haveChildren) {
            *out = children;
            return true;
        }
    }

    // Reached by art that is no group, and by groups where neither mask nor children gave bounds.
    // A group at depth 24 ends here too, because its children exceed the depth limit.
    Rect r{};
    if (!art->GetArtBounds || art->GetArtBounds(a, &r) != 0) return false;
    // Orders the edges so that left <= right and bottom <= top, which unite() and the overlap test
    // depend on.
    out->left = std::min(r.left, r.right);
    out->right = std::max(r.left, r.right);
    out->top = std::max(r.top, r.bottom);
    out->bottom = std::min(r.top, r.bottom);
    return true;
}

ArtList getAllPathArt(const HostSuites& s) {
    return getAllArtOfType(s, sdk::art_type::path);
}

ArtList getAllArtOfType(const HostSuites& s, std::int16_t type) {
    bool ok = false;
    return matching(s, type, 0, 0, ok);
}

// Tries three sources in turn and returns the first that leaves something after reduction: art
// selected at top level, then the host's selection list, then selected leaves. Changing the order
// changes which objects a partly selected group yields.
ArtList getSelectedArt(const HostSuites& s) {
    const auto* m = s.get<sdk::MatchingArtSuite>(HostSuites::MatchingArt);
    const auto* mem = s.get<sdk::MdMemorySuite>(HostSuites::MdMemory);
    const sdk::ArtSuite* art = artSuite(s);
    if (!m || !mem || !art) return {};

    bool ok = false;
    {
        ArtList taken;
        // The host may list a layer's group here; visitSelectedTopLevel replaces it with the
        // selected objects inside.
        for (ArtHandle a : matching(s, sdk::art_type::any, sdk::art_attr::selected_top_level,
                                    sdk::art_attr::selected_top_level, ok))
            if (a) visitSelectedTopLevel(s, a, 0, taken);
        ArtList reduced = reduceToTopLevel(s, taken);
        if (!reduced.empty()) return reduced;
    }
    if (m->GetSelectedArt) {
        ArtList taken;
        HandleList list(mem);
        if (m->GetSelectedArt(list.slot(), list.count()) == 0) {
            for (ArtHandle a : list.take()) {
                if (!a || isLayerGroupArt(s, a)) continue;
                std::int32_t attr = 0;
                if (!art->GetArtUserAttr || art->GetArtUserAttr(a, sdk::art_attr::fully_selected, &attr) != 0)
                    continue;
                // Art that is only partly selected is dropped here, so a group with one selected
                // child does not stand for the whole group.
                if (attr & sdk::art_attr::fully_selected) taken.push_back(a);
            }
        }
        ArtList reduced = reduceToTopLevel(s, taken);
        if (!reduced.empty()) return reduced;
    }
    // Last resort: the single selected pieces, such as one path inside a group that is not itself
    // selected.
    return reduceToTopLevel(s, matching(s, sdk::art_type::any, sdk::art_attr::selected_leaves,
                                        sdk::art_attr::selected_leaves, ok));
}

bool isLayerGroupArt(const HostSuites& s, ArtHandle a) {
    const sdk::ArtSuite* art = artSuite(s);
    if (!art || !a) return false;
    ArtHandle parent = nullptr;
    // Art without a readable parent counts as a layer's group, so the selection and layer walks
    // never hand it out as an object.
    if (!art->GetArtParent || art->GetArtParent(a, &parent) != 0 || !parent) return true;
    bool layerGroup = false;
    if (!art->IsArtLayerGroup || art->IsArtLayerGroup(a, &layerGroup) != 0) return false;
    return layerGroup;
}

sdk::LayerHandle sublayerOfArt(const HostSuites& s, ArtHandle a) {
    const sdk::ArtSuite* art = artSuite(s);
    // The host names a layer for ordinary art as well, the one containing it. The group test comes
    // first so that such art gives null.
    if (!art || !art->GetLayerOfArt || !isLayerGroupArt(s, a)) return nullptr;
    sdk::LayerHandle layer = nullptr;
    return art->GetLayerOfArt(a, &layer) == 0 ? layer : nullptr;
}

// Drops nulls, duplicates, layer groups and anything whose ancestor is also in the list, keeping
// the order of the rest.
ArtList reduceToTopLevel(const HostSuites& s, const ArtList& list) {
    const sdk::ArtSuite* art = artSuite(s);
    if (!art || list.empty()) return {};
    ArtList firstPass;
    std::unordered_set<ArtHandle> kept;
    for (ArtHandle a : list) {
        if (!a) continue;
        ArtHandle parent = nullptr;
        if (!art->GetArtParent || art->GetArtParent(a, &parent) != 0 || !parent) continue;
        if (isLayerGroupArt(s, a)) continue;
        if (!kept.insert(a).second) continue;
        firstPass.push_back(a);
    }
    // A second pass is needed because a child may be listed before its group: for path, group,
    // both are kept at first, and only now is the path found to have its parent in `kept`.
    ArtList out;
    for (ArtHandle a : firstPass) {
        bool nested = false;
        ArtHandle current = a;
        for (int level = 0; level < kMaxAncestorWalk; ++level) {
            ArtHandle parent = nullptr;
            // The function pointer needs no test here: without GetArtParent the first pass keeps
            // nothing and this loop does not run.
            if (art->GetArtParent(current, &parent) != 0 || !parent) break;
            if (kept.count(parent)) {
                nested = true;
                break;
            }
            current = parent;
        }
        if (!nested) out.push_back(a);
    }
    return out;
}

// Follows the host's layer chain, or counts by index when no chain can be started. On false, `out`
// still holds the layers found so far.
bool listAllLayers(const HostSuites& s, LayerList& out) {
    const auto* layers = s.get<sdk::LayerSuite>(HostSuites::Layer);
    if (!layers) return false;
    sdk::LayerHandle first = nullptr;
    if (layers->GetFirstLayer && layers->GetNextLayer && layers->GetFirstLayer(&first) == 0 && first) {
        std::unordered_set<sdk::LayerHandle> seen;
        std::size_t appended = 0;
        for (sdk::LayerHandle layer = first; layer;) {
            // A repeated layer means the chain runs in a circle. Exactly 4096 layers still
            // succeed; a 4097th gives false. `appended` is counted apart from `out`, which may
            // hold earlier entries.
            if (appended == kMaxLayers || !seen.insert(layer).second) return false;
            out.push_back(layer);
            ++appended;
            sdk::LayerHandle next = nullptr;
            if (layers->GetNextLayer(layer, &next) != 0) return false;
            layer = next;
        }
        return true;
    }
    std::int32_t count = 0;
    if (!layers->CountLayers || !layers->GetNthLayer || layers->CountLayers(&count) != 0) return false;
    bool all = true;
    for (std::int32_t i = 0; i < count; ++i) {
        sdk::LayerHandle layer = nullptr;
        if (layers->GetNthLayer(i, &layer) == 0 && layer)
            out.push_back(layer);
        else
            all = false;
    }
    return all;
}

bool layerTitle(const HostSuites& s, sdk::LayerHandle layer, std::string& out) {
    const auto* layers = s.get<sdk::LayerSuite>(HostSuites::Layer);
    if (!layers || !layers->GetLayerTitle || !layer) return false;
    // The string must exist before the call, as the host writes the title into it. `out` is
    // untouched on failure.
    UnicodeString title = UnicodeString::makeEmpty();
    if (!title || layers->GetLayerTitle(layer, title.handle()) != 0) return false;
    out = unicodeToUtf8(title.handle());
    return true;
}

void collectLayerArt(const HostSuites& s, bool includeHidden, bool includeLocked,
                     const std::string& wantedTitle, ArtList& out) {
    forEachLayerArt(s, includeHidden, includeLocked, wantedTitle, [&](ArtHandle a) {
        out.push_back(a);
        return true;
    });
}

// Both flags judge layers only; an object's own hidden or locked attribute is not looked at here.
// When the layer list is incomplete, the layers that were found are still walked.
void forEachLayerArt(const HostSuites& s, bool includeHidden, bool includeLocked,
                     const std::string& wantedTitle, const std::function<bool(ArtHandle)>& visit) {
    const auto* layers = s.get<sdk::LayerSuite>(HostSuites::Layer);
    const sdk::ArtSuite* art = artSuite(s);
    if (!layers || !art) return;
    LayerList all;
    listAllLayers(s, all);
    std::unordered_set<ArtHandle> appended;
    for (sdk::LayerHandle layer : all) {
        bool visible = true;
        bool editable = true;
        sdk::LayerHandle current = layer;
        // A layer is visible and editable only if all its ancestors are, so a visible sublayer in
        // a hidden layer counts as hidden. The climb stops early once both answers are no.
        for (int level = 0; level < kMaxAncestorWalk && current; ++level) {
            bool flag = true;
            if (layers->GetLayerVisible && layers->GetLayerVisible(current, &flag) == 0 && !flag)
                visible = false;
            flag = true;
            if (layers->GetLayerEditable && layers->GetLayerEditable(current, &flag) == 0 && !flag)
                editable = false;
            if (!visible && !editable) break;
            sdk::LayerHandle parent = nullptr;
            // A layer named as its own parent ends the climb like a missing parent.
            if (!layers->GetLayerParent || layers->GetLayerParent(current, &parent) != 0 || !parent ||
                parent == current)
                break;
            current = parent;
        }
        if (!visible && !includeHidden) continue;
        if (!editable && !includeLocked) continue;
        if (!wantedTitle.empty()) {
            std::string title;
            // The title must match exactly, and a layer whose title cannot be read is left out
            // when one is asked for.
            if (!layerTitle(s, layer, title) || title != wantedTitle) continue;
        }
        ArtHandle group = nullptr;
        if (!art->GetFirstArtOfLayer || art->GetFirstArtOfLayer(layer, &group) != 0 || !group) continue;
        for (ArtHandle child = firstChild(art, group); child; child = nextSibling(art, child)) {
            // A sublayer's group is neither visited as an object nor entered from its parent.
            if (isLayerGroupArt(s, child)) continue;
            // An object met again through another layer is visited once.
            if (!appended.insert(child).second) continue;
            // Ends the whole walk, not just this layer.
            if (!visit(child)) return;
        }
    }
}

std::string documentDisplayName(const HostSuites& s) {
    static const std::string kDefault = "Adobe Illustrator Document";
    const auto* doc = s.get<sdk::DocumentSuite>(HostSuites::Document);
    if (!doc || !doc->GetDocumentFileName) return kDefault;
    UnicodeString name = UnicodeString::makeEmpty();
    if (!name || doc->GetDocumentFileName(name.handle()) != 0) return kDefault;
    std::string text = unicodeToUtf8(name.handle());
    // A name that converts to no text gets the default as well, so the result is never empty.
    return text.empty() ? kDefault : text;
}

std::string artName(const HostSuites& s, ArtHandle a) {
    const sdk::ArtSuite* art = artSuite(s);
    if (!art || !a || !art->GetArtName) return {};
    UnicodeString name = UnicodeString::makeEmpty();
    bool isDefault = false;
    // The default name is generated by the host, so it is reported as no name.
    if (!name || art->GetArtName(a, name.handle(), &isDefault) != 0 || isDefault) return {};
    return unicodeToUtf8(name.handle());
}

} // namespace tesk::bridge
