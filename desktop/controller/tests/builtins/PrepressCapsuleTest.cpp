// The prepress capsules: vector bleed, die-cut line, finishing plate, rich black, cut bridges,
// duplicate paths, preflight and colour audit, each run as the desktop runs it.
#include "BuiltinTestSupport.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace tesk::builtintest {
namespace {

namespace fs = std::filesystem;

class Prepress : public CapsuleTest {
protected:
    Id selectRect(double l, double t, double r, double b) {
        const Id id = build().rect(layerGroup(), l, t, r, b);
        select({id});
        return id;
    }
    // A ring: a compound path of an outer square and a hole running the other way.
    Id ring(double outer, double inner) {
        const Id c = build().compound(layerGroup());
        build().polygon(c, {{0, outer}, {outer, outer}, {outer, 0}, {0, 0}}, true);
        const double a = (outer - inner) / 2, b = a + inner;
        build().polygon(c, {{a, a}, {b, a}, {b, b}, {a, b}}, true);
        return c;
    }
    // The two end points of a straight two-point path, in mm.
    std::vector<double> ends(Id path) const {
        const auto& s = node(path).segments;
        return {s.front().p.h / kPt, s.front().p.v / kPt, s.back().p.h / kPt, s.back().p.v / kPt};
    }
    // The paths on a layer that are open two-point lines and those that are not.
    std::pair<std::vector<Id>, std::vector<Id>> marksAndRest(const std::string& layer) {
        std::vector<Id> marks, rest;
        for (Id id : layerArt(layer))
            (node(id).type == sdk::art_type::path && !node(id).closed && node(id).segments.size() == 2 ? marks
                                                                                                       : rest)
                .push_back(id);
        return {marks, rest};
    }
    // Runs the vector bleed on the selection without crop marks and checks the contours it drew
    // on the Bleed layer, by their bounds in mm from left to right.
    void expectBleedContours(const std::vector<std::vector<double>>& expected) {
        const CapsuleRun r = succeed("cap-vector-bleed", {{"addCropMarks", false}});
        EXPECT_EQ(r.value()["contoursCreated"], expected.size());
        auto contours = layerArt("Bleed");
        std::sort(contours.begin(), contours.end(),
                  [&](Id a, Id b) { return boundsMm(a)[0] < boundsMm(b)[0]; });
        ASSERT_EQ(contours.size(), expected.size());
        for (std::size_t i = 0; i < contours.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(boundsMm(contours[i])[k], expected[i][k], 0.05) << i << "," << k;
    }
    static sdk::Color rgb(double r, double g, double b) {
        sdk::Color c{};
        c.kind = sdk::color_kind::rgb;
        c.value.rgb = sdk::RgbColor{r, g, b};
        return c;
    }
};

// ---- cap-vector-bleed -----------------------------------------------------------------------

// A selection of more paths than one run reads fails whole, with a word on how to go on, instead
// of a bleed or a plate that leaves the last objects out; at the limit both still run.
TEST_F(Prepress, BleedAndPlateRefuseMorePathsThanOneRunReads) {
    struct Case {
        const char* capsule;
        const char* made;
    };
    for (const Case& c : {Case{"cap-vector-bleed", "出血"}, Case{"cap-plate-underbase", "工艺底板"}}) {
        for (const int count : {2000, 2001}) {
            SCOPED_TRACE(std::string(c.capsule) + " " + std::to_string(count));
            freshCase();
            std::vector<Id> paths;
            for (int i = 0; i < count; ++i)
                paths.push_back(build().rect(layerGroup(), (i % 50) * 4.0, (i / 50) * 4.0 + 3,
                                             (i % 50) * 4.0 + 3, (i / 50) * 4.0));
            select(paths);
            if (count == 2000) {
                EXPECT_TRUE(run(c.capsule).ok());
                continue;
            }
            EXPECT_EQ(fail(c.capsule),
                      thrown(std::string("选中的路径超过 2000 条，本次只能为其中一部分生成") + c.made +
                             "：请分批选中（每次不超过 2000 条路径）后重试"));
        }
    }
}

// A selection within the path limits whose anchors pass what one read takes fails whole too,
// instead of a result for the paths read before the limit. One capsule a case: each reads more
// than 200,000 anchors, which takes minutes under the sanitizers.
struct AnchorLimitCase {
    const char* name;
    const char* capsule;
    const char* made;
};

class PathCapsuleAnchors : public Prepress, public ::testing::WithParamInterface<AnchorLimitCase> {};

TEST_P(PathCapsuleAnchors, RefuseMoreThanOneReadTakes) {
    const AnchorLimitCase& c = GetParam();
    freshCase();
    std::vector<Id> paths;
    for (int k = 0; k < 7; ++k) { // 7 x 30,000 anchors, past 200,000
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < 30000; ++i)
            pts.push_back({i * 0.01, k * 10.0 + (i % 2)});
        paths.push_back(build().polygon(layerGroup(), pts, true));
    }
    select(paths);
    const Json before = contentDump();
    EXPECT_EQ(fail(c.capsule), thrown(std::string("选中路径的锚点超过 200000 个，本次只能为其中一部分") +
                                      c.made + "：请分批选中后重试"));
    EXPECT_EQ(contentDump(), before);
}

INSTANTIATE_TEST_SUITE_P(Prepress, PathCapsuleAnchors,
                         ::testing::Values(AnchorLimitCase{"vectorBleed", "cap-vector-bleed", "生成出血"},
                                           AnchorLimitCase{"plate", "cap-plate-underbase", "生成工艺底板"},
                                           AnchorLimitCase{"cutBridges", "cap-cut-bridges", "留连接点"},
                                           AnchorLimitCase{"dividePath", "cap-divide-path", "生成等分标记"}),
                         [](const ::testing::TestParamInfo<AnchorLimitCase>& info) {
                             return info.param.name;
                         });

TEST_F(Prepress, VectorBleedGrowsTheOutlineAndMarksTheTrim) {
    struct Case {
        const char* what;
        Json values;
        double bleed;
        double gap;
        const char* log;
    };
    // The gap column is the larger of the bleed and 1.5 mm: bleed 3 gives 3, while bleeds 1 and 0
    // both give 1.5. The contour follows the bleed itself, so the two columns differ once the
    // bleed drops below 1.5.
    for (const Case& c : {Case{"defaults", Json::object(), 3, 3,
                               "已生成 3mm 矢量出血（1 条外扩轮廓 + 8 条裁切角线 · 图层 Bleed）"},
                          Case{"a bleed under 1.5 mm keeps the marks 1.5 mm out",
                               {{"bleedMm", 1}},
                               1,
                               1.5,
                               "已生成 1mm 矢量出血（1 条外扩轮廓 + 8 条裁切角线 · 图层 Bleed）"},
                          Case{"bleed 0 is the outline itself",
                               {{"bleedMm", 0}, {"layerName", "出血"}},
                               0,
                               1.5,
                               "已生成 0mm 矢量出血（1 条外扩轮廓 + 8 条裁切角线 · 图层 出血）"}}) {
        SCOPED_TRACE(c.what);
        freshCase();
        selectRect(0, 50, 100, 0);
        const CapsuleRun r = succeed("cap-vector-bleed", c.values);
        // Falls back to the capsule's default layer name when the case gives none. The defaults
        // case passes an empty object and not a JSON null, since value() with a key works on
        // objects and throws on other types.
        const std::string layer = c.values.value("layerName", std::string("Bleed"));
        // Compares the whole object, so an added, missing or renamed key fails here too. Numbers
        // compare by value, which lets the double 3 match an integer 3.
        EXPECT_EQ(r.value(),
                  (Json{{"bleedMm", c.bleed}, {"contoursCreated", 1}, {"cropMarks", 8}, {"layer", layer}}));
        EXPECT_EQ(r.log(), c.log);
        auto [marks, contours] = marksAndRest(layer);
        // Has to stop the test on failure, because contours[0] is read straight after. Eight marks
        // and one contour also prove that the layer holds nothing else.
        ASSERT_EQ(contours.size(), 1u);
        // The contour: the union outline grown by the bleed with sharp (miter) corners.
        const auto b = boundsMm(contours[0]);
        EXPECT_NEAR(b[0], -c.bleed, 0.05);
        EXPECT_NEAR(b[1], 50 + c.bleed, 0.05);
        EXPECT_NEAR(b[2], 100 + c.bleed, 0.05);
        EXPECT_NEAR(b[3], -c.bleed, 0.05);
        EXPECT_TRUE(node(contours[0]).closed);
        const sdk::PathStyle& st = style(contours[0]);
        EXPECT_FALSE(st.fillPaint);
        // An ASSERT, because the process components below mean something only when the colour is
        // of the process kind.
        ASSERT_EQ(st.stroke.color.kind, sdk::color_kind::process);
        EXPECT_DOUBLE_EQ(st.stroke.color.value.process.magenta, 1);
        EXPECT_DOUBLE_EQ(st.stroke.color.value.process.cyan, 0);
        EXPECT_DOUBLE_EQ(st.stroke.width, 0.5);
        // The contour overprints while the crop marks further down do not; the two kinds of path
        // on this layer are styled separately.
        EXPECT_TRUE(st.stroke.overprint);
        // The eight marks, each a 5 mm line the gap away from a trim corner.
        ASSERT_EQ(marks.size(), 8u);
        std::vector<std::vector<double>> got;
        for (Id m : marks) {
            got.push_back(ends(m));
            EXPECT_DOUBLE_EQ(style(m).stroke.width, 0.35);
            EXPECT_DOUBLE_EQ(style(m).stroke.color.value.process.black, 1);
            EXPECT_FALSE(style(m).stroke.overprint);
        }
        const double g = c.gap, L = 5;
        // Two marks for each trim corner, one horizontal and one vertical. With g = 3 and L = 5
        // the first runs from (-8, 50) to (-3, 50), and the last from (100, -3) to (100, -8). The
        // order of the two end points matters: the same line drawn the other way would not match.
        std::vector<std::vector<double>> want = {
            {-g - L, 50, -g, 50},           {0, 50 + g, 0, 50 + g + L}, {100 + g, 50, 100 + g + L, 50},
            {100, 50 + g, 100, 50 + g + L}, {-g - L, 0, -g, 0},         {0, -g, 0, -g - L},
            {100 + g, 0, 100 + g + L, 0},   {100, -g, 100, -g - L}};
        // The marks may come in any order, so each expected line is looked up among those found.
        // As there are eight of each and the expected ones all differ, finding every one leaves no
        // room for a stray mark.
        for (const auto& w : want) {
            const bool found = std::any_of(got.begin(), got.end(), [&](const std::vector<double>& e) {
                for (int i = 0; i < 4; ++i)
                    if (std::fabs(e[i] - w[i]) > 1e-6) return false;
                return true;
            });
            EXPECT_TRUE(found) << w[0] << "," << w[1] << " → " << w[2] << "," << w[3];
        }
    }
}

// Checks the contour count after a union, with crop marks off so that the layer holds contours and
// nothing else.
TEST_F(Prepress, VectorBleedJoinsShapesDropsHolesAndPaintsTheSpot) {
    // Two overlapping rectangles and a ring: one contour around all, its hole dropped.
    const Id a = build().rect(layerGroup(), 0, 20, 30, 0);
    const Id b = build().rect(layerGroup(), 20, 30, 50, 10);
    select({a, b});
    CapsuleRun r = succeed("cap-vector-bleed", {{"addCropMarks", false}, {"spotColor", "Bleed_Spot"}});
    EXPECT_EQ(r.value()["cropMarks"], 0);
    EXPECT_EQ(r.log(), "已生成 3mm 矢量出血（1 条外扩轮廓 · 图层 Bleed）");
    auto art = layerArt("Bleed");
    ASSERT_EQ(art.size(), 1u);
    EXPECT_EQ(spotName(style(art[0]).stroke.color), "Bleed_Spot");
    const Id spot = doc().findColorByName("Bleed_Spot");
    // Stops here when the spot is absent, because the next line dereferences the result of looking
    // it up.
    ASSERT_NE(spot, 0u);
    EXPECT_TRUE(doc().findColor(spot)->definition.flags & sdk::custom_color_flag::spot);

    freshCase();
    select({ring(60, 20)});
    r = succeed("cap-vector-bleed", {{"addCropMarks", false}});
    art = layerArt("Bleed");
    ASSERT_EQ(art.size(), 1u);
    // The ring's outer edge at 60 mm plus the default 3 mm bleed. The count of one above is what
    // shows that the hole gave no contour of its own.
    EXPECT_NEAR(boundsMm(art[0])[2], 63, 0.05);
}

// A placed or embedded image selected with the art gets the bleed round its visible box, as the
// crop marks already count it in; alone it gets the bleed box of the bounds.
TEST_F(Prepress, VectorBleedGoesRoundSelectedImagesToo) {
    struct Case {
        const char* what;
        std::int16_t type;
        double imageLeft;
        std::vector<std::vector<double>> contours; // bounds, left to right
    };
    for (const Case& c :
         {Case{"an embedded image apart from the art",
               sdk::art_type::raster,
               60,
               {{-3, 53, 43, -3}, {57, 53, 103, 7}}},
          Case{"a linked image apart from the art",
               sdk::art_type::placed,
               60,
               {{-3, 53, 43, -3}, {57, 53, 103, 7}}},
          Case{"an image overlapping the art", sdk::art_type::raster, 30, {{-3, 53, 73, -3}}}}) {
        SCOPED_TRACE(c.what);
        freshCase();
        const Id art = build().rect(layerGroup(), 0, 50, 40, 0);
        const Id image = build().boxArt(layerGroup(), c.type, c.imageLeft, 50, c.imageLeft + 40, 10);
        select({art, image});
        expectBleedContours(c.contours);
    }

    freshCase();
    select({build().boxArt(layerGroup(), sdk::art_type::raster, 10, 40, 30, 20)});
    const CapsuleRun alone = succeed("cap-vector-bleed", {{"addCropMarks", false}});
    EXPECT_EQ(alone.value()["contoursCreated"], 1);
    const auto box = layerArt("Bleed");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(node(box[0]).segments.size(), 4u);
    const auto b = boundsMm(box[0]);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(b[k], (std::vector<double>{7, 43, 33, 17})[k], 1e-6) << k;
}

// An image grouped with the art gets the bleed round it as one selected beside it does; one in a
// clipping group is outlined by the clipping path, as the art of that group is, not by the part of
// the photo the mask hides.
TEST_F(Prepress, VectorBleedGoesRoundImagesInsideSelectedGroups) {
    struct Case {
        const char* what;
        std::function<Id()> selection;             // builds the art and the image, gives the object to select
        std::vector<std::vector<double>> contours; // bounds, left to right
    };
    for (const Case& c :
         {Case{"an image grouped with the art",
               [&] {
                   const Id g = build().group(layerGroup());
                   build().rect(g, 0, 50, 40, 0);
                   build().boxArt(g, sdk::art_type::raster, 60, 50, 100, 10);
                   return g;
               },
               {{-3, 53, 43, -3}, {57, 53, 103, 7}}},
          Case{"a linked image two groups down",
               [&] {
                   const Id g = build().group(layerGroup());
                   build().rect(g, 0, 50, 40, 0);
                   build().boxArt(build().group(g), sdk::art_type::placed, 60, 50, 100, 10);
                   return g;
               },
               {{-3, 53, 43, -3}, {57, 53, 103, 7}}},
          Case{"a locked image grouped with the art",
               [&] {
                   const Id g = build().group(layerGroup());
                   build().rect(g, 0, 50, 40, 0);
                   build().setLocked(build().boxArt(g, sdk::art_type::raster, 60, 50, 100, 10), true);
                   return g;
               },
               {{-3, 53, 43, -3}, {57, 53, 103, 7}}},
          Case{"a photo cropped by a clipping group beside the art",
               [&] {
                   const Id g = build().group(layerGroup());
                   build().rect(g, 0, 50, 40, 0);
                   const Id clip = build().clipGroup(g, 60, 50, 100, 10);
                   build().boxArt(clip, sdk::art_type::raster, 50, 70, 130, -10);
                   return g;
               },
               {{-3, 53, 43, -3}, {57, 53, 103, 7}}}}) {
        SCOPED_TRACE(c.what);
        freshCase();
        select({c.selection()});
        expectBleedContours(c.contours);
    }
}

TEST_F(Prepress, VectorBleedDrawsABoxWhenTheSelectionGivesNoOutline) {
    // Two-anchor lines give no polygon to offset: the bleed box goes around the bounds.
    const Id l1 = build().polygon(layerGroup(), {{0, 10}, {50, 30}}, false);
    const Id l2 = build().polygon(layerGroup(), {{10, 12}, {40, 14}}, false);
    select({l1, l2});
    const CapsuleRun r = succeed("cap-vector-bleed", {{"addCropMarks", false}});
    EXPECT_EQ(r.value()["contoursCreated"], 1);
    EXPECT_EQ(r.log(), "已生成 3mm 矢量出血（1 条外扩轮廓 · 图层 Bleed）");
    const auto art = layerArt("Bleed");
    ASSERT_EQ(art.size(), 1u);
    // Four corners, so the box is a plain rectangle. Its bounds are held to 1e-6 mm, far tighter
    // than the 0.05 mm allowed for offset outlines.
    EXPECT_EQ(node(art[0]).segments.size(), 4u);
    const auto b = boundsMm(art[0]);
    EXPECT_NEAR(b[0], -3, 1e-6);
    EXPECT_NEAR(b[1], 33, 1e-6);
    EXPECT_NEAR(b[2], 53, 1e-6);
    EXPECT_NEAR(b[3], 7, 1e-6);
    EXPECT_DOUBLE_EQ(style(art[0]).stroke.color.value.process.magenta, 1);
    EXPECT_TRUE(style(art[0]).stroke.overprint);

    freshCase();
    // After freshCase() nothing is selected, and the capsule must refuse with its own message
    // instead of drawing an empty layer's worth of nothing.
    EXPECT_EQ(fail("cap-vector-bleed"), thrown("请先选中需要添加出血的对象"));
}

// ---- cap-diecut-offset ----------------------------------------------------------------------

TEST_F(Prepress, DieCutLineReportsItsEngine) {
    selectRect(0, 50, 100, 0);
    CapsuleRun r = succeed("cap-diecut-offset");
    // The contour and point counts in the expected text are taken from the returned value, so this
    // checks that log and result agree without fixing how many points the offset makes. The size
    // is fixed: 100 + 2 × 2 by 50 + 2 × 2 mm, from a default offset of 2 mm.
    EXPECT_EQ(r.value()["outerOnly"], true);
    EXPECT_EQ(r.log(), "已生成Clipper2 仅外轮廓(" + std::to_string(r.value()["contours"].get<int>()) + "条/" +
                           std::to_string(r.value()["points"].get<int>()) +
                           "锚点)（104.0 × 54.0 mm · 专色 DieCut_Spot · 图层 DieCut）");
    auto art = layerArt("DieCut");
    ASSERT_EQ(art.size(), 1u);
    EXPECT_TRUE(style(art[0]).stroke.overprint);
    EXPECT_DOUBLE_EQ(style(art[0]).stroke.width, 1);

    // A width under the script's floor is raised to 0.1 pt; inner contours stay on request.
    freshCase();
    select({ring(60, 20)});
    r = succeed("cap-diecut-offset", {{"strokeWidthPt", 0.01}, {"outerOnly", false}, {"layerName", "刀"}});
    // With outerOnly off, the ring gives a line for its outer edge and one for its hole, so two
    // contours and two paths on the layer.
    EXPECT_EQ(r.value()["contours"], 2);
    EXPECT_NE(r.log().find("含内轮廓(2条/"), std::string::npos) << r.log();
    art = layerArt("刀");
    ASSERT_EQ(art.size(), 2u);
    EXPECT_DOUBLE_EQ(style(art[0]).stroke.width, 0.1);

    // Nothing that outlines (a two-point line): the native's rectangle, told as "外框刀线".
    freshCase();
    select({build().polygon(layerGroup(), {{0, 0}, {40, 20}}, false)});
    r = succeed("cap-diecut-offset");
    // The engine field is how a caller tells the fallback from a real outline. The line's 40 × 20
    // mm bounds grow by 2 mm on each side to 44 × 24.
    EXPECT_EQ(r.value()["engine"], "bounds-fallback");
    EXPECT_EQ(r.log(), "已生成外框刀线（44.0 × 24.0 mm · 专色 DieCut_Spot · 图层 DieCut）");

    freshCase();
    EXPECT_EQ(fail("cap-diecut-offset"),
              thrown("请先在 Illustrator 画板中选中至少一个对象，再生成外扩刀线。"));
}

// ---- cap-plate-underbase --------------------------------------------------------------------

TEST_F(Prepress, PlateFollowsTheOutlinesInsetAndFilledWithTheSpot) {
    selectRect(0, 50, 100, 0);
    CapsuleRun r = succeed("cap-plate-underbase");
    EXPECT_EQ(r.value(),
              (Json{{"layer", "WhiteInk"}, {"spot", "WhiteInk"}, {"offsetMm", -0.15}, {"created", 1}}));
    EXPECT_EQ(r.log(), "已在「WhiteInk」图层生成 1 个 WhiteInk 工艺专色块（偏移 -0.15mm · 已叠印）");
    auto art = layerArt("WhiteInk");
    ASSERT_EQ(art.size(), 1u);
    const auto b = boundsMm(art[0]);
    EXPECT_NEAR(b[0], 0.15, 0.03);
    EXPECT_NEAR(b[2], 99.85, 0.03);
    const sdk::PathStyle& st = style(art[0]);
    ASSERT_TRUE(st.fillPaint);
    EXPECT_EQ(spotName(st.fill.color), "WhiteInk");
    EXPECT_TRUE(st.fill.overprint);
    // The plate carries its spot only: a keyline would print black round every shape and
    // reach past the inset.
    EXPECT_FALSE(st.strokePaint);

    freshCase();
    selectRect(0, 50, 100, 0);
    r = succeed("cap-plate-underbase", {{"craftType", "Foil"}, {"overprint", false}, {"offsetMm", 1}});
    EXPECT_EQ(r.log(), "已在「Foil」图层生成 1 个 Foil 工艺专色块（偏移 1mm · 未叠印）");
    art = layerArt("Foil");
    ASSERT_EQ(art.size(), 1u);
    EXPECT_EQ(spotName(style(art[0]).fill.color), "Foil");
    EXPECT_FALSE(style(art[0]).fill.overprint);
    EXPECT_FALSE(style(art[0]).strokePaint);
    EXPECT_NEAR(boundsMm(art[0])[2], 101, 0.03);
}

TEST_F(Prepress, PlateKeepsARingsHoleOpen) {
    // The plate of a ring is one compound path of the outline and its hole: white ink under
    // the ring, none in the hole.
    const Id lone = build().rect(layerGroup(), 200, 50, 240, 10);
    select({ring(60, 20), lone});
    const CapsuleRun r = succeed("cap-plate-underbase", {{"offsetMm", 0}});
    EXPECT_EQ(r.value()["created"], 3);
    const auto art = layerArt("WhiteInk");
    ASSERT_EQ(art.size(), 2u);
    const auto compound = std::find_if(art.begin(), art.end(),
                                       [&](Id id) { return node(id).type == sdk::art_type::compound_path; });
    ASSERT_NE(compound, art.end());
    for (Id id : art)
        EXPECT_FALSE(style(id).strokePaint) << id;
    const auto parts = childrenOf(*compound);
    ASSERT_EQ(parts.size(), 2u);
    std::vector<double> widths;
    for (Id p : parts) {
        widths.push_back(boundsMm(p)[2] - boundsMm(p)[0]);
        EXPECT_EQ(spotName(style(*compound).fill.color), "WhiteInk");
    }
    std::sort(widths.begin(), widths.end());
    EXPECT_NEAR(widths[0], 20, 0.05);
    EXPECT_NEAR(widths[1], 60, 0.05);
    EXPECT_EQ(r.log(), "已在「WhiteInk」图层生成 3 个 WhiteInk 工艺专色块（偏移 0mm · 已叠印）");
}

TEST_F(Prepress, PlateFailuresLeaveTheDocumentAsItWas) {
    EXPECT_EQ(fail("cap-plate-underbase"), thrown("请先选中要制作工艺底板的矢量对象"));
    // An open line is selected, so the failure differs from the one for an empty selection: there
    // is art, but no closed path to fill.
    select({build().polygon(layerGroup(), {{0, 0}, {30, 10}}, false)});
    EXPECT_EQ(fail("cap-plate-underbase"), thrown("选中对象中未检测到有效闭合路径"));
    freshCase();
    const Id a = build().rect(layerGroup(), 0, 40, 40, 0);
    const Id b = build().rect(layerGroup(), 50, 30, 80, 0);
    select({a, b});
    // Half the shorter side is 20 mm for the first square and 15 mm for the second. An inset of 25
    // mm swallows both, which is an error and not an empty result.
    EXPECT_EQ(fail("cap-plate-underbase", {{"offsetMm", -25}}), thrown("内缩/外扩后轮廓为空，请减小内缩量"));
    // One shape swallowed while another remains: only the other gets a plate.
    const CapsuleRun r = succeed("cap-plate-underbase", {{"offsetMm", -16}});
    EXPECT_EQ(r.value()["created"], 1);
}

// ---- cap-rich-black-fix ---------------------------------------------------------------------

TEST_F(Prepress, RichBlackBecomesSingleBlack) {
    struct Case {
        const char* what;
        Json values;
        int converted;
        bool overprint;
        const char* tail;
    };
    // The converted column depends on mid, whose K is 0.6: the default threshold leaves it alone
    // and minK 0.5 takes it in. minK is given as a fraction of 1, not as a percentage.
    for (const Case& c : {Case{"defaults", Json::object(), 2, true, "已设叠印）"},
                          Case{"no overprint", {{"overprint", false}}, 2, false, "未设叠印）"},
                          Case{"a fraction for the K threshold", {{"minK", 0.5}}, 3, true, "已设叠印）"}}) {
        SCOPED_TRACE(c.what);
        freshCase();
        const Id rich = build().rect(layerGroup(), 0, 10, 10, 0, processFill(0.6, 0.4, 0.4, 1));
        Paint dark;
        // Dark but not pure black in RGB. It must be converted as well and come out as a process
        // colour, so its colour kind changes and not just its numbers.
        dark.fillColor = rgb(0.1, 0.1, 0.12);
        const Id rgbBlack = build().rect(layerGroup(), 20, 10, 30, 0, dark);
        const Id mid = build().rect(layerGroup(), 40, 10, 50, 0, processFill(0.3, 0.2, 0.2, 0.6));
        const Id light = build().rect(layerGroup(), 60, 10, 70, 0, processFill(0.1, 0, 0, 0.2));
        const CapsuleRun r = succeed("cap-rich-black-fix", c.values);
        EXPECT_EQ(r.value()["convertedPaths"], c.converted);
        EXPECT_EQ(r.log(), "四色黑治理完成：共转换 " + std::to_string(c.converted) +
                               " 条路径为纯单黑 K100（" + c.tail);
        std::vector<Id> changed{rich, rgbBlack};
        if (c.converted == 3) changed.push_back(mid);
        for (Id id : changed) {
            const sdk::PathStyle& st = style(id);
            ASSERT_EQ(st.fill.color.kind, sdk::color_kind::process);
            EXPECT_DOUBLE_EQ(st.fill.color.value.process.black, 1);
            EXPECT_DOUBLE_EQ(st.fill.color.value.process.cyan, 0);
            EXPECT_EQ(st.fill.overprint, c.overprint);
        }
        // K 0.2 lies below the thresholds in the table, so this paint must stay untouched in each
        // case.
        EXPECT_DOUBLE_EQ(style(light).fill.color.value.process.black, 0.2);
        // With two conversions mid must keep its K of 0.6. With three it is already checked in the
        // loop above.
        if (c.converted == 2) {
            EXPECT_DOUBLE_EQ(style(mid).fill.color.value.process.black, 0.6);
        }
    }
}

// ---- cap-cut-bridges ------------------------------------------------------------------------

TEST_F(Prepress, CutBridgesLeaveEquallySpacedBridges) {
    // Four bridges on 120 mm give a period of 30 mm, with the gaps centred half a period in: 15,
    // 45, 75 and 105. Each is 1.5 mm wide, so the first runs from 14.25 to 15.75 and the open line
    // falls into 4 + 1 = 5 pieces.
    const Id line = build().polygon(layerGroup(), {{0, 0}, {120, 0}}, false);
    select({line});
    const CapsuleRun r = succeed("cap-cut-bridges");
    EXPECT_EQ(r.value(),
              (Json{{"processed", 1}, {"segmentsCreated", 5}, {"bridgeCount", 4}, {"bridgeWidthMm", 1.5}}));
    EXPECT_EQ(r.log(), "已为 1 条刀线各留 4 处 1.5mm 连接点（生成 5 段刀线）");
    // The source line is replaced by its pieces. That is also why the loop below may treat each
    // child of the layer group as a piece.
    EXPECT_FALSE(doc().findArt(line));
    std::vector<std::pair<double, double>> spans;
    for (Id p : childrenOf(layerGroup())) {
        EXPECT_FALSE(node(p).closed);
        EXPECT_DOUBLE_EQ(style(p).stroke.width, 0.5);
        EXPECT_DOUBLE_EQ(style(p).stroke.color.value.process.magenta, 1);
        const auto b = boundsMm(p);
        spans.emplace_back(b[0], b[2]);
    }
    // Sorted by left edge, so the check doesn't depend on the stacking order of the pieces.
    std::sort(spans.begin(), spans.end());
    const std::vector<std::pair<double, double>> want = {
        {0, 14.25}, {15.75, 44.25}, {45.75, 74.25}, {75.75, 104.25}, {105.75, 120}};
    ASSERT_EQ(spans.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(spans[i].first, want[i].first, 1e-6) << i;
        EXPECT_NEAR(spans[i].second, want[i].second, 1e-6) << i;
    }
}

// Each bridge is as wide as asked and sits in the middle of its period, wherever the samples
// along the line fall: a bridge ending at the samples around it came out wider by up to two
// sample steps, one narrower than a step could fall between two samples and be lost, and the
// last piece stopped at the last sample, short of the line's end.
TEST_F(Prepress, CutBridgesAreAsWideAsAsked) {
    struct Case {
        double length;
        int count;
        double width;
    };
    for (const Case& c : {Case{120.1, 4, 1.5}, Case{100.1, 3, 2}, Case{50.1, 4, 0.2}, Case{101.1, 4, 0.2},
                          Case{87.3, 5, 3}, Case{200.1, 2, 0.75}}) {
        SCOPED_TRACE(std::to_string(c.length) + " mm, " + std::to_string(c.count) + " x " +
                     std::to_string(c.width) + " mm");
        freshCase();
        select({build().polygon(layerGroup(), {{0, 0}, {c.length, 0}}, false)});
        const CapsuleRun r =
            succeed("cap-cut-bridges", {{"bridgeCount", c.count}, {"bridgeWidthMm", c.width}});
        std::vector<std::pair<double, double>> spans;
        for (Id p : childrenOf(layerGroup())) {
            const auto b = boundsMm(p);
            spans.emplace_back(b[0], b[2]);
        }
        std::sort(spans.begin(), spans.end());
        ASSERT_EQ(spans.size(), static_cast<std::size_t>(c.count + 1));
        EXPECT_EQ(r.value()["segmentsCreated"], c.count + 1);
        // The pieces run from the line's start to its very end, which lies between the samples.
        EXPECT_NEAR(spans.front().first, 0, 0.01);
        EXPECT_NEAR(spans.back().second, c.length, 0.01);
        const double period = c.length / c.count;
        for (int k = 0; k < c.count; ++k) {
            const double gap = spans[k + 1].first - spans[k].second;
            const double middle = (spans[k + 1].first + spans[k].second) / 2;
            EXPECT_NEAR(gap, c.width, 0.01) << k;
            EXPECT_NEAR(middle, (k + 0.5) * period, 0.01) << k;
        }
    }
}

TEST_F(Prepress, CutBridgesEdgeCases) {
    // A closed path gives open pieces only, running all the way round: the period is its 200 mm
    // over 4 and the first gap, 1 mm either side of 25 mm, starts at 24 mm.
    select({build().rect(layerGroup(), 0, 50, 50, 0)});
    CapsuleRun r = succeed("cap-cut-bridges", {{"bridgeWidthMm", 2}});
    EXPECT_EQ(r.value()["processed"], 1);
    EXPECT_EQ(r.value()["segmentsCreated"], 5);
    bool firstPiece = false;
    for (Id p : childrenOf(layerGroup())) {
        EXPECT_FALSE(node(p).closed);
        const auto b = boundsMm(p);
        if (std::fabs(b[0]) < 1e-6 && std::fabs(b[1] - 50) < 1e-6 && std::fabs(b[3] - 50) < 1e-6) {
            firstPiece = true;
            EXPECT_NEAR(b[2], 24, 1e-6);
        }
    }
    EXPECT_TRUE(firstPiece);

    // Kept source paths, and a width under the floor raised to 0.2 mm.
    freshCase();
    const Id line = build().polygon(layerGroup(), {{0, 0}, {60, 0}}, false);
    select({line});
    r = succeed("cap-cut-bridges", {{"removeOriginal", false}, {"bridgeWidthMm", 0.1}});
    EXPECT_EQ(r.value()["bridgeWidthMm"], 0.2);
    EXPECT_TRUE(doc().findArt(line));
    EXPECT_EQ(childrenOf(layerGroup()).size(), 1u + r.value()["segmentsCreated"].get<std::size_t>());

    // Too short for the bridges: nothing is cut and nothing changes.
    freshCase();
    select({build().polygon(layerGroup(), {{0, 0}, {8, 0}}, false)});
    EXPECT_EQ(fail("cap-cut-bridges"), thrown("路径长度不足以切割指定数量的连接点"));
    freshCase();
    EXPECT_EQ(fail("cap-cut-bridges"), thrown("请先选中需要留连接点的刀线路径"));

    // A path whose stretches between the gaps are too short for a piece stays whole and is not
    // counted, while a longer one is cut.
    freshCase();
    const Id longLine = build().polygon(layerGroup(), {{0, 0}, {120, 0}}, false);
    const Id shortLine = build().polygon(layerGroup(), {{0, 20}, {10.5, 20}}, false);
    select({longLine, shortLine});
    r = succeed("cap-cut-bridges", {{"bridgeCount", 2}, {"bridgeWidthMm", 4}});
    EXPECT_EQ(r.value()["processed"], 1);
    EXPECT_EQ(r.log(), "已为 1 条刀线各留 2 处 4mm 连接点（生成 3 段刀线）");
    EXPECT_FALSE(doc().findArt(longLine));
    EXPECT_TRUE(doc().findArt(shortLine));

    // A clipped artwork selected with the die line keeps its mask whole: only the line is cut.
    freshCase();
    const Id clip = build().clipGroup(layerGroup(), 0, 60, 60, 0);
    const Id mask = childrenOf(clip).front();
    build().rect(clip, -40, 100, 100, -40, processFill(0, 1, 1, 0));
    const Id dieLine = build().polygon(layerGroup(), {{0, -10}, {120, -10}}, false);
    select({clip, dieLine});
    r = succeed("cap-cut-bridges");
    EXPECT_EQ(r.log(), "已为 1 条刀线各留 4 处 1.5mm 连接点（生成 5 段刀线）");
    EXPECT_FALSE(doc().findArt(dieLine));
    ASSERT_TRUE(doc().findArt(mask));
    EXPECT_TRUE(node(clip).clipped);
    EXPECT_EQ(childrenOf(clip).size(), 2u);
    EXPECT_EQ(childrenOf(layerGroup()).size(), 6u); // the clip group and the five pieces

    // A mask that is a compound path is kept whole too: its members frame artwork, they are no
    // cut lines, and the compound path they leave behind stays the group's mask.
    freshCase();
    const Id framed = build().group(layerGroup());
    const Id compoundMask = build().compound(framed);
    const Id outerMember =
        build().polygon(compoundMask, {{0, 60}, {60, 60}, {60, 0}, {0, 0}}, true, noPaint());
    const Id innerMember =
        build().polygon(compoundMask, {{20, 20}, {40, 20}, {40, 40}, {20, 40}}, true, noPaint());
    ASSERT_EQ(doc().setAttributes(compoundMask, sdk::art_attr::clip_mask, sdk::art_attr::clip_mask), 0);
    ASSERT_EQ(doc().setClipped(framed, true), 0);
    build().rect(framed, -40, 100, 100, -40, processFill(0, 1, 1, 0));
    const Id lineBeside = build().polygon(layerGroup(), {{0, -10}, {120, -10}}, false);
    select({framed, lineBeside});
    r = succeed("cap-cut-bridges");
    EXPECT_EQ(r.log(), "已为 1 条刀线各留 4 处 1.5mm 连接点（生成 5 段刀线）");
    EXPECT_FALSE(doc().findArt(lineBeside));
    ASSERT_TRUE(doc().findArt(compoundMask));
    EXPECT_EQ(childrenOf(compoundMask), (std::vector<Id>{outerMember, innerMember}));
    EXPECT_TRUE(node(framed).clipped);
    EXPECT_EQ(childrenOf(framed).size(), 2u);
    EXPECT_EQ(childrenOf(layerGroup()).size(), 6u); // the clip group and the five pieces

    // A clip group alone holds no cut line.
    freshCase();
    const Id lone = build().clipGroup(layerGroup(), 0, 60, 60, 0);
    build().rect(lone, -40, 100, 100, -40, processFill(0, 1, 1, 0));
    select({lone});
    EXPECT_EQ(fail("cap-cut-bridges"), thrown("请先选中需要留连接点的刀线路径"));
}

// The names of the separations the pages of an exported PDF name in their resources, as a
// prepress reader lists the plates.
std::vector<std::string> separationsIn(const fs::path& file) {
    QPDF pdf;
    pdf.processFile(file.string().c_str());
    std::vector<std::string> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle res = page.getObjectHandle().getKey("/Resources");
        if (!res.isDictionary()) continue;
        QPDFObjectHandle cs = res.getKey("/ColorSpace");
        if (!cs.isDictionary()) continue;
        for (const auto& [key, space] : cs.getDictAsMap())
            if (space.isArray() && space.getArrayNItems() >= 2 &&
                space.getArrayItem(0).isNameAndEquals("/Separation") && space.getArrayItem(1).isName())
                out.push_back(space.getArrayItem(1).getName().substr(1));
    }
    return out;
}

// A die line in a spot colour is its own plate: the pieces keep its spot, tint, width and
// overprint, so the cut still goes to the die, as the exported PDF's separations show, and
// nothing of it prints on the box. A line in the registration colour keeps that very colour.
TEST_F(Prepress, CutBridgesKeepTheSpotOfASpotDieLine) {
    // D: is a folder of this test's own while it runs.
    struct DriveD {
        fs::path root = fs::temp_directory_path() / ("tesk-bridges-pdf-" + std::to_string(getpid()));
        DriveD() {
            fs::remove_all(root);
            fs::create_directories(root);
            setenv("TESK_DRIVE_MAP", ("D=" + root.string()).c_str(), 1);
        }
        ~DriveD() {
            unsetenv("TESK_DRIVE_MAP");
            fs::remove_all(root);
        }
    } drive;
    const fs::path& root = drive.root;
    struct Case {
        const char* name;
        std::function<Id()> line;
        std::string layer, spot;
        double tint, widthPt;
        bool overprint;
    };
    const std::vector<Case> cases = {
        {"the die line the die-cut built-in drew",
         [&] {
             selectRect(0, 50, 100, 0);
             succeed("cap-diecut-offset");
             const auto art = layerArt("DieCut");
             return art.size() == 1 ? art[0] : Id{};
         },
         "DieCut", "DieCut_Spot", 1, 1, true},
        {"a half-tint spot line without overprint",
         [&] {
             eval("return doc.drawPaths([{segments: [[0, 0], [120, 0]], closed: false, layer: '刀版',"
                  " strokeSpot: 'CutContour', strokeTint: 50, strokeWidthPt: 0.75}]);");
             const auto art = layerArt("刀版");
             return art.size() == 1 ? art[0] : Id{};
         },
         "刀版", "CutContour", 0.5, 0.75, false},
        {"a line in the registration colour",
         [&] {
             sdk::CustomColorDefinition def{};
             def.kind = sdk::custom_color_kind::process;
             def.value.process = sdk::ProcessColor{1, 1, 1, 1};
             def.flags = sdk::custom_color_flag::spot | sdk::custom_color_flag::registration;
             Id reg = 0;
             if (doc().newColor("Registration", def, &reg) != 0) return Id{};
             Paint paint = noPaint();
             paint.stroke = true;
             paint.strokeColor.kind = sdk::color_kind::custom;
             paint.strokeColor.value.custom.color = colorHandle(reg);
             paint.strokeColor.value.custom.tint = 0;
             return build().polygon(layerGroup(), {{0, 0}, {120, 0}}, false, paint);
         },
         "Layer 1", "Registration", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        const Id line = c.line();
        ASSERT_NE(line, Id{});
        const sdk::CustomColorHandle colour = style(line).stroke.color.value.custom.color;
        select({line});
        const CapsuleRun r = succeed("cap-cut-bridges");
        EXPECT_EQ(r.value()["processed"], 1);
        ASSERT_TRUE(eval("doc.exportFile('pdf', 'D:/die.pdf', {}); return 1;").value("ok", false));
        const auto plates = separationsIn(root / "die.pdf");
        EXPECT_NE(std::find(plates.begin(), plates.end(), c.spot), plates.end());
        const auto pieces = layerArt(c.layer);
        ASSERT_EQ(pieces.size(), r.value()["segmentsCreated"].get<std::size_t>());
        for (Id p : pieces) {
            const sdk::PathStyle& st = style(p);
            ASSERT_TRUE(st.strokePaint);
            ASSERT_EQ(st.stroke.color.kind, sdk::color_kind::custom);
            EXPECT_EQ(spotName(st.stroke.color), c.spot);
            EXPECT_NEAR(1 - st.stroke.color.value.custom.tint, c.tint, 1e-3);
            EXPECT_DOUBLE_EQ(st.stroke.width, c.widthPt);
            EXPECT_EQ(st.stroke.overprint, c.overprint);
            EXPECT_EQ(st.stroke.color.value.custom.color, colour);
        }
    }
}

// More die lines than one run reads fail the run whole, with a word on how to go on, instead of
// bridges on the first ones only; at the limit every line gets its bridges.
TEST_F(Prepress, CutBridgesRefuseMoreLinesThanOneRunReads) {
    for (const int count : {100, 101}) {
        SCOPED_TRACE(count);
        freshCase();
        std::vector<Id> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back(build().polygon(layerGroup(), {{0, i * 2.0}, {120, i * 2.0}}, false));
        select(lines);
        if (count == 100) {
            EXPECT_EQ(succeed("cap-cut-bridges").value()["processed"], 100);
            continue;
        }
        EXPECT_EQ(fail("cap-cut-bridges"),
                  thrown("选中的刀线路径超过 100 条，本次只能为其中一部分留连接点：请分批"
                         "选中（每次不超过 100 条路径）后重试"));
    }
}

// A group or compound path whose members were all cut goes with them; one that keeps any member
// (hidden, locked, too short to cut, or an empty group held before) stays, as does an empty group
// the cut never touched.
TEST_F(Prepress, CutBridgesRemoveTheContainersTheyEmpty) {
    struct Case {
        const char* what;
        Json values;
        // Builds the art, selects it and gives the containers expected gone and kept.
        std::function<std::pair<std::vector<Id>, std::vector<Id>>()> build;
    };
    const auto line = [&](Id parent, double y) { return build().polygon(parent, {{0, y}, {120, y}}, false); };
    const Case cases[] = {
        {"a compound path cut whole", Json::object(),
         [&] {
             // Both members are long enough to cut, with perimeters of 240 and 80 mm, so the
             // compound path ends up empty and must go.
             const Id c = ring(60, 20);
             select({c});
             return std::pair<std::vector<Id>, std::vector<Id>>{{c}, {}};
         }},
        {"a group of cut lines inside a group", Json::object(),
         [&] {
             // Removal has to work upwards: once the inner group is gone, the outer one is empty
             // as well. It also means the new pieces can't be placed inside these groups.
             const Id outer = build().group(layerGroup());
             const Id inner = build().group(outer);
             line(inner, 0);
             line(inner, 10);
             select({outer});
             return std::pair<std::vector<Id>, std::vector<Id>>{{outer, inner}, {}};
         }},
        {"a group keeping an uncut member", Json::object(),
         [&] {
             const Id g = build().group(layerGroup());
             // The line is selected before the text frame is added, so the frame stays out of the
             // selection and is what keeps the group alive.
             select({line(g, 0)});
             build().boxArt(g, sdk::art_type::text_frame, 0, 30, 20, 20);
             return std::pair<std::vector<Id>, std::vector<Id>>{{}, {g}};
         }},
        {"a group keeping an empty group held before", Json::object(),
         [&] {
             const Id g = build().group(layerGroup());
             select({line(g, 0)});
             // Here the one thing left in the group is itself an empty group. It was empty before
             // the cut, so it must not be swept up, and neither must the one standing apart on the
             // layer.
             const Id empty = build().group(g);
             const Id apart = build().group(layerGroup());
             return std::pair<std::vector<Id>, std::vector<Id>>{{}, {g, empty, apart}};
         }},
        {"a group keeping a hidden member", Json::object(),
         [&] {
             const Id g = build().group(layerGroup());
             select({line(g, 0)});
             build().setHidden(build().rect(g, 0, 30, 20, 20), true);
             return std::pair<std::vector<Id>, std::vector<Id>>{{}, {g}};
         }},
        {"a group keeping a locked member", Json::object(),
         [&] {
             const Id g = build().group(layerGroup());
             select({line(g, 0)});
             build().setLocked(build().rect(g, 0, 30, 20, 20), true);
             return std::pair<std::vector<Id>, std::vector<Id>>{{}, {g}};
         }},
        {"a compound path keeping a member too short to cut", Json::object(),
         [&] {
             const Id c = build().compound(layerGroup());
             line(c, 0);
             // At 8 mm this member can't take four bridges, so it stays whole while its 120 mm
             // neighbour is cut.
             build().polygon(c, {{0, 20}, {8, 20}}, false);
             select({c});
             return std::pair<std::vector<Id>, std::vector<Id>>{{}, {c}};
         }},
        {"the source lines kept",
         {{"removeOriginal", false}},
         [&] {
             const Id g = build().group(layerGroup());
             line(g, 0);
             select({g});
             return std::pair<std::vector<Id>, std::vector<Id>>{{}, {g}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        const auto [gone, kept] = c.build();
        const CapsuleRun r = succeed("cap-cut-bridges", c.values);
        // Proves that a cut took place; otherwise the cases that expect containers to stay would
        // pass without testing anything.
        EXPECT_GT(r.value()["segmentsCreated"].get<int>(), 0);
        for (Id id : gone)
            EXPECT_FALSE(doc().findArt(id)) << id;
        for (Id id : kept)
            EXPECT_TRUE(doc().findArt(id)) << id;
    }
}

// ---- cap-dedupe-paths -----------------------------------------------------------------------

TEST_F(Prepress, DedupeRemovesLaterCopiesForwardsAndBackwards) {
    // Reversal needs its own check because the same line drawn from the other end has the same
    // points in the opposite order.
    const std::vector<std::pair<double, double>> pts = {{0, 0}, {30, 0}, {30, 20}};
    std::vector<std::pair<double, double>> reversed(pts.rbegin(), pts.rend());
    const Id first = build().polygon(layerGroup(), pts, false);
    const Id back = build().polygon(layerGroup(), reversed, false);
    const Id locked = build().polygon(layerGroup(), pts, false);
    build().setLocked(locked, true);
    const Id other = build().polygon(layerGroup(), {{0, 0}, {30, 0}, {30, 25}}, false);
    // Off by 0.01 mm at two points, which still counts as the same path. The 5 mm difference in
    // the path above does not.
    const Id near = build().polygon(layerGroup(), {{0.01, 0}, {30, 0.01}, {30, 20}}, false);
    CapsuleRun r = succeed("cap-dedupe-paths");
    // The two removed are near and one of first and back. The locked copy is neither removed nor
    // counted.
    EXPECT_EQ(r.value()["removedDuplicates"], 2);
    EXPECT_EQ(r.log(), "路径去重完成：已移除 2 条完全重叠的重复路径");
    // These two lines together say that exactly one of the pair survives, without fixing which
    // one.
    EXPECT_TRUE(doc().findArt(first) || doc().findArt(back));
    EXPECT_FALSE(doc().findArt(first) && doc().findArt(back));
    EXPECT_TRUE(doc().findArt(locked));
    EXPECT_TRUE(doc().findArt(other));
    EXPECT_FALSE(doc().findArt(near));

    // Only within the selection.
    freshCase();
    const Id a = build().polygon(layerGroup(), pts, false);
    const Id b = build().polygon(layerGroup(), pts, false);
    const Id c = build().polygon(layerGroup(), pts, false);
    // Leaves the first copy out of the selection. Just two paths are then scanned, and the
    // unselected twin neither causes a removal nor is removed.
    select({b, c});
    r = succeed("cap-dedupe-paths", {{"selectedOnly", true}});
    EXPECT_EQ(r.value(), (Json{{"scannedPaths", 2}, {"removedDuplicates", 1}}));
    EXPECT_TRUE(doc().findArt(a));
}

TEST_F(Prepress, DedupeLeavesLockedAndHiddenLayersAndGroupsAlone) {
    // The working copy on top; copies below it on a locked layer, a hidden layer, a locked
    // sublayer and in a locked or hidden group all stay.
    const std::vector<std::pair<double, double>> pts = {{0, 0}, {30, 0}, {30, 20}};
    const Id working = build().polygon(layerGroup(), pts, false);
    std::vector<Id> kept;
    // Here and below, the copy is drawn first and its container locked or hidden afterwards, so
    // the setup doesn't depend on drawing into a locked or hidden container.
    const Id lockedGroup = build().group(layerGroup());
    kept.push_back(build().polygon(lockedGroup, pts, false));
    build().setLocked(lockedGroup, true);
    const Id hiddenGroup = build().group(layerGroup());
    kept.push_back(build().polygon(hiddenGroup, pts, false));
    build().setHidden(hiddenGroup, true);
    Id sub = 0;
    ASSERT_EQ(doc().insertLayer(build().layerId(), sdk::paint_order::inside_at_bottom, &sub), 0);
    kept.push_back(build().polygon(doc().findLayer(sub)->artGroup, pts, false));
    ASSERT_EQ(doc().setLayerEditable(sub, false), 0);
    const Id locked = build().addLayer("锁定", true, true);
    kept.push_back(build().polygon(doc().findLayer(locked)->artGroup, pts, false));
    ASSERT_EQ(doc().setLayerEditable(locked, false), 0);
    const Id hidden = build().addLayer("隐藏", true, true);
    kept.push_back(build().polygon(doc().findLayer(hidden)->artGroup, pts, false));
    ASSERT_EQ(doc().setLayerVisible(hidden, false), 0);
    const CapsuleRun r = succeed("cap-dedupe-paths");
    // The working copy has five twins, yet none is removed and it isn't removed on their account
    // either.
    EXPECT_EQ(r.value()["removedDuplicates"], 0);
    EXPECT_TRUE(doc().findArt(working));
    for (Id id : kept)
        EXPECT_TRUE(doc().findArt(id)) << id;
}

// ---- cap-prepress-check and cap-color-audit -------------------------------------------------

TEST_F(Prepress, PreflightReportsFirstAndCleansAfter) {
    const Id spot = build().spot("PANTONE 185 C");
    build().rect(layerGroup(), 0, 10, 10, 0, spotFill(spot));
    Paint rgbFill;
    rgbFill.fillColor = rgb(0.9, 0.2, 0.1);
    build().rect(layerGroup(), 20, 10, 30, 0, rgbFill);
    build().addLayer("空层");
    // Text is added through the script API, and the ok flag is asserted so that a failed script
    // doesn't show up later as a wrong text count.
    ASSERT_TRUE(eval("doc.addText('500g 装', 5, 5); return 1;").value("ok", false));
    CapsuleRun r = succeed("cap-prepress-check");
    ASSERT_EQ(r.logs().size(), 3u);
    // The report describes the document before cleaning: it still counts two layers, although the
    // empty one is gone by the time the run ends.
    EXPECT_EQ(r.logs()[0], "文档「test.ai」：2 路径 · 2 图层 · 1 画板");
    EXPECT_EQ(r.logs()[1], "色彩体检：RGB 1 处 · 四色黑 0 处 · 极细线 0 处");
    EXPECT_EQ(r.logs()[2], "专色：PANTONE 185 C(1) | 未转曲文本：1 处 · 清空层 1");
    EXPECT_EQ(r.value()["textsBefore"], 1);
    EXPECT_EQ(r.value()["outlined"], 0);
    EXPECT_EQ(r.value()["cleanedLayers"], 1);
    EXPECT_EQ(r.value()["spotsCount"], 1);
    EXPECT_EQ(doc().state().topLayers.size(), 1u);
    // A second run finds no empty layer left, so cleaning is complete after one pass.
    EXPECT_EQ(succeed("cap-prepress-check").value()["cleanedLayers"], 0);

    // Outlining: the text frame becomes outlines.
    r = succeed("cap-prepress-check", {{"outlineAllText", true}});
    EXPECT_EQ(r.value()["outlined"], 1);
    // The text count is again the one from before the change, with the number outlined added
    // behind it. The part about removed layers is left out when there were none.
    EXPECT_EQ(r.logs()[2], "专色：PANTONE 185 C(1) | 未转曲文本：1 处（已转曲 1）");
    EXPECT_TRUE(eval("return doc.listTexts(false).length;")["value"] == 0);
}

TEST_F(Prepress, PreflightLeavesTextOnALockedLayer) {
    const Id locked = build().addLayer("锁定");
    ASSERT_TRUE(eval("doc.addText('abc', 5, 5, {layer: '锁定'}); return 1;").value("ok", false));
    ASSERT_EQ(doc().setLayerEditable(locked, false), 0);
    // Outlining is asked for, yet the text on the locked layer must be reported and left as it is.
    // Layer cleaning is off, so the layers stay out of this check.
    const CapsuleRun r =
        succeed("cap-prepress-check", {{"outlineAllText", true}, {"cleanEmptyLayers", false}});
    EXPECT_EQ(r.value()["outlined"], 0);
    EXPECT_EQ(r.logs()[2], "专色：无专色 | 未转曲文本：1 处");
    // Comes last, since closing the documents takes away the art that the checks above read.
    DocBridge::instance().closeAllDocuments();
    EXPECT_EQ(run("cap-prepress-check").error(),
              thrown("当前没有打开的 Illustrator 文档，请先打开或新建文档。"));
}

TEST_F(Prepress, ColorAuditCountsPaintsAndHairlines) {
    Paint hair = processFill(0.2, 0, 0, 0);
    hair.stroke = true;
    // processFill() returns a whole Paint; just its colour is taken, here a pure K black for the
    // stroke.
    hair.strokeColor = processFill(0, 0, 0, 1).fillColor;
    hair.strokeWidth = 0.1;
    build().rect(layerGroup(), 0, 10, 10, 0, hair);
    Paint exact = hair;
    // Sits right on the limit. With the default setting it isn't counted as a hairline and the 0.1
    // pt stroke is, so the comparison is strictly less than.
    exact.strokeWidth = 0.25;
    build().rect(layerGroup(), 20, 10, 30, 0, exact);
    Paint dark;
    dark.fillColor = rgb(0.1, 0.1, 0.1);
    build().rect(layerGroup(), 40, 10, 50, 0, dark);
    build().rect(layerGroup(), 60, 10, 70, 0, spotFill(build().spot("Gold")));
    CapsuleRun r = succeed("cap-color-audit");
    EXPECT_EQ(r.value()["scannedPaths"], 4);
    EXPECT_EQ(r.value()["hairlineStrokeCount"], 1);
    EXPECT_EQ(r.value()["rgbCount"], 1);
    EXPECT_EQ(r.value()["richBlackCount"], 1);
    // CMYK 4 counts paints, not paths: a fill and a stroke on each of the first two rectangles.
    // The dark RGB fill counts both as RGB and as rich black, while the pure K strokes aren't rich
    // black. The spot fill is counted apart from CMYK.
    EXPECT_EQ(r.log(), "扫描 4 路径：CMYK 4 · RGB 1 · 专色 1 · 四色黑 1 · 细线 1");
    // Raising the limit to 0.3 pt takes in the 0.25 pt stroke beside the 0.1 pt one.
    r = succeed("cap-color-audit", {{"hairlinePt", 0.3}});
    EXPECT_EQ(r.value()["hairlineStrokeCount"], 2);
}

} // namespace
} // namespace tesk::builtintest
