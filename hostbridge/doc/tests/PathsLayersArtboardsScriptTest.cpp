// Polylines from millimetre coordinates, removing empty layers, and the artboards.
#include <utility>
#include <vector>

#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

class PathsLayers : public DocTest {
protected:
    // Also checks that the script made exactly one object on the layer. On an empty layer at(0)
    // throws, which ends the test instead of handing back a reference to nothing.
    const sim::ArtNode& onlyArtOf(const std::string& layerTitle) {
        const Id layer = doc().findLayerByTitle(layerTitle);
        EXPECT_NE(layer, 0u) << layerTitle;
        const auto kids = childrenOf(doc().findLayer(layer)->artGroup);
        EXPECT_EQ(kids.size(), 1u);
        return node(kids.at(0));
    }
    const sdk::PathStyle& styleOfOnly(const std::string& layerTitle) {
        return *doc().styleOf(onlyArtOf(layerTitle).id);
    }
};

// With no options the path goes to a "Guides" layer that the script call has to make, open,
// unfilled and with a 0.5 pt full-cyan stroke. Millimetres become points: x = 50 is stored as 50 *
// 2.83464567 = 141.7322835.
TEST_F(PathsLayers, LineWithDefaults) {
    const Json r = value("return doc.addPath([[0, 0], [50, 20]])");
    EXPECT_EQ(r["points"], 2);
    EXPECT_EQ(r["closed"], false);
    EXPECT_EQ(r["layer"], "Guides");
    const sim::ArtNode& p = onlyArtOf("Guides");
    // This is the script's handle, not the simulation's Id, so it is only checked to be positive
    // and the path is found through its layer.
    EXPECT_GT(r["id"].get<int>(), 0);
    ASSERT_EQ(p.segments.size(), 2u);
    EXPECT_NEAR(p.segments[1].p.h, 50 * kPt, 1e-9);
    EXPECT_NEAR(p.segments[1].p.v, 20 * kPt, 1e-9);
    EXPECT_FALSE(p.closed);
    EXPECT_FALSE(p.selected);
    const sdk::PathStyle& st = *doc().styleOf(p.id);
    EXPECT_FALSE(st.fillPaint);
    EXPECT_TRUE(st.strokePaint);
    EXPECT_DOUBLE_EQ(st.stroke.width, 0.5);
    EXPECT_EQ(st.stroke.color.kind, sdk::color_kind::process);
    EXPECT_DOUBLE_EQ(st.stroke.color.value.process.cyan, 1);
}

// The layer starts hidden and locked, and a successful addPath reuses it and leaves it visible and
// editable. `closed: 1` also shows that a truthy number counts as true.
TEST_F(PathsLayers, ExistingHiddenLockedLayerIsOpenedUp) {
    const Id guides = build().addLayer("Guides", false, false);
    value("return doc.addPath([[0, 0], [1, 1]], {closed: 1})");
    EXPECT_TRUE(doc().findLayer(guides)->visible);
    EXPECT_TRUE(doc().findLayer(guides)->editable);
    EXPECT_TRUE(onlyArtOf("Guides").closed);
}

// A path the host refuses to make, or to give its anchors, fails with its own text; a script that
// catches that and carries on keeps neither the half-made path nor the layer made for it, and a
// hidden or locked layer it opened is closed again.
TEST_F(PathsLayers, APathTheHostRefusesLeavesNothing) {
    build().addLayer("Guides", false, false);
    const Json before = contentDump();
    // Four refused entries times three option sets make twelve runs. "{}" and 'Guides' both lead
    // to the existing hidden, locked layer, while 'New' needs a layer to be made and then taken
    // away again.
    for (const auto& [suite, entry] : std::vector<std::pair<std::string, int>>{
             {"AI Art Suite", 0}, {"AI Path Suite", 1}, {"AI Path Suite", 3}, {"AI Path Suite", 5}}) {
        for (const char* opts : {"{}", "{layer: 'New'}", "{layer: 'Guides'}"}) {
            // Cleared on each pass so that only the entry armed next can fail, not one left over
            // from the pass before.
            app().faults().clear();
            app().faults().failEntry(suite, entry);
            // Because the script catches the error, the run itself succeeds and no rollback of the
            // run tidies up. What the comparison below finds is therefore the work of addPath's
            // own cleanup.
            EXPECT_EQ(value(std::string("try { doc.addPath([[0, 0], [1, 1]], ") + opts +
                            "); } catch (e) { return e.message; }"),
                      "创建矢量路径失败")
                << suite << " " << entry << " " << opts;
            // Comparing inside EXPECT_TRUE keeps two whole document dumps out of the failure
            // message.
            EXPECT_TRUE(contentDump() == before)
                << suite << " " << entry << " " << opts << ": left something";
        }
    }
}

// Four entries give four anchors: unusable ones are kept, not dropped. An {x, y} object works like
// a pair, 7 and null land on the origin, and [5, 'x'] keeps its 5 and takes 0 for the coordinate
// that is not a number.
TEST_F(PathsLayers, PointForms) {
    value("return doc.addPath([{x: 10, y: 20}, 7, null, [5, 'x']], {layer: 'Marks'})");
    const auto& s = onlyArtOf("Marks").segments;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NEAR(s[0].p.h, 10 * kPt, 1e-9);
    EXPECT_NEAR(s[0].p.v, 20 * kPt, 1e-9);
    EXPECT_EQ(s[1].p.h, 0);
    EXPECT_EQ(s[2].p.v, 0);
    EXPECT_NEAR(s[3].p.h, 5 * kPt, 1e-9);
    EXPECT_EQ(s[3].p.v, 0);
}

TEST_F(PathsLayers, WrongShapes) {
    EXPECT_EQ(error("return doc.addPath('0,0 1,1')"),
              "TypeError: addPath(pointsMm, opts) requires an array of [xMm, yMm] points");
    EXPECT_EQ(error("return doc.addPath([[0, 0]])"), "Error: addPath 至少需要 2 个点坐标");
    // Only the starting layer is left, so neither refused call leaves a "Guides" layer behind.
    EXPECT_EQ(doc().state().topLayers.size(), 1u);
}

// Kind, width and overprint are compared only when the paint they belong to is on, so the zeros
// given for a paint that is off are not read.
struct StyleCase {
    const char* name;
    const char* options;
    bool fillPaint;
    std::int16_t fillKind;
    bool strokePaint;
    std::int16_t strokeKind;
    double strokeWidth;
    bool fillOverprint;
    bool strokeOverprint;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}

class AddPathStyle : public PathsLayers, public ::testing::WithParamInterface<StyleCase> {};

// The result is looked up on "Guides", so a case's options must not name another layer.
TEST_P(AddPathStyle, Painted) {
    const StyleCase& c = GetParam();
    value(std::string("return doc.addPath([[0, 0], [10, 0], [10, 10]], ") + c.options + ")");
    const sdk::PathStyle& st = styleOfOnly("Guides");
    EXPECT_EQ(st.fillPaint, c.fillPaint);
    if (c.fillPaint) {
        EXPECT_EQ(st.fill.color.kind, c.fillKind);
    }
    EXPECT_EQ(st.strokePaint, c.strokePaint);
    if (c.strokePaint) {
        EXPECT_EQ(st.stroke.color.kind, c.strokeKind);
        EXPECT_DOUBLE_EQ(st.stroke.width, c.strokeWidth);
    }
    if (c.fillPaint) {
        EXPECT_EQ(st.fill.overprint, c.fillOverprint);
    }
    if (c.strokePaint) {
        EXPECT_EQ(st.stroke.overprint, c.strokeOverprint);
    }
}

namespace ck = sdk::color_kind;
// The cases pin which option wins. Width 0 alone turns the stroke off, but with a stroke colour it
// becomes 1 pt, not the default 0.5. RGB beats CMYK and a spot colour beats RGB. Giving only a
// fill leaves the default stroke on, and `overprint` alone reaches just the stroke even when there
// is a fill.
INSTANTIATE_TEST_SUITE_P(
    Options, AddPathStyle,
    ::testing::Values(
        StyleCase{"zeroWidthNoStroke", "{strokeWidthPt: 0}", false, 0, false, 0, 0, false, false},
        StyleCase{"zeroWidthWithCmykIsOnePoint", "{strokeWidthPt: 0, strokeCmyk: [0, 0, 0, 100]}", false, 0,
                  true, ck::process, 1, false, false},
        StyleCase{"rgbFillBeatsCmyk", "{fillCmyk: [0, 100, 0, 0], fillRgb: [255, 0, 0]}", true, ck::rgb, true,
                  ck::process, 0.5, false, false},
        StyleCase{"spotStrokeBeatsRgb", "{spotColor: 'Cut', strokeRgb: [0, 0, 255]}", false, 0, true,
                  ck::custom, 0.5, false, false},
        StyleCase{"grayStrokeAtWidth", "{strokeGray: 50, strokeWidthPt: 2}", false, 0, true, ck::gray, 2,
                  false, false},
        StyleCase{"overprintAloneOnlyStroke", "{overprint: true, fillCmyk: [0, 0, 0, 100]}", true,
                  ck::process, true, ck::process, 0.5, false, true},
        StyleCase{"fillOverprintTriggersSecondPass",
                  "{overprint: true, fillOverprint: true, fillCmyk: [0, 0, 0, 100]}", true, ck::process, true,
                  ck::process, 0.5, true, true},
        StyleCase{"fillSpotWithTint", "{fillSpot: 'Varnish', fillTint: 40}", true, ck::custom, true,
                  ck::process, 0.5, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathsLayers, FillSpotTintAndStrokeSpotTint) {
    value("return doc.addPath([[0, 0], [10, 0], [10, 10]], {fillSpot: 'Varnish', fillTint: 40, spotColor: "
          "'Cut', "
          "strokeTint: 25})");
    const sdk::PathStyle& st = styleOfOnly("Guides");
    // Scripts give the percentage of ink and the style stores the remainder: 40 becomes 1 - 0.4 =
    // 0.6, and 25 becomes 0.75.
    EXPECT_NEAR(st.fill.color.value.custom.tint, 0.6, 1e-12);
    EXPECT_NEAR(st.stroke.color.value.custom.tint, 0.75, 1e-12);
    // Custom colours are compared by handle, so the id found by name is first turned into one.
    EXPECT_EQ(st.fill.color.value.custom.color, colorHandle(doc().findColorByName("Varnish")));
}

// One point more than a path can take: the reply still counts all 30001 given, while the path
// stops at 30000. The last point, at 300 mm, is the one left out.
TEST_F(PathsLayers, AtMost30000Segments) {
    const Json r =
        value("const p = []; for (let i = 0; i < 30001; i++) p.push([i / 100, 0]); return doc.addPath(p)");
    EXPECT_EQ(r["points"], 30001);
    EXPECT_EQ(onlyArtOf("Guides").segments.size(), 30000u);
}

TEST_F(PathsLayers, SparseTwoBillionPointsMakeOneFullPath) {
    // A sparse array claiming two billion points: the path takes what it can hold, every missing
    // point at the origin, and the run returns instead of collecting the rest.
    const Json r = value("return doc.addPath(new Array(2147483647))");
    // The reply gives the array's claimed length, the largest signed 32-bit number, and not the
    // number of anchors stored.
    EXPECT_EQ(r["points"], 2147483647);
    const auto& segments = onlyArtOf("Guides").segments;
    ASSERT_EQ(segments.size(), 30000u);
    EXPECT_EQ(segments.back().p.h, 0);
    EXPECT_EQ(segments.back().p.v, 0);
}

// `emptyLayers` includes the "Layer 1" every document starts with, so a case of 3 adds only two.
// `deleted` is the count the script should return.
struct EmptyLayersCase {
    const char* name;
    int emptyLayers;
    bool oneWithArt;
    int deleted;
};

void PrintTo(const EmptyLayersCase& c, std::ostream* os) {
    *os << c.name;
}

class RemoveEmptyLayers : public PathsLayers, public ::testing::WithParamInterface<EmptyLayersCase> {};

// For three empty layers the loop adds "Empty 1", hidden and locked, and "Empty 2", visible and
// editable. With an art layer all three empty ones go; without one, two go and one stays, since a
// document keeps at least one layer.
TEST_P(RemoveEmptyLayers, KeepsAtLeastOne) {
    const EmptyLayersCase& c = GetParam();
    // The document starts with one empty layer.
    // Hidden and locked layers count as empty too.
    for (int i = 1; i < c.emptyLayers; ++i)
        build().addLayer("Empty " + std::to_string(i), i % 2 == 0, i != 1);
    // Added last and therefore lowest, so the layer with art is not kept merely for being in
    // front.
    if (c.oneWithArt) build().rect(doc().findLayer(build().addLayer("Art"))->artGroup, 0, 1, 1, 0);
    EXPECT_EQ(value("return doc.removeEmptyLayers()"), c.deleted);
    const auto& top = doc().state().topLayers;
    ASSERT_EQ(top.size(), 1u);
    // With no art anywhere the lowest layer survives. Layers are added downwards, so for three
    // empty ones that is "Empty 2", and for a single one the original "Layer 1".
    const std::string survivor = c.oneWithArt         ? "Art"
                                 : c.emptyLayers == 1 ? "Layer 1"
                                                      : "Empty " + std::to_string(c.emptyLayers - 1);
    EXPECT_EQ(doc().findLayer(top[0])->title, survivor);
}

INSTANTIATE_TEST_SUITE_P(Documents, RemoveEmptyLayers,
                         ::testing::Values(EmptyLayersCase{"singleEmpty", 1, false, 0},
                                           EmptyLayersCase{"threeEmptyAndArt", 3, true, 3},
                                           EmptyLayersCase{"threeEmptyOnly", 3, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathsLayers, SublayersKeepTheirParent) {
    const Id parent = build().addLayer("Parent");
    Id sub = 0;
    // Inserted directly because addLayer() can only make top-level layers.
    ASSERT_EQ(doc().insertLayer(parent, sdk::paint_order::inside_on_top, &sub), 0);
    build().rect(doc().findLayer(sub)->artGroup, 0, 1, 1, 0);
    // "Layer 1" is empty; "Parent" holds only a sublayer, so it is not empty.
    EXPECT_EQ(value("return doc.removeEmptyLayers()"), 1);
    EXPECT_NE(doc().findLayer(parent), nullptr);
}

TEST_F(PathsLayers, Artboards) {
    const Json boards = value("return doc.getArtboards()");
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0]["index"], 0);
    EXPECT_EQ(boards[0]["name"], "Artboard 1");
    EXPECT_EQ(boards[0]["active"], true);
    EXPECT_NEAR(boards[0]["widthMm"].get<double>(), 210, 1e-6);
    EXPECT_NEAR(boards[0]["heightMm"].get<double>(), 297, 1e-6);
    // Y runs upwards from the artboard's bottom edge at 0, so the centre is 297 / 2 = 148.5.
    EXPECT_NEAR(boards[0]["centerYMm"].get<double>(), 148.5, 1e-6);

    const Json added = value("return doc.addArtboard()");
    EXPECT_EQ(added, (Json{{"index", 1}, {"widthMm", 210}, {"heightMm", 297}, {"name", ""}}));
    const auto& second = doc().state().artboards.at(1);
    // A new artboard without a position goes 20 mm to the right of the rightmost edge, with its
    // top level with the first: 210 + 20 = 230.
    EXPECT_NEAR(second.rect.left / kPt, 230, 1e-6);
    EXPECT_NEAR(second.rect.top / kPt, 297, 1e-6);

    // The fourth and fifth arguments are the left and top edges. With Y up, a top of 0 and a
    // height of 50 put the bottom at -50.
    const Json placed = value("return doc.addArtboard(100, 50, 'Label', 0, 0)");
    EXPECT_EQ(placed["name"], "Label");
    const auto& third = doc().state().artboards.at(2);
    EXPECT_EQ(third.name, "Label");
    EXPECT_NEAR(third.rect.left, 0, 1e-9);
    EXPECT_NEAR(third.rect.top, 0, 1e-9);
    EXPECT_NEAR(third.rect.bottom / kPt, -50, 1e-6);
    // Four arguments are not a position: placed beside the rightmost again.
    value("return doc.addArtboard(10, 10, 'x', 0)");
    // The rightmost edge belongs to the second artboard, 230 + 210 = 440, not to the third, which
    // ends at 100; adding the 20 mm gap gives 460.
    EXPECT_NEAR(doc().state().artboards.at(3).rect.left / kPt, 460, 1e-6);
}

// A size of 0 or less is refused before anything is made: the host would turn the inside-out
// rectangle round into an artboard of another size and place while the reply gave the size asked.
TEST_F(PathsLayers, AddArtboardRefusesASizeOfZeroOrLess) {
    const Json before = contentDump();
    // The calls cover both sides negative, each side alone, a width of exactly 0, and a bad size
    // with an explicit position.
    for (const char* call :
         {"doc.addArtboard(-100, -100)", "doc.addArtboard(-100, 50)", "doc.addArtboard(100, -0.5)",
          "doc.addArtboard(0, 297)", "doc.addArtboard(-10, -10, 'x', 0, 0)"}) {
        // The path drawn first gives the run something to undo. The comparison with `before` thus
        // also shows that the failed run was rolled back, which lets all five calls share one
        // starting state.
        EXPECT_EQ(error(std::string("doc.addPath([[0, 0], [10, 10]]); return ") + call),
                  "Error: 画板的宽度和高度必须大于 0：请给出正的宽度和高度（毫米）。")
            << call;
        EXPECT_EQ(contentDump(), before) << call;
    }
}

// An artboard whose properties cannot be read leaves a hole at its own index, also at the end.
class ArtboardListHoles : public PathsLayers, public ::testing::WithParamInterface<int> {};

TEST_P(ArtboardListHoles, EntriesKeepTheirArtboardIndex) {
    const int refused = GetParam();
    value("doc.addArtboard(); doc.addArtboard(); return 0");
    // Armed only after both artboards are added, so that the failure falls on getArtboards()
    // reading the board at `refused`. With 1, the list must come back as board 0, null, board 2.
    app().faults().failEntry("AI Artboard Suite", 5, sim::EntryFailure{sdk::err::injected, refused, 1, 0});
    const Json boards = value("return doc.getArtboards()");
    ASSERT_EQ(boards.size(), 3u) << boards.dump();
    for (int i = 0; i < 3; ++i) {
        if (i == refused) {
            EXPECT_TRUE(boards[i].is_null()) << boards.dump();
        } else {
            EXPECT_EQ(boards[i]["index"], i) << boards.dump();
        }
    }
}

// First, middle and last board; a list that merely skipped the unreadable one would come out too
// short in each case.
INSTANTIATE_TEST_SUITE_P(RefusedIndex, ArtboardListHoles, ::testing::Values(0, 1, 2));

TEST_F(PathsLayers, FitArtboardToSelection) {
    EXPECT_EQ(error("return doc.fitArtboardToSelection(5)"), "Error: 请先在画板中选中对象，再执行画板适配。");
    // The selection spans 10 to 110 across and 10 to 60 up. A margin of 5 on every side gives 5 to
    // 115 and 5 to 65, hence 110 by 60 mm with the left edge at 5 and the top at 65.
    select({build().rect(layerGroup(), 10, 60, 110, 10)});
    const Json fit = value("return doc.fitArtboardToSelection(5)");
    EXPECT_EQ(fit["artboardIndex"], 0);
    EXPECT_NEAR(fit["widthMm"].get<double>(), 110, 1e-9);
    EXPECT_NEAR(fit["heightMm"].get<double>(), 60, 1e-9);
    const auto& r = doc().state().artboards.at(0).rect;
    EXPECT_NEAR(r.left / kPt, 5, 1e-6);
    EXPECT_NEAR(r.top / kPt, 65, 1e-6);
    // A margin that takes the whole width away leaves no artboard.
    EXPECT_EQ(error("return doc.fitArtboardToSelection(-50)"),
              "Error: 负边距过大：内缩后画板没有面积，请减小内缩的边距。");
    // The refused fit, where 100 - 2 * 50 leaves a width of 0, must keep the artboard where the
    // earlier fit put it.
    EXPECT_NEAR(doc().state().artboards.at(0).rect.left / kPt, 5, 1e-6);
}

// Nothing is selected here, yet the fit call reports the suite and not the selection, so the suite
// has to be checked first.
TEST_F(PathsLayers, ArtboardSuiteMissing) {
    app().faults().withholdSuite("AI Artboard Suite");
    for (const char* call : {"doc.getArtboards()", "doc.addArtboard()", "doc.fitArtboardToSelection()"})
        EXPECT_EQ(error(std::string("return ") + call), "InternalError: Artboard suite unavailable") << call;
}

// One refused entry stops both natives, and each reports it with its own text. The failure stays
// armed after the first call, so the second meets it too.
TEST_F(PathsLayers, ArtboardListRefused) {
    app().faults().failEntry("AI Artboard Suite", 0);
    EXPECT_EQ(error("return doc.getArtboards()"), "Error: 读取画板列表失败");
    EXPECT_EQ(error("return doc.addArtboard()"), "Error: 获取画板列表失败");
}

} // namespace
} // namespace tesk::doctest
