// The seven starter capsules of a first-run shelf, each run as the desktop runs it against the
// real plug-in in the simulated Illustrator.
#include "BuiltinTestSupport.h"

namespace tesk::builtintest {
namespace {

// Base for the capsule tests. Coordinates are millimetres with y growing upwards, so a rectangle's
// top is larger than its bottom.
class Starter : public CapsuleTest {
protected:
    // Draws the rectangle in the current layer group and makes it the whole selection. The id is
    // returned so that a test can measure the same object after the capsule has run.
    Id selectRect(double l, double t, double r, double b) {
        const Id id = build().rect(layerGroup(), l, t, r, b);
        select({id});
        return id;
    }
};

// The text goes through thrown() so that it can be compared with the whole of r.error(), not just
// a part of it.
const std::string kNoDocument = thrown("当前没有打开的 Illustrator 文档，请先打开或新建文档。");

TEST_F(Starter, EveryStarterNeedsAnOpenDocument) {
    DocBridge::instance().closeAllDocuments();
    // One id carries the "starter:" prefix and the others are bare. Both forms have to reach the
    // capsule, or the error would not be the one about the document.
    for (const char* id : {"starter:cap-diecut-offset", "cap-spot-replace", "cap-rect-border",
                           "cap-clean-layers", "cap-dim-stats", "cap-scale-selected", "cap-watchdog-test"}) {
        const CapsuleRun r = run(id);
        EXPECT_FALSE(r.ok()) << id;
        EXPECT_EQ(r.error(), kNoDocument) << id;
    }
}

TEST_F(Starter, DieCutLineTheGivenMillimetresOutside) {
    selectRect(0, 50, 100, 0);
    const CapsuleRun r = succeed("starter:cap-diecut-offset");
    const auto paths = layerArt("DieCut");
    ASSERT_EQ(paths.size(), 1u);
    const auto b = boundsMm(paths[0]);
    // With no values given, the line lies 2 mm outside on each side: 100 + 2 × 2 = 104 wide and 50
    // + 2 × 2 = 54 high.
    EXPECT_NEAR(b[2] - b[0], 104, 0.05);
    EXPECT_NEAR(b[1] - b[3], 54, 0.05);
    EXPECT_EQ(spotName(style(paths[0]).stroke.color), "DieCut_Spot");
    EXPECT_EQ(r.log(), "已生成刀线 #" + std::to_string(r.value()["id"].get<int>()) + "（104.0 × 54.0 mm）");
    EXPECT_TRUE(r.value().contains("engine"));

    // The second run needs a fresh case, as the count of one path on DieCut would otherwise take
    // in the first run's line.
    freshCase();
    selectRect(0, 50, 100, 0);
    // An offset of 5 gives 100 + 2 × 5 = 110. The empty spot name falls back to the same default
    // as a missing one.
    succeed("starter:cap-diecut-offset", {{"offsetMm", 5}, {"spotName", ""}});
    const auto wide = layerArt("DieCut");
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_NEAR(boundsMm(wide[0])[2] - boundsMm(wide[0])[0], 110, 0.05);
    EXPECT_EQ(spotName(style(wide[0]).stroke.color), "DieCut_Spot");
}

TEST_F(Starter, SpotReplaceRepaintsOnlyWhatUsesTheSpot) {
    // hasFrom decides whether the source spot exists in the document, values are the capsule's
    // parameters, and targetMade says whether the target spot must exist afterwards.
    struct Case {
        const char* what;
        bool hasFrom;
        Json values;
        int replaced;
        bool targetMade;
    };
    for (const Case& c :
         {Case{"defaults", true, Json::object(), 2, true},
          Case{"an empty source name means the default", true, {{"fromSpot", ""}}, 2, true},
          Case{"no such spot: nothing changes, no target made", false, Json::object(), 0, false}}) {
        SCOPED_TRACE(c.what);
        freshCase();
        const Id other = build().spot("Other");
        if (c.hasFrom) {
            const Id from = build().spot("PANTONE 185 C");
            build().rect(layerGroup(), 0, 10, 10, 0, spotFill(from));
            build().rect(layerGroup(), 20, 10, 30, 0, spotFill(from, 0.5));
        }
        // The control path: its spot is not the source, so it is scanned but must keep its colour
        // in all three cases.
        const Id keep = build().rect(layerGroup(), 40, 10, 50, 0, spotFill(other));
        const CapsuleRun r = succeed("cap-spot-replace", c.values);
        // Scanned and replaced are counted apart. With the source spot there are 2 + 1 = 3 paths
        // scanned and 2 replaced; without it only the control path is scanned and none is
        // replaced.
        EXPECT_EQ(r.value(), (Json{{"totalScanned", c.hasFrom ? 3 : 1},
                                   {"replaced", c.replaced},
                                   {"from", "PANTONE 185 C"},
                                   {"to", "PANTONE 485 C"}}));
        EXPECT_EQ(r.log(), "扫描 " + std::to_string(c.hasFrom ? 3 : 1) + " 个路径，已替换 " +
                               std::to_string(c.replaced) + " 处专色（PANTONE 185 C → PANTONE 485 C）");
        // findColorByName gives 0 for an unknown name, so a run that replaces nothing must not
        // leave an unused target spot behind.
        EXPECT_EQ(doc().findColorByName("PANTONE 485 C") != 0, c.targetMade);
        EXPECT_EQ(spotName(style(keep).fill.color), "Other");
        if (c.hasFrom) {
            for (Id p : childrenOf(layerGroup()))
                if (p != keep) {
                    EXPECT_EQ(spotName(style(p).fill.color), "PANTONE 485 C");
                }
        }
    }
}

TEST_F(Starter, RectBorderAroundTheSelectionOnGuides) {
    selectRect(10, 60, 110, 10);
    const CapsuleRun r = succeed("cap-rect-border");
    const auto art = layerArt("Guides");
    ASSERT_EQ(art.size(), 1u);
    const auto b = boundsMm(art[0]);
    // The border lies 1.5 mm outside the selection: left 10 - 1.5 = 8.5, top 60 + 1.5 = 61.5,
    // right 110 + 1.5 = 111.5, bottom 10 - 1.5 = 8.5.
    EXPECT_NEAR(b[0], 8.5, 1e-6);
    EXPECT_NEAR(b[1], 61.5, 1e-6);
    EXPECT_NEAR(b[2], 111.5, 1e-6);
    EXPECT_NEAR(b[3], 8.5, 1e-6);
    EXPECT_EQ(node(art[0]).segments.size(), 4u);
    EXPECT_FALSE(style(art[0]).fillPaint);
    EXPECT_EQ(r.value()["layer"], "Guides");
    EXPECT_TRUE(near(r.value()["widthMm"], 103, 1e-6));
    EXPECT_EQ(r.log(),
              "已添加矩形边框 #" + std::to_string(r.value()["id"].get<int>()) + "（103.0 × 53.0 mm）");

    freshCase();
    // This rectangle is drawn but not selected, which shows that art in the document is not enough
    // for the capsule.
    build().rect(layerGroup(), 0, 10, 10, 0);
    EXPECT_EQ(fail("cap-rect-border"), thrown("请先在 Illustrator 画板中选中至少一个对象，再添加矩形边框。"));
}

TEST_F(Starter, CleanLayersNeverRemovesTheLastLayer) {
    struct Case {
        int emptyLayers;
        bool withArt;
        int removed;
    };
    // A lone empty layer stays, and of two empty ones one goes. With a layer that holds art, all
    // three empty ones can go, because one layer is still left.
    for (const Case& c : {Case{1, false, 0}, Case{2, false, 1}, Case{3, true, 3}}) {
        SCOPED_TRACE(c.emptyLayers);
        freshCase();
        // Counting starts at 1 because the fresh document already has one empty layer.
        for (int i = 1; i < c.emptyLayers; ++i)
            build().addLayer("空" + std::to_string(i));
        if (c.withArt) {
            const Id l = build().addLayer("有图");
            build().rect(doc().findLayer(l)->artGroup, 0, 1, 1, 0);
        }
        const CapsuleRun r = succeed("cap-clean-layers");
        EXPECT_EQ(r.value(), (Json{{"removedEmptyLayers", c.removed}}));
        EXPECT_EQ(r.log(), "已清理 " + std::to_string(c.removed) + " 个空图层");
        EXPECT_EQ(static_cast<int>(doc().state().topLayers.size()),
                  c.emptyLayers + (c.withArt ? 1 : 0) - c.removed);
    }
}

TEST_F(Starter, DimStatsReadsTheSelection) {
    // An empty selection is a valid input here and gives zeros, where the border capsule fails.
    CapsuleRun r = succeed("cap-dim-stats");
    EXPECT_EQ(r.value()["count"], 0);
    EXPECT_EQ(r.value()["widthMm"], 0);
    EXPECT_EQ(r.log(), "已选中 0 个对象，可视化尺寸 0.00 × 0.00 mm");
    const Id a = build().rect(layerGroup(), 0, 20, 30, 0);
    const Id b = build().rect(layerGroup(), 40, 25.5, 52.346, 5);
    select({a, b});
    r = succeed("cap-dim-stats");
    EXPECT_EQ(r.value()["count"], 2);
    // Both rectangles together span 0 to 52.346 across and 0 to 25.5 in height. The value keeps
    // the full precision; only the log rounds it to 52.35.
    EXPECT_TRUE(near(r.value()["widthMm"], 52.346, 1e-6));
    EXPECT_EQ(r.log(), "已选中 2 个对象，可视化尺寸 52.35 × 25.50 mm");
}

TEST_F(Starter, ScaleSelectedAboutTheSelectionCentre) {
    CapsuleRun r = succeed("cap-scale-selected");
    EXPECT_EQ(r.value(), (Json{{"modified", 0}, {"factor", 1.25}}));
    EXPECT_EQ(r.log(), "已将 0 个选中对象等比缩放 1.25 倍");

    const Id id = selectRect(0, 20, 40, 0);
    r = succeed("cap-scale-selected");
    EXPECT_EQ(r.value()["modified"], 1);
    // The centre (20, 10) stays put. The half width 20 × 1.25 = 25 gives -5 to 45, and the half
    // height 10 × 1.25 = 12.5 gives -2.5 to 22.5.
    const auto b = boundsMm(id);
    EXPECT_NEAR(b[0], -5, 1e-6);
    EXPECT_NEAR(b[1], 22.5, 1e-6);
    EXPECT_NEAR(b[2], 45, 1e-6);
    EXPECT_NEAR(b[3], -2.5, 1e-6);
    for (const Json& bad : {Json(0), Json(-2)})
        EXPECT_EQ(fail("cap-scale-selected", {{"factor", bad}}),
                  "TypeError: scaleSelected(factor) requires a positive number");
}

TEST_F(Starter, WatchdogStopsTheEndlessLoopAndRollsTheLineBack) {
    selectRect(0, 20, 40, 0);
    // Taken before the run, so that the comparison at the end covers the whole content and not
    // only the line and the spot.
    const Json before = contentDump();
    const CapsuleRun r = run("cap-watchdog-test");
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.reply.value("timedOut", false));
    EXPECT_TRUE(r.reply.value("rolledBack", false));
    EXPECT_EQ(r.error(), "Script execution timed out after 800 ms (watchdog interrupted)");
    EXPECT_GE(r.reply.value("elapsedMs", 0.0), 800.0);
    EXPECT_TRUE(layerArt("DieCut").empty());
    EXPECT_EQ(doc().findColorByName("Should_Rollback"), 0u);
    EXPECT_EQ(contentDump(), before);

    freshCase();
    const CapsuleRun none = run("cap-watchdog-test");
    // The default is true, so the reply must say outright that it did not time out. Without a
    // selection the capsule throws before it gets to its endless loop.
    EXPECT_FALSE(none.reply.value("timedOut", true));
    EXPECT_EQ(none.error(), thrown("请先在 Illustrator 画板中选中至少一个对象，再生成外扩刀线。"));
}

} // namespace
} // namespace tesk::builtintest
