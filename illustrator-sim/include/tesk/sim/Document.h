#pragma once
// The in-memory document of the simulated host: layers, the art tree, colours, gradients,
// artboards, opacity masks, selection and the undo history.
//
// The whole editable state is one value (DocState), so a transaction's start can be kept whole
// and restored exactly: rollback and undo keep every object's identity, art made inside an
// undone transaction disappears and art deleted inside one comes back under its old handle.
// Identities come from one process-wide counter and are never reused, unless a test asks the
// document to reuse freed art handles as a host's allocator reuses freed memory.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "tesk/sdk/art_property_suites.h"
#include "tesk/sdk/errors.h"
#include "tesk/sdk/layer_suite.h"
#include "tesk/sdk/types.h"
#include "tesk/sim/Geometry.h"
#include "tesk/sim/Text.h"

namespace tesk::sim {

using Id = std::uint64_t;
using sdk::Err;

// A fresh identity, never handed out before in this process.
Id newId();

// One outline of a live pathfinder result: polygons (outer contours and holes) with a style.
struct LivePiece {
    std::vector<std::vector<RealPoint>> polygons;
    sdk::PathStyle style{};
};

struct ArtNode {
    // What a handle's check and the walks read comes first, in one cache line: a check climbs to
    // the layer reading these of every ancestor.
    Id id = 0;
    Id parent = 0;  // 0 for a top-level layer group and for mask art
    Id layerOf = 0; // non-zero: this is the layer group of that layer
    std::int16_t type = sdk::art_type::group;
    bool selected = false; // stored bit; "fully selected" is derived
    bool locked = false;
    bool hidden = false;
    bool clipMask = false;
    // Where this object was last found among its parent's children: a walk steps from sibling
    // to sibling, and the place is checked before it is used, so a stale one only costs a scan.
    mutable std::uint32_t placeHint = 0;
    Id maskArtOf = 0;         // non-zero: the art of this opacity mask record (no parent)
    Id editArtOf = 0;         // non-zero: the hidden sources of this live plug-in art
    Id containerOf = 0;       // non-zero: this path is the container of that text frame
    Id resultArtOf = 0;       // non-zero: the generated result of this plug-in art
    std::vector<Id> children; // topmost first (groups and compound paths)
    std::string name;         // empty: the default name of the type
    double opacity = 1.0;
    std::int32_t blendMode = 0;
    Id mask = 0; // the opacity mask record on this object, or 0

    // Paths.
    std::vector<sdk::PathSegment> segments;
    bool closed = false;
    bool guide = false;
    // Paths and compound paths; the paths inside a compound path use the compound path's.
    sdk::PathStyle style{};

    // Groups.
    bool clipped = false;

    // Art measured by a base rectangle and a matrix (placed, raster, text, plugin, mesh,
    // symbol, other).
    RealRect baseRect{0, 0, 0, 0};
    RealMatrix matrix{1, 0, 0, 1, 0, 0};
    std::string text; // text frames: the start of the story (for names and dumps)
    // Text frames. A frame without a container path that is not point text flows inside its
    // base rectangle (fixtures).
    Id story = 0;
    std::int16_t textKind = sdk::text_kind::in_path;
    std::int16_t orientation = sdk::text_orientation::horizontal;
    Id containerPath = 0; // area text: the path it flows in (kept outside the layers)
    // Raster art: rows of pixels from the top (shared by copies), shown in baseRect. Channels
    // per pixel and their colour space as the Raster suite reports them (RGB with 4 bytes:
    // A, R, G, B with straight alpha).
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;
    std::int32_t pixelWidth = 0;
    std::int32_t pixelHeight = 0;
    std::int16_t pixelBytes = 4;
    std::int16_t pixelColorSpace = 1;
    // Placed art: the linked file as the plug-in named it (its pixels are kept above as well).
    std::string placedFile;

    // Live pathfinder results (plugin art): the operation, the result pieces in the art's own
    // coordinates (the matrix maps them into the document) and the hidden group of sources.
    std::string liveOperation;
    std::vector<LivePiece> livePieces;
    Id editGroup = 0;

    // Plug-in art of a plugin group: the registration it is bound to, its generated result
    // (a hidden root group like the edit group, shown in the art's place) and its private data.
    Id pluginGroup = 0;
    Id resultGroup = 0;
    std::string pluginData;
};

// The art of a document state by handle. The states a document keeps (a transaction's start,
// the undo history) are copies of the current one, so the objects are shared between the
// copies and an object is copied only when the state being changed still shares it: keeping a
// state costs a table of pointers, not a copy of every path. The mutable accessors are the
// copying ones; a state is journaled before they are used, never while a reference from them is
// still written through.
class ArtTable {
    // Open addressing with linear probing: a lookup reads one slot (the handle beside its
    // object's pointer) instead of a bucket and a list node. Handle 0 marks a free slot.
    struct Slot {
        Id id = 0;
        std::shared_ptr<ArtNode> node;
    };

public:
    class const_iterator {
    public:
        const_iterator(const Slot* at, const Slot* end) : at_(at), end_(end) { skipFree(); }
        std::pair<Id, const ArtNode&> operator*() const { return {at_->id, *at_->node}; }
        const_iterator& operator++() {
            ++at_;
            skipFree();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        void skipFree() {
            while (at_ != end_ && at_->id == 0)
                ++at_;
        }
        const Slot* at_;
        const Slot* end_;
    };

    const_iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
    const_iterator end() const { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }
    std::size_t size() const { return size_; }
    std::size_t count(Id id) const { return find(id) != npos ? 1 : 0; }
    const ArtNode* get(Id id) const {
        const std::size_t i = find(id);
        return i == npos ? nullptr : slots_[i].node.get();
    }
    const ArtNode& at(Id id) const {
        const ArtNode* n = get(id);
        if (!n) throw std::out_of_range("no art of that handle");
        return *n;
    }
    // This state's own copy of the object, or null when there is none.
    ArtNode* edit(Id id) {
        const std::size_t i = find(id);
        if (i == npos) return nullptr;
        std::shared_ptr<ArtNode>& node = slots_[i].node;
        if (node.use_count() > 1) node = std::make_shared<ArtNode>(*node);
        return node.get();
    }
    ArtNode& at(Id id) {
        ArtNode* n = edit(id);
        if (!n) throw std::out_of_range("no art of that handle");
        return *n;
    }
    // The object of the handle, made empty when there is none.
    ArtNode& operator[](Id id) {
        if (ArtNode* n = edit(id)) return *n;
        if ((size_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = home(id);
        while (slots_[i].id != 0)
            i = (i + 1) & (slots_.size() - 1);
        slots_[i].id = id;
        slots_[i].node = std::make_shared<ArtNode>();
        ++size_;
        return *slots_[i].node;
    }
    void erase(Id id) {
        std::size_t hole = find(id);
        if (hole == npos) return;
        slots_[hole] = Slot{};
        --size_;
        // Moves back every later object of the run that may not stay behind the hole.
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t j = (hole + 1) & mask; slots_[j].id != 0; j = (j + 1) & mask) {
            const std::size_t want = home(slots_[j].id);
            const bool stays = hole < j ? (want > hole && want <= j) : (want > hole || want <= j);
            if (stays) continue;
            slots_[hole] = std::move(slots_[j]);
            slots_[j] = Slot{};
            hole = j;
        }
    }

private:
    static constexpr std::size_t npos = ~std::size_t{0};
    std::size_t home(Id id) const {
        // Handles come from one counter, so their low bits are already spread, and objects made
        // one after the other (a walk's neighbours, mostly) sit in neighbouring slots.
        return static_cast<std::size_t>(id) & (slots_.size() - 1);
    }
    std::size_t find(Id id) const {
        if (slots_.empty() || id == 0) return npos;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = home(id);; i = (i + 1) & mask) {
            if (slots_[i].id == id) return i;
            if (slots_[i].id == 0) return npos;
        }
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
        slots_.assign(capacity, Slot{});
        for (Slot& s : old) {
            if (s.id == 0) continue;
            std::size_t i = home(s.id);
            while (slots_[i].id != 0)
                i = (i + 1) & (capacity - 1);
            slots_[i] = std::move(s);
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

struct LayerNode {
    Id id = 0;
    std::string title;
    bool visible = true;
    bool editable = true;
    Id parent = 0; // parent layer, 0 for a top-level layer
    Id artGroup = 0;
    sdk::LayerColor color{79 * 257, 128 * 257, 255 * 257};
};

struct CustomColor {
    Id id = 0;
    std::string name;
    sdk::CustomColorDefinition definition{};
};

struct Gradient {
    Id id = 0;
    std::string name;
    std::int16_t type = sdk::gradient_type::linear;
    std::vector<sdk::GradientStop> stops;
};

struct Artboard {
    std::string name;
    RealRect rect{0, 0, 0, 0};
};

struct OpacityMask {
    Id id = 0;
    Id owner = 0;
    Id art = 0; // shared by the masks of duplicates until CopyMask
    bool linked = true;
};

struct DocState {
    // Hashed by handle: every suite call looks its objects up, so a lookup must not grow with
    // the document.
    ArtTable art;
    std::unordered_map<Id, LayerNode> layers;
    std::vector<Id> topLayers; // topmost first
    Id currentLayer = 0;
    std::vector<Id> colorOrder;
    std::map<Id, CustomColor> colors;
    std::vector<Id> gradientOrder;
    std::map<Id, Gradient> gradients;
    std::vector<Artboard> artboards;
    std::int32_t activeArtboard = 0;
    std::map<Id, OpacityMask> masks;
    bool isolationMode = false;
    std::map<Id, TextStory> stories;
    std::vector<Id> storyOrder; // the stories' indices
    int textReflowSuspended = 0;
    bool cmykColorMode = true; // File > Document Color Mode: CMYK, else RGB
};

struct UndoEntry {
    std::string undoText;
    std::string redoText;
    DocState before;
    DocState after;
};

// What closing a transaction did.
struct CommitResult {
    bool committed = false;      // an undo entry was made
    bool contentChanged = false; // anything but the selection changed and was kept
    bool selectionChanged = false;
};

class Document {
public:
    // A new document: one layer "Layer 1", one A4 artboard from the origin upward.
    explicit Document(std::string fileName);

    Id id() const { return id_; }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string name) { fileName_ = std::move(name); }

    const DocState& state() const { return state_; }
    // Grows with every change of the document (undo, redo and rollback included), so a view can
    // tell when to redraw.
    std::uint64_t revision() const { return revision_; }

    // ---- Queries --------------------------------------------------------------------------
    const ArtNode* findArt(Id id) const;
    const LayerNode* findLayer(Id id) const;
    const CustomColor* findColor(Id id) const;
    const Gradient* findGradient(Id id) const;
    const OpacityMask* findMask(Id id) const;
    // Art in the layers; with searchAll also the art of opacity masks and live sources.
    bool isValidArt(Id id, bool searchAll) const;
    // The object when it is valid art in that sense, else null (one lookup for both).
    const ArtNode* validArt(Id id, bool searchAll) const;
    bool isContainer(const ArtNode& n) const;
    Id layerOfArt(Id id) const;
    // The layer is visible/editable itself and through all its parent layers.
    bool layerVisibleThroughParents(Id layer) const;
    bool layerEditableThroughParents(Id layer) const;
    std::optional<RealRect> bounds(Id id) const;
    // What shows: hidden art and guides left out, clip groups limited to their clipping path,
    // strokes included unless `withStrokes` is off.
    std::optional<RealRect> visibleBounds(Id id, bool withStrokes) const;
    bool fullySelected(Id id) const;
    // Every object of the layers, topmost layer first, each tree in pre-order (layer groups
    // included).
    std::vector<Id> documentOrder() const;
    std::vector<Id> layerWalk() const; // pre-order, sublayers included
    // The layer after `layer` in layerWalk order, or 0.
    Id nextLayerInWalk(Id layer) const;
    // The child `step` places after (or before, negative) `id` among its parent's children, or 0.
    Id siblingOf(Id id, std::ptrdiff_t step) const;
    std::vector<Id> selectedArt() const;
    std::vector<Id> matchingArt(const std::vector<sdk::MatchingArtSpec>& specs) const;
    // Stored and derived bits; the derived ones (fully selected, selected top level) only when
    // `which` asks for them, since they read the subtree.
    std::int32_t attributesOf(Id id, std::int32_t which = ~0) const;
    std::string displayName(Id id, bool* isDefault) const;
    // The style a path or compound path shows (a compound path's paths share its style).
    const sdk::PathStyle* styleOf(Id id) const;
    Id findLayerByTitle(const std::string& title) const;
    Id findColorByName(const std::string& name) const;
    Id findGradientByName(const std::string& name) const;
    Id parentLayerGroupOfArt(Id id) const;

    // ---- Changes ----------------------------------------------------------------------------
    // Every change goes through these; each journals the state first when a transaction is open.
    Err newArt(std::int16_t type, std::int16_t paintOrder, Id reference, Id* out);
    Err dispose(Id id);
    Err reorder(Id id, std::int16_t paintOrder, Id reference);
    Err duplicate(Id id, std::int16_t paintOrder, Id reference, Id* out);
    Err setSelected(Id id, bool selected);
    void deselectAll();
    Err setAttributes(Id id, std::int32_t mask, std::int32_t value);
    Err setName(Id id, const std::string& name);
    Err setClipped(Id id, bool clipped);
    Err setStyle(Id id, const sdk::PathStyle& style);
    Err setSegments(Id id, std::size_t start, const std::vector<sdk::PathSegment>& segments);
    Err setSegmentCount(Id id, std::size_t count);
    Err setClosed(Id id, bool closed);
    Err setGuide(Id id, bool guide);
    Err setOpacity(Id id, double opacity);
    Err setBlendMode(Id id, std::int32_t mode);
    Err transform(Id id, const RealMatrix& m, double lineScale, std::int32_t flags);
    Err createOutline(Id textFrame, Id* out);
    // Changes a leaf's base rectangle and matrix, or a text frame's text (fixtures, user edits).
    Err setBaseRect(Id id, const RealRect& rect);
    Err setMatrix(Id id, const RealMatrix& m);
    Err setText(Id id, const std::string& text);

    Err insertLayer(Id reference, std::int16_t paintOrder, Id* out);
    Err deleteLayer(Id layer);
    Err setLayerTitle(Id layer, const std::string& title);
    Err setLayerVisible(Id layer, bool visible);
    Err setLayerEditable(Id layer, bool editable);
    Err setLayerColor(Id layer, const sdk::LayerColor& color);
    Err setCurrentLayer(Id layer);

    Err newColor(const std::string& name, const sdk::CustomColorDefinition& def, Id* out);
    Err deleteColor(Id color);
    Err setColorDefinition(Id color, const sdk::CustomColorDefinition& def);
    Err setColorName(Id color, const std::string& name);

    Id newGradient(const std::string& name = {});
    Err deleteGradient(Id gradient);
    Err setGradientType(Id gradient, std::int16_t type);
    Err setGradientStop(Id gradient, std::size_t index, const sdk::GradientStop& stop);
    Err insertGradientStop(Id gradient, std::size_t index, const sdk::GradientStop& stop);
    Err deleteGradientStop(Id gradient, std::size_t index);

    // Gives `owner` a new opacity mask with an empty mask-art group; returns that group.
    Err createMask(Id owner, bool linked, Id* maskArt);
    Err setMaskLinked(Id mask, bool linked);
    Err copyMask(Id source, Id destination);
    Err removeMask(Id owner);

    Err setArtboard(std::size_t index, const Artboard& board);
    Err addArtboard(const Artboard& board, std::int32_t* index);
    Err deleteArtboard(std::size_t index);
    Err setActiveArtboard(std::int32_t index);
    void setCmykColorMode(bool cmyk);
    void setIsolationMode(bool on);

    // ---- Text ----------------------------------------------------------------------------------
    const TextStory* findStory(Id story) const;
    std::int32_t storyIndex(Id story) const;
    // The document's character defaults (font 0: the host's default font).
    CharStyle textDefaults() const { return defaultCharStyle(0); }
    // The layout of every frame of a story, thread order; of one frame.
    std::vector<FrameLayout> layoutStory(Id story) const;
    FrameLayout layoutFrame(Id frame) const;
    // The frame's text range [start, end) within its story (see the Text Frame suite).
    std::pair<std::int32_t, std::int32_t> frameRange(Id frame, bool includeOverflow) const;
    Err newPointText(std::int16_t paintOrder, Id reference, std::int16_t orientation, RealPoint anchor,
                     Id* out);
    Err newInPathText(std::int16_t paintOrder, Id reference, std::int16_t orientation, Id path, Id baseFrame,
                      bool append, Id* out);
    // Inserts units at `at`; they take the style of unit `inheritFrom` (-1: the empty story's).
    Err insertText(Id story, std::size_t at, const std::u16string& units, std::int64_t inheritFrom);
    Err removeText(Id story, std::size_t begin, std::size_t end);
    Err setCharStyle(Id story, std::size_t begin, std::size_t end, const CharStyle& local);
    // The attributes `local` assigns written over each unit's own local style.
    Err addCharStyle(Id story, std::size_t begin, std::size_t end, const CharStyle& local);
    Err setJustification(Id story, std::size_t begin, std::size_t end, std::int8_t value);
    // Fixtures: replaces a frame's story by runs of text, each with its local style.
    Err setStoryRuns(Id frame, const std::vector<std::pair<std::u16string, CharStyle>>& runs);
    // Fixtures: threads `next` (its story's text appended) after the last frame of `first`'s story.
    Err threadFrames(Id first, Id next);
    Err setReflowSuspended(Id story, bool suspend);
    void setDocumentReflowSuspended(bool suspend);
    // Grows an area frame's container downward until its text fits (automatic sizing).
    void growContainerToFit(Id frame);
    // A new raster art with pixels (rows from the top, `bytes` channels each) over `rect`.
    Err newRaster(Id reference, std::int16_t paintOrder, const RealRect& rect, std::int32_t width,
                  std::int32_t height, std::int16_t bytes, std::int16_t colorSpace,
                  std::vector<std::uint8_t> data, Id* out);

    // Images. A file placed on top of the current layer, centred on the active artboard at 72
    // pixels per inch, as placed art linked to it or as raster art holding its pixels; placed art
    // (made by newArt) linked to a file; placed art replaced by raster art in its place. `path` is
    // the name the plug-in gave, `hostPath` where it lies here. err::bad_parameter for a file
    // that is no readable PNG or JPEG image (`error` tells why).
    Err placeImageFile(const std::string& hostPath, const std::string& path, bool linked, Id* out,
                       std::string* error);
    Err setPlacedFile(Id placed, const std::string& hostPath, const std::string& path, std::string* error);
    Err embedPlaced(Id placed, Id* out);

    // Replaces the selected objects by a live pathfinder result or expands selected results
    // (the menu commands "Live Pathfinder ..." and "expandStyle").
    Err applyLivePathfinder(const std::string& operation);
    Err expandSelectedLiveArt();
    // Selects every unlocked, visible object of the visible, editable layers.
    void selectAll();

    // Plugin groups: binds plug-in art (made by newArt, not yet bound) to a registered group,
    // giving it an empty edit group and result group; the private data; and the art the host
    // must send "AI Update" for (marked by the plug-in or by an edit of its edit group).
    Err bindPluginGroup(Id art, Id group);
    Err setPluginData(Id art, std::string data);
    void markPluginArtDirty(Id art);
    std::vector<Id> takeDirtyPluginArt();
    // The plug-in art whose edit group holds `id` (at any depth), or 0.
    Id pluginArtOfEditContent(Id id) const;

    // ---- Transactions and history -------------------------------------------------------------
    bool inTransaction() const { return tx_.has_value(); }
    void beginTransaction();
    CommitResult commitTransaction();
    // Restores the state the open transaction began with; false outside one.
    bool rollbackTransaction();
    bool transactionHasChanges() const { return tx_ && tx_->before.has_value(); }
    bool transactionHasContentChanges() const { return tx_ && tx_->contentChanged; }
    void setTransactionSilent(bool silent);
    bool transactionSilent() const { return tx_ && tx_->silent; }
    void setTransactionTexts(std::string undoText, std::string redoText);

    static constexpr std::size_t kMaxUndoLevels = 200;
    const std::vector<UndoEntry>& undoStack() const { return undo_; }
    const std::vector<UndoEntry>& redoStack() const { return redo_; }
    // Steps back or forward `count` committed entries; err::empty_stack when there are fewer.
    // Reports whether the selection changed.
    Err undo(std::int32_t count, bool* selectionChanged = nullptr);
    Err redo(std::int32_t count, bool* selectionChanged = nullptr);

    // A host that frees an object once nothing keeps it and gives its address to the next
    // object it makes: while on, new art (made or copied) takes the handle of the art erased
    // most recently that neither the document nor any state it keeps (the open transaction's
    // start, the undo and redo history) still holds. Off by default.
    void setReuseFreedArtHandles(bool on) { reuseFreedArt_ = on; }
    // Drops the undo and redo history, as a host does when it purges its undo memory.
    void purgeHistory();

    // Default texts of a newly made art object.
    static std::string defaultNameOf(const ArtNode& n);

private:
    struct Transaction {
        std::optional<DocState> before;
        bool contentChanged = false;
        bool silent = false;
        std::string undoText;
        std::string redoText;
    };

    void willChange(bool selectionOnly);
    ArtNode& editArt(Id id);
    ArtNode* artMut(Id id);
    LayerNode& editLayer(Id id);
    Err placement(std::int16_t paintOrder, Id reference, Id moving, Id* parent, std::size_t* index) const;
    void attach(Id child, Id parent, std::size_t index);
    void detach(Id child);
    void eraseSubtree(Id id);
    // The handle for a new art object: newId(), or a freed one while reuse is on.
    Id newArtId();
    bool stateKeepsArt(Id id) const;
    void collectGarbageMasks();
    Id copySubtree(Id source, Id newParent);
    void propagateSelection(Id id, bool selected);
    void refreshSelectionFrom(Id container);
    void transformNode(Id id, const RealMatrix& m, double lineScale, std::int32_t flags, bool fromOwner);
    void transformStyle(sdk::PathStyle& style, const RealMatrix& m, double lineScale, std::int32_t flags);
    Id newLayerNode(const std::string& title, Id parentLayer);
    std::vector<Id> topLevelSelection() const;
    void preorder(Id id, std::vector<Id>& out) const;
    std::optional<RealRect> boundsOf(const ArtNode& n, int depth) const;
    std::optional<RealRect> visibleBoundsOf(const ArtNode& n, bool withStrokes, int depth) const;
    std::optional<RealRect> textBounds(const ArtNode& n) const;
    void syncFrameTexts(Id story);
    TextStory& editStory(Id story);
    void layoutFrameInto(const ArtNode& frame, const TextStory& story, std::int32_t start,
                         FrameLayout& out) const;

    Id id_;
    std::string fileName_;
    DocState state_;
    std::vector<Id> dirtyPluginArt_;
    std::optional<Transaction> tx_;
    std::uint64_t revision_ = 0;
    std::vector<UndoEntry> undo_;
    std::vector<UndoEntry> redo_;
    bool reuseFreedArt_ = false;
    std::vector<Id> erasedArt_; // most recent last; only kept while reuse is on
    // Read caches, valid while revision_ stays what they were made at (every change moves it).
    mutable std::vector<Id> layerWalk_;
    mutable std::unordered_map<Id, std::size_t> layerWalkIndex_;
    mutable std::uint64_t layerWalkRevision_ = ~0ull;
    mutable std::unordered_map<Id, bool> fullySelected_;
    mutable std::uint64_t fullySelectedRevision_ = ~0ull;
    const std::vector<Id>& cachedLayerWalk() const;
    std::size_t childIndex(const ArtNode& parent, Id child) const;
};

} // namespace tesk::sim
