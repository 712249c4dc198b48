// Path, Path Style, Gradient, Custom Color, Blend Style and Mask suites.

#include "SuiteCommon.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Implements the suites for path geometry, path style, gradients, custom colours, opacity and
// blending, and opacity masks. Entries resolve a handle in the current document; getters then copy
// a value out, while changes ask mayChange and go through a Document method. Arguments are checked
// before mayChange, so a bad handle is reported as such even when no change is allowed. Art
// handles are told apart as dead (bad_art) or unsuitable (bad_parameter). registerStyleSuites sets
// these indexes and has to run before the entries are called.
int kPath = -1, kStyle = -1, kGradient = -1, kColor = -1, kBlend = -1, kMask = -1;

// ---- Path ----------------------------------------------------------------------------------------

const ArtNode* pathOf(Document* d, sdk::ArtHandle art) {
    const ArtNode* n = liveArt(d, art);
    // Null has two meanings: the art is not live, or it is live but not a path. Callers ask
    // liveArt again to tell them apart.
    return n && n->type == sdk::art_type::path ? n : nullptr;
}

Err segmentCount(sdk::ArtHandle art, std::int16_t* count) {
    TESK_SIM_ENTRY_ART(kPath, 0, art);
    if (!count) return err::bad_parameter;
    const ArtNode* n = pathOf(doc(), art);
    // Art that is live but of another type gives bad_parameter, and art that is gone gives
    // bad_art. The other path entries make the same distinction.
    if (!n) return liveArt(doc(), art) ? err::bad_parameter : err::bad_art;
    *count = static_cast<std::int16_t>(n->segments.size());
    return err::none;
}

Err setSegmentCount(sdk::ArtHandle art, std::int16_t count) {
    TESK_SIM_ENTRY_ART(kPath, 1, art);
    Document* d = doc();
    if (!pathOf(d, art)) return liveArt(d, art) ? err::bad_parameter : err::bad_art;
    // Both ends are allowed: 0 and kMaxPathSegments itself. The negative test has to come before
    // the cast to size_t below, which would turn -1 into a huge count.
    if (count < 0 || count > sdk::kMaxPathSegments) return err::bad_parameter;
    if (!mayChange("SetPathSegmentCount")) return err::no_transaction;
    return d->setSegmentCount(idOf(art), static_cast<std::size_t>(count));
}

Err getSegments(sdk::ArtHandle art, std::int16_t start, std::int16_t count, sdk::PathSegment* out) {
    TESK_SIM_ENTRY_ART(kPath, 2, art);
    const ArtNode* n = pathOf(doc(), art);
    if (!n) return liveArt(doc(), art) ? err::bad_parameter : err::bad_art;
    // On a path of four segments, start 2 with count 2 passes, since 4 is not greater than 4, and
    // count 3 is refused. Negative values are ruled out before the casts, which would make them
    // huge. A null out is allowed when count is 0, and start may then equal the number of
    // segments.
    if (start < 0 || count < 0 || (count > 0 && !out) ||
        static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > n->segments.size())
        return err::bad_parameter;
    // Copies exactly count segments, so the caller's buffer must have room for that many; the
    // entry cannot check it.
    std::copy_n(n->segments.begin() + start, count, out);
    return err::none;
}

Err setSegments(sdk::ArtHandle art, std::int16_t start, std::int16_t count, const sdk::PathSegment* in) {
    TESK_SIM_ENTRY_ART(kPath, 3, art);
    Document* d = doc();
    if (!pathOf(d, art)) return liveArt(d, art) ? err::bad_parameter : err::bad_art;
    // Checks the signs and the pointer only. Unlike getSegments it does not compare the range with
    // the path's size, and leaves the answer to Document.
    if (start < 0 || count < 0 || (count > 0 && !in)) return err::bad_parameter;
    if (!mayChange("SetPathSegments")) return err::no_transaction;
    // The segments are copied into a vector, so the caller's array is not needed after the call.
    // With count 0 the vector is empty and in may be null.
    return d->setSegments(idOf(art), static_cast<std::size_t>(start),
                          std::vector<sdk::PathSegment>(in, in + count));
}

Err pathClosed(sdk::ArtHandle art, bool* closed) {
    TESK_SIM_ENTRY_ART(kPath, 4, art);
    const ArtNode* n = pathOf(doc(), art);
    // One test covers a bad handle and a null output. If the art is live, either the output is
    // null or the art is not a path, and the result is bad_parameter; otherwise it is bad_art,
    // even if the output is null too.
    if (!n || !closed) return liveArt(doc(), art) ? err::bad_parameter : err::bad_art;
    *closed = n->closed;
    return err::none;
}

Err setPathClosed(sdk::ArtHandle art, bool closed) {
    TESK_SIM_ENTRY_ART(kPath, 5, art);
    Document* d = doc();
    if (!pathOf(d, art)) return liveArt(d, art) ? err::bad_parameter : err::bad_art;
    if (!mayChange("SetPathClosed")) return err::no_transaction;
    return d->setClosed(idOf(art), closed);
}

Err pathIsGuide(sdk::ArtHandle art, bool* guide) {
    TESK_SIM_ENTRY_ART(kPath, 6, art);
    const ArtNode* n = pathOf(doc(), art);
    if (!n || !guide) return liveArt(doc(), art) ? err::bad_parameter : err::bad_art;
    *guide = n->guide;
    return err::none;
}

Err setPathIsGuide(sdk::ArtHandle art, bool guide) {
    TESK_SIM_ENTRY_ART(kPath, 7, art);
    Document* d = doc();
    if (!pathOf(d, art)) return liveArt(d, art) ? err::bad_parameter : err::bad_art;
    if (!mayChange("SetPathIsGuide")) return err::no_transaction;
    return d->setGuide(idOf(art), guide);
}

// The calculation is called as sim::pathLength because the plain name, inside this function, means
// the entry itself. The closed flag is passed along with the segments, and flatness goes through
// without a check here.
Err pathLength(sdk::ArtHandle art, sdk::Real* length, sdk::Real flatness) {
    TESK_SIM_ENTRY_ART(kPath, 8, art);
    const ArtNode* n = pathOf(doc(), art);
    if (!n || !length) return liveArt(doc(), art) ? err::bad_parameter : err::bad_art;
    *length = sim::pathLength(n->segments, n->closed, flatness);
    return err::none;
}

// Hands on the result of pathSignedArea as it is, without taking the absolute value, so callers
// have to be ready for a negative area.
Err pathArea(sdk::ArtHandle art, sdk::Real* area) {
    TESK_SIM_ENTRY_ART(kPath, 9, art);
    const ArtNode* n = pathOf(doc(), art);
    if (!n || !area) return liveArt(doc(), art) ? err::bad_parameter : err::bad_art;
    *area = pathSignedArea(n->segments, n->closed);
    return err::none;
}

// ---- Path Style ----------------------------------------------------------------------------------------

Err pathStyle(sdk::ArtHandle art, sdk::PathStyle* style) {
    TESK_SIM_ENTRY_ART(kStyle, 0, art);
    Document* d = doc();
    // This test comes first because d is dereferenced on the next line; it relies on liveArt
    // giving null when there is no document.
    if (!liveArt(d, art)) return err::bad_art;
    // Live art of any type gets this far, not just paths. Art for which the document has no style
    // gives null here and ends as bad_parameter.
    const sdk::PathStyle* s = d->styleOf(idOf(art));
    if (!s || !style) return err::bad_parameter;
    *style = *s;
    return err::none;
}

// The art need not be a path as far as this entry is concerned; whether the style can be set is
// decided by Document, whose result is returned.
Err setPathStyle(sdk::ArtHandle art, const sdk::PathStyle* style) {
    TESK_SIM_ENTRY_ART(kStyle, 1, art);
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    if (!style) return err::bad_parameter;
    if (!mayChange("SetPathStyle")) return err::no_transaction;
    return d->setStyle(idOf(art), *style);
}

// ---- Gradient ---------------------------------------------------------------------------------------------

const Gradient* gradientOf(Document* d, sdk::GradientHandle h) {
    // Null for no document, a null handle or an unknown gradient. The entries that use it report
    // bad_parameter for all three.
    return d && h ? d->findGradient(idOf(h)) : nullptr;
}

Err newGradient(sdk::GradientHandle* g) {
    TESK_SIM_ENTRY(kGradient, 0);
    if (!g) return err::bad_parameter;
    *g = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    // The output was cleared above, so a refused change leaves a null handle. newGradient returns
    // the new id directly, so there is no further error to pass on.
    if (!mayChange("NewGradient")) return err::no_transaction;
    *g = handleOf<sdk::GradientHandle>(d->newGradient());
    return err::none;
}

Err deleteGradient(sdk::GradientHandle g) {
    TESK_SIM_ENTRY(kGradient, 1);
    Document* d = doc();
    if (!gradientOf(d, g)) return err::bad_parameter;
    if (!mayChange("DeleteGradient")) return err::no_transaction;
    return d->deleteGradient(idOf(g));
}

// Counts the same list that nthGradient indexes, so valid indexes run from 0 to the count less
// one.
Err countGradients(std::int32_t* n) {
    TESK_SIM_ENTRY(kGradient, 2);
    Document* d = doc();
    if (!d) return err::cant_happen;
    if (!n) return err::bad_parameter;
    *n = static_cast<std::int32_t>(d->state().gradientOrder.size());
    return err::none;
}

Err nthGradient(std::int32_t i, sdk::GradientHandle* g) {
    TESK_SIM_ENTRY(kGradient, 3);
    Document* d = doc();
    if (!d) return err::cant_happen;
    // The null test, the lower bound and the upper bound share one error. On failure the caller's
    // handle keeps its old value; nthColor, by contrast, sets it to null.
    if (!g || i < 0 || i >= static_cast<std::int32_t>(d->state().gradientOrder.size()))
        return err::bad_parameter;
    *g = handleOf<sdk::GradientHandle>(d->state().gradientOrder[static_cast<std::size_t>(i)]);
    return err::none;
}

Err gradientType(sdk::GradientHandle g, std::int16_t* type) {
    TESK_SIM_ENTRY(kGradient, 4);
    const Gradient* gr = gradientOf(doc(), g);
    if (!gr || !type) return err::bad_parameter;
    *type = gr->type;
    return err::none;
}

// The type is not checked here. Document receives it as given, and its result goes back to the
// plug-in.
Err setGradientType(sdk::GradientHandle g, std::int16_t type) {
    TESK_SIM_ENTRY(kGradient, 5);
    Document* d = doc();
    if (!gradientOf(d, g)) return err::bad_parameter;
    if (!mayChange("SetGradientType")) return err::no_transaction;
    return d->setGradientType(idOf(g), type);
}

Err stopCount(sdk::GradientHandle g, std::int16_t* n) {
    TESK_SIM_ENTRY(kGradient, 6);
    const Gradient* gr = gradientOf(doc(), g);
    if (!gr || !n) return err::bad_parameter;
    *n = static_cast<std::int16_t>(gr->stops.size());
    return err::none;
}

Err nthStop(sdk::GradientHandle g, std::int16_t i, sdk::GradientStop* stop) {
    TESK_SIM_ENTRY(kGradient, 7);
    const Gradient* gr = gradientOf(doc(), g);
    // The index is tested for being negative before it is cast, so that -1 is refused as such.
    // With two stops, 0 and 1 pass and 2 is refused.
    if (!gr || !stop || i < 0 || static_cast<std::size_t>(i) >= gr->stops.size()) return err::bad_parameter;
    *stop = gr->stops[static_cast<std::size_t>(i)];
    return err::none;
}

Err setNthStop(sdk::GradientHandle g, std::int16_t i, const sdk::GradientStop* stop) {
    TESK_SIM_ENTRY(kGradient, 8);
    Document* d = doc();
    // Only a negative index is refused here; the upper bound is left to Document. The test must
    // stay ahead of the cast to size_t in the call.
    if (!gradientOf(d, g) || !stop || i < 0) return err::bad_parameter;
    if (!mayChange("SetNthGradientStop")) return err::no_transaction;
    return d->setGradientStop(idOf(g), static_cast<std::size_t>(i), *stop);
}

// Takes the same arguments as setNthStop but inserts a stop instead of replacing one. The index is
// passed on with only its sign checked, so how far past the last stop it may go is for Document to
// say.
Err insertStop(sdk::GradientHandle g, std::int16_t i, const sdk::GradientStop* stop) {
    TESK_SIM_ENTRY(kGradient, 9);
    Document* d = doc();
    if (!gradientOf(d, g) || !stop || i < 0) return err::bad_parameter;
    if (!mayChange("InsertGradientStop")) return err::no_transaction;
    return d->insertGradientStop(idOf(g), static_cast<std::size_t>(i), *stop);
}

// Only the sign of the index is checked here. Rules about the stops that remain, if the index is
// valid, are not applied at this level.
Err deleteStop(sdk::GradientHandle g, std::int16_t i) {
    TESK_SIM_ENTRY(kGradient, 10);
    Document* d = doc();
    if (!gradientOf(d, g) || i < 0) return err::bad_parameter;
    if (!mayChange("DeleteGradientStop")) return err::no_transaction;
    return d->deleteGradientStop(idOf(g), static_cast<std::size_t>(i));
}

// ---- Custom Color
// --------------------------------------------------------------------------------------------

const CustomColor* colorOf(Document* d, sdk::CustomColorHandle h) {
    // As with gradientOf, a missing document, a null handle and an unknown colour look the same to
    // the caller.
    return d && h ? d->findColor(idOf(h)) : nullptr;
}

Err newColor(const sdk::CustomColorDefinition* def, sdk::UnicodeStringHandle name,
             sdk::CustomColorHandle* out) {
    TESK_SIM_ENTRY(kColor, 0);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    // The name is read out of the host string up front and must be readable. An empty name is not
    // refused here.
    auto value = stringValue(name);
    if (!def || !value) return err::bad_parameter;
    if (!mayChange("NewCustomColor")) return err::no_transaction;
    Id id = 0;
    // A failure in Document is passed on, and the caller's handle keeps the null written above.
    // The id is turned into a handle only after success.
    if (Err e = d->newColor(*value, *def, &id)) return e;
    *out = handleOf<sdk::CustomColorHandle>(id);
    return err::none;
}

Err deleteColor(sdk::CustomColorHandle c) {
    TESK_SIM_ENTRY(kColor, 1);
    Document* d = doc();
    if (!colorOf(d, c)) return err::bad_parameter;
    if (!mayChange("DeleteCustomColor")) return err::no_transaction;
    return d->deleteColor(idOf(c));
}

Err colorDefinition(sdk::CustomColorHandle c, sdk::CustomColorDefinition* def) {
    TESK_SIM_ENTRY(kColor, 2);
    const CustomColor* col = colorOf(doc(), c);
    if (!col || !def) return err::bad_parameter;
    *def = col->definition;
    return err::none;
}

// Replaces the definition and leaves the name alone, which has its own entry, setColorName. The
// definition must not be null, since it is dereferenced in the call.
Err setColorDefinition(sdk::CustomColorHandle c, const sdk::CustomColorDefinition* def) {
    TESK_SIM_ENTRY(kColor, 3);
    Document* d = doc();
    if (!colorOf(d, c) || !def) return err::bad_parameter;
    if (!mayChange("SetCustomColor")) return err::no_transaction;
    return d->setColorDefinition(idOf(c), *def);
}

// Writes into a string object that the caller already holds, so that handle has to be known to the
// host as well as the colour.
Err colorName(sdk::CustomColorHandle c, sdk::UnicodeStringHandle name) {
    TESK_SIM_ENTRY(kColor, 4);
    const CustomColor* col = colorOf(doc(), c);
    if (!col || !hostString(name)) return err::bad_parameter;
    setStringValue(name, col->name);
    return err::none;
}

Err setColorName(sdk::CustomColorHandle c, sdk::UnicodeStringHandle name) {
    TESK_SIM_ENTRY(kColor, 5);
    Document* d = doc();
    // Read before the colour is checked, which does no harm as nothing changes until both have
    // passed and mayChange has agreed.
    auto value = stringValue(name);
    if (!colorOf(d, c) || !value) return err::bad_parameter;
    if (!mayChange("SetCustomColorName")) return err::no_transaction;
    return d->setColorName(idOf(c), *value);
}

Err countColors(std::int32_t* n) {
    TESK_SIM_ENTRY(kColor, 6);
    Document* d = doc();
    if (!d) return err::cant_happen;
    if (!n) return err::bad_parameter;
    *n = static_cast<std::int32_t>(d->state().colorOrder.size());
    return err::none;
}

Err nthColor(std::int32_t i, sdk::CustomColorHandle* c) {
    TESK_SIM_ENTRY(kColor, 7);
    Document* d = doc();
    if (!d) return err::cant_happen;
    // No document is tested first, so in that case the caller's handle is not touched. From here
    // on a failure leaves it null.
    if (!c) return err::bad_parameter;
    *c = nullptr;
    if (i < 0 || i >= static_cast<std::int32_t>(d->state().colorOrder.size())) return err::bad_parameter;
    *c = handleOf<sdk::CustomColorHandle>(d->state().colorOrder[static_cast<std::size_t>(i)]);
    return err::none;
}

// A name that matches no colour gives not_found, which is kept apart from a string that cannot be
// read, bad_parameter. A plug-in can take not_found as the cue to call newColor.
Err colorByName(sdk::UnicodeStringHandle name, sdk::CustomColorHandle* c) {
    TESK_SIM_ENTRY(kColor, 8);
    if (!c) return err::bad_parameter;
    *c = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    auto value = stringValue(name);
    if (!value) return err::bad_parameter;
    const Id id = d->findColorByName(*value);
    if (!id) return err::not_found;
    *c = handleOf<sdk::CustomColorHandle>(id);
    return err::none;
}

// ---- Blend Style
// ---------------------------------------------------------------------------------------------

Err opacity(sdk::ArtHandle art, sdk::Real* value) {
    TESK_SIM_ENTRY_ART(kBlend, 0, art);
    const ArtNode* n = liveArt(doc(), art);
    // Any live art has an opacity here, not just paths, so liveArt alone is enough and there is no
    // wrong-type case.
    if (!n) return err::bad_art;
    if (!value) return err::bad_parameter;
    *value = n->opacity;
    return err::none;
}

// The value is not checked for range at this level. Document gets it unchanged and its result is
// returned.
Err setOpacity(sdk::ArtHandle art, sdk::Real value) {
    TESK_SIM_ENTRY_ART(kBlend, 1, art);
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    if (!mayChange("SetOpacity")) return err::no_transaction;
    return d->setOpacity(idOf(art), value);
}

Err blendingMode(sdk::ArtHandle art, std::int32_t* mode) {
    TESK_SIM_ENTRY_ART(kBlend, 2, art);
    const ArtNode* n = liveArt(doc(), art);
    if (!n) return err::bad_art;
    if (!mode) return err::bad_parameter;
    *mode = n->blendMode;
    return err::none;
}

// As with opacity, the mode goes to Document unchecked and any refusal comes from there.
Err setBlendingMode(sdk::ArtHandle art, std::int32_t mode) {
    TESK_SIM_ENTRY_ART(kBlend, 3, art);
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    if (!mayChange("SetBlendingMode")) return err::no_transaction;
    return d->setBlendMode(idOf(art), mode);
}

// ---- Mask
// ----------------------------------------------------------------------------------------------------

Err getMask(sdk::ArtHandle art, sdk::MaskHandle* mask) {
    TESK_SIM_ENTRY_ART(kMask, 0, art);
    // Cleared before the art is looked up, so dead art gives a null mask along with bad_art. Art
    // without a mask is not treated as an error, as the node's mask id is turned into a handle
    // without a test.
    if (!mask) return err::bad_parameter;
    *mask = nullptr;
    const ArtNode* n = liveArt(doc(), art);
    if (!n) return err::bad_art;
    *mask = handleOf<sdk::MaskHandle>(n->mask);
    return err::none;
}

Err maskArt(sdk::MaskHandle mask, sdk::ArtHandle* art) {
    TESK_SIM_ENTRY(kMask, 1);
    Document* d = doc();
    // The condition keeps findMask from being called without a document or with a null handle.
    // Both cases end in the same null as an unknown mask. The entry is given a mask rather than
    // art, hence the plain form of the entry macro above.
    const OpacityMask* m = d && mask ? d->findMask(idOf(mask)) : nullptr;
    if (!m || !art) return err::bad_parameter;
    *art = handleOf<sdk::ArtHandle>(m->art);
    return err::none;
}

// Resolves the mask the same way as maskArt, with the same single error for a bad mask and a null
// output.
Err maskLinked(sdk::MaskHandle mask, bool* linked) {
    TESK_SIM_ENTRY(kMask, 2);
    Document* d = doc();
    const OpacityMask* m = d && mask ? d->findMask(idOf(mask)) : nullptr;
    if (!m || !linked) return err::bad_parameter;
    *linked = m->linked;
    return err::none;
}

Err setMaskLinked(sdk::MaskHandle mask, bool linked) {
    TESK_SIM_ENTRY(kMask, 3);
    Document* d = doc();
    // The order of the tests matters: the document has to be known to exist before findMask is
    // called on it.
    if (!d || !mask || !d->findMask(idOf(mask))) return err::bad_parameter;
    if (!mayChange("SetLinked")) return err::no_transaction;
    return d->setMaskLinked(idOf(mask), linked);
}

Err copyMask(sdk::ArtHandle source, sdk::ArtHandle destination) {
    // Of the two art handles, the destination is the one named on entry. Both have to be live, and
    // the source comes first in the argument list.
    TESK_SIM_ENTRY_ART(kMask, 4, destination);
    Document* d = doc();
    if (!liveArt(d, source) || !liveArt(d, destination)) return err::bad_art;
    if (!mayChange("CopyMask")) return err::no_transaction;
    return d->copyMask(idOf(source), idOf(destination));
}

} // namespace

// The tables are built one after another, each filled before it is added. The returned index goes
// into the variable that suite's entries pass on, so pairing a table with another suite's variable
// would make its entries name the wrong suite.
void registerStyleSuites(SuiteHost& host) {
    sdk::PathSuite p{};
    p.GetPathSegmentCount = &segmentCount;
    p.SetPathSegmentCount = &setSegmentCount;
    p.GetPathSegments = &getSegments;
    p.SetPathSegments = &setSegments;
    p.GetPathClosed = &pathClosed;
    p.SetPathClosed = &setPathClosed;
    p.GetPathIsGuide = &pathIsGuide;
    p.SetPathIsGuide = &setPathIsGuide;
    p.GetPathLength = &pathLength;
    p.GetPathArea = &pathArea;
    // The numbers used by the path entries, 0 to 9, follow the order of the assignments above; the
    // other suites here keep the same rule.
    kPath = host.add(sdk::kPathSuiteName, {sdk::kPathSuiteVersion}, p);

    sdk::PathStyleSuite ps{};
    ps.GetPathStyle = &pathStyle;
    ps.SetPathStyle = &setPathStyle;
    kStyle = host.add(sdk::kPathStyleSuiteName, {sdk::kPathStyleSuiteVersion}, ps);

    sdk::GradientSuite g{};
    g.NewGradient = &newGradient;
    g.DeleteGradient = &deleteGradient;
    g.CountGradients = &countGradients;
    g.GetNthGradient = &nthGradient;
    g.GetGradientType = &gradientType;
    g.SetGradientType = &setGradientType;
    g.GetGradientStopCount = &stopCount;
    g.GetNthGradientStop = &nthStop;
    g.SetNthGradientStop = &setNthStop;
    g.InsertGradientStop = &insertStop;
    g.DeleteGradientStop = &deleteStop;
    kGradient = host.add(sdk::kGradientSuiteName, {sdk::kGradientSuiteVersion}, g);

    sdk::CustomColorSuite c{};
    c.NewCustomColor = &newColor;
    c.DeleteCustomColor = &deleteColor;
    c.GetCustomColor = &colorDefinition;
    c.SetCustomColor = &setColorDefinition;
    c.GetCustomColorName = &colorName;
    c.SetCustomColorName = &setColorName;
    c.CountCustomColors = &countColors;
    c.GetNthCustomColor = &nthColor;
    c.GetCustomColorByName = &colorByName;
    kColor = host.add(sdk::kCustomColorSuiteName, {sdk::kCustomColorSuiteVersion}, c);

    sdk::BlendStyleSuite b{};
    b.GetOpacity = &opacity;
    b.SetOpacity = &setOpacity;
    b.GetBlendingMode = &blendingMode;
    b.SetBlendingMode = &setBlendingMode;
    kBlend = host.add(sdk::kBlendStyleSuiteName, {sdk::kBlendStyleSuiteVersion}, b);

    sdk::MaskSuite m{};
    m.GetMask = &getMask;
    m.GetMaskArt = &maskArt;
    m.GetLinked = &maskLinked;
    m.SetLinked = &setMaskLinked;
    m.CopyMask = &copyMask;
    kMask = host.add(sdk::kMaskSuiteName, {sdk::kMaskSuiteVersion}, m);
}

} // namespace tesk::sim
