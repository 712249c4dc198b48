// Natives that walk an array the script hands them stop at the script's time-out. A sparse
// array's `length` costs the script nothing, and the watchdog's interrupt never runs inside a
// native, so without the natives' own deadline checks these runs would hold Illustrator's main
// thread for seconds (10^8) or minutes (2^31 - 1).
#include "BridgeFixture.h"

namespace tesk::bridge::test {
namespace {

constexpr std::uint32_t kLimitMs = 300;
// Far above the limit, far below what the walks take unchecked: this bounds, it does not time.
constexpr double kGenerousBoundMs = kLimitMs + 4000.0;

struct DeadlineCase {
    const char* name;
    // `a` is the huge sparse array, `p` the id of a path the run drew, `slowHoles(a)` gives the
    // array a prototype chain so deep that every hole takes long to read.
    const char* call;
};

void PrintTo(const DeadlineCase& c, std::ostream* os) {
    *os << c.name;
}

struct Length {
    const char* name;
    const char* value;
};

void PrintTo(const Length& l, std::ostream* os) {
    *os << l.name;
}

class NativeDeadline : public BridgeFixture,
                       public ::testing::WithParamInterface<std::tuple<DeadlineCase, Length>> {
protected:
    void beforeStartup(sim::Application& app) override { app.newDocument("deadline.ai"); }
};

TEST_P(NativeDeadline, HugeSparseArrayEndsAsATimeOut) {
    const auto& [c, length] = GetParam();
    const std::string code =
        std::string("function slowHoles(a) {\n"
                    "  let proto = Array.prototype;\n"
                    "  for (let i = 0; i < 2000; ++i) proto = Object.create(proto);\n"
                    "  Object.setPrototypeOf(a, proto);\n"
                    "}\n"
                    "const p = doc.addPath([[0, 0], [10, 0], [10, 10]], {closed: true}).id;\n"
                    "const a = []; a.length = ") +
        length.value + ";\n" + c.call + ";\nreturn 'finished';";
    const json reply = call("runtime.eval", {{"code", code}, {"timeoutMs", kLimitMs}});
    ASSERT_TRUE(reply.contains("result")) << reply.dump().substr(0, 400);
    const json& r = reply["result"];
    EXPECT_EQ(r.value("ok", true), false) << r.dump().substr(0, 400);
    EXPECT_EQ(r.value("timedOut", false), true) << r.dump().substr(0, 400);
    EXPECT_EQ(r.value("error", ""), "Script execution timed out after 300 ms (watchdog interrupted)");
    EXPECT_LT(r.value("elapsedMs", 1e9), kGenerousBoundMs);
    EXPECT_EQ(r.value("rolledBack", false), true); // the path the run drew is gone again
    EXPECT_EQ(doc().state().topLayers.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Natives, NativeDeadline,
    ::testing::Combine(
        // doc.addPath reads no more points than a path holds, so it ends at once (its own test).
        ::testing::Values(DeadlineCase{"duplicateItems", "doc.duplicateItems(a)"},
                          DeadlineCase{"insertRelative", "doc.insertRelative(a, p, 'above')"},
                          DeadlineCase{"createClipGroup", "doc.createClipGroup(p, a)"},
                          DeadlineCase{"addMirrorBleed", "doc.addMirrorBleed({ids: a})"},
                          DeadlineCase{"applyPathfinder", "doc.applyPathfinder(a, 'unite')"},
                          DeadlineCase{"setItemGradient", "doc.setItemGradient(a, {stops: []})"},
                          DeadlineCase{"geomBooleanFirst", "geom.boolean(a, [])"},
                          DeadlineCase{"geomBooleanInnerPath",
                                       "geom.boolean([[[0, 0], [1, 0], [1, 1]]], [a])"},
                          DeadlineCase{"geomOffset", "geom.offset(a, 1)"},
                          DeadlineCase{"geomFitBezier", "geom.fitBezier(a)"},
                          DeadlineCase{"geomDividePath", "geom.dividePath(a)"},
                          DeadlineCase{"geomMeasure", "geom.measure([{points: a}])"},
                          DeadlineCase{"uiOverlaySet", "ui.overlay.set('huge', {items: a})"},
                          DeadlineCase{"uiControlBarMount", "ui.controlBar.mount({id: 'huge', fields: a})"},
                          // The console's own walk ends at the log's size cap, so only slow holes
                          // make it outlast the limit.
                          DeadlineCase{"consoleLog", "slowHoles(a); console.log('huge', a)"},
                          DeadlineCase{"consoleLogNested", "slowHoles(a); console.log([[a]])"}),
        ::testing::Values(Length{"1e8", "100000000"}, Length{"2pow31minus1", "2147483647"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
} // namespace tesk::bridge::test
