// doc.exportArtboards through the real pipe: files per artboard and combined PDFs read back with
// poppler, Qt's image readers and an XML parser; names, options, the folder guard and the text
// outlines that are undone again.
#include <QFile>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <tesk/sim/Canvas.h>

#include <poppler-page-renderer.h>

#include "ExportSandbox.h"

namespace tesk::doctest {
namespace {

class ArtboardExport : public ExportSandbox {
protected:
    void SetUp() override {
        ExportSandbox::SetUp();
        // A: 100 x 50 mm with a red square in its top-left quarter; B: 50 x 50 mm, blue.
        ASSERT_EQ(doc().setArtboard(0, {"A", {0, 50 * kPt, 100 * kPt, 0}}), 0);
        ASSERT_EQ(doc().addArtboard({"B", {150 * kPt, 50 * kPt, 200 * kPt, 0}}, &added_), 0);
        Paint red, blue;
        red.fillColor.kind = blue.fillColor.kind = sdk::color_kind::rgb;
        red.fillColor.value.rgb = {1, 0, 0};
        blue.fillColor.value.rgb = {0, 0, 1};
        build().rect(layerGroup(), 0, 50, 50, 25, red);
        build().rect(layerGroup(), 150, 50, 200, 0, blue);
    }
    Json exportWith(const std::string& opts) { return value("return doc.exportArtboards(" + opts + ")"); }
    // Artboard A exported with `mm` of bleed into `folder` as box.pdf, checked as poppler reads
    // its boxes: `pt` of bleed on each side of the trim box, and the page as wide as both.
    void expectBoxBleed(const std::string& folder, double mm, double pt) {
        SCOPED_TRACE(folder);
        const Json r = exportWith(
            "{outputDir: 'D:\\\\" + folder +
            "', prefix: 'box', combined: true, indices: [0], bleedMm: " + std::to_string(mm) + "}");
        ASSERT_EQ(r["exportedCount"], 1);
        auto d = pdf(onD(folder + "/box.pdf"));
        ASSERT_TRUE(d);
        std::unique_ptr<poppler::page> page(d->create_page(0));
        ASSERT_TRUE(page);
        const poppler::rectf trim = page->page_rect(poppler::trim_box);
        const poppler::rectf bleed = page->page_rect(poppler::bleed_box);
        EXPECT_NEAR(trim.width(), 100 * kPt, 0.01);
        EXPECT_NEAR(trim.height(), 50 * kPt, 0.01);
        EXPECT_NEAR(trim.left() - bleed.left(), pt, 0.01);
        EXPECT_NEAR(bleed.right() - trim.right(), pt, 0.01);
        EXPECT_NEAR(trim.top() - bleed.top(), pt, 0.01);
        EXPECT_NEAR(bleed.bottom() - trim.bottom(), pt, 0.01);
        EXPECT_NEAR(pageSize(*d, 0).first, 100 * kPt + 2 * pt, 0.01);
    }
    std::int32_t added_ = 0;
};

TEST_F(ArtboardExport, DefaultsGiveOnePdfPerArtboardThroughTemporaryFiles) {
    const Json r = exportWith("{outputDir: 'D:\\\\out'}");
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["format"], "pdf");
    EXPECT_EQ(r["exportedCount"], 2);
    EXPECT_EQ(r["outlinedTextFrames"], 0);
    ASSERT_EQ(r["files"].size(), 2u);
    EXPECT_EQ(r["files"][0]["artboardIndex"], 0);
    EXPECT_EQ(r["files"][0]["artboardName"], "A");
    EXPECT_EQ(r["files"][0]["path"], "D:\\out\\test.ai_1_A.pdf");
    EXPECT_EQ(r["files"][1]["path"], "D:\\out\\test.ai_2_B.pdf");
    EXPECT_EQ(namesIn("out"), (std::vector<std::string>{"test.ai_1_A.pdf", "test.ai_2_B.pdf"}))
        << "no temporary file is left";
    EXPECT_EQ(r["files"][0]["bytes"], static_cast<std::int64_t>(fs::file_size(onD("out/test.ai_1_A.pdf"))));
    for (const auto& [file, width] :
         {std::pair{"out/test.ai_1_A.pdf", 100.0}, {"out/test.ai_2_B.pdf", 50.0}}) {
        auto d = pdf(onD(file));
        ASSERT_TRUE(d) << file;
        EXPECT_EQ(d->pages(), 1);
        const auto [w, h] = pageSize(*d, 0);
        EXPECT_NEAR(w, width * kPt, 0.01) << file;
        EXPECT_NEAR(h, 50 * kPt, 0.01) << file;
    }
}

TEST_F(ArtboardExport, ACombinedPdfHasTheChosenArtboardsInTheirOrder) {
    const Json r = exportWith("{outputDir: 'D:\\\\out\\\\', combined: true, indices: [1, 0], prefix: 'box',"
                              " pdfCompatibility: '1.4', bleedMm: 3, trimMarks: true}");
    ASSERT_EQ(r["files"].size(), 1u);
    EXPECT_EQ(r["files"][0]["path"], "D:\\out\\box.pdf");
    EXPECT_EQ(r["files"][0]["artboards"], "2,1");
    EXPECT_EQ(r["exportedCount"], 1);
    auto d = pdf(onD("out/box.pdf"));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->pages(), 2);
    int major = 0, minor = 0;
    d->get_pdf_version(&major, &minor);
    EXPECT_EQ(minor, 4);
    // 3 mm of bleed on every side.
    std::unique_ptr<poppler::page> first(d->create_page(0));
    const poppler::rectf trim = first->page_rect(poppler::trim_box);
    const poppler::rectf bleed = first->page_rect(poppler::bleed_box);
    EXPECT_NEAR(trim.width(), 50 * kPt, 0.01);
    EXPECT_NEAR(bleed.width() - trim.width(), 6 * kPt, 0.01);
    EXPECT_NEAR(pageSize(*d, 1).first, 100 * kPt + 6 * kPt, 0.01);
    EXPECT_EQ(namesIn("out"), std::vector<std::string>{"box.pdf"});
}

TEST_F(ArtboardExport, TheBleedIsTheLengthAskedForOnEverySide) {
    // A die-cut box is printed with the bleed of the file: it must be the millimetres asked
    // for, not the nearest whole point (3 mm is 8.504 pt, 0.5 mm is 1.417 pt).
    for (const double mm : {3.0, 0.5, 5.0})
        expectBoxBleed("bleed" + std::to_string(static_cast<int>(mm * 10)), mm, mm * kPt);
}

TEST_F(ArtboardExport, AnExportedFileIsInspectedWhereItWasWritten) {
    // The script names the file as it named the folder; the inspector finds it where the
    // export wrote it, by either separator.
    const Json r =
        value("const r = doc.exportArtboards({outputDir: 'D:/insp', prefix: '盒型', combined: true,"
              " bleedMm: 3});"
              "return [pdf.inspect(r.files[0].path), pdf.inspect('D:/insp/盒型.pdf')];");
    ASSERT_EQ(r.size(), 2u);
    auto d = pdf(onD("insp/盒型.pdf"));
    ASSERT_TRUE(d);
    for (const Json& i : r) {
        EXPECT_EQ(i["ok"], true) << i.dump();
        EXPECT_EQ(i["pageCount"], d->pages());
        EXPECT_EQ(i["fileBytes"], static_cast<std::int64_t>(fs::file_size(onD("insp/盒型.pdf"))));
        ASSERT_EQ(i["pages"].size(), 2u) << i.dump();
        std::unique_ptr<poppler::page> first(d->create_page(0));
        const poppler::rectf trim = first->page_rect(poppler::trim_box);
        const poppler::rectf bleed = first->page_rect(poppler::bleed_box);
        EXPECT_NEAR(i["pages"][0]["trimBox"]["widthMm"].get<double>(), trim.width() / kPt, 0.01);
        EXPECT_NEAR(i["pages"][0]["bleedBox"]["widthMm"].get<double>(), bleed.width() / kPt, 0.01);
        EXPECT_NEAR(i["pages"][0]["bleedBox"]["widthMm"].get<double>(), 106, 0.01);
        EXPECT_NEAR(i["pages"][1]["trimBox"]["widthMm"].get<double>(), 50, 0.01);
    }
}

TEST_F(ArtboardExport, ALockedDieLineLayerOnTopReachesThePdf) {
    // The box printer's file: two artboards of their own sizes, the die line in a spot colour
    // on a locked layer above the art, text outlined for the printer only.
    Id top = 0;
    ASSERT_EQ(doc().insertLayer(doc().state().topLayers.front(), sdk::paint_order::above, &top), 0);
    ASSERT_EQ(doc().setLayerTitle(top, "刀版"), 0);
    const Id die = build().spot("DieCut");
    Paint line = spotFill(die, 0);
    build().rect(doc().findLayer(top)->artGroup, 160, 40, 190, 10, line);
    ASSERT_EQ(doc().setLayerEditable(top, false), 0);
    ASSERT_EQ(value("doc.addText('净含量 500g', 5, 45, {fontSizePt: 12}); return 1;"), 1);
    const Json r = exportWith("{outputDir: 'D:/客户/盒型/终稿', prefix: '盒型', combined: true, bleedMm: 3,"
                              " outlineText: true}");
    ASSERT_EQ(r["exportedCount"], 1) << r.dump();
    EXPECT_EQ(r["outlinedTextFrames"], 1);
    const fs::path file = onD("客户/盒型/终稿/盒型.pdf");
    auto d = pdf(file);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->pages(), 2);
    EXPECT_NEAR(pageSize(*d, 0).first, 106 * kPt, 0.01);
    EXPECT_NEAR(pageSize(*d, 1).first, 56 * kPt, 0.01);
    EXPECT_TRUE(d->fonts().empty()) << "the text went out as outlines";
    std::unique_ptr<poppler::page> second(d->create_page(1));
    poppler::page_renderer renderer;
    const poppler::image img = renderer.render_page(second.get(), 72, 72);
    const QImage page = QImage(reinterpret_cast<const uchar*>(img.const_data()), img.width(), img.height(),
                               img.bytes_per_row(), QImage::Format_ARGB32)
                            .copy();
    // The die line's square (160..190 x 10..40 mm) on the second artboard (150..200 x 0..50 mm).
    const QColor inside = page.pixelColor(static_cast<int>((3 + 25) * kPt), static_cast<int>((3 + 25) * kPt));
    EXPECT_GT(inside.red(), 200) << "the spot's magenta-yellow shows";
    EXPECT_LT(inside.blue(), 80);
    std::ifstream raw(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("/Separation /DieCut"), std::string::npos);
    EXPECT_FALSE(doc().findLayer(top)->editable) << "the die-line layer stays locked";
    EXPECT_EQ(value("return doc.listTexts(false).length"), 1);
}

// A host whose Action Manager is older has a reserved slot where the real entry sits (here
// failing as a reserved slot does): the bleed then goes as whole points, as such a host reads
// it, and that slot is never called.
TEST_F(ArtboardExport, AnOlderActionManagerGetsTheBleedInWholePoints) {
    app().faults().offerOnlyVersions("AI Action Manager Suite", {sdk::kActionManagerSuiteVersion});
    app().faults().failEntry("AI Action Manager Suite", 8, sim::EntryFailure{sdk::err::unimplemented});
    const int realCalls = app().entryCalls("AI Action Manager Suite", 8);
    // 3 mm is 8.504 pt and 5 mm 14.173 pt.
    for (const auto& [mm, whole] : {std::pair{3.0, 9.0}, {5.0, 14.0}})
        expectBoxBleed("old" + std::to_string(static_cast<int>(mm)), mm, whole);
    EXPECT_EQ(app().entryCalls("AI Action Manager Suite", 8), realCalls);
    app().faults().clear();
}

TEST_F(ArtboardExport, CompatibilityTextsChooseThePdfVersion) {
    const std::pair<const char*, int> cases[] = {{"1.3", 3}, {"1.5", 5}, {"1.7", 7},
                                                 {"1.6", 6}, {"2.0", 6}, {"", 6}};
    for (const auto& [text, minor] : cases) {
        const Json r = exportWith(
            std::string("{outputDir: 'D:\\\\v', prefix: 'v', combined: true, pdfCompatibility: '") + text +
            "'}");
        auto d = pdf(onD("v/v.pdf"));
        ASSERT_TRUE(d) << text;
        int major = 0, got = 0;
        d->get_pdf_version(&major, &got);
        EXPECT_EQ(got, minor) << text;
    }
}

TEST_F(ArtboardExport, AFolderOfThisMachineTakesTheFilesInsideIt) {
    // The export joins folder and name with a backslash, as on Windows; here that must still
    // name a file inside the folder, never one beside it with a backslash in its name.
    const fs::path folder = root_ / "local";
    const Json r =
        exportWith("{outputDir: " + Json(folder.string()).dump() + ", format: 'png', indices: [0]}");
    ASSERT_EQ(r["files"].size(), 1u);
    EXPECT_EQ(image(folder / "test.ai_1_A.png").size(), QSize(591, 295));
    for (const auto& e : fs::directory_iterator(root_))
        EXPECT_EQ(e.path().filename().string().find('\\'), std::string::npos) << e.path();
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string(), "test.ai_1_A.png") << "no temporary file left";
}

TEST_F(ArtboardExport, RasterFilesFollowTheArtboardAndTheResolution) {
    ASSERT_EQ(doc().addArtboard({"", {300 * kPt, 10 * kPt, 310 * kPt, 0}}, &added_), 0);
    const Json png = exportWith("{outputDir: 'D:\\\\png', format: 'png', indices: [0, 2]}");
    ASSERT_EQ(png["files"].size(), 2u);
    EXPECT_EQ(png["files"][1]["artboardName"], "Artboard_3");
    EXPECT_EQ(png["files"][1]["path"], "D:\\png\\test.ai_3_Artboard_3.png");
    const QImage a = image(onD("png/test.ai_1_A.png"));
    EXPECT_EQ(a.size(), QSize(591, 295));
    EXPECT_EQ(a.pixelColor(100, 100), QColor(255, 0, 0));
    EXPECT_EQ(a.pixelColor(500, 100).alpha(), 0) << "transparent background";
    exportWith("{outputDir: 'D:\\\\big', format: 'png', dpi: 1000, transparent: false, indices: [0]}");
    const QImage big = image(onD("big/test.ai_1_A.png"));
    EXPECT_EQ(big.size(), QSize(2362, 1181)) << "600 pixels per inch at most";
    EXPECT_EQ(big.pixelColor(2000, 100), QColor(255, 255, 255));
    const Json jpg = exportWith("{outputDir: 'D:\\\\jpg', format: 'JPEG', quality: 0, indices: [1]}");
    EXPECT_EQ(jpg["format"], "jpg");
    EXPECT_EQ(jpg["files"][0]["path"], "D:\\jpg\\test.ai_2_B.jpg");
    QImageReader reader(QString::fromStdString(onD("jpg/test.ai_2_B.jpg").string()));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(295, 295));
}

// A JPEG shows its artboard alone, at the artboard's place and scale, as a PNG does: never the
// whole document squeezed into the artboard's size. On a locked layer too, and the document is
// left as it was.
TEST_F(ArtboardExport, AJpegShowsItsArtboardOnly) {
    const QColor red(255, 0, 0), blue(0, 0, 255), white(255, 255, 255);
    struct Case {
        int index;
        const char* file;
        QSize size;
        std::vector<std::pair<QPoint, QColor>> pixels;
    };
    const Case cases[] = {
        // A's red square fills its top-left quarter; the rest of A is empty.
        {0,
         "jpg/test.ai_1_A.jpg",
         {591, 295},
         {{{100, 70}, red}, {{450, 70}, white}, {{100, 230}, white}, {{450, 230}, white}}},
        // B is all blue, corner to corner.
        {1, "jpg/test.ai_2_B.jpg", {295, 295}, {{{147, 147}, blue}, {{10, 10}, blue}, {{284, 284}, blue}}},
    };
    for (const bool locked : {false, true}) {
        ASSERT_EQ(doc().setLayerEditable(build().layerId(), !locked), 0);
        const Json before = contentDump();
        for (const Case& c : cases) {
            const std::string where = std::string(c.file) + (locked ? " (locked layer)" : "");
            const Json r = exportWith("{outputDir: 'D:\\\\jpg', format: 'jpg', indices: [" +
                                      std::to_string(c.index) + "]}");
            ASSERT_EQ(r["exportedCount"], 1) << where;
            QImageReader reader(QString::fromStdString(onD(c.file).string()));
            EXPECT_EQ(reader.format(), "jpeg") << where;
            const QImage img = reader.read();
            ASSERT_EQ(img.size(), c.size) << where;
            for (const auto& [at, want] : c.pixels) {
                const QColor got = img.pixelColor(at);
                EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                              std::abs(got.blue() - want.blue()),
                          40)
                    << where << " at " << at.x() << "," << at.y() << ": " << got.name().toStdString();
            }
        }
        EXPECT_EQ(contentDump(), before) << "the raster the files were written from is gone again";
    }
}

TEST_F(ArtboardExport, IndicesChooseInOrderWithRepeats) {
    ASSERT_EQ(doc().addArtboard({"C", {300 * kPt, 10 * kPt, 310 * kPt, 0}}, &added_), 0);
    const Json r = exportWith("{outputDir: 'D:\\\\i', format: 'svg', indices: [2, 0, 2, 7, -1]}");
    EXPECT_EQ(r["exportedCount"], 3);
    EXPECT_EQ(r["files"][0]["artboardIndex"], 2);
    EXPECT_EQ(r["files"][1]["artboardIndex"], 0);
    EXPECT_EQ(r["files"][2]["path"], r["files"][0]["path"]);
    EXPECT_EQ(namesIn("i"), (std::vector<std::string>{"test.ai_1_A.svg", "test.ai_3_C.svg"}));
    QFile f(QString::fromStdString(onD("i/test.ai_1_A.svg").string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_NEAR(xml.attributes().value("width").toString().remove("pt").toDouble(), 100 * kPt, 0.01);
    EXPECT_NEAR(xml.attributes().value("height").toString().remove("pt").toDouble(), 50 * kPt, 0.01);
    EXPECT_EQ(exportWith("{outputDir: 'D:\\\\n', indices: 1}")["exportedCount"], 3) << "not an array: all";
}

TEST_F(ArtboardExport, OptionsAndFoldersAreCheckedInOrder) {
    const std::string invalid = "Error: 指定的画板索引无效";
    const std::string sandbox = "Error: 安全沙箱拒绝写入系统目录";
    const std::pair<const char*, std::string> cases[] = {
        {"", "TypeError: exportArtboards(opts) requires an options object with outputDir"},
        {"'D:\\\\x'", "TypeError: exportArtboards(opts) requires an options object with outputDir"},
        {"{}", "Error: exportArtboards 需要指定 outputDir"},
        {"{outputDir: '', format: 'tiff'}", "Error: exportArtboards 需要指定 outputDir"},
        {"{outputDir: 'C:\\\\Windows', format: 'tiff'}", "Error: 不支持的格式，可选: pdf | png | jpg | svg"},
        {"{outputDir: 'C:\\\\ProgramData\\\\x'}", sandbox},
        {"{outputDir: 'c:/windows/temp'}", sandbox},
        {"{outputDir: 'C:\\\\WindowsApps'}", sandbox},
        {"{outputDir: '\\\\\\\\.\\\\PhysicalDrive0'}", "Error: 导出目录路径无效"},
        {"{outputDir: 'D:\\\\x', indices: [9]}", invalid},
        {"{outputDir: 'D:\\\\x', indices: []}", invalid},
    };
    for (const auto& [opts, expected] : cases)
        EXPECT_EQ(error(std::string("return doc.exportArtboards(") + opts + ")"), expected) << opts;
    EXPECT_FALSE(fs::exists(root_ / "c" / "ProgramData" / "x"));
    EXPECT_EQ(value("return doc.exportArtboards.length"), 1);
}

TEST_F(ArtboardExport, PrefixesAreCleanedForFileNames) {
    EXPECT_EQ(
        exportWith(
            "{outputDir: 'D:\\\\p', format: 'svg', prefix: 'a/b:c. ', indices: [0]}")["files"][0]["path"],
        "D:\\p\\a_b_c_1_A.svg");
    EXPECT_EQ(
        exportWith("{outputDir: 'D:\\\\p', format: 'svg', prefix: '. .', indices: [0]}")["files"][0]["path"],
        "D:\\p\\artboard_1_A.svg");
}

// A file named after a device (CON.pdf, nul.ai.pdf) would be handed to the device by Windows
// and lost; its name takes an underscore after the device part, other names stay as they are.
TEST_F(ArtboardExport, ACombinedPdfNamedLikeADeviceGetsAFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"CON", "CON_.pdf"},         {"nul.ai", "nul_.ai.pdf"},  {"Com1 ", "Com1_.pdf"},
        {"lpt9 .x", "lpt9 _.x.pdf"}, {"CONSOLE", "CONSOLE.pdf"}, {"com10", "com10.pdf"},
    };
    for (const auto& [prefix, name] : cases) {
        const Json r = exportWith(std::string("{outputDir: 'D:\\\\dev', combined: true, prefix: ") +
                                  Json(prefix).dump() + "}");
        ASSERT_EQ(r["exportedCount"], 1) << prefix;
        EXPECT_EQ(r["files"][0]["path"], std::string("D:\\dev\\") + name) << prefix;
        EXPECT_TRUE(fs::is_regular_file(onD(std::string("dev/") + name))) << prefix;
    }
    EXPECT_EQ(namesIn("dev").size(), std::size(cases)) << "no temporary file is left";
}

// Without a prefix the files keep the document's whole name, extension and all: a box.ai
// exported beside the client's box.pdf, or a box.pdf into its own folder, must never take the
// name of a file already there.
TEST_F(ArtboardExport, TheFilesBesideTheDocumentAreNotReplacedByItsExport) {
    const std::pair<const char*, const char*> cases[] = {
        {"box.ai", "box.ai.pdf"}, {"box.pdf", "box.pdf.pdf"}, {"BOX.PDF", "BOX.PDF.pdf"}};
    int n = 0;
    for (const auto& [document, exported] : cases) {
        const std::string folder = "own" + std::to_string(n++);
        fs::create_directories(onD(folder));
        for (const char* sibling : {"box.pdf", "BOX.PDF"})
            std::ofstream(onD(folder + "/" + sibling)) << "the designer's file";
        doc().setFileName(document);
        const Json r = exportWith("{outputDir: 'D:\\\\" + folder + "', combined: true}");
        ASSERT_EQ(r["exportedCount"], 1) << document;
        EXPECT_EQ(r["files"][0]["path"], "D:\\" + folder + "\\" + exported) << document;
        for (const char* sibling : {"box.pdf", "BOX.PDF"}) {
            std::ifstream kept(onD(folder + "/" + sibling));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the designer's file")
                << document << " " << sibling;
        }
        EXPECT_TRUE(pdf(onD(folder + "/" + exported))) << document;
    }
}

TEST_F(ArtboardExport, AFailingActionLeavesTheEntryOut) {
    app().faults().failEntry("AI Action Manager Suite", 7, sim::EntryFailure{sdk::err::injected, 1, 1, 0});
    const Json r = exportWith("{outputDir: 'D:\\\\f'}");
    EXPECT_EQ(r["exportedCount"], 1);
    EXPECT_EQ(r["files"][0]["artboardIndex"], 0);
    app().faults().clear();
    app().faults().withholdSuite("AI Action Manager Suite");
    const Json none = exportWith("{outputDir: 'D:\\\\g'}");
    EXPECT_EQ(none["ok"], false);
    EXPECT_EQ(none["exportedCount"], 0);
    EXPECT_EQ(error("return doc.exportArtboards({outputDir: 'D:\\\\g', combined: true})"),
              "InternalError: ActionManager suite unavailable");
}

TEST_F(ArtboardExport, AFailedFileLeavesNothingHalfWrittenBehind) {
    // The image file is opened before it is drawn: when the drawing fails, the opened file
    // must not stay in the designer's folder.
    app().faults().failEntry("AI Image Optimization Suite", 0,
                             sim::EntryFailure{sdk::err::injected, 0, 1, 0});
    const Json r = exportWith("{outputDir: 'D:/r', format: 'png'}");
    EXPECT_EQ(r["exportedCount"], 1);
    EXPECT_EQ(r["files"][0]["artboardIndex"], 1);
    EXPECT_EQ(namesIn("r"), std::vector<std::string>{"test.ai_2_B.png"});
    EXPECT_EQ(image(onD("r/test.ai_2_B.png")).size(), QSize(295, 295));
}

// Earlier files of the same names stay until their new version is whole: the one whose export
// fails is kept as it was, the other replaced.
TEST_F(ArtboardExport, AFailedExportKeepsTheEarlierFileOfItsName) {
    fs::create_directories(onD("k"));
    for (const char* name : {"k/test.ai_1_A.pdf", "k/test.ai_2_B.pdf"})
        std::ofstream(onD(name)) << "earlier";
    app().faults().failEntry("AI Action Manager Suite", 7, sim::EntryFailure{sdk::err::injected, 1, 1, 0});
    const Json r = exportWith("{outputDir: 'D:\\\\k'}");
    EXPECT_EQ(r["exportedCount"], 1);
    EXPECT_TRUE(pdf(onD("k/test.ai_1_A.pdf"))) << "replaced by the new export";
    std::ifstream kept(onD("k/test.ai_2_B.pdf"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");
    EXPECT_EQ(namesIn("k"), (std::vector<std::string>{"test.ai_1_A.pdf", "test.ai_2_B.pdf"}));
}

// Sets or clears the immutable flag of a file: the file system then refuses to replace, rewrite
// or remove it, as Windows does for a file another program holds open. False when the flag
// cannot be set here (no privilege, or a file system without it).
bool setImmutable(const fs::path& p, bool on) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A JPEG is drawn from a raster made in the document and removed again. A script that only
// exports leaves no undo step that does nothing in the designer's history, and keeps the
// selection it made; a script that also changes the document leaves its one step.
TEST_F(ArtboardExport, AJpegExportAloneLeavesNoUndoStep) {
    struct Case {
        const char* name;
        const char* before; // script run before the export
        std::size_t newSteps;
        std::size_t selected; // paths selected afterwards
    };
    const Case cases[] = {
        {"exportOnly", "", 0, 0},
        {"selectionMade", "doc.selectByIds([doc.queryItems()[0].id]);", 0, 1},
        {"pathDrawn", "doc.drawPaths([{segments: [[0, 0], [10, 10]]}]);", 1, 0},
    };
    for (const Case& c : cases) {
        app().userSelect({});
        const std::size_t steps = doc().undoStack().size();
        const Json r = value(std::string(c.before) +
                             "return doc.exportArtboards({outputDir: 'D:\\\\jpg', format: 'jpg'});");
        EXPECT_EQ(r["exportedCount"], 2) << c.name;
        EXPECT_EQ(doc().undoStack().size(), steps + c.newSteps) << c.name;
        std::size_t selected = 0;
        for (Id a : doc().selectedArt())
            if (node(a).type == sdk::art_type::path) ++selected;
        EXPECT_EQ(selected, c.selected) << c.name;
    }
    EXPECT_EQ(childrenOf(layerGroup()).size(), 3u) << "the drawn path stays, no raster is left";
}

// The undo step given up for a raster-only run must not take the script's other changes with
// it: swatches, layers, artboards, text and the colour mode the script changed before the export
// stay, in their one undo step; the view, which no step holds, stays too.
TEST_F(ArtboardExport, AJpegExportKeepsTheScriptsOtherChanges) {
    value("doc.addText('Old', 10, 40); return 0");
    app().userSelect({});
    const auto textIs = [&](const std::u16string& text) {
        const auto& stories = doc().state().stories;
        return stories.size() == 1 && stories.begin()->second.text == text;
    };
    const sim::ViewState* view = app().canvas().currentView();
    ASSERT_NE(view, nullptr);
    const double zoomBefore = view->zoom;
    struct Case {
        const char* name;
        const char* before; // script run before the export
        std::size_t newSteps;
        std::function<bool()> kept;
    };
    const Case cases[] = {
        {"spotColourAdded", "doc.replaceColor({fromCmyk: [1, 2, 3, 4], toSpot: 'Varnish'});", 1,
         [&] { return doc().findColorByName("Varnish") != 0; }},
        {"layerRenamed", "doc.setLayerState('Layer 1', {renameTo: 'Art'});", 1,
         [&] { return doc().findLayerByTitle("Art") != 0; }},
        {"layerLocked", "doc.setLayerState('Art', {editable: false});", 1,
         [&] { return !doc().findLayer(doc().findLayerByTitle("Art"))->editable; }},
        {"artboardRenamed", "doc.manageArtboards('update', {index: 0, name: 'Front'});", 1,
         [&] { return doc().state().artboards[0].name == "Front"; }},
        {"artboardActivated", "doc.manageArtboards('setActive', {index: 1});", 1,
         [&] { return doc().state().activeArtboard == 1; }},
        {"textEdited", "doc.setText(doc.listTexts()[0].id, 'New');", 1, [&] { return textIs(u"New"); }},
        {"colourModeChanged", "doc.menuCommand('doc-color-rgb');", 1,
         [&] { return !doc().state().cmykColorMode; }},
        {"viewFitted", "doc.menuCommand('fitall');", 0, [&] { return view->zoom != zoomBefore; }},
    };
    for (const Case& c : cases) {
        const std::size_t steps = doc().undoStack().size();
        const Json r = value(std::string(c.before) +
                             "return doc.exportArtboards({outputDir: 'D:\\\\jpg', format: 'jpg'});");
        EXPECT_EQ(r["exportedCount"], 2) << c.name;
        EXPECT_TRUE(c.kept()) << c.name;
        EXPECT_EQ(doc().undoStack().size(), steps + c.newSteps) << c.name;
    }
}

// A file of the same name that cannot be replaced keeps its earlier contents, and the export
// must not list it as written.
TEST_F(ArtboardExport, AFileThatCannotBeReplacedIsNotReported) {
    fs::create_directories(onD("h"));
    const fs::path held = onD("h/test.ai_1_A.pdf");
    std::ofstream(held) << "earlier";
    if (!setImmutable(held, true)) GTEST_SKIP() << "the file system cannot hold a file here";
    struct Release {
        fs::path p;
        ~Release() { setImmutable(p, false); }
    } release{held};
    const Json r = exportWith("{outputDir: 'D:\\\\h'}");
    EXPECT_EQ(r["exportedCount"], 1);
    ASSERT_EQ(r["files"].size(), 1u);
    EXPECT_EQ(r["files"][0]["artboardIndex"], 1) << "only B was written";
    std::ifstream kept(held);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier");
    EXPECT_EQ(namesIn("h"), (std::vector<std::string>{"test.ai_1_A.pdf", "test.ai_2_B.pdf"}));
}

// Text outlined for the files and shown again afterwards leaves no undo step that does nothing
// in the designer's history, whatever the format; a script that also draws keeps its one step.
TEST_F(ArtboardExport, OutlinedTextAloneLeavesNoUndoStep) {
    value("doc.addText('Live', 10, 40); return 0");
    struct Case {
        const char* name;
        const char* before; // script run before the export
        const char* options;
        std::size_t newSteps;
    };
    const Case cases[] = {
        {"pdf", "", "", 0},
        {"combinedPdf", "", "combined: true", 0},
        {"png", "", "format: 'png'", 0},
        {"jpg", "", "format: 'jpg'", 0},
        {"svg", "", "format: 'svg'", 0},
        {"pathDrawn", "doc.drawPaths([{segments: [[0, 0], [10, 10]]}]);", "format: 'png'", 1},
    };
    for (const Case& c : cases) {
        const std::size_t steps = doc().undoStack().size();
        const Json r = value(std::string(c.before) +
                             "return doc.exportArtboards({outputDir: 'D:\\\\o', outlineText: true, " +
                             c.options + "});");
        EXPECT_EQ(r["outlinedTextFrames"], 1) << c.name << " " << r.dump();
        EXPECT_EQ(doc().undoStack().size(), steps + c.newSteps) << c.name;
    }
    std::size_t frames = 0;
    for (const auto& [id, n] : doc().state().art)
        if (n.type == sdk::art_type::text_frame) {
            ++frames;
            EXPECT_FALSE(n.hidden) << "the frame is shown again";
        }
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(childrenOf(layerGroup()).size(), 4u) << "the drawn path stays, no outline is left";
}

TEST_F(ArtboardExport, OutlinedTextIsRestoredAfterTheExport) {
    value("doc.addText('Live', 10, 40); doc.addText('Kept', 10, 20); return 0");
    std::vector<Id> frames;
    for (const auto& [id, n] : doc().state().art)
        if (n.type == sdk::art_type::text_frame) frames.push_back(id);
    ASSERT_EQ(frames.size(), 2u);
    build().setLocked(frames[1], true);
    const Json before = contentDump();
    const Json r = exportWith("{outputDir: 'D:\\\\t', outlineText: true, indices: [0]}");
    EXPECT_EQ(r["outlinedTextFrames"], 1);
    EXPECT_EQ(contentDump(), before) << "frames shown again, outlines gone";
}

} // namespace
} // namespace tesk::doctest
