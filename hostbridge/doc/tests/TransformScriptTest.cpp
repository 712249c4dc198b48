// Moving, scaling, rotating, copying on a grid, aligning, grouping and ungrouping the selection.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

using Transforms = DocTest;

// Bounds run left, top, right, bottom in millimetres with y growing upward, so a 10 mm square at
// the origin is {0, 10, 10, 0}. The size check comes first because the loop indexes four edges; a
// failed ASSERT leaves only this helper, and the calling test goes on.
void expectBounds(const std::vector<double>& got, std::vector<double> want, double tol = 1e-6) {
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "edge " << i;
}

// The factor is pasted unquoted between the call's brackets, so "" makes a call without an
// argument and "'abc'" passes a script string.
struct RefusedFactor {
    const char* name;
    const char* factor; // script text of the argument
};

class ScaleRefuses : public DocTest, public ::testing::WithParamInterface<RefusedFactor> {};

TEST_P(ScaleRefuses, NonPositiveOrNonNumericFactor) {
    // With an object selected, the answer 0 that scaling gives for an empty selection cannot get
    // in the way of the refusal.
    select({build().rect(layerGroup(), 0, 10, 10, 0)});
    EXPECT_EQ(error(std::string("return doc.scaleSelected(") + GetParam().factor + ")"),
              "TypeError: scaleSelected(factor) requires a positive number");
}

INSTANTIATE_TEST_SUITE_P(Factors, ScaleRefuses,
                         ::testing::Values(RefusedFactor{"none", ""}, RefusedFactor{"zero", "0"},
                                           RefusedFactor{"negative", "-1"},
                                           RefusedFactor{"notANumber", "NaN"}, RefusedFactor{"text", "'abc'"},
                                           RefusedFactor{"infinite", "Infinity"}),
                         [](const ::testing::TestParamInfo<RefusedFactor>& info) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores; the factor text itself, such
                             // as "-1", would not do.
                             return std::string(info.param.name);
                         });

TEST_F(Transforms, ScaleAboutTheSelectionCentre) {
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    EXPECT_EQ(value("return doc.scaleSelected(2)"), 0); // nothing selected
    select({a});
    // A numeric string passes, unlike 'abc' among the refused factors. The centre (5, 5) stays put
    // while the half side grows from 5 to 10, which puts the edges at -5 and 15.
    EXPECT_EQ(value("return doc.scaleSelected('2')"), 1);
    expectBounds(boundsMm(a), {-5, 15, 15, -5});
}

// The steps build on each other: each expected rectangle starts from the bounds the step before it
// left, so a changed step shifts those below it.
TEST_F(Transforms, TransformMovesScalesAndRotatesAboutTheCentre) {
    const Id a = build().rect(layerGroup(), 0, 10, 20, 0);
    const Id b = build().rect(layerGroup(), 30, 10, 40, 0);
    EXPECT_EQ(error("return doc.transformSelected(5)"),
              "TypeError: transformSelected(opts) requires an options object");
    select({a, b});
    // The result counts the objects handled, not those that changed: empty options move nothing
    // and still give 2.
    EXPECT_EQ(value("return doc.transformSelected({})"), 2);
    expectBounds(boundsMm(a), {0, 10, 20, 0});
    // The non-numeric txMm counts as no shift and does not spoil tyMm: top and bottom rise by 10
    // while left and right stay.
    EXPECT_EQ(value("return doc.transformSelected({tyMm: 10, txMm: 'x'})"), 2);
    expectBounds(boundsMm(a), {0, 20, 20, 10});
    // From here the centre is that of a alone; with b still selected the pair would turn about a
    // common centre.
    select({a});
    // 90 degrees turns the 20 x 10 mm rectangle into 10 x 20 mm about its centre (10, 15).
    EXPECT_EQ(value("return doc.transformSelected({rotateDeg: 90})"), 1);
    expectBounds(boundsMm(a), {5, 25, 15, 5});
    // Clockwise: the first corner (top left) ends top right.
    const auto& p0 = node(a).segments[0].p;
    // Either direction of turn gives the same bounds, so a corner has to decide. Seen from the
    // centre (10, 15), the corner at (-10, 5) goes to (5, 10), which is (15, 25). Dividing by kPt
    // brings the stored coordinates to millimetres.
    EXPECT_NEAR(p0.h / kPt, 15, 1e-6);
    EXPECT_NEAR(p0.v / kPt, 25, 1e-6);
    // Scaling follows the page axes, not those the object had before its turn: the width goes from
    // 10 to 20 and the height from 20 to 10, about the same centre.
    EXPECT_EQ(value("return doc.transformSelected({scaleX: 2, scaleY: 0.5})"), 1);
    expectBounds(boundsMm(a), {0, 20, 20, 10});
}

TEST_F(Transforms, GridCopiesToTheRightAndDownward) {
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    EXPECT_EQ(error("return doc.cloneSelectedGrid()"),
              "Error: 请先在 Illustrator 画板中选中要阵列复制的对象。");
    select({a});
    // Without arguments the grid is 2 by 1. The source fills one cell, so one copy is made, and
    // its left edge at 15 is the cell width of 10 plus a default gap of 5.
    const Json r = value("return doc.cloneSelectedGrid()");
    EXPECT_EQ(r, (Json{{"created", 1}, {"cols", 2}, {"rows", 1}, {"cellWidthMm", 10}, {"cellHeightMm", 10}}));
    const auto kids = childrenOf(layerGroup());
    ASSERT_EQ(kids.size(), 2u);
    // The copy sits directly above its source and is not selected.
    EXPECT_EQ(kids[1], a);
    expectBounds(boundsMm(kids[0]), {15, 10, 25, 0});
    EXPECT_FALSE(node(kids[0]).selected);

    // The arguments are columns, rows, horizontal gap and vertical gap. Six cells less the
    // source's own leave 5 copies.
    const Json grid = value("return doc.cloneSelectedGrid(3, 2, 1, 2)");
    EXPECT_EQ(grid["created"], 5);
    double lowest = 1e9;
    for (Id k : childrenOf(layerGroup()))
        lowest = std::min(lowest, boundsMm(k)[3]);
    EXPECT_NEAR(lowest, -12, 1e-6); // the second row starts 10 mm + 2 mm lower
}

TEST_F(Transforms, GridLimits) {
    select({build().rect(layerGroup(), 0, 1, 1, 0)});
    // Both sides are within the limit of 100 each, but 50 x 41 cells make 2049 copies, so the
    // total is what refuses the call.
    EXPECT_EQ(error("return doc.cloneSelectedGrid(50, 41)"), "Error: 单次网格阵列副本总数不能超过 2000");
    // Each side is clamped to 1 to 100 instead of being refused: 0 columns become 1, 500 rows
    // become 100, and 100 cells less the source give 99 copies.
    const Json clamped = value("return doc.cloneSelectedGrid(0, 500, 0, 0)");
    EXPECT_EQ(clamped["cols"], 1);
    EXPECT_EQ(clamped["rows"], 100);
    EXPECT_EQ(clamped["created"], 99);
    // Children are listed from the top and copies sit above their source, so back() picks a single
    // object at the bottom. One object on 100 x 20 cells gives 1999 copies, just within the limit.
    select({childrenOf(layerGroup()).back()});
    EXPECT_EQ(value("return doc.cloneSelectedGrid(100, 20, 0, 0).created"), 1999);
}

// 500 selected objects on the largest grid are a million copies: the run stops at its time-out
// and leaves nothing, instead of holding Illustrator until every copy is made. Identities are
// never reused, so the next new object's shows how many were made before the run stopped.
TEST_F(Transforms, GridOfManyObjectsEndsAtTheTimeOut) {
    // That is 500 x 1999 = 999,500 copies, the source's own cell being left out for each object.
    constexpr Id kEveryCopy = 500 * (100 * 20 - 1);
    std::vector<Id> objects;
    for (int i = 0; i < 500; ++i)
        objects.push_back(build().rect(layerGroup(), i, 1, i + 0.5, 0));
    select(objects);
    const Json before = contentDump();
    EvalOptions options;
    options.timeoutMs = 300;
    const Json r = eval("return doc.cloneSelectedGrid(100, 20, 0, 0)", options);
    // The fallback passed to each value() call is the opposite of what is expected, so a reply
    // that lacks the field fails the check.
    EXPECT_EQ(r.value("ok", true), false) << r.dump().substr(0, 400);
    EXPECT_EQ(r.value("timedOut", false), true) << r.dump().substr(0, 400);
    EXPECT_EQ(r.value("rolledBack", false), true);
    EXPECT_EQ(contentDump(), before);
    // Had every copy been made, the new identity would lie at least 999,501 above that of the last
    // source.
    EXPECT_LT(build().rect(layerGroup(), 0, 1, 1, 0) - objects.back(), kEveryCopy)
        << "the run went on until every copy was made";
}

// The moved field is the count the script returns: objects whose position changed, not objects
// selected.
struct AlignCase {
    const char* mode;
    int moved;
    std::vector<double> a; // bounds of A afterwards
    std::vector<double> b; // bounds of B afterwards
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// AlignCase; failures then show the mode.
void PrintTo(const AlignCase& c, std::ostream* os) {
    *os << c.mode;
}

class AlignModes : public DocTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(AlignModes, TwoObjects) {
    const AlignCase& c = GetParam();
    // Together the two span 0 to 40 across and 0 to 30 up, so the modes work with these edges and
    // the centre (20, 15).
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    const Id b = build().rect(layerGroup(), 20, 30, 40, 20);
    select({a, b});
    EXPECT_EQ(value(std::string("return doc.alignSelected('") + c.mode + "')"), c.moved);
    expectBounds(boundsMm(a), c.a);
    expectBounds(boundsMm(b), c.b);
}

// An object already on the target edge is not counted, hence 1 for the four edges. For centerX
// both move to x = 20: A, 10 wide, spans 15 to 25 and B, 20 wide, spans 10 to 30. Distributing two
// objects has no middle one to move, so it gives 0.
INSTANTIATE_TEST_SUITE_P(Modes, AlignModes,
                         ::testing::Values(AlignCase{"left", 1, {0, 10, 10, 0}, {0, 30, 20, 20}},
                                           AlignCase{"right", 1, {30, 10, 40, 0}, {20, 30, 40, 20}},
                                           AlignCase{"top", 1, {0, 30, 10, 20}, {20, 30, 40, 20}},
                                           AlignCase{"bottom", 1, {0, 10, 10, 0}, {20, 10, 40, 0}},
                                           AlignCase{"centerX", 2, {15, 10, 25, 0}, {10, 30, 30, 20}},
                                           AlignCase{"centerY", 2, {0, 20, 10, 10}, {20, 20, 40, 10}},
                                           AlignCase{"center", 2, {15, 20, 25, 10}, {10, 20, 30, 10}},
                                           AlignCase{"distributeX", 0, {0, 10, 10, 0}, {20, 30, 40, 20}}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(Transforms, DistributeMovesOnlyTheMiddle) {
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    const Id far = build().rect(layerGroup(), 90, 10, 100, 0);
    const Id mid = build().rect(layerGroup(), 20, 40, 40, 30);
    // The middle object is selected last on purpose: position along the axis, not selection order,
    // decides which objects are the ends.
    select({a, far, mid});
    EXPECT_EQ(value("return doc.alignSelected('distributeX')"), 1);
    // Total width 40 over a span of 100: gaps of 30, so the middle starts at 40.
    expectBounds(boundsMm(mid), {40, 40, 60, 30});
    expectBounds(boundsMm(far), {90, 10, 100, 0});
    EXPECT_EQ(value("return doc.alignSelected('distributeX')"), 0); // already even
    // Highest first: mid, then a and far (equal centres keep the selection order), so a moves
    // up into the middle: heights 30 over a span of 40 leave gaps of 5.
    EXPECT_EQ(value("return doc.alignSelected('distributeY')"), 1);
    // Counting down from the bottom of mid at 30, a gap of 5 puts a at 25 to 15, and another 5
    // meets far at 10.
    expectBounds(boundsMm(a), {0, 25, 10, 15});
}

TEST_F(Transforms, AlignShapesAndModes) {
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    select({a});
    EXPECT_EQ(error("return doc.alignSelected()"), "TypeError: alignSelected(mode) requires mode string");
    // The number of objects is looked at before the mode's name, so an unknown mode passes here
    // and is refused only once two objects are selected.
    EXPECT_EQ(value("return doc.alignSelected('sideways')"), 0); // one object: nothing to align
    select({a, build().rect(layerGroup(), 20, 10, 30, 0)});
    // Mode names are case-sensitive, and the refusal leaves the objects where they were.
    EXPECT_EQ(error("return doc.alignSelected('Left')"),
              "Error: 不支持的对齐模式，可选: "
              "left/right/top/bottom/centerX/centerY/center/distributeX/distributeY");
    expectBounds(boundsMm(a), {0, 10, 10, 0});
}

TEST_F(Transforms, GroupSelectedKeepsOrderAndSelectsTheGroup) {
    EXPECT_EQ(value("return doc.groupSelected()"), false);
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    // This unselected object lies between a and b in the stack, so grouping has to bring b past
    // it; the group ends up above it, where a was.
    const Id other = build().rect(layerGroup(), 0, 10, 10, 0);
    const Id b = build().rect(layerGroup(), 20, 10, 30, 0);
    select({a, b});
    const Json r =
        value("const g = doc.groupSelected(); return [g, doc.getSelectionItems().map(i => i.type)]");
    EXPECT_EQ(r[0], (Json{{"grouped", 2}}));
    EXPECT_EQ(r[1], (Json{"group"}));
    const auto kids = childrenOf(layerGroup());
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[1], other);
    EXPECT_EQ(childrenOf(kids[0]), (std::vector<Id>{a, b}));
}

TEST_F(Transforms, UngroupLeavesClipGroupsUnlessAsked) {
    const Id g = build().group(layerGroup());
    const Id a = build().rect(g, 0, 10, 10, 0);
    const Id b = build().rect(g, 20, 10, 30, 0);
    const Id clip = build().clipGroup(layerGroup(), 0, 10, 10, 0);
    const Id img = build().boxArt(clip, sdk::art_type::placed, -5, 15, 15, -5);
    select({g, clip});
    // The released children take their group's place in the stack, ahead of clip, which stays
    // whole although it was selected too.
    EXPECT_EQ(value("return doc.ungroupSelected()"), (Json{{"ungroupedGroups", 1}, {"releasedItems", 2}}));
    EXPECT_EQ(childrenOf(layerGroup()), (std::vector<Id>{a, b, clip}));
    select({clip});
    // A truthy argument includes clip groups. The two items released are the clipping path and the
    // image, and both stay on the layer in their old order.
    EXPECT_EQ(value("return doc.ungroupSelected(1)"), (Json{{"ungroupedGroups", 1}, {"releasedItems", 2}}));
    const auto kids = childrenOf(layerGroup());
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_EQ(kids[3], img);
    EXPECT_TRUE(node(kids[2]).selected);
}

} // namespace
} // namespace tesk::doctest
