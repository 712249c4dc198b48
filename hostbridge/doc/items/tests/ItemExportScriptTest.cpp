// doc.exportItems through the real pipe: items cropped one by one or together, everything else
// hidden while a file is written and shown again afterwards, the files read back with Qt's image
// readers and poppler.
#include "ExportSandbox.h"

namespace tesk::doctest {
namespace {

// Channels run from 0 to 1, so rgbFill(0, 1, 0) is read back from a PNG as QColor(0, 255, 0). The
// kind tells which member of value holds the colour, so the two are set together.
Paint rgbFill(double r, double g, double b) {
    Paint p;
    p.fillColor.kind = sdk::color_kind::rgb;
    p.fillColor.value.rgb = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
    return p;
}

// Each test starts from three 10 mm squares in a row with 10 mm gaps, and picks by selection or by
// ids which of them to export.
class ItemExport : public ExportSandbox {
protected:
    void SetUp() override {
        ExportSandbox::SetUp();
        // Coordinates are millimetres in the order left, top, right, bottom with y growing
        // upwards, so this square covers 0 to 10 both ways.
        red_ = build().rect(layerGroup(), 0, 10, 10, 0, rgbFill(1, 0, 0));
        green_ = build().rect(layerGroup(), 20, 10, 30, 0, rgbFill(0, 1, 0));
        blue_ = build().rect(layerGroup(), 40, 10, 50, 0, rgbFill(0, 0, 1));
        build().setName(red_, "Red");
        // The slash cannot stand in a file name; the tests expect it as an underscore, Gr_een.
        build().setName(green_, "Gr/een");
        build().setName(blue_, "Blue");
    }
    // The options are script source pasted into the call, so a backslash is escaped twice:
    // D:\\\\items here is D:\\items in the script and D:\items as the path.
    Json exportWith(const std::string& opts) { return value("return doc.exportItems(" + opts + ")"); }
    Id red_ = 0, green_ = 0, blue_ = 0;
};

TEST_F(ItemExport, EachSelectedItemGetsAFileCroppedToIt) {
    select({red_, green_, blue_});
    const Json r = exportWith("{outputDir: 'D:\\\\items'}");
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["format"], "png");
    EXPECT_EQ(r["isolated"], true);
    ASSERT_EQ(r["exportedCount"], 3);
    // Without a prefix the name starts with test.ai, followed by the item's number counted from 1
    // and its name. The index in the answer counts from 0, so file 2 has index 1.
    EXPECT_EQ(namesIn("items"),
              (std::vector<std::string>{"test.ai_1_Red.png", "test.ai_2_Gr_een.png", "test.ai_3_Blue.png"}));
    EXPECT_EQ(r["files"][1]["index"], 1);
    EXPECT_NEAR(r["files"][1]["widthMm"].get<double>(), 10, 1e-9);
    const QImage green = image(onD("items/test.ai_2_Gr_een.png"));
    EXPECT_EQ(green.size(), QSize(118, 118)) << "10 mm at 300 pixels per inch";
    // The centre pixel must be exact, since PNG loses no colour.
    EXPECT_EQ(green.pixelColor(59, 59), QColor(0, 255, 0));
}

// One file for all items takes the prefix as its whole name: one named after a device gets an
// underscore after the device part, or Windows would hand the picture to the device.
TEST_F(ItemExport, OneFileNamedLikeADeviceGetsAFileName) {
    select({red_, blue_});
    // The part before the first dot decides, in either case of letters: PRN and aux.v2 are
    // changed, while printer is an ordinary name and must pass as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"PRN", "PRN_.png"}, {"aux.v2", "aux_.v2.png"}, {"printer", "printer.png"}};
    for (const auto& [prefix, name] : cases) {
        // Dumping the prefix as JSON gives a quoted and escaped string that is also a valid script
        // literal.
        const Json r = exportWith(std::string("{outputDir: 'D:\\\\dev', separate: false, prefix: ") +
                                  Json(prefix).dump() + "}");
        ASSERT_EQ(r["files"].size(), 1u) << prefix;
        EXPECT_EQ(r["files"][0]["path"], std::string("D:\\dev\\") + name) << prefix;
        // The reported path alone would not show that a file was written under that name, so the
        // disk is looked at too.
        EXPECT_TRUE(fs::is_regular_file(onD(std::string("dev/") + name))) << prefix;
    }
}

TEST_F(ItemExport, OneFileForAllItemsCoversTheirUnion) {
    select({red_, blue_});
    // The format jpeg is taken as another word for jpg: both the answer and the file's extension
    // say jpg.
    const Json r = exportWith("{outputDir: 'D:\\\\all', separate: false, format: 'jpeg', dpi: 72}");
    EXPECT_EQ(r["format"], "jpg");
    ASSERT_EQ(r["files"].size(), 1u);
    EXPECT_EQ(r["files"][0]["index"], 0);
    EXPECT_EQ(r["files"][0]["path"], "D:\\all\\test.ai.jpg");
    // The union runs from the left edge of red at 0 mm to the right edge of blue at 50 mm.
    EXPECT_NEAR(r["files"][0]["widthMm"].get<double>(), 50, 1e-9);
    const QImage img = image(onD("all/test.ai.jpg"));
    // 50 mm at 72 pixels per inch is 141.7 pixels and 10 mm is 28.3, each rounded to the nearest
    // whole pixel.
    EXPECT_EQ(img.size(), QSize(142, 28));
    // The green square lies between them but is not one of the items: hidden, so white.
    const QColor middle = img.pixelColor(71, 14);
    // Pixel 71 of 142 lies at 25 mm, the middle of the green square. Green would give red and blue
    // near 0, so these two channels tell it from white; the slack is for JPEG's loss.
    EXPECT_GT(middle.red(), 240);
    EXPECT_GT(middle.blue(), 240);
}

// A JPEG shows the item's area, margin included, as a PNG does: never the whole visible
// document squeezed into the area's size.
TEST_F(ItemExport, AJpegShowsTheItemsAreaOnly) {
    const QColor red(255, 0, 0), white(255, 255, 255);
    struct Case {
        const char* options;
        QSize size;
        std::vector<std::pair<QPoint, QColor>> pixels;
    };
    // In the first case the points near the corners show that the square fills the picture. In the
    // second the area is 10 + 2 + 2 = 14 mm, or 165 pixels, and the margin takes about 23 of them
    // on each side, so 5 and 160 fall on white.
    const Case cases[] = {
        // The green and blue squares to the right stay shown, outside the area.
        {"isolate: false", {118, 118}, {{{59, 59}, red}, {{5, 5}, red}, {{112, 112}, red}}},
        // 2 mm of margin around the red square, on white.
        {"marginMm: 2", {165, 165}, {{{82, 82}, red}, {{5, 5}, white}, {{160, 82}, white}}},
    };
    for (const Case& c : cases) {
        select({red_});
        const Json r = exportWith(std::string("{outputDir: 'D:\\\\jpg', format: 'jpg', ") + c.options + "}");
        ASSERT_EQ(r["exportedCount"], 1) << c.options;
        // Both cases write the same file name, so the second replaces the first. Their sizes
        // differ, which keeps a picture left over from the first case from passing for the second.
        const QImage img = image(onD("jpg/test.ai_1_Red.jpg"));
        // The size is asserted before pixels are read, because the points below only make sense in
        // a picture of this size.
        ASSERT_EQ(img.size(), c.size) << c.options;
        for (const auto& [at, want] : c.pixels) {
            const QColor got = img.pixelColor(at);
            // The differences of the three channels are added up, and a sum below 40 is accepted,
            // since JPEG does not keep colours exactly.
            EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                          std::abs(got.blue() - want.blue()),
                      40)
                << c.options << " at " << at.x() << "," << at.y() << ": " << got.name().toStdString();
        }
    }
}

TEST_F(ItemExport, IdsReplaceTheSelection) {
    select({red_, green_});
    const int h = handleOf(blue_);
    // The selection is made again after the handle is taken, so that red and green are selected at
    // the export whatever handleOf did.
    select({red_, green_});
    const std::string ids = std::to_string(h);
    // The list names blue twice, then 0 and an id that belongs to nothing. One file must come out:
    // repeats and ids that do not resolve are dropped without an error.
    const Json r = exportWith("{outputDir: 'D:\\\\ids', ids: [" + ids + ", " + ids + ", 0, 99999]}");
    ASSERT_EQ(r["exportedCount"], 1);
    EXPECT_EQ(r["files"][0]["path"], "D:\\ids\\test.ai_1_Blue.png");
    EXPECT_EQ(exportWith("{outputDir: 'D:\\\\sel', ids: 7}")["exportedCount"], 2)
        << "not an array: the selection";
    // An empty array is still an array, so it does not fall back to the selection, although red
    // and green are selected.
    EXPECT_EQ(error("return doc.exportItems({outputDir: 'D:\\\\x', ids: []})"),
              "Error: 请先选中至少一个对象或传入有效的 ids 数组");
}

TEST_F(ItemExport, AFailedFileLeavesNothingHalfWrittenBehind) {
    select({red_, blue_});
    // The fault strikes once, at the first call, so the red item fails and the blue one after it
    // goes through.
    app().faults().failEntry("AI Image Optimization Suite", 0,
                             sim::EntryFailure{sdk::err::injected, 0, 1, 0});
    const Json r = exportWith("{outputDir: 'D:/fail'}");
    ASSERT_EQ(r["exportedCount"], 1);
    // The blue file keeps number 2, as numbers follow the item's place in the list and not the
    // count of files written. No part of the red file may remain in the folder.
    EXPECT_EQ(namesIn("fail"), std::vector<std::string>{"test.ai_2_Blue.png"});
    EXPECT_FALSE(image(onD("fail/test.ai_2_Blue.png")).isNull());
}

TEST_F(ItemExport, MarginsWidenTheArea) {
    select({red_});
    const Json wide = exportWith("{outputDir: 'D:\\\\m', marginMm: 2, transparent: false}");
    // The margin is added on both sides: 10 + 2 + 2 = 14 mm.
    EXPECT_NEAR(wide["files"][0]["widthMm"].get<double>(), 14, 1e-9);
    const QImage img = image(onD("m/test.ai_1_Red.png"));
    EXPECT_EQ(img.size(), QSize(165, 165));
    // Pixel (2, 2) lies in the margin, where no art is, so it shows the background that
    // transparent: false asks for.
    EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 255, 255)) << "opaque on the white matte";
    // A negative margin counts as 0; it does not shrink the area to 6 mm.
    EXPECT_NEAR(exportWith("{outputDir: 'D:\\\\m', marginMm: -2}")["files"][0]["widthMm"].get<double>(), 10,
                1e-9);
}

TEST_F(ItemExport, IsolationHidesTheRestAndRestoresItExactly) {
    // The item sits in a group with a locked sibling over it on the lower layer; the top layer
    // covers it too, and a hidden layer and a hidden object stay as they were.
    build().addLayer("Items");
    const Id group = build().group(layerGroup(1));
    const Id item = build().rect(group, 100, 10, 110, 0, rgbFill(1, 0, 0));
    const Id sibling = build().rect(group, 100, 10, 110, 0, rgbFill(0, 0, 1));
    // With the sibling above the item, the picture would be blue if isolation passed over locked
    // objects or over art in the item's own group.
    ASSERT_EQ(doc().reorder(sibling, sdk::paint_order::above, item), 0);
    build().setLocked(sibling, true);
    build().setName(item, "Item");
    const Id hiddenOne = build().rect(layerGroup(1), 100, 10, 110, 0, rgbFill(0, 1, 0));
    build().setHidden(hiddenOne, true);
    build().rect(layerGroup(0), 100, 10, 110, 0, rgbFill(0, 1, 1));
    const Id hiddenLayer = build().addLayer("Off", false);
    build().rect(layerGroup(2), 100, 10, 110, 0, rgbFill(1, 1, 0));
    // The state is recorded before the handle is taken and the export runs, so that it covers what
    // either of them might leave changed.
    Json before = contentDump();
    const int h = handleOf(item);
    const Json r = exportWith("{outputDir: 'D:\\\\iso', ids: [" + std::to_string(h) + "], prefix: 'iso'}");
    ASSERT_EQ(r["exportedCount"], 1) << r.dump();
    const QImage img = image(onD("iso/iso_1_Item.png"));
    EXPECT_EQ(img.pixelColor(59, 59), QColor(255, 0, 0)) << "only the item shows";
    app().userSelect({});
    Json after = contentDump();
    // The selection is not what this test compares, so it is taken out of both dumps.
    before.erase("selection");
    after.erase("selection");
    EXPECT_EQ(after, before) << "everything shown, locked and hidden as before";
    EXPECT_FALSE(doc().findLayer(hiddenLayer)->visible);
    // Without isolation the covering art shows.
    exportWith("{outputDir: 'D:\\\\plain', ids: [" + std::to_string(h) + "], isolate: false, prefix: 'p'}");
    // This is the counterpart to the check above: the same item without isolation is not red,
    // which proves that the covering art really lies over it.
    EXPECT_NE(image(onD("plain/" + namesIn("plain").front())).pixelColor(59, 59), QColor(255, 0, 0));
}

TEST_F(ItemExport, AnItemOnASublayerIsNotHiddenWithItsLayer) {
    Id sub = 0;
    // The sublayer lives inside the first layer. Hiding that layer as a whole would hide the item
    // too, so only the art around the sublayer may be hidden.
    ASSERT_EQ(doc().insertLayer(build().layerId(0), sdk::paint_order::inside_on_top, &sub), 0);
    const Id item = build().rect(doc().findLayer(sub)->artGroup, 100, 10, 110, 0, rgbFill(1, 0, 0));
    build().setName(item, "Deep");
    build().rect(layerGroup(), 100, 10, 110, 0, rgbFill(0, 0, 1)); // below the sublayer, hidden around it
    Id top = 0;
    // A further layer above everything covers the item in green, so both the parent's art and
    // another layer have to be hidden for red to show.
    ASSERT_EQ(doc().insertLayer(0, sdk::paint_order::above_all, &top), 0);
    build().rect(doc().findLayer(top)->artGroup, 100, 10, 110, 0, rgbFill(0, 1, 0));
    const Json before = contentDump();
    const Json r = exportWith("{outputDir: 'D:\\\\sub', ids: [" + std::to_string(handleOf(item)) + "]}");
    ASSERT_EQ(r["exportedCount"], 1) << r.dump();
    EXPECT_EQ(image(onD("sub/test.ai_1_Deep.png")).pixelColor(59, 59), QColor(255, 0, 0));
    app().userSelect({});
    // Here the selection stays in the comparison; clearing it is enough to match the first dump.
    EXPECT_EQ(contentDump(), before);
}

TEST_F(ItemExport, ATextFrameExportedAsOutlinesShowsItsOutlines) {
    const Json r = value("const t = doc.addText('Outline me', 10, 40);"
                         "return doc.exportItems({outputDir: 'D:\\\\txt', ids: [t.id], outlineText: true})");
    ASSERT_EQ(r["exportedCount"], 1) << r.dump();
    const QImage img = image(onD("txt/" + namesIn("txt").front()));
    ASSERT_FALSE(img.isNull());
    // A PNG is transparent where nothing is drawn, so a pixel with some alpha must come from the
    // outlines.
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() > 0) ++inked;
    EXPECT_GT(inked, 0) << "the outlines stand in for the hidden frame and must not be hidden around it";
    // The frame was made inside the script and its id is not handed to the test, so it is looked
    // up by type.
    for (const auto& [id, n] : doc().state().art)
        if (n.type == sdk::art_type::text_frame) {
            EXPECT_FALSE(n.hidden) << "the frame is shown again";
        }
}

TEST_F(ItemExport, PdfGoesThroughATemporaryArtboard) {
    select({green_});
    // The count is taken before the export, to show that the board framed for the PDF does not
    // stay.
    const std::size_t boards = doc().state().artboards.size();
    const Json r = exportWith("{outputDir: 'D:\\\\pdf', format: 'pdf', marginMm: 1}");
    ASSERT_EQ(r["exportedCount"], 1) << r.dump();
    EXPECT_EQ(doc().state().artboards.size(), boards) << "the temporary artboard is gone";
    auto d = pdf(onD("pdf/test.ai_1_Gr_een.pdf"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pages(), 1);
    const auto [w, h] = pageSize(*d, 0);
    // The page is the 10 mm square with 1 mm of margin on each side, 12 mm, turned into points by
    // kPt.
    EXPECT_NEAR(w, 12 * kPt, 0.01);
    EXPECT_NEAR(h, 12 * kPt, 0.01);
    EXPECT_EQ(exportWith("{outputDir: 'D:\\\\svg', format: 'svg'}")["exportedCount"], 1);
    EXPECT_EQ(namesIn("svg"), std::vector<std::string>{"test.ai_1_Gr_een.svg"});
}

// Hiding the rest, outlining text and framing a temporary artboard are all taken back before
// the export returns. A script that only exports leaves no undo step that does nothing in the
// designer's history, and keeps the selection it made; one that also draws keeps its one step.
TEST_F(ItemExport, AnExportAloneLeavesNoUndoStep) {
    // The text is added by a script of its own, so its undo step is already there when the cases
    // start counting, and the outlineText cases have a frame to work on.
    value("doc.addText('Word', 60, 40); return 0");
    const std::string ids = std::to_string(handleOf(red_));
    // The before script is pasted straight in front of the return, so it carries its own
    // semicolon. Empty options leave a trailing comma in the object, which the script language
    // allows.
    struct Case {
        const char* name;
        std::string before; // script run before the export
        const char* options;
        std::size_t newSteps;
        std::size_t selected; // paths selected afterwards
    };
    const Case cases[] = {
        {"png", "", "", 0, 0},
        {"jpg", "", "format: 'jpg'", 0, 0},
        {"jpgTogether", "", "format: 'jpg', separate: false, isolate: false", 0, 0},
        {"pdf", "", "format: 'pdf'", 0, 0},
        {"svg", "", "format: 'svg'", 0, 0},
        {"outlinedText", "", "outlineText: true, isolate: false", 0, 0},
        {"outlinedJpg", "", "format: 'jpg', outlineText: true", 0, 0},
        {"selectionMade", "doc.selectByIds([" + ids + "]);", "format: 'jpg'", 0, 1},
        {"pathDrawn", "doc.drawPaths([{segments: [[0, 0], [10, 10]]}]);", "format: 'pdf'", 1, 0},
    };
    for (const Case& c : cases) {
        // With the selection cleared first, paths selected afterwards can only come from the
        // case's own script or from the export.
        app().userSelect({});
        const std::size_t steps = doc().undoStack().size();
        const Json r = value(c.before + "return doc.exportItems({outputDir: 'D:\\\\u', ids: [" + ids + "], " +
                             c.options + "});");
        EXPECT_EQ(r["exportedCount"], 1) << c.name << " " << r.dump();
        EXPECT_EQ(doc().undoStack().size(), steps + c.newSteps) << c.name;
        std::size_t selected = 0;
        for (Id a : doc().selectedArt())
            if (node(a).type == sdk::art_type::path) ++selected;
        EXPECT_EQ(selected, c.selected) << c.name;
    }
    // After all the cases the layer must hold the three squares and the one path drawn by
    // pathDrawn, four in all, and the single text frame.
    std::size_t paths = 0, frames = 0;
    for (Id a : childrenOf(layerGroup())) {
        if (node(a).type == sdk::art_type::path) ++paths;
        if (node(a).type != sdk::art_type::text_frame) continue;
        ++frames;
        EXPECT_FALSE(node(a).hidden) << "the frame is shown again";
    }
    EXPECT_EQ(paths, 4u) << "the drawn path stays, no raster or outline is left";
    EXPECT_EQ(frames, 1u);
}

TEST_F(ItemExport, AnItemWithoutBoundsKeepsTheNumbersOfTheOthers) {
    select({red_, green_, blue_});
    // The fault is tied to the green item, so its bounds are refused while red and blue are
    // measured as usual.
    app().faults().failEntry("AI Art Suite", 13, sim::EntryFailure{sdk::err::no_bounds, 0, -1, green_});
    const Json r = exportWith("{outputDir: 'D:\\\\e'}");
    ASSERT_EQ(r["exportedCount"], 2);
    // The second entry in files is the third item: blue keeps index 2 and number 3, with a gap
    // where green was left out.
    EXPECT_EQ(r["files"][1]["index"], 2);
    EXPECT_EQ(r["files"][1]["path"], "D:\\e\\test.ai_3_Blue.png");
}

TEST_F(ItemExport, OptionsAreCheckedInOrder) {
    select({red_});
    // Several rows break two rules at once to fix the order. The gif without a folder is told
    // about the folder, and the gif aimed at a system folder is told about the format, so folder
    // present, then format, then place.
    const std::pair<const char*, std::string> cases[] = {
        {"", "TypeError: exportItems(opts) requires an options object with outputDir"},
        {"{format: 'gif'}", "Error: exportItems 需要指定 outputDir"},
        {"{outputDir: 'C:\\\\Windows', format: 'gif'}", "Error: 不支持的格式，可选: pdf | png | jpg | svg"},
        {"{outputDir: 'C:\\\\Windows\\\\x'}", "Error: 安全沙箱拒绝写入系统目录"},
        {"{outputDir: 'C:\\\\work\\\\NUL'}", "Error: 导出目录路径无效"},
    };
    for (const auto& [opts, expected] : cases)
        EXPECT_EQ(error(std::string("return doc.exportItems(") + opts + ")"), expected) << opts;
    app().userSelect({});
    EXPECT_EQ(error("return doc.exportItems({outputDir: 'D:\\\\x'})"),
              "Error: 请先选中至少一个对象或传入有效的 ids 数组");
    // Nothing is selected here either, yet the error names the suites, so they are checked before
    // the items are.
    app().faults().withholdSuite("AI Artboard Suite");
    EXPECT_EQ(error("return doc.exportItems({outputDir: 'D:\\\\x'})"),
              "InternalError: Art / Layer / Artboard suite unavailable");
}

} // namespace
} // namespace tesk::doctest
