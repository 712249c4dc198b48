/*
 * Turns the host's function tables into small queries and edits on documents, art, layers, styles
 * and matrices. The functions check that the suite and the entry exist before calling, and where
 * an entry returns a code, anything but zero counts as a refusal. Tree walks are built from the
 * single-step queries, and text crosses the border through HostText. Deleting art also updates the
 * registry of art IDs, so deletions should go through disposeArt. Answers are not cached: they
 * reflect the host's state at the time of the call.
 */
#include "doc/DocSuites.h"

#include <algorithm>

#include "core/UnicodeString.h"
#include "doc/LayerSpotStyle.h"

namespace tesk::bridge {

// A null result does not say why: a missing suite, a refusal and no open document look the same. A
// caller that needs the difference must check docSuite itself, as requireOpenDocument does.
sdk::DocumentHandle currentDocument(const HostSuites* s) {
    const auto* d = docSuite(s);
    if (!d || !d->GetDocument) return nullptr;
    sdk::DocumentHandle doc = nullptr;
    if (d->GetDocument(&doc) != 0) return nullptr;
    return doc;
}

// ---- HostText --------------------------------------------------------------------------------------

HostText::HostText() : text_(UnicodeString::makeEmpty()) {}

HostText::HostText(const std::string& utf8) {
    // Only SdkError is caught; other exceptions, such as a failed allocation in the standard
    // library, go on to the caller.
    try {
        text_ = toUnicodeString(utf8);
    } catch (const SdkError&) {
        // Left null: the entry that needed the text is skipped like any refused query.
    }
}

std::string HostText::utf8() const {
    return text_ ? unicodeToUtf8(text_.handle()) : std::string();
}

// ---- Art -------------------------------------------------------------------------------------------

bool artType(const HostSuites* s, ArtHandle art, std::int16_t& type) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtType || !art) return false;
    // The host writes into a local, so `type` keeps its old value when the query is refused.
    std::int16_t t = 0;
    if (a->GetArtType(art, &t) != 0) return false;
    type = t;
    return true;
}

std::int16_t artTypeOr(const HostSuites* s, ArtHandle art, std::int16_t fallback) {
    std::int16_t t = fallback;
    return artType(s, art, t) ? t : fallback;
}

bool hasAttr(const HostSuites* s, ArtHandle art, std::int32_t mask) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtUserAttr || !art) return false;
    std::int32_t v = 0;
    if (a->GetArtUserAttr(art, mask, &v) != 0) return false;
    // Every bit must be present: with mask 5 and a reported value of 1, the result is 1, not 5, so
    // the answer is false.
    return (v & mask) == mask;
}

bool setAttr(const HostSuites* s, ArtHandle art, std::int32_t mask, bool on) {
    const auto* a = artSuite(s);
    if (!a || !a->SetArtUserAttr || !art) return false;
    // The second argument names the bits to change and the third gives their new values, so all
    // bits of `mask` go on or off together.
    return a->SetArtUserAttr(art, mask, on ? mask : 0) == 0;
}

// Null stands both for the top of the tree and for a refusal, so a loop that climbs by parents
// ends in either case.
ArtHandle parentOf(const HostSuites* s, ArtHandle art) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtParent || !art) return nullptr;
    ArtHandle p = nullptr;
    if (a->GetArtParent(art, &p) != 0) return nullptr;
    return p;
}

ArtHandle firstChildOf(const HostSuites* s, ArtHandle art) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtFirstChild || !art) return nullptr;
    ArtHandle c = nullptr;
    if (a->GetArtFirstChild(art, &c) != 0) return nullptr;
    return c;
}

ArtHandle nextSiblingOf(const HostSuites* s, ArtHandle art) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtSibling || !art) return nullptr;
    ArtHandle n = nullptr;
    if (a->GetArtSibling(art, &n) != 0) return nullptr;
    return n;
}

std::vector<ArtHandle> childrenOf(const HostSuites* s, ArtHandle art) {
    std::vector<ArtHandle> out;
    // Collects the handles before the caller changes anything. Moving a child afterwards does not
    // disturb the list, whereas a walk by nextSiblingOf would continue from the child's new place.
    for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c))
        out.push_back(c);
    return out;
}

bool rawBounds(const HostSuites* s, ArtHandle art, sdk::RealRect& out) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtBounds || !art) return false;
    sdk::RealRect r{};
    if (a->GetArtBounds(art, &r) != 0) return false;
    // The larger vertical value becomes the top, since y grows upwards here. A host rectangle with
    // left 50, right 10, top 5 and bottom 80 comes out as left 10, right 50, top 80 and bottom 5.
    out.left = std::min(r.left, r.right);
    out.right = std::max(r.left, r.right);
    out.top = std::max(r.top, r.bottom);
    out.bottom = std::min(r.top, r.bottom);
    return true;
}

namespace {
// Both outputs are written only on success. `isDefault` is what separates the two callers below:
// userArtName turns a default name into "", while reportedArtName passes it on.
bool readArtName(const HostSuites* s, ArtHandle art, std::string& name, bool& isDefault) {
    const auto* a = artSuite(s);
    if (!a || !a->GetArtName || !art) return false;
    HostText text;
    if (!text) return false;
    bool def = false;
    if (a->GetArtName(art, text.get(), &def) != 0) return false;
    name = text.utf8();
    isDefault = def;
    return true;
}
} // namespace

std::string userArtName(const HostSuites* s, ArtHandle art) {
    std::string name;
    bool def = false;
    if (!readArtName(s, art, name, def) || def) return "";
    return name;
}

std::string reportedArtName(const HostSuites* s, ArtHandle art) {
    std::string name;
    bool def = false;
    if (!readArtName(s, art, name, def)) return "";
    return name;
}

bool setArtName(const HostSuites* s, ArtHandle art, const std::string& name) {
    const auto* a = artSuite(s);
    if (!a || !a->SetArtName || !art) return false;
    HostText text(name);
    // A name that could not be converted stops here, so the art keeps its present name.
    if (!text) return false;
    return a->SetArtName(art, text.get()) == 0;
}

bool isAncestorOf(const HostSuites* s, ArtHandle ancestor, ArtHandle art) {
    if (!ancestor || !art) return false;
    ArtHandle p = parentOf(s, art);
    // The search starts at the parent, so an object is not its own ancestor. The limit ends the
    // loop even if the chain were circular; an ancestor 65 levels up is reported as false.
    for (int level = 0; p && level < 64; ++level) {
        if (p == ancestor) return true;
        p = parentOf(s, p);
    }
    return false;
}

ArtHandle layerGroupOf(const HostSuites* s, sdk::LayerHandle layer) {
    const auto* a = artSuite(s);
    if (!a || !a->GetFirstArtOfLayer || !layer) return nullptr;
    ArtHandle g = nullptr;
    if (a->GetFirstArtOfLayer(layer, &g) != 0) return nullptr;
    return g;
}

bool isValidArt(const HostSuites* s, ArtHandle art) {
    const auto* a = artSuite(s);
    if (!a || !a->ValidArt || !art) return false;
    return a->ValidArt(art, true);
}

// Collects the descendants first, because the tree under `art` can no longer be walked once the
// host has deleted it. The IDs are dropped only after the host has agreed.
bool disposeArt(const HostSuites* s, ArtHandle art) {
    const auto* a = artSuite(s);
    if (!a || !a->DisposeArt || !art) return false;
    // The host may give a freed object's address to new art of the same kind, which no later
    // lookup could tell apart: the handles of everything inside go with the object.
    ArtList inside;
    if (a->GetArtFirstChild && a->GetArtSibling) {
        // Uses a list as a stack instead of recursion, so deep nesting does not use up the call
        // stack. For a group A holding B and C, with D inside C, the rounds take A, C, D and B,
        // and `inside` ends as B, C, D. `art` itself is not in it and is forgotten separately.
        ArtList pending{art};
        while (!pending.empty()) {
            ArtHandle at = pending.back();
            pending.pop_back();
            ArtHandle child = nullptr;
            // A refusal ends only this branch; the objects still pending are walked as usual.
            if (a->GetArtFirstChild(at, &child) != 0) continue;
            while (child) {
                inside.push_back(child);
                pending.push_back(child);
                ArtHandle next = nullptr;
                if (a->GetArtSibling(child, &next) != 0) break;
                child = next;
            }
        }
    }
    if (a->DisposeArt(art) != 0) return false;
    forgetArtId(art);
    for (ArtHandle child : inside)
        forgetArtId(child);
    return true;
}

// ---- Layers ----------------------------------------------------------------------------------------

std::string layerTitleText(const HostSuites* s, sdk::LayerHandle layer) {
    const auto* l = layerSuite(s);
    if (!l || !l->GetLayerTitle || !layer) return "";
    HostText text;
    if (!text || l->GetLayerTitle(layer, text.get()) != 0) return "";
    return text.utf8();
}

std::string layerTitleOfArt(const HostSuites* s, ArtHandle art) {
    const auto* a = artSuite(s);
    if (!a || !a->GetLayerOfArt || !art || !layerSuite(s)) return "";
    sdk::LayerHandle layer = nullptr;
    if (a->GetLayerOfArt(art, &layer) != 0 || !layer) return "";
    return layerTitleText(s, layer);
}

bool layerVisible(const HostSuites* s, sdk::LayerHandle layer) {
    const auto* l = layerSuite(s);
    bool v = true;
    // Set back to true on a refusal because the host may have written to `v` before failing.
    if (l && l->GetLayerVisible && layer && l->GetLayerVisible(layer, &v) != 0) v = true;
    return v;
}

bool layerEditable(const HostSuites* s, sdk::LayerHandle layer) {
    const auto* l = layerSuite(s);
    bool e = true;
    // Same rule as for visibility: a refused query must not leave a half-written false behind.
    if (l && l->GetLayerEditable && layer && l->GetLayerEditable(layer, &e) != 0) e = true;
    return e;
}

// ---- Styles ----------------------------------------------------------------------------------------

bool readPathStyle(const HostSuites* s, ArtHandle art, sdk::PathStyle& style) {
    // Comes before the checks, so a failed read leaves a cleared record and not the caller's
    // earlier contents.
    initPathStyle(style);
    const auto* p = styleSuite(s);
    if (!p || !p->GetPathStyle || !art) return false;
    return p->GetPathStyle(art, &style) == 0;
}

bool writePathStyle(const HostSuites* s, ArtHandle art, const sdk::PathStyle& style) {
    const auto* p = styleSuite(s);
    if (!p || !p->SetPathStyle || !art) return false;
    return p->SetPathStyle(art, &style) == 0;
}

std::string customColorName(const HostSuites* s, sdk::CustomColorHandle color) {
    const auto* c = customColorSuite(s);
    if (!c || !c->GetCustomColorName || !color) return "";
    HostText text;
    // The text is tested before the call, so the host is not handed a null string to fill.
    if (!text || c->GetCustomColorName(color, text.get()) != 0) return "";
    return text.utf8();
}

// ---- Matrices --------------------------------------------------------------------------------------

MatrixBuilder::MatrixBuilder(const HostSuites* s) : math(mathSuite(s)) {
    // Written by hand first, so the matrix is an identity even when the math suite or its entry is
    // missing.
    m = sdk::RealMatrix{1, 0, 0, 1, 0, 0};
    if (math && math->MatrixSetIdentity) math->MatrixSetIdentity(&m);
}

// The order of calls matters. To scale by 2 about x = 10, translate by -10, scale, then translate
// by 10: x = 15 goes to 5, 10 and finally 20. Without the host's entry the step leaves `m`
// unchanged.
MatrixBuilder& MatrixBuilder::translate(double tx, double ty) {
    if (math && math->MatrixConcatTranslate) math->MatrixConcatTranslate(&m, tx, ty);
    return *this;
}

MatrixBuilder& MatrixBuilder::scale(double sx, double sy) {
    if (math && math->MatrixConcatScale) math->MatrixConcatScale(&m, sx, sy);
    return *this;
}

// Takes radians, so a quarter turn is about 1.5708, not 90.
MatrixBuilder& MatrixBuilder::rotate(double radians) {
    if (math && math->MatrixConcatRotate) math->MatrixConcatRotate(&m, radians);
    return *this;
}

// `lineScale` and `flags` reach the host as given. Nothing here derives the line scale from `m`,
// so the caller must choose one that suits its matrix.
bool transformArt(const HostSuites* s, ArtHandle art, const sdk::RealMatrix& m, double lineScale,
                  std::int32_t flags) {
    const auto* t = transformSuite(s);
    if (!t || !t->TransformArt || !art) return false;
    return t->TransformArt(art, &m, lineScale, flags) == 0;
}

} // namespace tesk::bridge
