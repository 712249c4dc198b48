#pragma once
// Typed access to the run's suites and the small queries every `doc` module repeats.
// Each query gives a neutral answer (null, false, empty) when its suite or entry is missing or
// the host refuses, so a failing object is skipped instead of stopping a native.

#include <tesk/sdk/art_property_suites.h>
#include <tesk/sdk/art_suite.h>
#include <tesk/sdk/artboard_suite.h>
#include <tesk/sdk/color_suites.h>
#include <tesk/sdk/command_suites.h>
#include <tesk/sdk/document_suite.h>
#include <tesk/sdk/layer_suite.h>
#include <tesk/sdk/matching_art_suite.h>
#include <tesk/sdk/path_suite.h>
#include <tesk/sdk/transform_suites.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ArtHandleRegistry.h"
#include "core/ArtTraversal.h"
#include "core/HostSuites.h"
#include "core/UnicodeString.h"

namespace tesk::bridge {

using sdk::ArtHandle;

// ---- Suites ----------------------------------------------------------------------------------------
inline const sdk::DocumentSuite* docSuite(const HostSuites* s) {
    return s ? s->get<sdk::DocumentSuite>(HostSuites::Document) : nullptr;
}
inline const sdk::ArtSuite* artSuite(const HostSuites* s) {
    return s ? s->get<sdk::ArtSuite>(HostSuites::Art) : nullptr;
}
inline const sdk::GroupSuite* groupSuite(const HostSuites* s) {
    return s ? s->get<sdk::GroupSuite>(HostSuites::Group) : nullptr;
}
inline const sdk::LayerSuite* layerSuite(const HostSuites* s) {
    return s ? s->get<sdk::LayerSuite>(HostSuites::Layer) : nullptr;
}
inline const sdk::MatchingArtSuite* matchingSuite(const HostSuites* s) {
    return s ? s->get<sdk::MatchingArtSuite>(HostSuites::MatchingArt) : nullptr;
}
inline const sdk::MdMemorySuite* memorySuite(const HostSuites* s) {
    return s ? s->get<sdk::MdMemorySuite>(HostSuites::MdMemory) : nullptr;
}
inline const sdk::PathSuite* pathSuite(const HostSuites* s) {
    return s ? s->get<sdk::PathSuite>(HostSuites::Path) : nullptr;
}
inline const sdk::PathStyleSuite* styleSuite(const HostSuites* s) {
    return s ? s->get<sdk::PathStyleSuite>(HostSuites::PathStyle) : nullptr;
}
inline const sdk::GradientSuite* gradientSuite(const HostSuites* s) {
    return s ? s->get<sdk::GradientSuite>(HostSuites::Gradient) : nullptr;
}
inline const sdk::CustomColorSuite* customColorSuite(const HostSuites* s) {
    return s ? s->get<sdk::CustomColorSuite>(HostSuites::CustomColor) : nullptr;
}
inline const sdk::TransformArtSuite* transformSuite(const HostSuites* s) {
    return s ? s->get<sdk::TransformArtSuite>(HostSuites::TransformArt) : nullptr;
}
inline const sdk::RealMathSuite* mathSuite(const HostSuites* s) {
    return s ? s->get<sdk::RealMathSuite>(HostSuites::RealMath) : nullptr;
}
inline const sdk::ArtboardSuite* artboardSuite(const HostSuites* s) {
    return s ? s->get<sdk::ArtboardSuite>(HostSuites::Artboard) : nullptr;
}
inline const sdk::TextFrameSuite* textFrameSuite(const HostSuites* s) {
    return s ? s->get<sdk::TextFrameSuite>(HostSuites::TextFrame) : nullptr;
}
inline const sdk::BlendStyleSuite* blendSuite(const HostSuites* s) {
    return s ? s->get<sdk::BlendStyleSuite>(HostSuites::BlendStyle) : nullptr;
}
inline const sdk::MaskSuite* maskSuite(const HostSuites* s) {
    return s ? s->get<sdk::MaskSuite>(HostSuites::Mask) : nullptr;
}
inline const sdk::MenuSuite* menuSuite(const HostSuites* s) {
    return s ? s->get<sdk::MenuSuite>(HostSuites::Menu) : nullptr;
}
inline const sdk::CommandManagerSuite* commandSuite(const HostSuites* s) {
    return s ? s->get<sdk::CommandManagerSuite>(HostSuites::CommandManager) : nullptr;
}

// The current document, or null (no suite, a failing query or no document).
sdk::DocumentHandle currentDocument(const HostSuites* s);

// ---- Unicode strings -------------------------------------------------------------------------------
// One host string owned for a scope: made from UTF-8 (or empty, to be filled by the host).
class HostText {
public:
    HostText();
    explicit HostText(const std::string& utf8);
    sdk::UnicodeStringHandle get() const { return text_.handle(); }
    explicit operator bool() const { return static_cast<bool>(text_); }
    // The contents as UTF-8; "" when the conversion fails.
    std::string utf8() const;

private:
    UnicodeString text_;
};

// ---- Art queries -----------------------------------------------------------------------------------
// The type code, or false when the query fails.
bool artType(const HostSuites* s, ArtHandle art, std::int16_t& type);
// The type code, or `fallback` when the query fails.
std::int16_t artTypeOr(const HostSuites* s, ArtHandle art, std::int16_t fallback);
// Whether all bits of `mask` are set; false when the query fails.
bool hasAttr(const HostSuites* s, ArtHandle art, std::int32_t mask);
bool setAttr(const HostSuites* s, ArtHandle art, std::int32_t mask, bool on);
ArtHandle parentOf(const HostSuites* s, ArtHandle art);
ArtHandle firstChildOf(const HostSuites* s, ArtHandle art);
// The next object below; null at the end and when the query fails (which ends every walk).
ArtHandle nextSiblingOf(const HostSuites* s, ArtHandle art);
// The children from the first through the siblings; a failing query ends the list.
std::vector<ArtHandle> childrenOf(const HostSuites* s, ArtHandle art);
// The Art suite's bounds, normalised; false when the query fails.
bool rawBounds(const HostSuites* s, ArtHandle art, sdk::RealRect& out);
// The user's name of the art; "" for a default name or a failing query.
std::string userArtName(const HostSuites* s, ArtHandle art);
// The name as the host reports it, default names included; "" when the query fails.
std::string reportedArtName(const HostSuites* s, ArtHandle art);
bool setArtName(const HostSuites* s, ArtHandle art, const std::string& name);
// Whether `ancestor` lies on the parent chain of `art` (at most 64 levels).
bool isAncestorOf(const HostSuites* s, ArtHandle ancestor, ArtHandle art);
// The layer group of a layer; null when it cannot be read.
ArtHandle layerGroupOf(const HostSuites* s, sdk::LayerHandle layer);
bool isValidArt(const HostSuites* s, ArtHandle art);
// Deletes the art; true when it is gone. Its ID is forgotten only then, so an object the host
// refuses to delete (a locked layer) keeps the ID that names it.
bool disposeArt(const HostSuites* s, ArtHandle art);

// ---- Layers ----------------------------------------------------------------------------------------
std::string layerTitleText(const HostSuites* s, sdk::LayerHandle layer);
// The title of an object's layer; "" when it cannot be read.
std::string layerTitleOfArt(const HostSuites* s, ArtHandle art);
// Visible and editable as the layer itself reports them (a missing entry or failing query
// keeps true).
bool layerVisible(const HostSuites* s, sdk::LayerHandle layer);
bool layerEditable(const HostSuites* s, sdk::LayerHandle layer);

// ---- Styles ----------------------------------------------------------------------------------------
// Reads a path style over a cleared record; false when the suite is missing or refuses.
bool readPathStyle(const HostSuites* s, ArtHandle art, sdk::PathStyle& style);
bool writePathStyle(const HostSuites* s, ArtHandle art, const sdk::PathStyle& style);
std::string customColorName(const HostSuites* s, sdk::CustomColorHandle color);

// ---- Matrices --------------------------------------------------------------------------------------
// Identity; every later step applies after what is already built.
struct MatrixBuilder {
    explicit MatrixBuilder(const HostSuites* s);
    MatrixBuilder& translate(double tx, double ty);
    MatrixBuilder& scale(double sx, double sy);
    MatrixBuilder& rotate(double radians);
    sdk::RealMatrix m{};
    const sdk::RealMathSuite* math;
};
bool transformArt(const HostSuites* s, ArtHandle art, const sdk::RealMatrix& m, double lineScale,
                  std::int32_t flags);

} // namespace tesk::bridge
