// doc.listImages, doc.embedImages and doc.placeImage through the real pipe, with real PNG and
// JPEG files written by Qt and decoded by the simulated Illustrator.
#include <QColor>

#include <fstream>

#include "ExportSandbox.h"

namespace tesk::doctest {
namespace {

// Places, lists and embeds images through scripts and checks the returned sizes and resolutions
// against the simulated document. SetUp writes real image files to the sandbox's drive D, which
// scripts name by Windows paths and the tests reach through onD. A placement leaves its result
// selected, and onlySelected relies on that to find the object whose bounds or parent are then
// compared. Linked images are objects of type placed and embedded ones of type raster, so the type
// to look for follows the embed option. Reported sizes are in millimetres and document bounds in
// points.
class Images : public ExportSandbox {
protected:
    void SetUp() override {
        // The base class must run first: it empties the scratch folder and sets the drive mapping
        // that everything below depends on.
        ExportSandbox::SetUp();
        fs::create_directories(onD("img"));
        writeImage("img/wide.png", 3000, 2000, "PNG");
        writeImage("img/square.png", 400, 400, "PNG");
        writeImage("img/photo.jpg", 120, 80, "JPEG");
        // A grayscale file with an upper-case extension, so one image covers both the Gray colour
        // space and extension matching in any case.
        QImage gray(64, 32, QImage::Format_Grayscale8);
        gray.fill(128);
        ASSERT_TRUE(gray.save(QString::fromStdString(onD("img/gray.JPG").string()), "JPEG"));
    }
    void writeImage(const std::string& rel, int w, int h, const char* format) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(QColor(200, 30, 30));
        ASSERT_TRUE(img.save(QString::fromStdString(onD(rel).string()), format)) << rel;
    }
    // Dumping as JSON adds the quotes and doubles the backslashes, so the script sees
    // D:\img\wide.png and not escape sequences.
    static std::string js(const std::string& s) { return Json(s).dump(); }
    Json place(const std::string& path, const std::string& opts = "{}") {
        return value("return doc.placeImage(" + js(path) + ", " + opts + ")");
    }
    // The selected object of a type, which a placement leaves as the only selected one of it.
    const sim::ArtNode& onlySelected(std::int16_t type = sdk::art_type::raster) {
        std::vector<Id> found;
        // Layers have group nodes of their own in the art table; skipping those with layerOf keeps
        // a search for a selected group from counting a layer.
        for (const auto& [id, n] : doc().state().art)
            if (n.type == type && n.selected && !n.layerOf) found.push_back(id);
        // ASSERT_EQ can't be used in a function that returns a value, so a wrong count is recorded
        // and the function still has to return some node.
        EXPECT_EQ(found.size(), 1u);
        return node(found.empty() ? 0 : found.front());
    }
    sim::RealRect boardPt() const {
        return DocBridge::instance().app().currentDocument()->state().artboards[0].rect;
    }
};

TEST_F(Images, ADefaultPlacementFillsMostOfTheArtboardWidth) {
    const Json r = place("D:\\img\\wide.png");
    EXPECT_EQ(r["mode"], "artboard_center");
    EXPECT_EQ(r["embedded"], true);
    EXPECT_EQ(r["clipped"], false);
    EXPECT_EQ(r["pixelWidth"], 3000);
    EXPECT_EQ(r["pixelHeight"], 2000);
    const sim::RealRect board = boardPt();
    // Unless told otherwise the image takes 85 percent of the artboard's width. The tolerances of
    // 0.006 mm and 0.06 dpi leave room for results rounded to two decimals and one.
    const double width = 0.85 * (board.right - board.left);
    EXPECT_NEAR(r["widthMm"].get<double>(), width / kPt, 0.006);
    // Effective resolution is pixels per placed inch: 3000 pixels over the width in points divided
    // by 72.
    EXPECT_NEAR(r["effectiveDpi"].get<double>(), 3000 / (width / 72), 0.06);
    const sim::ArtNode& n = onlySelected();
    EXPECT_EQ(n.type, sdk::art_type::raster);
    const auto b = doc().bounds(n.id);
    ASSERT_TRUE(b);
    EXPECT_NEAR((b->left + b->right) / 2, (board.left + board.right) / 2, 1e-6) << "centred";
    EXPECT_NEAR((b->top + b->bottom) / 2, (board.top + board.bottom) / 2, 1e-6);
    EXPECT_NEAR(
        value("return doc.placeImage('D:\\\\img\\\\wide.png', {fillArtboard: true}).widthMm").get<double>(),
        (board.right - board.left) / kPt, 0.006);
    // The asked coverage of 5 is capped at 2, so the image ends up twice as wide as the artboard.
    EXPECT_NEAR(
        value("return doc.placeImage('D:\\\\img\\\\wide.png', {maxCoverage: 5}).widthMm").get<double>(),
        2 * (board.right - board.left) / kPt, 0.006)
        << "coverage at most twice the artboard";
}

TEST_F(Images, BesideTheArtboardAndFittedToTheSelection) {
    const Json beside = place("D:\\img\\square.png", "{mode: 'BESIDE_ARTBOARD', gapMm: 10, embed: false}");
    EXPECT_EQ(beside["mode"], "beside_artboard");
    EXPECT_EQ(beside["embedded"], false);
    const sim::RealRect board = boardPt();
    // With embed false the object stays a link, so it is looked up as placed, not raster.
    const auto b = doc().bounds(onlySelected(sdk::art_type::placed).id);
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->left, board.right + 10 * kPt, 1e-6);
    EXPECT_NEAR((b->top + b->bottom) / 2, (board.top + board.bottom) / 2, 1e-6);

    // The selection is 100 x 50 mm. A square image contained in it is limited by the height and
    // becomes 50 x 50; covering it needs the full width and gives 100 x 100.
    select({build().rect(layerGroup(), 10, 200, 110, 150)});
    const Json contain = place("D:\\img\\square.png", "{mode: 'selection_fit', fitMode: 'Contain'}");
    EXPECT_EQ(contain["mode"], "selection_fit");
    EXPECT_NEAR(contain["widthMm"].get<double>(), 50, 0.006);
    EXPECT_NEAR(contain["heightMm"].get<double>(), 50, 0.006);
    // The placement before this one moved the selection to its own image, so the target has to be
    // built and selected again.
    select({build().rect(layerGroup(), 10, 200, 110, 150)});
    // No fitMode is given, and the 100 mm result shows that cover is the default.
    const Json cover = place("D:\\img\\square.png", "{mode: 'selection_fit'}");
    EXPECT_NEAR(cover["widthMm"].get<double>(), 100, 0.006);
    EXPECT_NEAR(cover["heightMm"].get<double>(), 100, 0.006);
    const auto c = doc().bounds(onlySelected().id);
    // The target runs from 10 to 110 mm, so its middle is at 60.
    EXPECT_NEAR((c->left + c->right) / 2, 60 * kPt, 1e-6) << "centred on the selection";

    app().userSelect({});
    // With nothing selected there is nothing to fit to, and the call falls back to the artboard's
    // centre and reports that mode instead of failing.
    EXPECT_EQ(place("D:\\img\\square.png", "{mode: 'selection_fit'}")["mode"], "artboard_center");
}

TEST_F(Images, ASelectionMaskClipsTheImageWithTheSelectedPath) {
    // Despite the name, the four points form a 50 mm square; what matters is that it is a single
    // path that can serve as a mask.
    const Id circle = build().polygon(layerGroup(), {{10, 60}, {60, 60}, {60, 10}, {10, 10}}, true);
    select({circle});
    const Json r = place("D:\\img\\photo.jpg", "{mode: 'selection_mask'}");
    EXPECT_EQ(r["clipped"], true);
    EXPECT_EQ(r["mode"], "selection_mask");
    const sim::ArtNode& group = onlySelected(sdk::art_type::group);
    EXPECT_EQ(group.type, sdk::art_type::group);
    EXPECT_TRUE(group.clipped);
    ASSERT_EQ(group.children.size(), 2u);
    // The original path is reused as the mask, with its id kept, and comes first in the group; the
    // image is the second child.
    EXPECT_EQ(group.children[0], circle);
    EXPECT_TRUE(node(circle).clipMask);
    EXPECT_EQ(node(group.children[1]).type, sdk::art_type::raster);
    EXPECT_NEAR(r["widthMm"].get<double>(), 50, 0.006) << "the visible area is the mask's";
    // The 120 pixels are divided by the reported 50 mm width, 1.97 inches, which gives about 61
    // dpi.
    EXPECT_NEAR(r["effectiveDpi"].get<double>(), 120 / (50 * kPt / 72), 0.06);
    // The image inside the clip group is still listed.
    const Json list = value("return doc.listImages()");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["kind"], "embedded");
    EXPECT_EQ(list[0]["colorSpace"], "RGB");
}

TEST_F(Images, ListingAndEmbeddingLinkedImages) {
    value("doc.placeImage('D:\\\\img\\\\photo.jpg', {embed: false});"
          "doc.placeImage('D:\\\\img\\\\square.png', {embed: false, layerName: 'Pictures'});"
          "doc.placeImage('D:\\\\img\\\\gray.JPG'); return 0");
    const Json list = value("return doc.listImages()");
    ASSERT_EQ(list.size(), 3u);
    // Keyed by kind plus file path, so the order of the list doesn't matter. An embedded image has
    // an empty path and gets the bare key, which works while just one of the three is embedded.
    std::map<std::string, Json> byKind;
    for (const Json& i : list)
        byKind[i["kind"].get<std::string>() +
               (i["filePath"].get<std::string>().empty() ? "" : ":" + i["filePath"].get<std::string>())] = i;
    // A std::map keeps references valid when entries are added, so this one survives the later
    // lookup. A missing key would yield a null value and fail the checks below.
    const Json& square = byKind["linked:D:\\img\\square.png"];
    EXPECT_EQ(square["layer"], "Pictures");
    // For a link the listing gives no colour space and no pixel counts, so its resolution has to
    // come from the scale.
    EXPECT_EQ(square["colorSpace"], "Unknown");
    EXPECT_EQ(square["pixelWidth"], 0);
    const double shownPt = 0.85 * (boardPt().right - boardPt().left);
    // The 400 pixel file is 400 pt wide at full scale, so the scale is shownPt / 400 and 72 over
    // it gives this value.
    EXPECT_NEAR(square["effectiveDpi"].get<double>(), 72 * 400 / shownPt, 0.06) << "72 / the placed scale";
    const Json& gray = byKind["embedded"];
    EXPECT_EQ(gray["colorSpace"], "Gray");
    EXPECT_EQ(gray["pixelWidth"], 64);
    EXPECT_EQ(gray["pixelHeight"], 32);
    EXPECT_NEAR(gray["effectiveDpi"].get<double>(), 64 / (gray["widthMm"].get<double>() * kPt / 72), 0.06);
    EXPECT_EQ(doc().findLayer(doc().findLayerByTitle("Pictures"))->visible, true);

    const Json ids = value("const before = doc.listImages().filter(i => i.kind === 'linked').map(i => i.id);"
                           "const r = doc.embedImages();"
                           "return {r, before, after: doc.listImages().map(i => i.kind)}");
    // Two, not three: the gray image was embedded when placed and is not counted again.
    EXPECT_EQ(ids["r"]["embeddedCount"], 2);
    EXPECT_EQ(ids["r"]["failedCount"], 0);
    EXPECT_EQ(ids["after"], (Json{"embedded", "embedded", "embedded"}));
}

TEST_F(Images, StaleIdsOfEmbeddedImagesNoLongerResolve) {
    place("D:\\img\\photo.jpg", "{embed: false}");
    // The id is taken while the image is a link. Embedding puts another object in its place, so
    // the export finds nothing under the old id and answers as if no usable ids were given.
    EXPECT_EQ(error("const id = doc.listImages()[0].id; doc.embedImages();"
                    "return doc.exportItems({outputDir: 'D:\\\\x', ids: [id]})"),
              "Error: 请先选中至少一个对象或传入有效的 ids 数组");
}

TEST_F(Images, EmbeddingThatFailsIsCounted) {
    value("doc.placeImage('D:\\\\img\\\\photo.jpg', {embed: false});"
          "doc.placeImage('D:\\\\img\\\\square.png', {embed: false}); return 0");
    // The fault hits one of the two links. The call goes on with the other and reports both counts
    // instead of throwing.
    app().faults().failEntry("AI Placed Suite", 4, sim::EntryFailure{sdk::err::injected, 1, 1, 0});
    const Json r = value("return doc.embedImages()");
    EXPECT_EQ(r["embeddedCount"], 1);
    EXPECT_EQ(r["failedCount"], 1);
    // With the whole suite gone no image could be handled, so this is an error and not a count of
    // failures.
    app().faults().withholdSuite("AI Placed Suite");
    EXPECT_EQ(error("return doc.embedImages()"), "InternalError: Placed suite unavailable");
}

TEST_F(Images, FilesAreCheckedBeforeTheDocumentChanges) {
    // A folder with an image's name exists on disk but is not a file, so it is reported as
    // missing.
    fs::create_directories(onD("img/folder.png"));
    {
        // Each unnamed stream is closed at the end of its statement, so the file is complete
        // before a script opens it.
        std::ofstream(onD("img/anim.gif")) << "GIF89a";
        // A name that is just a dot and letters has no extension, so it fails the check of the
        // kind although it looks like PNG.
        std::ofstream(onD("img/.png")) << "x";
        std::ofstream(onD("img/notes.jpg")) << "not an image at all";
        std::ifstream in(onD("img/square.png"), std::ios::binary);
        std::string head(200, '\0');
        in.read(head.data(), 200);
        // The PNG's first 200 bytes keep a valid signature, so this file and the halved JPEG below
        // pass for images until they are decoded.
        std::ofstream(onD("img/cut.png"), std::ios::binary) << head;
        std::ifstream jpg(onD("img/photo.jpg"), std::ios::binary);
        std::string half(fs::file_size(onD("img/photo.jpg")) / 2, '\0');
        jpg.read(half.data(), static_cast<std::streamsize>(half.size()));
        std::ofstream(onD("img/cut.jpeg"), std::ios::binary) << half;
    }
    const std::string missing = "Error: 待置入的图片文件不存在，请重新生成或下载";
    const std::string kind = "Error: 仅支持置入 PNG、JPG 或 WebP 图片文件";
    const std::string failed = "Error: Illustrator 置入图片失败，请确认当前图层未锁定且文件可读";
    const Json before = contentDump();
    const std::pair<std::string, std::string> cases[] = {
        {"doc.placeImage(5)", "TypeError: placeImage(filePath, opts?) requires a filePath string"},
        {"doc.placeImage()", "TypeError: placeImage(filePath, opts?) requires a filePath string"},
        {"doc.placeImage('')", "Error: 图片文件路径不能为空"},
        {"doc.placeImage('D:\\\\img\\\\none.png')", missing},
        {"doc.placeImage('D:\\\\img\\\\folder.png')", missing},
        {"doc.placeImage('D:\\\\img\\\\anim.gif')", kind},
        {"doc.placeImage('D:\\\\img\\\\.png')", kind},
        {"doc.placeImage('D:\\\\img\\\\cut.png')", failed},
        {"doc.placeImage('D:\\\\img\\\\notes.jpg')", failed},
        {"doc.placeImage('D:\\\\img\\\\cut.jpeg')", failed},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(error("return " + script), expected) << script;
    // Compared once after all the cases, so a trace left by any one of them shows up here.
    EXPECT_EQ(contentDump(), before);
    // Withheld only now, with an intact file, so that the missing suite is the one possible reason
    // for the error.
    app().faults().withholdSuite("AI Transform Art Suite");
    EXPECT_EQ(error("return doc.placeImage('D:\\\\img\\\\photo.jpg')"),
              "Error: 当前 Illustrator 宿主缺少 AIPlaced / AITransformArt 套件");
}

TEST_F(Images, ARefusedPlaceRequestFallsBackToANewPlacedObject) {
    // The first way of placing is refused here, yet the call must still succeed with a linked
    // object that keeps its file path.
    app().faults().failEntry("AI Placed Suite", 0);
    const Json r = place("D:\\img\\photo.jpg", "{embed: false}");
    EXPECT_EQ(r["embedded"], false);
    EXPECT_EQ(r["pixelWidth"], 120) << "a linked file reports its placed size in points";
    const Json list = value("return doc.listImages()");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["kind"], "linked");
    EXPECT_EQ(list[0]["filePath"], "D:\\img\\photo.jpg");
    app().faults().failEntry("AI Placed Suite", 1);
    EXPECT_EQ(error("return doc.placeImage('D:\\\\img\\\\photo.jpg')"),
              "Error: Illustrator 置入图片失败，请确认当前图层未锁定且文件可读");
    // The one image left is that of the first placement.
    EXPECT_EQ(value("return doc.listImages().length"), 1) << "the failed object is gone";
}

// A move to its layer the host refuses leaves the image where it was placed, and neither the layer
// made for it nor a hidden or locked one opened up.
TEST_F(Images, AMoveToItsLayerTheHostRefusesLeavesNoLayer) {
    // An existing layer that would have to be opened up, next to "New" below, which would have to
    // be created: the two changes that must be taken back when the move fails.
    build().addLayer("Guides", false, false);
    const Json layersBefore = layerStates();
    const Id firstLayer = layerGroup();
    app().faults().failEntry("AI Art Suite", 2); // moving art
    for (const char* layer : {"New", "Guides"}) {
        // The refused move is no error for the script; the placement itself still has to succeed.
        place("D:\\img\\photo.jpg", std::string("{layerName: '") + layer + "'}");
        EXPECT_EQ(layerStates(), layersBefore) << layer;
        EXPECT_EQ(onlySelected().parent, firstLayer) << layer << ": the image stays where it was placed";
    }
}

TEST_F(Images, PlacedPixelsShowInExports) {
    // Half-transparent blue over the left half, opaque red elsewhere: straight alpha kept.
    QImage img(40, 20, QImage::Format_ARGB32);
    img.fill(QColor(200, 30, 30));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            img.setPixelColor(x, y, QColor(0, 0, 255, 128));
    ASSERT_TRUE(img.save(QString::fromStdString(onD("img/two.png").string()), "PNG"));
    // The artboard is made 40 x 20 pt to match the image. Filling it gives a scale of 1, and at 72
    // dpi one image pixel becomes one exported pixel, so colours can be compared without
    // resampling.
    ASSERT_EQ(doc().setArtboard(0, {"A", {0, 20, 40, 0}}), 0);
    value("doc.placeImage('D:\\\\img\\\\two.png', {fillArtboard: true, embed: false}); return 0");
    // The output folder doesn't exist beforehand; the export creates it.
    value("return doc.exportArtboards({outputDir: 'D:\\\\out', format: 'png', dpi: 72})");
    const QImage out = image(onD("out/test.ai_1_A.png"));
    ASSERT_EQ(out.size(), QSize(40, 20));
    EXPECT_EQ(out.pixelColor(30, 10), QColor(200, 30, 30));
    // Straight alpha keeps blue near 255 at alpha 128, whereas premultiplied values would bring it
    // down to about 128.
    const QColor half = out.pixelColor(10, 10);
    EXPECT_NEAR(half.alpha(), 128, 2);
    EXPECT_NEAR(half.blue(), 255, 3);
}

TEST_F(Images, PlacingAndEmbeddingIsOneUndoStep) {
    const Json before = contentDump();
    const std::size_t depth = doc().undoStack().size();
    // The script adds a layer, places two images and embeds the linked one, and a single undo has
    // to take all of it back, the new layer included.
    value("doc.placeImage('D:\\\\img\\\\photo.jpg', {embed: false, layerName: 'New'});"
          "doc.placeImage('D:\\\\img\\\\square.png', {mode: 'beside_artboard'});"
          "doc.embedImages(); return 0");
    ASSERT_EQ(doc().undoStack().size(), depth + 1);
    EXPECT_EQ(DocBridge::instance().request("runtime.undo", Json::object())["result"]["ok"], true);
    EXPECT_EQ(contentDump(), before);
}

} // namespace
} // namespace tesk::doctest
