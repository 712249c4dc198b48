#pragma once
// Lines from the glyph boxes of an outline context: every box is one glyph where the document
// has it, so the lines are found from the boxes themselves instead of a page layout guess.

#include <vector>

namespace tesk::ocr {

struct GlyphBox {
    double left = 0, top = 0, right = 0, bottom = 0; // image pixels, y down
    int index = 0;                                   // position in the context's glyphs
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    double cx() const { return (left + right) / 2; }
    double cy() const { return (top + bottom) / 2; }
};

struct GlyphLine {
    std::vector<GlyphBox> glyphs; // in reading order along the line
    double angle = 0;             // radians in image space (y down): negative rises to the right
    double left = 0, top = 0, right = 0, bottom = 0; // union of the glyph boxes
    // Typical letter height, robust to punctuation.
    double letterHeight() const;
};

// Groups the boxes into lines, in reading order (top to bottom, then left to right).
std::vector<GlyphLine> findLines(std::vector<GlyphBox> boxes);

} // namespace tesk::ocr
