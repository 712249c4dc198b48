// Spot colours with their use counts, moving paths between spot colours, painting the selected
// paths and outlining selected text.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

using Colors = DocTest;

// Begins with noPaint() and turns on the stroke alone, so a path built with it can use a spot
// colour only through its stroke. Callers pass spotFill(brand).fillColor to put the same spot
// colour there.
Paint strokeOnly(const sdk::Color& c, double width = 1) {
    Paint p = noPaint();
    p.stroke = true;
    p.strokeColor = c;
    p.strokeWidth = width;
    return p;
}

// The kind tag says which member of value is meant, so it has to be set together with the gray
// level. The level is a fraction, not a percentage: 0.5 is half.
sdk::Color grayColor(double g) {
    sdk::Color c{};
    c.kind = sdk::color_kind::gray;
    c.value.gray.gray = g;
    return c;
}

TEST_F(Colors, ListCountsFillsAndStrokes) {
    const Id brand = build().spot("Brand");
    // The false makes this a custom colour that is not a spot. It must still be listed, with
    // isSpot false and a count of 0.
    build().spot("Global", false);
    const Id lg = layerGroup();
    // Three fills here and the one stroke below add up to the expected 4. The last rectangle keeps
    // the default paint and must add nothing to either colour.
    for (int i = 0; i < 3; ++i)
        build().rect(lg, 0, 10, 10, 0, spotFill(brand, 0.5));
    build().rect(lg, 0, 10, 10, 0, strokeOnly(spotFill(brand).fillColor));
    build().rect(lg, 0, 10, 10, 0);
    EXPECT_EQ(value("return doc.listSpotColors()"),
              (Json{{{"name", "Brand"}, {"isSpot", true}, {"usedCount", 4}},
                    {{"name", "Global"}, {"isSpot", false}, {"usedCount", 0}}}));
}

TEST_F(Colors, ReplaceMovesFillsAndStrokesKeepingTints) {
    const Id brand = build().spot("Brand");
    const Id lg = layerGroup();
    const Id tinted = build().rect(lg, 0, 10, 10, 0, spotFill(brand, 0.3));
    const Id stroked = build().rect(lg, 0, 10, 10, 0, strokeOnly(spotFill(brand).fillColor));
    const Id other = build().rect(lg, 0, 10, 10, 0);
    EXPECT_EQ(error("return doc.replaceSpotColor('Brand')"),
              "TypeError: replaceSpotColor(from, to) requires 2 strings");
    // A source name that does not exist moves nothing and gives 0 rather than an error.
    EXPECT_EQ(value("return doc.replaceSpotColor('Nope', 'Fresh')"), 0);
    EXPECT_EQ(doc().findColorByName("Fresh"), 0u); // the target is not created for nothing

    // The 2 is the fill of one path plus the stroke of another; the process-coloured rectangle is
    // not counted. The target did not exist, so this call also has to create it, as a spot colour.
    EXPECT_EQ(value("return doc.replaceSpotColor('Brand', 'Fresh')"), 2);
    const Id fresh = doc().findColorByName("Fresh");
    ASSERT_NE(fresh, 0u);
    EXPECT_TRUE(doc().findColor(fresh)->definition.flags & sdk::custom_color_flag::spot);
    const sdk::PathStyle& t = *doc().styleOf(tinted);
    EXPECT_EQ(t.fill.color.value.custom.color, colorHandle(fresh));
    // Only the colour reference changes; the tint of 0.3 must survive the move.
    EXPECT_DOUBLE_EQ(t.fill.color.value.custom.tint, 0.3);
    EXPECT_EQ(doc().styleOf(stroked)->stroke.color.value.custom.color, colorHandle(fresh));
    EXPECT_EQ(doc().styleOf(other)->fill.color.kind, sdk::color_kind::process);
}

struct PaintCase {
    const char* name;
    const char* options;
    // What the target path shows afterwards.
    bool fillPaint;
    // Compared only when fillPaint is true, so rows that clear the fill put 0 here and in
    // fillValue.
    std::int16_t fillKind;
    double fillValue; // tint (custom), gray, red (rgb) or cyan (process)
    bool strokePaint;
    // Compared only when strokePaint is true.
    double strokeWidth;
    // Has a default so that rows can leave it out; it is checked for every row, including those
    // with the fill cleared.
    bool fillOverprint = false;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const PaintCase& c, std::ostream* os) {
    *os << c.name;
}

class SetSelectedColor : public DocTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(SetSelectedColor, Restyles) {
    const PaintCase& c = GetParam();
    // Filled with process black, stroked 1 pt gray.
    Paint start;
    start.stroke = true;
    start.strokeColor = grayColor(0.5);
    const Id p = build().rect(layerGroup(), 0, 10, 10, 0, start);
    select({p});
    // The result counts the selected path even for the empty options object, which changes
    // nothing.
    EXPECT_EQ(value(std::string("return doc.setSelectedColor(") + c.options + ")"), 1);
    const sdk::PathStyle& st = *doc().styleOf(p);
    EXPECT_EQ(st.fillPaint, c.fillPaint);
    if (c.fillPaint) {
        EXPECT_EQ(st.fill.color.kind, c.fillKind);
        const auto& v = st.fill.color.value;
        // The kind decides which component is read. The stored tint runs opposite to the option:
        // fillTint 30 is stored as 1 - 0.30 = 0.7, and 150 is clamped to 100, which is stored as
        // 0.
        const double got = c.fillKind == sdk::color_kind::custom ? v.custom.tint
                           : c.fillKind == sdk::color_kind::gray ? v.gray.gray
                           : c.fillKind == sdk::color_kind::rgb  ? v.rgb.red
                                                                 : v.process.cyan;
        EXPECT_NEAR(got, c.fillValue, 1e-9);
    }
    EXPECT_EQ(st.fill.overprint, c.fillOverprint);
    EXPECT_EQ(st.strokePaint, c.strokePaint);
    if (c.strokePaint) {
        EXPECT_NEAR(st.stroke.width, c.strokeWidth, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, SetSelectedColor,
    ::testing::Values(
        PaintCase{"nothingRecognised", "{}", true, sdk::color_kind::process, 0, true, 1},
        PaintCase{"spotWithTint", "{fillSpot: 'Cut', fillTint: 30}", true, sdk::color_kind::custom, 0.7, true,
                  1},
        PaintCase{"tintClampedToFull", "{fillSpot: 'Cut', fillTint: 150}", true, sdk::color_kind::custom, 0,
                  true, 1},
        PaintCase{"spotBeatsCmyk", "{fillSpot: 'Cut', fillCmyk: [100, 0, 0, 0]}", true,
                  sdk::color_kind::custom, 0, true, 1},
        PaintCase{"cmykPercent", "{fillCmyk: [50, 0, 0, 0]}", true, sdk::color_kind::process, 0.5, true, 1},
        PaintCase{"rgbBytes", "{fillRgb: [255, 128, 0]}", true, sdk::color_kind::rgb, 1, true, 1},
        PaintCase{"grayIsAPercentage", "{fillGray: 0.5}", true, sdk::color_kind::gray, 0.005, true, 1},
        PaintCase{"grayFull", "{fillGray: 100}", true, sdk::color_kind::gray, 1, true, 1},
        PaintCase{"clearBeatsCmyk", "{clearFill: true, fillCmyk: [1, 0, 0, 0]}", false, 0, 0, true, 1},
        PaintCase{"widthRevivesClearedStroke", "{clearStroke: 1, strokeWidthPt: 2}", true,
                  sdk::color_kind::process, 0, true, 2},
        PaintCase{"widthFloor", "{strokeWidthPt: 0}", true, sdk::color_kind::process, 0, true, 0.01},
        PaintCase{"clearStroke", "{clearStroke: true}", true, sdk::color_kind::process, 0, false, 0},
        PaintCase{"fillOverprint", "{fillOverprint: 'yes'}", true, sdk::color_kind::process, 0, true, 1,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Colors, SetColorReachesPathsInsideGroupsOnly) {
    const Id g = build().group(layerGroup());
    const Id a = build().rect(g, 0, 10, 10, 0);
    const Id text = build().boxArt(g, sdk::art_type::text_frame, 0, 5, 5, 0);
    const Id inner = build().group(g);
    const Id b = build().rect(inner, 0, 10, 10, 0);
    // Only the outer group is selected, so the call must descend to reach a, and one level further
    // to reach b.
    select({g});
    EXPECT_EQ(error("return doc.setSelectedColor()"),
              "TypeError: setSelectedColor(opts) requires an options object");
    // The 2 covers both paths and leaves out the text frame. A strokeTint of 40 is stored as 1 -
    // 0.40 = 0.6.
    EXPECT_EQ(value("return doc.setSelectedColor({strokeSpot: 'Cut', strokeTint: 40})"), 2);
    for (Id p : {a, b}) {
        const sdk::PathStyle& st = *doc().styleOf(p);
        EXPECT_TRUE(st.strokePaint);
        EXPECT_EQ(st.stroke.color.kind, sdk::color_kind::custom);
        EXPECT_NEAR(st.stroke.color.value.custom.tint, 0.6, 1e-9);
    }
    EXPECT_NE(doc().findArt(text), nullptr);
}

// The named spot is created before it is known whether a path will take it, unlike
// replaceSpotColor, which creates no target when the source is missing.
TEST_F(Colors, SpotNamedForSetColorIsCreatedEvenWithoutSelection) {
    EXPECT_EQ(value("return doc.setSelectedColor({fillSpot: 'Varnish'})"), 0);
    EXPECT_NE(doc().findColorByName("Varnish"), 0u);
}

TEST_F(Colors, OutlineOnlyTheTextFrames) {
    const Id g = build().group(layerGroup());
    const Id t1 = build().boxArt(g, sdk::art_type::text_frame, 0, 5, 20, 0);
    doc().setText(t1, "AB");
    const Id path = build().rect(g, 0, 10, 10, 0);
    const Id t2 = build().boxArt(layerGroup(), sdk::art_type::text_frame, 30, 5, 40, 0);
    doc().setText(t2, "C");
    select({g, t2});
    // One frame sits inside a selected group and the other is selected directly; both count, the
    // plain path does not.
    EXPECT_EQ(value("return doc.outlineTextSelected()"), 2);
    EXPECT_EQ(doc().findArt(t1), nullptr);
    EXPECT_EQ(doc().findArt(t2), nullptr);
    EXPECT_NE(doc().findArt(path), nullptr);
    const auto kids = childrenOf(g);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(node(kids[0]).type, sdk::art_type::group); // the outlines, where the frame was
    // One child for each of the two letters in "AB".
    EXPECT_EQ(node(kids[0]).children.size(), 2u);
    EXPECT_FALSE(node(kids[0]).selected);
}

// The host may give the outlined frame's freed handle to the next text it makes: the frame's ID
// must not name that newcomer.
TEST_F(Colors, AnOutlinedFramesIdDoesNotReachTextInItsPlace) {
    doc().setReuseFreedArtHandles(true);
    const Id frame = build().boxArt(layerGroup(), sdk::art_type::text_frame, 0, 5, 20, 0);
    doc().setText(frame, "AB");
    // The script-side ID has to be taken while the frame still exists; it is a different number
    // space from the host handle held in frame.
    const int staleId = handleOf(frame);
    select({frame});
    ASSERT_EQ(value("return doc.outlineTextSelected()"), 1);
    ASSERT_EQ(doc().findArt(frame), nullptr);
    doc().purgeHistory();
    const Id newcomer = build().boxArt(layerGroup(), sdk::art_type::text_frame, 30, 5, 50, 0);
    doc().setText(newcomer, "C");
    // Guards the premise: unless the new text really has the old handle, the checks below would
    // pass without testing anything.
    ASSERT_EQ(newcomer, frame) << "the host did not reuse the freed handle";
    select({});
    // Taken after the newcomer is built and deselected, so any later difference comes from the two
    // calls with the stale ID.
    const Json before = contentDump();
    EXPECT_EQ(value("return doc.selectByIds([" + std::to_string(staleId) + "])"), 0);
    EXPECT_EQ(value("return doc.deleteByIds([" + std::to_string(staleId) + "])"), 0);
    EXPECT_EQ(contentDump(), before);
    // Same host handle, different script ID: this is what keeps an old ID from reaching the new
    // text.
    EXPECT_NE(handleOf(newcomer), staleId);
}

} // namespace
} // namespace tesk::doctest
