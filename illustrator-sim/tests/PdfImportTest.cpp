// Opening PDF files: the onboarding sample (the desktop program's resource) comes in with every
// path, its CMYK paint and its texts where the page draws them; files the importer does not
// understand are refused whole with a message that says why.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "SimTestSupport.h"
#include "tesk/sim/Fonts.h"
#include "tesk/sim/PdfImport.h"
#include "tesk/sim/Text.h"

namespace tesk::sim::test {
namespace {

namespace fs = std::filesystem;

// A one-page PDF around a content stream. The cross-reference table is left out: qpdf rebuilds
// it, as Illustrator does for such files.
std::string onePagePdf(const std::string& content, const std::string& resources = "<< >>") {
    // The page is 200 by 100 points. The stream length is taken from the content itself, so it
    // stays right for any operators a test passes in; the line break before endstream is not part
    // of it.
    return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources " +
           resources + " /Contents 4 0 R >> endobj\n4 0 obj << /Length " + std::to_string(content.size()) +
           " >>\nstream\n" + content + "\nendstream\nendobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

// Gives each test a scratch directory for generated PDFs. It does not build on SimTest: a test
// that needs an application creates its own, and the refusal cases call the importer without one.
class PdfImport : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before the importer opens the path.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // Turns the importer's outcome into text that can be compared. Only std::runtime_error is
    // caught, so an exception of an unrelated type escapes and fails the test.
    std::string refusal(const std::string& path) {
        try {
            documentFromPdf(path);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        // A file that imports by mistake yields this marker, which matches none of the expected
        // messages and shows up readably in the failure output.
        return "(imported)";
    }
    const fs::path dir_ = fs::temp_directory_path() / ("tesk-sim-pdf-" + std::to_string(getpid()));
};

// Paint that has no cmyk entry, such as the string "none" or an rgb colour, gives an empty list,
// which the size check in expectCmyk then reports.
std::vector<double> cmykOf(const json& color) {
    return color.contains("cmyk") ? color["cmyk"].get<std::vector<double>>() : std::vector<double>{};
}

// Compares the four inks one by one. The size assertion guards the indexing, but it leaves only
// this helper: the calling test carries on after a failure here.
void expectCmyk(const json& color, std::vector<double> want, const std::string& what) {
    const std::vector<double> got = cmykOf(color);
    ASSERT_EQ(got.size(), 4u) << what << ": " << color.dump();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << what;
}

TEST_F(PdfImport, TheOnboardingSampleComesInWithItsPathsPaintAndTexts) {
    Application app;
    app.setLogToStderr(false);
    Document& doc = app.openDocumentFile(TESK_SIM_SAMPLE_PDF);
    EXPECT_EQ(&doc, app.currentDocument());
    const json d = app.dumpDocument();
    EXPECT_EQ(d["fileName"], "onboarding_sample.pdf");
    ASSERT_EQ(d["artboards"].size(), 1u);
    // The rectangle is left, top, right, bottom with y upwards, so width is [2] - [0] and height
    // is [1] - [3]. The expected values are an A4 page in points.
    const auto board = d["artboards"][0]["rect"].get<std::vector<double>>();
    EXPECT_NEAR(board[2] - board[0], 595.276, 1e-3);
    EXPECT_NEAR(board[1] - board[3], 841.89, 1e-3);

    // Topmost first: the five texts drawn last, then the eighteen shapes.
    const json art = d["layers"][0]["art"];
    // Five texts and eighteen shapes make 23. Index 0 is the topmost object, so the indices below
    // run against the drawing order.
    ASSERT_EQ(art.size(), 23u) << art.dump();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(art[i]["type"], "text") << i;
    for (int i = 5; i < 23; ++i)
        EXPECT_EQ(art[i]["type"], "path") << i;
    EXPECT_EQ(art[0]["text"], "EST. 2026");
    EXPECT_EQ(art[4]["text"], "TESK ROASTERY");

    // The last index is the bottommost object, the first thing the page paints.
    const json& badgeEdge = art[22];
    EXPECT_EQ(badgeEdge["closed"], true);
    EXPECT_EQ(badgeEdge["stroke"], "none");
    expectCmyk(badgeEdge["fill"], {0.88, 0.72, 0.28, 0.52}, "badge edge (navy)");
    // Its closing curve ends on the start point, which is one anchor, not two.
    EXPECT_EQ(badgeEdge["segments"].size(), 6u);
    const json& keyline = art[19];
    EXPECT_EQ(keyline["fill"], "none");
    expectCmyk(keyline["stroke"], {0.04, 0.28, 0.76, 0.04}, "keyline (gold)");
    EXPECT_NEAR(keyline["strokeWidth"].get<double>(), 1.276, 1e-9);
    // The first index after the texts is the uppermost shape, and unlike the badge edge it has
    // both a fill and a stroke.
    const json& plate = art[5];
    expectCmyk(plate["fill"], {0.78, 0.72, 0.68, 0.88}, "label plate (rich black)");
    expectCmyk(plate["stroke"], {0.04, 0.28, 0.76, 0.04}, "label plate edge");
    const json& ribbonShadow = art[12];
    expectCmyk(ribbonShadow["fill"], {0.78, 0.72, 0.68, 0.88}, "ribbon shadow (rich black)");
    EXPECT_EQ(ribbonShadow["segments"].size(), 6u);

    // The title on the ribbon: bold Helvetica (or its metric twin), 11.5 pt, tracking from the
    // character spacing, no ink, starting where the page starts it.
    const Id title = art[4]["id"].get<Id>();
    // The dump supplies the id, and the id leads to the live node, whose matrix and story are
    // checked directly.
    const ArtNode* frame = doc.findArt(title);
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame->matrix.tx, 242.079, 1e-6);
    EXPECT_NEAR(frame->matrix.ty, 492.661, 1e-6);
    const TextStory* story = doc.findStory(frame->story);
    ASSERT_NE(story, nullptr);
    const CharStyle& s = story->styleAt(0);
    EXPECT_DOUBLE_EQ(s.size, 11.5);
    // Tracking counts thousandths of an em: 104 at 11.5 pt is 0.104 * 11.5, or about 1.2 pt of
    // extra space per character.
    EXPECT_EQ(s.tracking, 104);
    EXPECT_EQ(s.fill.kind, sdk::color_kind::process);
    EXPECT_EQ(s.fill.value.process.black, 0);
    const FontRecord* font = fontCatalogue().byKey(s.font);
    // The font lookup depends on what is installed, so the test stops here with that explanation
    // rather than dereferencing null.
    ASSERT_NE(font, nullptr) << "a machine without a Helvetica twin";
    EXPECT_NE(font->style.find("Bold"), std::string::npos) << font->reported;
    // The topmost text serves as the counterpart to the title: its style must not contain "Bold",
    // so an importer that made every font bold would fail.
    const CharStyle& small = doc.findStory(doc.findArt(art[0]["id"].get<Id>())->story)->styleAt(0);
    EXPECT_DOUBLE_EQ(small.size, 5.2);
    const FontRecord* regular = fontCatalogue().byKey(small.font);
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(regular->style.find("Bold"), std::string::npos) << regular->reported;
}

TEST_F(PdfImport, ShowsJoinTheirFrameUntilTheTextIsPlacedAgain) {
    // Helvetica is one of the standard PDF fonts, so the dictionary can name it without embedding
    // a font file.
    const std::string resources =
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    // The two shows after the first Td have no positioning between them and join into "Net 250".
    // The second Td moves the line start and so begins a new frame. The red rectangle is painted
    // last, which puts it at index 0.
    const std::string path = write(
        "runs.pdf",
        onePagePdf("BT /F1 10 Tf 20 30 Td (Net ) Tj (250) Tj 0 -12 Td (ML) Tj ET 1 0 0 rg 0 0 10 10 re f",
                   resources));
    Application app;
    app.setLogToStderr(false);
    app.openDocumentFile(path);
    const json art = app.dumpDocument()["layers"][0]["art"];
    ASSERT_EQ(art.size(), 3u) << art.dump();
    EXPECT_EQ(art[0]["type"], "path");
    EXPECT_EQ(art[0]["fill"]["rgb"], json::array({1, 0, 0}));
    EXPECT_EQ(art[1]["text"], "ML");
    EXPECT_EQ(art[2]["text"], "Net 250");
    const ArtNode* second = app.currentDocument()->findArt(art[1]["id"].get<Id>());
    EXPECT_NEAR(second->matrix.tx, 20, 1e-9);
    // Td offsets add up from the start of the line: y is 30 - 12 = 18, while x stays at 20.
    EXPECT_NEAR(second->matrix.ty, 18, 1e-9);
}

TEST_F(PdfImport, RefusesWhatItCannotImportAndSaysWhy) {
    struct Case {
        const char* name;
        std::string bytes;
        // A fragment the message must contain, so a file refused for some other reason does not
        // pass.
        const char* says;
    };
    // Each stream is kept down to the operator under test. The missing-font case relies on the
    // empty default resources, whereas the clipping-text case supplies F1 so that render mode 7 is
    // the reason for refusal. Mode -1 lies outside the range 0 to 7 that PDF defines.
    const Case cases[] = {
        {"clip", onePagePdf("0 0 10 10 re W n 0 0 5 5 re f"), "剪切路径"},
        {"image", onePagePdf("q 10 0 0 10 0 0 cm /Im1 Do Q"), "图像"},
        {"transparency", onePagePdf("/GS1 gs 0 0 5 5 re f"), "透明度"},
        {"separation", onePagePdf("/CS0 cs 1 scn 0 0 5 5 re f"), "颜色空间 /CS0"},
        {"shading", onePagePdf("/Sh1 sh"), "shading"},
        {"inline image", onePagePdf("BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI"), "内嵌图像"},
        {"font missing", onePagePdf("BT /F9 10 Tf (x) Tj ET"), "字体 F9"},
        {"clipping text",
         onePagePdf("BT /F1 10 Tf 7 Tr (x) Tj ET",
                    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"),
         "用作剪切的文字"},
        {"render mode out of range", onePagePdf("BT -1 Tr ET"), "渲染模式"},
        {"not a pdf", "GIF89a this is not a PDF", "不是有效的 PDF"},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(write(std::string(c.name) + ".pdf", c.bytes));
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // the common prefix.
        EXPECT_EQ(message.rfind("无法导入 PDF：", 0), 0u) << c.name << ": " << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
    }
    // A path that was never written takes a different route from unreadable content, and only its
    // own wording is checked.
    EXPECT_NE(refusal((dir_ / "missing.pdf").string()).find("找不到文件"), std::string::npos);
}

TEST_F(PdfImport, ARefusedFileLeavesTheOpenDocumentsAsTheyWere) {
    Application app;
    app.setLogToStderr(false);
    Document& first = app.newDocument("a.ai");
    // Setting a clipping path is enough to be refused, even though this stream paints nothing. The
    // count and the current document are compared afterwards to show that no half-opened document
    // remains.
    EXPECT_THROW(app.openDocumentFile(write("bad.pdf", onePagePdf("0 0 1 1 re W n"))), std::runtime_error);
    EXPECT_EQ(app.documents().size(), 1u);
    EXPECT_EQ(app.currentDocument(), &first);
}

} // namespace
} // namespace tesk::sim::test
