// The artboard capsules: fitting, artboards from the selection, the grid of artboards and the
// exports, which reach the disk through the plug-in's drive map and are read back with poppler
// and Qt's image reader.
#include "BuiltinTestSupport.h"

#include <QImage>
#include <poppler-document.h>
#include <poppler-font.h>
#include <poppler-page.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tesk::builtintest {
namespace {

namespace fs = std::filesystem;

// Gives each test two folders that act as drives C and D, so a capsule can write to Windows paths
// and the test can read the files from the local disk.
class Artboards : public CapsuleTest {
protected:
    void SetUp() override {
        CapsuleTest::SetUp();
        // The process id keeps test programs that run at the same time apart. A folder left by an
        // earlier process with the same id is removed first.
        root_ = fs::temp_directory_path() / ("tesk-builtin-export-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "c" / "Windows");
        fs::create_directories(root_ / "d");
        // With this map D:/out/fit.png ends up in d/out/fit.png below root_. The variable holds
        // for the whole process, so TearDown unsets it again.
        setenv("TESK_DRIVE_MAP", ("C=" + (root_ / "c").string() + ";D=" + (root_ / "d").string()).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TESK_DRIVE_MAP");
        fs::remove_all(root_);
    }
    // Takes the top left corner and a size in millimetres. The y axis points up, so the bottom is
    // t - h: box(0, 50, 100, 50) runs from 50 down to 0.
    Id box(double l, double t, double w, double h) { return build().rect(layerGroup(), l, t, l + w, t - h); }
    // The document keeps points, and dividing by kPt gives millimetres. The order is left, top,
    // right, bottom, as expectRect wants it.
    std::vector<double> artboardMm(std::size_t i) const {
        const auto& r = DocBridge::instance().app().currentDocument()->state().artboards.at(i).rect;
        return {r.left / kPt, r.top / kPt, r.right / kPt, r.bottom / kPt};
    }
    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> out;
        // With the error code a missing folder gives an empty list instead of an exception. The
        // names are sorted because a directory is read in no fixed order.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // poppler hands over a raw pointer that the caller owns, or null when the file does not load,
    // so callers assert on it first.
    static std::unique_ptr<poppler::document> pdf(const fs::path& p) {
        return std::unique_ptr<poppler::document>(poppler::document::load_from_file(p.string()));
    }
    fs::path root_;
};

void expectRect(const std::vector<double>& got, const std::vector<double>& want) {
    // The size is checked before any index is used. A failed ASSERT only leaves this helper, so
    // the calling test goes on.
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST_F(Artboards, MarginFitsTheActiveArtboard) {
    select({box(0, 50, 100, 50)});
    // A negative margin shrinks: 100 × 50 loses 5 on every side, which leaves 90 × 40 from (5, 45)
    // to (95, 5).
    CapsuleRun r = succeed("cap-artboard-margin", {{"marginMm", -5}});
    expectRect(artboardMm(0), {5, 45, 95, 5});
    EXPECT_EQ(r.log(), "画板 #1 已适配至 90.0 × 40.0 mm（留白 -5mm）");
    EXPECT_EQ(r.value()["artboardIndex"], 0);

    // The second artboard active: that one changes and the line names #2.
    ASSERT_TRUE(eval("doc.addArtboard(50, 50, 'B', 300, 100);"
                     "doc.manageArtboards('setActive', {index: 1}); return 1;")
                    .value("ok", false));
    // Taken after the second artboard became active, to prove that the next run leaves the first
    // one alone. That run uses the default margin of 5, so the same box gives 110 × 60.
    const auto first = artboardMm(0);
    r = succeed("cap-artboard-margin");
    EXPECT_EQ(r.log(), "画板 #2 已适配至 110.0 × 60.0 mm（留白 5mm）");
    expectRect(artboardMm(1), {-5, 55, 105, -5});
    expectRect(artboardMm(0), first);

    freshCase();
    EXPECT_EQ(fail("cap-artboard-margin"), thrown("请先在画板中选中对象，再执行画板适配。"));

    // A shrink to the middle or past it fails instead of turning the artboard inside out.
    for (double margin : {-25.0, -30.0, -60.0}) {
        SCOPED_TRACE(margin);
        freshCase();
        select({box(0, 50, 100, 50)});
        EXPECT_EQ(fail("cap-artboard-margin", {{"marginMm", margin}}),
                  thrown("负边距过大：内缩后画板没有面积，请减小内缩的边距。"));
    }
}

TEST_F(Artboards, OneArtboardPerSelectedObject) {
    const Id a = box(0, 50, 20, 20);
    const Id empty = build().group(layerGroup()); // a group without members has no bounds
    const Id c = box(100, 50, 30, 10);
    select({a, empty, c});
    // An empty prefix falls back to "Artboard". The numbers follow the place in the selection, so
    // the skipped group uses up 2 and the names are Artboard1 and Artboard3.
    CapsuleRun r = succeed("cap-artboard-from-sel", {{"prefix", ""}});
    EXPECT_EQ(r.value()["createdCount"], 2);
    EXPECT_EQ(r.log(), "已为选中对象新建 2 个独立画板（留白 3mm）");
    const auto& boards = doc().state().artboards;
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_EQ(boards[1].name, "Artboard1");
    EXPECT_EQ(boards[2].name, "Artboard3");
    expectRect(artboardMm(1), {-3, 53, 23, 27});
    expectRect(artboardMm(2), {97, 53, 133, 37});

    freshCase();
    // Unlike the margin capsule, this one treats an empty selection as a success that creates
    // nothing.
    r = succeed("cap-artboard-from-sel");
    EXPECT_EQ(r.log(), "已为选中对象新建 0 个独立画板（留白 3mm）");
    EXPECT_EQ(doc().state().artboards.size(), 1u);
}

TEST_F(Artboards, ArrangeLaysAllArtboardsOutInRows) {
    // Five artboards of different heights; the simulator's first one is replaced by a known one.
    ASSERT_TRUE(
        eval("doc.manageArtboards('update', {index: 0, leftMm: 500, topMm: 500, widthMm: 100, heightMm: 50});"
             "doc.addArtboard(60, 80, 'b', 0, 0); doc.addArtboard(40, 40, 'c', 0, 0);"
             "doc.addArtboard(70, 30, 'd', 0, 0); doc.addArtboard(20, 20, 'e', 0, 0); return 1;")
            .value("ok", false));
    CapsuleRun r = succeed("cap-artboard-arrange");
    EXPECT_EQ(r.value()["arrangedCount"], 5);
    EXPECT_EQ(r.log(), "已将 5 个画板排成 3 列（间距 20×20mm）");
    // Row 1 tops at the first one's height (50): x 0, 120, 200; tallest 80, so row 2 tops at
    // 50 - 80 - 20 = -50.
    expectRect(artboardMm(0), {0, 50, 100, 0});
    // Across a row each artboard starts where the one before ends plus 20: 100 + 20 = 120, then
    // 180 + 20 = 200.
    expectRect(artboardMm(1), {120, 50, 180, -30});
    expectRect(artboardMm(2), {200, 50, 240, 10});
    expectRect(artboardMm(3), {0, -50, 70, -80});
    // The columns are not aligned between rows: the fifth starts at 70 + 20 = 90, not at 120.
    expectRect(artboardMm(4), {90, -50, 110, -70});

    // A column count of 0 is raised to 1. The second artboard then starts 5 below the first one's
    // bottom edge at 0, and the horizontal gap keeps its default of 20.
    r = succeed("cap-artboard-arrange", {{"cols", 0}, {"gapYmm", 5}});
    EXPECT_EQ(r.log(), "已将 5 个画板排成 1 列（间距 20×5mm）");
    expectRect(artboardMm(1), {0, -5, 60, -85});
}

TEST_F(Artboards, FitExportWritesOneFileWhenAsked) {
    // 50.8 × 25.4 mm at 150 DPI is 300 × 150 pixels.
    select({box(10, 40, 50.8, 25.4)});
    // The spaces around the path are trimmed, and the folder "out" does not exist yet, so the
    // export has to create it.
    CapsuleRun r = succeed("cap-artboard-fit-export",
                           {{"marginMm", 0}, {"doExport", true}, {"outputPath", " D:/out/fit.png "}});
    const fs::path file = root_ / "d" / "out" / "fit.png";
    ASSERT_TRUE(fs::exists(file));
    const QImage png(QString::fromStdString(file.string()));
    EXPECT_EQ(png.size(), QSize(300, 150));
    // The size in the log is checked against the file on disk, with one decimal as the log prints
    // it.
    const double kb = static_cast<double>(fs::file_size(file)) / 1024;
    char size[32];
    std::snprintf(size, sizeof size, "%.1f", kb);
    EXPECT_EQ(r.log(), std::string("画板 #1 已适配至 50.8 × 25.4 mm · 已导出 PNG (") + size + " KB)");
    EXPECT_EQ(r.value()["exported"]["format"], "png");

    // A blank path with doExport set, or a path without doExport, fits the artboard and writes no
    // file. The default margin of 3 adds 6 to each side length: 50.8 becomes 56.8 and 25.4 becomes
    // 31.4.
    for (const Json& values :
         {Json{{"doExport", true}, {"outputPath", "   "}}, Json{{"outputPath", "D:/out/no.png"}}}) {
        r = succeed("cap-artboard-fit-export", values);
        EXPECT_TRUE(r.value()["exported"].is_null());
        EXPECT_EQ(r.log(), "画板 #1 已适配至 56.8 × 31.4 mm");
    }
    EXPECT_FALSE(fs::exists(root_ / "d" / "out" / "no.png"));
    // A failing export takes the artboard fit with it.
    const auto before = artboardMm(0);
    EXPECT_EQ(fail("cap-artboard-fit-export", {{"doExport", true}, {"format", "tiff"}, {"marginMm", 9}}),
              thrown("不支持的导出格式，可选: png / jpg / pdf / svg"));
    expectRect(artboardMm(0), before);
}

// The file's extension follows the format chosen in the form: the default path ends in .png, and
// a PDF written under that name opens in no reader as what it is. The extension goes after the
// whole name, so the client's file beside it that has the format's extension stays whole.
TEST_F(Artboards, FitExportNamesTheFileAfterItsFormat) {
    struct Case {
        const char* format;
        const char* path; // empty: the form's default
        std::string written;
        fs::path file;
        fs::path neighbour; // a client's file already in the folder; empty: none
    };
    const fs::path pub = fs::path("c") / "Users" / "Public";
    const fs::path out = fs::path("d") / "out";
    const std::vector<Case> cases = {
        {"pdf", "", "C:/Users/Public/tesk_export.png.pdf", pub / "tesk_export.png.pdf",
         pub / "tesk_export.pdf"},
        {"svg", "D:/out/a.png", "D:/out/a.png.svg", out / "a.png.svg", out / "a.svg"},
        {"png", "D:/out/b.pdf", "D:/out/b.pdf.png", out / "b.pdf.png", out / "b.png"},
        {"pdf", "D:/out/e.pdf.png", "D:/out/e.pdf.png.pdf", out / "e.pdf.png.pdf", out / "e.pdf"},
        {"jpg", "D:/out/c.jpeg", "D:/out/c.jpeg", out / "c.jpeg", {}},
        {"png", "D:/out/d.PNG", "D:/out/d.PNG", out / "d.PNG", {}},
        {"pdf", "D:/out/f", "D:/out/f", out / "f", out / "f.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.path);
        freshCase();
        if (!c.neighbour.empty()) {
            fs::create_directories((root_ / c.neighbour).parent_path());
            std::ofstream(root_ / c.neighbour, std::ios::binary) << "client's file";
        }
        select({box(10, 40, 50.8, 25.4)});
        Json values{{"doExport", true}, {"format", c.format}};
        if (*c.path) values["outputPath"] = c.path;
        const CapsuleRun r = succeed("cap-artboard-fit-export", values);
        EXPECT_EQ(r.value()["exported"]["path"], c.written);
        ASSERT_TRUE(fs::exists(root_ / c.file));
        if (std::string(c.format) == "pdf") {
            auto d = pdf(root_ / c.file);
            ASSERT_TRUE(d);
            EXPECT_EQ(d->pages(), 1);
        } else if (std::string(c.format) != "svg") {
            EXPECT_FALSE(QImage(QString::fromStdString((root_ / c.file).string())).isNull());
        }
        if (!c.neighbour.empty()) {
            std::ifstream in(root_ / c.neighbour, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "client's file");
        }
    }
    EXPECT_FALSE(fs::exists(root_ / pub / "tesk_export.png"));
    EXPECT_FALSE(fs::exists(root_ / out / "a.png"));
    EXPECT_FALSE(fs::exists(root_ / out / "b.pdf"));
}

TEST_F(Artboards, BatchExportOutlinesTheFilesAndKeepsTheTextLive) {
    ASSERT_TRUE(
        eval("doc.manageArtboards('update', {index: 0, leftMm: 0, topMm: 50, widthMm: 100, heightMm: 50});"
             "doc.addArtboard(60, 50, '背面', 150, 50);"
             "doc.addText('500g 装', 10, 20, {fontSizePt: 24}); return 1;")
            .value("ok", false));
    const std::string front =
        doc().state().artboards[0].name.empty() ? "Artboard_1" : doc().state().artboards[0].name;
    CapsuleRun r = succeed("cap-batch-artboard-export");
    EXPECT_EQ(r.value()["exportedCount"], 2);
    EXPECT_EQ(r.value()["outlinedTextFrames"], 1);
    EXPECT_EQ(r.log(), "多画板导出完成：共导出 2 个 PDF 文件至 C:/Users/Public/tesk_exports");
    const fs::path folder = root_ / "c" / "Users" / "Public" / "tesk_exports";
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"page_1_" + front + ".pdf", "page_2_背面.pdf"}));
    for (const auto& [name, width] :
         {std::pair{"page_1_" + front + ".pdf", 100.0}, {std::string("page_2_背面.pdf"), 60.0}}) {
        auto d = pdf(folder / name);
        ASSERT_TRUE(d) << name;
        ASSERT_EQ(d->pages(), 1);
        std::unique_ptr<poppler::page> page(d->create_page(0));
        const poppler::rectf trim = page->page_rect(poppler::trim_box);
        const poppler::rectf bleed = page->page_rect(poppler::bleed_box);
        EXPECT_NEAR(trim.width(), width * kPt, 0.01) << name;
        // 3 mm of bleed on every side.
        EXPECT_NEAR(bleed.width() - trim.width(), 6 * kPt, 0.01) << name;
        EXPECT_TRUE(d->fonts().empty()) << name << ": the text went out as outlines";
    }
    const Json texts = eval("return doc.listTexts(false);")["value"];
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]["text"], "500g 装");

    // Without outlining the PDF carries the font.
    r = succeed("cap-batch-artboard-export",
                {{"outlineText", false}, {"outputDir", "D:/live"}, {"prefix", "x"}});
    EXPECT_EQ(r.value()["outlinedTextFrames"], 0);
    auto live = pdf(root_ / "d" / "live" / ("x_1_" + front + ".pdf"));
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->fonts().empty());

    // PNG: the resolution counts, bleed plays no part.
    r = succeed("cap-batch-artboard-export", {{"format", "png"}, {"dpi", 127}, {"outputDir", "D:/png"}});
    EXPECT_EQ(r.log(), "多画板导出完成：共导出 2 个 PNG 文件至 D:/png");
    const QImage png(QString::fromStdString((root_ / "d" / "png" / ("page_1_" + front + ".png")).string()));
    EXPECT_EQ(png.size(), QSize(500, 250));

    // An artboard whose file cannot be written (here a folder stands under its name, as a file
    // held open elsewhere would) is skipped; the run keeps the others and names the one missing.
    fs::create_directories(root_ / "d" / "part 部分" / "page_2_背面.pdf");
    r = succeed("cap-batch-artboard-export", {{"outputDir", "D:/part 部分"}});
    EXPECT_EQ(r.value()["exportedCount"], 1);
    EXPECT_EQ(r.logs(),
              (std::vector<std::string>{
                  "多画板导出完成：共导出 1 个 PDF 文件至 D:/part 部分",
                  "有 1 个画板未能导出：#2「背面」。请确认同名文件没有被其他程序打开、磁盘空间充足，"
                  "然后重新导出",
              }));
    ASSERT_TRUE(pdf(root_ / "d" / "part 部分" / ("page_1_" + front + ".pdf")));
    EXPECT_TRUE(fs::is_directory(root_ / "d" / "part 部分" / "page_2_背面.pdf"));

    // Not one file written is a failure that says what to look at, not a finished export.
    app().faults().withholdSuite("AI Action Manager Suite");
    EXPECT_EQ(fail("cap-batch-artboard-export", {{"outputDir", "D:/none"}}),
              thrown("没有导出任何画板文件到 D:/none：请确认该文件夹可以写入、磁盘空间充足，"
                     "且同名文件没有被其他程序打开，然后重试"));
    app().faults().clear();
    EXPECT_EQ(namesIn(root_ / "d" / "none"), std::vector<std::string>{});

    EXPECT_EQ(fail("cap-batch-artboard-export", {{"outputDir", "   "}}),
              thrown("exportArtboards 需要指定 outputDir"));
    EXPECT_EQ(fail("cap-batch-artboard-export", {{"outputDir", "C:/Windows/out"}}),
              thrown("安全沙箱拒绝写入系统目录"));
}

} // namespace
} // namespace tesk::builtintest
