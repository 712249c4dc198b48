// Objects by handle: stacking relative to a target, clip groups, duplication with offset and
// mirror, mirror bleed and the pathfinder.
#include "DocBridgeHarness.h"

#include <algorithm>

namespace tesk::doctest {
namespace {

using Arrange = DocTest;

// Writes handles as a script array: {3, 7} becomes "[3,7]" and an empty list "[]". A comma goes in
// once the text is longer than the opening bracket.
std::string list(std::initializer_list<int> handles) {
    std::string s = "[";
    for (int h : handles)
        s += (s.size() > 1 ? "," : "") + std::to_string(h);
    return s + "]";
}

// `childrenOf()` lists the top object first. The layer starts as t, x, c, b, a, so the requested
// order a, b, c is the reverse of the stacking and the result shows that the list decides, not the
// document.
TEST_F(Arrange, InsertAboveKeepsTheListAsOneRun) {
    const Id lg = layerGroup();
    const Id t = build().rect(lg, 0, 1, 1, 0);
    const Id x = build().rect(lg, 0, 1, 1, 0);
    const Id c = build().rect(lg, 0, 1, 1, 0);
    const Id b = build().rect(lg, 0, 1, 1, 0);
    const Id a = build().rect(lg, 0, 1, 1, 0);
    const std::string ids = list({handleOf(a), handleOf(b), handleOf(c)});
    const int th = handleOf(t);
    const Json r = value("return doc.insertRelative(" + ids + ", " + std::to_string(th) + ", 'above')");
    EXPECT_EQ(r, (Json{{"ok", true}, {"moved", 3}, {"targetId", th}, {"position", "above"}}));
    EXPECT_EQ(childrenOf(lg), (std::vector<Id>{a, b, c, t, x}));
    // Moves the same run across the target: it must stay together in the same order and land
    // between `t` and `x`, not at the bottom of the layer.
    value("return doc.insertRelative(" + ids + ", " + std::to_string(th) + ", 'below')");
    EXPECT_EQ(childrenOf(lg), (std::vector<Id>{t, a, b, c, x}));
}

// Each object is put on top of the group in turn, so a, b, c ends as c, b, a above the existing
// child. With 'above' and 'below' the first of the list ends on top instead.
TEST_F(Arrange, InsertInsideTopPutsTheLastOnTop) {
    const Id lg = layerGroup();
    const Id t = build().group(lg);
    const Id k = build().rect(t, 0, 1, 1, 0);
    const Id a = build().rect(lg, 0, 1, 1, 0);
    const Id b = build().rect(lg, 0, 1, 1, 0);
    const Id c = build().rect(lg, 0, 1, 1, 0);
    const std::string ids = list({handleOf(a), handleOf(b), handleOf(c), handleOf(t)});
    // The target itself is in the list and is skipped.
    const std::string target = std::to_string(handleOf(t));
    const Json r = value("return doc.insertRelative(" + ids + ", " + target + ", 'insideTop')");
    // Four handles were given; the target is not counted as moved.
    EXPECT_EQ(r["moved"], 3);
    EXPECT_EQ(childrenOf(t), (std::vector<Id>{c, b, a, k}));
}

// `g` cannot be moved next to `t` because `t` lies inside it. It is skipped, and the other two
// objects go into `g` beside the target.
TEST_F(Arrange, InsertSkipsTheGroupHoldingTheTarget) {
    const Id g = build().group(layerGroup());
    const Id t = build().rect(g, 0, 1, 1, 0);
    const Id k = build().rect(g, 0, 1, 1, 0);
    const Id a = build().rect(layerGroup(), 0, 1, 1, 0);
    const Id b = build().rect(layerGroup(), 0, 1, 1, 0);
    // The group heads the list on purpose: if a skipped object still served as the reference for
    // the next one, `a` would land beside `g` on the layer.
    const std::string ids = list({handleOf(g), handleOf(a), handleOf(b)});
    const std::string target = std::to_string(handleOf(t));
    const Json r = value("return doc.insertRelative(" + ids + ", " + target + ", 'below')");
    EXPECT_EQ(r["moved"], 2);
    // The skipped group is no anchor: the run still lands next to the target.
    EXPECT_EQ(childrenOf(g), (std::vector<Id>{t, a, b, k}));
}

// The checks run on the number of arguments, the target ID, whether it resolves, and the position
// word. The empty lists show that these come before any look at the objects to move.
TEST_F(Arrange, InsertRefusals) {
    const Id a = build().rect(layerGroup(), 0, 1, 1, 0);
    const std::string ha = std::to_string(handleOf(a));
    EXPECT_EQ(error("return doc.insertRelative([" + ha + "], " + ha + ")"),
              "TypeError: insertRelative(ids, targetId, position) requires 3 arguments");
    EXPECT_EQ(error("return doc.insertRelative([], 0, 'above')"), "Error: insertRelative: 无效的 targetId");
    EXPECT_EQ(error("return doc.insertRelative([], 99999, 'above')"),
              "Error: insertRelative: 目标对象句柄不存在或已失效");
    // The position words are matched with their exact case.
    for (const char* word : {"Above", "INSIDETOP", "front"})
        EXPECT_EQ(error("return doc.insertRelative([], " + ha + ", '" + word + "')"),
                  "Error: insertRelative: position 仅支持 above | below | insideTop | insideBottom");
    // Dead handles in the list are skipped, not refused: the call returns normally, with `ok`
    // false because nothing moved.
    EXPECT_EQ(value("return doc.insertRelative([0, 99999], " + ha + ", 'above')"),
              (Json{{"ok", false}, {"moved", 0}, {"targetId", handleOf(a)}, {"position", "above"}}));
}

// The mask and the contents are scattered over the layer, with `x` between them. All of them are
// gathered into one new group, the mask first and then the contents in list order.
TEST_F(Arrange, ClipGroupFromMaskAndContent) {
    const Id lg = layerGroup();
    const Id c1 = build().rect(lg, 0, 50, 50, 0);
    const Id x = build().rect(lg, 0, 1, 1, 0);
    // A placed image may be content; the demand for a path or compound path is made on the mask.
    const Id c2 = build().boxArt(lg, sdk::art_type::placed, 0, 60, 60, 0);
    // At 40 - 10 = 30 mm this is narrower than the 50 and 60 mm contents, so the width read at the
    // end shows whether the group is measured by its mask.
    const Id mask = build().rect(lg, 10, 40, 40, 10, noPaint());
    const int hm = handleOf(mask);
    // The mask's own handle is in the content list too. It is passed over, hence two contents and
    // a single mask at the head of the group.
    const std::string content = list({handleOf(c1), hm, handleOf(c2)});
    const Json r =
        value("return doc.createClipGroup(" + std::to_string(hm) + ", " + content + ", {name: 'Photo'})");
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["maskId"], hm);
    EXPECT_EQ(r["contentCount"], 2);
    const auto kids = childrenOf(lg);
    ASSERT_EQ(kids.size(), 2u);
    const Id group = kids[0]; // created above the first content object
    EXPECT_EQ(kids[1], x);
    EXPECT_EQ(childrenOf(group), (std::vector<Id>{mask, c1, c2}));
    EXPECT_TRUE(node(group).clipped);
    EXPECT_EQ(node(group).name, "Photo");
    EXPECT_TRUE(node(mask).clipMask);
    // Measured by its mask from now on.
    EXPECT_NEAR(value("return doc.inspectTree({selectedOnly: false}).nodes[0].widthMm").get<double>(), 30,
                1e-9);
}

// Covers the two options that decide where the new group goes, instead of its usual place above
// the first content object.
TEST_F(Arrange, ClipGroupAtTheMaskOrOnALayer) {
    const Id lg = layerGroup();
    const Id c1 = build().rect(lg, 0, 50, 50, 0);
    const Id x = build().rect(lg, 0, 1, 1, 0);
    const Id mask = build().rect(lg, 10, 40, 40, 10);
    const std::string hMask = std::to_string(handleOf(mask)), hc1 = std::to_string(handleOf(c1));
    // The layer holds c1, x, mask from the top. Placed at the mask, the group lies below `x`; by
    // default it would take the place of `c1` and lie above.
    value("return doc.createClipGroup(" + hMask + ", [" + hc1 + "], {insertAt: 'mask'})");
    const auto kids = childrenOf(lg);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0], x);

    const Id m2 = build().rect(lg, 0, 5, 5, 0);
    const Id c3 = build().rect(lg, 0, 5, 5, 0);
    const std::string hm2 = std::to_string(handleOf(m2)), hc3 = std::to_string(handleOf(c3));
    value("return doc.createClipGroup(" + hm2 + ", [" + hc3 + "], {layer: 'Clips'})");
    // The layer 'Clips' did not exist: it is created as the topmost layer, so it is the first of
    // `topLayers`.
    const Id layer = doc().state().topLayers.front();
    EXPECT_EQ(doc().findLayer(layer)->title, "Clips");
    EXPECT_EQ(childrenOf(doc().findLayer(layer)->artGroup).size(), 1u);
}

// Each call gets past the check tested before it, so the messages follow the order in which the
// arguments are examined.
TEST_F(Arrange, ClipGroupRefusals) {
    const Id text = build().boxArt(layerGroup(), sdk::art_type::text_frame, 0, 5, 5, 0);
    const Id path = build().rect(layerGroup(), 0, 5, 5, 0);
    const std::string ht = std::to_string(handleOf(text)), hp = std::to_string(handleOf(path));
    EXPECT_EQ(error("return doc.createClipGroup(" + hp + ")"),
              "TypeError: createClipGroup(maskId, contentIds, opts?) requires maskId and contentIds");
    EXPECT_EQ(error("return doc.createClipGroup(0, [1])"), "Error: createClipGroup: 无效的 maskId");
    EXPECT_EQ(error("return doc.createClipGroup(99999, [1])"),
              "Error: createClipGroup: 蒙版路径句柄不存在或已失效");
    EXPECT_EQ(error("return doc.createClipGroup(" + ht + ", [" + hp + "])"),
              "Error: createClipGroup: maskId 必须是路径（path）或复合路径（compoundPath）");
    // A list with nothing but dead handles is treated like an empty one, since a clip group needs
    // something to clip.
    EXPECT_EQ(error("return doc.createClipGroup(" + hp + ", [99999])"),
              "Error: createClipGroup: contentIds 为空或句柄均已失效");
    app().faults().withholdSuite("AI Group Suite");
    // A path as the mask and a live object as content make this call valid in itself, so the
    // absent suite is what it fails on.
    EXPECT_EQ(error("return doc.createClipGroup(" + hp + ", [" + ht + "])"),
              "Error: Illustrator AIGroupSuite unavailable");
}

// The triangle spans x 0 to 10, so its copy is mirrored about x = 5 and each x becomes 10 - x: the
// anchors 0, 10, 0 turn into 10, 0, 10 while the heights stay.
TEST_F(Arrange, DuplicateMirrorsAboutTheCopysCentre) {
    const Id tri = build().polygon(layerGroup(), {{0, 0}, {10, 0}, {0, 10}}, true);
    const std::string h = std::to_string(handleOf(tri));
    // A single handle may be passed without an array around it.
    const Json r = value("return doc.duplicateItems(" + h + ", {mirrorX: true})");
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["count"], 1);
    const auto kids = childrenOf(layerGroup());
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[1], tri); // above its source
    const auto& s = node(kids[0]).segments;
    EXPECT_NEAR(s[0].p.h / kPt, 10, 1e-9);
    EXPECT_NEAR(s[1].p.h / kPt, 0, 1e-9);
    EXPECT_NEAR(s[2].p.h / kPt, 10, 1e-9);
    EXPECT_NEAR(s[2].p.v / kPt, 10, 1e-9);
    EXPECT_EQ(r["ids"][0], handleOf(kids[0]));

    // The offset moves the copy to 10 to 20 mm, and the mirror then works about x = 15: the first
    // anchor goes from 0 to 10 and on to 20. Mirrored about the source's centre and not moved, it
    // would lie at 10.
    value("return doc.duplicateItems([" + h + "], {mirrorX: true, txMm: 10, position: 'below'})");
    const auto after = childrenOf(layerGroup());
    // From the top: the first copy, the triangle, and this copy, which 'below' put under its
    // source.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1], tri);
    const auto b = boundsMm(after[2]);
    EXPECT_NEAR(b[0], 10, 1e-9);
    EXPECT_NEAR(node(after[2]).segments[0].p.h / kPt, 20, 1e-9);

    // An offset that is no number counts as 0, so the copy keeps its place while going to the
    // newly created layer.
    value("return doc.duplicateItems([" + h + "], {txMm: 'abc', targetLayer: 'Copies'})");
    const Id copies = doc().findLayerByTitle("Copies");
    ASSERT_NE(copies, 0u);
    const auto moved = childrenOf(doc().findLayer(copies)->artGroup);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(boundsMm(moved[0])[0], 0, 1e-9);
    EXPECT_EQ(error("return doc.duplicateItems()"), "TypeError: duplicateItems(ids, opts?) requires ids");
}

// An opacity mask has art of its own, outside the masked object's children. A copy must get its
// own mask and mask art, also for an object nested in a copied group, or editing one mask would
// change both.
TEST_F(Arrange, DuplicateGivesCopiesTheirOwnMasks) {
    const Id g = build().group(layerGroup());
    const Id inner = build().rect(g, 0, 10, 10, 0);
    Id maskArt = 0;
    ASSERT_EQ(doc().createMask(inner, true, &maskArt), 0);
    const Id maskRect = build().rect(maskArt, 0, 10, 10, 0);
    (void)maskRect;
    // Moves the group's copy, so the mask of a nested object has to follow a move made on its
    // parent.
    value("return doc.duplicateItems(" + std::to_string(handleOf(g)) + ", {txMm: 20})");
    const Id copy = childrenOf(layerGroup())[0];
    const Id copyInner = childrenOf(copy)[0];
    const Id copyMask = node(copyInner).mask;
    ASSERT_NE(copyMask, 0u);
    // Checks the mask object here and its art further down, as two masks could still share the
    // same art.
    EXPECT_NE(copyMask, node(inner).mask);
    const sim::OpacityMask* m = doc().findMask(copyMask);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->linked);
    EXPECT_NE(m->art, doc().findMask(node(inner).mask)->art);
    // The mask art went along with the copy: its content now sits 20 mm to the right.
    const auto b = boundsMm(childrenOf(m->art)[0]);
    EXPECT_NEAR(b[0], 20, 1e-9);
    // The source's mask art has to stay at 0; it would be moved along if the copy still used it.
    EXPECT_NEAR(boundsMm(childrenOf(maskArt)[0])[0], 0, 1e-9);
}

// A mask's art and its object must move together or not at all. If the art were moved after the
// object's move failed, the mask would lie 20 mm beside what it masks.
TEST_F(Arrange, MaskStaysWithACopyThatCannotBeMoved) {
    const Id rect = build().rect(layerGroup(), 0, 10, 10, 0);
    Id maskArt = 0;
    ASSERT_EQ(doc().createMask(rect, true, &maskArt), 0);
    build().rect(maskArt, 0, 10, 5, 0);
    const std::string h = std::to_string(handleOf(rect));
    sim::EntryFailure once;
    // One failure and no more: a later move of the mask art would go through, so the art staying
    // at 0 shows that it was not attempted.
    once.times = 1;
    app().faults().failEntry("AI Transform Art Suite", 0, once); // the copy's own move is refused
    // The copy exists although its move was refused, so it still counts as made.
    EXPECT_EQ(value("return doc.duplicateItems(" + h + ", {txMm: 20}).count"), 1);
    const Id copy = childrenOf(layerGroup())[0];
    ASSERT_NE(copy, rect);
    EXPECT_NEAR(boundsMm(copy)[0], 0, 1e-9);
    const sim::OpacityMask* m = doc().findMask(node(copy).mask);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->linked);
    EXPECT_NEAR(boundsMm(childrenOf(m->art)[0])[0], 0, 1e-9); // still over its object
}

// ---- Mirror bleed ---------------------------------------------------------------------------------

using MirrorBleed = DocTest;

// Four edges and four corners give eight tiles. Each is a clip group holding an unpainted
// rectangle, which limits it to its part of the bleed, over a mirrored copy of the artwork.
TEST_F(MirrorBleed, EightClippedTilesBelowTheArtwork) {
    const Id rect = build().rect(layerGroup(), 0, 50, 100, 0);
    select({rect});
    const Json r = value("return doc.addMirrorBleed()");
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["tiles"], 8);
    EXPECT_EQ(r["bleedMm"], 3);
    EXPECT_EQ(r["trimBoundsMm"], (Json{{"leftMm", 0},
                                       {"topMm", 50},
                                       {"rightMm", 100},
                                       {"bottomMm", 0},
                                       {"widthMm", 100},
                                       {"heightMm", 50}}));
    // The trim box grown by 3 mm on every side: 100 + 2 * 3 = 106 wide and 50 + 2 * 3 = 56 high.
    EXPECT_EQ(r["bleedBoundsMm"], (Json{{"leftMm", -3},
                                        {"topMm", 53},
                                        {"rightMm", 103},
                                        {"bottomMm", -3},
                                        {"widthMm", 106},
                                        {"heightMm", 56}}));
    const auto kids = childrenOf(layerGroup());
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0], rect);
    const Id group = kids[1]; // directly below the artwork
    EXPECT_EQ(node(group).name, "TESK_MirrorBleed");
    EXPECT_EQ(r["groupId"], handleOf(group));
    const auto tiles = childrenOf(group);
    ASSERT_EQ(tiles.size(), 8u);
    for (Id t : tiles) {
        EXPECT_TRUE(node(t).clipped);
        ASSERT_EQ(childrenOf(t).size(), 2u);
        EXPECT_TRUE(node(childrenOf(t)[0]).clipMask);
        EXPECT_FALSE(doc().styleOf(childrenOf(t)[0])->fillPaint);
    }
    // The left tile is on top: its strip runs from 3 mm outside to just inside the left edge,
    // and its copy is the artwork mirrored about that edge.
    const auto strip = boundsMm(childrenOf(tiles[0])[0]);
    // The strip starts at the outer bleed edge, 3 mm left of the artwork.
    EXPECT_NEAR(strip[0], -3, 1e-9);
    // It reaches 0.06 pt past the trim edge into the artwork, so bleed and artwork overlap a
    // little and do not merely touch.
    EXPECT_NEAR(strip[2], 0.06 / kPt, 1e-9);
    const auto copy = boundsMm(childrenOf(tiles[0])[1]);
    // Mirrored about x = 0, the artwork's 0 to 100 becomes -100 to 0.
    EXPECT_NEAR(copy[0], -100, 1e-9);
    EXPECT_NEAR(copy[2], 0, 1e-9);
    // The bottom-right tile mirrors both ways about the corner.
    const auto corner = boundsMm(childrenOf(tiles[7])[1]);
    // Bounds are given as left, top, right, bottom. Mirrored about the corner (100, 0), the copy
    // starts at x = 100 and runs from y = 0 down to -50.
    EXPECT_NEAR(corner[0], 100, 1e-9);
    EXPECT_NEAR(corner[1], 0, 1e-9);
    EXPECT_NEAR(corner[3], -50, 1e-9);
}

// `args` is pasted as it stands between the parentheses of the script call, so a case can pass a
// number, a string, an object or two arguments.
struct BleedCase {
    const char* name;
    const char* args;
    double bleedMm;
};

// GoogleTest finds this by its name and uses it to print a failing case by name and not as raw
// bytes.
void PrintTo(const BleedCase& c, std::ostream* os) {
    *os << c.name;
}

// `DocTest` brings the document and the script helpers, `WithParamInterface` brings `GetParam()`.
class MirrorBleedWidth : public DocTest, public ::testing::WithParamInterface<BleedCase> {};

// The width is held between 0.2 and 50 mm, and text that is no number gives the default of 3. A
// width given as the first argument wins over `bleedMm` in the options behind it.
TEST_P(MirrorBleedWidth, Clamped) {
    select({build().rect(layerGroup(), 0, 50, 100, 0)});
    EXPECT_EQ(value(std::string("return doc.addMirrorBleed(") + GetParam().args + ").bleedMm"),
              GetParam().bleedMm);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Widths, MirrorBleedWidth,
                         ::testing::Values(BleedCase{"number", "5, {keepOriginalSelected: false}", 5},
                                           BleedCase{"optionsTooWide", "{bleedMm: 100}", 50},
                                           BleedCase{"zeroIsFloor", "0", 0.2},
                                           BleedCase{"textIsDefault", "'wide'", 3},
                                           BleedCase{"secondOptionsBleedIgnored", "4, {bleedMm: 9}", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Selections that cannot be mirrored are refused with a message, and the suites are checked before
// the selection.
TEST_F(MirrorBleed, Refusals) {
    const Id rect = build().rect(layerGroup(), 0, 50, 100, 0);
    select({rect});
    // The rectangle is selected, yet the call is refused: an empty `ids` list means no objects and
    // does not fall back to the selection.
    EXPECT_EQ(error("return doc.addMirrorBleed({ids: []})"), "Error: 请先选中需要添加镜像出血的对象。");
    // A vertical line has a height of 50 mm but no width, so there is no box to build tiles
    // around.
    select({build().polygon(layerGroup(), {{0, 0}, {0, 50}}, false)});
    EXPECT_EQ(error("return doc.addMirrorBleed()"), "Error: 选中对象几何尺寸无效，无法生成镜像出血。");
    select({});
    EXPECT_EQ(error("return doc.addMirrorBleed()"), "Error: 请先选中需要添加镜像出血的对象。");
    // The selection is still empty, but the message is now about the suites, which shows that they
    // are looked at first.
    app().faults().withholdSuite("AI Transform Art Suite");
    EXPECT_EQ(error("return doc.addMirrorBleed()"),
              "Error: Illustrator Group / Path / TransformArt suite unavailable");
}

// Objects named by handle need no selection. With `layerName` the bleed goes to a new topmost
// layer instead of directly below the artwork, and an empty `groupName` leaves the group without a
// name.
TEST_F(MirrorBleed, OnItsOwnLayerByHandle) {
    const Id rect = build().rect(layerGroup(), 0, 50, 100, 0);
    const int h = handleOf(rect);
    select({});
    const Json r = value("return doc.addMirrorBleed({ids: [" + std::to_string(h) +
                         "], layerName: 'Bleed', groupName: ''})");
    EXPECT_EQ(r["tiles"], 8);
    const Id layer = doc().state().topLayers.front();
    EXPECT_EQ(doc().findLayer(layer)->title, "Bleed");
    const auto kids = childrenOf(doc().findLayer(layer)->artGroup);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_TRUE(node(kids[0]).name.empty());
    EXPECT_TRUE(node(rect).selected); // the sources end selected
}

// With `keepOriginalSelected` off, the selection must end as it was before the call: `other`
// selected, the source and all new art not.
TEST_F(MirrorBleed, SelectionLeftAloneWhenAsked) {
    const Id rect = build().rect(layerGroup(), 0, 50, 100, 0);
    const Id other = build().rect(layerGroup(), 200, 50, 300, 0);
    const int h = handleOf(rect);
    select({other});
    const Json r = value("return doc.addMirrorBleed(5, {ids: [" + std::to_string(h) +
                         "], keepOriginalSelected: false})");
    EXPECT_EQ(r["bleedMm"], 5);
    EXPECT_EQ(r["bleedBoundsMm"]["leftMm"], -5);
    EXPECT_FALSE(node(rect).selected);
    EXPECT_TRUE(node(other).selected);
    // No copy or tile stays selected either.
    EXPECT_EQ(value("return doc.getSelectionItems().length"), 1);
}

// A tile whose clipping rectangle cannot be finished keeps its mirrored copy without clipping. It
// is not counted, so 7 tiles are reported and `ok` is false, though the group holds 8.
TEST_F(MirrorBleed, TileWithoutItsRectangleStaysUnclippedAndUncounted) {
    const Id rect = build().rect(layerGroup(), 0, 50, 100, 0);
    select({rect});
    sim::EntryFailure once;
    // One failure hits the tile made first, the left one, and the other seven go through normally.
    once.times = 1;
    app().faults().failEntry("AI Path Suite", 5, once); // the left tile's rectangle is never closed
    const Json r = value("return doc.addMirrorBleed()");
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["tiles"], 7);
    const Id group = childrenOf(layerGroup())[1];
    const auto tiles = childrenOf(group);
    ASSERT_EQ(tiles.size(), 8u);
    // The left tile keeps its copy, unclipped, and no half-made path paints over the bleed.
    EXPECT_FALSE(node(tiles[0]).clipped);
    ASSERT_EQ(childrenOf(tiles[0]).size(), 1u);
    EXPECT_EQ(node(childrenOf(tiles[0])[0]).type, sdk::art_type::path);
    EXPECT_FALSE(node(childrenOf(tiles[0])[0]).clipMask);
    EXPECT_NEAR(boundsMm(childrenOf(tiles[0])[0])[0], -100, 1e-9);
    for (std::size_t i = 1; i < tiles.size(); ++i)
        EXPECT_TRUE(node(tiles[i]).clipped);
}

// Artwork with an opacity mask must be mirrored together with the mask: each copy needs a mask of
// its own, turned about the same edge.
TEST_F(MirrorBleed, CopiesKeepTheirOwnMirroredMasks) {
    const Id rect = build().rect(layerGroup(), 0, 50, 100, 0);
    Id maskArt = 0;
    ASSERT_EQ(doc().createMask(rect, true, &maskArt), 0);
    build().rect(maskArt, 0, 50, 20, 0); // the mask covers the left fifth
    select({rect});
    ASSERT_EQ(value("return doc.addMirrorBleed().tiles"), 8);
    const Id group = childrenOf(layerGroup())[1];
    // In a tile the clipping rectangle is child 0 and the mirrored copy child 1; the left tile is
    // the group's first child.
    const Id leftCopy = childrenOf(childrenOf(group)[0])[1];
    const Id mask = node(leftCopy).mask;
    ASSERT_NE(mask, 0u);
    EXPECT_NE(mask, node(rect).mask);
    EXPECT_TRUE(doc().findMask(mask)->linked);
    // Mirrored about the left edge together with the copy: now it covers x -20..0.
    const auto b = boundsMm(childrenOf(doc().findMask(mask)->art)[0]);
    // The mask art covered x 0 to 20. Mirrored about x = 0 it covers -20 to 0, still the part of
    // the copy next to the edge.
    EXPECT_NEAR(b[0], -20, 1e-9);
    EXPECT_NEAR(b[2], 0, 1e-9);
    for (Id tile : childrenOf(group))
        EXPECT_NE(node(childrenOf(tile)[1]).mask, 0u);
}

// ---- Pathfinder ---------------------------------------------------------------------------------------

class Pathfinder : public DocTest {
protected:
    // Commands belong to the host, not the document: what a test removes comes back after it.
    void removeCommand(const std::string& name) {
        // Keeps the command's function before removing it, since the lookup finds nothing
        // afterwards.
        removed_.emplace_back(name, app().command(name)->run);
        app().removeCommand(name);
    }
    // Registers the saved functions under their old names again; a command left out would be
    // absent for the tests that follow.
    void TearDown() override {
        for (auto& [name, run] : removed_)
            app().registerCommand(name, run);
    }
    std::vector<std::pair<std::string, std::function<sdk::Err(sim::Document*)>>> removed_;

    // The base class has to set up the document first, because the builder needs it. `a` and `b`
    // overlap in the square from 5 to 10 mm, and `other` stands apart.
    void SetUp() override {
        DocTest::SetUp();
        a = build().rect(layerGroup(), 0, 10, 10, 0);
        b = build().rect(layerGroup(), 5, 15, 15, 5);
        other = build().rect(layerGroup(), 50, 10, 60, 0);
        ids = list({handleOf(a), handleOf(b)});
        // Done after the handles are fetched: the tests start with the unrelated object selected
        // and can see whether a call changes or restores the selection.
        select({other});
    }
    Id a = 0, b = 0, other = 0;
    std::string ids;
};

// The operation runs as a live effect, and a second command then expands it into plain art; by
// default both run, in this order.
TEST_F(Pathfinder, UnionAndExpand) {
    const Json r = value("return doc.applyPathfinder(" + ids + ", 'add')");
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["op"], "add");
    EXPECT_EQ(r["expanded"], true);
    EXPECT_EQ(r["resultCount"], 1);
    EXPECT_EQ(r["ids"].size(), 1u);
    const auto cmds = app().invokedCommands();
    // At least two entries are needed before `size() - 2` is used: the size is unsigned, and with
    // fewer it would wrap to a huge index.
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[cmds.size() - 2], "Live Pathfinder Add");
    EXPECT_EQ(cmds.back(), "expandStyle");
    // The commands work on the selection, so the targets replace it, and without
    // `restoreSelection` it is not put back.
    EXPECT_FALSE(node(other).selected);
}

// `restoreSelection` is read by truthiness. The selection found before the call comes back whole,
// and the result is not added to it.
TEST_F(Pathfinder, WithoutExpandAndRestoringTheSelection) {
    const Json r =
        value("return doc.applyPathfinder(" + ids + ", 'intersect', {expand: false, restoreSelection: 1})");
    EXPECT_EQ(r["expanded"], false);
    EXPECT_EQ(r["resultCount"], 1);
    EXPECT_EQ(app().invokedCommands().back(), "Live Pathfinder Intersect");
    EXPECT_TRUE(node(other).selected);
    EXPECT_EQ(value("return doc.getSelectionItems().length"), 1);
}

// Pairs the word a script passes with the exact name of the host command it must run.
struct OpCase {
    const char* op;
    const char* command;
};

// Lets GoogleTest print a failing case by its word and not as the bytes of two pointers.
void PrintTo(const OpCase& c, std::ostream* os) {
    *os << c.op;
}

// Derives from `Pathfinder`, so each case gets a fresh set of overlapping targets and the same
// unrelated selection.
class PathfinderOps : public Pathfinder, public ::testing::WithParamInterface<OpCase> {};

// Every word runs its own command once, on all targets selected together.
TEST_P(PathfinderOps, RunsItsCommandOnAllTargets) {
    // A third target, overlapping both others: running the command pair by pair would take two
    // runs where one is expected.
    const Id c = build().rect(layerGroup(), 8, 12, 20, 8);
    const std::string three = list({handleOf(a), handleOf(b), handleOf(c)});
    select({other});
    // The log may already hold commands from before this call, so what counts is how much it
    // grows.
    const std::size_t before = app().invokedCommands().size();
    const Json r = value(std::string("return doc.applyPathfinder(") + three + ", '" + GetParam().op +
                         "', {expand: false})");
    // The word is returned as the script wrote it: 'union' stays 'union' although it runs the same
    // command as 'add'.
    EXPECT_EQ(r["op"], GetParam().op);
    const auto cmds = app().invokedCommands();
    ASSERT_EQ(cmds.size(), before + 1);
    EXPECT_EQ(cmds.back(), GetParam().command);
    EXPECT_EQ(r["resultCount"].get<std::size_t>(), r["ids"].size());
    EXPECT_FALSE(node(other).selected);
}

// 'minusFront' and 'subtract' are two words for one command. The words double as test names, so
// they have to be unique.
INSTANTIATE_TEST_SUITE_P(Words, PathfinderOps,
                         ::testing::Values(OpCase{"union", "Live Pathfinder Add"},
                                           OpCase{"minusFront", "Live Pathfinder Subtract"},
                                           OpCase{"subtract", "Live Pathfinder Subtract"},
                                           OpCase{"divide", "Live Pathfinder Divide"},
                                           OpCase{"merge", "Live Pathfinder Merge"},
                                           OpCase{"crop", "Live Pathfinder Crop"}),
                         [](const auto& info) { return std::string(info.param.op); });

// A host without the expanding command still gives a result: no error is raised, and `expanded` is
// true as asked for, so it does not show that the command ran.
TEST_F(Pathfinder, MissingExpandIsNoFailure) {
    removeCommand("expandStyle");
    EXPECT_EQ(value("return doc.applyPathfinder(" + ids + ", 'exclude').expanded"), true);
}

// The refusals that come before the targets are selected leave the selection alone; those after it
// rely on the failed run being rolled back.
TEST_F(Pathfinder, Refusals) {
    const std::string ha = std::to_string(handleOf(a));
    select({other});
    EXPECT_EQ(error("return doc.applyPathfinder(" + ids + ")"),
              "TypeError: applyPathfinder(ids, op, opts?) requires ids and op");
    // The words are matched with their exact case, 'minus' is no short form of 'minusFront', and
    // an empty word has no default.
    for (const char* op : {"Union", "minus", ""})
        EXPECT_EQ(
            error("return doc.applyPathfinder(" + ids + ", '" + op + "')"),
            "Error: applyPathfinder: op 仅支持 union|subtract|intersect|exclude|divide|trim|merge|crop");
    // The dead handle is dropped before counting, which leaves one object where two are needed.
    EXPECT_EQ(error("return doc.applyPathfinder([" + ha + ", 99999], 'union')"),
              "Error: applyPathfinder: 路径查找器至少需要 2 个有效对象句柄");
    EXPECT_TRUE(node(other).selected);
    removeCommand("Live Pathfinder Crop");
    // The targets stay selected inside the run until the failure rolls it back.
    const Json inside =
        value("try { doc.applyPathfinder(" + ids +
              ", 'crop'); } catch (e) { return [e.message, doc.getSelectionItems().length]; }");
    EXPECT_EQ(inside, (Json{"applyPathfinder: 当前 Illustrator 版本未找到对应的路径查找器命令", 2}));
    // The script before this caught its error and so was not rolled back: the targets are still
    // selected, and the starting point has to be set again.
    select({other});
    // The command exists here but fails when run, which has a message of its own, apart from the
    // one for an unknown command.
    app().faults().failingCommands.insert("Live Pathfinder Trim");
    EXPECT_EQ(error("return doc.applyPathfinder(" + ids + ", 'trim')"),
              "Error: applyPathfinder: 执行路径查找器失败");
    // This error was not caught, so the rollback brought back the selection the script had started
    // with.
    EXPECT_TRUE(node(other).selected);
    app().faults().withholdSuite("AI Menu Suite");
    EXPECT_EQ(error("return doc.applyPathfinder(" + ids + ", 'union')"),
              "Error: Illustrator CommandManager / Menu suite unavailable");
}

} // namespace
} // namespace tesk::doctest
