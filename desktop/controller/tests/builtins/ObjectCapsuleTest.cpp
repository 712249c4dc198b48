// The object capsules: swapping, arranging in a row or a grid, resizing, cloning, imposition,
// alignment and grouping by proximity, each run as the desktop runs it.
#include "BuiltinTestSupport.h"

#include <algorithm>

namespace tesk::builtintest {
namespace {

// Places rectangles of known size, runs the capsules that move, scale, copy, align or group them,
// and reads their bounds back in millimetres. The two expect helpers compare a corner or a size
// within a tolerance, and the log and counts are checked beside them. The tables call freshCase()
// for each row because the capsules change the art they work on; a few sequences leave it out on
// purpose and build on the result of the previous run. Rectangles mostly differ in size, so that
// aligning by centre and by edge give different numbers.
class Objects : public CapsuleTest {
protected:
    // An object given as left, top, width and height in mm.
    Id box(double l, double t, double w, double h) { return build().rect(layerGroup(), l, t, l + w, t - h); }
    // Compares the top left corner, the same point that box() takes, so an unmoved object can be
    // checked with the numbers it was made from.
    void expectAt(Id id, double l, double t, double tol = 1e-6) {
        const auto b = boundsMm(id);
        EXPECT_NEAR(b[0], l, tol) << "left";
        EXPECT_NEAR(b[1], t, tol) << "top";
    }
    // Height is top minus bottom, because y grows upward.
    void expectSize(Id id, double w, double h, double tol = 1e-6) {
        const auto b = boundsMm(id);
        EXPECT_NEAR(b[2] - b[0], w, tol) << "width";
        EXPECT_NEAR(b[1] - b[3], h, tol) << "height";
    }
};

TEST_F(Objects, SwapTradesCentresOrCorners) {
    struct Case {
        Json values;
        const char* label;
        bool corners;
    };
    // The anchor's name is matched with its case: "TopLeft" is not "topLeft" and falls back to the
    // centre, as the log then says.
    for (const Case& c :
         {Case{Json::object(), "中心点", false}, Case{{{"anchor", "topLeft"}}, "左上角", true},
          Case{{{"anchor", "TopLeft"}}, "中心点", false}}) {
        SCOPED_TRACE(c.values.dump());
        freshCase();
        // The sizes differ on purpose. For two objects of equal size, trading corners and trading
        // centres would end in the same place.
        const Id a = box(0, 50, 10, 10);
        const Id b = box(100, 20, 30, 20);
        select({a, b});
        const CapsuleRun r = succeed("cap-swap-objects", c.values);
        EXPECT_EQ(r.value()["processed"], 2);
        EXPECT_EQ(r.log(), std::string("已互换 2 个对象位置（对齐基准：") + c.label + "）");
        if (c.corners) {
            // Each object takes over the other's top left corner and keeps its own size.
            expectAt(a, 100, 20);
            expectAt(b, 0, 50);
        } else {
            expectAt(a, 110, 15); // a's centre at b's old centre (115, 10)
            expectAt(b, -10, 55); // b's centre at a's old centre (5, 45)
        }
    }
    freshCase();
    // One object is too few, as exactly two are needed.
    select({box(0, 10, 10, 10)});
    EXPECT_EQ(fail("cap-swap-objects"), thrown("请先恰好选中 2 个需要互换位置的对象"));
}

TEST_F(Objects, LinearArrangeLinesObjectsUp) {
    struct Case {
        Json values;
        std::vector<std::pair<double, double>> at; // A, B, C (left, top)
        const char* log;
    };
    // In a row the objects go from left to right: B, A, C. B stays at -20 and is 20 wide, so with
    // a gap of 5 A starts at 5, and C at 5 + 10 + 5 = 20. The default lines up centres with B,
    // whose centre is at 24, which puts A's top at 28 and C's at 26. "left" means nothing across a
    // row, so the tops stay as they were.
    for (const Case& c :
         {Case{Json::object(), {{5, 28}, {-20, 30}, {20, 26}}, "已将 3 个对象水平排列（间距 5mm）"},
          Case{{{"align", "top"}}, {{5, 30}, {-20, 30}, {20, 30}}, "已将 3 个对象水平排列（间距 5mm）"},
          Case{{{"align", "bottom"}}, {{5, 26}, {-20, 30}, {20, 22}}, "已将 3 个对象水平排列（间距 5mm）"},
          Case{{{"align", "left"}}, {{5, 50}, {-20, 30}, {20, 70}}, "已将 3 个对象水平排列（间距 5mm）"},
          // Vertical, top-most first: C, A, B.
          Case{{{"direction", "vertical"}, {"align", "none"}, {"gapMm", 2}},
               {{10, 64}, {-20, 54}, {40, 70}},
               "已将 3 个对象垂直排列（间距 2mm）"},
          Case{{{"direction", "Horizontal"}, {"align", "right"}, {"gapMm", 0}},
               {{60, 66}, {50, 58}, {40, 70}},
               "已将 3 个对象垂直排列（间距 0mm）"}}) {
        SCOPED_TRACE(c.values.dump());
        freshCase();
        // In a column C comes first and stays at 70. It is 4 high, so with a gap of 2 A's top is
        // 64, and B's is 64 - 8 - 2 = 54. "Horizontal" with a capital is not recognised and gives
        // a column too. There "right" lines up with C's right edge at 70, so A starts at 60 and B
        // at 50.
        const Id a = box(10, 50, 10, 8);
        const Id b = box(-20, 30, 20, 12);
        const Id cc = box(40, 70, 30, 4);
        select({a, b, cc});
        const CapsuleRun r = succeed("cap-linear-arrange", c.values);
        EXPECT_EQ(r.log(), c.log);
        EXPECT_EQ(r.value()["processed"], 3);
        expectAt(a, c.at[0].first, c.at[0].second);
        expectAt(b, c.at[1].first, c.at[1].second);
        expectAt(cc, c.at[2].first, c.at[2].second);
    }
    freshCase();
    select({box(0, 10, 10, 10)});
    EXPECT_EQ(fail("cap-linear-arrange"), thrown("请至少选中 2 个对象进行线性排列"));
}

TEST_F(Objects, MatrixArrangeCentresObjectsInCells) {
    const Id a = box(10, 50, 10, 8);
    const Id b = box(-20, 30, 20, 12);
    const Id c = box(40, 70, 30, 4);
    select({a, b, c});
    // Cells are as wide as the widest object and as high as the tallest, 30 × 12, and start at the
    // selection's top left corner (-20, 70). A is 10 × 8 and sits centred at -10 and 68. The next
    // column starts at 15, so B is at 20. The second row starts at 70 - 12 - 5 = 53, which puts
    // C's top at 49.
    CapsuleRun r = succeed("cap-matrix-arrange", {{"cols", 2}});
    EXPECT_EQ(r.value(), (Json{{"processed", 3}, {"cols", 2}, {"rows", 2}}));
    EXPECT_EQ(r.log(), "已将 3 个对象排成 2 列矩阵（间距 5×5mm）");
    expectAt(a, -10, 68);
    expectAt(b, 20, 70);
    // These runs go on with the objects just arranged, so only the counts are compared. 2.5
    // columns become 3. The columns are reported as asked for, so 9 stays 9 although three objects
    // fill just three of them.
    expectAt(c, -20, 49);
    // More columns than objects: one row; 0 and negative columns: one column.
    for (const auto& [cols, wantCols, wantRows] : std::vector<std::tuple<Json, int, int>>{
             {Json(9), 9, 1}, {Json(0), 1, 3}, {Json(-3), 1, 3}, {Json(2.5), 3, 1}}) {
        r = succeed("cap-matrix-arrange", {{"cols", cols}, {"gapXmm", 1.5}});
        EXPECT_EQ(r.value()["cols"], wantCols);
        EXPECT_EQ(r.value()["rows"], wantRows);
    }
    freshCase();
    EXPECT_EQ(fail("cap-matrix-arrange"), thrown("请至少选中 2 个对象进行矩阵排列"));
}

TEST_F(Objects, BatchResizeToTheTarget) {
    struct Case {
        Json values;
        double w, h;   // the object
        double ww, wh; // afterwards
    };
    // The target is 50 × 50 unless given. Keeping the ratio by width scales 40 × 20 by 1.25 to 50
    // × 25. Fitting 100 × 20 into the box takes the smaller factor, 0.5, and gives 50 × 10. An
    // unknown mode acts like "exact" and sets both sides.
    for (const Case& c :
         {Case{Json::object(), 40, 20, 50, 25},
          Case{{{"mode", "heightKeepRatio"}, {"heightMm", 10}}, 40, 20, 20, 10},
          Case{{{"mode", "fitBox"}}, 100, 20, 50, 10}, Case{{{"mode", "exact"}}, 10, 20, 50, 50},
          Case{{{"mode", "anything"}, {"widthMm", 30}, {"heightMm", 40}}, 10, 20, 30, 40}}) {
        SCOPED_TRACE(c.values.dump());
        freshCase();
        const Id id = box(0, 50, c.w, c.h);
        select({id});
        const CapsuleRun r = succeed("cap-batch-resize", c.values);
        EXPECT_EQ(r.value()["processed"], 1);
        expectSize(id, c.ww, c.wh, 1e-4);
    }
    // A vertical line has no width to scale from: it takes the target height and stays 0 wide.
    freshCase();
    const Id line = build().polygon(layerGroup(), {{5, 0}, {5, 20}}, false);
    select({line});
    const CapsuleRun r = succeed("cap-batch-resize");
    // The log names the mode that was asked for, even though the height decided the scale here.
    EXPECT_EQ(r.log(), "已批量调整 1 个对象尺寸（目标 50×50mm · widthKeepRatio）");
    expectSize(line, 0, 50, 1e-4);
    freshCase();
    EXPECT_EQ(fail("cap-batch-resize"), thrown("请先选中需要统一尺寸的对象"));
}

TEST_F(Objects, QuickCloneCopiesBlockAfterBlock) {
    struct Case {
        Json values;
        int copies; // per item
    };
    // The count is made whole and kept within 1 to 50: 0 still makes one copy, 80 makes 50 and 2.5
    // makes 3.
    for (const Case& c : {Case{Json::object(), 3}, Case{{{"count", 0}}, 1}, Case{{{"count", 80}}, 50},
                          Case{{{"count", 2.5}}, 3}}) {
        SCOPED_TRACE(c.values.dump());
        freshCase();
        select({box(0, 10, 10, 10)});
        const CapsuleRun r = succeed("cap-quick-clone", c.values);
        EXPECT_EQ(r.value()["copied"], c.copies);
        // The original stays, so there is one object more than there are copies.
        EXPECT_EQ(childrenOf(layerGroup()).size(), 1u + c.copies);
    }
    // Two items 30 mm wide together, to the left twice: four copies 33 and 66 mm away.
    freshCase();
    // The two items count as one block from 0 to 30. With the 3 mm gap a step is 33 mm, so the
    // first item's copies start at -33 and -66, and the second's at 20 - 33 = -13 and 20 - 66 =
    // -46. The space between the items is kept within each block.
    const Id a = box(0, 10, 10, 10);
    const Id b = box(20, 10, 10, 5);
    select({a, b});
    const CapsuleRun r = succeed("cap-quick-clone", {{"direction", "left"}, {"count", 2}});
    EXPECT_EQ(r.value()["copied"], 4);
    EXPECT_EQ(r.log(), "已向「left」克隆 2 份（新建 4 个对象 · 间距 3mm）");
    std::vector<double> lefts;
    for (Id id : childrenOf(layerGroup()))
        lefts.push_back(boundsMm(id)[0]);
    std::sort(lefts.begin(), lefts.end());
    const std::vector<double> want{-66, -46, -33, -13, 0, 20};
    ASSERT_EQ(lefts.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(lefts[i], want[i], 1e-6);
    freshCase();
    EXPECT_EQ(fail("cap-quick-clone"), thrown("请先选中要克隆的对象"));
}

TEST_F(Objects, GridImpositionRepeatsTheSelection) {
    const Id id = box(0, 20, 30, 20);
    select({id});
    CapsuleRun r = succeed("cap-grid-imposition");
    // The default grid of 3 × 2 has six cells, and the original fills one of them.
    EXPECT_EQ(r.value()["grid"]["created"], 5);
    EXPECT_TRUE(r.value()["artboard"].is_null());
    EXPECT_EQ(r.log(), "拼版完成：3列 × 2行（新建 5 个副本，单件 30.0×20.0 mm）");
    EXPECT_EQ(childrenOf(layerGroup()).size(), 6u);

    freshCase();
    select({box(0, 20, 30, 20)});
    // 0 columns are raised to 1. A grid of one cell is just the original, so nothing is created,
    // and that is no error.
    r = succeed("cap-grid-imposition", {{"cols", 0}, {"rows", 1}});
    EXPECT_EQ(r.value()["grid"]["cols"], 1);
    EXPECT_EQ(r.value()["grid"]["created"], 0);

    // Fit: the active artboard around all art (the grid and a stray object) plus 5 mm.
    freshCase();
    // Not selected, so it is not repeated, but the fitted artboard has to take it in. It reaches
    // 210 on the right and 100 at the top, which gives 215 and 105 with the 5 mm margin. The grid
    // sets the other two edges: its second row ends at 20 - 20 - 3 - 20 = -23, so the bottom is
    // -28.
    box(200, 100, 10, 10);
    select({box(0, 20, 30, 20)});
    r = succeed("cap-grid-imposition", {{"fitArtboard", true}, {"cols", 2}, {"rows", 2}});
    const auto& ab = doc().state().artboards.at(0).rect;
    EXPECT_NEAR(ab.left / kPt, -5, 1e-6);
    EXPECT_NEAR(ab.top / kPt, 105, 1e-6);
    EXPECT_NEAR(ab.right / kPt, 215, 1e-6);
    EXPECT_NEAR(ab.bottom / kPt, -28, 1e-6);
    EXPECT_EQ(r.log(),
              "拼版完成：2列 × 2行（新建 3 个副本，单件 30.0×20.0 mm） · 画板已适配至 220.0×133.0 mm");

    // Too many cells, or an artboard fit that fails: no copies stay.
    freshCase();
    select({box(0, 20, 30, 20)});
    // 50 × 50 makes 2500 cells, above the limit of 2000.
    EXPECT_EQ(fail("cap-grid-imposition", {{"cols", 50}, {"rows", 50}}),
              thrown("单次网格阵列副本总数不能超过 2000"));
    // Makes the artboard step fail in a run that also makes copies. The single child counted below
    // shows that these were rolled back with it.
    app().faults().withholdSuite("AI Artboard Suite");
    EXPECT_EQ(fail("cap-grid-imposition", {{"fitArtboard", true}}),
              "InternalError: Artboard suite unavailable");
    EXPECT_EQ(childrenOf(layerGroup()).size(), 1u);
    app().faults().clear();
}

TEST_F(Objects, GridImpositionGivesEveryCopyAMaskOfItsOwn) {
    // An object under a linked opacity mask and filled with a pattern: every copy is masked
    // where it stands and carries its pattern along, and the original's mask stays over the
    // original.
    Paint patterned;
    patterned.fillColor.kind = sdk::color_kind::pattern;
    // The pattern starts with an identity matrix, so its origin is at (0, 0), which is also the
    // object's lower left corner. The checks on the copies use this.
    patterned.fillColor.value.pattern = sdk::PatternStyle{nullptr, {1, 0, 0, 1, 0, 0}};
    const Id id = build().rect(layerGroup(), 0, 20, 30, 0, patterned);
    Id maskArt = 0;
    // The second argument links the mask to the object, so the two are meant to move together.
    ASSERT_EQ(doc().createMask(id, true, &maskArt), 0);
    build().rect(maskArt, 0, 20, 30, 0);
    select({id});
    const CapsuleRun r = succeed("cap-grid-imposition", {{"cols", 2}, {"rows", 2}});
    EXPECT_EQ(r.value()["grid"]["created"], 3);
    EXPECT_EQ(boundsMm(id), (std::vector<double>{0, 20, 30, 0}));
    EXPECT_EQ(doc().findMask(node(id).mask)->art, maskArt);
    EXPECT_EQ(boundsMm(childrenOf(maskArt)[0]), (std::vector<double>{0, 20, 30, 0}));
    // Starts with the original's mask art, so a copy that shares that one is caught as well as two
    // copies that share one.
    std::vector<Id> masks{maskArt};
    for (Id copy : childrenOf(layerGroup())) {
        if (copy == id) continue;
        const sim::OpacityMask* m = doc().findMask(node(copy).mask);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->linked);
        EXPECT_EQ(std::count(masks.begin(), masks.end(), m->art), 0) << "a mask art shared";
        masks.push_back(m->art);
        const auto b = boundsMm(copy);
        const auto mb = boundsMm(childrenOf(m->art)[0]);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(mb[i], b[i], 1e-6) << "the copy's mask lies over the copy";
        // The origin began at the object's lower left corner, so on a copy it must equal that
        // copy's left and bottom. For a copy one row down, both ty and the bottom are -23 mm.
        const sdk::RealMatrix& pm = style(copy).fill.color.value.pattern.matrix;
        EXPECT_NEAR(pm.tx / kPt, b[0], 1e-6);
        EXPECT_NEAR(pm.ty / kPt, b[3], 1e-6);
    }
    // The original's mask and one for each of the three copies.
    EXPECT_EQ(masks.size(), 4u);
}

TEST_F(Objects, SmartAlignMovesWhatIsNotAligned) {
    const Id a = box(0, 50, 10, 10);
    select({a});
    // With a single object there is nothing to align to, so the capsule returns 0 moved. An
    // unknown mode is not refused at this point either, though it is with three objects further
    // down.
    for (const char* mode : {"center", "left", "distributeX", "bogus"})
        EXPECT_EQ(succeed("cap-smart-align", {{"mode", mode}}).value()["moved"], 0) << mode;
    const Id b = box(30, 40, 10, 10);
    const Id c = box(100, 45, 10, 10);
    select({a, b, c});
    // The outer two stay where they are. Between the left edge at 0 and the right edge at 110,
    // three objects of 10 mm leave 80 mm, or 40 for each gap, so the middle one starts at 0 + 10 +
    // 40 = 50.
    CapsuleRun r = succeed("cap-smart-align", {{"mode", "distributeX"}});
    EXPECT_EQ(r.value(), (Json{{"mode", "distributeX"}, {"moved", 1}}));
    EXPECT_EQ(r.log(), "已完成对齐/分布（模式：distributeX），共调整 1 个对象");
    expectAt(b, 50, 40);
    // The tops are at 50, 40 and 45. One of them already stands at the shared edge, so two move.
    // The same run again counts nothing, because objects already in place are not counted as
    // moved.
    r = succeed("cap-smart-align", {{"mode", "top"}});
    EXPECT_EQ(r.value()["moved"], 2);
    r = succeed("cap-smart-align", {{"mode", "top"}});
    EXPECT_EQ(r.value()["moved"], 0);
    r = succeed("cap-smart-align");
    EXPECT_EQ(r.value()["mode"], "center");
    EXPECT_EQ(
        fail("cap-smart-align", {{"mode", "diagonal"}}),
        thrown(
            "不支持的对齐模式，可选: left/right/top/bottom/centerX/centerY/center/distributeX/distributeY"));
}

TEST_F(Objects, SpatialGroupClustersByProximity) {
    const Id a = box(0, 10, 10, 10);
    const Id b = box(10, 10, 10, 10);   // touches a
    const Id c = box(20.5, 10, 10, 10); // 0.5 mm from b
    const Id d = box(100, 10, 10, 10);
    select({a, b, c, d});
    // A gap of 0 still joins objects that touch, so a and b become a group. c is 0.5 mm away and d
    // far off. They count as clusters of one and are not wrapped in a group: 3 clusters, 1 group,
    // 2 singletons.
    CapsuleRun r = succeed("cap-spatial-group", {{"gapMm", 0}});
    EXPECT_EQ(r.value()["clusterCount"], 3);
    EXPECT_EQ(r.value()["groupsCreated"], 1);
    EXPECT_EQ(r.value()["singletons"], 2);
    EXPECT_EQ(r.log(), "智能群组完成：按间距 ≤0mm 自动聚类为 3 个独立群组");

    freshCase();
    const Id e = box(0, 10, 10, 10);
    const Id f = box(10.5, 10, 10, 10);
    const Id g = box(100, 10, 10, 10);
    select({e, f, g});
    // The default gap is 1 mm, so the 0.5 mm between e and f now joins them, while g stays
    // directly in the layer.
    r = succeed("cap-spatial-group");
    EXPECT_EQ(r.value()["clusterCount"], 2);
    EXPECT_EQ(r.value()["groupsCreated"], 1);
    const Id group = node(e).parent;
    EXPECT_EQ(node(group).type, sdk::art_type::group);
    EXPECT_EQ(node(f).parent, group);
    EXPECT_EQ(node(g).parent, layerGroup());

    freshCase();
    select({box(0, 10, 10, 10)});
    // A single object is no error, but the returned value is shorter: it has no clusterCount or
    // singletons, although the log still speaks of 1 cluster.
    r = succeed("cap-spatial-group");
    EXPECT_EQ(r.value(), (Json{{"inputCount", 1}, {"groupsCreated", 0}}));
    EXPECT_EQ(r.log(), "智能群组完成：按间距 ≤1mm 自动聚类为 1 个独立群组");
}

} // namespace
} // namespace tesk::builtintest
