#pragma once
// Drawing the document with cairo, as a preview would show it: layers from the bottom up,
// hidden art and guides left out, clip groups clipped, opacity applied. Placed and raster images
// have no pixels here and show as grey boxes; text frames as the outline of their box.
// (Opacity masks are not applied yet.)

#include <cstdint>
#include <string>
#include <vector>

#include "tesk/sim/Document.h"

namespace tesk::sim {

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
