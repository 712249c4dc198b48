// Gradients on paths by handle: fitted to the bounds, read back in the same vocabulary.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

// Writes gradients with doc.setItemGradient and checks them by reading them back with
// doc.readGradient, both called from script source against a simulated document. The fixture
// builds one rectangle and keeps its handle as text, so apply() and read() can splice it into the
// calls. Most tests go through apply() first and compare the Json that read() returns. Where only
// the readback is meant to fail, the fault is set after apply(), so that the write itself
// succeeds.
class Gradients : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The numbers are left, top, right, bottom with y growing upward, so the centre lies at
        // (50, 10).
        rect = build().rect(layerGroup(), 0, 20, 100, 0); // 100 x 20 mm
        h = std::to_string(handleOf(rect));
    }
    // The spec is pasted in as JavaScript source. The handle goes in bare here; other tests pass
    // an array of handles, and both forms are accepted.
    Json apply(const std::string& spec) {
        return value("return doc.setItemGradient(" + h + ", " + spec + ")");
    }
    // Empty opts leave the second argument out altogether, so the call without options is what
    // gets tested.
    Json read(const std::string& opts = "") {
        return value("return doc.readGradient(" + h + (opts.empty() ? "" : ", " + opts) + ")");
    }
    Id rect = 0;
    std::string h;
};

// The spec is a fragment of an object literal, put after the stops. Length and origin are the
// values expected on readback, in millimetres.
struct FitCase {
    const char* name;
    const char* spec;
    const char* type;
    double lengthMm;
    double originX, originY;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class GradientFit : public Gradients, public ::testing::WithParamInterface<FitCase> {};

TEST_P(GradientFit, FittedToTheBounds) {
    const FitCase& c = GetParam();
    const Json r = apply(std::string("{stops: [{gray: 0}, {gray: 100}], ") + c.spec + "}");
    // Comparing the whole reply also catches a key that is missing or added.
    EXPECT_EQ(r, (Json{{"ok", true}, {"updated", 1}, {"type", c.type}, {"stops", 2}}));
    const Json g = read();
    EXPECT_EQ(g["hasGradient"], true);
    EXPECT_EQ(g["type"], c.type);
    // The tolerance leaves room for a value rounded to hundredths of a millimetre.
    EXPECT_NEAR(g["lengthMm"].get<double>(), c.lengthMm, 0.011);
    EXPECT_NEAR(g["originMm"][0].get<double>(), c.originX, 0.011);
    EXPECT_NEAR(g["originMm"][1].get<double>(), c.originY, 0.011);
}

// At 0 degrees the ramp starts mid-left at (0, 10) and runs the 100 mm width; at 90 it starts at
// the bottom middle (50, 0) and runs the 20 mm height. A radial starts at the centre with half the
// width, 50. A zero length counts as not given. An origin that is no array becomes (0, 0), not the
// fitted (0, 10), while the length is still fitted. An unknown type word falls back to linear.
INSTANTIATE_TEST_SUITE_P(
    Specs, GradientFit,
    ::testing::Values(FitCase{"linearAcross", "angleDeg: 0", "linear", 100, 0, 10},
                      FitCase{"linearUpward", "angleDeg: 90", "linear", 20, 50, 0},
                      FitCase{"radialCentred", "type: 'radial'", "radial", 50, 50, 10},
                      FitCase{"zeroLengthIsFitted", "type: 'radial', lengthMm: 0", "radial", 50, 50, 10},
                      FitCase{"givenOriginAndLength", "originMm: [5, 6], lengthMm: 30", "linear", 30, 5, 6},
                      FitCase{"originNotAnArray", "originMm: 'here'", "linear", 100, 0, 0},
                      FitCase{"typeIsExact", "type: 'Radial'", "linear", 100, 0, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gradients, StopsRoundTrip) {
    // No stop names a ramp point, so the five are spread evenly, 100 / 4 = 25 apart. The last
    // entry, 7, is no object and still takes a place as a stop.
    apply("{stops: [{cmyk: [0, 100, 100, 0], midPoint: 5}, {cmyk: [0.5, 0, 0, 0], opacity: 0.5}, "
          "{rgb: [255, 128, 0], spot: 'Gold'}, {spot: 'Gold', tint: 40}, 7]}");
    const Json stops = read()["stops"];
    ASSERT_EQ(stops.size(), 5u);
    // The requested midPoint 5 comes back as 13, the lower bound. Stop 3, which names none, gets
    // 50.
    EXPECT_EQ(stops[0], (Json{{"rampPoint", 0},
                              {"midPoint", 13},
                              {"opacity", 1},
                              {"kind", "cmyk"},
                              {"cmyk", {0, 100, 100, 0}}}));
    // A cyan of 0.5 is taken as a fraction and reads back as 50 percent, while opacity stays a
    // fraction.
    EXPECT_EQ(stops[1]["cmyk"], (Json{50, 0, 0, 0}));
    EXPECT_EQ(stops[1]["rampPoint"], 25);
    EXPECT_EQ(stops[1]["opacity"], 0.5);
    // This stop names both rgb and a spot; rgb wins.
    EXPECT_EQ(stops[2]["kind"], "rgb");
    EXPECT_EQ(stops[2]["rgb"], (Json{255, 128, 0}));
    EXPECT_EQ(stops[3], (Json{{"rampPoint", 75},
                              {"midPoint", 50},
                              {"opacity", 1},
                              {"kind", "spot"},
                              {"spot", "Gold"},
                              {"tint", 40}}));
    // The bare 7 became a black stop, gray 0, at the end of the ramp.
    EXPECT_EQ(stops[4]["kind"], "gray");
    EXPECT_EQ(stops[4]["gray"], 0);
    EXPECT_EQ(stops[4]["rampPoint"], 100);
    EXPECT_NE(doc().findColorByName("Gold"), 0u); // created for the stop
}

TEST_F(Gradients, StrokeAndCompoundPaths) {
    apply("{target: 'stroke', stops: [{gray: 0}, {gray: 100}]}");
    EXPECT_EQ(read("{target: 'stroke'}")["hasGradient"], true);
    // Without a gradient the reply holds these two keys and no type, stops or geometry.
    EXPECT_EQ(read(), (Json{{"ok", true}, {"hasGradient", false}})); // the fill is still flat

    const Id c = build().compound(layerGroup());
    build().rect(c, 0, 10, 10, 0);
    build().rect(c, 2, 8, 8, 2);
    const std::string hc = std::to_string(handleOf(c));
    // The compound counts as one updated object, not as its two child paths.
    EXPECT_EQ(value("return doc.setItemGradient([" + hc + "], {stops: [{gray: 0}, {gray: 50}]}).updated"), 1);
    EXPECT_EQ(value("return doc.readGradient(" + hc + ").stops[1].gray"), 50);
}

TEST_F(Gradients, UnpaintedStrokeHasNoGradient) {
    // The fixture's rectangle has no stroke; a gradient fill does not count for the stroke.
    apply("{stops: [{gray: 0}, {gray: 100}]}");
    EXPECT_EQ(read("{target: 'stroke'}"), (Json{{"ok", true}, {"hasGradient", false}}));
    // Both reads fall back to the fill, which has the gradient applied above.
    EXPECT_EQ(read("{target: 'Stroke'}")["hasGradient"], true); // only the exact word reads the stroke
    EXPECT_EQ(read("'stroke'")["hasGradient"], true);           // a string is no options object
}

TEST_F(Gradients, HugeStopArraysStopAtTheSuitesIndexRange) {
    // A sparse array claiming two billion elements: every stop the suite can address is
    // written once, evenly spaced, and the run returns instead of walking the rest.
    const Json r = apply("{stops: new Array(2147483647)}");
    // 32767 is the largest signed 16-bit number. The reply gives the stops written, not the length
    // asked for.
    EXPECT_EQ(r["stops"], 32767);
    EXPECT_EQ(r["updated"], 1);
    // Three numbers are picked out in the script, so the full stop list need not travel back in
    // the reply.
    const Json last = value("const s = doc.readGradient(" + h +
                            ").stops; return [s.length, s[s.length - 1].rampPoint, s[1].rampPoint]");
    EXPECT_EQ(last[0], 32767);
    EXPECT_EQ(last[1], 100);
    EXPECT_NEAR(last[2].get<double>(), 0, 0.011); // 100 / 32766, rounded
}

// A stop the suite cannot read leaves a hole at its own index, also at the end.
class GradientStopHoles : public Gradients, public ::testing::WithParamInterface<int> {};

TEST_P(GradientStopHoles, StopsKeepTheirIndex) {
    const int refused = GetParam();
    apply("{stops: [{gray: 0}, {gray: 50}, {gray: 100}]}");
    // Set after the write, so only the readback meets it. With refused at 1, stop 1 is lost while
    // stops 0 and 2 still read.
    app().faults().failEntry(sdk::kGradientSuiteName, 7,
                             sim::EntryFailure{sdk::err::injected, refused, 1, 0});
    const Json stops = read()["stops"];
    // With the last stop refused no later entry stretches the array, so its length must be kept on
    // purpose. The assertion also guards the indexing below.
    ASSERT_EQ(stops.size(), 3u) << stops.dump();
    for (int i = 0; i < 3; ++i) {
        if (i == refused) {
            EXPECT_TRUE(stops[i].is_null()) << stops.dump();
        } else {
            EXPECT_EQ(stops[i]["gray"], i * 50) << stops.dump();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RefusedIndex, GradientStopHoles, ::testing::Values(0, 1, 2));

// A group is neither painted nor searched for paths: the rectangle inside it adds nothing to the
// count.
TEST_F(Gradients, OnlyPathsAreUpdated) {
    const Id g = build().group(layerGroup());
    build().rect(g, 0, 10, 10, 0);
    const std::string hg = std::to_string(handleOf(g));
    EXPECT_EQ(value("return doc.setItemGradient([" + hg + ", " + h + "], {stops: [{}, {}]}).updated"), 1);
    // Finding no path to paint is an ordinary reply with ok false, not an exception, and type and
    // stops are still reported. Reading a group does throw.
    EXPECT_EQ(value("return doc.setItemGradient([" + hg + "], {stops: [{}, {}]})"),
              (Json{{"ok", false}, {"updated", 0}, {"type", "linear"}, {"stops", 2}}));
    EXPECT_EQ(error("return doc.readGradient(" + hg + ")"), "Error: readGradient: 读取对象样式失败");
}

TEST_F(Gradients, Refusals) {
    EXPECT_EQ(error("return doc.readGradient()"), "TypeError: readGradient(id) requires an art id");
    // Handle 0 is refused as invalid, apart from 99999, which is well formed but unknown.
    EXPECT_EQ(error("return doc.readGradient(0)"), "Error: readGradient: 无效的对象句柄 id");
    EXPECT_EQ(error("return doc.readGradient(99999)"), "Error: readGradient: 对象句柄不存在或已失效");
    EXPECT_EQ(error("return doc.setItemGradient(" + h + ")"),
              "TypeError: setItemGradient(ids, spec) requires ids and gradient spec");
    EXPECT_EQ(error("return doc.setItemGradient(" + h + ", 'linear')"),
              "TypeError: setItemGradient(ids, spec) requires ids and gradient spec");
    // The stops are valid here, so the handle alone causes the refusal.
    EXPECT_EQ(error("return doc.setItemGradient([99999], {stops: [{}, {}]})"),
              "Error: setItemGradient: 未找到有效的目标句柄");
    EXPECT_EQ(error("return doc.setItemGradient(" + h + ", {stops: 'red'})"),
              "Error: setItemGradient: spec.stops 必须是至少包含 2 个色标的数组");
    EXPECT_EQ(error("return doc.setItemGradient(" + h + ", {stops: [{}]})"),
              "Error: setItemGradient: 渐变至少需要 2 个色标 (stops)");
    app().faults().failEntry("AI Gradient Suite", 0);
    EXPECT_EQ(error("return doc.setItemGradient(" + h + ", {stops: [{}, {}]})"),
              "Error: setItemGradient: 创建原生渐变对象失败");
    // Entry 0 was set to fail just above, yet the missing suite is what gets reported. The text is
    // the same for the math suite, which it does not name.
    app().faults().withholdSuite("AI Real Math Suite");
    EXPECT_EQ(error("return doc.setItemGradient(" + h + ", {stops: [{}, {}]})"),
              "Error: Illustrator AIGradientSuite / AIPathStyleSuite unavailable");
}

} // namespace
} // namespace tesk::doctest
