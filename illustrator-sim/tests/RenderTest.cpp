// Drawing the document: colours, what is left out, clipping, opacity, and a PNG file.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "SimTestSupport.h"
#include "tesk/sim/Render.h"

namespace tesk::sim::test {
namespace {

// Each test builds art, draws it and samples pixels well inside the shapes, away from edges where
// smoothing would mix colours. Pixels read as 0xAARRGGBB, and 0 means that nothing was painted
// there.
class Rendering : public SimTest {
protected:
    // A 100 x 100 pt area at one pixel per point; document (x, y) is pixel (x, 100 − y).
    std::uint32_t at(const RenderedImage& img, double x, double y) {
        // Document y grows upwards and rows grow downwards: (25, 75) is row 25. A y of 0 would be
        // row 100, one past the last row, so samples keep y above 0.
        return img.pixel(static_cast<int>(x), static_cast<int>(100 - y));
    }
    RenderedImage draw(std::vector<Id> only = {}) {
        RenderOptions o;
        // Left, top, right, bottom, with top the larger value because y points up.
        o.area = {0, 100, 100, 0};
        // An empty list draws the whole document.
        o.only = std::move(only);
        return render(doc(), o);
    }
};

TEST_F(Rendering, ColoursAreConvertedAndPaintedInStackingOrder) {
    sdk::CustomColorDefinition magenta{};
    magenta.kind = sdk::custom_color_kind::process;
    // Cyan, magenta, yellow and black as ink amounts from 0 to 1.
    magenta.value.process = {0, 1, 0, 0};
    magenta.flags = sdk::custom_color_flag::spot;
    Id spot = 0;
    // The colour must exist before art refers to it by the name "M".
    ASSERT_EQ(doc().newColor("M", magenta, &spot), 0);
    add({{"type", "path"}, {"rect", {0, 100, 50, 50}}, {"fill", {{"cmyk", {0, 1, 1, 0}}}}});
    add({{"type", "path"}, {"rect", {50, 100, 100, 50}}, {"fill", {{"spot", "M"}, {"tint", 0.5}}}});
    // Gray counts ink, so 1 is black and not white.
    add({{"type", "path"}, {"rect", {0, 50, 50, 0}}, {"fill", {{"gray", 1}}}});
    // Two overlapping squares: the upper one (first in the layer) shows.
    add({{"type", "path"}, {"rect", {60, 40, 90, 10}}, {"fill", {{"rgb", {0, 0, 1}}}}});
    // add() puts new art at the bottom, so this later square lies under the blue one. It reaches 5
    // pt further on every side, which is why (57, 7) shows green while (75, 25) shows blue.
    add({{"type", "path"}, {"rect", {55, 45, 95, 5}}, {"fill", {{"rgb", {0, 1, 0}}}}});
    const RenderedImage img = draw();
    EXPECT_EQ(at(img, 25, 75), 0xFFFF0000u);
    // Magenta at half tint leaves half of the green: 255 x 0.5 rounds to 128, or 0x80.
    EXPECT_EQ(at(img, 75, 75), 0xFFFF80FFu) << "half strength magenta";
    EXPECT_EQ(at(img, 25, 25), 0xFF000000u);
    EXPECT_EQ(at(img, 75, 25), 0xFF0000FFu);
    EXPECT_EQ(at(img, 57, 7), 0xFF00FF00u);
}

TEST_F(Rendering, HiddenArtGuidesAndHiddenLayersAreLeftOut) {
    add({{"type", "path"}, {"rect", {0, 100, 50, 50}}, {"fill", {{"gray", 1}}}, {"hidden", true}});
    add({{"type", "path"}, {"rect", {50, 100, 100, 50}}, {"fill", {{"gray", 1}}}, {"guide", true}});
    Id layer = 0;
    ASSERT_EQ(doc().insertLayer(0, sdk::paint_order::above_all, &layer), 0);
    add({{"type", "path"}, {"rect", {0, 50, 50, 0}}, {"fill", {{"gray", 1}}}},
        doc().findLayer(layer)->artGroup);
    // The art in this layer has no hidden flag of its own; only the layer keeps it out.
    ASSERT_EQ(doc().setLayerVisible(layer, false), 0);
    const RenderedImage img = draw();
    // Fully transparent, so there is no white page behind the art either.
    EXPECT_EQ(at(img, 25, 75), 0u);
    EXPECT_EQ(at(img, 75, 75), 0u);
    EXPECT_EQ(at(img, 25, 25), 0u);
}

TEST_F(Rendering, BlendingModesCompositeOntoWhatLiesBelow) {
    // Yellow multiplied over cyan gives green; screened it gives white; normal keeps yellow.
    add({{"type", "path"}, {"rect", {0, 100, 30, 0}}, {"fill", {{"rgb", {1, 1, 0}}}}, {"blendMode", 1}});
    // Channel by channel, multiply gives (1, 1, 0) x (0, 1, 1) = (0, 1, 0). Screen gives 1 - (1 -
    // a)(1 - b), which is 1 in all three channels.
    add({{"type", "path"}, {"rect", {30, 100, 60, 0}}, {"fill", {{"rgb", {1, 1, 0}}}}, {"blendMode", 2}});
    add({{"type", "path"}, {"rect", {60, 100, 90, 0}}, {"fill", {{"rgb", {1, 1, 0}}}}});
    // Added last and therefore lowest, so it is the backdrop for the three strips. From x = 90 on
    // it stays uncovered, which the last check uses to see plain cyan.
    add({{"type", "path"}, {"rect", {0, 100, 100, 0}}, {"fill", {{"rgb", {0, 1, 1}}}}});
    const RenderedImage img = draw();
    EXPECT_EQ(at(img, 15, 50), 0xFF00FF00u);
    EXPECT_EQ(at(img, 45, 50), 0xFFFFFFFFu);
    EXPECT_EQ(at(img, 75, 50), 0xFFFFFF00u);
    EXPECT_EQ(at(img, 95, 50), 0xFF00FFFFu);
}

TEST_F(Rendering, ClipGroupsShowOnlyInsideTheirClippingPath) {
    // The clipping path has no fill, so any blue comes from the second child, which covers the
    // whole area and is cut to the lower left quarter.
    add(json::parse(R"({"type": "group", "clipped": true, "children": [
        {"type": "path", "rect": [0, 50, 50, 0], "clipMask": true},
        {"type": "path", "rect": [0, 100, 100, 0], "fill": {"rgb": [0, 0, 1]}}]})"));
    const RenderedImage img = draw();
    EXPECT_EQ(at(img, 25, 25), 0xFF0000FFu);
    EXPECT_EQ(at(img, 75, 75), 0u);
}

TEST_F(Rendering, OpacityAndOnlyTheAskedObjects) {
    const Id faded =
        add({{"type", "path"}, {"rect", {0, 100, 50, 50}}, {"fill", {{"gray", 1}}}, {"opacity", 0.5}});
    add({{"type", "path"}, {"rect", {50, 100, 100, 50}}, {"fill", {{"gray", 1}}}});
    RenderedImage img = draw();
    // The shift leaves only the alpha byte. 0.5 x 255 is 127.5, so the tolerance accepts either
    // rounding.
    EXPECT_NEAR(static_cast<int>(at(img, 25, 75) >> 24), 128, 1);
    img = draw({faded});
    EXPECT_NE(at(img, 25, 75), 0u);
    EXPECT_EQ(at(img, 75, 75), 0u) << "not asked for";
}

TEST_F(Rendering, PaintsOntoAnySurfaceThroughAViewTransform) {
    const Id hidden =
        add({{"type", "path"}, {"rect", {0, 100, 50, 50}}, {"fill", {{"gray", 1}}}, {"hidden", true}});
    add({{"type", "path"}, {"rect", {50, 100, 100, 50}}, {"fill", {{"gray", 1}}}});
    // A window-like surface showing the area (0, 100)-(100, 0) at two pixels per point.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
    cairo_t* cr = cairo_create(s);
    // Maps document (x, y) to pixel (2x, 2(100 - y)), so (75, 75) lands on (150, 50) and (25, 25)
    // on (50, 150).
    const cairo_matrix_t view = viewMatrix({0, 100, 100, 0}, 2.0);
    cairo_set_matrix(cr, &view);
    paintDocument(cr, doc());
    cairo_matrix_t after;
    cairo_get_matrix(cr, &after);
    // The second paint below relies on this matrix still being in place, since it is not set
    // again.
    EXPECT_EQ(after.yy, view.yy) << "the context's state is kept";
    // Cairo may hold back drawing, so its surface must be flushed before the pixel memory is read
    // directly.
    cairo_surface_flush(s);
    auto px = [&](int x, int y) {
        // The stride counts bytes, so the row offset is added to the byte pointer first; x then
        // counts whole 32-bit pixels.
        return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                      y * cairo_image_surface_get_stride(s))[x];
    };
    EXPECT_EQ(px(150, 50), 0xFF000000u);
    EXPECT_EQ(px(50, 50), 0u) << "hidden art stays out of a whole-document paint";
    // An art set draws only what it is given, and hidden art stays hidden there too.
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    // The source operator replaces pixels. Painting a transparent source with the usual operator
    // would leave the earlier drawing in place.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const Id shown = add({{"type", "path"}, {"rect", {0, 50, 50, 0}}, {"fill", {{"gray", 1}}}});
    // The hidden path is named explicitly and must still not appear; the black path on the right
    // is visible but not named.
    paintArt(cr, doc(), {hidden, shown});
    cairo_surface_flush(s);
    EXPECT_EQ(px(50, 50), 0u);
    EXPECT_EQ(px(50, 150), 0xFF000000u);
    EXPECT_EQ(px(150, 50), 0u) << "not in the set";
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

TEST_F(Rendering, WritesAPngFile) {
    rect(0, 100, 100, 0);
    const auto path =
        std::filesystem::temp_directory_path() / ("tesk-sim-render-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(writePng(draw(), path.string()));
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // A PNG file starts with the byte 0x89, followed by these three letters.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::filesystem::remove(path);
}

} // namespace
} // namespace tesk::sim::test
