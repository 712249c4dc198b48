// Clip masks (selection and per-artboard) and their release; the colour audit, rich black to
// pure K, colour replacement and stroke normalisation.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

using ClipMasks = DocTest;
using ColorAudit = DocTest;

// Runs clip mask and colour scripts against the simulated document, then checks the JSON or error
// they return and the nodes and styles they leave behind. A typical test builds art, sets the
// selection, sends a script with value() or error(), and reads the simulator directly. Scripts
// know objects by integer handles while the simulator uses Ids, so a test takes a handle with
// handleOf() before running a script that may delete the object. Colour helpers take ink as
// fractions, whereas the script options take percentages. Suites are withheld last in a test
// because the fault also reaches the calls after it.
std::vector<double> rectMm(const sim::ArtNode& path) {
    std::vector<double> out;
    for (const sdk::PathSegment& s : path.segments) {
        // Dividing by kPt turns points into millimetres. Horizontal and vertical values alternate,
        // so a four-cornered path gives eight numbers.
        out.push_back(s.p.h / kPt);
        out.push_back(s.p.v / kPt);
    }
    return out;
}

// The size check guards the indexing in the loop. A failed ASSERT leaves only this helper, and the
// calling test carries on. The index printed on a mismatch is even for a horizontal value and odd
// for a vertical one.
void expectNear(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6) << i;
}

TEST_F(ClipMasks, OneItemGetsARectangleWithItsMargin) {
    // The builder takes left, top, right, bottom in millimetres with the vertical axis pointing
    // up, so this item is 30 wide and 20 high.
    const Id a = build().rect(layerGroup(), 10, 30, 40, 10);
    select({a});
    const Json r = value("return doc.makeClipMask({marginMm: 2})");
    EXPECT_EQ(r["maskedCount"], 1);
    const auto& top = childrenOf(layerGroup());
    // The group takes the item's place in the layer. A second child here would mean that the item
    // or the mask was left outside it.
    ASSERT_EQ(top.size(), 1u);
    const sim::ArtNode& g = node(top[0]);
    EXPECT_EQ(r["id"], handleOf(top[0]));
    EXPECT_TRUE(g.clipped);
    ASSERT_EQ(g.children.size(), 2u);
    const sim::ArtNode& mask = node(g.children[0]);
    EXPECT_TRUE(mask.clipMask);
    EXPECT_TRUE(mask.closed);
    // The generated rectangle must carry no paint of its own, or it would print along with the
    // artwork it clips.
    EXPECT_FALSE(mask.style.fillPaint);
    EXPECT_FALSE(mask.style.strokePaint);
    // The margin widens every side by 2: left 10 - 2 = 8, top 30 + 2 = 32, right 40 + 2 = 42,
    // bottom 10 - 2 = 8. The corners run from the top left through top right and bottom right to
    // bottom left.
    expectNear(rectMm(mask), {8, 32, 42, 32, 42, 8, 8, 8});
    EXPECT_EQ(g.children[1], a);
}

// Two ways to get a mask: a path on top of the selection is used itself, while an image on top
// cannot clip, so a rectangle is made instead.
TEST_F(ClipMasks, TopPathBecomesTheMaskButNotAnImage) {
    const Id shape = build().polygon(layerGroup(), {{0, 0}, {20, 0}, {10, 20}}, true);
    const Id b = build().rect(layerGroup(), 0, 10, 30, 0);
    select({shape, b});
    value("return doc.makeClipMask({marginMm: 5})");
    const sim::ArtNode& g = node(childrenOf(layerGroup())[0]);
    // Exactly the two selected objects are in the group, so no rectangle was added although a
    // margin was given. The mask comes first and the content follows.
    EXPECT_EQ(g.children, (std::vector<Id>{shape, b}));
    EXPECT_TRUE(node(shape).clipMask);

    // The second half works in a new document with a builder of its own, so the group made above
    // cannot influence the result.
    DocBridge::instance().freshDocument();
    DocBuilder fresh(doc());
    const Id photo = fresh.boxArt(fresh.layerGroup(), sdk::art_type::placed, 0, 10, 10, 0);
    const Id c = fresh.rect(fresh.layerGroup(), 5, 20, 25, 5);
    select({photo, c});
    value("return doc.makeClipMask({useTopAsMask: true})");
    const sim::ArtNode& g2 = node(doc().findArt(fresh.layerGroup())->children[0]);
    // The rectangle comes on top of both selected objects, which gives three children. With the
    // image used as the mask there would be two.
    ASSERT_EQ(g2.children.size(), 3u);
    EXPECT_TRUE(node(g2.children[0]).clipMask);
    // The rectangle spans the union of both boxes: 0 to 10 and 5 to 25 across give 0 to 25, and 0
    // to 10 and 5 to 20 upwards give 0 to 20. Without marginMm nothing is added.
    expectNear(rectMm(node(g2.children[0])), {0, 20, 25, 20, 25, 0, 0, 0});
    EXPECT_FALSE(node(photo).clipMask);
}

TEST_F(ClipMasks, NothingSelectedIsAnError) {
    EXPECT_EQ(error("return doc.makeClipMask()"), "Error: 请先选中需要添加剪切蒙版的对象");
    // The selection is still empty, yet the error changes, which shows that the suites are checked
    // before the selection.
    app().faults().withholdSuite("AI Group Suite");
    EXPECT_EQ(error("return doc.makeClipMask()"), "InternalError: Art / Group / Path suite unavailable");
}

TEST_F(ClipMasks, ArtboardModeClipsWhatLiesOnEachBoard) {
    // The document's first artboard is A4 from the origin; a second one far to the right.
    std::int32_t second = 0;
    // The rectangle holds left, top, right, bottom in points, so this board covers 400 to 500 mm
    // across and 0 to 100 mm upwards.
    doc().addArtboard(sim::Artboard{"B", {400 * kPt, 100 * kPt, 500 * kPt, 0}}, &second);
    const Id onFirst = build().rect(layerGroup(), 10, 20, 30, 10);
    // From 200 to 450 mm this overlaps the last 10 mm of the A4 board as well as 50 mm of the
    // second. The larger overlap does not win.
    const Id spanning = build().rect(layerGroup(), 200, 20, 450, 10); // first board first
    const Id touching = build().rect(layerGroup(), -20, 10, 0, 0);    // only touches the edge
    // Same place as onFirst, so being hidden is the only thing that can keep it out of the group.
    // The same holds for lockedArt below.
    const Id hidden = build().rect(layerGroup(), 10, 20, 30, 10);
    build().setHidden(hidden, true);
    const Id onSecond = build().rect(layerGroup(), 420, 20, 430, 10);
    const Id lockedLayer = build().addLayer("Locked");
    const Id lockedArt = build().rect(doc().findLayer(lockedLayer)->artGroup, 10, 20, 30, 10);
    doc().setLayerEditable(lockedLayer, false);
    // With an empty selection the call still works, so this mode takes its objects from the
    // document and not from the selection.
    select({});
    const Json r = value("return doc.makeClipMask({mode: 'ARTBOARDS', marginMm: 3})");
    // The count is of clip groups, one per board. Three objects were moved into them.
    EXPECT_EQ(r, (Json{{"maskedCount", 2}}));
    const Id g1 = node(onFirst).parent;
    const Id g2 = node(onSecond).parent;
    // Both groups are found through the parent of an object expected inside. If that object had
    // not been moved, the checks below would read the layer's own group, so the test stops here.
    ASSERT_NE(g1, layerGroup());
    ASSERT_NE(g2, layerGroup());
    EXPECT_EQ(node(spanning).parent, g1);
    EXPECT_EQ(node(touching).parent, layerGroup());
    EXPECT_EQ(node(hidden).parent, layerGroup());
    EXPECT_EQ(node(lockedArt).parent, doc().findLayer(lockedLayer)->artGroup);
    const sim::RealRect a4 = doc().state().artboards[0].rect;
    const double w = std::fabs(a4.right - a4.left) / kPt, h = std::fabs(a4.top - a4.bottom) / kPt;
    // The mask follows the board and not the art on it. The A4 board starts at the origin, so its
    // lower left corner moves to -3, -3 and its upper right corner to w + 3, h + 3.
    expectNear(rectMm(node(node(g1).children[0])), {-3, h + 3, w + 3, h + 3, w + 3, -3, -3, -3});
    // For the second board: 400 - 3 = 397, 100 + 3 = 103, 500 + 3 = 503 and 0 - 3 = -3.
    expectNear(rectMm(node(node(g2).children[0])), {397, 103, 503, 103, 503, -3, 397, -3});
}

TEST_F(ClipMasks, ReleaseFreesNestedGroupsAndCanDropTheMasks) {
    const Id outer = build().clipGroup(layerGroup(), 0, 50, 50, 0);
    const Id inner = build().clipGroup(outer, 10, 40, 40, 10);
    build().rect(inner, 20, 30, 30, 20);
    // A clip group keeps its mask as the first child. Both Ids are read now because the release
    // below removes the paths and the children lists change.
    const Id innerMask = node(inner).children[0];
    const Id outerMask = node(outer).children[0];
    select({});
    // Only the selection is searched by default, so with nothing selected no group is released and
    // the call is still a success.
    EXPECT_EQ(value("return doc.releaseClipMasks()"), (Json{{"releasedCount", 0}}));
    // The handle is needed after the path is gone, so it is taken while the path still exists.
    const int maskId = handleOf(innerMask);
    EXPECT_EQ(value("return doc.releaseClipMasks({selectedOnly: false, removeMaskPaths: true})"),
              (Json{{"releasedCount", 2}}));
    // Both levels must be released in one call. Stopping at the outer group would leave the inner
    // one clipped and give a count of 1.
    EXPECT_FALSE(node(outer).clipped);
    EXPECT_FALSE(node(inner).clipped);
    EXPECT_EQ(doc().findArt(innerMask), nullptr);
    EXPECT_EQ(doc().findArt(outerMask), nullptr);
    // A handle of a removed mask must not lead to some other object, so selecting by it finds
    // nothing.
    EXPECT_EQ(value("return doc.selectByIds([" + std::to_string(maskId) + "])"), 0);
    ASSERT_EQ(node(inner).children.size(), 1u); // content stays in its group
}

// A refused deletion does not make the release fail. The group still counts as released, and the
// path must stay reachable by the handle it had before.
TEST_F(ClipMasks, AMaskPathTheHostKeepsKeepsItsId) {
    const Id lockedLayer = build().addLayer("Locked");
    const Id g = build().clipGroup(doc().findLayer(lockedLayer)->artGroup, 0, 50, 50, 0);
    build().rect(g, 10, 20, 20, 10);
    const Id mask = node(g).children[0];
    const int maskId = handleOf(mask);
    select({});
    // The locked layer refuses to give up the clipping path: it stays, as a plain path with its ID.
    doc().setLayerEditable(lockedLayer, false);
    EXPECT_EQ(value("return doc.releaseClipMasks({selectedOnly: false, removeMaskPaths: true})"),
              (Json{{"releasedCount", 1}}));
    ASSERT_NE(doc().findArt(mask), nullptr);
    EXPECT_FALSE(node(mask).clipMask);
    // The layer is opened again before selecting, so a result of 0 could only come from a lost
    // handle and not from the lock.
    doc().setLayerEditable(lockedLayer, true);
    EXPECT_EQ(value("return doc.selectByIds([" + std::to_string(maskId) + "])"), 1);
}

// Without removeMaskPaths the path loses its clipping role but stays in the group, so the group
// still has two children.
TEST_F(ClipMasks, ReleaseKeepsTheMaskAsAPlainPath) {
    const Id g = build().clipGroup(layerGroup(), 0, 50, 50, 0);
    build().rect(g, 10, 20, 20, 10);
    select({g});
    EXPECT_EQ(value("return doc.releaseClipMasks()")["releasedCount"], 1);
    EXPECT_FALSE(node(node(g).children[0]).clipMask);
    EXPECT_EQ(node(g).children.size(), 2u);
}

// Ink values are fractions from 0 to 1. The script options and reported names use percentages, so
// 0.5 here corresponds to 50 in fromCmyk.
sdk::Color cmyk(double c, double m, double y, double k) {
    sdk::Color col{};
    col.kind = sdk::color_kind::process;
    col.value.process = sdk::ProcessColor{c, m, y, k};
    return col;
}

// Takes channels from 0 to 255 and stores fractions, so 38 becomes about 0.149.
sdk::Color rgb255(double r, double g, double b) {
    sdk::Color col{};
    col.kind = sdk::color_kind::rgb;
    col.value.rgb = sdk::RgbColor{r / 255, g / 255, b / 255};
    return col;
}

// Relies on a default Paint being filled and unstroked, so a path painted this way uses a single
// colour slot.
Paint fillOf(const sdk::Color& c) {
    Paint p;
    p.fillColor = c;
    return p;
}

Paint strokeOf(const sdk::Color& c, double width) {
    // Starting from noPaint() keeps the fill switched off, so only the stroke adds to the colour
    // counts.
    Paint p = noPaint();
    p.stroke = true;
    p.strokeColor = c;
    p.strokeWidth = width;
    return p;
}

TEST_F(ColorAudit, EmptyDocumentCountsNothing) {
    EXPECT_EQ(value("return doc.scanColors()"), (Json{{"scannedPaths", 0},
                                                      {"cmykCount", 0},
                                                      {"rgbCount", 0},
                                                      {"grayCount", 0},
                                                      {"spotCount", 0},
                                                      {"richBlackCount", 0},
                                                      {"hairlineStrokeCount", 0},
                                                      {"overprintFillCount", 0},
                                                      {"overprintStrokeCount", 0},
                                                      {"topColors", Json::array()}}));
    // Comparing the keys as an array also fixes their order, which scripts see when they walk
    // through the result.
    EXPECT_EQ(value("return Object.keys(doc.scanColors())"),
              (Json{"scannedPaths", "cmykCount", "rgbCount", "grayCount", "spotCount", "richBlackCount",
                    "hairlineStrokeCount", "overprintFillCount", "overprintStrokeCount", "topColors"}));
}

// The audit counts colour slots and not paths, and it reads hidden art too. The values sit close
// to the limits on either side, so a shifted threshold changes a count.
TEST_F(ColorAudit, ScanCountsSlotsRichBlacksHairlinesAndOverprints) {
    const Id lg = layerGroup();
    const Id brand = build().spot("Brand");
    build().rect(lg, 0, 1, 1, 0, fillOf(cmyk(0.6, 0.4, 0.4, 1)));      // rich black
    build().rect(lg, 0, 1, 1, 0, fillOf(cmyk(0.02, 0.01, 0.01, 0.9))); // not (C+M+Y 0.04)
    // In fractions 38 is 0.149 and the 40 of the next path is 0.157, so the audit's limit for a
    // channel lies between them.
    build().rect(lg, 0, 1, 1, 0, fillOf(rgb255(38, 30, 30)));          // rich black in the audit
    build().rect(lg, 0, 1, 1, 0, fillOf(rgb255(40, 30, 30)));          // not
    const Id g = build().group(lg);
    const Id hidden = build().rect(g, 0, 1, 1, 0, strokeOf(cmyk(0, 1, 0, 0), 0.1)); // hairline
    build().setHidden(hidden, true);
    // A stroke of width 0 is not a hairline. It stays out of that count with the default limit and
    // with the limit of 0.3 below, but its colour is counted.
    build().rect(g, 0, 1, 1, 0, strokeOf(cmyk(0, 1, 0, 0), 0));
    build().rect(g, 0, 1, 1, 0, strokeOf(cmyk(0, 1, 0, 0), 0.25));
    const Id over = build().rect(lg, 0, 1, 1, 0, spotFill(brand, 0.5));
    // The style is copied, changed and written back as a whole, because the builder's paint has no
    // part in setting the overprint here.
    sdk::PathStyle st = *doc().styleOf(over);
    st.fill.overprint = true;
    doc().setStyle(over, st);
    build().rect(lg, 0, 1, 1, 0, noPaint());
    const Json r = value("return doc.scanColors()");
    // Four filled paths, three in the group, the spot-coloured one and the unpainted one make
    // nine. The last has no colour slot but is still scanned.
    EXPECT_EQ(r["scannedPaths"], 9);
    // Two CMYK fills and the three strokes in the group.
    EXPECT_EQ(r["cmykCount"], 5);
    EXPECT_EQ(r["rgbCount"], 2);
    EXPECT_EQ(r["spotCount"], 1);
    EXPECT_EQ(r["richBlackCount"], 2);
    EXPECT_EQ(r["hairlineStrokeCount"], 1);
    EXPECT_EQ(r["overprintFillCount"], 1);
    EXPECT_EQ(r["topColors"][0], (Json{{"color", "CMYK(0,100,0,0)"}, {"count", 3}}));
    // Two CMYK fills, two RGB fills, the shared stroke colour and the spot colour. The three equal
    // strokes make one entry.
    EXPECT_EQ(r["topColors"].size(), 6u);
    bool spotListed = false;
    for (const Json& e : r["topColors"])
        spotListed = spotListed || e["color"] == "Spot:Brand";
    EXPECT_TRUE(spotListed);
    // With a limit of 0.3 the strokes of 0.1 and 0.25 both count. NaN falls back to the default,
    // which takes only the one of 0.1.
    EXPECT_EQ(value("return doc.scanColors({hairlinePt: 0.3}).hairlineStrokeCount"), 2);
    EXPECT_EQ(value("return doc.scanColors({hairlinePt: NaN}).hairlineStrokeCount"), 1);
    select({g});
    // Selecting the group reaches the three paths inside it, including the hidden one.
    EXPECT_EQ(value("return doc.scanColors({selectedOnly: true}).scannedPaths"), 3);
}

TEST_F(ColorAudit, TopColorsStopAtTwentyFive) {
    // Cyan goes from 0 to 29 percent in steps of one, which gives 30 different colours, five more
    // than the list may hold.
    for (int i = 0; i < 30; ++i)
        build().rect(layerGroup(), 0, 1, 1, 0, fillOf(cmyk(i / 100.0, 0, 0, 0)));
    EXPECT_EQ(value("return doc.scanColors().topColors.length"), 25);
}

// The options text is pasted between the brackets of the call, so an empty string calls the method
// without an argument. Labels become test names, so they must be unique and made of letters,
// digits and underscores.
struct RichBlackCase {
    const char* label;
    sdk::Color color;
    const char* options;
    bool converted;
};

class RichBlack : public DocTest, public ::testing::WithParamInterface<RichBlackCase> {};

TEST_P(RichBlack, ConvertsWhenItQualifies) {
    const RichBlackCase& c = GetParam();
    const Id a = build().rect(layerGroup(), 0, 1, 1, 0, fillOf(c.color));
    const Json r = value(std::string("return doc.convertRichBlackToSingleBlack(") + c.options + ")");
    EXPECT_EQ(r["convertedFills"], c.converted ? 1 : 0);
    const sdk::PathStyle& st = *doc().styleOf(a);
    if (c.converted) {
        // A converted RGB colour also has to end up as process black, so the kind is checked
        // before the process values are read.
        EXPECT_EQ(st.fill.color.kind, sdk::color_kind::process);
        EXPECT_EQ(st.fill.color.value.process.black, 1);
        EXPECT_EQ(st.fill.color.value.process.cyan, 0);
    } else {
        // The comparison is byte by byte, so even a rounding change from reading and rewriting the
        // colour would show.
        EXPECT_EQ(std::memcmp(&st.fill.color, &c.color, sizeof c.color), 0);
    }
}

// In tooLittleColour C+M+Y is only 0.04. In secondBranch black is just 0.45, but the other inks
// sum to 2.3, which qualifies by itself. A minK of 1 means a fraction, so 0.99 falls short, while
// 1.5 means 1.5 percent, or 0.015, which 0.02 passes. The RGB colour with a channel of 38 counts
// as rich black in the audit above, yet is not converted here, so the two limits differ.
INSTANTIATE_TEST_SUITE_P(
    Colors, RichBlack,
    ::testing::Values(RichBlackCase{"richBlack", cmyk(0.6, 0.4, 0.4, 1), "", true},
                      RichBlackCase{"tooLittleColour", cmyk(0.02, 0.01, 0.01, 0.9), "", false},
                      RichBlackCase{"secondBranch", cmyk(0.8, 0.8, 0.7, 0.45), "", true},
                      RichBlackCase{"minK1IsAFraction", cmyk(0.6, 0.4, 0.4, 0.99), "{minK: 1}", false},
                      RichBlackCase{"minK1_5IsAPercentage", cmyk(0.1, 0, 0, 0.02), "{minK: 1.5}", true},
                      RichBlackCase{"nearBlackRgb", rgb255(30, 30, 30), "", true},
                      RichBlackCase{"rgbAboveTheChannel", rgb255(38, 30, 30), "", false},
                      RichBlackCase{"rgbOff", rgb255(30, 30, 30), "{convertRgbBlack: false}", false},
                      RichBlackCase{"nanOptionsAreDefaults", cmyk(0.6, 0.4, 0.4, 1),
                                    "{minK: NaN, minOtherSum: 'x'}", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ColorAudit, RichBlackSkipsHiddenAndGuidesAndSetsOverprint) {
    const Id shown = build().rect(layerGroup(), 0, 1, 1, 0, strokeOf(cmyk(0.6, 0.4, 0.4, 1), 1));
    const Id hidden = build().rect(layerGroup(), 0, 1, 1, 0, fillOf(cmyk(0.6, 0.4, 0.4, 1)));
    build().setHidden(hidden, true);
    const Id guide = build().rect(layerGroup(), 0, 1, 1, 0, fillOf(cmyk(0.6, 0.4, 0.4, 1)));
    doc().setGuide(guide, true);
    // All three paths are scanned, but only the visible one is converted. It has no fill, so the
    // conversion is counted under strokes.
    EXPECT_EQ(
        value("return doc.convertRichBlackToSingleBlack()"),
        (Json{{"scannedPaths", 3}, {"convertedPaths", 1}, {"convertedFills", 0}, {"convertedStrokes", 1}}));
    // The conversion switches on overprint for the stroke without being asked for it.
    EXPECT_TRUE(doc().styleOf(shown)->stroke.overprint);
    EXPECT_EQ(doc().styleOf(hidden)->fill.color.value.process.cyan, 0.6);
}

// The calls build on each other: each replacement changes which colours the next one can still
// find, so their order matters.
TEST_F(ColorAudit, ReplaceColorByToleranceTargetAndSpot) {
    const Id a = build().rect(layerGroup(), 0, 1, 1, 0, fillOf(cmyk(0.5, 0.5, 0, 0)));
    // Its cyan is 2 points away from the source colour and falls within the default tolerance. The
    // next path is 10 points away and does not.
    const Id b = build().rect(layerGroup(), 0, 1, 1, 0, strokeOf(cmyk(0.52, 0.5, 0, 0), 1));
    const Id far = build().rect(layerGroup(), 0, 1, 1, 0, fillOf(cmyk(0.6, 0.5, 0, 0)));
    // An unknown target is not an error and does not mean both slots: the paths are scanned and
    // nothing is replaced. The next call shows that upper and lower case make no difference.
    EXPECT_EQ(
        value("return doc.replaceColor({fromCmyk: [50, 50, 0, 0], toRgb: [255, 0, 0], target: 'fills'})"),
        (Json{{"scannedPaths", 3}, {"replacedPaths", 0}, {"replacedSlots", 0}}));
    EXPECT_EQ(
        value("return doc.replaceColor({fromCmyk: [50, 50, 0, 0], toRgb: [255, 0, 0], target: 'Fill'})"),
        (Json{{"scannedPaths", 3}, {"replacedPaths", 1}, {"replacedSlots", 1}}));
    EXPECT_EQ(doc().styleOf(a)->fill.color.kind, sdk::color_kind::rgb);
    EXPECT_EQ(doc().styleOf(b)->stroke.color.kind, sdk::color_kind::process);
    // The first path is RGB by now, so only the stroke matches. Without a target, strokes are
    // searched as well.
    EXPECT_EQ(value("return doc.replaceColor({fromCmyk: [50, 50, 0, 0], toSpot: 'Cut'}).replacedSlots"), 1);
    EXPECT_EQ(doc().styleOf(b)->stroke.color.kind, sdk::color_kind::custom);
    EXPECT_EQ(doc().styleOf(far)->fill.color.kind, sdk::color_kind::process);
    // Tolerance 1 is a fraction: every CMYK colour matches.
    EXPECT_EQ(value("return doc.replaceColor({fromCmyk: [0, 0, 0, 0], tolerance: 1, toCmyk: [0, 0, 0, 100]})"
                    ".replacedSlots"),
              1);
    // The stroke turned into the spot colour above is found again by the spot's name.
    EXPECT_EQ(value("return doc.replaceColor({fromSpot: 'Cut', toCmyk: [0, 0, 0, 100]}).replacedSlots"), 1);
    // An unknown source spot ends the call early, even with fromCmyk given too. The result then
    // has no scannedPaths.
    EXPECT_EQ(
        value("return doc.replaceColor({fromSpot: 'Missing', fromCmyk: [0, 0, 0, 0], toCmyk: [1, 1, 1, 1]})"),
        (Json{{"replacedPaths", 0}}));
    EXPECT_EQ(error("return doc.replaceColor()"), "TypeError: replaceColor(opts) requires an options object");
    EXPECT_EQ(error("return doc.replaceColor({toCmyk: [0, 0, 0, 1]})"),
              "Error: replaceColor 需要指定 fromCmyk、fromRgb 或 fromSpot");
    EXPECT_EQ(error("return doc.replaceColor({fromRgb: [0, 0, 0]})"),
              "Error: replaceColor 需要指定 toCmyk、toRgb 或 toSpot");
    // The options are empty, which would be an error of its own, so the message shows that the
    // suite is checked before the colours.
    app().faults().withholdSuite("AI Path Style Suite");
    EXPECT_EQ(error("return doc.replaceColor({})"), "InternalError: PathStyle suite unavailable");
    EXPECT_EQ(error("return doc.scanColors()"), "InternalError: PathStyle suite unavailable");
}

TEST_F(ColorAudit, BatchNormalizeStrokesRewritesOnlyWhatIsGiven) {
    const Id thin = build().rect(layerGroup(), 0, 1, 1, 0, strokeOf(cmyk(0, 0, 0, 1), 0.1));
    const Id thick = build().rect(layerGroup(), 0, 1, 1, 0, strokeOf(cmyk(0, 0, 0, 1), 4));
    const Id unstroked = build().rect(layerGroup(), 0, 1, 1, 0);
    // All three are selected because the method looks only at the selection unless selectedOnly is
    // false.
    select({thin, thick, unstroked});
    EXPECT_EQ(value("return doc.batchNormalizeStrokes({})"),
              (Json{{"scannedPaths", 3}, {"modifiedPaths", 0}}));
    // A factor this close to 1 counts as no change, so no path is rewritten.
    EXPECT_EQ(value("return doc.batchNormalizeStrokes({scaleFactor: 1.0000001})").at("modifiedPaths"), 0);
    EXPECT_EQ(
        value("return doc.batchNormalizeStrokes({maxPt: 1, setWidthPt: 0, cap: 'SQUARE', join: 'bevel'})")
            .at("modifiedPaths"),
        1);
    // Of the two strokes only the one of 0.1 is within maxPt. The requested width of 0 is raised
    // to 0.01.
    EXPECT_DOUBLE_EQ(doc().styleOf(thin)->stroke.width, 0.01);
    EXPECT_EQ(doc().styleOf(thin)->stroke.cap, 2);
    EXPECT_EQ(doc().styleOf(thin)->stroke.join, 2);
    EXPECT_DOUBLE_EQ(doc().styleOf(thick)->stroke.width, 4);
    // After the call above the thin stroke is 0.01 wide, so minPt leaves it out. The thick one
    // goes from 4 to 4 * 0.5 = 2.
    EXPECT_EQ(value("return doc.batchNormalizeStrokes({selectedOnly: false, minPt: 1, scaleFactor: 0.5, "
                    "overprint: 1, dashArray: [3, -1]})")
                  .at("modifiedPaths"),
              1);
    EXPECT_DOUBLE_EQ(doc().styleOf(thick)->stroke.width, 2);
    EXPECT_TRUE(doc().styleOf(thick)->stroke.overprint);
    EXPECT_EQ(doc().styleOf(thick)->stroke.dash.count, 2);
    // The negative dash length is replaced by 2, and the entry is kept so that the pattern still
    // has two lengths.
    EXPECT_EQ(doc().styleOf(thick)->stroke.dash.lengths[1], 2);
    EXPECT_FALSE(doc().styleOf(unstroked)->strokePaint);
    // An empty array clears the dashes. The count is 2 although only the thick stroke had been
    // given any, so it counts the strokes written to and not real differences.
    EXPECT_EQ(value("return doc.batchNormalizeStrokes({selectedOnly: false, dashArray: []}).modifiedPaths"),
              2);
    EXPECT_EQ(doc().styleOf(thick)->stroke.dash.count, 0);
    EXPECT_EQ(error("return doc.batchNormalizeStrokes(1)"),
              "TypeError: batchNormalizeStrokes(opts) requires an options object");
}

TEST_F(ColorAudit, ACompoundPathsOneStyleIsChangedAndCountedOnce) {
    // Both members read and write the compound path's one style.
    const Id ring = build().compound(layerGroup());
    build().rect(ring, 0, 10, 10, 0, strokeOf(cmyk(0, 0, 0, 1), 0.1));
    build().rect(ring, 2, 8, 8, 2, strokeOf(cmyk(0, 0, 0, 1), 0.1));
    const Json scan = value("return doc.scanColors()");
    // Scanning counts members, while colours, hairlines and changes are counted once for the style
    // they share.
    EXPECT_EQ(scan["scannedPaths"], 2);
    EXPECT_EQ(scan["cmykCount"], 1) << "one stroke, however many members";
    EXPECT_EQ(scan["hairlineStrokeCount"], 1);
    EXPECT_EQ(scan["topColors"], (Json{{{"color", "CMYK(0,0,0,100)"}, {"count", 1}}}));
    EXPECT_EQ(
        value("return doc.batchNormalizeStrokes({selectedOnly: false, setWidthPt: 1})").at("modifiedPaths"),
        1);
    // The width was set to 1 just before, so one scaling gives 2 and one for each member would
    // give 4.
    EXPECT_EQ(value("return doc.batchNormalizeStrokes({selectedOnly: false, scaleFactor: 2})"),
              (Json{{"scannedPaths", 2}, {"modifiedPaths", 1}}));
    EXPECT_DOUBLE_EQ(doc().styleOf(ring)->stroke.width, 2) << "scaled once, not once per member";
    // The replacement lies within the tolerance of the source, so a second visit would match again.
    EXPECT_EQ(value("return doc.replaceColor({fromCmyk: [0, 0, 0, 100], toCmyk: [0, 0, 0, 98]})"),
              (Json{{"scannedPaths", 2}, {"replacedPaths", 1}, {"replacedSlots", 1}}));
    EXPECT_DOUBLE_EQ(doc().styleOf(ring)->stroke.color.value.process.black, 0.98);
    // With minOtherSum at 0 even a black without other inks qualifies, so the 98 percent stroke is
    // raised to full black, once.
    EXPECT_EQ(
        value("return doc.convertRichBlackToSingleBlack({minOtherSum: 0})"),
        (Json{{"scannedPaths", 2}, {"convertedPaths", 1}, {"convertedFills", 0}, {"convertedStrokes", 1}}));
    EXPECT_DOUBLE_EQ(doc().styleOf(ring)->stroke.color.value.process.black, 1);
}

// Art the designer locked or hid, itself or through a group or a layer around it, such as a die
// line on a locked layer, is left as it is by the rich-black and stroke repairs of the whole
// document; the path beside it is repaired.
struct ProtectedCase {
    const char* label;
    // Puts the protected path in place and returns it.
    Id (*place)(DocBuilder& b, const Paint& paint);
};

class ProtectedArt : public DocTest, public ::testing::WithParamInterface<ProtectedCase> {};

TEST_P(ProtectedArt, IsLeftAloneByTheRepairs) {
    // Both slots are rich black and the stroke is thin, so each of the two repairs would visibly
    // change a path it did not spare.
    const sdk::Color richBlack = cmyk(0.6, 0.4, 0.4, 1);
    Paint paint = strokeOf(richBlack, 0.1);
    paint.fill = true;
    paint.fillColor = richBlack;
    const Id open = build().rect(layerGroup(), 0, 1, 1, 0, paint);
    const Id kept = GetParam().place(build(), paint);
    // A copy is needed because styleOf() gives a pointer to the style. Held as a pointer, it could
    // show the state after the repairs.
    const sdk::PathStyle before = *doc().styleOf(kept);

    // The protected path is scanned but not converted. The open path proves that the repair did
    // run.
    EXPECT_EQ(
        value("return doc.convertRichBlackToSingleBlack()"),
        (Json{{"scannedPaths", 2}, {"convertedPaths", 1}, {"convertedFills", 1}, {"convertedStrokes", 1}}));
    EXPECT_EQ(value("return doc.batchNormalizeStrokes({selectedOnly: false, setWidthPt: 2})"),
              (Json{{"scannedPaths", 2}, {"modifiedPaths", 1}}));
    EXPECT_EQ(doc().styleOf(open)->fill.color.value.process.cyan, 0);
    EXPECT_DOUBLE_EQ(doc().styleOf(open)->stroke.width, 2);
    const sdk::PathStyle after = *doc().styleOf(kept);
    EXPECT_EQ(std::memcmp(&after.fill.color, &before.fill.color, sizeof before.fill.color), 0);
    EXPECT_EQ(std::memcmp(&after.stroke.color, &before.stroke.color, sizeof before.stroke.color), 0);
    EXPECT_DOUBLE_EQ(after.stroke.width, before.stroke.width);
    // Overprint is compared too, because converting a colour can switch it on.
    EXPECT_EQ(after.fill.overprint, before.fill.overprint);
}

INSTANTIATE_TEST_SUITE_P(Colors, ProtectedArt,
                         ::testing::Values(ProtectedCase{"lockedPath",
                                                         [](DocBuilder& b, const Paint& p) {
                                                             const Id a =
                                                                 b.rect(b.layerGroup(), 0, 1, 1, 0, p);
                                                             b.setLocked(a, true);
                                                             return a;
                                                         }},
                                           ProtectedCase{"inLockedGroup",
                                                         [](DocBuilder& b, const Paint& p) {
                                                             const Id g = b.group(b.layerGroup());
                                                             const Id a = b.rect(g, 0, 1, 1, 0, p);
                                                             // Only the group is locked and the path itself is
                                                             // not, so a repair that looked just at the path's
                                                             // own state would change it.
                                                             b.setLocked(g, true);
                                                             return a;
                                                         }},
                                           ProtectedCase{"inHiddenGroup",
                                                         [](DocBuilder& b, const Paint& p) {
                                                             const Id g = b.group(b.layerGroup());
                                                             const Id a = b.rect(g, 0, 1, 1, 0, p);
                                                             b.setHidden(g, true);
                                                             return a;
                                                         }},
                                           ProtectedCase{"onLockedLayer",
                                                         [](DocBuilder& b, const Paint& p) {
                                                             const Id layer = b.addLayer("Die line");
                                                             const Id a =
                                                                 b.rect(b.doc().findLayer(layer)->artGroup, 0,
                                                                        1, 1, 0, p);
                                                             // Here neither the path nor a group around it is
                                                             // locked. The protection comes from the layer alone.
                                                             b.doc().setLayerEditable(layer, false);
                                                             return a;
                                                         }},
                                           ProtectedCase{"onHiddenLayer",
                                                         [](DocBuilder& b, const Paint& p) {
                                                             const Id layer = b.addLayer("Spare");
                                                             const Id a =
                                                                 b.rect(b.doc().findLayer(layer)->artGroup, 0,
                                                                        1, 1, 0, p);
                                                             b.doc().setLayerVisible(layer, false);
                                                             return a;
                                                         }}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace tesk::doctest
