// The Document, Art, Group and Matching Art suites over the current document.

#include "SuiteCommon.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Serves art, group, selection and document calls by turning opaque handles into ids and handing
// the work to the current Document. A typical call enters through the suite host under its suite
// index and entry number, checks output pointers and handles, asks mayChange if it edits art or
// the selection, and then delegates. The four indices below are shared by the functions and start
// at -1. They get their values from host.add in the two register functions at the end, so
// registration has to come before the first call.
int kDocument = -1, kArt = -1, kGroup = -1, kMatching = -1;

// ---- Document ----------------------------------------------------------------------------------

Err getDocumentFileName(sdk::UnicodeStringHandle name) {
    TESK_SIM_ENTRY(kDocument, 5);
    Document* d = doc();
    if (!d) return err::cant_happen;
    // Tested up front because setStringValue reports an unknown handle through its bool result,
    // which the next line drops.
    if (!hostString(name)) return err::bad_parameter;
    setStringValue(name, d->fileName());
    return err::none;
}

// Once the pointer is accepted it is written on both paths: without a current document the caller
// gets a null handle together with cant_happen.
Err getDocument(sdk::DocumentHandle* document) {
    TESK_SIM_ENTRY(kDocument, 20);
    if (!document) return err::bad_parameter;
    Document* d = doc();
    *document = d ? handleOf<sdk::DocumentHandle>(d->id()) : nullptr;
    return d ? err::none : err::cant_happen;
}

// Draws nothing; the result just tells whether a document is current.
Err redrawDocument() {
    TESK_SIM_ENTRY(kDocument, 37);
    return doc() ? err::none : err::cant_happen;
}

// ---- Art -------------------------------------------------------------------------------------------

Err newArt(std::int16_t type, std::int16_t order, sdk::ArtHandle reference, sdk::ArtHandle* out) {
    TESK_SIM_ENTRY_ART(kArt, 0, reference);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    // Asked after the argument checks, so a bad call reports its own error even when changes are
    // not permitted. A refusal here leaves the document untouched and *out null.
    if (!mayChange("NewArt")) return err::no_transaction;
    Id id = 0;
    // The reference handle is not tested here; its id goes to the document, which judges it
    // together with order. A nonzero Err returns at once, so *out receives a handle after a
    // successful insert and stays null otherwise.
    if (Err e = d->newArt(type, order, idOf(reference), &id)) return e;
    *out = handleOf<sdk::ArtHandle>(id);
    return err::none;
}

// The liveness test precedes mayChange, so a dead handle yields bad_art whether or not a change is
// permitted at that moment.
Err disposeArt(sdk::ArtHandle art) {
    TESK_SIM_ENTRY_ART(kArt, 1, art);
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    if (!mayChange("DisposeArt")) return err::no_transaction;
    return d->dispose(idOf(art));
}

// Checks the art being moved but not the reference. The document receives the reference as an id
// along with order and decides whether the pair makes sense.
Err reorderArt(sdk::ArtHandle art, std::int16_t order, sdk::ArtHandle reference) {
    TESK_SIM_ENTRY_ART(kArt, 2, art);
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    if (!mayChange("ReorderArt")) return err::no_transaction;
    return d->reorder(idOf(art), order, idOf(reference));
}

// Works like newArt with a source added: *out is cleared first, the source must be live, and the
// new id becomes a handle after the document reports success.
Err duplicateArt(sdk::ArtHandle art, std::int16_t order, sdk::ArtHandle reference, sdk::ArtHandle* out) {
    TESK_SIM_ENTRY_ART(kArt, 3, art);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    if (!mayChange("DuplicateArt")) return err::no_transaction;
    Id id = 0;
    if (Err e = d->duplicate(idOf(art), order, idOf(reference), &id)) return e;
    *out = handleOf<sdk::ArtHandle>(id);
    return err::none;
}

// Returns the group that holds the layer's art, not the first object inside it; a caller steps
// into that group with firstChild. A missing document and an unknown layer both give
// bad_parameter.
Err firstArtOfLayer(sdk::LayerHandle layer, sdk::ArtHandle* group) {
    TESK_SIM_ENTRY(kArt, 4);
    if (!group) return err::bad_parameter;
    *group = nullptr;
    Document* d = doc();
    const LayerNode* l = d ? d->findLayer(idOf(layer)) : nullptr;
    if (!l) return err::bad_parameter;
    *group = handleOf<sdk::ArtHandle>(l->artGroup);
    return err::none;
}

Err layerOfArt(sdk::ArtHandle art, sdk::LayerHandle* layer) {
    TESK_SIM_ENTRY_ART(kArt, 5, art);
    if (!layer) return err::bad_parameter;
    *layer = nullptr;
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    const Id l = d->layerOfArt(idOf(art));
    // An id of 0 means no layer was found. That is reported as cant_happen, which keeps it apart
    // from the bad_art given for a dead handle.
    if (!l) return err::cant_happen;
    *layer = handleOf<sdk::LayerHandle>(l);
    return err::none;
}

Err artType(sdk::ArtHandle art, std::int16_t* type) {
    TESK_SIM_ENTRY_ART(kArt, 6, art);
    if (!type) return err::bad_parameter;
    const ArtNode* n = liveArt(doc(), art);
    if (!n) return err::bad_art;
    *type = n->type;
    return err::none;
}

// The document's answer is masked again with which, so the caller sees no bits it did not ask for.
// With which 0x5 and an answer of 0x7, *attr becomes 0x5.
Err userAttr(sdk::ArtHandle art, std::int32_t which, std::int32_t* attr) {
    TESK_SIM_ENTRY_ART(kArt, 7, art);
    if (!attr) return err::bad_parameter;
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    *attr = d->attributesOf(idOf(art), which) & which;
    return err::none;
}

Err setUserAttr(sdk::ArtHandle art, std::int32_t which, std::int32_t attr) {
    TESK_SIM_ENTRY_ART(kArt, 8, art);
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    namespace aa = sdk::art_attr;
    // Fully selected and the query-only bits are derived from the selection: a write to them
    // could only be ignored, so it is refused rather than answered with a success that did nothing.
    if (which & ~(aa::selected | aa::locked | aa::hidden | aa::clip_mask)) return err::bad_parameter;
    if (!mayChange("SetArtUserAttr")) return err::no_transaction;
    return d->setAttributes(idOf(art), which, attr);
}

// Reads the parent id stored in the node. *parent is cleared before the liveness test, so a
// bad_art result leaves null behind.
Err artParent(sdk::ArtHandle art, sdk::ArtHandle* parent) {
    TESK_SIM_ENTRY_ART(kArt, 9, art);
    if (!parent) return err::bad_parameter;
    *parent = nullptr;
    const ArtNode* n = liveArt(doc(), art);
    if (!n) return err::bad_art;
    *parent = handleOf<sdk::ArtHandle>(n->parent);
    return err::none;
}

Err firstChild(sdk::ArtHandle art, sdk::ArtHandle* child) {
    TESK_SIM_ENTRY_ART(kArt, 10, art);
    if (!child) return err::bad_parameter;
    *child = nullptr;
    const ArtNode* n = liveArt(doc(), art);
    if (!n) return err::bad_art;
    // An art object without children is a success with a null child, which is how a caller walking
    // the tree knows to stop.
    if (!n->children.empty()) *child = handleOf<sdk::ArtHandle>(n->children.front());
    return err::none;
}

// Shared by the two sibling entries, with step 1 for next and -1 for prior. It does not enter the
// host or clear the output itself: both callers must do that first, because at the end of the list
// the id is 0, *sibling is left as it was, and the result is still none.
Err siblingOf(sdk::ArtHandle art, sdk::ArtHandle* sibling, std::ptrdiff_t step) {
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    if (const Id id = d->siblingOf(idOf(art), step)) *sibling = handleOf<sdk::ArtHandle>(id);
    return err::none;
}

Err nextSibling(sdk::ArtHandle art, sdk::ArtHandle* sibling) {
    TESK_SIM_ENTRY_ART(kArt, 11, art);
    if (!sibling) return err::bad_parameter;
    *sibling = nullptr;
    return siblingOf(art, sibling, 1);
}

Err priorSibling(sdk::ArtHandle art, sdk::ArtHandle* sibling) {
    TESK_SIM_ENTRY_ART(kArt, 12, art);
    if (!sibling) return err::bad_parameter;
    *sibling = nullptr;
    return siblingOf(art, sibling, -1);
}

// Art without bounds gives no_bounds and leaves *bounds unwritten, so a caller must look at the
// result before using the rectangle.
Err artBounds(sdk::ArtHandle art, sdk::RealRect* bounds) {
    TESK_SIM_ENTRY_ART(kArt, 13, art);
    if (!bounds) return err::bad_parameter;
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    auto b = d->bounds(idOf(art));
    if (!b) return err::no_bounds;
    *bounds = *b;
    return err::none;
}

// The flags choose which rectangle is measured, and the matrix, if given, is applied to that
// rectangle afterwards. A null matrix returns it unchanged.
Err artTransformBounds(sdk::ArtHandle art, const sdk::RealMatrix* matrix, std::int32_t flags,
                       sdk::RealRect* bounds) {
    TESK_SIM_ENTRY_ART(kArt, 14, art);
    if (!bounds) return err::bad_parameter;
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    // The second argument of visibleBounds is true when strokes count, hence the negated no_stroke
    // bit. Without the visible bit, no_stroke has no effect, since the plain bounds are taken.
    auto b = (flags & sdk::bounds_flag::visible)
                 ? d->visibleBounds(idOf(art), !(flags & sdk::bounds_flag::no_stroke))
                 : d->bounds(idOf(art));
    if (!b) return err::no_bounds;
    *bounds = matrix ? transformedBounds(*b, *matrix) : *b;
    return err::none;
}

bool validArt(sdk::ArtHandle art, bool searchAll) {
    // This entry returns bool, so it calls enter directly and turns a nonzero result into false
    // instead of passing an error code on.
    if (app().suiteHost().enter(kArt, 16, idOf(art))) return false;
    Document* d = doc();
    // A null document or null handle answers false before the document is asked; searchAll is
    // passed through unchanged.
    return d && art && d->isValidArt(idOf(art), searchAll);
}

Err artName(sdk::ArtHandle art, sdk::UnicodeStringHandle name, bool* isDefault) {
    TESK_SIM_ENTRY_ART(kArt, 17, art);
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    // Makes sure the write two lines on has a live string to go to, as its result is not looked
    // at.
    if (!hostString(name)) return err::bad_parameter;
    bool def = false;
    setStringValue(name, d->displayName(idOf(art), &def));
    // isDefault is optional: the flag is collected in a local, so a caller who passes null still
    // gets the name.
    if (isDefault) *isDefault = def;
    return err::none;
}

Err setArtName(sdk::ArtHandle art, sdk::UnicodeStringHandle name) {
    TESK_SIM_ENTRY_ART(kArt, 18, art);
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    // An unknown string handle gives no value and is refused, whereas a live but empty string goes
    // on to setName.
    auto value = stringValue(name);
    if (!value) return err::bad_parameter;
    if (!mayChange("SetArtName")) return err::no_transaction;
    return d->setName(idOf(art), *value);
}

// A node is a layer's group when its layerOf id is nonzero; 0 marks ordinary art.
Err isLayerGroup(sdk::ArtHandle art, bool* result) {
    TESK_SIM_ENTRY_ART(kArt, 19, art);
    if (!result) return err::bad_parameter;
    const ArtNode* n = liveArt(doc(), art);
    if (!n) return err::bad_art;
    *result = n->layerOf != 0;
    return err::none;
}

// ---- Group ----------------------------------------------------------------------------------------------

Err groupClipped(sdk::ArtHandle group, bool* clipped) {
    TESK_SIM_ENTRY_ART(kGroup, 0, group);
    if (!clipped) return err::bad_parameter;
    const ArtNode* n = liveArt(doc(), group);
    if (!n) return err::bad_art;
    // The clipped flag is reported for groups alone; live art of another type is a bad parameter,
    // not bad art.
    if (n->type != sdk::art_type::group) return err::bad_parameter;
    *clipped = n->clipped;
    return err::none;
}

// Unlike the getter, this does not look at the art type; setClipped receives the id and its result
// is returned as is.
Err setGroupClipped(sdk::ArtHandle group, bool clipped) {
    TESK_SIM_ENTRY_ART(kGroup, 1, group);
    Document* d = doc();
    if (!liveArt(d, group)) return err::bad_art;
    if (!mayChange("SetGroupClipped")) return err::no_transaction;
    return d->setClipped(idOf(group), clipped);
}

// ---- Matching Art
// -------------------------------------------------------------------------------------------

Err handOut(const std::vector<Id>& ids, sdk::ArtHandle*** matches, std::int32_t* count) {
    *count = static_cast<std::int32_t>(ids.size());
    *matches = ids.empty() ? nullptr : newArtList(ids);
    return err::none;
}

Err selectedArt(sdk::ArtHandle*** matches, std::int32_t* count) {
    TESK_SIM_ENTRY(kMatching, 0);
    if (!matches || !count) return err::bad_parameter;
    *matches = nullptr;
    *count = 0;
    Document* d = doc();
    if (!d) return err::cant_happen;
    // An empty selection is a success with count 0 and a null list. Otherwise handOut passes on a
    // list from newArtList, which the caller owns and gives back through DisposeHandle.
    return handOut(d->selectedArt(), matches, count);
}

Err matchingArt(const sdk::MatchingArtSpec* specs, std::int16_t n, sdk::ArtHandle*** matches,
                std::int32_t* count) {
    TESK_SIM_ENTRY(kMatching, 1);
    // Null specs are accepted when n is 0, which builds an empty vector below. A negative n has to
    // be stopped here, since specs + n would then form a backwards range.
    if (!matches || !count || (!specs && n > 0) || n < 0) return err::bad_parameter;
    *matches = nullptr;
    *count = 0;
    Document* d = doc();
    if (!d) return err::cant_happen;
    return handOut(d->matchingArt(std::vector<sdk::MatchingArtSpec>(specs, specs + n)), matches, count);
}

// Clearing the selection counts as a change, so it needs mayChange just as an edit to the art
// does.
Err deselectAll() {
    TESK_SIM_ENTRY(kMatching, 2);
    Document* d = doc();
    if (!d) return err::cant_happen;
    if (!mayChange("DeselectAll")) return err::no_transaction;
    d->deselectAll();
    return err::none;
}

// One body serves two table entries that take no arguments. The template flag picks both the entry
// number, 21 to suspend or 22 to resume, and the value given to the document.
template <bool Suspend> Err textReflow() {
    TESK_SIM_ENTRY(kDocument, Suspend ? 21 : 22);
    Document* d = doc();
    if (!d) return err::cant_happen;
    d->setDocumentReflowSuspended(Suspend);
    return err::none;
}

} // namespace

void registerDocumentSuites(SuiteHost& host) {
    // Value-initialised, so a member that is not assigned below is null and not garbage.
    sdk::DocumentSuite s{};
    s.GetDocumentFileName = &getDocumentFileName;
    s.GetDocument = &getDocument;
    s.RedrawDocument = &redrawDocument;
    s.SuspendTextReflow = &textReflow<true>;
    s.ResumeTextReflow = &textReflow<false>;
    kDocument = host.add(sdk::kDocumentSuiteName, {sdk::kDocumentSuiteVersion}, s);
}

// Fills one table of function pointers per suite and keeps the index returned by host.add. The
// functions above report their entry under that index, so each result must land in the variable of
// its own suite.
void registerArtSuites(SuiteHost& host) {
    sdk::ArtSuite a{};
    a.NewArt = &newArt;
    a.DisposeArt = &disposeArt;
    a.ReorderArt = &reorderArt;
    a.DuplicateArt = &duplicateArt;
    a.GetFirstArtOfLayer = &firstArtOfLayer;
    a.GetLayerOfArt = &layerOfArt;
    a.GetArtType = &artType;
    a.GetArtUserAttr = &userAttr;
    a.SetArtUserAttr = &setUserAttr;
    a.GetArtParent = &artParent;
    a.GetArtFirstChild = &firstChild;
    a.GetArtSibling = &nextSibling;
    a.GetArtPriorSibling = &priorSibling;
    a.GetArtBounds = &artBounds;
    a.GetArtTransformBounds = &artTransformBounds;
    a.ValidArt = &validArt;
    a.GetArtName = &artName;
    a.SetArtName = &setArtName;
    a.IsArtLayerGroup = &isLayerGroup;
    kArt = host.add(sdk::kArtSuiteName, {sdk::kArtSuiteVersion}, a);

    sdk::GroupSuite g{};
    g.GetGroupClipped = &groupClipped;
    g.SetGroupClipped = &setGroupClipped;
    kGroup = host.add(sdk::kGroupSuiteName, {sdk::kGroupSuiteVersion}, g);

    sdk::MatchingArtSuite m{};
    m.GetSelectedArt = &selectedArt;
    m.GetMatchingArt = &matchingArt;
    m.DeselectAll = &deselectAll;
    kMatching = host.add(sdk::kMatchingArtSuiteName, {sdk::kMatchingArtSuiteVersion}, m);
}

} // namespace tesk::sim
