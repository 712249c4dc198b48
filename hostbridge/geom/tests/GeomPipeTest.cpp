// The geometry globals as scripts really meet them: the plug-in module loaded into the
// simulated Illustrator and runtime.eval sent through the real pipe.

#include "BridgeTestSupport.h"
#include "PdfTestFiles.h"

#include <gtest/gtest.h>
#include <tesk/ipc/JsonRpc.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

namespace tesk::geom {
namespace {

using nlohmann::json;

class GeomPipe : public ::testing::Test, protected bridge::test::BridgeTestHost {
protected:
    void SetUp() override {
        prepare("tesk-geom");
        std::string error;
        ASSERT_TRUE(load(&error)) << error;
        ASSERT_EQ(start(), 0);
        ASSERT_TRUE(connect(client_)) << pipeName_;
    }

    void TearDown() override { close(); }

    // One runtime.eval while this thread keeps the simulated main loop turning.
    json eval(const std::string& code, json params = json::object()) {
        params["code"] = code;
        const json r =
            sendOn(client_, ipc::makeRpcRequest(std::to_string(++nextId_), "runtime.eval", params));
        EXPECT_TRUE(r.contains("result")) << r.dump();
        return r.value("result", json());
    }

    int nextId_ = 0;
};

TEST_F(GeomPipe, WorksWithoutADocumentAndFreshOnEveryRun) {
    const json first = eval("const r = geom.offset([[0,0],[10,0],[10,10],[0,10]], 2, {joinType: 'miter'});"
                            "geom.offset = null; pdf.inspect = null;"
                            "return [r.ok, r.widthMm, r.contours[0].length, r.curves.length]");
    ASSERT_EQ(first["ok"], true) << first.dump();
    EXPECT_EQ(first["value"], json({true, 14, 4, 1}));
    // What one script did to the globals is gone in the next.
    const json second = eval("return [typeof geom.offset, typeof pdf.inspect, geom.offset.length]");
    EXPECT_EQ(second["value"], json({"function", "function", 3}));
}

TEST_F(GeomPipe, UsageErrorsFailTheRun) {
    const json reply = eval("return geom.dividePath()");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], "TypeError: geom.dividePath(anchorsOrPointsMm, opts?) requires path");
}

// An update appended to a PDF the way a program saves without rewriting the file: the changed
// objects, an xref section for them alone and a trailer pointing back at the previous one.
std::string withUpdate(const std::string& base, const std::vector<std::pair<int, std::string>>& objects) {
    const std::size_t sx = base.rfind("startxref\n");
    const std::string prev = base.substr(sx + 10, base.find('\n', sx + 10) - sx - 10);
    std::string out = base;
    std::string xref = "xref\n0 1\n0000000000 65535 f \n";
    int size = 0;
    for (const auto& [number, body] : objects) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", out.size());
        xref += std::to_string(number) + " 1\n" + line;
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        size = std::max(size, number + 1);
    }
    const std::size_t at = out.size();
    return out + xref + "trailer\n<< /Size " + std::to_string(std::max(size, 6)) + " /Root 1 0 R /Prev " +
           prev + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

// pdf.inspect through the pipe against what qpdf reads from the same file: a page written again
// by an update is one page, with the boxes of its last copy.
TEST_F(GeomPipe, PdfInspectCountsAPageRewrittenByAnUpdateOnce) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(geom::test::haveTool("qpdf")) << "qpdf is part of the build root and must be installed";
    const fs::path dir = fs::temp_directory_path() / ("tesk-pdf-update-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Scripts name files as Illustrator does on Windows: drive D is this test's folder.
    setenv("TESK_DRIVE_MAP", ("D=" + dir.string()).c_str(), 1);
    const std::string base = geom::test::buildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 283.465 283.465] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
    struct Case {
        std::string name, bytes;
        std::vector<double> widthsMm;
        std::vector<int> rotations;
    };
    const Case cases[] = {
        {"original", base, {210, 100}, {90, 0}},
        {"second page resized",
         withUpdate(base, {{4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 566.929 283.465] >>"}}),
         {210, 200},
         {90, 0}},
        {"both pages rotated, twice",
         withUpdate(withUpdate(base, {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] >>"},
                                      {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 283.465 283.465] "
                                          "/Rotate 270 >>"}}),
                    {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Rotate 180 >>"}}),
         {210, 100},
         {180, 270}},
        {"page added",
         withUpdate(base, {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] /Count 3 >>"},
                           {6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 283.465 566.929] >>"}}),
         {210, 100, 100},
         {90, 0, 0}},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / "update.pdf";
        geom::test::writeAll(file, c.bytes);
        const geom::test::QpdfView q = geom::test::qpdfView(file);
        ASSERT_TRUE(q.ok) << c.name;
        ASSERT_EQ(q.pageCount, static_cast<int>(c.widthsMm.size())) << c.name;
        const json reply = eval("return pdf.inspect('D:/update.pdf')");
        ASSERT_EQ(reply["ok"], true) << c.name << ": " << reply.dump();
        const json& v = reply["value"];
        EXPECT_EQ(v["pageCount"], q.pageCount) << c.name;
        ASSERT_EQ(v["pages"].size(), c.widthsMm.size()) << c.name;
        for (std::size_t i = 0; i < c.widthsMm.size(); ++i) {
            const json& page = v["pages"][i];
            EXPECT_EQ(page["pageNumber"], i + 1) << c.name;
            EXPECT_NEAR(page["mediaBox"]["widthMm"].get<double>(), c.widthsMm[i], 0.01)
                << c.name << " page " << i;
            EXPECT_NEAR(page["mediaBox"]["x1Pt"].get<double>(), q.mediaBoxes[i][2].get<double>(), 1e-6)
                << c.name << " page " << i;
            EXPECT_EQ(page["rotationDeg"], c.rotations[i]) << c.name << " page " << i;
        }
        EXPECT_EQ(v["fonts"], json({"Helvetica"})) << c.name;
    }
    unsetenv("TESK_DRIVE_MAP");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Spot inks named in DeviceN spaces as well as in Separation spaces, as print files hold them:
// a duotone image, a gradient from one ink to another, inks next to the process colours.
TEST_F(GeomPipe, PdfInspectListsTheSpotInksOfDeviceNSpaces) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(geom::test::haveTool("qpdf")) << "qpdf is part of the build root and must be installed";
    const fs::path dir = fs::temp_directory_path() / ("tesk-pdf-devicen-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setenv("TESK_DRIVE_MAP", ("D=" + dir.string()).c_str(), 1);
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>";
    struct Case {
        std::string name, colorSpaces;
        std::vector<std::string> spots;
    };
    const Case cases[] = {
        {"separation only", "/CS0 [/Separation /PANTONE#20185#20C /DeviceCMYK 4 0 R]", {"PANTONE 185 C"}},
        {"two inks",
         "/CS0 [/DeviceN [/PANTONE#20871#20C /Die#20Line] /DeviceCMYK 4 0 R]",
         {"Die Line", "PANTONE 871 C"}},
        {"inks beside process colours",
         "/CS0 [/DeviceN [ /Cyan /Magenta/Yellow /Black /Varnish ] /DeviceCMYK 4 0 R] "
         "/CS1 [/Separation /PANTONE#20185#20C /DeviceCMYK 4 0 R]",
         {"PANTONE 185 C", "Varnish"}},
        {"process colours only", "/CS0 [/DeviceN [/Cyan /Black] /DeviceCMYK 4 0 R]", {}},
        {"none", "/CS0 [/DeviceN [/None /All] /DeviceCMYK 4 0 R]", {}},
    };
    for (const Case& c : cases) {
        const std::string content = "/CS0 cs 1 scn 10 10 50 50 re f";
        const fs::path file = dir / "inks.pdf";
        geom::test::writeAll(
            file, geom::test::buildPdf(
                      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R "
                       "/Resources << /ColorSpace << " +
                           c.colorSpaces + " >> >> >>",
                       tint, geom::test::streamObject("", content)}));
        ASSERT_TRUE(geom::test::qpdfView(file).ok) << c.name;
        const json reply = eval("return pdf.inspect('D:/inks.pdf').spotColors");
        ASSERT_EQ(reply["ok"], true) << c.name << ": " << reply.dump();
        EXPECT_EQ(reply["value"], json(c.spots)) << c.name;
    }
    unsetenv("TESK_DRIVE_MAP");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST_F(GeomPipe, ResultsArePlainJson) {
    const json reply =
        eval("const pts = []; for (let i = 0; i < 72; i++) {"
             "  const a = i * Math.PI / 36; pts.push([5 * Math.cos(a), 5 * Math.sin(a)]); }"
             "return {fit: geom.fitBezier(pts, {toleranceMm: 0.05}),"
             "        samples: geom.dividePath(pts, {closed: true, count: 4}),"
             "        union: geom.boolean([[0,0],[4,0],[4,4],[0,4]], [[2,0],[6,0],[6,4],[2,4]])}");
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    const json& v = reply["value"];
    ASSERT_EQ(v["fit"].size(), 4u);
    EXPECT_EQ(v["fit"][0]["corner"], false);
    EXPECT_EQ(v["samples"].size(), 4u);
    EXPECT_DOUBLE_EQ(v["samples"][0]["x"].get<double>(), 5);
    // One outline from 0 to 6; the clipper keeps the collinear points where the squares met.
    ASSERT_EQ(v["union"].size(), 1u);
    double minX = 1e9, maxX = -1e9;
    for (const json& p : v["union"][0]) {
        minX = std::min(minX, p[0].get<double>());
        maxX = std::max(maxX, p[0].get<double>());
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 6);
}

TEST_F(GeomPipe, WatchdogStopsAScriptStuckInsideAConversion) {
    const json reply =
        eval("geom.measure([[0,0], [{valueOf() { for (;;) {} }}, 0], [1,1]]); return 'finished'",
             {{"timeoutMs", 300}});
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_EQ(reply["timedOut"], true) << reply.dump();
}

// Kernel calls whose own work lies outside the script's memory limit and the watchdog's reach:
// each is refused by its size before the kernel starts, or stops at the deadline (a clipper call
// that cannot be broken into is left to end on its own thread), and the host answers the next
// request.
struct KernelCase {
    const char* name;
    const char* code;
    const char* errorStart; // empty: the run ends as a time-out
    // The size bound must decide the refusals, not a slow machine's clock: their time-out is
    // only a failure guard.
    std::uint32_t timeoutMs = 20000;
};

void PrintTo(const KernelCase& c, std::ostream* os) {
    *os << c.name;
}

class GeomKernelBounds : public GeomPipe, public ::testing::WithParamInterface<KernelCase> {};

TEST_P(GeomKernelBounds, RefusedOrStoppedAndTheHostAnswersOn) {
    const KernelCase& c = GetParam();
    const std::string code =
        std::string("// a saw of 1000 teeth: every corner turns almost all the way round\n"
                    "const saw = [];\n"
                    "for (let i = 0; i < 1000; ++i) saw.push([i, 0], [i + 0.5, 50]);\n"
                    "// loops a kilometre wide between anchors a millimetre apart\n"
                    "const wild = [];\n"
                    "for (let i = 0; i < 5000; ++i)\n"
                    "  wild.push({p: [i, 0], in: [i - 1e6, 1e6], out: [i + 1e6, 1e6]});\n"
                    "// one ring of 20000 points, small in the script's memory however often it is named\n"
                    "const ring = [];\n"
                    "for (let i = 0; i < 20000; ++i) ring.push([Math.cos(i / 3183.1) * 50, Math.sin(i / "
                    "3183.1) * 50]);\n"
                    "// a path of endless length that costs the script nothing: every hole reads a point\n"
                    "const endless = [];\n"
                    "endless.length = 2147483647;\n"
                    "Object.setPrototypeOf(endless, new Proxy([], {get: () => [0, 0]}));\n"
                    "// 520 bars across 520 bars: 4160 points that cross in 270400 squares\n"
                    "const rows = [], cols = [];\n"
                    "for (let i = 0; i < 520; ++i) {\n"
                    "  rows.push([[0, 2 * i], [1040, 2 * i], [1040, 2 * i + 1], [0, 2 * i + 1]]);\n"
                    "  cols.push([[2 * i, 0], [2 * i + 1, 0], [2 * i + 1, 1040], [2 * i, 1040]]);\n"
                    "}\n") +
        c.code;
    const json r = eval(code, {{"timeoutMs", c.timeoutMs}});
    EXPECT_EQ(r.value("ok", true), false) << r.dump().substr(0, 300);
    if (*c.errorStart) {
        EXPECT_EQ(r.value("timedOut", true), false);
        EXPECT_EQ(r.value("error", "").rfind(c.errorStart, 0), 0u) << r.value("error", "");
    } else {
        EXPECT_EQ(r.value("timedOut", false), true) << r.value("error", "");
    }
    EXPECT_LT(r.value("elapsedMs", 1e9), c.timeoutMs + 4000.0); // a failure guard, not a timing
    EXPECT_EQ(eval("return geom.measure([[[0, 0], [2, 0], [2, 2]]]).contourCount")["value"], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeomKernelBounds,
    ::testing::Values(
        KernelCase{"offsetFarWithFineArcs",
                   "geom.offset([saw], 1e5, {arcToleranceMm: 0.01, toleranceMm: 0.005})",
                   "RangeError: geom.offset: 外扩轮廓的点数将超过上限"},
        KernelCase{"insetFarWithFineArcs", "geom.offset([saw], -1e5, {arcToleranceMm: 0.01})",
                   "RangeError: geom.offset: 外扩轮廓的点数将超过上限"},
        // The input is judged while it is read, before the kernel copies any of it.
        KernelCase{"booleanOfOnePathNamedOften", "geom.boolean(Array(60).fill(ring), [])",
                   "RangeError: geom.boolean: 两组多边形的点数合计超过上限"},
        KernelCase{"booleanOfBothSetsTogether",
                   "geom.boolean(Array(30).fill(ring), Array(30).fill(ring), 'intersection')",
                   "RangeError: geom.boolean: 两组多边形的点数合计超过上限"},
        KernelCase{"booleanOfAnEndlessPath", "geom.boolean(endless, [])",
                   "RangeError: geom.boolean: 两组多边形的点数合计超过上限"},
        KernelCase{"offsetOfOnePathNamedOften", "geom.offset(Array(60).fill(ring), 1)",
                   "RangeError: geom.offset: 输入多边形的点数超过上限"},
        KernelCase{"measureOfOnePathNamedOften", "geom.measure(Array(60).fill(ring))",
                   "RangeError: geom.measure: 输入多边形的点数超过上限"},
        KernelCase{"fitAnEndlessPath", "geom.fitBezier(endless)",
                   "RangeError: geom.fitBezier: 输入的点数超过上限"},
        KernelCase{"divideAnEndlessPath", "geom.dividePath(endless)",
                   "RangeError: geom.dividePath: 输入的锚点数超过上限"},
        KernelCase{"booleanCrossingInSquares", "geom.boolean(rows, cols, 'intersection')",
                   "RangeError: 布尔运算结果的点数超过上限"},
        KernelCase{"flattenWildCurves", "geom.measure([wild])", "RangeError: 路径展平后的点数超过上限"},
        KernelCase{"divideWildCurves", "geom.dividePath(wild, {count: 10})",
                   "RangeError: 路径展平后的点数超过上限"},
        KernelCase{"offsetsInALoop",
                   "const c = []; for (let i = 0; i < 720; ++i) c.push([Math.cos(i / 114.6) * 500, "
                   "Math.sin(i / 114.6) * 500]); for (;;) geom.offset([c], 3, {toleranceMm: 0.005})",
                   "", 300},
        // Points far closer together than the offset distance: the clipper's offset of such an
        // outline grows with the square of its points and cannot be broken into.
        KernelCase{"offsetDenseOutline",
                   "const d = []; for (let i = 0; i < 120000; ++i) d.push([Math.cos(i / 19098.6) * 50, "
                   "Math.sin(i / 19098.6) * 50]); geom.offset([d], 3)",
                   "", 300}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tesk::geom
