// tesk-ocr as the desktop program runs it: files in, one result file out, exit code 0, and its
// own failure codes for what it cannot read.

#include <gtest/gtest.h>

#include <cairo.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Gives a test its own temporary folder, through which everything passes between the test and the
// program. A test first writes selection.png and context.json there, then start launches the
// program on these paths, and finish waits for it and reads result.json back into an Outcome. The
// folder must outlive the process, because its destructor removes the whole tree. It is handed on
// by reference, since a copy's destructor would remove the same directory.
struct Folder {
    fs::path path;
    Folder() {
        char tmpl[] = "/tmp/tesk_ocr_test_XXXXXX";
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a string literal.
        path = ::mkdtemp(tmpl);
    }
    ~Folder() {
        // With an error_code, remove_all reports failure without throwing; an exception leaving a
        // destructor would end the test process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void writeFile(const fs::path& p, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a program is started on it. Empty text still creates a file of zero bytes.
    std::ofstream(p, std::ios::binary) << text;
}

// A line of text drawn in a real font, black on white, and the boxes of its glyphs.
json drawLine(const fs::path& png, const std::string& text, double size) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 200);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    json glyphs = json::array();
    double x = 40;
    // Goes byte by byte, so the text has to be ASCII; a multi-byte UTF-8 character would be split.
    for (char c : text) {
        const char one[2] = {c, 0};
        cairo_text_extents_t te;
        cairo_text_extents(cr, one, &te);
        // A space has no ink and gets no box, but x still advances past it: "SALE 50 OFF" yields 9
        // boxes. Bearings are relative to the pen on baseline 120, with y growing downward: at x
        // 40, bearings 5 and -47 with a 30 by 47 extent give the box 45, 73, 75, 120.
        if (c != ' ')
            glyphs.push_back({x + te.x_bearing, 120 + te.y_bearing, x + te.x_bearing + te.width,
                              120 + te.y_bearing + te.height});
        cairo_move_to(cr, x, 120);
        cairo_show_text(cr, one);
        x += te.x_advance;
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
    return glyphs;
}

struct Outcome {
    int exitCode = -1;
    bool resultWritten = false;
    json result;
};

pid_t start(const Folder& f, const std::vector<std::string>& extraEnv = {}) {
    const pid_t pid = ::fork();
    // execl returns only when it fails. _exit(127) then ends the child at once, so it neither
    // carries on as a second test runner nor flushes buffers copied from the parent.
    if (pid == 0) {
        // putenv keeps the pointer itself, which stays valid here until execl. Only the child's
        // environment changes, so one case's settings don't reach the next.
        for (const std::string& e : extraEnv)
            ::putenv(const_cast<char*>(e.c_str()));
        const std::string in = (f.path / "selection.png").string(), out = (f.path / "result.json").string(),
                          ctx = (f.path / "context.json").string(), cache = (f.path / "cache").string();
        ::execl(TESK_OCR_PROGRAM, TESK_OCR_PROGRAM, "--input", in.c_str(), "--output", out.c_str(),
                "--context", ctx.c_str(), "--font-cache", cache.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

Outcome finish(const Folder& f, pid_t pid) {
    Outcome r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A process ended by a signal has no exit status and is reported as -1; a program that could
    // not be executed shows up as 127.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(f.path / "result.json");
    r.resultWritten = bool(in);
    // Parsing without exceptions turns malformed JSON into a discarded value, which is not an
    // object. Without a file the result stays null.
    if (in) r.result = json::parse(in, nullptr, false);
    return r;
}

Outcome run(const Folder& f, const std::vector<std::string>& env = {}) {
    return finish(f, start(f, env));
}

} // namespace

TEST(OcrProgram, FailuresAreResultsWithTheirOwnCodes) {
    struct Case {
        const char* name;
        std::string picture; // "" draws a real line
        std::string context;
        bool emptyLanguages;
        const char* code;
    };
    const std::string goodContext = R"({"mode":"image","quality":"balanced","fonts":[]})";
    const std::vector<Case> cases = {
        {"not a png", "GIF89a this is not a picture", goodContext, false, "INPUT_NOT_PNG"},
        {"empty file", std::string(), goodContext, false, "INPUT_EMPTY"},
        {"broken context", "", R"({"mode":"outline","glyphs":)", false, "CONTEXT_INVALID"},
        {"context without mode", "", R"({"quality":"fast"})", false, "CONTEXT_INVALID"},
        {"empty language folder", "", goodContext, true, "LANGUAGE_DATA_MISSING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        // An empty picture normally means "draw a line", so this case is recognised by its name;
        // the string here must match the one in the table.
        if (std::string(c.name) == "empty file")
            writeFile(f.path / "selection.png", "");
        else if (c.picture.empty())
            drawLine(f.path / "selection.png", "SALE 50", 48);
        else
            writeFile(f.path / "selection.png", c.picture);
        writeFile(f.path / "context.json", c.context);
        fs::create_directory(f.path / "langs");
        const Outcome r = run(
            f, c.emptyLanguages ? std::vector<std::string>{"TESK_OCR_TESSDATA=" + (f.path / "langs").string()}
                                : std::vector<std::string>{});
        EXPECT_EQ(r.exitCode, 0);
        // value() throws on anything but an object, so this check comes first. Being an ASSERT, it
        // also ends the remaining cases.
        ASSERT_TRUE(r.result.is_object());
        // The default is the opposite of what is expected, so a result lacking "ok" fails as well.
        EXPECT_EQ(r.result.value("ok", true), false);
        EXPECT_EQ(r.result.value("code", ""), c.code);
    }
}

TEST(OcrProgram, ABlankPictureIsEmpty) {
    Folder f;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (f.path / "selection.png").c_str());
    cairo_surface_destroy(s);
    writeFile(f.path / "context.json", R"({"mode":"image","quality":"fast","fonts":[]})");
    const Outcome r = run(f);
    EXPECT_EQ(r.exitCode, 0);
    // A valid PNG without any ink gets the same code as a file of zero bytes.
    EXPECT_EQ(r.result.value("code", ""), "INPUT_EMPTY");
}

TEST(OcrProgram, OutlineLineIsReadFromItsGlyphBoxesAndItsFontNamed) {
    Folder f;
    const json glyphs = drawLine(f.path / "selection.png", "SALE 50 OFF", 64);
    // Filled boxes stand in for outlines: the reading comes from the picture, the shapes only
    // weigh the fonts.
    writeFile(f.path / "context.json", json{{"mode", "outline"},
                                            {"quality", "balanced"},
                                            {"fonts", {"DejaVuSerif", "DejaVuSans", "NotoSansCJKsc-Regular"}},
                                            {"glyphs", glyphs},
                                            {"shapes", json::array()},
                                            {"fontDirectories", json::array()}}
                                           .dump());
    const Outcome r = run(f);
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_TRUE(r.result.value("ok", false)) << r.result.dump();
    const json& data = r.result["data"];
    // 900 is the width of the canvas made by drawLine.
    EXPECT_EQ(data.value("width", 0), 900);
    ASSERT_EQ(data["lines"].size(), 1u) << data.dump();
    const json& line = data["lines"][0];
    // The spaces are expected in the text although no glyph box was passed for them.
    EXPECT_EQ(line.value("text", ""), "SALE 50 OFF");
    EXPECT_GT(line.value("score", 0.0), 0.6);
    ASSERT_EQ(line["polygon"].size(), 4u);
    ASSERT_EQ(line["inkRect"].size(), 4u);
    // The ink has to begin at the left edge of the first glyph's box, which is 40 plus the bearing
    // of the S.
    EXPECT_NEAR(line["inkRect"][0].get<double>(), glyphs[0][0].get<double>(), 0.01);
}

TEST(OcrProgram, KilledRunLeavesNoResultFile) {
    Folder f;
    drawLine(f.path / "selection.png", "KILL ME NOW 123", 48);
    writeFile(f.path / "context.json", R"({"mode":"image","quality":"accurate","fonts":[]})");
    // Uses start instead of run, because the pid is needed before anything waits. Until finish
    // reaps the child, its pid can't be reused, so the signal can't hit another process.
    const pid_t pid = start(f);
    // The kill lands at whatever point the run has reached; either way no half file is there.
    ::kill(pid, SIGKILL);
    const Outcome r = finish(f, pid);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_FALSE(r.resultWritten);
    // rfind from position 0 matches only a prefix, so a leftover such as "result.json.tmp" would
    // fail the test too.
    for (const auto& e : fs::directory_iterator(f.path))
        EXPECT_EQ(e.path().filename().string().rfind("result.json", 0), std::string::npos) << e.path();
}
