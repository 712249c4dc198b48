#pragma once
// Drawing the document with cairo, as a preview would show it: layers from the bottom up,
// hidden art and guides left out, clip groups clipped, opacity applied, text drawn glyph by
// glyph where the layout puts it (in the catalogue's fonts), raster pixels shown. Placed images
// show as grey boxes.
// (Opacity masks are not applied yet.)

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tesk/sim/Document.h"

namespace tesk::sim {

// What to draw. Hidden art, guides and hidden layers are always left out.
struct PaintOptions {
    std::vector<Id> only; // draw only these objects (and what is inside them); empty: everything
};

// The cairo matrix that shows the document rectangle `area` (points, Y up) on a device whose
// pixel (0, 0) is the area's top-left corner, at `pixelsPerPoint` (Y down on the device).
cairo_matrix_t viewMatrix(const RealRect& area, double pixelsPerPoint);

// Draws the document onto `cr` through its current transformation, which must map document
// points (Y up) to the device (for example viewMatrix, or any view transform of a window).
// The context's state is kept; nothing is cleared first. Works on every cairo surface (image,
// PDF, SVG, a window).
void paintDocument(cairo_t* cr, const Document& doc, const PaintOptions& options = {});
// The same for some objects only (an art set given to the host), bottom first as they stack,
// each with everything inside it, whatever their layers' visibility; hidden objects stay out.
void paintArt(cairo_t* cr, const Document& doc, const std::vector<Id>& art);

struct RenderOptions {
    RealRect area{0, 0, 0, 0}; // the document rectangle to show (points, Y up)
    double pixelsPerPoint = 1.0;
    bool transparent = true; // false: composited on white
    std::vector<Id> only;    // draw only these objects (and what is inside them); empty: everything
};

// Straight (not premultiplied) alpha, bytes A, R, G, B per pixel, row 0 at the top.
struct RenderedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;

    // One pixel as 0xAARRGGBB; 0 outside the image.
    std::uint32_t pixel(int x, int y) const;
};

RenderedImage render(const Document& doc, const RenderOptions& options);
// Writes the image as a PNG file; false when it cannot be written.
bool writePng(const RenderedImage& image, const std::string& path);

} // namespace tesk::sim
