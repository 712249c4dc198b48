/*
 * Holds one illustration's objects, layers, colours, gradients, masks and artboards in a single
 * state value, and answers queries and edits on it by handle. A typical edit checks its arguments,
 * calls willChange, and only then alters state_, so a refused call leaves no trace in the history.
 * willChange advances a revision number that outdates the cached walks, and saves the whole state
 * at the first change inside a transaction. commitTransaction turns that saved state and the
 * present one into an undo entry, which undo and redo later put back whole. Art forms trees
 * through parent and children; a tree's root is a layer's group or a group that serves another
 * object, such as mask art or a plug-in's sources.
 */
#include "tesk/sim/Document.h"
#include "tesk/sim/Glyphs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <set>
#include <unordered_map>

namespace tesk::sim {

namespace at = sdk::art_type;
namespace err = sdk::err;
namespace po = sdk::paint_order;
namespace tf = sdk::transform_flag;

// Handles start at 1000 and rise by one, so 0 is not handed out and can stand for "none" in
// parent, mask, layerOf and the other link fields. The atomic step gives two threads different
// handles.
Id newId() {
    // One counter for every kind of object, so a handle of one kind never equals another's.
    static std::atomic<Id> next{1000};
    return next.fetch_add(1);
}

namespace {

// The starting look of new art, and the base that createOutline overwrites for its glyph paths: no
// fill and a stroke of width 1 in gray 1.0. On this gray scale 1 is black and 0 is white, as the
// stops in newGradient also use it.
sdk::PathStyle defaultStyle() {
    sdk::PathStyle s{};
    s.fillPaint = false;
    s.strokePaint = true;
    s.fill.color.kind = sdk::color_kind::none;
    s.stroke.color.kind = sdk::color_kind::gray;
    s.stroke.color.value.gray.gray = 1.0;
    s.stroke.width = 1.0;
    s.stroke.miterLimit = 4.0;
    s.resolution = 800;
    return s;
}

// The gate for newArt: a type that is not listed here is refused with bad_parameter before
// anything is changed. A new kind of art has to be added here, and also to measuredByRect if it is
// placed by a rectangle and a matrix.
bool knownType(std::int16_t t) {
    switch (t) {
    case at::group:
    case at::path:
    case at::compound_path:
    case at::placed:
    case at::foreign:
    case at::raster:
    case at::plugin:
    case at::mesh:
    case at::text_frame:
    case at::symbol:
        return true;
    default:
        return false;
    }
}

// These types carry a baseRect that is mapped through their matrix, where paths have segments and
// containers have children. The answer decides who gets a default rectangle in newArt, who accepts
// setBaseRect and setMatrix, and whose matrix a transform changes. Text frames and bound plug-in
// art are listed too, although boundsOf measures them by other means.
bool measuredByRect(std::int16_t t) {
    return t == at::placed || t == at::raster || t == at::plugin || t == at::mesh || t == at::text_frame ||
           t == at::symbol || t == at::foreign;
}

} // namespace

// The first layer and artboard are written straight into state_, with no willChange, so they are
// the starting point and not an undoable step. deleteLayer and deleteArtboard refuse to take the
// last one, which keeps a document from running out of either. Rectangles read left, top, right,
// bottom with y growing upward, so top is 841.89 and bottom is 0.
Document::Document(std::string fileName) : id_(newId()), fileName_(std::move(fileName)) {
    Id layer = newLayerNode("Layer 1", 0);
    state_.topLayers.push_back(layer);
    state_.currentLayer = layer;
    // A4 portrait from the origin upward.
    state_.artboards.push_back({"Artboard 1", {0, 841.8897637795, 595.2755905512, 0}});
}

std::string Document::defaultNameOf(const ArtNode& n) {
    switch (n.type) {
    case at::group:
        return n.clipped ? "<Clip Group>" : "<Group>";
    case at::path:
        return n.guide ? "<Guide>" : "<Path>";
    case at::compound_path:
        return "<Compound Path>";
    case at::placed:
        return "<Linked File>";
    case at::raster:
        return "<Image>";
    case at::plugin:
        return "<Plugin Art>";
    case at::mesh:
        return "<Mesh>";
    case at::symbol:
        return "<Symbol>";
    case at::text_frame:
        return n.text.empty() ? "<Text>" : n.text.substr(0, 30);
    default:
        return "<Object>";
    }
}

// ---- Queries -------------------------------------------------------------------------------------

const ArtNode* Document::findArt(Id id) const {
    // Gives null for a handle that is not in the table, and 0 is such a handle. The loops that
    // climb with findArt(n->parent) depend on this to stop at a root.
    return state_.art.get(id);
}

const LayerNode* Document::findLayer(Id id) const {
    auto it = state_.layers.find(id);
    return it == state_.layers.end() ? nullptr : &it->second;
}

const CustomColor* Document::findColor(Id id) const {
    auto it = state_.colors.find(id);
    return it == state_.colors.end() ? nullptr : &it->second;
}

const Gradient* Document::findGradient(Id id) const {
    auto it = state_.gradients.find(id);
    return it == state_.gradients.end() ? nullptr : &it->second;
}

const OpacityMask* Document::findMask(Id id) const {
    auto it = state_.masks.find(id);
    return it == state_.masks.end() ? nullptr : &it->second;
}

// Only groups and compound paths take children through placement. A plug-in object is not a
// container here, since its art hangs on editGroup and resultGroup instead of on its children
// list.
bool Document::isContainer(const ArtNode& n) const {
    return n.type == at::group || n.type == at::compound_path;
}

bool Document::isValidArt(Id id, bool searchAll) const {
    return validArt(id, searchAll) != nullptr;
}

// Climbs to the root and judges the object by what that root serves. A root that is a layer's
// group makes the art valid; mask art, edit art and result art pass only with searchAll. A root
// with none of these links, such as a node between detach and attach, is not valid.
const ArtNode* Document::validArt(Id id, bool searchAll) const {
    const ArtNode* const art = findArt(id);
    const ArtNode* n = art;
    // The step limit ends the climb if the parent links ever formed a ring; such art then counts
    // as not valid.
    for (int guard = 0; n && guard < 100000; ++guard) {
        if (n->parent == 0) {
            if (n->layerOf) return art;
            // A text frame's container path is valid where its frame is.
            if (n->containerOf) return isValidArt(n->containerOf, searchAll) ? art : nullptr;
            return searchAll && (n->maskArtOf || n->editArtOf || n->resultArtOf) ? art : nullptr;
        }
        n = findArt(n->parent);
    }
    return nullptr;
}

// Returns the nearest layer group on the way up, which may be the object itself, so art in a
// sublayer gives the sublayer's group and not the outer layer's. At a root that belongs to another
// object the search goes on from that owner. The result is 0 when no layer is reached.
Id Document::parentLayerGroupOfArt(Id id) const {
    const ArtNode* n = findArt(id);
    while (n) {
        if (n->layerOf) return n->id;
        if (n->parent == 0) {
            // Mask art and live sources belong to the layer of the object they serve.
            if (n->maskArtOf) {
                const OpacityMask* m = findMask(n->maskArtOf);
                return m ? parentLayerGroupOfArt(m->owner) : 0;
            }
            if (n->editArtOf) return parentLayerGroupOfArt(n->editArtOf);
            if (n->containerOf) return parentLayerGroupOfArt(n->containerOf);
            if (n->resultArtOf) return parentLayerGroupOfArt(n->resultArtOf);
            return 0;
        }
        n = findArt(n->parent);
    }
    return 0;
}

// Gives 0 for art that reaches no layer. The lock checks in placement, dispose and reorder read
// that 0 as "nothing to check", which is why they test the layer before asking whether it is
// editable.
Id Document::layerOfArt(Id id) const {
    const ArtNode* g = findArt(parentLayerGroupOfArt(id));
    return g ? g->layerOf : 0;
}

// One hidden layer on the way up hides what lies below it, whatever the lower layers say
// themselves. A handle that names no layer gives true, because the loop has nothing to look at.
bool Document::layerVisibleThroughParents(Id layer) const {
    for (const LayerNode* l = findLayer(layer); l; l = findLayer(l->parent))
        if (!l->visible) return false;
    return true;
}

bool Document::layerEditableThroughParents(Id layer) const {
    for (const LayerNode* l = findLayer(layer); l; l = findLayer(l->parent))
        if (!l->editable) return false;
    return true;
}

// Measures plain geometry: hidden objects, guides and a clipped group's contents count in full,
// and stroke width is left out. No value means there is nothing to measure, as with an empty
// group, which differs from a rectangle of zero size. The depth limit stops a runaway recursion.
std::optional<RealRect> Document::boundsOf(const ArtNode& n, int depth) const {
    if (depth > 10000) return std::nullopt;
    if (n.type == at::path) return pathBounds(n.segments, n.closed);
    if (isContainer(n)) {
        std::optional<RealRect> r;
        for (Id c : n.children) {
            const ArtNode* child = findArt(c);
            if (!child) continue;
            // The union starts from the first child that has bounds. Starting from a zero
            // rectangle would pull the origin into the bounds of art that lies far away from it.
            if (auto b = boundsOf(*child, depth + 1)) r = r ? unite(*r, *b) : *b;
        }
        return r;
    }
    if (n.type == at::text_frame) return textBounds(n);
    // Bound plug-in art is measured by its result group, not by its own baseRect and not by the
    // editable sources.
    if (n.type == at::plugin && n.pluginGroup) {
        const ArtNode* result = findArt(n.resultGroup);
        return result ? boundsOf(*result, depth + 1) : std::nullopt;
    }
    if (measuredByRect(n.type)) return transformedBounds(n.baseRect, n.matrix);
    return std::nullopt;
}

// Measures what shows: hidden art and guides give no value, and strokes are added on request.
// visibleBounds starts it at depth 0, and types other than paths and containers are handed on to
// boundsOf.
std::optional<RealRect> Document::visibleBoundsOf(const ArtNode& n, bool withStrokes, int depth) const {
    if (depth > 10000 || n.hidden) return std::nullopt;
    if (n.type == at::path) {
        if (n.guide) return std::nullopt;
        auto b = pathBounds(n.segments, n.closed);
        const sdk::PathStyle* st = styleOf(n.id);
        if (b && withStrokes && st && st->strokePaint && st->stroke.width > 0) {
            // Half the stroke lies outside the outline on each side. A path from 0 to 10 with a
            // stroke of width 4 has h = 2 and so reaches from -2 to 12. Top grows by adding and
            // bottom by subtracting, because y points upward.
            const double h = st->stroke.width / 2;
            b = RealRect{b->left - h, b->top + h, b->right + h, b->bottom - h};
        }
        return b;
    }
    if (isContainer(n)) {
        // In a clipped group the first child marked as clipMask sets the bounds alone, since art
        // outside it does not show. It is measured with boundsOf, so its own stroke and hidden
        // flag play no part. A clipped group without such a child falls through to the normal
        // union.
        if (n.type == at::group && n.clipped) {
            for (Id c : n.children) {
                const ArtNode* child = findArt(c);
                if (child && child->clipMask) return boundsOf(*child, depth + 1);
            }
        }
        std::optional<RealRect> r;
        for (Id c : n.children) {
            const ArtNode* child = findArt(c);
            if (!child) continue;
            if (auto b = visibleBoundsOf(*child, withStrokes, depth + 1)) r = r ? unite(*r, *b) : *b;
        }
        return r;
    }
    return boundsOf(n, depth);
}

std::optional<RealRect> Document::visibleBounds(Id id, bool withStrokes) const {
    const ArtNode* n = findArt(id);
    if (!n) return std::nullopt;
    return visibleBoundsOf(*n, withStrokes, 0);
}

std::optional<RealRect> Document::bounds(Id id) const {
    const ArtNode* n = findArt(id);
    if (!n) return std::nullopt;
    return boundsOf(*n, 0);
}

// True when the object and everything below it are selected. An object without children answers
// from its own flag and is not put in the cache. The cached answers hold only while revision_
// stands still, so code that changes a selected flag or a children list has to go through
// willChange first.
bool Document::fullySelected(Id id) const {
    const ArtNode* n = findArt(id);
    if (!n || !n->selected) return false;
    if (n->children.empty()) return true;
    // A container's answer reads its whole subtree; asked once per child by a walk it would make
    // the walk quadratic, so answers are kept until the document changes.
    if (fullySelectedRevision_ != revision_) {
        fullySelected_.clear();
        fullySelectedRevision_ = revision_;
    }
    if (auto it = fullySelected_.find(id); it != fullySelected_.end()) return it->second;
    bool all = true;
    for (Id c : n->children)
        if (!fullySelected(c)) {
            all = false;
            break;
        }
    fullySelected_[id] = all;
    return all;
}

// Appends the object before its children and the children from top to bottom, since index 0 is the
// topmost. The order is the document's stacking order read from the front.
void Document::preorder(Id id, std::vector<Id>& out) const {
    const ArtNode* n = findArt(id);
    if (!n) return;
    out.push_back(id);
    for (Id c : n->children)
        preorder(c, out);
}

// Only art reachable from the layers' groups is listed. Mask art, plug-in sources and container
// paths are held by link fields and not by a children list, so they do not appear.
std::vector<Id> Document::documentOrder() const {
    std::vector<Id> out;
    for (Id l : state_.topLayers)
        if (const LayerNode* layer = findLayer(l)) preorder(layer->artGroup, out);
    return out;
}

// Lists layers from the top down, a parent before its sublayers, and notes the place of each layer
// in the list for nextLayerInWalk. The returned reference is to a list that is rebuilt on the
// first call after a change, so callers that edit while looping should use layerWalk.
const std::vector<Id>& Document::cachedLayerWalk() const {
    if (layerWalkRevision_ == revision_) return layerWalk_;
    layerWalk_.clear();
    layerWalkIndex_.clear();
    std::function<void(Id)> visit = [&](Id layerId) {
        const LayerNode* l = findLayer(layerId);
        if (!l) return;
        // The place is read before the push, so it equals the index that the layer is about to
        // get.
        layerWalkIndex_[layerId] = layerWalk_.size();
        layerWalk_.push_back(layerId);
        // Sublayers in their stacking order inside the parent's group.
        const ArtNode* g = findArt(l->artGroup);
        if (!g) return;
        for (Id c : g->children) {
            const ArtNode* child = findArt(c);
            if (child && child->layerOf) visit(child->layerOf);
        }
    };
    for (Id l : state_.topLayers)
        visit(l);
    layerWalkRevision_ = revision_;
    return layerWalk_;
}

// Returns a copy, which stays as it was while the caller's loop edits the document, as selectAll
// does when it selects art layer by layer.
std::vector<Id> Document::layerWalk() const {
    return cachedLayerWalk();
}

// Gives 0 both for the last layer and for a handle that names no layer. In a walk of A, B, C the
// layer after A is B, and C gets 0 because its place plus one equals the list's size.
Id Document::nextLayerInWalk(Id layer) const {
    const std::vector<Id>& walk = cachedLayerWalk();
    const auto it = layerWalkIndex_.find(layer);
    if (it == layerWalkIndex_.end() || it->second + 1 >= walk.size()) return 0;
    return walk[it->second + 1];
}

std::size_t Document::childIndex(const ArtNode& parent, Id child) const {
    const auto& kids = parent.children;
    const ArtNode* c = findArt(child);
    if (!c) return kids.size();
    // The hint may be out of date after an insert or a move, so it counts only if the list really
    // has this child at that place. A wrong hint costs one scan and cannot give a wrong answer.
    if (c->placeHint < kids.size() && kids[c->placeHint] == child) return c->placeHint;
    // One scan gives every child its place, so the rest of a walk through them finds theirs.
    std::size_t found = kids.size();
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (const ArtNode* k = findArt(kids[i])) k->placeHint = static_cast<std::uint32_t>(i);
        if (kids[i] == child) found = i;
    }
    return found;
}

// A negative step goes toward the top of the stack and a positive one toward the bottom. The sum
// is signed so that stepping up from index 0 gives -1 and is refused, where an unsigned index
// would wrap to a huge number. Art without a parent has no siblings and gives 0.
Id Document::siblingOf(Id id, std::ptrdiff_t step) const {
    const ArtNode* n = findArt(id);
    const ArtNode* p = n ? findArt(n->parent) : nullptr;
    if (!p) return 0;
    const std::size_t i = childIndex(*p, id);
    if (i >= p->children.size()) return 0;
    const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + step;
    if (j < 0 || j >= static_cast<std::ptrdiff_t>(p->children.size())) return 0;
    return p->children[static_cast<std::size_t>(j)];
}

// The bits that can be read off the object itself are set whether or not they were asked for;
// which only decides whether the costlier subtree question is put. Callers therefore have to mask
// the result themselves.
std::int32_t Document::attributesOf(Id id, std::int32_t which) const {
    const ArtNode* n = findArt(id);
    if (!n) return 0;
    std::int32_t a = 0;
    if (n->selected) a |= sdk::art_attr::selected;
    if (n->locked) a |= sdk::art_attr::locked;
    if (n->hidden) a |= sdk::art_attr::hidden;
    if (n->clipMask) a |= sdk::art_attr::clip_mask;
    if (n->selected && !isContainer(*n)) a |= sdk::art_attr::selected_leaves;
    if (!(which & (sdk::art_attr::fully_selected | sdk::art_attr::selected_top_level))) return a;
    const bool full = fullySelected(id);
    if (full) a |= sdk::art_attr::fully_selected;
    // Marks the highest fully selected object of a branch. If a group and its two paths are
    // selected, the group gets this bit and the paths do not, because their parent is fully
    // selected as well.
    if (full && (n->parent == 0 || !fullySelected(n->parent))) a |= sdk::art_attr::selected_top_level;
    return a;
}

std::vector<Id> Document::selectedArt() const {
    std::vector<Id> out;
    for (Id id : documentOrder())
        if (findArt(id)->selected) out.push_back(id);
    return out;
}

// An object is returned when at least one specification fits it, in document order and only once,
// even if several fit. An empty list of specifications finds nothing.
std::vector<Id> Document::matchingArt(const std::vector<sdk::MatchingArtSpec>& specs) const {
    // The document in order, each object with the place of its parent, and "fully selected" for
    // the whole tree in one pass from the leaves up: a query reads every object once.
    struct Entry {
        const ArtNode* node;
        std::ptrdiff_t parent;
    };
    std::vector<Entry> order;
    order.reserve(state_.art.size());
    // Each entry keeps its parent's index in order, or -1 for a top layer's group. A child is
    // pushed after its parent, and the pass for full selection below needs exactly that.
    const std::function<void(Id, std::ptrdiff_t)> walk = [&](Id id, std::ptrdiff_t parent) {
        const ArtNode* n = findArt(id);
        if (!n) return;
        const auto self = static_cast<std::ptrdiff_t>(order.size());
        order.push_back({n, parent});
        for (Id c : n->children)
            walk(c, self);
    };
    for (Id l : state_.topLayers)
        if (const LayerNode* layer = findLayer(l)) walk(layer->artGroup, -1);
    std::vector<char> fully(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        fully[i] = order[i].node->selected;
    // Descendants come after their container, so walking back each is final before its parent.
    for (std::size_t i = order.size(); i-- > 0;)
        if (!fully[i] && order[i].parent >= 0) fully[static_cast<std::size_t>(order[i].parent)] = false;
    std::vector<Id> out;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ArtNode* n = order[i].node;
        // These bits have to agree with what attributesOf computes for a single object; a new
        // attribute belongs in both places. They are worked out again here because asking object
        // by object would repeat the climb to the parent.
        std::int32_t attrs = 0;
        if (n->selected) attrs |= sdk::art_attr::selected;
        if (n->locked) attrs |= sdk::art_attr::locked;
        if (n->hidden) attrs |= sdk::art_attr::hidden;
        if (n->clipMask) attrs |= sdk::art_attr::clip_mask;
        if (fully[i]) {
            attrs |= sdk::art_attr::fully_selected;
            if (order[i].parent < 0 || !fully[static_cast<std::size_t>(order[i].parent)])
                attrs |= sdk::art_attr::selected_top_level;
        }
        if (n->selected && !isContainer(*n)) attrs |= sdk::art_attr::selected_leaves;
        for (const sdk::MatchingArtSpec& s : specs) {
            if (s.type != at::any && s.type != n->type) continue;
            // Only the bits in whichAttr are compared. With whichAttr of selected and locked and
            // attr of selected alone, an object fits if it is selected and not locked; its hidden
            // bit does not matter. With whichAttr 0 both sides are 0 and the type alone decides.
            if ((attrs & s.whichAttr) != (s.attr & s.whichAttr)) continue;
            out.push_back(n->id);
            break;
        }
    }
    return out;
}

// A layer's group shows the layer's title, which is where setName stores it, and it does not count
// as a default name. isDefault may be null, and it is left untouched when the handle names
// nothing.
std::string Document::displayName(Id id, bool* isDefault) const {
    const ArtNode* n = findArt(id);
    if (!n) return {};
    if (n->layerOf) {
        if (isDefault) *isDefault = false;
        return findLayer(n->layerOf)->title;
    }
    if (isDefault) *isDefault = n->name.empty();
    return n->name.empty() ? defaultNameOf(*n) : n->name;
}

// Gives the style that is shown, which for a path inside a compound path is the compound path's
// and not its own. Groups, text, images and the other types have no path style and give null, so
// callers have to test the result.
const sdk::PathStyle* Document::styleOf(Id id) const {
    const ArtNode* n = findArt(id);
    if (!n) return nullptr;
    if (n->type == at::path) {
        const ArtNode* p = findArt(n->parent);
        if (p && p->type == at::compound_path) return &p->style;
        return &n->style;
    }
    if (n->type == at::compound_path) return &n->style;
    return nullptr;
}

// Titles may repeat, since setLayerTitle does not compare them; the first match from the top of
// the walk wins. The result is 0 when no layer has the title.
Id Document::findLayerByTitle(const std::string& title) const {
    for (Id l : layerWalk())
        if (findLayer(l)->title == title) return l;
    return 0;
}

Id Document::findColorByName(const std::string& name) const {
    for (Id c : state_.colorOrder)
        if (findColor(c)->name == name) return c;
    return 0;
}

// newGradient takes a name that is already in use, so this returns the first one in creation
// order. Colours differ: newColor and setColorName refuse a name that another colour has.
Id Document::findGradientByName(const std::string& name) const {
    for (Id g : state_.gradientOrder)
        if (findGradient(g)->name == name) return g;
    return 0;
}

// ---- Journal ------------------------------------------------------------------------------------

void Document::willChange(bool selectionOnly) {
    // Advances even with no transaction open, because the cached walks and selection answers have
    // to be outdated by fixture edits as well.
    ++revision_;
    if (!tx_) return; // fixture building: no history
    // The copy is taken once, at the first change of the transaction, so it shows the state from
    // before all of its edits. This is why callers have to call willChange before they touch
    // state_; a change made earlier would end up in the saved state and could not be undone.
    if (!tx_->before) tx_->before = state_;
    // A transaction with selection changes only keeps this flag false, and commitTransaction then
    // makes no undo entry for it.
    if (!selectionOnly) tx_->contentChanged = true;
}

// Gives an editable node without recording the change; the caller must already have called
// willChange. Null for an unknown handle, unlike editArt, which expects the object to exist.
ArtNode* Document::artMut(Id id) {
    return state_.art.edit(id);
}

// Records a content change first and only then fetches the node, so the saved state holds the old
// values. The handle has to be checked beforehand, because the lookup does not report a missing
// object through an Err.
ArtNode& Document::editArt(Id id) {
    willChange(false);
    return state_.art.at(id);
}

LayerNode& Document::editLayer(Id id) {
    willChange(false);
    return state_.layers.at(id);
}

// ---- Tree -----------------------------------------------------------------------------------------

Id Document::newLayerNode(const std::string& title, Id parentLayer) {
    // A layer is two linked records: the layer node with title and flags, and a group that holds
    // its art. Neither is yet in topLayers or in a parent's children, and no change is recorded;
    // the caller does both. For a sublayer, insertLayer also sets the group's parent.
    LayerNode l;
    l.id = newId();
    l.title = title;
    l.parent = parentLayer;
    ArtNode g;
    g.id = newId();
    g.type = at::group;
    g.layerOf = l.id;
    l.artGroup = g.id;
    state_.art[g.id] = g;
    state_.layers[l.id] = l;
    return l.id;
}

// Turns an order and a reference into a parent and an index without changing anything, so a caller
// can still refuse afterwards. Index 0 is the topmost place. For a reference at index 2, above
// gives 2, which pushes the reference down, and below gives 3. moving is 0 for new art and copies.
Err Document::placement(std::int16_t order, Id reference, Id moving, Id* parent, std::size_t* index) const {
    if (order == po::above_all && reference == 0) {
        // If the current layer is gone, the first top layer takes its place, and the new art lands
        // on top of that layer's contents.
        const LayerNode* l = findLayer(state_.currentLayer);
        if (!l && !state_.topLayers.empty()) l = findLayer(state_.topLayers.front());
        if (!l) return err::cant_happen;
        *parent = l->artGroup;
        *index = 0;
    } else {
        const ArtNode* ref = findArt(reference);
        if (!ref || !isValidArt(reference, true)) return err::bad_art;
        switch (order) {
        case po::above:
        case po::below: {
            const ArtNode* p = findArt(ref->parent);
            if (!p) return err::bad_parameter; // a top-level layer group or mask art has no place beside it
            auto it = std::find(p->children.begin(), p->children.end(), reference);
            std::size_t i = static_cast<std::size_t>(it - p->children.begin());
            *parent = p->id;
            *index = order == po::above ? i : i + 1;
            break;
        }
        case po::inside_on_top:
        case po::inside_at_bottom:
            if (!isContainer(*ref)) return err::bad_parameter;
            *parent = ref->id;
            *index = order == po::inside_on_top ? 0 : ref->children.size();
            break;
        default:
            return err::bad_parameter;
        }
    }
    // Never into itself or its own descendants.
    if (moving) {
        // Climbs from the destination to its root. Finding the moved object on the way means that
        // the move would close a ring and cut the branch off from its layer.
        for (const ArtNode* a = findArt(*parent); a; a = findArt(a->parent))
            if (a->id == moving) return err::bad_parameter;
    }
    const ArtNode* p = findArt(*parent);
    // Compound paths hold paths only. This covers moved art; newArt and duplicate pass moving as 0
    // and make the same test themselves.
    if (p->type == at::compound_path && moving) {
        const ArtNode* m = findArt(moving);
        if (m && m->type != at::path) return err::bad_parameter;
    }
    // Looks only at the layer that will receive the art. A locked parent layer counts too. reorder
    // tests the layer the art comes from on its own.
    const Id layer = layerOfArt(*parent);
    if (layer && !layerEditableThroughParents(layer)) return err::locked;
    return err::none;
}

void Document::attach(Id child, Id parent, std::size_t index) {
    ArtNode& p = state_.art.at(parent);
    // An index past the end means the bottom place. The clamp keeps the insert position inside the
    // list.
    index = std::min(index, p.children.size());
    p.children.insert(p.children.begin() + static_cast<std::ptrdiff_t>(index), child);
    ArtNode& c = state_.art.at(child);
    // A path entering or leaving a compound path takes the style it shows.
    const ArtNode* oldParent = findArt(c.parent);
    if (c.type == at::path && oldParent && oldParent->type == at::compound_path) c.style = oldParent->style;
    c.parent = parent;
    // The count is taken after the insertion, so 1 means that the compound path was empty. Its
    // first path then sets the style for the whole; later paths take on the look of the compound
    // path.
    if (p.type == at::compound_path && c.type == at::path && p.children.size() == 1) p.style = c.style;
}

// Unlinks the object but leaves it in the table with parent 0. In that state it is not valid art,
// so attach or eraseSubtree has to follow. A path leaving a compound path takes the shared style
// along and so keeps its look.
void Document::detach(Id child) {
    ArtNode& c = state_.art.at(child);
    if (ArtNode* p = artMut(c.parent)) {
        if (c.type == at::path && p->type == at::compound_path) c.style = p->style;
        std::erase(p->children, child);
    }
    c.parent = 0;
}

Err Document::newArt(std::int16_t type, std::int16_t order, Id reference, Id* out) {
    if (!knownType(type)) return err::bad_parameter;
    ArtNode n;
    n.type = type;
    Id parent = 0;
    std::size_t index = 0;
    // Runs before willChange, so a bad reference or a locked layer is reported without touching
    // revision or history.
    if (Err e = placement(order, reference, 0, &parent, &index)) return e;
    if (findArt(parent)->type == at::compound_path && type != at::path) return err::bad_parameter;
    willChange(false);
    n.id = newArtId();
    n.style = defaultStyle();
    // A square of 100 with its lower left corner at the origin, so that such art has bounds before
    // setBaseRect or setMatrix is called.
    if (measuredByRect(type)) n.baseRect = {0, 100, 100, 0};
    if (type == at::text_frame) {
        // Every text frame shows a story; a new one has an empty story of its own.
        TextStory story;
        story.id = newId();
        story.palette.assign(1, CharStyle{});
        story.frames.push_back(n.id);
        n.story = story.id;
        state_.storyOrder.push_back(story.id);
        state_.stories[story.id] = std::move(story);
    }
    state_.art[n.id] = n;
    state_.art[n.id].parent = 0;
    attach(n.id, parent, index);
    if (findArt(parent)->type == at::compound_path) {
        // A new path inside a compound path shows the compound path's style.
        state_.art[n.id].style = findArt(parent)->style;
    }
    *out = n.id;
    return err::none;
}

// Removes the object with everything it owns: children, mask record, plug-in groups, container
// path, and its place in a story. It does not touch the parent's children list, so the caller
// detaches the top object first. Mask art stays, because other masks may share it;
// collectGarbageMasks decides about that.
void Document::eraseSubtree(Id id) {
    ArtNode* n = artMut(id);
    if (!n) return;
    // The list is copied because the recursion changes the table that n points into. For the same
    // reason n is fetched again after each group of recursive calls.
    const std::vector<Id> kids = n->children;
    for (Id c : kids)
        eraseSubtree(c);
    n = artMut(id);
    if (n->mask) state_.masks.erase(n->mask);
    if (n->editGroup) eraseSubtree(n->editGroup);
    if (n->containerPath) eraseSubtree(n->containerPath);
    n = artMut(id);
    if (n->type == at::text_frame) {
        auto it = state_.stories.find(n->story);
        if (it != state_.stories.end()) {
            // A story lives as long as one frame shows it. Erasing one of two linked frames keeps
            // the text; erasing the last one removes the story as well.
            std::erase(it->second.frames, id);
            if (it->second.frames.empty()) {
                std::erase(state_.storyOrder, it->first);
                state_.stories.erase(it);
            }
        }
    }
    n = artMut(id);
    if (n->resultGroup) eraseSubtree(n->resultGroup);
    state_.art.erase(id);
    if (reuseFreedArt_) erasedArt_.push_back(id);
}

// Looks for the handle in the present state, in the open transaction's saved state, and on both
// sides of the undo and redo entries. A handle found there could come back through rollback, undo
// or redo, so giving it to a new object would let one handle mean two things.
bool Document::stateKeepsArt(Id id) const {
    if (state_.art.count(id)) return true;
    if (tx_ && tx_->before && tx_->before->art.count(id)) return true;
    for (const auto* stack : {&undo_, &redo_})
        for (const UndoEntry& e : *stack)
            if (e.before.art.count(id) || e.after.art.count(id)) return true;
    return false;
}

Id Document::newArtId() {
    if (reuseFreedArt_) {
        // Searches from the most recently erased handle backward. Handles that the history still
        // needs are passed over and stay in the list for a later call.
        for (auto it = erasedArt_.rbegin(); it != erasedArt_.rend(); ++it) {
            if (stateKeepsArt(*it)) continue;
            const Id id = *it;
            // Turns the reverse iterator into a forward one for the same element; base() alone
            // would point one past it. For a list 7, 8, 9 with it on 9, next(it).base() is the
            // position of 9.
            erasedArt_.erase(std::next(it).base());
            return id;
        }
    }
    return newId();
}

void Document::purgeHistory() {
    // With both stacks empty, erased handles that only the history was keeping can be given out
    // again by newArtId.
    undo_.clear();
    redo_.clear();
}

void Document::collectGarbageMasks() {
    // Mask art that no mask record uses any more goes with its last user.
    std::set<Id> used;
    for (const auto& [id, m] : state_.masks)
        used.insert(m.art);
    // The orphans are gathered first and erased afterwards, because eraseSubtree removes entries
    // from the table this loop reads.
    std::vector<Id> orphans;
    for (const auto& [id, n] : state_.art)
        if (n.parent == 0 && n.maskArtOf && !used.count(id)) orphans.push_back(id);
    for (Id o : orphans)
        eraseSubtree(o);
}

// Deletes an object and what it owns. Layer groups and the roots that serve another object are
// refused, since the links pointing at them would be left without a target; they go through
// deleteLayer, removeMask or their owner. The object is detached before it is erased, so the
// parent's list does not keep a dead handle.
Err Document::dispose(Id id) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->layerOf || n->maskArtOf || n->editArtOf || n->containerOf || n->resultArtOf)
        return err::cant_happen;
    const Id layer = layerOfArt(id);
    if (layer && !layerEditableThroughParents(layer)) return err::locked;
    willChange(false);
    const Id parent = n->parent;
    detach(id);
    const std::size_t masks = state_.masks.size();
    eraseSubtree(id);
    // Mask art can only be left without a user when a mask record went with the subtree; the
    // sweep walks every object, so deleting many objects one by one would cost their square.
    if (state_.masks.size() != masks) collectGarbageMasks();
    if (parent) refreshSelectionFrom(parent);
    return err::none;
}

// Moves an object within the tree. The layer it leaves and the layer it enters must both be
// editable. The new place is found before anything is unlinked, because the reference is looked up
// in the tree as it stands.
Err Document::reorder(Id id, std::int16_t order, Id reference) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, false)) return err::bad_art;
    if (n->layerOf) return err::cant_happen;
    if (reference == id) return err::bad_parameter;
    Id parent = 0;
    std::size_t index = 0;
    if (Err e = placement(order, reference, id, &parent, &index)) return e;
    const Id layer = layerOfArt(id);
    if (layer && !layerEditableThroughParents(layer)) return err::locked;
    willChange(false);
    const Id oldParent = n->parent;
    // The index was computed with the object still in place.
    if (oldParent == parent) {
        const ArtNode& p = state_.art.at(parent);
        auto it = std::find(p.children.begin(), p.children.end(), id);
        // Taking the object out shifts later places up by one. In A, B, C, D, moving A below C
        // gives index 3; A sits at 0, so the index becomes 2, and inserting into B, C, D gives B,
        // C, A, D.
        if (static_cast<std::size_t>(it - p.children.begin()) < index) --index;
    }
    detach(id);
    attach(id, parent, index);
    // Both ends need it: the old container may have lost its last selected object, and the new one
    // may have gained its first.
    refreshSelectionFrom(oldParent);
    refreshSelectionFrom(parent);
    return err::none;
}

// Copies an object with its children, text and plug-in groups under new handles and returns the
// copy. The copy records newParent as its parent but is not entered in that parent's children; the
// caller does this. The copy starts out unselected, and links to owned objects are redirected so
// that source and copy do not share them, apart from mask art.
Id Document::copySubtree(Id source, Id newParent) {
    ArtNode copy = state_.art.at(source);
    copy.id = newArtId();
    copy.parent = newParent;
    copy.children.clear();
    copy.selected = false;
    copy.editGroup = 0;
    copy.resultGroup = 0;
    if (copy.mask) {
        // The copy's mask shares the source's mask art until it is given its own.
        OpacityMask m = state_.masks.at(copy.mask);
        m.id = newId();
        m.owner = copy.id;
        state_.masks[m.id] = m;
        copy.mask = m.id;
    }
    if (copy.type == at::text_frame) {
        // A copy shows a story of its own: the whole text of the source's story.
        if (const TextStory* from = findStory(copy.story)) {
            TextStory story = *from;
            story.id = newId();
            story.frames = {copy.id};
            story.reflowSuspended = 0;
            copy.story = story.id;
            state_.storyOrder.push_back(story.id);
            state_.stories[story.id] = std::move(story);
        }
        if (copy.containerPath) {
            // The container path is no child of the frame, so the loop over children would miss
            // it. Its containerOf has to name the copied frame, because validity and layer are
            // found through that link.
            ArtNode path = state_.art.at(copy.containerPath);
            path.id = newId();
            path.containerOf = copy.id;
            copy.containerPath = path.id;
            state_.art[path.id] = path;
        }
    }
    state_.art[copy.id] = copy;
    const ArtNode& src = state_.art.at(source);
    std::vector<Id> kids;
    // Children are collected in their old order and entered at the end, so the stacking inside the
    // copy matches the source.
    for (Id c : src.children)
        kids.push_back(copySubtree(c, copy.id));
    if (src.editGroup) {
        Id eg = copySubtree(src.editGroup, 0);
        // The copied root still names the source object as its owner. Setting the link to the copy
        // makes edits and lookups lead to the copy's plug-in object; the result group below needs
        // the same.
        state_.art.at(eg).editArtOf = copy.id;
        state_.art.at(copy.id).editGroup = eg;
    }
    if (src.resultGroup) {
        Id rg = copySubtree(src.resultGroup, 0);
        state_.art.at(rg).resultArtOf = copy.id;
        state_.art.at(copy.id).resultGroup = rg;
    }
    state_.art.at(copy.id).children = kids;
    return copy.id;
}

// Passing 0 as the moving object lets a copy be placed even inside its own source. That works
// because the copy is finished before it is attached, so it cannot contain itself.
Err Document::duplicate(Id id, std::int16_t order, Id reference, Id* out) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->layerOf) return err::cant_happen;
    Id parent = 0;
    std::size_t index = 0;
    if (Err e = placement(order, reference, 0, &parent, &index)) return e;
    const ArtNode* p = findArt(parent);
    if (p->type == at::compound_path && n->type != at::path) return err::bad_parameter;
    willChange(false);
    Id copy = copySubtree(id, 0);
    ArtNode& c = state_.art.at(copy);
    // A copy of a compound path's path keeps the style it showed.
    if (const sdk::PathStyle* s = styleOf(id)) c.style = *s;
    // A copy of a mask's root group becomes an ordinary group in the tree. With the link kept, it
    // would still be treated as art that serves a mask.
    c.maskArtOf = 0;
    attach(copy, parent, index);
    *out = copy;
    return err::none;
}

// Gives the flag to the object and its whole subtree, so selecting a group selects what it holds.
// The containers above are brought into line by refreshSelectionFrom.
void Document::propagateSelection(Id id, bool selected) {
    ArtNode* n = artMut(id);
    if (!n) return;
    n->selected = selected;
    const std::vector<Id> kids = n->children;
    for (Id c : kids)
        propagateSelection(c, selected);
}

void Document::refreshSelectionFrom(Id container) {
    // A container is marked while anything inside it is selected.
    for (ArtNode* p = artMut(container); p; p = artMut(p->parent)) {
        bool any = false;
        for (Id c : p->children)
            if (findArt(c)->selected) {
                any = true;
                break;
            }
        // The climb goes on to the root, so the layer's group is updated too. A container that has
        // become empty ends up unselected. A set flag therefore means "something inside is
        // selected"; fullySelected answers the stronger question.
        p->selected = any;
    }
}

// Recorded as a selection change only, so it makes no undo entry of its own. Mask art and plug-in
// sources are refused here, because validity is asked without searchAll.
Err Document::setSelected(Id id, bool selected) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, false)) return err::bad_art;
    willChange(true);
    propagateSelection(id, selected);
    refreshSelectionFrom(n->parent);
    return err::none;
}

// Goes through the whole table and not just the layers' trees. If nothing is selected it returns
// before willChange, so the cached walks stay usable.
void Document::deselectAll() {
    std::vector<Id> selected;
    for (const auto& [id, n] : state_.art)
        if (n.selected) selected.push_back(id);
    if (selected.empty()) return;
    willChange(true);
    for (Id id : selected)
        state_.art.at(id).selected = false;
}

// Starts from an empty selection, then selects the direct contents of layers that are visible and
// editable up to the top. Sublayer groups are skipped because the walk reaches those layers on
// their own, where their flags are tested. Locked and hidden objects are left out.
void Document::selectAll() {
    deselectAll();
    for (Id l : layerWalk()) {
        const LayerNode* layer = findLayer(l);
        if (!layerVisibleThroughParents(l) || !layerEditableThroughParents(l)) continue;
        for (Id c : findArt(layer->artGroup)->children) {
            const ArtNode* n = findArt(c);
            if (n->layerOf || n->locked || n->hidden) continue;
            setSelected(c, true);
        }
    }
}

// mask names the bits to change and value gives their new setting. With a mask of locked and
// hidden and a value of hidden, the object is unlocked and hidden, and its other flags stay.
// Selection comes first, so if it is refused the other flags are left as they were.
Err Document::setAttributes(Id id, std::int32_t mask, std::int32_t value) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    namespace aa = sdk::art_attr;
    if (mask & aa::selected) {
        if (Err e = setSelected(id, (value & aa::selected) != 0)) return e;
    }
    const std::int32_t other = mask & (aa::locked | aa::hidden | aa::clip_mask);
    // editArt marks a content change. Skipping it when only the selection was asked for keeps a
    // plain selection out of the undo history.
    if (other) {
        ArtNode& e = editArt(id);
        if (mask & aa::locked) e.locked = (value & aa::locked) != 0;
        if (mask & aa::hidden) e.hidden = (value & aa::hidden) != 0;
        if (mask & aa::clip_mask) e.clipMask = (value & aa::clip_mask) != 0;
    }
    return err::none;
}

// The name of a layer's group is the layer's title, so it is stored there. For other art an empty
// name brings back the default one in displayName.
Err Document::setName(Id id, const std::string& name) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->layerOf) return setLayerTitle(n->layerOf, name);
    editArt(id).name = name;
    return err::none;
}

Err Document::setClipped(Id id, bool clipped) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->type != at::group) return err::bad_parameter;
    editArt(id).clipped = clipped;
    return err::none;
}

// Refuses colours and gradients that this document does not have, and dash counts outside 0 to 6,
// before anything is changed. Setting the style of a path inside a compound path restyles the
// whole compound path, since that is the style shown.
Err Document::setStyle(Id id, const sdk::PathStyle& style) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->type != at::path && n->type != at::compound_path) return err::bad_parameter;
    auto checkColor = [&](const sdk::Color& c) {
        // A style stores the colour's handle in a pointer field, so it is cast back to an Id and
        // looked up. The other kinds are checked by range, which relies on the order of the
        // constants from gray to none.
        if (c.kind == sdk::color_kind::custom)
            return findColor(reinterpret_cast<Id>(c.value.custom.color)) != nullptr;
        if (c.kind == sdk::color_kind::gradient)
            return findGradient(reinterpret_cast<Id>(c.value.gradient.gradient)) != nullptr;
        return c.kind >= sdk::color_kind::gray && c.kind <= sdk::color_kind::none;
    };
    if (!checkColor(style.fill.color) || !checkColor(style.stroke.color)) return err::bad_parameter;
    if (style.stroke.dash.count < 0 || style.stroke.dash.count > 6) return err::bad_parameter;
    Id target = id;
    if (n->type == at::path) {
        const ArtNode* p = findArt(n->parent);
        if (p && p->type == at::compound_path) target = p->id;
    }
    editArt(target).style = style;
    return err::none;
}

// Overwrites existing segments and does not add new ones; setSegmentCount has to make room first.
// On a path of 4 segments, two segments from start 2 fit, while three are refused because 2 + 3 is
// more than 4. One coordinate that is not finite refuses the whole call.
Err Document::setSegments(Id id, std::size_t start, const std::vector<sdk::PathSegment>& segs) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->type != at::path) return err::bad_parameter;
    if (start + segs.size() > n->segments.size()) return err::bad_parameter;
    for (const auto& s : segs)
        if (!std::isfinite(s.p.h) || !std::isfinite(s.p.v) || !std::isfinite(s.in.h) ||
            !std::isfinite(s.in.v) || !std::isfinite(s.out.h) || !std::isfinite(s.out.v))
            return err::bad_parameter;
    ArtNode& e = editArt(id);
    std::copy(segs.begin(), segs.end(), e.segments.begin() + static_cast<std::ptrdiff_t>(start));
    return err::none;
}

Err Document::setSegmentCount(Id id, std::size_t count) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->type != at::path) return err::bad_parameter;
    ArtNode& e = editArt(id);
    // When a path grows, the added segments sit on the last point with both handles there, so the
    // shape does not jump to the origin. A path that had no segments gets zeroed ones. A smaller
    // count cuts segments off the end.
    sdk::PathSegment fill{};
    if (!e.segments.empty()) {
        const RealPoint p = e.segments.back().p;
        fill = {p, p, p, true};
    }
    e.segments.resize(count, fill);
    return err::none;
}

Err Document::setClosed(Id id, bool closed) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->type != at::path) return err::bad_parameter;
    editArt(id).closed = closed;
    return err::none;
}

Err Document::setGuide(Id id, bool guide) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->type != at::path) return err::bad_parameter;
    editArt(id).guide = guide;
    return err::none;
}

Err Document::setOpacity(Id id, double opacity) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(opacity >= 0 && opacity <= 1)) return err::bad_parameter;
    editArt(id).opacity = opacity;
    return err::none;
}

Err Document::setBlendMode(Id id, std::int32_t mode) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (mode < sdk::blend_mode::normal || mode > sdk::blend_mode::luminosity) return err::bad_parameter;
    editArt(id).blendMode = mode;
    return err::none;
}

Err Document::setBaseRect(Id id, const RealRect& rect) {
    const ArtNode* n = findArt(id);
    if (!n || !measuredByRect(n->type)) return err::bad_parameter;
    // Puts the edges in order, so that a rectangle given with swapped corners is stored the same
    // way as any other. The matrix is kept.
    editArt(id).baseRect = normalised(rect);
    return err::none;
}

Err Document::setMatrix(Id id, const RealMatrix& m) {
    const ArtNode* n = findArt(id);
    if (!n || !measuredByRect(n->type)) return err::bad_parameter;
    // Replaces the matrix outright, whereas transform combines a new one with what is there.
    editArt(id).matrix = m;
    return err::none;
}

// ---- Transform --------------------------------------------------------------------------------------

void Document::transformStyle(sdk::PathStyle& s, const RealMatrix& m, double lineScale, std::int32_t flags) {
    // Carries a gradient along as a point and an arrow. The origin takes the full matrix; the
    // arrow, made from angle and length, takes only the linear part, because shifting does not
    // alter a direction. With angle 0 and length 10, a doubling gives length 20 at angle 0, and a
    // quarter turn gives length 10 at angle 90.
    auto gradient = [&](sdk::Color& c) {
        if (c.kind != sdk::color_kind::gradient || !(flags & tf::fill_gradients)) return;
        sdk::GradientStyle& g = c.value.gradient;
        const double a = g.angle * std::numbers::pi / 180.0;
        const RealPoint dir = applyLinear(m, {std::cos(a) * g.length, std::sin(a) * g.length});
        g.origin = apply(m, g.origin);
        g.length = std::hypot(dir.h, dir.v);
        // An arrow squeezed to nothing has no direction, so the old angle is kept instead of being
        // reset to 0.
        if (g.length > 0) g.angle = std::atan2(dir.v, dir.h) * 180.0 / std::numbers::pi;
    };
    gradient(s.fill.color);
    // Stroke gradients follow the fill_gradients flag too; for patterns, fill and stroke have a
    // flag each.
    gradient(s.stroke.color);
    if ((flags & tf::fill_patterns) && s.fill.color.kind == sdk::color_kind::pattern)
        s.fill.color.value.pattern.matrix = concat(s.fill.color.value.pattern.matrix, m);
    if ((flags & tf::stroke_patterns) && s.stroke.color.kind == sdk::color_kind::pattern)
        s.stroke.color.value.pattern.matrix = concat(s.stroke.color.value.pattern.matrix, m);
    // The width grows by a factor given by the caller, not by one worked out from the matrix. A
    // stroke of 2 with lineScale 1.5 becomes 3.
    if (flags & tf::stroke_widths) s.stroke.width *= lineScale;
}

// Applies a matrix to one object and, as the flags say, to its children, style and linked mask.
// The caller has already recorded the change. fromOwner tells mask art that the object it masks is
// being moved, so that it does not send the move back to that object.
void Document::transformNode(Id id, const RealMatrix& m, double lineScale, std::int32_t flags,
                             bool fromOwner) {
    ArtNode* n = artMut(id);
    if (!n) return;
    if (n->type == at::plugin && n->pluginGroup) {
        // Moving a plugin group's art moves what it holds; the plug-in is asked to update.
        const Id edit = n->editGroup, result = n->resultGroup;
        // The children flag is forced on because the edit and result groups are only holders;
        // without it nothing visible would move.
        transformNode(edit, m, lineScale, flags | tf::children, false);
        transformNode(result, m, lineScale, flags | tf::children, false);
        markPluginArtDirty(id);
        return;
    }
    if (flags & tf::objects) {
        if (n->type == at::path) {
            // The handles are absolute points and not offsets from the anchor, so all three go
            // through the same full matrix.
            for (sdk::PathSegment& s : n->segments) {
                s.p = apply(m, s.p);
                s.in = apply(m, s.in);
                s.out = apply(m, s.out);
            }
        } else if (n->type == at::text_frame && n->containerPath) {
            // Area text moves with its container; its characters keep their size.
            const Id path = n->containerPath;
            transformNode(path, m, lineScale, flags & ~tf::children, true);
            n = artMut(id);
        } else if (measuredByRect(n->type)) {
            n->matrix = concat(n->matrix, m);
        }
    }
    const ArtNode* parent = findArt(n->parent);
    // A path inside a compound path does not show its own style, so only the compound path's style
    // is scaled. That changes the shown stroke width once, however many paths there are inside.
    const bool ownsStyle = n->type == at::compound_path ||
                           (n->type == at::path && !(parent && parent->type == at::compound_path));
    if (ownsStyle) transformStyle(n->style, m, lineScale, flags);
    if (flags & tf::children) {
        const std::vector<Id> kids = n->children;
        for (Id c : kids)
            transformNode(c, m, lineScale, flags, false);
    }
    n = artMut(id);
    if ((flags & tf::linked_masks) && n->mask) {
        const OpacityMask* mask = findMask(n->mask);
        // The mask art belongs to no children list, so it is moved here along with its owner.
        // Passing true for fromOwner ends the exchange between the two.
        if (mask && mask->linked) transformNode(mask->art, m, lineScale, flags | tf::children, true);
    }
    n = artMut(id);
    if (n->maskArtOf && !fromOwner) {
        // Moving linked mask art drags the masked objects with it.
        std::vector<Id> owners;
        // One piece of mask art may serve several masks, since copySubtree shares it, and each
        // linked owner has to follow. The owners are listed first because moving them edits the
        // tables.
        for (const auto& [mid, mask] : state_.masks)
            if (mask.art == id && mask.linked) owners.push_back(mask.owner);
        for (Id o : owners)
            transformNode(o, m, lineScale, flags & ~tf::linked_masks, true);
    }
}

// The public entry for moving art. Layer groups are refused, and a number that is not finite is
// caught here, before it can spread into the points of a whole subtree. The change is recorded
// once for the complete recursion.
Err Document::transform(Id id, const RealMatrix& m, double lineScale, std::int32_t flags) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, true)) return err::bad_art;
    if (n->layerOf) return err::cant_happen;
    if (!std::isfinite(m.a) || !std::isfinite(m.b) || !std::isfinite(m.c) || !std::isfinite(m.d) ||
        !std::isfinite(m.tx) || !std::isfinite(m.ty) || !std::isfinite(lineScale))
        return err::bad_parameter;
    willChange(false);
    transformNode(id, m, lineScale, flags, false);
    return err::none;
}

// Builds a group of paths above the text frame and leaves the frame itself in place. Layout is
// read first, then the glyph contours are gathered, and only after that are the paths created.
Err Document::createOutline(Id frame, Id* out) {
    const ArtNode* n = findArt(frame);
    if (!n || !isValidArt(frame, false)) return err::bad_art;
    if (n->type != at::text_frame) return err::bad_parameter;
    const FrameLayout layout = layoutFrame(frame);
    const TextStory* story = findStory(n->story);
    // Point text is drawn through the frame's matrix. For the other kinds the lines are taken as
    // already lying in document coordinates, so the identity is used.
    const RealMatrix m = n->textKind == sdk::text_kind::point ? n->matrix : RealMatrix{1, 0, 0, 1, 0, 0};
    Id group = 0;
    if (Err e = newArt(at::group, po::above, frame, &group)) return e;
    // One path per visible glyph from the drawing font's outline, exactly where the renderer
    // draws it, in the character's paint; a glyph of several contours is a compound path.
    struct Glyph {
        std::vector<std::vector<PathSegment>> contours;
        CharStyle style;
    };
    std::vector<Glyph> glyphs;
    const CharStyle defaults = textDefaults();
    for (const TextLine& line : layout.lines) {
        double x = line.x;
        for (std::int32_t i = line.start; story && i < line.end;) {
            const auto at = static_cast<std::size_t>(i);
            const char16_t u = story->text[at];
            char32_t cp = u;
            std::size_t len = 1;
            // Joins a high and a low surrogate into one code point. For D83D and DE00 the high
            // part gives 3D shifted by ten bits, F400, the low part adds 200, and with 10000 the
            // result is 1F600. A surrogate without its partner is taken as a single unit.
            if (u >= 0xD800 && u <= 0xDBFF && at + 1 < story->text.size() && story->text[at + 1] >= 0xDC00 &&
                story->text[at + 1] <= 0xDFFF) {
                cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(story->text[at + 1]) - 0xDC00);
                len = 2;
            }
            const CharStyle e = effectiveStyle(story->styleAt(at), defaults);
            const double adv = advanceOf(cp, e);
            // Control characters, the space and the ideographic space draw nothing, and neither do
            // characters with both fill and stroke off. They still move x forward below, so the
            // glyphs after them keep their places.
            if (cp > 0x20 && cp != 0x3000 && (e.fillOn || e.strokeOn)) {
                auto contours =
                    glyphContours(utf16ToUtf8(story->text.substr(at, len)), cp, e, m, x, line.baseline);
                if (!contours.empty()) glyphs.push_back({std::move(contours), e});
            }
            x += adv;
            i += static_cast<std::int32_t>(len);
        }
    }
    // Glyphs are created bottom-up so the first character ends topmost.
    for (std::size_t i = glyphs.size(); i-- > 0;) {
        const CharStyle& e = glyphs[i].style;
        sdk::PathStyle style = defaultStyle();
        style.fillPaint = e.fillOn;
        style.fill.color = e.fill;
        style.fill.overprint = e.fillOverprint;
        style.strokePaint = e.strokeOn;
        style.stroke.color = e.stroke;
        style.stroke.overprint = e.strokeOverprint;
        // The stroke follows the type size with a lower limit: size 12 gives 0.3, while size 2
        // would give 0.05 and gets 0.1.
        style.stroke.width = std::max(0.1, e.size / 40);
        style.evenOdd = false;
        const auto& contours = glyphs[i].contours;
        Id holder = group;
        // A glyph with a single contour goes straight into the group. Only glyphs with several,
        // such as a letter with a hole, need a compound path, so that the inner contour can cut
        // into the outer one.
        if (contours.size() > 1) newArt(at::compound_path, po::inside_on_top, group, &holder);
        for (std::size_t k = contours.size(); k-- > 0;) {
            Id p = 0;
            newArt(at::path, po::inside_on_top, holder, &p);
            ArtNode& path = editArt(p);
            path.segments = contours[k];
            path.closed = true;
            path.style = style;
        }
        // Set last: the first path to enter a compound path gives it that path's style.
        if (holder != group) editArt(holder).style = style;
    }
    *out = group;
    return err::none;
}

// ---- Layers ------------------------------------------------------------------------------------------

Err Document::insertLayer(Id reference, std::int16_t order, Id* out) {
    // Reference 0 stands for the document itself, and the only order that fits it is above_all.
    // The new layer goes on top but does not become the current one.
    if (reference == 0) {
        if (order != po::above_all) return err::bad_parameter;
        willChange(false);
        // The number comes from the count of layers, sublayers included: with three layers present
        // the next is "Layer 4".
        Id l = newLayerNode("Layer " + std::to_string(state_.layers.size() + 1), 0);
        state_.topLayers.insert(state_.topLayers.begin(), l);
        *out = l;
        return err::none;
    }
    const LayerNode* ref = findLayer(reference);
    if (!ref) return err::bad_parameter;
    if (order == po::above_all) return insertLayer(0, order, out);
    willChange(false);
    const std::string title = "Layer " + std::to_string(state_.layers.size() + 1);
    if (order == po::inside_on_top || order == po::inside_at_bottom) {
        // A sublayer is stacked among the other art of its parent's group, so its group is entered
        // in that children list by hand and given its parent. The layer node's own parent link was
        // set by newLayerNode; both have to agree.
        Id l = newLayerNode(title, reference);
        ArtNode& g = state_.art.at(findLayer(reference)->artGroup);
        const Id lg = findLayer(l)->artGroup;
        g.children.insert(order == po::inside_on_top ? g.children.begin() : g.children.end(), lg);
        state_.art.at(lg).parent = g.id;
        *out = l;
        return err::none;
    }
    if (order != po::above && order != po::below) return err::bad_parameter;
    const Id parentLayer = ref->parent;
    Id l = newLayerNode(title, parentLayer);
    const Id lg = findLayer(l)->artGroup;
    // Top layers are ordered in topLayers, and sublayers by the place of their groups in the
    // parent group's children. "Beside the reference" is therefore looked up in one list or the
    // other.
    if (parentLayer == 0) {
        auto it = std::find(state_.topLayers.begin(), state_.topLayers.end(), reference);
        state_.topLayers.insert(order == po::above ? it : it + 1, l);
    } else {
        ArtNode& g = state_.art.at(findLayer(parentLayer)->artGroup);
        auto it = std::find(g.children.begin(), g.children.end(), findLayer(reference)->artGroup);
        g.children.insert(order == po::above ? it : it + 1, lg);
        state_.art.at(lg).parent = g.id;
    }
    *out = l;
    return err::none;
}

// Removes a layer with its art and sublayers. The last top layer is refused, while a sublayer may
// go at any time.
Err Document::deleteLayer(Id layer) {
    const LayerNode* l = findLayer(layer);
    if (!l) return err::bad_parameter;
    if (l->parent == 0 && state_.topLayers.size() <= 1) return err::cant_happen;
    willChange(false);
    const Id group = l->artGroup;
    // The layer's sublayers go with it.
    std::vector<Id> doomed;
    // The sublayers' handles are gathered while their groups still exist, since the groups are the
    // way to find them. eraseSubtree later removes the art but not the layer nodes, which are
    // erased from this list.
    std::function<void(Id)> collect = [&](Id lid) {
        doomed.push_back(lid);
        const ArtNode* g = findArt(findLayer(lid)->artGroup);
        for (Id c : g->children)
            if (const ArtNode* child = findArt(c); child && child->layerOf) collect(child->layerOf);
    };
    collect(layer);
    const Id parentGroup = findArt(group)->parent;
    detach(group);
    std::erase(state_.topLayers, layer);
    eraseSubtree(group);
    collectGarbageMasks();
    for (Id d : doomed)
        state_.layers.erase(d);
    // A parent layer marked only by what the sublayer held is no longer selected.
    if (parentGroup) refreshSelectionFrom(parentGroup);
    // The current layer may have been the deleted one or one of its sublayers. The topmost
    // remaining layer takes over, so that new art has somewhere to go.
    if (!findLayer(state_.currentLayer))
        state_.currentLayer = state_.topLayers.empty() ? 0 : state_.topLayers.front();
    return err::none;
}

Err Document::setLayerTitle(Id layer, const std::string& title) {
    if (!findLayer(layer)) return err::bad_parameter;
    editLayer(layer).title = title;
    return err::none;
}

Err Document::setLayerVisible(Id layer, bool visible) {
    if (!findLayer(layer)) return err::bad_parameter;
    editLayer(layer).visible = visible;
    return err::none;
}

Err Document::setLayerColor(Id layer, const sdk::LayerColor& color) {
    if (!findLayer(layer)) return err::bad_parameter;
    editLayer(layer).color = color;
    return err::none;
}

// A layer that is not editable also locks its sublayers, because the checks climb through the
// parents.
Err Document::setLayerEditable(Id layer, bool editable) {
    if (!findLayer(layer)) return err::bad_parameter;
    editLayer(layer).editable = editable;
    return err::none;
}

// The current layer is part of the document state, so changing it counts as a content change and
// can be undone.
Err Document::setCurrentLayer(Id layer) {
    if (!findLayer(layer)) return err::bad_parameter;
    willChange(false);
    state_.currentLayer = layer;
    return err::none;
}

// ---- Colours and gradients -------------------------------------------------------------------------

Err Document::newColor(const std::string& name, const sdk::CustomColorDefinition& def, Id* out) {
    // Names identify colours for findColorByName, so an empty name or one in use is refused.
    if (name.empty() || findColorByName(name)) return err::bad_parameter;
    if (def.kind != sdk::custom_color_kind::process && def.kind != sdk::custom_color_kind::rgb)
        return err::bad_parameter;
    willChange(false);
    CustomColor c{newId(), name, def};
    state_.colors[c.id] = c;
    state_.colorOrder.push_back(c.id);
    *out = c.id;
    return err::none;
}

Err Document::deleteColor(Id color) {
    if (!findColor(color)) return err::bad_parameter;
    willChange(false);
    // Art painted with the colour falls back to its process equivalent, as when a swatch is deleted.
    const CustomColor c = *findColor(color);
    auto replace = [&](sdk::Color& col) {
        if (col.kind != sdk::color_kind::custom || reinterpret_cast<Id>(col.value.custom.color) != color)
            return;
        if (c.definition.kind == sdk::custom_color_kind::rgb) {
            col.kind = sdk::color_kind::rgb;
            col.value.rgb = c.definition.value.rgb;
        } else {
            col.kind = sdk::color_kind::process;
            col.value.process = c.definition.value.process;
        }
    };
    const auto uses = [&](const sdk::Color& col) {
        return col.kind == sdk::color_kind::custom && reinterpret_cast<Id>(col.value.custom.color) == color;
    };
    // Users are listed first, so that only art that really has the colour is opened for editing.
    std::vector<Id> painted;
    for (const auto& [id, n] : state_.art)
        if (uses(n.style.fill.color) || uses(n.style.stroke.color)) painted.push_back(id);
    for (Id id : painted) {
        ArtNode& n = state_.art.at(id);
        replace(n.style.fill.color);
        replace(n.style.stroke.color);
    }
    // Gradient stops too, or they would keep a handle that names nothing.
    for (auto& [id, g] : state_.gradients)
        for (sdk::GradientStop& stop : g.stops)
            replace(stop.color);
    state_.colors.erase(color);
    std::erase(state_.colorOrder, color);
    return err::none;
}

// Art and gradient stops refer to the colour by handle, so the new definition applies wherever the
// colour is used without touching them.
Err Document::setColorDefinition(Id color, const sdk::CustomColorDefinition& def) {
    if (!findColor(color)) return err::bad_parameter;
    // The same kinds a new colour may have: anything else could not be painted or converted.
    if (def.kind != sdk::custom_color_kind::process && def.kind != sdk::custom_color_kind::rgb)
        return err::bad_parameter;
    willChange(false);
    state_.colors.at(color).definition = def;
    return err::none;
}

Err Document::setColorName(Id color, const std::string& name) {
    if (!findColor(color) || name.empty()) return err::bad_parameter;
    const Id other = findColorByName(name);
    // The colour may be given the name it already has; only another colour's name is refused.
    if (other && other != color) return err::bad_parameter;
    willChange(false);
    state_.colors.at(color).name = name;
    return err::none;
}

// Starts with the two stops that a gradient must at least have, white at 0 and black at 100, with
// the midpoint halfway. An empty name is replaced by a numbered one.
Id Document::newGradient(const std::string& name) {
    willChange(false);
    Gradient g;
    g.id = newId();
    g.name = name.empty() ? "Gradient " + std::to_string(state_.gradients.size() + 1) : name;
    sdk::GradientStop white{}, black{};
    white.midPoint = black.midPoint = 50;
    white.rampPoint = 0;
    black.rampPoint = 100;
    white.opacity = black.opacity = 1;
    white.color.kind = black.color.kind = sdk::color_kind::gray;
    white.color.value.gray.gray = 0;
    black.color.value.gray.gray = 1;
    g.stops = {white, black};
    state_.gradients[g.id] = g;
    state_.gradientOrder.push_back(g.id);
    return g.id;
}

// Refuses while a style in the art table names the gradient, unlike deleteColor, which repaints
// the users. The own style of a path inside a compound path counts too, although it is not shown
// at the moment.
Err Document::deleteGradient(Id gradient) {
    if (!findGradient(gradient)) return err::bad_parameter;
    for (const auto& [id, n] : state_.art)
        for (const sdk::Color* c : {&n.style.fill.color, &n.style.stroke.color})
            if (c->kind == sdk::color_kind::gradient &&
                reinterpret_cast<Id>(c->value.gradient.gradient) == gradient)
                return err::cant_happen; // still in use
    willChange(false);
    state_.gradients.erase(gradient);
    std::erase(state_.gradientOrder, gradient);
    return err::none;
}

Err Document::setGradientType(Id gradient, std::int16_t type) {
    if (!findGradient(gradient)) return err::bad_parameter;
    if (type != sdk::gradient_type::linear && type != sdk::gradient_type::radial) return err::bad_parameter;
    willChange(false);
    state_.gradients.at(gradient).type = type;
    return err::none;
}

namespace {
// A stop lies at 0 to 100 on the ramp, with its midpoint from 13 to 87 and its opacity from 0 to
// 1. A gradient cannot be the colour of a stop, which rules out gradients inside gradients.
bool validStop(const sdk::GradientStop& s) {
    auto inRange = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    return inRange(s.rampPoint, 0, 100) && inRange(s.midPoint, 13, 87) && inRange(s.opacity, 0, 1) &&
           s.color.kind != sdk::color_kind::gradient && s.color.kind >= sdk::color_kind::gray &&
           s.color.kind <= sdk::color_kind::none;
}
} // namespace

Err Document::setGradientStop(Id gradient, std::size_t index, const sdk::GradientStop& stop) {
    const Gradient* g = findGradient(gradient);
    if (!g || index >= g->stops.size() || !validStop(stop)) return err::bad_parameter;
    willChange(false);
    state_.gradients.at(gradient).stops[index] = stop;
    return err::none;
}

Err Document::insertGradientStop(Id gradient, std::size_t index, const sdk::GradientStop& stop) {
    const Gradient* g = findGradient(gradient);
    // An index equal to the number of stops is allowed here and appends, whereas setGradientStop
    // needs an existing one. The stops are kept in the order of the caller's indexes and are not
    // sorted by rampPoint.
    if (!g || index > g->stops.size() || !validStop(stop)) return err::bad_parameter;
    willChange(false);
    auto& stops = state_.gradients.at(gradient).stops;
    stops.insert(stops.begin() + static_cast<std::ptrdiff_t>(index), stop);
    return err::none;
}

Err Document::deleteGradientStop(Id gradient, std::size_t index) {
    const Gradient* g = findGradient(gradient);
    // Two stops is the least a gradient may keep.
    if (!g || index >= g->stops.size() || g->stops.size() <= 2) return err::bad_parameter;
    willChange(false);
    auto& stops = state_.gradients.at(gradient).stops;
    stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(index));
    return err::none;
}

// ---- Masks ---------------------------------------------------------------------------------------------

Err Document::createMask(Id owner, bool linked, Id* maskArt) {
    // Gives the object an empty group as mask art, replacing a mask it already has. The group has
    // parent 0 and is found through maskArtOf; placement accepts it as a reference, so the caller
    // can then fill it with art.
    const ArtNode* n = findArt(owner);
    if (!n || !isValidArt(owner, true) || n->layerOf) return err::bad_art;
    willChange(false);
    if (n->mask) removeMask(owner);
    OpacityMask m{newId(), owner, 0, linked};
    ArtNode g;
    g.id = newId();
    g.type = at::group;
    g.maskArtOf = m.id;
    m.art = g.id;
    state_.art[g.id] = g;
    state_.masks[m.id] = m;
    state_.art.at(owner).mask = m.id;
    *maskArt = g.id;
    return err::none;
}

Err Document::removeMask(Id owner) {
    const ArtNode* n = findArt(owner);
    if (!n || !n->mask) return err::bad_parameter;
    willChange(false);
    // The record has to go before the sweep, which keeps mask art that a record still names. Art
    // shared with another object's mask therefore survives.
    state_.masks.erase(n->mask);
    state_.art.at(owner).mask = 0;
    collectGarbageMasks();
    return err::none;
}

Err Document::setMaskLinked(Id mask, bool linked) {
    if (!findMask(mask)) return err::bad_parameter;
    willChange(false);
    state_.masks.at(mask).linked = linked;
    return err::none;
}

// Gives the destination a mask with art of its own, so later edits to one do not show in the
// other. This differs from copySubtree, where the copied object shares the mask art.
Err Document::copyMask(Id source, Id destination) {
    const ArtNode* s = findArt(source);
    const ArtNode* d = findArt(destination);
    if (!s || !d || !isValidArt(source, true) || !isValidArt(destination, true)) return err::bad_art;
    if (!s->mask || source == destination) return err::bad_parameter;
    // Copied by value, because the mask table is changed below before the values are used.
    const OpacityMask src = *findMask(s->mask);
    willChange(false);
    if (d->mask) {
        state_.masks.erase(d->mask);
        state_.art.at(destination).mask = 0;
    }
    Id artCopy = copySubtree(src.art, 0);
    OpacityMask m{newId(), destination, artCopy, src.linked};
    // The copied group still names the source's mask record, so it is pointed at the new one.
    state_.art.at(artCopy).maskArtOf = m.id;
    state_.masks[m.id] = m;
    state_.art.at(destination).mask = m.id;
    collectGarbageMasks();
    return err::none;
}

// ---- Artboards --------------------------------------------------------------------------------------------

namespace {
// Accepts boards from 1 to 16383 on each side, measured after the edges are put in order, so
// swapped corners do not give a negative size. Sides that are infinite or NaN fail the test.
bool validBoard(const RealRect& r) {
    const RealRect n = normalised(r);
    const double w = n.right - n.left, h = n.top - n.bottom;
    return std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 && w <= 16383 && h <= 16383;
}
} // namespace

Err Document::setArtboard(std::size_t index, const Artboard& board) {
    if (index >= state_.artboards.size() || !validBoard(board.rect)) return err::bad_parameter;
    willChange(false);
    state_.artboards[index] = {board.name, normalised(board.rect)};
    return err::none;
}

Err Document::addArtboard(const Artboard& board, std::int32_t* index) {
    if (!validBoard(board.rect) || state_.artboards.size() >= 1000) return err::bad_parameter;
    willChange(false);
    state_.artboards.push_back({board.name, normalised(board.rect)});
    *index = static_cast<std::int32_t>(state_.artboards.size() - 1);
    return err::none;
}

Err Document::deleteArtboard(std::size_t index) {
    if (index >= state_.artboards.size()) return err::bad_parameter;
    if (state_.artboards.size() == 1) return err::cant_happen;
    willChange(false);
    state_.artboards.erase(state_.artboards.begin() + static_cast<std::ptrdiff_t>(index));
    // The active board stays the same board when one before it goes.
    if (static_cast<std::int32_t>(index) < state_.activeArtboard) --state_.activeArtboard;
    if (state_.activeArtboard >= static_cast<std::int32_t>(state_.artboards.size()))
        state_.activeArtboard = static_cast<std::int32_t>(state_.artboards.size()) - 1;
    return err::none;
}

Err Document::setActiveArtboard(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(state_.artboards.size())) return err::bad_parameter;
    willChange(false);
    state_.activeArtboard = index;
    return err::none;
}

void Document::setCmykColorMode(bool cmyk) {
    // Setting the mode it already has returns early, so no empty step enters the undo history.
    if (state_.cmykColorMode == cmyk) return;
    willChange(false);
    state_.cmykColorMode = cmyk;
}

void Document::setIsolationMode(bool on) {
    // Changed without willChange, so switching it is no undoable step by itself. The flag is still
    // part of state_, so it returns to its saved value when a whole state is restored.
    state_.isolationMode = on;
}

// ---- Transactions
// --------------------------------------------------------------------------------------------

void Document::beginTransaction() {
    // Saves nothing yet; the copy of the state is left to the first willChange, so a transaction
    // that only reads costs little. Transactions do not nest: this replaces one that is still
    // open.
    tx_ = Transaction{};
}

void Document::setTransactionSilent(bool silent) {
    if (tx_) tx_->silent = silent;
}

void Document::setTransactionTexts(std::string undoText, std::string redoText) {
    if (!tx_) return;
    tx_->undoText = std::move(undoText);
    tx_->redoText = std::move(redoText);
}

namespace {
std::vector<Id> selectionOf(const DocState& s) {
    std::vector<Id> out;
    for (const auto& [id, n] : s.art)
        if (n.selected) out.push_back(id);
    // In handle order, so two states compare whatever order their tables hold the art in.
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

// Closes the transaction and reports what changed. With no change there is nothing to do. A
// selection change alone is reported but makes no entry and leaves the redo stack as it is. A
// content change makes an entry, or joins the last one if the transaction is silent.
CommitResult Document::commitTransaction() {
    CommitResult r;
    if (!tx_) return r;
    Transaction t = std::move(*tx_);
    tx_.reset();
    if (!t.before) return r;
    // Compares the selections before and after, so selecting an object and deselecting it again
    // within one transaction reports no change.
    r.selectionChanged = selectionOf(*t.before) != selectionOf(state_);
    r.contentChanged = t.contentChanged;
    if (t.contentChanged && !t.silent) {
        undo_.push_back({t.undoText, t.redoText, std::move(*t.before), state_});
        // Like Illustrator's own limit on undo levels; each entry holds two whole states.
        if (undo_.size() > kMaxUndoLevels) undo_.erase(undo_.begin());
        redo_.clear();
        r.committed = true;
    } else if (t.contentChanged) {
        // A silent change joins the entry before it, so undoing that entry takes both back and
        // redoing it brings both again. Redo history would restore a state without the change,
        // so it ends here as after any other edit.
        if (!undo_.empty()) undo_.back().after = state_;
        redo_.clear();
    }
    return r;
}

// Puts the saved state back but leaves the transaction open, so more edits may follow in it. It
// returns false only when no transaction is open.
bool Document::rollbackTransaction() {
    if (!tx_) return false;
    if (tx_->before) state_ = std::move(*tx_->before);
    // The revision goes forward even though the state goes back; otherwise the caches would pass
    // off answers from the abandoned state as current.
    ++revision_;
    // The saved state has been moved from, so it is cleared. The next willChange then takes a
    // fresh copy.
    tx_->before.reset();
    tx_->contentChanged = false;
    return true;
}

// Steps back count entries, or none at all: asking for 3 with 2 on the stack gives empty_stack and
// changes nothing. An open transaction with changes is refused, because its saved state would no
// longer match the document.
Err Document::undo(std::int32_t count, bool* selectionChanged) {
    if (count < 1) return sdk::err::bad_parameter;
    if (static_cast<std::size_t>(count) > undo_.size()) return sdk::err::empty_stack;
    if (transactionHasChanges()) return sdk::err::cant_happen;
    const auto before = selectionOf(state_);
    for (std::int32_t i = 0; i < count; ++i) {
        UndoEntry e = std::move(undo_.back());
        undo_.pop_back();
        // Assigned as a copy and not moved, since the entry goes on to the redo stack and must
        // still hold both of its states for the next undo.
        state_ = e.before;
        ++revision_;
        redo_.push_back(std::move(e));
    }
    if (selectionChanged) *selectionChanged = before != selectionOf(state_);
    return sdk::err::none;
}

// The mirror of undo: it puts back the state after the edit and returns the entry to the undo
// stack. A later edit that commits a content change clears what is left to redo.
Err Document::redo(std::int32_t count, bool* selectionChanged) {
    if (count < 1) return sdk::err::bad_parameter;
    if (static_cast<std::size_t>(count) > redo_.size()) return sdk::err::empty_stack;
    if (transactionHasChanges()) return sdk::err::cant_happen;
    const auto before = selectionOf(state_);
    for (std::int32_t i = 0; i < count; ++i) {
        UndoEntry e = std::move(redo_.back());
        redo_.pop_back();
        state_ = e.after;
        ++revision_;
        undo_.push_back(std::move(e));
    }
    if (selectionChanged) *selectionChanged = before != selectionOf(state_);
    return sdk::err::none;
}

} // namespace tesk::sim

namespace tesk::sim {

// Ties a plug-in object to a plug-in group, once only; art that is already bound or has a live
// operation is refused. The two new nodes have parent 0 and point back to the art, which is how
// validity and layer are found for what is put inside them.
Err Document::bindPluginGroup(Id art, Id group) {
    const ArtNode* n = findArt(art);
    if (!n || !isValidArt(art, false)) return err::bad_art;
    if (n->type != at::plugin || n->pluginGroup || !n->liveOperation.empty() || group == 0)
        return err::bad_parameter;
    willChange(false);
    ArtNode edit, result;
    edit.id = newId();
    edit.editArtOf = art;
    result.id = newId();
    result.resultArtOf = art;
    state_.art[edit.id] = edit;
    state_.art[result.id] = result;
    ArtNode& a = editArt(art);
    a.pluginGroup = group;
    a.editGroup = edit.id;
    a.resultGroup = result.id;
    return err::none;
}

// Only art bound by bindPluginGroup can hold data; for other art the call gives bad_art.
Err Document::setPluginData(Id art, std::string data) {
    const ArtNode* n = findArt(art);
    if (!n || !isValidArt(art, true) || !n->pluginGroup) return err::bad_art;
    willChange(false);
    editArt(art).pluginData = std::move(data);
    return err::none;
}

void Document::markPluginArtDirty(Id art) {
    // An object is listed once, however often it is moved before the list is taken.
    if (std::find(dirtyPluginArt_.begin(), dirtyPluginArt_.end(), art) == dirtyPluginArt_.end())
        dirtyPluginArt_.push_back(art);
}

std::vector<Id> Document::takeDirtyPluginArt() {
    std::vector<Id> out;
    // The swap hands the list over and leaves an empty one behind, so a notice is delivered once.
    // Objects marked later start a new list.
    out.swap(dirtyPluginArt_);
    return out;
}

// Climbs to the root and gives the plug-in object whose editable sources hold this art. For art in
// a layer or in a result group the root has no editArtOf, so the answer is 0.
Id Document::pluginArtOfEditContent(Id id) const {
    for (const ArtNode* n = findArt(id); n; n = findArt(n->parent))
        if (n->parent == 0) return n->editArtOf;
    return 0;
}

} // namespace tesk::sim
