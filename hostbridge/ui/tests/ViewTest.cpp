// doc.view: reading and steering the document window, fits, toggles, rotation, separation
// plates, viewport capture read back from the file, and pixel sampling.
#include "UiFixture.h"

#include <cairo.h>

#include <cmath>
#include <filesystem>

namespace tesk::ui::test {
namespace {

// Steers the document window by running doc.view scripts and compares three things: the script's
// answer, the simulated view's own state and, for captures and rotation, real pixels. Each test
// starts from one document with a rectangle and two artboards, in a view of fixed size and zoom,
// so that the expected numbers can be worked out by hand. Scripts give and get millimetres, while
// the view keeps its centre in points, which is why the checks on the view multiply by kPt. Calls
// that cannot be carried out either throw a message or answer with ok false, and the tests fix
// which one it is.
class View : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The rectangle spans 10 to 40 mm across and 10 to 30 mm up. The artboards are in points,
        // and the second, index 1, is the active one, so a fit that took the first by mistake
        // would show.
        openDoc({rectMm(10, 30, 40, 10, {{"name", "a"}})}, {{"artboards",
                                                             {{{"name", "A"}, {"rect", {0, 500, 500, 0}}},
                                                              {{"name", "B"}, {"rect", {600, 300, 900, 0}}}}},
                                                            {"activeArtboard", 1}});
        // Written straight to the view after the document is open. The fits divide by this size,
        // so the zooms expected below hold for 1000 × 800 and no other.
        view().width = 1000;
        view().height = 800;
        view().zoom = 1;
    }

    // Checks that the script itself ran through and returns its value. The check is an EXPECT
    // because a function that returns a value cannot use ASSERT; the dump shows the reply when it
    // fails.
    json run(const std::string& code) {
        const json r = eval(code);
        EXPECT_EQ(r["ok"], true) << r.dump();
        return r["value"];
    }
    // Returns the message of the exception. A call that does not throw gives 'no error', which
    // then fails the comparison instead of passing unseen.
    std::string thrown(const std::string& code) {
        return run("try { " + code + "; return 'no error'; } catch (e) { return e.message; }")
            .get<std::string>();
    }
};

// The zoom is held between 1/32 and 64. The answer is rounded to three decimals while the view
// keeps the full value: 1.23456 is answered as 1.235, and 0.03125 as 0.031.
TEST_F(View, ZoomIsClampedAndBadZoomsThrow) {
    EXPECT_EQ(run("return doc.view.setZoom(100).zoom;"), 64);
    EXPECT_EQ(run("return doc.view.setZoom(1.23456).zoom;"), 1.235);
    EXPECT_DOUBLE_EQ(view().zoom, 1.23456);
    EXPECT_EQ(run("return doc.view.setZoom(0.01).zoom;"), 0.031);
    EXPECT_DOUBLE_EQ(view().zoom, 0.03125);
    // The entries are script text pasted between the brackets, so 'abc' with its quotes arrives as
    // a string and NaN as the number.
    for (const char* bad : {"0", "-2", "NaN", "Infinity", "'abc'", ""})
        EXPECT_EQ(thrown(std::string("doc.view.setZoom(") + bad + ")"),
                  "setZoom 需要正数缩放倍率，例如 1.0 表示 100%")
            << bad;
}

// In an object xMm wins over x, here 20 over 10, and a coordinate left out counts as 0. Given as
// plain numbers, both are needed.
TEST_F(View, CentreFromNumbersOrAnObject) {
    EXPECT_EQ(run("return doc.view.setCenter({x: 10, xMm: 20});"),
              json({{"ok", true}, {"xMm", 20}, {"yMm", 0}}));
    EXPECT_NEAR(view().center.h, 20 * kPt, 1e-9);
    run("doc.view.setCenter({});");
    EXPECT_EQ(run("return doc.view.getState().centerMm;"), json({{"xMm", 0}, {"yMm", 0}}));
    run("doc.view.setCenter(5, 6);");
    EXPECT_EQ(run("return doc.view.getState().centerMm;"), json({{"xMm", 5}, {"yMm", 6}}));
    EXPECT_EQ(thrown("doc.view.setCenter(3)"), "setCenter 需要 (xMm, yMm) 或 {xMm, yMm}");
}

// Coordinates that are no finite number (NaN, Infinity, or millimetres too large for points)
// cannot place the view: the call says what it needs and the view stays where it was.
TEST_F(View, CoordinatesThatAreNoFiniteNumberAreRefused) {
    const std::string centre = "setCenter 需要 (xMm, yMm) 或 {xMm, yMm}";
    const std::string rect = "fitBounds 需要矩形对象 {leftMm, topMm, rightMm, bottomMm}";
    // The messages are held by reference, so the strings above must be declared first and outlive
    // the table.
    const struct {
        const char* call;
        const std::string& message;
    } cases[] = {
        {"doc.view.setCenter(NaN, 0)", centre},
        {"doc.view.setCenter(0, Infinity)", centre},
        {"doc.view.setCenter('abc', 5)", centre},
        {"doc.view.setCenter(1e308, 0)", centre},
        {"doc.view.setCenter({xMm: NaN, yMm: 0})", centre},
        {"doc.view.setCenter({x: -Infinity})", centre},
        {"doc.view.fitBounds({leftMm: NaN, topMm: 50, rightMm: 100, bottomMm: 0})", rect},
        {"doc.view.fitBounds({leftMm: -1e308, topMm: 1e308, rightMm: 1e308, bottomMm: -1e308})", rect},
        {"doc.view.fitBounds({leftMm: 0, topMm: 50, rightMm: Infinity, bottomMm: 0})", rect},
    };
    // A place and zoom unlike the starting ones, so a refused call that reset the view would be
    // caught as well as one that moved it.
    run("doc.view.setCenter(12, 34); doc.view.setZoom(2);");
    // The cases share one view without a reset. 1e308 is a finite number by itself, but times 2.83
    // points per millimetre it exceeds the largest double, about 1.8e308, and becomes infinite; a
    // check made before the conversion would let it through.
    for (const auto& c : cases) {
        EXPECT_EQ(thrown(c.call), c.message) << c.call;
        EXPECT_NEAR(view().center.h, 12 * kPt, 1e-9) << c.call;
        EXPECT_NEAR(view().center.v, 34 * kPt, 1e-9) << c.call;
        EXPECT_DOUBLE_EQ(view().zoom, 2) << c.call;
    }
}

// A padding or a pivot given as NaN or Infinity reaches the natives as no number: each call says
// what it needs in Chinese, and the view keeps its zoom, centre and rotation.
TEST_F(View, PaddingsAndPivotsThatAreNoNumberAreRefused) {
    // A padding may come in the options or in the rectangle itself, and both ways are tried, with
    // fitActiveArtboard and fitSelection besides. The fits are refused for their padding even
    // though nothing is selected.
    const std::string padding = "paddingPx 需要数字（视图像素），例如 {paddingPx: 48}";
    const std::string pivot = "setRotation 的旋转中心需要数字 {xMm, yMm}";
    const struct {
        const char* call;
        const std::string& message;
    } cases[] = {
        {"doc.view.fitBounds({leftMm: 0, topMm: 50, rightMm: 100, bottomMm: 0}, {paddingPx: NaN})", padding},
        {"doc.view.fitBounds({leftMm: 0, topMm: 50, rightMm: 100, bottomMm: 0, paddingPx: Infinity})",
         padding},
        {"doc.view.fitActiveArtboard({paddingPx: NaN})", padding},
        {"doc.view.fitSelection({paddingPx: -Infinity})", padding},
        {"doc.view.setRotation(30, {xMm: NaN})", pivot},
        {"doc.view.setRotation(30, {xMm: 10, yMm: Infinity})", pivot},
        {"doc.view.setRotation(30, {xMm: 1e308})", pivot},
    };
    run("doc.view.setCenter(12, 34); doc.view.setZoom(2); doc.view.setRotation(15);");
    // Read back after the rotation rather than computed from 12 and 34, so the comparison holds
    // whatever the turn did to the centre. It can then be exact, as a refused call writes nothing.
    const double h = view().center.h, v = view().center.v;
    for (const auto& c : cases) {
        EXPECT_EQ(thrown(c.call), c.message) << c.call;
        EXPECT_EQ(view().center.h, h) << c.call;
        EXPECT_EQ(view().center.v, v) << c.call;
        EXPECT_DOUBLE_EQ(view().zoom, 2) << c.call;
        EXPECT_DOUBLE_EQ(view().rotationDeg, 15) << c.call;
    }
    // A padding of the wrong type is still the JSON library's type error.
    EXPECT_NE(
        thrown("doc.view.fitActiveArtboard({paddingPx: 'wide'})").find("type must be number, but is string"),
        std::string::npos);
}

TEST_F(View, FitsARectangleWithItsPadding) {
    // 100 mm are 283.46 pt. With the default padding of 48 px on both sides 1000 - 96 = 904 px
    // remain, and 904 / 283.46 = 3.189. The height would allow (800 - 96) / 141.73 = 4.97; the
    // smaller zoom wins so that both sides fit.
    EXPECT_EQ(run("return doc.view.fitBounds({leftMm: 0, topMm: 50, rightMm: 100, bottomMm: 0});"),
              json({{"ok", true}, {"zoom", 3.189}}));
    EXPECT_EQ(run("return doc.view.getState().centerMm;"), json({{"xMm", 50}, {"yMm", 25}}));
    // Put back so that the next zoom has to come from the next fit.
    view().zoom = 1;
    // 600 px on both sides is more than the view has, so a quarter of the width is kept: 250 /
    // 283.46 = 0.882. The rectangle's own padding of 1 would have given about 3.52.
    EXPECT_EQ(
        run("return doc.view.fitBounds({leftMm: 0, topMm: 50, rightMm: 100, bottomMm: 0, paddingPx: 1}, "
            "{paddingPx: 600}).zoom;"),
        0.882)
        << "the padding of opts wins; a huge padding keeps a quarter of the view";
    // A rectangle without size would ask for an endless zoom; it ends at the upper limit of 64.
    EXPECT_EQ(run("return doc.view.fitBounds({leftMm: 5, topMm: 5, rightMm: 5, bottomMm: 5}).zoom;"), 64);
    EXPECT_EQ(thrown("doc.view.fitBounds()"), "fitBounds 需要矩形对象 {leftMm, topMm, rightMm, bottomMm}");
}

TEST_F(View, FitsTheActiveArtboardAndTheSelection) {
    const json board = run("return doc.view.fitActiveArtboard({paddingPx: 0});");
    EXPECT_EQ(board["artboardIndex"], 1);
    EXPECT_EQ(board["ok"], true);
    // The active artboard runs from 600 to 900 pt, so its middle is at 750. It is 300 pt square,
    // and the view's height is the tighter side: 800 / 300 = 2.667. The tolerance of 0.001 allows
    // for the rounded answer.
    EXPECT_NEAR(view().center.h, 750, 1e-9);
    EXPECT_NEAR(board["zoom"].get<double>(), 800.0 / 300.0, 0.001);
    // An empty selection is an ordinary state, so the call answers with a reason and does not
    // throw.
    EXPECT_EQ(run("return doc.view.fitSelection();"),
              json({{"ok", false}, {"reason", "当前未选中任何对象"}}));
    app_->userSelect({doc().documentOrder().back()});
    // Lets the loop deliver the selection change before the script asks for it.
    settle();
    const json fitted = run("return doc.view.fitSelection({paddingPx: 0});");
    EXPECT_EQ(fitted["selectedCount"], 1);
    // The selected rectangle runs from 10 to 40 mm, so its middle is at 25 mm.
    EXPECT_NEAR(view().center.h, 25 * kPt, 1e-6);
}

TEST_F(View, TogglesChangeOnlyWhatTheyName) {
    // Set on the view directly, so that naming snapToGrid below can be seen to leave the grid's
    // visibility as it was.
    view().showGrid = true;
    run("doc.view.setToggles({snapToGrid: true, showGuides: false, clipToArtboards: true});");
    const json state = run("return doc.view.getState();");
    EXPECT_EQ(state["showGrid"], true) << "the grid's visibility is kept";
    EXPECT_EQ(state["snapToGrid"], true);
    EXPECT_EQ(state["showGuides"], false);
    EXPECT_EQ(state["clipToArtboards"], true);
    EXPECT_EQ(state["showEdges"], true);
    EXPECT_EQ(state["rotationDeg"], 0);
    // At zoom 1 a pixel is a point, so 1000 px are 1000 / 2.83464567 = 352.778 mm, rounded to
    // three decimals as the answer is.
    EXPECT_EQ(state["boundsMm"]["widthMm"], std::round(1000 / kPt * 1000) / 1000);
    EXPECT_TRUE(state["visibleAreaMm"].is_object());
    EXPECT_EQ(thrown("doc.view.setToggles(1)"), "setToggles 需要配置对象");
    // The search runs over the whole message from its end, so the check is that the text occurs
    // somewhere in it, whatever the library puts before it.
    EXPECT_EQ(
        thrown("doc.view.setToggles({showEdges: 'no'})").rfind("type must be boolean", std::string::npos) !=
            std::string::npos,
        true);
}

TEST_F(View, RotatesAboutAPivotAndBack) {
    // Without an angle, on a view that is not turned, the call answers 0 and does not throw.
    EXPECT_EQ(run("return doc.view.setRotation();"), json({{"ok", true}, {"rotationDeg", 0}}));
    run("doc.view.setRotation(30);");
    EXPECT_EQ(run("return doc.view.getState().rotationDeg;"), 30);
    EXPECT_EQ(run("return doc.view.resetRotation();"), json({{"ok", true}}));
    EXPECT_EQ(view().rotationDeg, 0);
}

// Plays an Illustrator that lacks some view calls by emptying their entries in the suite before
// the plug-in starts. The document and view size still come from View::SetUp().
class OlderView : public View {
    void prepare(sim::Application& app) override {
        app.faults().nullEntry("AI Document View Suite", 11); // visible area
        app.faults().nullEntry("AI Document View Suite", 24); // rotation
        app.faults().nullEntry("AI Document View Suite", 30); // screenshot
        app.faults().nullEntry("AI Document View Suite", 26); // plates
    }
};

// A missing call does not take its neighbours along: getState still answers, with null for the one
// field. Rotating, capturing and listing answer ok false, while soloPlate throws.
TEST_F(OlderView, MissingCallsAnswerInsteadOfFailing) {
    EXPECT_TRUE(run("return doc.view.getState().visibleAreaMm;").is_null());
    EXPECT_EQ(run("return doc.view.setRotation(10);"),
              json({{"ok", false}, {"reason", "当前 Illustrator SDK 版本不支持旋转画布视图"}}));
    EXPECT_EQ(run("return doc.view.captureViewport();"),
              json({{"ok", false},
                    {"reason", "当前 Illustrator 版本不支持 ScreenShot，请使用 doc.capturePreviewPng()"}}));
    EXPECT_EQ(run("return doc.view.listPlates();"), json({{"ok", false}, {"plates", json::array()}}));
    EXPECT_EQ(thrown("doc.view.soloPlate('Cyan')"), "当前视口不支持 OPP 分色版控制");
}

TEST_F(View, WithoutAViewEveryNativeSaysSo) {
    // From here on view() must not be used in this test, as it dereferences the current view and
    // there is none.
    canvas().setViewCount(0);
    EXPECT_EQ(thrown("doc.view.getState()"), "当前没有可用的 Illustrator 文档视口");
    EXPECT_EQ(thrown("doc.view.fitSelection()"), "当前没有可用的文档视口");
    EXPECT_EQ(thrown("doc.view.fitActiveArtboard()"), "当前没有可用的文档视口或画板套件");
    EXPECT_EQ(thrown("doc.view.captureViewport()"), "当前没有可用的文档视口");
}

TEST_F(View, PlatesAreListedShownAndSoloed) {
    // Seven plates, one for each case a name can be in: four process colours, a spot colour, one
    // with an empty name, and one whose name cannot be read though it is "Cyan" as well. Tests
    // below refer to them by index 0 to 6.
    auto& plates = view().plates;
    for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"})
        plates.push_back({{name}, sdk::color_space_family::process, true, false});
    plates.push_back({{"PANTONE 185 C"}, sdk::color_space_family::separation, true, false});
    plates.push_back({{}, sdk::color_space_family::separation, true, false});
    plates.push_back({{"Cyan"}, sdk::color_space_family::process, true, true}); // its name cannot be read
    const json listed = run("return doc.view.listPlates();");
    EXPECT_EQ(listed["count"], 7);
    EXPECT_EQ(listed["plates"][0],
              json({{"index", 0}, {"name", "Cyan"}, {"visible", true}, {"isProcess", true}}));
    EXPECT_EQ(listed["plates"][4]["isProcess"], false);
    // A plate with no usable name is listed as "Plate_" and its index, so it can still be told
    // apart and addressed.
    EXPECT_EQ(listed["plates"][5]["name"], "Plate_5");
    EXPECT_EQ(listed["plates"][6]["name"], "Plate_6");

    // One character per plate in index order, 1 for shown, so a whole state compares as one
    // string.
    auto visible = [&] {
        std::string s;
        for (const auto& p : view().plates)
            s += p.visible ? '1' : '0';
        return s;
    };
    EXPECT_EQ(run("return doc.view.setPlateState(2, false);"), json({{"ok", true}, {"visible", false}}));
    EXPECT_EQ(visible(), "1101111");
    // An index has to be a whole number: 1.5 is refused and not cut to 1.
    EXPECT_EQ(run("return doc.view.setPlateState(1.5, false).ok;"), false);
    // '*' brings plate 2 back with the rest, then 'Cyan' goes off. The 0 counts as false, so the
    // flag need not be a real boolean.
    run("doc.view.setPlateState('*', true); doc.view.setPlateState('Cyan', 0);");
    EXPECT_EQ(visible(), "0111111") << "by name, exact: the unreadable plate is Plate_6";
    // The name from the list works as a name here, so a script can pass on what listPlates gave
    // it.
    run("doc.view.setPlateState('Plate_6', '');");
    EXPECT_EQ(visible(), "0111110");
    EXPECT_EQ(run("return doc.view.soloPlate('PANTONE 185 C');"),
              json({{"ok", true}, {"solo", "PANTONE 185 C"}}));
    EXPECT_EQ(visible(), "0000100");
    EXPECT_EQ(run("return doc.view.soloPlate('nope').ok;"), false);
    // A name that matches nothing still hides every plate, as the others are turned off whether or
    // not one is found. The call without a name below shows them all again.
    EXPECT_EQ(visible(), "0000000");
    EXPECT_EQ(run("return doc.view.soloPlate();"), json({{"ok", true}, {"solo", ""}}));
    EXPECT_EQ(visible(), "1111111");
    EXPECT_EQ(thrown("doc.view.setPlateState(1)"), "setPlateState 需要 (plateNameOrIndex, visible)");
}

TEST_F(View, CaptureWritesWhatTheViewShowsOverlaysIncluded) {
    result("ui.overlay.set", {{"layerId", "mark"},
                              {"items",
                               {{{"type", "rect"},
                                 {"left", 100},
                                 {"top", 150},
                                 {"right", 150},
                                 {"bottom", 100},
                                 {"fill", "#FF0000"},
                                 {"fillOpacity", 1},
                                 {"color", "#FF0000"}}}}});
    // The overlay must be painted before the capture, or the picture would show the view without
    // it.
    settle();
    const json shot = run("return doc.view.captureViewport();");
    // Stops the test on failure, as the path and size read next exist only in a successful answer.
    ASSERT_EQ(shot["ok"], true) << shot;
    EXPECT_EQ(shot["method"], "ScreenShot");
    const std::string path = shot["path"];
    // rfind with position 0 looks at the start alone, so 0 means the file name begins with this
    // prefix.
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("tesk_viewport_", 0), 0u);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), tempDir_);
    EXPECT_EQ(shot["bytes"], std::filesystem::file_size(path));

    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 1000);
    EXPECT_EQ(cairo_image_surface_get_height(png), 800);
    // Reads a pixel of the loaded picture. The stride is in bytes and may be wider than the row,
    // so it is added before the cast to 32-bit pixels. cairo keeps them as 0xAARRGGBB in native
    // byte order, the same form as the view's frame.
    auto at = [&](sdk::IntPoint p) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png) +
                                                                 p.v * cairo_image_surface_get_stride(png));
        return row[p.h];
    };
    // One point in the middle of the overlay's 100 to 150 mm square, and one outside both it and
    // the document's rectangle.
    const sdk::IntPoint inside = pixelOf(125, 125), empty = pixelOf(200, 50);
    EXPECT_EQ(at(inside), 0xFFFF0000u) << "the overlay";
    EXPECT_EQ(at(empty), 0xFFFFFFFFu);
    // Frees the pixels that at() reads, so at() must not be called after this.
    cairo_surface_destroy(png);

    const std::string named = (tempDir_ / "视口.png").string();
    // dump() turns the path into a quoted and escaped string, which is also a valid script
    // literal, so backslashes in a path come through. The answer gives the path just as it was
    // passed.
    EXPECT_EQ(run("return doc.view.captureViewport(" + json(named).dump() + ").path;"), named);
    EXPECT_TRUE(std::filesystem::exists(named));

    // The same pixel through the GPU query.
    EXPECT_EQ(run("var p = doc.view.samplePixel(" + std::to_string(inside.h) + ", " +
                  std::to_string(inside.v) + "); return p;"),
              json({{"ok", true}, {"kind", 5}, {"rgb", {255, 0, 0}}}));
    // Makes the query return a chosen colour, to reach the kinds the RGB view does not give. Gray
    // and ink parts from 0 to 1 are answered in percent, 0.4 as 40, while RGB above runs to 255.
    canvas().pixelOverride = sdk::ViewPixelColor{0, {0.4, 0, 0, 0}};
    EXPECT_EQ(run("return doc.view.samplePixel(10.5, 20.4);"),
              json({{"ok", true}, {"kind", 0}, {"gray", 40}}));
    canvas().pixelOverride = sdk::ViewPixelColor{1, {1, 0.5, 0, 1}};
    EXPECT_EQ(run("return doc.view.samplePixel(1, 1).cmyk;"), json({100, 50, 0, 100}));
    // Taken away so that the next query depends on its position again: -5 lies left of the view
    // and is refused.
    canvas().pixelOverride.reset();
    EXPECT_EQ(run("return doc.view.samplePixel(-5, 1).ok;"), false);
    EXPECT_EQ(thrown("doc.view.samplePixel(1)"), "samplePixel 需要 (viewX, viewY)");
}

// The rectangle is 20 × 10 mm, about 56.7 × 28.3 pt, and is centred in a square view. From the
// middle it reaches 28.3 px sideways and 14.2 px up, so points 25 px away tell lying from upright.
TEST_F(View, TheFrameShowsTheArtworkTurnedWithTheView) {
    openDoc({rectMm(0, 10, 20, 0, {{"fill", {{"rgb", {1, 0, 0}}}}, {"stroke", "none"}})});
    view().width = 200;
    view().height = 200;
    view().zoom = 1;
    // The middle of the rectangle, which puts it at pixel (100, 100) of the 200 × 200 view.
    view().center = {10 * kPt, 5 * kPt};
    canvas().repaintNow(view());
    EXPECT_EQ(view().frame.pixel(100, 100), 0xFFFF0000u);
    EXPECT_EQ(view().frame.pixel(100, 75), 0xFFFFFFFFu) << "25 pt above the centre: over the top edge";
    // 25 px to the left is still inside, as the rectangle reaches 28.3 px to that side.
    EXPECT_EQ(view().frame.pixel(75, 100), 0xFFFF0000u);
    run("doc.view.setRotation(90);");
    // The frame holds the last painting, so it must be painted again before the turn can be seen
    // in its pixels.
    canvas().repaintNow(view());
    EXPECT_EQ(view().frame.pixel(100, 75), 0xFFFF0000u) << "turned upright";
    // After a quarter turn the half widths change places: 25 px up is now inside the 28.3, and 25
    // px to the left is outside the 14.2.
    EXPECT_EQ(view().frame.pixel(75, 100), 0xFFFFFFFFu);
}

} // namespace
} // namespace tesk::ui::test
