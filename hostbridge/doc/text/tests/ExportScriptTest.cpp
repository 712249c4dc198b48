// doc.exportFile and doc.capturePreviewPng through the real pipe: the output-path guard with
// links planted, and the files read back with real readers.
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>
#include <poppler-document.h>
#include <poppler-page.h>
#include <tesk/sim/Export.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

namespace fs = std::filesystem;

// Builds a throwaway folder tree whose c and d folders stand for the Windows drives C and D, and
// points TESK_DRIVE_MAP at them, so a script's "C:\work\a.png" lands in root_/c/work/a.png. The
// tests may plant links in the tree and change the current folder. TearDown undoes both, and the
// variable, so the next test starts from a bare tree.
class Export : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The process ID keeps test programs running side by side out of each other's tree. Tests
        // within one process share the path, so whatever an earlier run left there is removed
        // first.
        root_ = fs::temp_directory_path() / ("tesk-export-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "c" / "Windows");
        fs::create_directories(root_ / "c" / "Program Files");
        fs::create_directories(root_ / "c" / "work" / "deep");
        fs::create_directories(root_ / "d");
        // Entries are a drive letter, an equals sign and a folder, joined by semicolons. The final
        // 1 lets setenv replace a value inherited from the environment.
        setenv("TESK_DRIVE_MAP", ("C=" + (root_ / "c").string() + ";D=" + (root_ / "d").string()).c_str(), 1);
        old_ = fs::current_path();
    }
    void TearDown() override {
        // Leave the tree before it is deleted: a process whose current folder is gone gets an
        // exception from fs::current_path(), which the next SetUp calls.
        fs::current_path(old_);
        unsetenv("TESK_DRIVE_MAP");
        fs::remove_all(root_);
    }
    // The guard runs before the format is looked at: an unknown format tells what it decided.
    std::string verdict(const std::string& path) {
        // Dumping the path as JSON adds the quotes and doubles the backslashes, so the script's
        // string holds exactly the characters of path. With the format 'nope' a path the guard
        // accepts still ends in an error, and no file is written.
        return error("return doc.exportFile('nope', " + Json(path).dump() + ")");
    }
    fs::path root_, old_;
};

// Three answers are possible. The one named passed is the complaint about the format, which can
// appear only after the guard has let the path through.
TEST_F(Export, TheGuardRefusesSystemFoldersLinksDotsDevicesAndAdministrativeShares) {
    const std::string sandbox = "Error: 安全沙箱拒绝写入系统目录";
    const std::string invalid = "Error: 输出路径无效";
    const std::string passed = "Error: 不支持的导出格式，可选: png / jpg / pdf / svg";
    // One link stays on drive C and the other leads from D into C's Windows folder. Neither path
    // names a system folder, so refusing them takes resolving the link first.
    fs::create_directory_symlink(root_ / "c" / "Windows", root_ / "c" / "work" / "junction");
    fs::create_directory_symlink(root_ / "c" / "Windows", root_ / "d" / "outside");
    // The expected text is held by reference to one of the three strings above, which outlive the
    // table.
    struct Case {
        std::string path;
        const std::string& expected;
    };
    // System folders match by the beginning of the name, whatever its case or slashes:
    // WindowsBackup and "Program Files (x86)" are refused too. They count on drive C, so
    // D:\Windows passes. Device names are refused with an extension, with a blank before the dot
    // and with a superscript digit (the bytes C2 B9 are a raised 1), while console.png merely
    // begins like con and passes. The link is also tried through its plain local path, which has
    // no drive letter to go by.
    const Case cases[] = {
        {"C:\\Windows\\Temp\\a.png", sandbox},
        {"c:/windows/a.png", sandbox},
        {"C:\\Program Files (x86)\\a.png", sandbox},
        {"C:\\WindowsBackup\\a.png", sandbox},
        {"C:\\ProgramData\\x\\a.png", sandbox},
        {"C:\\work\\..\\Windows\\a.png", sandbox},
        {"C:\\work\\junction\\a.png", sandbox},
        {"D:\\outside\\sub\\a.png", sandbox},
        {(root_ / "c" / "work" / "junction" / "a.png").string(), sandbox},
        {"\\\\?\\C:\\Windows\\a.png", sandbox},
        {"D:\\Windows\\a.png", passed},
        {"C:\\work\\a.png", passed},
        {"C:\\work\\NUL", invalid},
        {"C:\\work\\con.png", invalid},
        {"C:\\work\\aux .png", invalid},
        {"C:\\work\\COM\xC2\xB9.png", invalid},
        {"C:\\work\\console.png", passed},
        // Administrative shares are whole drives under names no folder check knows.
        {"\\\\localhost\\C$\\Windows\\a.png", invalid},
        {"\\\\127.0.0.1\\c$\\work\\a.png", invalid},
        {"//localhost/ADMIN$/a.png", invalid},
        {"\\\\localhost\\print$\\x64\\a.png", invalid}, // the printer drivers under System32
        {"\\\\?\\UNC\\localhost\\C$\\Windows\\a.png", invalid},
        {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\Windows\\a.png", invalid},
        {"\\\\server\\share\\a.png", passed},
        {"\\\\.\\PhysicalDrive0", invalid},
        {"", invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict(c.path), c.expected) << c.path;
    // A relative path from two levels below the root of drive C.
    fs::current_path(root_ / "c" / "work" / "deep");
    // Two steps up from C:\work\deep is the root of C, so this is C:\Windows\a.png and the next
    // one C:\work\a.png.
    EXPECT_EQ(verdict("..\\..\\Windows\\a.png"), sandbox);
    EXPECT_EQ(verdict("..\\..\\work\\a.png"), passed);
    // The folder "new" does not exist below deep, and a missing folder is no reason to refuse.
    EXPECT_EQ(verdict("new\\a.png"), passed);
    // A relative path lies in the current folder even when nothing of it exists yet: from
    // inside a system folder it is refused like the folder itself.
    fs::current_path(root_ / "c" / "Windows");
    EXPECT_EQ(verdict("new\\a.png"), sandbox);
    EXPECT_EQ(verdict("a.png"), sandbox);
    // The same path with a format that can be written: here nothing but the guard stands between
    // the call and the disk.
    EXPECT_EQ(error("return doc.exportFile('png', 'new\\\\a.png')"), sandbox);
    // The folder is checked as well as the file, because an export makes missing folders and could
    // do so before it refuses.
    EXPECT_FALSE(fs::exists(root_ / "c" / "Windows" / "new"));
    EXPECT_FALSE(fs::exists(root_ / "c" / "Windows" / "a.png"));
}

TEST_F(Export, ArgumentsAndFormatsAreChecked) {
    EXPECT_EQ(error("return doc.exportFile('png')"),
              "TypeError: exportFile(format, outputPath, opts?) requires format and outputPath");
    // Both arguments are bad, and the answer is about the path: the guard comes before the format
    // check.
    EXPECT_EQ(error("return doc.exportFile('tiff', 'C:\\\\Windows\\\\a.tif')"),
              "Error: 安全沙箱拒绝写入系统目录");
    // The function's length counts the optional opts as well.
    EXPECT_EQ(value("return doc.exportFile.length"), 3);
}

// Asks the reader for the size without decoding the pixels. A file that is missing or is no image
// gives an invalid QSize, which fails the comparisons made with it.
QSize imageSize(const fs::path& p) {
    QImageReader r(QString::fromStdString(p.string()));
    return r.size();
}

// load_from_file hands over a raw pointer that the caller owns, null when the file cannot be
// opened as a PDF. Tests must assert on the result before using it.
std::unique_ptr<poppler::document> openPdf(const fs::path& p) {
    return std::unique_ptr<poppler::document>(poppler::document::load_from_file(p.string()));
}

// Adds a known picture to the drive tree, so that sizes and colours in the exported files can be
// worked out by hand. The artboard is given in points and the builder's rectangle in millimetres,
// both as left, top, right, bottom with y growing upwards.
class ExportFiles : public Export {
protected:
    void SetUp() override {
        Export::SetUp();
        // One 100 x 50 mm artboard with a red square in its top-left quarter.
        ASSERT_EQ(doc().setArtboard(0, {"Front", {0, 50 * kPt, 100 * kPt, 0}}), 0);
        sdk::Color red{};
        red.kind = sdk::color_kind::rgb;
        red.value.rgb = {1, 0, 0};
        Paint p;
        p.fillColor = red;
        // From x 0 to 50 and from y 50 down to 25: half the artboard's width and half its height.
        build().rect(layerGroup(), 0, 50, 50, 25, p);
    }
    // The path is quoted as JSON, but opts is pasted in as script source, so it may use bare keys
    // such as {dpi: 10}. The format goes between plain quotes and must not contain one.
    Json exportTo(const std::string& format, const std::string& path, const std::string& opts = "{}") {
        return value("return doc.exportFile('" + format + "', " + Json(path).dump() + ", " + opts + ")");
    }
};

TEST_F(ExportFiles, PngAndJpegFollowTheActiveArtboardAndTheResolution) {
    const fs::path png = root_ / "d" / "out" / "a.png";
    const Json r = exportTo("PNG", "D:\\out\\a.png");
    // The format comes back in lower case although it was given in capitals, while the path comes
    // back as the script wrote it, not as the local file it became.
    EXPECT_EQ(r["format"], "png");
    EXPECT_EQ(r["path"], "D:\\out\\a.png");
    ASSERT_TRUE(fs::exists(png)) << "the missing folder is made first";
    EXPECT_EQ(r["bytes"], static_cast<std::int64_t>(fs::file_size(png)));
    // No dpi was given, and the size shows 150: 100 / 25.4 * 150 = 590.6, rounded to 591, and 50
    // mm give 295.3, rounded to 295.
    EXPECT_EQ(imageSize(png), QSize(591, 295));
    const QImage img(QString::fromStdString(png.string()));
    // The square covers about 295 x 148 pixels, so (100, 100) is inside it and (500, 100) in the
    // empty right half.
    EXPECT_EQ(img.pixelColor(100, 100), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(500, 100).alpha(), 0) << "transparent background";
    exportTo("png", (root_ / "d" / "b.png").string(), "{dpi: 1000, transparent: false}");
    // A dpi of 1000 is held to 600: 100 / 25.4 * 600 = 2362.2 and 50 / 25.4 * 600 = 1181.1. At
    // 1000 the width would be 3937.
    EXPECT_EQ(imageSize(root_ / "d" / "b.png"), QSize(2362, 1181));
    EXPECT_EQ(QImage(QString::fromStdString((root_ / "d" / "b.png").string())).pixelColor(2000, 100),
              QColor(255, 255, 255));
    exportTo("jpeg", (root_ / "d" / "c.jpg").string(), "{dpi: 10, quality: 5}");
    // 100 / 25.4 * 36 = 141.7 and 50 / 25.4 * 36 = 70.9. The 10 asked for would give a width of
    // 39.
    EXPECT_EQ(imageSize(root_ / "d" / "c.jpg"), QSize(142, 71)) << "36 pixels per inch at least";
    const std::vector<std::string> log = app().logLines();
    (void)log;
}

TEST_F(ExportFiles, ALongArtboardPastTheSizeCapKeepsItsProportions) {
    // 4000 x 100 mm at 600 pixels per inch: the longer side is held to 8192 pixels and the other
    // shrinks with it, so the 50 x 25 mm red square stays twice as wide as it is high, whether
    // the artboard is written as the document's file or as one of the artboards' files.
    ASSERT_EQ(doc().setArtboard(0, {"Banner", {0, 100 * kPt, 4000 * kPt, 0}}), 0);
    const auto asDocument = [&](const std::string& format) {
        const fs::path file = root_ / "d" / (std::string("banner.") + format);
        exportTo(format, file.string(), "{dpi: 600, transparent: false}");
        return file;
    };
    // The file's name is the export's own choice, so the folder is listed instead. An empty path
    // stands for no file or several, and the caller asserts against it.
    const auto asArtboards = [&](const std::string& format) {
        const Json r = value("return doc.exportArtboards({outputDir: 'D:\\\\boards-" + format +
                             "', format: '" + format + "', dpi: 600, transparent: false})");
        EXPECT_EQ(r["exportedCount"], 1) << format;
        std::vector<fs::path> written;
        for (const auto& entry : fs::directory_iterator(root_ / "d" / ("boards-" + format)))
            written.push_back(entry.path());
        return written.size() == 1 ? written.front() : fs::path();
    };
    const std::pair<const char*, std::function<fs::path(const std::string&)>> roads[] = {
        {"exportFile", asDocument}, {"exportArtboards", asArtboards}};
    for (const auto& [road, write] : roads)
        for (const char* format : {"png", "jpg"}) {
            SCOPED_TRACE(std::string(road) + " " + format);
            const fs::path file = write(format);
            ASSERT_FALSE(file.empty());
            // 4000 to 100 is 40 to 1, and 8192 / 40 = 204.8, rounded to 205.
            EXPECT_EQ(imageSize(file), QSize(8192, 205));
            const QImage img(QString::fromStdString(file.string()));
            // The start values make an image without red fail: right + 1 would be 0 and the height
            // negative.
            int right = -1, top = img.height(), bottom = -1;
            // The square should end near column 102, so the first 400 columns hold it with room
            // for one drawn much too wide.
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < 400; ++x) {
                    const QColor c = img.pixelColor(x, y);
                    // White has a green of 255 and is skipped by the second test. The loose limits
                    // let pixels altered a little by JPEG still count as red.
                    if (c.red() < 200 || c.green() > 60) continue;
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            // 50 of 4000 mm on 8192 pixels are 102.4, and 25 of 100 mm on 204.8 pixels are 51.2.
            // The two pixels of tolerance cover rounding and blurred edges.
            EXPECT_NEAR(right + 1, 102, 2);
            EXPECT_NEAR(bottom - top + 1, 51, 2);
        }
}

// Cropped to the active artboard, a JPEG shows that artboard alone, as a PNG does: art beside the
// artboard stays out, and the document is left as it was.
TEST_F(ExportFiles, AJpegCroppedToTheArtboardShowsItOnly) {
    Paint blue;
    blue.fillColor.kind = sdk::color_kind::rgb;
    blue.fillColor.value.rgb = {0, 0, 1};
    // Lies 50 mm to the right of the artboard, which ends at 100. Without cropping it would
    // stretch the picture to 200 mm and show up in the colours below.
    build().rect(layerGroup(), 150, 50, 200, 0, blue);
    const Json before = contentDump();
    exportTo("jpg", "D:\\crop.jpg");
    const QImage img(QString::fromStdString((root_ / "d" / "crop.jpg").string()));
    ASSERT_EQ(img.size(), QSize(591, 295));
    // One point in each quarter of the picture: red at the top left, blank paper in the other
    // three.
    const std::pair<QPoint, QColor> cases[] = {{{100, 70}, QColor(255, 0, 0)},
                                               {{450, 70}, QColor(255, 255, 255)},
                                               {{100, 230}, QColor(255, 255, 255)},
                                               {{560, 230}, QColor(255, 255, 255)}};
    for (const auto& [at, want] : cases) {
        const QColor got = img.pixelColor(at);
        // JPEG does not keep colours exactly, so the three channel differences may add up to 39.
        // Blue in place of white would differ by 510.
        EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                      std::abs(got.blue() - want.blue()),
                  40)
            << at.x() << "," << at.y() << ": " << got.name().toStdString();
    }
    EXPECT_EQ(contentDump(), before) << "the raster the file was written from is gone again";
}

TEST_F(ExportFiles, RasterFailuresKeepTheEarlierFileAndLeaveNothingBeside) {
    const fs::path png = root_ / "d" / "kept.png";
    {
        // The unnamed stream is closed at the end of this statement, so the old content is on disk
        // before the export starts.
        std::ofstream(png) << "old";
    }
    // With both entries refused no raster can be made, and the export has to give up before it
    // touches the file already there.
    app().faults().failEntry("AI Image Optimization Suite", 0);
    app().faults().failEntry("AI Image Optimization Suite", 1);
    EXPECT_EQ(error("return doc.exportFile('png', " + Json(png.string()).dump() + ")"),
              "Error: 栅格化导出 PNG/JPG 失败");
    std::ifstream in(png);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    // The d folder held nothing but kept.png, so a count of one means no half-written or temporary
    // file stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(png.parent_path()), fs::directory_iterator()), 1);
    // A later export that works replaces it.
    app().faults().clear();
    exportTo("png", png.string());
    EXPECT_EQ(imageSize(png), QSize(591, 295));
    EXPECT_EQ(std::distance(fs::directory_iterator(png.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ExportFiles, PdfPagesCarryTextFontsAndBoxes) {
    // The font is named so that it can be looked for among the fonts of the PDF further down.
    ASSERT_EQ(value("doc.addText('Hello PDF', 5, 10, {fontName: 'DejaVuSans'}); return 1"), 1);
    // 60 mm wide against the first one's 100, so a page's width tells which artboard it shows.
    sim::Artboard second{"Back", {200 * kPt, 50 * kPt, 260 * kPt, 0}};
    std::int32_t index = 0;
    ASSERT_EQ(doc().addArtboard(second, &index), 0);
    const fs::path pdf = root_ / "d" / "new" / "doc.pdf";
    const Json r = exportTo("pdf", pdf.string());
    EXPECT_GT(r["bytes"].get<int>(), 0);
    auto d = openPdf(pdf);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->pages(), 2);
    std::unique_ptr<poppler::page> p0(d->create_page(0));
    const poppler::rectf media = p0->page_rect(poppler::media_box);
    EXPECT_NEAR(media.width(), 100 * kPt, 0.01);
    EXPECT_NEAR(media.height(), 50 * kPt, 0.01);
    // Live text; the host's fixed advances are not the font's, so extraction may add blanks.
    std::string pageText = p0->text().to_latin1();
    // "Hello PDF" loses its own blank here too, hence the search for "HelloPDF".
    std::erase(pageText, ' ');
    EXPECT_NE(pageText.find("HelloPDF"), std::string::npos) << pageText;
    bool font = false;
    // Looks for the name inside the font's name, since an embedded subset carries a tag and a plus
    // sign in front of it.
    for (const poppler::font_info& f : d->fonts())
        font = font || f.name().find("DejaVuSans") != std::string::npos;
    EXPECT_TRUE(font);
    std::unique_ptr<poppler::page> p1(d->create_page(1));
    EXPECT_NEAR(p1->page_rect(poppler::media_box).width(), 60 * kPt, 0.01);

    // The save-as action's own options: pages in the order of the range, bleed around the trim.
    sim::PdfExport e;
    e.artboards = {1, 0};
    // Nine points on each side make the bleed box 18 points wider than the trim box and start it 9
    // points further left.
    e.bleedTop = e.bleedBottom = e.bleedLeft = e.bleedRight = 9;
    e.minorVersion = 4;
    const fs::path ranged = root_ / "d" / "ranged.pdf";
    std::string why;
    ASSERT_TRUE(sim::writePdfFile(doc(), e, ranged.string(), &why)) << why;
    d = openPdf(ranged);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->pages(), 2);
    int major = 0, minor = 0;
    d->get_pdf_version(&major, &minor);
    EXPECT_EQ(minor, 4);
    std::unique_ptr<poppler::page> first(d->create_page(0));
    const poppler::rectf trim = first->page_rect(poppler::trim_box);
    const poppler::rectf bleed = first->page_rect(poppler::bleed_box);
    EXPECT_NEAR(trim.width(), 60 * kPt, 0.01) << "the second artboard first";
    EXPECT_NEAR(bleed.width(), 60 * kPt + 18, 0.01);
    EXPECT_NEAR(trim.left() - bleed.left(), 9, 0.01);
    std::ifstream raw(ranged, std::ios::binary);
    // The extra parentheses keep the line from being read as the declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    std::size_t pagesSeen = 0;
    // "/Type /Page" is also the beginning of "/Type /Pages", the node above the pages, so twelve
    // characters are compared to leave that one out.
    for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pagesSeen;
    EXPECT_EQ(pagesSeen, 2u) << "page dictionaries outside object streams";
    EXPECT_NE(bytes.find("/TrimBox ["), std::string::npos) << "direct box arrays";
}

TEST_F(ExportFiles, SvgIsWellFormedAndFramedByTheArtboard) {
    const fs::path svg = root_ / "d" / "a.svg";
    exportTo("svg", svg.string());
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    QString width, height;
    int elements = 0;
    // On malformed XML the reader counts as being at its end, so the loop stops there too and
    // hasError below tells the two endings apart.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (++elements == 1) {
                EXPECT_EQ(xml.name().toString(), "svg");
                width = xml.attributes().value("width").toString();
                height = xml.attributes().value("height").toString();
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The root alone would be an empty drawing; a second element means that something was written
    // inside it.
    EXPECT_GE(elements, 2);
    // remove changes the string in place and returns it. A missing or unreadable size converts to
    // 0 and fails the comparison.
    EXPECT_NEAR(width.remove("pt").toDouble(), 100 * kPt, 0.01);
    EXPECT_NEAR(height.remove("pt").toDouble(), 50 * kPt, 0.01);
}

TEST_F(ExportFiles, ACaptureIsAnInMemoryBmpOfTheArtboard) {
    const Json r = value("return doc.capturePreviewPng()");
    EXPECT_EQ(r["path"], "(in-memory)");
    EXPECT_EQ(r["captureMode"], "airasterize");
    EXPECT_EQ(r["transparent"], false);
    // One pixel per point by default: 100 mm are 283.5 points and 50 mm are 141.7, giving 283 x
    // 142.
    EXPECT_EQ(r["pixelWidth"], 283);
    EXPECT_EQ(r["pixelHeight"], 142);
    EXPECT_NEAR(r["widthMm"].get<double>(), 100, 1e-6);
    const std::string url = r["dataUrl"];
    ASSERT_EQ(url.rfind("data:image/bmp;base64,", 0), 0u);
    // 22 is the length of the prefix checked on the line before; what follows is the base64 text.
    const QByteArray bmp = QByteArray::fromBase64(QByteArray::fromStdString(url.substr(22)));
    // The reported size is that of the decoded image, not of the longer base64 text.
    EXPECT_EQ(bmp.size(), r["bytes"].get<int>());
    QImage img;
    ASSERT_TRUE(img.loadFromData(bmp, "BMP"));
    EXPECT_EQ(img.size(), QSize(283, 142));
    EXPECT_EQ(img.pixelColor(20, 20), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(250, 20), QColor(226, 232, 240)) << "the grey background";

    const Json t = value("return doc.capturePreviewPng({background: 'NONE', includeDataUrl: false})");
    EXPECT_EQ(t["transparent"], true);
    EXPECT_FALSE(t.contains("dataUrl"));
    // 122 bytes before the pixels and four for each pixel: 122 + 160,744 = 160,866. Rows of
    // four-byte pixels need no padding. The size is reported even though the data itself was left
    // out.
    EXPECT_EQ(t["bytes"], 122 + 283 * 4 * 142);
    // After both captures no export object is still held.
    EXPECT_EQ(app().counters().liveExportObjects, 0);
}

TEST_F(ExportFiles, AWindowsSeparatorInALocalPathSeparatesFolders) {
    const fs::path folder = root_ / "local";
    fs::create_directories(folder);
    const Json r = exportTo("png", folder.string() + "\\sub\\a.png");
    EXPECT_EQ(imageSize(folder / "sub" / "a.png"), QSize(591, 295));
    EXPECT_EQ(r["bytes"], static_cast<std::int64_t>(fs::file_size(folder / "sub" / "a.png")));
    // A backslash is an ordinary character in a Linux file name. A path that was not split would
    // succeed by making one file with backslashes in its name, so the whole tree is searched for
    // such names.
    for (const auto& e : fs::recursive_directory_iterator(root_))
        EXPECT_EQ(e.path().filename().string().find('\\'), std::string::npos) << e.path();
}

TEST_F(ExportFiles, ACaptureKeepsLockedLayersAndLeavesThemAsTheyWere) {
    // A blue die line on a locked layer above the art: the host refuses new art above it.
    sdk::Color blue{};
    blue.kind = sdk::color_kind::rgb;
    blue.value.rgb = {0, 0, 1};
    Paint p;
    p.fillColor = blue;
    Id dieLine = 0;
    ASSERT_EQ(doc().insertLayer(doc().state().topLayers.front(), sdk::paint_order::above, &dieLine), 0);
    // Covers x from 75 to 100 mm in the upper half, beside the red square and not over it, so each
    // colour can be checked by itself.
    build().rect(doc().findLayer(dieLine)->artGroup, 75, 50, 100, 25, p);
    struct Case {
        const char* what;
        bool artLayerLocked;
    };
    for (const Case c : {Case{"the die line locked", false}, Case{"every layer locked", true}}) {
        ASSERT_EQ(doc().setLayerEditable(dieLine, false), 0);
        // The layer at the back holds the red square. It is locked in the second case, which
        // leaves the capture no editable layer.
        ASSERT_EQ(doc().setLayerEditable(doc().state().topLayers.back(), !c.artLayerLocked), 0);
        const Json before = contentDump();
        const Json r = value("return doc.capturePreviewPng({background: 'white'})");
        EXPECT_EQ(r["captureMode"], "airasterize") << c.what;
        const std::string url = r["dataUrl"];
        QImage img;
        ASSERT_TRUE(
            img.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(url.substr(22))), "BMP"))
            << c.what;
        EXPECT_EQ(img.pixelColor(20, 20), QColor(255, 0, 0)) << c.what;
        // Column 250 lies about 88 mm across, within the die line's 75 to 100.
        EXPECT_EQ(img.pixelColor(250, 20), QColor(0, 0, 255)) << c.what << ": the locked layer is drawn";
        EXPECT_EQ(contentDump(), before) << c.what << ": nothing changed, the locks included";
    }
}

TEST_F(ExportFiles, CaptureRectanglesCapsAndTheEmptyCase) {
    // A4 at 1200 dpi is held to 1600 pixels on its longer side.
    ASSERT_EQ(doc().setArtboard(0, {"A4", {0, 841.89, 595.28, 0}}), 0);
    const Json big = value("return doc.capturePreviewPng({dpi: 1200, includeDataUrl: false})");
    // 595.28 / 841.89 * 1600 = 1131.3. Uncapped, the longer side would be about 14,031 pixels.
    EXPECT_NEAR(big["pixelWidth"].get<int>(), 1131, 1);
    EXPECT_NEAR(big["pixelHeight"].get<int>(), 1600, 1);
    // The selection with a margin of 4 % of its larger side.
    const Id r = build().rect(layerGroup(), 10, 40, 10 + 100 / kPt, 40 - 50 / kPt);
    select({r});
    const Json sel = value("return doc.capturePreviewPng({selectedOnly: true, includeDataUrl: false})");
    // The rectangle is 100 x 50 points. Four per cent of 100 is 4 on each side, which gives 108 x
    // 58; the margin does not shrink for the shorter side.
    EXPECT_NEAR(sel["widthMm"].get<double>() * kPt, 108, 1e-6);
    EXPECT_NEAR(sel["heightMm"].get<double>() * kPt, 58, 1e-6);
    // A rectangle metres long stays within 8192 pixels a side, however thin.
    for (const int lengthMm : {12000, 50000}) {
        const Json strip = value("return doc.capturePreviewPng({includeDataUrl: false, boundsMm: {leftMm: 0, "
                                 "topMm: 100, rightMm: " +
                                 std::to_string(lengthMm) + ", bottomMm: 0}})");
        // At one pixel per point 12,000 mm would be about 34,016 pixels. Held to 8192, the 100 mm
        // of height become 68 pixels, and 16 for the 50,000 mm strip.
        EXPECT_EQ(strip["pixelWidth"], 8192) << lengthMm;
        EXPECT_NEAR(strip["pixelHeight"].get<int>(), 8192 * 100 / lengthMm, 1) << lengthMm;
    }
    // Only hidden art: a white image 480 pixels on its longer side.
    for (Id c : childrenOf(layerGroup()))
        build().setHidden(c, true);
    const Json empty = value("return doc.capturePreviewPng({includeDataUrl: false})");
    EXPECT_EQ(empty["captureMode"], "empty_artboard");
    // The artboard is still the upright A4, so its height is the longer side.
    EXPECT_EQ(empty["pixelHeight"], 480);
}

} // namespace
} // namespace tesk::doctest
