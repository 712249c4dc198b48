/*
 * Tests the static PDF scan at three levels: the token readers on short strings, inspectPdfBytes
 * on byte strings built in the test, and inspectPdfFile on files written to a temporary directory.
 * Files made or rewritten by qpdf, Ghostscript and cairo are also read by qpdf, and
 * expectAgreesWithQpdf compares the two views field by field. That comparison holds only while the
 * dictionaries stand outside object streams, so the tests either switch those streams off or
 * expect the scan to find less. The last test calls the same inspection from a QuickJS script and
 * checks the shape of the object and the error texts.
 */
#include <gtest/gtest.h>
#include <quickjs.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "PdfTestFiles.h"
#include "geom/GeomPdfApi.h"
#include "geom/PdfInspector.h"

namespace tesk::geom {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace test;

// A std::set is walked in ascending order without duplicates, so comparing the result with one of
// the inspector's lists also requires that list to be sorted and free of repeats.
std::vector<std::string> sorted(const std::set<std::string>& s) {
    return {s.begin(), s.end()};
}

TEST(PdfTokens, Names) {
    // A # escape takes exactly two hex digits: "#2fb" is the byte 2f, a slash, followed by a plain
    // b. With fewer or other digits the # stays as text. A missing slash and a slash with no name
    // both give the empty string, so the result alone cannot tell them apart.
    const std::pair<std::string, std::string> cases[] = {
        {" /PANTONE#20185#20C ", "PANTONE 185 C"},
        {"/a#2fb#4A", "a/bJ"},
        {"/x#2", "x#2"},
        {"/x#zz1", "x#zz1"},
        {"\r\n\t/Name(rest", "Name"},
        {"/A[1]", "A"},
        {"/", ""},
        {"Name", ""},
        {"", ""},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(pdf::readPdfName(text, 0), name) << text;
}

TEST(PdfTokens, LiteralStrings) {
    // A backslash is dropped and the character after it is kept, with no octal decoding: \101
    // gives "101", not "A". Balanced inner parentheses belong to the value. A string that is never
    // closed runs to the end of the text, and a hex string in angle brackets gives an empty value.
    const std::pair<std::string, std::string> cases[] = {
        {" (Art \\(front\\))", "Art (front)"},
        {"(a (nested) b) tail", "a (nested) b"},
        {"(octal \\101 kept)", "octal 101 kept"},
        {"(unterminated", "unterminated"},
        {"(end\\", "end\\"},
        {"<4142>", ""},
        {"", ""},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(pdf::readPdfLiteralString(text, 0), value) << text;
    // The value is cut at 256 bytes; here 44 of the 300 are dropped without an error.
    EXPECT_EQ(pdf::readPdfLiteralString("(" + std::string(300, 'x') + ")", 0).size(), 256u);
}

TEST(PdfTokens, Boxes) {
    // Coordinates are in points and sizes in millimetres, at 2.83464567 points to the millimetre:
    // 595.276 / 2.83464567 = 210.0.
    const PdfBox a4 = pdf::parsePdfBox(" [0 0 595.276 841.89]", 0);
    ASSERT_TRUE(a4.valid);
    EXPECT_DOUBLE_EQ(a4.x1, 595.276);
    EXPECT_NEAR(a4.widthMm, 210.0, 0.001);
    EXPECT_NEAR(a4.heightMm, 297.0, 0.001);
    // Corners may come in either order: x runs from 10 down to 0, yet the width is positive, 10
    // points or about 3.53 mm. A leading plus sign is accepted, and whatever follows the fourth
    // number is ignored.
    const PdfBox flipped = pdf::parsePdfBox("[+10 -5 0 20.5 junk]", 0);
    ASSERT_TRUE(flipped.valid);
    EXPECT_NEAR(flipped.widthMm, 10 / 2.83464567, 1e-9);
    // A box needs four finite numbers and a closing bracket. The last case has four good numbers,
    // but 300 spaces separate them from the bracket, which is too far for the reader.
    for (const std::string& bad :
         std::vector<std::string>{"[0 0 595]", "12 0 R", "[0 0 1 inf]", "[0 0 1 nan]", "[0 0 1",
                                  "[0 0 1 2" + std::string(300, ' ') + "]"})
        EXPECT_FALSE(pdf::parsePdfBox(bad, 0).valid) << bad;
}

TEST(PdfInspect, SizeAndHeaderEdges) {
    EXPECT_EQ(inspectPdfBytes("%PDF-1.4\n1234 6").message, "PDF 文件为空或损坏"); // 15 bytes
    // The header line takes 9 bytes, so seven more reach 16, the smallest size accepted. Nothing
    // else of a PDF has to be present for ok to be true.
    const PdfInspection sixteen = inspectPdfBytes("%PDF-1.4\n1234567");
    EXPECT_TRUE(sixteen.ok);
    EXPECT_EQ(sixteen.pdfVersion, "1.4");
    EXPECT_EQ(sixteen.fileBytes, 16);

    // The header may start at offset 1024 at the latest; one more leading space and the same bytes
    // are refused.
    EXPECT_TRUE(inspectPdfBytes(std::string(1024, ' ') + "%PDF-1.7\n").ok);
    EXPECT_EQ(inspectPdfBytes(std::string(1025, ' ') + "%PDF-1.7\n").message,
              "不是有效的 PDF 文件（缺少 %PDF- 文件头）");
    // The padding keeps this above the 16-byte minimum. A version without its minor digit does not
    // reject the file, it only leaves pdfVersion empty.
    const PdfInspection late = inspectPdfBytes(std::string(20, ' ') + "%PDF-1");
    EXPECT_TRUE(late.ok);
    EXPECT_EQ(late.pdfVersion, "");
}

TEST(PdfInspect, SpotNames) {
    const std::string name97(97, 'S');
    // The reserved names All and None are not reported, and the repeated PANTONE entry appears
    // once. In the literal with the control byte, the hex escape ends before the N because N is no
    // hex digit, so the byte really is 0x01.
    const PdfInspection r = inspectPdfBytes("%PDF-1.7\n[/Separation /PANTONE#20185#20C] [/Separation /All] "
                                            "[/Separation/None] [/Separation /PANTONE#20185#20C]"
                                            "[/Separation /Bad\x01Name] [/Separation /" +
                                            name97 + "]\n<< /CS [/Separation /" + std::string(98, 'T') +
                                            " /DeviceCMYK 3 0 R] >>");
    ASSERT_TRUE(r.ok);
    // The 97-byte name stands outside any dictionary and is dropped; the 98-byte one lies in a
    // dictionary window and stays; the control byte keeps its name out of the whole-file list.
    EXPECT_EQ(r.spotColors, (std::vector<std::string>{"PANTONE 185 C", std::string(98, 'T')}));
}

TEST(PdfInspect, PagesBoxesAndRotation) {
    // The second page has no space between /Type and /Page and still counts, while /Pages in the
    // third object must not be taken for a page although it begins with the same letters.
    const PdfInspection r = inspectPdfBytes(
        "%PDF-1.7\n1 0 obj << /Type /Page /MediaBox [0 0 595.276 841.89] /Rotate 90 >> endobj\n"
        "2 0 obj << /Type/Page /MediaBox [0 0 100] /CropBox 9 0 R /TrimBox [1 2 3 4] /Rotate -450 >> endobj\n"
        "3 0 obj << /Type /Pages /Count 7 >> endobj\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pages.size(), 2u);
    EXPECT_EQ(r.pageCount, 2); // page dictionaries win over /Count
    EXPECT_EQ(r.pages[0].pageNumber, 1);
    EXPECT_EQ(r.pages[0].rotationDeg, 90);
    EXPECT_TRUE(r.pages[0].mediaBox.valid);
    EXPECT_NEAR(r.pages[0].mediaBox.widthMm, 210, 1e-3);
    // Boxes that a page does not give stay invalid; they are not filled in from the MediaBox.
    EXPECT_FALSE(r.pages[0].trimBox.valid);
    EXPECT_FALSE(r.pages[0].bleedBox.valid);
    EXPECT_FALSE(r.pages[0].cropBox.valid);
    // The rotation is passed on as written and is not brought into 0 to 359, where -450 would be
    // 270.
    EXPECT_EQ(r.pages[1].rotationDeg, -450);
    EXPECT_FALSE(r.pages[1].mediaBox.valid); // three numbers
    EXPECT_FALSE(r.pages[1].cropBox.valid);  // indirect
    EXPECT_TRUE(r.pages[1].trimBox.valid);
}

// A page rewritten by an appended update counts once, also past the listed pages: a file of one
// page more than the list holds, whose first and last pages are written again after the original.
TEST(PdfInspect, RewrittenPagesCountOnceBeyondTheList) {
    const auto page = [](std::size_t number, const char* box) {
        return std::to_string(number) + " 0 obj << /Type /Page /MediaBox [" + box + "] >> endobj\n";
    };
    const std::size_t pages = kPdfMaxListedPages + 1;
    std::string bytes = "%PDF-1.7\n";
    // Page n is object n + 1, so the first page is object 2 and the last is object
    // kPdfMaxListedPages + 2, which is pages + 1.
    for (std::size_t n = 1; n <= pages; ++n)
        bytes += page(n + 1, "0 0 100 100");
    bytes += "trailer << /Size 9 >>\nstartxref\n9\n%%EOF\n";
    // Both rewritten pages reuse their object numbers. The last lies past the end of the list, so
    // its number has to be remembered even though the page is not listed; otherwise pageCount
    // would come out one too high.
    bytes += page(2, "0 0 200 200") + page(pages + 1, "0 0 300 300");
    bytes += "trailer << /Size 9 /Prev 9 >>\nstartxref\n99\n%%EOF\n";
    const PdfInspection r = inspectPdfBytes(bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pageCount, static_cast<std::int32_t>(pages));
    ASSERT_EQ(r.pages.size(), kPdfMaxListedPages);
    EXPECT_EQ(r.pages[0].pageNumber, 1);
    // The later copy wins but keeps the place of the first: page 1 now has the 200-point box.
    EXPECT_DOUBLE_EQ(r.pages[0].mediaBox.x1, 200);
    EXPECT_EQ(r.pages.back().pageNumber, static_cast<std::int32_t>(kPdfMaxListedPages));
}

TEST(PdfInspect, PageCountFromPagesNodes) {
    // Counts from 1 to 99999 are usable, as the two cases around the upper bound show; others give
    // 0, the same as no count at all. The last case shows that neither the dictionary brackets nor
    // /Type are needed.
    const std::pair<std::string, int> cases[] = {
        {"<< /Type /Pages /Kids [] /Count 12 >> << /Type /Pages /Count 3 >>", 12},
        {"<< /Type /Pages /Count 100000 >>", 0},
        {"<< /Type /Pages /Count 0 >>", 0},
        {"<< /Type /Pages" + std::string(600, ' ') + "/Count 5 >>", 0}, // beyond the 512-byte window
        {"/Pages /Count 99999", 99999},
    };
    for (const auto& [body, count] : cases) {
        const PdfInspection r = inspectPdfBytes("%PDF-1.5\n" + body);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.pageCount, count) << body;
    }
}

TEST(PdfInspect, Images) {
    const PdfInspection r =
        inspectPdfBytes("%PDF-1.7\n"
                        "<< /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceCMYK /BitsPerComponent 4 "
                        ">>stream\nxx<<\nendstream\n"
                        "<< /Subtype /Image /Width 0 /Height 20 /ColorSpace /DeviceRGB >> endobj\n"
                        "<< /Subtype /Image /Width 8 /Height 8 /ColorSpace 7 0 R >> endobj\n"
                        "<< /Subtype /Image /Width 8 /Height 9 >> endobj\n"
                        "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace [/ICCBased 5 0 R] >> endobj\n");
    // Without "endobj" or "stream" between them, dictionaries share one window: its first
    // "/Subtype" speaks for all of them.
    EXPECT_EQ(
        inspectPdfBytes("%PDF-1.7\n<< /Subtype /Image /Width 1 /Height 1 >> << /Subtype /Image /Width 2 "
                        "/Height 2 >>")
            .images.size(),
        1u);
    ASSERT_TRUE(r.ok);
    // Four of the five dictionaries remain because a width of 0 drops the second. Index 1 is
    // therefore the indirect colour space, reported as Unknown, index 2 the image without any
    // colour space, left empty and given 8 bits by default, and index 3 the array, named by its
    // first element.
    ASSERT_EQ(r.images.size(), 4u);
    EXPECT_EQ(r.images[0].colorSpace, "DeviceCMYK");
    EXPECT_EQ(r.images[0].bitsPerComponent, 4);
    EXPECT_EQ(r.images[1].colorSpace, "Unknown");
    EXPECT_EQ(r.images[2].colorSpace, "");
    EXPECT_EQ(r.images[2].bitsPerComponent, 8);
    EXPECT_EQ(r.images[3].colorSpace, "ICCBased");
}

TEST(PdfInspect, FlagsFontsAndLayers) {
    // The second layer's name is a hex string, which the literal reader turns into nothing, so
    // that layer is left out. The font nested in DescendantFonts is found as well, and names keep
    // their subset prefix while #20 becomes a space.
    const PdfInspection r = inspectPdfBytes(
        "%PDF-1.6\n<< /Type /OCG /Name (Cut \\(1\\)) >> << /Type /OCG /Name <FEFF0041> >>"
        "<< /Type /Font /BaseFont /ABCDEF+Noto#20Sans /DescendantFonts [<< /BaseFont /Zed >>] >>"
        "<< /Encrypt 4 0 R >> Illustrator /AIMetaData");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.layers, (std::vector<std::string>{"Cut (1)"}));
    EXPECT_EQ(r.fonts, (std::vector<std::string>{"ABCDEF+Noto Sans", "Zed"}));
    EXPECT_TRUE(r.encrypted);
    EXPECT_TRUE(r.hasIllustratorPrivateData);
    // The word Illustrator in the file is not enough to set the flag.
    EXPECT_FALSE(inspectPdfBytes("%PDF-1.6\nIllustrator only, no metadata key").hasIllustratorPrivateData);
}

// Files built to hurt a naive scanner: they finish in one pass, and the lists stay capped.
TEST(PdfInspect, HostileInputsAreBounded) {
    std::string manyPages = "%PDF-1.7\n";
    // These dictionaries carry no object numbers, so none can pass for a rewrite of another: all
    // of them are counted although the list stops at its limit.
    for (size_t i = 0; i < kPdfMaxListedPages + 500; ++i)
        manyPages += "<</Type/Page>>endobj";
    const PdfInspection pages = inspectPdfBytes(manyPages);
    EXPECT_EQ(pages.pages.size(), kPdfMaxListedPages);
    EXPECT_EQ(pages.pageCount, static_cast<int32_t>(kPdfMaxListedPages + 500));

    std::string manyFonts = "%PDF-1.7\n<<";
    // Every 300th name, starting with the first, closes the dictionary and opens the next, so the
    // limit has to hold across several dictionaries. Elsewhere the next slash ends the name.
    for (size_t i = 0; i < kPdfMaxNamesPerList + 50; ++i)
        manyFonts += "/BaseFont/F" + std::to_string(i) + (i % 300 == 0 ? " >> endobj <<" : "");
    EXPECT_EQ(inspectPdfBytes(manyFonts).fonts.size(), kPdfMaxNamesPerList);

    // Every "<<" without a "stream" or "endobj" ahead, and every "stream" without "endstream".
    const PdfInspection opens = inspectPdfBytes("%PDF-1.7\n" + std::string(8 << 20, '<'));
    EXPECT_TRUE(opens.ok);
    std::string streams = "%PDF-1.7\n";
    for (int i = 0; i < 400000; ++i)
        streams += "<<stream";
    EXPECT_TRUE(inspectPdfBytes(streams).ok);

    int asked = 0;
    // The callback says no when first asked and yes from the second time on, so this also requires
    // the scan to ask at least twice on such an input. The stopped flag lets a caller tell an
    // interrupted scan from an unusable file.
    const PdfInspection stopped = inspectPdfBytes(manyPages, [&] { return ++asked >= 2; });
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.stopped);
}

// Gives each test its own directory and removes it afterwards, whether or not the test passed.
class PdfFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // processes from sharing files.
        dir_ = fs::temp_directory_path() / ("tesk-pdf-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw when the removal fails, so cleanup cannot
        // turn a passing test into a failing one.
        fs::remove_all(dir_, ec);
    }
    fs::path path(const std::string& name) const { return dir_ / name; }
    // A missing tool fails the test instead of skipping it. The fatal failure returns from this
    // helper, not from the test that called it.
    static void requireTools(std::initializer_list<const char*> tools) {
        for (const char* t : tools)
            if (!haveTool(t)) GTEST_FAIL() << t << " is part of the build root and must be installed";
    }
    fs::path dir_;
};

// The inspector and qpdf read the same file the same way where the inspector can see the
// objects at all (outside object streams).
void expectAgreesWithQpdf(const PdfInspection& r, const QpdfView& q, const std::string& what) {
    // The ASSERT lines here end only this helper, and the size checks come before the loops
    // because those index both sides with one counter.
    ASSERT_TRUE(r.ok) << what << ": " << r.message;
    ASSERT_TRUE(q.ok) << what;
    EXPECT_EQ(r.pdfVersion, q.version) << what;
    EXPECT_EQ(r.pageCount, q.pageCount) << what;
    ASSERT_EQ(r.pages.size(), q.mediaBoxes.size()) << what;
    for (size_t i = 0; i < r.pages.size(); ++i) {
        const PdfBox& b = r.pages[i].mediaBox;
        // Indexing a json value that is not an array throws, so the type is asserted before the
        // coordinates are read in the order x0, y0, x1, y1.
        ASSERT_TRUE(q.mediaBoxes[i].is_array()) << what;
        EXPECT_NEAR(b.x0, q.mediaBoxes[i][0].get<double>(), 1e-6) << what;
        EXPECT_NEAR(b.y1, q.mediaBoxes[i][3].get<double>(), 1e-6) << what;
        EXPECT_NEAR(b.x1, q.mediaBoxes[i][2].get<double>(), 1e-6) << what;
    }
    EXPECT_EQ(r.fonts, sorted(q.fonts)) << what;
    EXPECT_EQ(r.spotColors, sorted(q.spots)) << what;
    EXPECT_EQ(r.layers, sorted(q.layers)) << what;
    ASSERT_EQ(r.images.size(), q.images.size()) << what;
    // Images are matched by position, so both readers must list them in the same order.
    for (size_t i = 0; i < r.images.size(); ++i) {
        EXPECT_EQ(r.images[i].widthPx, q.images[i].first) << what;
        EXPECT_EQ(r.images[i].heightPx, q.images[i].second) << what;
    }
}

TEST_F(PdfFiles, HandMadeAndQpdfRewrittenFilesAgreeWithQpdf) {
    requireTools({"qpdf"});
    const fs::path src = path("layered.pdf");
    writeAll(src, layeredPdf());
    const PdfInspection r = inspectPdfFile(src.string());
    expectAgreesWithQpdf(r, qpdfView(src), "hand-made");
    // Fixed values are checked besides the comparison, since two readers that were wrong in the
    // same way would still agree.
    EXPECT_EQ(r.layers, (std::vector<std::string>{"Art (front)", "Die Line"}));
    EXPECT_EQ(r.spotColors, (std::vector<std::string>{"PANTONE 185 C"}));
    ASSERT_EQ(r.pages.size(), 2u);
    EXPECT_EQ(r.pages[0].rotationDeg, 90);
    EXPECT_NEAR(r.pages[0].trimBox.widthMm, 204, 0.01);
    EXPECT_TRUE(r.pages[1].bleedBox.valid);
    EXPECT_EQ(r.images[0].colorSpace, "DeviceRGB");

    // None of these option sets may move dictionaries into object streams, where the scan cannot
    // see them. The preserve mode keeps the layout of the source, which the scan has just read in
    // full.
    for (const std::string& opts : std::vector<std::string>{
             "--qdf --object-streams=disable", "--object-streams=disable --compress-streams=y",
             "--object-streams=preserve --normalize-content=y"}) {
        const fs::path out = path("rewritten.pdf");
        ASSERT_TRUE(runCommand("qpdf " + opts + " '" + src.string() + "' '" + out.string() + "'")) << opts;
        expectAgreesWithQpdf(inspectPdfFile(out.string()), qpdfView(out), "qpdf " + opts);
    }
}

// With object and cross-reference streams every dictionary but the streams' own is compressed:
// the static scan sees no pages, fonts or layers, while a full reader does.
TEST_F(PdfFiles, ObjectStreamsHideTheirDictionaries) {
    requireTools({"qpdf"});
    const fs::path src = path("layered.pdf");
    const fs::path out = path("objstm.pdf");
    writeAll(src, layeredPdf());
    ASSERT_TRUE(runCommand("qpdf --object-streams=generate '" + src.string() + "' '" + out.string() + "'"));
    // Confirms that qpdf really wrote a cross-reference stream, without which the empty lists
    // expected below would say nothing about compressed dictionaries.
    ASSERT_NE(readAll(out).find("/XRef"), std::string::npos);
    const QpdfView q = qpdfView(out);
    EXPECT_EQ(q.pageCount, 2);
    EXPECT_EQ(q.layers.size(), 2u);
    const PdfInspection r = inspectPdfFile(out.string());
    // The scan still succeeds here, so a pageCount of 0 with ok set means that no page was
    // visible, not that the document has none.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pdfVersion, q.version);
    EXPECT_TRUE(r.pages.empty());
    EXPECT_EQ(r.pageCount, 0);
    EXPECT_TRUE(r.layers.empty());
    EXPECT_TRUE(r.fonts.empty());
    ASSERT_EQ(r.images.size(), 1u); // a stream's own dictionary stays outside
    EXPECT_EQ(r.images[0].widthPx, 4);

    const fs::path enc = path("encrypted.pdf");
    ASSERT_TRUE(runCommand("qpdf --encrypt user owner 256 -- '" + src.string() + "' '" + enc.string() + "'"));
    // The scan gets no password; it has to find the encryption entry in the part of the file that
    // stays readable.
    EXPECT_TRUE(inspectPdfFile(enc.string()).encrypted);
    EXPECT_FALSE(inspectPdfFile(src.string()).encrypted);
}

TEST_F(PdfFiles, GhostscriptFilesWithPageBoxesSpotsAndEmbeddedFonts) {
    requireTools({"gs", "ps2pdf", "qpdf"});
    const fs::path ps = path("job.ps");
    writeAll(ps, printJobPs(2));
    struct Case {
        std::string name, cmd;
    };
    // The pdfwrite call switches object and cross-reference streams off, which keeps the page and
    // font dictionaries visible to the scan.
    const Case cases[] = {
        {"ps2pdf.pdf", "ps2pdf -dPDFSETTINGS=/prepress"},
        {"pdfwrite.pdf", "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/prepress "
                         "-dWriteObjStms=false -dWriteXRefStm=false -o"},
    };
    for (const Case& c : cases) {
        const fs::path out = path(c.name);
        // The two tools take their arguments in opposite order: ps2pdf wants the input first,
        // while the -o that ends the gs command must be followed directly by the output.
        const std::string cmd = c.name == "ps2pdf.pdf"
                                    ? c.cmd + " '" + ps.string() + "' '" + out.string() + "'"
                                    : c.cmd + " '" + out.string() + "' '" + ps.string() + "'";
        ASSERT_TRUE(runCommand(cmd)) << cmd;
        const PdfInspection r = inspectPdfFile(out.string());
        expectAgreesWithQpdf(r, qpdfView(out), c.name);
        ASSERT_EQ(r.pages.size(), 3u) << c.name;
        EXPECT_NEAR(r.pages[0].trimBox.widthMm, 204, 0.01) << c.name;
        EXPECT_NEAR(r.pages[0].bleedBox.heightMm, 297, 0.01) << c.name;
        EXPECT_NEAR(r.pages[1].mediaBox.widthMm, 100, 0.01) << c.name;
        EXPECT_EQ(r.spotColors, (std::vector<std::string>{"PANTONE 185 C"})) << c.name;
        ASSERT_EQ(r.fonts.size(), 2u) << c.name;
        // A subset prefix is six letters and a plus sign, as in "ABCDEF+Noto Sans", which puts the
        // plus at index 6.
        for (const std::string& f : r.fonts)
            EXPECT_EQ(f[6], '+') << c.name << ": embedded subsets carry their prefix, " << f;
    }
}

TEST_F(PdfFiles, CairoFilesAgreeWithQpdfOutsideObjectStreams) {
    requireTools({"pdftocairo", "qpdf"});
    const fs::path src = path("layered.pdf");
    const fs::path out = path("cairo.pdf");
    writeAll(src, layeredPdf());
    ASSERT_TRUE(runCommand("pdftocairo -pdf '" + src.string() + "' '" + out.string() + "'"));
    // Whatever cairo packed into object streams, qpdf unpacks into a file the scan can read.
    const fs::path flat = path("cairo-flat.pdf");
    ASSERT_TRUE(runCommand("qpdf --object-streams=disable '" + out.string() + "' '" + flat.string() + "'"));
    const PdfInspection r = inspectPdfFile(flat.string());
    expectAgreesWithQpdf(r, qpdfView(flat), "cairo");
    EXPECT_EQ(r.pages.size(), 2u);
    ASSERT_EQ(r.fonts.size(), 1u);
    EXPECT_NE(r.fonts[0].find('+'), std::string::npos); // cairo embeds a subset
    EXPECT_FALSE(r.images.empty());
    // The cairo file is also scanned as it stands. Its page dictionaries may be packed away, so it
    // may show fewer pages than the unpacked copy but never more.
    const PdfInspection direct = inspectPdfFile(out.string());
    ASSERT_TRUE(direct.ok);
    EXPECT_EQ(direct.pdfVersion, r.pdfVersion);
    EXPECT_LE(direct.pages.size(), r.pages.size());
}

TEST_F(PdfFiles, DamagedFiles) {
    requireTools({"qpdf"});
    const std::string good = layeredPdf();
    const PdfInspection intact = inspectPdfBytes(good);

    // A broken cross-reference table changes nothing for a scan that never reads it.
    std::string brokenXref = good;
    // The search finds the table and not the "xref" inside "startxref", which comes later in the
    // file. The loop starts behind the five bytes of the keyword, leaves the last 30 bytes alone
    // and replaces digits one for one, so the length of the file does not change.
    const size_t x = brokenXref.find("xref\n");
    for (size_t i = x + 5; i < brokenXref.size() - 30; ++i)
        if (brokenXref[i] >= '0' && brokenXref[i] <= '9') brokenXref[i] = '9';
    const fs::path broken = path("broken-xref.pdf");
    writeAll(broken, brokenXref);
    const PdfInspection b = inspectPdfFile(broken.string());
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.pages.size(), intact.pages.size());
    EXPECT_EQ(b.layers, intact.layers);

    // Truncated: what stands before the cut is reported.
    const fs::path cut = path("truncated.pdf");
    // The cut falls just before object 4, so only what the first objects hold can be reported,
    // which includes one complete page.
    writeAll(cut, good.substr(0, good.find("4 0 obj")));
    const PdfInspection t = inspectPdfFile(cut.string());
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.pages.size(), 1u);
    EXPECT_TRUE(t.layers.empty());
    // Ten bytes are under the 16-byte minimum, so the size check answers although the header is
    // there.
    writeAll(cut, good.substr(0, 10));
    EXPECT_EQ(inspectPdfFile(cut.string()).message, "PDF 文件为空或损坏");
    // The 14 letters and 2000 dots push the header to offset 2014, past the 1024 at which it may
    // still start.
    writeAll(cut, "garbage before" + std::string(2000, '.') + good);
    EXPECT_EQ(inspectPdfFile(cut.string()).message, "不是有效的 PDF 文件（缺少 %PDF- 文件头）");

    // A page tree whose node lists itself as its own kid: no recursion, one pass.
    const std::string loop =
        buildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"});
    const fs::path loopFile = path("loop.pdf");
    writeAll(loopFile, loop);
    const PdfInspection l = inspectPdfFile(loopFile.string());
    ASSERT_TRUE(l.ok);
    // The node claims two pages, but the one page dictionary found decides the count.
    EXPECT_EQ(l.pageCount, 1);
    EXPECT_FALSE(runCommand("qpdf --check '" + loopFile.string() + "'")); // a full reader refuses it
}

TEST_F(PdfFiles, FileErrors) {
    EXPECT_EQ(inspectPdfFile(path("missing.pdf").string()).message, "PDF 文件不存在或不可读");
    // Opening a folder need not fail in the same way everywhere, so only a failure with some
    // message is required.
    const PdfInspection folder = inspectPdfFile(dir_.string());
    EXPECT_FALSE(folder.ok);
    EXPECT_FALSE(folder.message.empty());
    const fs::path big = path("big.pdf");
    writeAll(big, "%PDF-1.7\n");
    // The header is already in place, so the size, one byte over the limit, is the only reason to
    // refuse the file. Its length is still reported in fileBytes.
    fs::resize_file(big, kPdfMaxFileBytes + 1); // sparse: nothing is written
    const PdfInspection tooBig = inspectPdfFile(big.string());
    EXPECT_EQ(tooBig.message, "PDF 文件超过 128MB 静态解析上限");
    EXPECT_EQ(tooBig.fileBytes, static_cast<int64_t>(kPdfMaxFileBytes + 1));
    const fs::path chinese = path("印刷 文件.pdf");
    writeAll(chinese, layeredPdf());
    EXPECT_TRUE(inspectPdfFile(chinese.string()).ok);
}

// The script's view: the result's keys in their order, boxes as null or millimetres, errors.
TEST_F(PdfFiles, ScriptResult) {
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = JS_NewContext(rt);
    installGeomPdfApi(ctx);
    const fs::path file = path("layered.pdf");
    writeAll(file, layeredPdf());
    // Evaluates code and returns its value as text, or the text of the error it threw. JS_Eval
    // returns only a marker on failure; fetching the exception also clears it, so the next
    // evaluation starts without a pending error.
    const auto run = [&](const std::string& code) {
        JSValue v = JS_Eval(ctx, code.c_str(), code.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
        if (JS_IsException(v)) {
            JS_FreeValue(ctx, v);
            v = JS_GetException(ctx);
        }
        const char* s = JS_ToCString(ctx, v);
        // JS_ToCString gives null when the conversion itself throws, and a std::string must not be
        // built from null.
        std::string text = s ? s : "";
        JS_FreeCString(ctx, s);
        JS_FreeValue(ctx, v);
        return text;
    };
    // Dumping the path as json puts it in quotes and escapes it, which makes it a valid script
    // string. If inspect throws, the error text is not JSON and the parse throws in turn.
    const json r = json::parse(run("JSON.stringify(pdf.inspect(" + json(file.string()).dump() + "))"));
    // nlohmann sorts object keys, so the order is read on the engine's side.
    EXPECT_EQ(
        run("Object.keys(pdf.inspect(" + json(file.string()).dump() + ")).join()"),
        "ok,filePath,fileBytes,pdfVersion,encrypted,hasIllustratorPrivateData,pageCount,pages,spotColors,"
        "fonts,layers,images,imageCount");
    EXPECT_EQ(run("Object.keys(pdf.inspect(" + json(file.string()).dump() + ").pages[0].mediaBox).join()"),
              "widthMm,heightMm,x0Pt,y0Pt,x1Pt,y1Pt");
    // A box that is not valid reaches the script as null rather than as an object full of zeros.
    EXPECT_TRUE(r["pages"][0]["cropBox"].is_null());
    EXPECT_EQ(r["imageCount"], 1);
    EXPECT_EQ(r["pages"][0]["rotationDeg"], 90);
    EXPECT_EQ(run("pdf.inspect(" + json(path("none.pdf").string()).dump() + ")"),
              "Error: PDF 文件不存在或不可读");
    EXPECT_EQ(run("pdf.inspect('')"), "Error: PDF 文件路径不能为空");
    // The context goes before the runtime that owns it. All values must have been released by
    // then, which run does before it returns.
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
}

} // namespace
} // namespace tesk::geom
