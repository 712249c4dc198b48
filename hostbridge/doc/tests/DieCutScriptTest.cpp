// The die-cut line around the selection and the rectangle border.
#include "DocBridgeHarness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

namespace tesk::doctest {
namespace {

class DieCut : public DocTest {
protected:
    // The die-cut paths of a result, with their bounds in millimetres.
    std::vector<Id> layerArt(const std::string& title) {
        const Id layer = doc().findLayerByTitle(title);
        if (!layer) return {};
        return childrenOf(doc().findLayer(layer)->artGroup);
    }
    Json cut(const std::string& args) { return value("return doc.addDieCutOffset(" + args + ")"); }
    void selectRect(double w, double h) { select({build().rect(layerGroup(), 0, h, w, 0)}); }
};

void expectNear(const Json& v, double want, double tol) {
    ASSERT_TRUE(v.is_number()) << v.dump();
    EXPECT_NEAR(v.get<double>(), want, tol);
}

TEST_F(DieCut, DefaultLineAroundARectangle) {
    selectRect(100, 50);
    const Json r = cut("");
    EXPECT_EQ(r["engine"], "clipper2-bezier");
    EXPECT_EQ(r["layer"], "DieCut");
    EXPECT_EQ(r["spotColor"], "DieCut_Spot");
    EXPECT_EQ(r["contours"], 1);
    EXPECT_EQ(r["outerOnly"], false);
    expectNear(r["fitToleranceMm"], 0.018, 1e-12);
    expectNear(r["widthMm"], 104, 0.05);
    expectNear(r["heightMm"], 54, 0.05);
    EXPECT_EQ(r["id"], r["ids"][0]);
    EXPECT_FALSE(r.contains("groupId"));
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys.size(), 11u);

    // The layer is new and topmost; the path strokes the new spot colour in overprint.
    const Id top = doc().state().topLayers.front();
    EXPECT_EQ(doc().findLayer(top)->title, "DieCut");
    const auto paths = layerArt("DieCut");
    ASSERT_EQ(paths.size(), 1u);
    const sim::ArtNode& p = node(paths[0]);
    EXPECT_TRUE(p.closed);
    EXPECT_GE(static_cast<int>(p.segments.size()), r["points"].get<int>());
    const sdk::PathStyle& st = *doc().styleOf(paths[0]);
    EXPECT_FALSE(st.fillPaint);
    EXPECT_TRUE(st.strokePaint);
    EXPECT_TRUE(st.stroke.overprint);
    EXPECT_DOUBLE_EQ(st.stroke.width, 1);
    ASSERT_EQ(st.stroke.color.kind, sdk::color_kind::custom);
    EXPECT_DOUBLE_EQ(st.stroke.color.value.custom.tint, 0);
    const Id spot = doc().findColorByName("DieCut_Spot");
    ASSERT_NE(spot, 0u);
    EXPECT_EQ(st.stroke.color.value.custom.color, colorHandle(spot));
    const auto& def = doc().findColor(spot)->definition;
    EXPECT_TRUE(def.flags & sdk::custom_color_flag::spot);
    EXPECT_DOUBLE_EQ(def.value.process.magenta, 1);
    EXPECT_DOUBLE_EQ(def.value.process.cyan, 0);

    const auto b = boundsMm(paths[0]);
    EXPECT_NEAR(b[0], -2, 0.05);
    EXPECT_NEAR(b[1], 52, 0.05);
    // Rounded corners: no anchor sits near the sharp corner 2 mm out on both axes.
    for (const auto& s : p.segments)
        EXPECT_GT(std::hypot(s.p.h / kPt + 2, s.p.v / kPt - 52), 0.3);
}

TEST_F(DieCut, PositionalOffsetSpotAndJoin) {
    selectRect(100, 50);
    const Json r = cut("3, 'Cut', 'miter'");
    EXPECT_EQ(r["spotColor"], "Cut");
    expectNear(r["widthMm"], 106, 0.05);
    const auto paths = layerArt("DieCut");
    ASSERT_EQ(paths.size(), 1u);
    // Mitred: one anchor on the outer corner.
    double nearest = 1e9;
    for (const auto& s : node(paths[0]).segments)
        nearest = std::min(nearest, std::hypot(s.p.h / kPt + 3, s.p.v / kPt - 53));
    EXPECT_LT(nearest, 0.05);
}

struct CutCase {
    const char* name;
    const char* args;
    double widthMm;
    const char* engine;
    double fitToleranceMm;
    double strokeWidthPt;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class DieCutOptions : public DieCut, public ::testing::WithParamInterface<CutCase> {};

TEST_P(DieCutOptions, Applied) {
    const CutCase& c = GetParam();
    selectRect(100, 50);
    const Json r = cut(c.args);
    expectNear(r["widthMm"], c.widthMm, 0.05);
    EXPECT_EQ(r["engine"], c.engine);
    expectNear(r["fitToleranceMm"], c.fitToleranceMm, 1e-12);
    const auto paths = layerArt(r["layer"].get<std::string>());
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_DOUBLE_EQ(doc().styleOf(paths[0])->stroke.width, c.strokeWidthPt);
}

INSTANTIATE_TEST_SUITE_P(
    Options, DieCutOptions,
    ::testing::Values(
        CutCase{"offsetOnlyInFirstForm", "3, {offsetMm: 5}", 106, "clipper2-bezier", 0.018, 1},
        CutCase{"optionsObjectFirst", "{offsetMm: 5, layerName: 'Knife'}", 110, "clipper2-bezier", 0.018, 1},
        CutCase{"layerFallsBackToLayerKey", "{layerName: '', layer: 'Cutter'}", 104, "clipper2-bezier", 0.018,
                1},
        CutCase{"polygonsWithoutFitting", "{fitBezier: false}", 104, "clipper2", 0.018, 1},
        CutCase{"explicitToleranceWins", "{fitToleranceMm: 0, toleranceMm: 0.5}", 104, "clipper2-bezier",
                0.005, 1},
        CutCase{"toleranceAlias", "{toleranceMm: 0.5}", 104, "clipper2-bezier", 0.5, 1},
        CutCase{"strokeClamped", "{strokeWidthPt: 100, miterLimit: 0.5}", 104, "clipper2-bezier", 0.018, 20},
        CutCase{"negativeShrinks", "-5", 90, "clipper2-bezier", 0.018, 1},
        CutCase{"nonNumericOffsetKeepsDefault", "'wide'", 104, "clipper2-bezier", 0.018, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DieCut, PolygonPointsAreCounted) {
    selectRect(100, 50);
    const Json r = cut("{fitBezier: false, joinType: 'miter'}");
    EXPECT_EQ(r["points"], 4);
    EXPECT_EQ(node(layerArt("DieCut")[0]).segments.size(), 4u);
}

TEST_F(DieCut, GroupNameGathersThePaths) {
    // Two separate shapes give two contours.
    select({build().rect(layerGroup(), 0, 10, 10, 0), build().rect(layerGroup(), 50, 10, 60, 0)});
    const Json r = cut("{groupName: 'Knife lines'}");
    ASSERT_TRUE(r.contains("groupId"));
    EXPECT_EQ(r["id"], r["groupId"]);
    EXPECT_EQ(r["contours"], 2);
    const auto top = layerArt("DieCut");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(node(top[0]).name, "Knife lines");
    EXPECT_EQ(node(top[0]).children.size(), 2u);
    EXPECT_EQ(r["ids"].size(), 2u);
}

struct OutlineCase {
    const char* name;
    double widthMm; // width of the line around what counts as the outline (offset 2 mm)
};

void PrintTo(const OutlineCase& c, std::ostream* os) {
    *os << c.name;
}

class DieCutOutline : public DieCut, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(DieCutOutline, FollowsWhatShows) {
    const std::string which = GetParam().name;
    const Id lg = layerGroup();
    if (which == "unpaintedInGroupIgnored") {
        const Id g = build().group(lg);
        build().rect(g, 0, 10, 10, 0);
        build().rect(g, 0, 50, 50, 0, noPaint());
        select({g});
    } else if (which == "onlyUnpaintedStillCut") {
        const Id g = build().group(lg);
        build().rect(g, 0, 30, 30, 0, noPaint());
        select({g});
    } else if (which == "unpaintedAloneUsed") {
        select({build().rect(lg, 0, 20, 20, 0, noPaint())});
    } else if (which == "maskCutsLargerImage") {
        const Id clip = build().clipGroup(lg, 10, 50, 50, 10);
        build().boxArt(clip, sdk::art_type::placed, 0, 60, 60, 0);
        select({clip});
    } else if (which == "contentWellInsideMask") {
        const Id clip = build().clipGroup(lg, 0, 100, 100, 0);
        build().rect(clip, 10, 20, 20, 10);
        select({clip});
    } else if (which == "textFrameBox") {
        select({build().boxArt(lg, sdk::art_type::text_frame, 0, 8, 30, 0)});
    }
    expectNear(cut("")["widthMm"], GetParam().widthMm, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, DieCutOutline,
    ::testing::Values(OutlineCase{"unpaintedInGroupIgnored", 14}, OutlineCase{"onlyUnpaintedStillCut", 34},
                      OutlineCase{"unpaintedAloneUsed", 24}, OutlineCase{"maskCutsLargerImage", 44},
                      OutlineCase{"contentWellInsideMask", 14}, OutlineCase{"textFrameBox", 34}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DieCut, FallsBackToTheBoundsWhenNothingEncloses) {
    // A straight line encloses nothing, so the offset has no contour to grow.
    select({build().polygon(layerGroup(), {{0, 0}, {50, 0}}, false)});
    const Json r = cut("");
    EXPECT_EQ(r["engine"], "bounds-fallback");
    EXPECT_EQ(r["contours"], 1);
    EXPECT_EQ(r["points"], 4);
    expectNear(r["widthMm"], 54, 1e-9);
    expectNear(r["heightMm"], 4, 1e-9);
    const auto b = boundsMm(layerArt("DieCut")[0]);
    EXPECT_NEAR(b[0], -2, 1e-9);
    EXPECT_NEAR(b[1], 2, 1e-9);
}

TEST_F(DieCut, OutlineTooLargeToOffsetFailsInsteadOfDrawingTheBounds) {
    // A dot screen of 26,000 dots: the offset of its outline would hold more points than the
    // kernel may build. A rectangle around the selection is no die line for it, so the run
    // fails with a message and the document keeps no trace of it.
    const Id g = build().group(layerGroup());
    for (int i = 0; i < 130; ++i)
        for (int j = 0; j < 200; ++j) {
            std::vector<std::pair<double, double>> dot;
            for (int a = 0; a < 16; ++a) {
                const double t = 2 * 3.141592653589793 * a / 16;
                dot.push_back({i * 1.5 + 0.4 * std::cos(t), j * 1.5 + 0.4 * std::sin(t)});
            }
            build().polygon(g, dot, true);
        }
    select({g});
    EXPECT_EQ(
        error("return doc.addDieCutOffset()"),
        "Error: 选中对象的轮廓过于复杂，外扩刀线的点数将超过上限：请分批选中对象或减小外扩距离后重试。");
    EXPECT_EQ(doc().state().topLayers.size(), 1u);
    EXPECT_EQ(doc().findColorByName("DieCut_Spot"), 0u);
    EXPECT_EQ(childrenOf(layerGroup()).size(), 1u);
}

TEST_F(DieCut, AContourLongerThanOnePathHoldsFailsInsteadOfBeingCut) {
    // A comb of 16,000 teeth: its die line keeps a corner at every tooth, more anchors than one
    // path may take. Cut at the limit it would close with a straight line across the comb, a
    // wrong die line that looks like a right one; the run fails and leaves no trace.
    std::vector<std::pair<double, double>> comb;
    for (int i = 0; i < 16000; ++i) {
        comb.push_back({i * 2.0, 0});
        comb.push_back({i * 2.0 + 1, 10});
    }
    comb.push_back({32000, -10});
    comb.push_back({0, -10});
    const Id p = build().polygon(layerGroup(), comb, true);
    select({p});
    // The comb's offset takes seconds on a loaded machine, more under the sanitizers: the run
    // gets time enough to reach the anchor check.
    EXPECT_EQ(error("return doc.addDieCutOffset({offsetMm: 0.05})", EvalOptions{.timeoutMs = 60000}),
              "Error: 外扩刀线有一条轮廓超过 30000 个锚点，Illustrator "
              "的一条路径放不下：请加大拟合容差或分批选中对象后重试。");
    EXPECT_EQ(doc().state().topLayers.size(), 1u);
    EXPECT_EQ(childrenOf(layerGroup()).size(), 1u);
}

TEST_F(DieCut, ExistingProcessColourIsUsedAsItIs) {
    const Id global = build().spot("Global", false);
    selectRect(10, 10);
    cut("{spotName: 'Global'}");
    const sdk::PathStyle& st = *doc().styleOf(layerArt("DieCut")[0]);
    EXPECT_EQ(st.stroke.color.value.custom.color, colorHandle(global));
    EXPECT_EQ(doc().findColor(global)->definition.flags, 0);
    EXPECT_EQ(doc().state().colorOrder.size(), 1u);
}

TEST_F(DieCut, NothingSelected) {
    build().rect(layerGroup(), 0, 10, 10, 0);
    EXPECT_EQ(error("return doc.addDieCutOffset()"),
              "Error: 请先在 Illustrator 画板中选中至少一个对象，再生成外扩刀线。");
    EXPECT_EQ(error("return doc.addRectBorder(3)"),
              "Error: 请先在 Illustrator 画板中选中至少一个对象，再添加矩形边框。");
    EXPECT_EQ(doc().state().topLayers.size(), 1u);
}

TEST_F(DieCut, RectBorderOnGuides) {
    selectRect(100, 50);
    const Json r = value("return doc.addRectBorder(3)");
    EXPECT_EQ(r["layer"], "Guides");
    expectNear(r["widthMm"], 106, 1e-9);
    expectNear(r["heightMm"], 56, 1e-9);
    EXPECT_EQ(doc().findLayer(doc().state().topLayers.front())->title, "Guides");
    const auto art = layerArt("Guides");
    ASSERT_EQ(art.size(), 1u);
    const sdk::PathStyle& st = *doc().styleOf(art[0]);
    EXPECT_FALSE(st.fillPaint);
    EXPECT_TRUE(st.strokePaint);
    EXPECT_FALSE(st.stroke.overprint);
    EXPECT_DOUBLE_EQ(st.stroke.width, 1);
    ASSERT_EQ(st.stroke.color.kind, sdk::color_kind::process);
    EXPECT_DOUBLE_EQ(st.stroke.color.value.process.cyan, 1);
    const auto b = boundsMm(art[0]);
    EXPECT_NEAR(b[0], -3, 1e-9);
    EXPECT_NEAR(b[3], -3, 1e-9);
    EXPECT_EQ(value("return doc.addRectBorder(0, 'Marks').layer"), "Marks");
}

TEST_F(DieCut, ShrinkPastTheMiddleIsRefused) {
    // 60 mm in from every edge of a 100 x 50 mm rectangle leaves nothing; the inside-out
    // rectangle it would give is 20 x 70 mm and fits no selected object.
    selectRect(100, 50);
    struct Refusal {
        const char* call;
        const char* text;
    };
    for (const Refusal& c :
         {Refusal{"doc.addDieCutOffset(-60)",
                  "Error: 内缩距离过大：选中对象内缩后没有剩余的轮廓，请减小内缩的距离后重试。"},
          Refusal{"doc.addDieCutOffset({offsetMm: -25})",
                  "Error: 内缩距离过大：选中对象内缩后没有剩余的轮廓，请减小内缩的距离后重试。"},
          Refusal{"doc.addRectBorder(-60)", "Error: 负边距过大：内缩后矩形边框没有面积，请减小内缩的边距。"},
          Refusal{"doc.addRectBorder(-25, 'Marks')",
                  "Error: 负边距过大：内缩后矩形边框没有面积，请减小内缩的边距。"}}) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(error(std::string("return ") + c.call), c.text);
        EXPECT_EQ(doc().state().topLayers.size(), 1u);
        EXPECT_EQ(doc().findColorByName("DieCut_Spot"), 0u);
    }
    // A shrink that leaves an area still draws the rectangle inside the selection.
    const Json r = value("return doc.addRectBorder(-20)");
    expectNear(r["widthMm"], 60, 1e-9);
    expectNear(r["heightMm"], 10, 1e-9);
}

TEST_F(DieCut, OutlineShrunkAwayIsRefusedNotBoxed) {
    // A cross of 10 mm wide arms, 100 x 100 mm: 8 mm in from its edges nothing of it is left,
    // and the square around its bounds is no die line for it. 6 mm in, its middle remains.
    select({build().polygon(layerGroup(),
                            {{45, 0},
                             {55, 0},
                             {55, 45},
                             {100, 45},
                             {100, 55},
                             {55, 55},
                             {55, 100},
                             {45, 100},
                             {45, 55},
                             {0, 55},
                             {0, 45},
                             {45, 45}},
                            true)});
    EXPECT_EQ(error("return doc.addDieCutOffset(-8)"),
              "Error: 内缩距离过大：选中对象内缩后没有剩余的轮廓，请减小内缩的距离后重试。");
    EXPECT_EQ(doc().state().topLayers.size(), 1u);
    const Json r = cut("-6");
    EXPECT_EQ(r["engine"], "clipper2-bezier");
    EXPECT_LT(r["widthMm"].get<double>(), 5);
}

// Each selected object cuts around what it shows filled, whichever way its paths were drawn:
// a separate object never punches a hole into another, and a compound path keeps exactly the
// holes its own fill rule shows.
struct FillCase {
    const char* name;
    bool evenOdd;               // the compound path's fill rule
    std::string inCompound;     // the rectangles of the compound path
    std::string alone;          // the rectangles that are objects of their own beside it
    std::string reversed;       // the rectangles that run the other way round
    std::vector<double> widths; // widths of the die lines, widest first
    std::string images = "";    // the rectangles that are placed images beside it
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class DieCutFill : public DieCut, public ::testing::WithParamInterface<FillCase> {};

TEST_P(DieCutFill, CutsAroundWhatShowsFilled) {
    const FillCase& c = GetParam();
    // b: a 100 x 60 mm box, w: a 40 x 20 mm window in it, i: a 10 x 6 mm island in the window,
    // l: a 50 x 30 mm label over the window, s: a 20 x 6 mm label on the box beside the window.
    const std::map<char, std::array<double, 4>> rects = {{'b', {0, 60, 100, 0}},
                                                         {'w', {30, 40, 70, 20}},
                                                         {'i', {45, 33, 55, 27}},
                                                         {'l', {25, 45, 75, 15}},
                                                         {'s', {5, 10, 25, 4}}};
    const Id compound = build().compound(layerGroup());
    std::vector<Id> picked = {compound};
    const auto add = [&](char k, Id parent) {
        const auto [l, t, r, b] = rects.at(k);
        std::vector<std::pair<double, double>> pts = {{l, t}, {r, t}, {r, b}, {l, b}};
        if (c.reversed.find(k) != std::string::npos) std::reverse(pts.begin(), pts.end());
        return build().polygon(parent, pts, true);
    };
    for (char k : c.inCompound)
        add(k, compound);
    for (char k : c.alone)
        picked.push_back(add(k, layerGroup()));
    for (char k : c.images) {
        const auto [l, t, r, b] = rects.at(k);
        picked.push_back(build().boxArt(layerGroup(), sdk::art_type::placed, l, t, r, b));
    }
    sdk::PathStyle st = *doc().styleOf(compound);
    st.evenOdd = c.evenOdd;
    ASSERT_EQ(doc().setStyle(compound, st), 0);
    select(picked);

    const Json r = cut("{offsetMm: 2, fitBezier: false, joinType: 'miter'}");
    std::vector<double> widths;
    for (Id p : layerArt("DieCut")) {
        const auto b = boundsMm(p);
        widths.push_back(b[2] - b[0]);
    }
    std::sort(widths.rbegin(), widths.rend());
    std::string got; // the die lines' bounds, for the failure message
    for (Id p : layerArt("DieCut"))
        for (double v : boundsMm(p))
            got += std::to_string(v) + " ";
    ASSERT_EQ(widths.size(), c.widths.size()) << r.dump() << got;
    for (std::size_t i = 0; i < widths.size(); ++i)
        EXPECT_NEAR(widths[i], c.widths[i], 0.01) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DieCutFill,
    ::testing::Values(
        // A window drawn against the box shows under either rule; drawn along it, only even-odd.
        FillCase{"nonZeroOppositeWindow", false, "bw", "", "w", {104, 36}},
        FillCase{"nonZeroSameWayWindowFilled", false, "bw", "", "", {104}},
        FillCase{"evenOddSameWayWindow", true, "bw", "", "", {104, 36}},
        FillCase{"evenOddWindowAndIsland", true, "bwi", "", "", {104, 36, 14}},
        FillCase{"evenOddOppositeWindow", true, "bw", "", "w", {104, 36}},
        FillCase{"boxDrawnTheOtherWay", false, "bw", "", "b", {104, 36}},
        // A label drawn the other way round is still a filled object on the box.
        FillCase{"labelAgainstTheBox", false, "b", "s", "s", {104}},
        FillCase{"labelAgainstTheWindowedBox", false, "bw", "s", "ws", {104, 36}},
        // A label over the window covers it, whichever way either was drawn.
        FillCase{"labelOverTheWindow", false, "bw", "l", "w", {104}},
        FillCase{"labelOverTheWindowReversed", false, "bw", "l", "wl", {104}},
        FillCase{"labelOverTheEvenOddWindow", true, "bw", "l", "l", {104}},
        // An image goes in as its rectangle, which covers the box whichever way the box runs.
        FillCase{"imageOnTheBox", false, "b", "", "", {104}, "s"},
        FillCase{"imageOnTheReversedBox", false, "b", "", "b", {104}, "s"},
        FillCase{"imageOnTheWindowedBox", false, "bw", "", "w", {104, 36}, "s"},
        FillCase{"imageOverTheWindow", false, "bw", "", "b", {104}, "l"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tesk::doctest
