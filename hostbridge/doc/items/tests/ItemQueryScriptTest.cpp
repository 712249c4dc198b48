// Finding items and describing them: descriptor keys and measures, the walk's descent switches
// and filters, and the paint objects read back from styles.
#include "DocBridgeHarness.h"

#include <algorithm>

namespace tesk::doctest {
namespace {

using Queries = DocTest;

// Takes the paint by value, so the fill passed in is kept and only the stroke is set. The width is
// in points: 2 reads back as strokeWidthPt 2, while 2 * kPt gives a stroke 2 mm wide.
Paint stroked(Paint p, const sdk::Color& c, double width) {
    p.stroke = true;
    p.strokeColor = c;
    p.strokeWidth = width;
    return p;
}

// Components are fractions from 0 to 1, and the kind has to agree with the member of value that is
// filled in.
sdk::Color rgb(double r, double g, double b) {
    sdk::Color c{};
    c.kind = sdk::color_kind::rgb;
    c.value.rgb = sdk::RgbColor{r, g, b};
    return c;
}

// Keeps the order of the result, so comparisons with it check the walk order too. An item without
// a name key becomes "?" instead of being dropped, which keeps the count honest.
std::vector<std::string> names(const Json& items) {
    std::vector<std::string> out;
    for (const Json& i : items)
        out.push_back(i.value("name", std::string("?")));
    return out;
}

// The box is given as left, top, right, bottom in millimetres with y growing upwards, so 10, 30,
// 40, 10 is 30 wide and 20 high. The 2 pt stroke must not show in these figures, because the
// default bounds leave strokes out.
TEST_F(Queries, DescriptorCarriesEveryKeyInOrderWithMeasures) {
    const Id r =
        build().rect(layerGroup(), 10, 30, 40, 10, stroked(processFill(0.1, 0, 0, 0.2), rgb(1, 0, 0), 2));
    build().setName(r, "box");
    const Json items = value("return doc.queryItems()");
    ASSERT_EQ(items.size(), 1u);
    const Json& d = items[0];
    // Object.keys returns string keys in the order they were created, so this pins the order as
    // well as the set: a new descriptor key has to be added here at its exact place. The
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(value("return Object.keys(doc.queryItems()[0])"), (Json{"id",
                                                                      "parentId",
                                                                      "index",
                                                                      "type",
                                                                      "name",
                                                                      "layer",
                                                                      "leftMm",
                                                                      "topMm",
                                                                      "rightMm",
                                                                      "bottomMm",
                                                                      "widthMm",
                                                                      "heightMm",
                                                                      "hidden",
                                                                      "locked",
                                                                      "selected",
                                                                      "isGuide",
                                                                      "isClippingMask",
                                                                      "isClipGroup",
                                                                      "opacity",
                                                                      "lengthMm",
                                                                      "areaMm2",
                                                                      "fillKind",
                                                                      "strokeKind",
                                                                      "strokeWidthPt",
                                                                      "fillOverprint",
                                                                      "strokeOverprint"}));
    EXPECT_GT(d["id"].get<int>(), 0);
    // Art lying directly in a layer reports 0 here, not a handle to the layer's own group.
    EXPECT_EQ(d["parentId"], 0);
    EXPECT_EQ(d["type"], "path");
    EXPECT_EQ(d["name"], "box");
    EXPECT_EQ(d["layer"], "Layer 1");
    EXPECT_NEAR(d["leftMm"].get<double>(), 10, 1e-6);
    EXPECT_NEAR(d["topMm"].get<double>(), 30, 1e-6);
    EXPECT_NEAR(d["widthMm"].get<double>(), 30, 1e-6);
    EXPECT_NEAR(d["heightMm"].get<double>(), 20, 1e-6);
    // The outline is 2 * (30 + 20) = 100 mm long and encloses 30 * 20 = 600 square millimetres.
    EXPECT_NEAR(d["lengthMm"].get<double>(), 100, 1e-6);
    EXPECT_NEAR(d["areaMm2"].get<double>(), 600, 1e-6);
    EXPECT_EQ(d["opacity"], 100);
    EXPECT_EQ(d["fillKind"], "cmyk");
    EXPECT_EQ(d["strokeKind"], "rgb");
    EXPECT_EQ(d["strokeWidthPt"], 2);
    EXPECT_EQ(d["fillOverprint"], false);
}

// Each mode yields two widths, first the clip group and then the plain box. A stroke 2 mm wide
// adds 1 mm on either side, so the box grows from 10 to 12 in visible mode only. The clip group
// stays at 10 throughout, although its content is 25 mm wide, because that content is cut at the
// clipping path.
TEST_F(Queries, BoundsModesMeasureStrokesAndClippedContent) {
    const Id g = build().clipGroup(layerGroup(), 0, 10, 10, 0);
    build().rect(g, -5, 20, 20, -5, stroked(Paint{}, rgb(0, 0, 0), 2 * kPt));
    build().rect(layerGroup(), 50, 10, 60, 0, stroked(Paint{}, rgb(0, 0, 0), 2 * kPt));
    // Rounding to a thousandth of a millimetre removes conversion noise, so whole numbers can be
    // compared exactly. The upper-case 'VISIBLE' shows that mode names are accepted in either
    // case.
    const Json r = value(R"(
        const w = m => doc.queryItems({boundsMode: m}).map(d => Math.round(d.widthMm * 1000) / 1000);
        return [w('clipAware'), w('VISIBLE'), w('geometric')];)");
    // Clip-aware and geometric: the clipping path, no strokes; visible: strokes included.
    EXPECT_EQ(r, (Json{{10, 10}, {10, 12}, {10, 10}}));
}

// The outer square runs one way round and the inner 6 by 6 square the other, so the area is the
// difference, 100 - 36 = 64, while the lengths of both outlines add up to 64 as well.
TEST_F(Queries, CompoundPathReportsTheRingArea) {
    const Id c = build().compound(layerGroup());
    build().polygon(c, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    build().polygon(c, {{2, 2}, {2, 8}, {8, 8}, {8, 2}}, true); // the other winding: a hole
    const Json d = value("return doc.queryItems()[0]");
    EXPECT_EQ(d["type"], "compoundPath");
    EXPECT_NEAR(d["areaMm2"].get<double>(), 100 - 36, 1e-6);
    EXPECT_NEAR(d["lengthMm"].get<double>(), 40 + 24, 1e-6);
    EXPECT_FALSE(d.contains("fillKind")); // style keys belong to paths only
}

// A document with every kind of nesting the walk must tell apart.
class QueryWalk : public DocTest {
protected:
    // Creation order is the order the walk reports, and the cases below list names in that order,
    // so moving or inserting art here changes their expected results. The base SetUp has to run
    // first because the layer group comes from its document.
    void SetUp() override {
        DocTest::SetUp();
        const Id lg = layerGroup();
        name(build().rect(lg, 0, 10, 10, 0), "top");
        const Id g = build().group(lg);
        name(g, "group");
        name(build().rect(g, 0, 10, 10, 0), "inG1");
        const Id inner = build().group(g);
        name(inner, "inner");
        name(build().rect(inner, 0, 10, 10, 0), "inInner");
        const Id c = build().compound(lg);
        name(c, "compound");
        name(build().rect(c, 0, 10, 10, 0), "member");
        const Id clip = build().clipGroup(lg, 0, 10, 10, 0);
        name(clip, "clip");
        // The clip group is created with its clipping path as first child, so the path is named
        // through the group and comes before "clipped" in the results.
        name(doc().findArt(clip)->children.front(), "clipPath");
        name(build().rect(clip, 2, 8, 8, 2), "clipped");
        // At 30 mm wide this would pass minWidthMm: 20 as well, so the sizeFilter case also
        // depends on hidden art being skipped by default.
        const Id hidden = build().rect(lg, 0, 30, 30, 0);
        name(hidden, "hidden");
        build().setHidden(hidden, true);
        name(build().boxArt(lg, sdk::art_type::placed, 0, 40, 40, 0), "photo");
        // The guide is built and marked while its layer is still editable; the layer is locked as
        // the last step.
        const Id locked = build().addLayer("Locked");
        const Id guide = build().rect(doc().findLayer(locked)->artGroup, 0, 10, 10, 0);
        name(guide, "guide");
        doc().setGuide(guide, true);
        doc().setLayerEditable(locked, false);
    }
    void name(Id art, const std::string& n) { build().setName(art, n); }
};

// The label becomes part of the test name, so it must be unique and made of letters, digits or
// underscores. The options are JavaScript source, not JSON, which allows undefined and NaN.
struct WalkCase {
    const char* label;
    const char* options;
    std::vector<std::string> expected;
};

class QueryWalkCases : public QueryWalk, public ::testing::WithParamInterface<WalkCase> {};

// The options text is pasted between the call's brackets, so an empty string calls queryItems with
// no argument at all. Comparing whole vectors makes a missing, extra, repeated or misplaced item
// fail.
TEST_P(QueryWalkCases, FindsExactlyThese) {
    const WalkCase& c = GetParam();
    EXPECT_EQ(names(value(std::string("return doc.queryItems(") + c.options + ")")), c.expected);
}

// A type filter opens nested art just as recursive does, and 'PATH' works like 'path'.
// groupPenetrate lists a group's contents in place of the group but keeps a compound path whole;
// maskPenetrate: false keeps clip groups whole too. With type 'group' the groups themselves are
// listed, clip groups included. guidesOnly reaches into the locked layer without includeLocked,
// yet with recursive: false the list equals the default one. Bounds of null, undefined or NaN
// filter nothing, and a limit of 0 is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Options, QueryWalkCases,
    ::testing::Values(
        WalkCase{"defaults", "", {"top", "group", "compound", "clip", "photo"}},
        WalkCase{"notAnObject", "42", {"top", "group", "compound", "clip", "photo"}},
        WalkCase{"typePathRecurses",
                 "{type: 'PATH'}",
                 {"top", "inG1", "inInner", "member", "clipPath", "clipped"}},
        WalkCase{"groupsAtEveryLevel", "{type: 'group', groupPenetrate: true}", {"group", "inner", "clip"}},
        WalkCase{"leavesThroughGroupsAndMasks",
                 "{groupPenetrate: true}",
                 {"top", "inG1", "inInner", "compound", "clipPath", "clipped", "photo"}},
        WalkCase{"clipGroupsKeptWhole",
                 "{groupPenetrate: true, maskPenetrate: false}",
                 {"top", "inG1", "inInner", "compound", "clip", "photo"}},
        WalkCase{"recursiveAlone",
                 "{recursive: true}",
                 {"top", "group", "inG1", "inner", "inInner", "compound", "member", "clip", "clipPath",
                  "clipped", "photo"}},
        WalkCase{"guidesInLockedLayers", "{guidesOnly: true}", {"guide"}},
        WalkCase{"guidesWithoutRecursion",
                 "{guidesOnly: true, recursive: false}",
                 {"top", "group", "compound", "clip", "photo"}},
        WalkCase{"images", "{imagesOnly: true}", {"photo"}},
        WalkCase{
            "hiddenKept", "{includeHidden: true}", {"top", "group", "compound", "clip", "hidden", "photo"}},
        WalkCase{"layerFilter", "{layer: 'Locked', includeLocked: true}", {"guide"}},
        WalkCase{"layerIsCaseSensitive", "{layer: 'locked', includeLocked: true}", {}},
        WalkCase{"nameContains", "{nameContains: 'in', type: 'path'}", {"inG1", "inInner"}},
        WalkCase{"sizeFilter", "{minWidthMm: 20}", {"photo"}},
        WalkCase{"sizeBoundsOnlyWhenPresent",
                 "{maxWidthMm: null, minWidthMm: undefined}",
                 {"top", "group", "compound", "clip", "photo"}},
        WalkCase{
            "nonFiniteBoundIsItsDefault", "{maxWidthMm: NaN}", {"top", "group", "compound", "clip", "photo"}},
        WalkCase{"limitBelowOneGivesOne", "{limit: 0}", {"top"}},
        WalkCase{"limitAsText", "{limit: '2'}", {"top", "group"}},
        WalkCase{"missingSpotColour", "{spotColor: 'Nope'}", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The second child of the layer group is "group" from SetUp. Only it is selected, so the leaves
// are found by descending from the selection, not by being selected themselves.
TEST_F(QueryWalk, SelectionStartsTheWalkAndIndexNumbersTheResult) {
    const Id g = doc().state().art.at(layerGroup()).children.at(1);
    select({g});
    EXPECT_EQ(names(value("return doc.queryItems({selectedOnly: true})")),
              (std::vector<std::string>{"group"}));
    const Json leaves = value("return doc.queryItems({selectedOnly: true, type: 'path'})");
    EXPECT_EQ(names(leaves), (std::vector<std::string>{"inG1", "inInner"}));
    // Both leaves are the first child of their own parent, so the 1 on the second can only be its
    // position in the result.
    EXPECT_EQ(leaves[0]["index"], 0);
    EXPECT_EQ(leaves[1]["index"], 1);
    // Parents: the group for its own child, the inner group for its child.
    EXPECT_EQ(leaves[0]["parentId"], handleOf(g));
    EXPECT_NE(leaves[1]["parentId"], leaves[0]["parentId"]);
}

// The spot colour sits on an unnamed path, but the group holding it is what comes back: this
// filter looks inside a group to decide and does not list the contents.
TEST_F(Queries, SpotColourFilterFindsPathsInsideGroups) {
    const Id brand = build().spot("Brand");
    const Id g = build().group(layerGroup());
    build().setName(g, "withSpot");
    build().rect(g, 0, 10, 10, 0, spotFill(brand, 0.5));
    build().setName(build().rect(layerGroup(), 0, 10, 10, 0), "plain");
    build().setName(build().boxArt(layerGroup(), sdk::art_type::placed, 0, 10, 10, 0), "image");
    EXPECT_EQ(names(value("return doc.queryItems({spotColor: 'Brand'})")),
              (std::vector<std::string>{"withSpot"}));
}

// A missing blend suite costs just the opacity key, whereas a missing layer suite makes the whole
// query throw.
TEST_F(Queries, OpacityKeyNeedsTheBlendSuiteAndNoDocumentIsAnError) {
    build().rect(layerGroup(), 0, 10, 10, 0);
    app().faults().withholdSuite("AI Blend Style Suite");
    const Json d = value("return doc.queryItems()[0]");
    EXPECT_FALSE(d.contains("opacity"));
    EXPECT_TRUE(d.contains("lengthMm"));
    app().faults().clear();
    app().faults().withholdSuite("AI Layer Suite");
    EXPECT_EQ(error("return doc.queryItems()"), "InternalError: Layer / Art suite unavailable");
    app().faults().clear();
    // Faults are cleared before this, so the error can only come from having no document open. It
    // is a plain Error, unlike the InternalError for a missing suite.
    DocBridge::instance().closeAllDocuments();
    EXPECT_EQ(error("return doc.queryItems()"),
              "Error: 当前没有打开的 Illustrator 文档，请先打开或新建文档。");
}

} // namespace
} // namespace tesk::doctest
