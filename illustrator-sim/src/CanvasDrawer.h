#pragma once
// The annotator drawer of one "AI Draw": draws on the view's frame with cairo and records every
// call, so that tests can check either the calls or the pixels.

#include <cairo.h>

#include <string>
#include <vector>

#include "tesk/sim/Canvas.h"

namespace tesk::sim {

// A cairo surface holding the image (premultiplied, as cairo wants it); the caller destroys it.
cairo_surface_t* imageSurfaceOf(const RenderedImage& image);
// The surface's pixels as a straight-alpha image.
RenderedImage imageOf(cairo_surface_t* surface);

struct Canvas::Drawer {
    Drawer(cairo_t* cr, int width, int height);
    void finish();

    void record(DrawerCall call);
    // Applies colour and opacity for a shape.
    void source();
    void stroke();
    void fillOrStroke(bool fill);

    cairo_t* cr;
    int width, height;
    double red = 0, green = 0, blue = 0;
    double lineWidth = 1;
    bool dashed = false;
    std::vector<double> dashes;
    double opacity = 1;
    bool highlight = false;
    bool antiAlias = true;
    double fontSize = 12;
    bool definingClip = false;
    bool clipped = false;
    std::vector<sdk::IntRect> clipRects;
    std::vector<DrawerCall> calls;
};

} // namespace tesk::sim
