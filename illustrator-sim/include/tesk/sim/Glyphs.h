#pragma once
// The drawing font's glyphs as the renderer shows them: the face a character is drawn in, its
// real advance, and its outline as Bézier contours in document points. The renderer, the text
// layout and outlining all go through these, so outlines lie exactly on the drawn letters.

#include <cairo.h>

#include <string>
#include <vector>

#include "tesk/sim/Geometry.h"
#include "tesk/sim/Text.h"

namespace tesk::sim {

// Selects the face that draws `cp` in the style on the context (font size not set).
void selectDrawingFace(cairo_t* cr, const CharStyle& effective, char32_t cp);

// The drawing font's advance of one code point at the style's size and horizontal scale, in
// points; false when no font draws it (the caller keeps its own estimate).
bool drawingAdvance(char32_t cp, const CharStyle& effective, double* advance);

// The closed contours of the glyph of `utf8` (one character) drawn with its origin at (x,
// baseline) in the frame's space and mapped by `m` into the document: straight corners have
// their handles on the anchor; curves carry cairo's cubic controls.
std::vector<std::vector<PathSegment>> glyphContours(const std::string& utf8, char32_t cp,
                                                    const CharStyle& effective, const RealMatrix& m, double x,
                                                    double baseline);

} // namespace tesk::sim
