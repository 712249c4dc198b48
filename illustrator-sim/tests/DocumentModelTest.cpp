// The document model where a naive fake would let plug-in bugs through: paint orders, selection
// propagation, raw bounds with curve extrema, transform order and flags, masks, handles.

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "SimTestSupport.h"
#include "tesk/sim/Render.h"

namespace tesk::sim::test {
namespace {

namespace po = sdk::paint_order;
namespace tf = sdk::transform_flag;
namespace aa = sdk::art_attr;

class DocumentModel : public SimTest {
protected:
    // A group holding a, b, c, a topmost.
    void SetUp() override {
        // The group goes into the layer, and the three rectangles are added in order, each beneath
        // the one before. Tests comparing childrenOf(g) with a, b, c depend on this order of
        // creation, and those checking bounds on the 10 point squares standing 10 points apart.
        g = group();
        a = rect(0, 10, 10, 0, g);
        b = rect(20, 10, 30, 0, g);
        c = rect(40, 10, 50, 0, g);
    }
    // Handle 0 stands for no object, so a member that was never filled in cannot be mistaken for
    // art.
    Id g = 0, a = 0, b = 0, c = 0;
};

// Letters stand in for handles because x gets its handle only once newArt has run, after the table
// has been written.
struct OrderCase {
    const char* name;
    std::int16_t order;
    char reference;             // 'g', 'a', 'b', 'c'
    std::vector<char> expected; // children of g, 'x' is the new object
};

// The art table's probing: handles that share their low bits collide, and removing one from the
// middle of a run must leave every other findable; copies share objects until one is changed.
TEST(ArtTableProbing, CollidingHandlesSurviveRemovalsAndCopiesCopyOnChange) {
    ArtTable t;
    std::vector<Id> ids;
    // Every third handle is a multiple of 1024: k = 3 gives 3072 and k = 6 gives 6144, whose low
    // ten bits are all zero. The others run densely from 5001 to 5299, so the two kinds never
    // coincide.
    for (Id k = 1; k <= 300; ++k)
        ids.push_back(k % 3 == 0 ? k * 1024 : 5000 + k); // runs of one home beside dense ones
    // Indexing creates the missing entry. The name repeats the handle, so an entry that ends up
    // under the wrong key shows itself.
    for (Id id : ids)
        t[id].name = std::to_string(id);
    std::set<Id> gone;
    // Every fourth handle goes, 75 of 300, taken from both kinds. ids[1] and ids[2] stay, and the
    // copying checks further down need them.
    for (std::size_t i = 0; i < ids.size(); i += 4)
        gone.insert(ids[i]);
    for (Id id : gone)
        t.erase(id);
    t.erase(424242); // not there: nothing happens
    EXPECT_EQ(t.size(), ids.size() - gone.size());
    // Counting the visits and comparing them with size() catches an iterator that skips entries or
    // returns one twice.
    std::size_t seen = 0;
    for (const auto& [id, n] : t) {
        EXPECT_EQ(n.name, std::to_string(id));
        ++seen;
    }
    EXPECT_EQ(seen, t.size());
    // Lookups must work both ways after the removals: a removed handle yields null, and a survivor
    // is found even where the entries it once collided with are gone.
    for (Id id : ids) {
        const ArtNode* n = t.get(id);
        if (gone.count(id)) {
            EXPECT_EQ(n, nullptr) << id;
        } else {
            ASSERT_NE(n, nullptr) << id;
            EXPECT_EQ(n->name, std::to_string(id));
        }
    }
    EXPECT_EQ(t.get(0), nullptr) << "0 names nothing";

    const ArtTable kept = t;
    const Id changed = ids[1];
    // Pointers are compared here, not contents: the same address in both tables proves that
    // copying the table did not copy this node.
    EXPECT_EQ(kept.get(changed), t.get(changed)) << "shared until changed";
    // Access through at() for writing gives t a node of its own first. The kept copy still has the
    // old name, and the untouched ids[2] is still one object in both tables.
    t.at(changed).name = "new";
    EXPECT_EQ(kept.get(changed)->name, std::to_string(changed));
    EXPECT_EQ(t.get(changed)->name, "new");
    EXPECT_EQ(kept.get(ids[2]), t.get(ids[2]));
}

TEST_F(DocumentModel, NewArtLandsExactlyWherePaintOrderSays) {
    const OrderCase cases[] = {
        {"above b", po::above, 'b', {'a', 'x', 'b', 'c'}},
        {"below b", po::below, 'b', {'a', 'b', 'x', 'c'}},
        {"below the last", po::below, 'c', {'a', 'b', 'c', 'x'}},
        {"inside on top", po::inside_on_top, 'g', {'x', 'a', 'b', 'c'}},
        {"inside at bottom", po::inside_at_bottom, 'g', {'a', 'b', 'c', 'x'}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The map is rebuilt for each row, because x names a different object every time.
        std::map<char, Id> ids{{'g', g}, {'a', a}, {'b', b}, {'c', c}};
        Id x = 0;
        ASSERT_EQ(doc().newArt(sdk::art_type::path, tc.order, ids[tc.reference], &x), 0);
        ids['x'] = x;
        std::vector<Id> want;
        for (char ch : tc.expected)
            want.push_back(ids[ch]);
        EXPECT_EQ(childrenOf(g), want);
        // Removing x brings the group back to a, b, c, the state from which every row's expected
        // order is written.
        ASSERT_EQ(doc().dispose(x), 0);
    }
}

TEST_F(DocumentModel, AboveAllGoesOnTopOfTheCurrentLayer) {
    Id x = 0;
    // This order needs no reference object, hence the 0; the target is the current layer, and the
    // front of a child list is the topmost object.
    ASSERT_EQ(doc().newArt(sdk::art_type::path, po::above_all, 0, &x), 0);
    EXPECT_EQ(childrenOf(layerGroup()).front(), x);
}

TEST_F(DocumentModel, ReorderMovesWithinAndAcrossContainersButNeverIntoItself) {
    ASSERT_EQ(doc().reorder(c, po::above, a), 0);
    EXPECT_EQ(childrenOf(g), (std::vector<Id>{c, a, b}));
    ASSERT_EQ(doc().reorder(c, po::below, b), 0);
    EXPECT_EQ(childrenOf(g), (std::vector<Id>{a, b, c}));
    // Out of the group, directly above it in the layer.
    ASSERT_EQ(doc().reorder(b, po::above, g), 0);
    EXPECT_EQ(childrenOf(layerGroup()), (std::vector<Id>{b, g}));
    EXPECT_EQ(doc().findArt(b)->parent, layerGroup());
    // A group cannot go into its own child group.
    Id inner = group(g);
    // Either move would make g its own ancestor and close the parent links into a ring, so the
    // direct case and the nested one are both refused.
    EXPECT_EQ(doc().reorder(g, po::inside_on_top, inner), sdk::err::bad_parameter);
    EXPECT_EQ(doc().reorder(g, po::inside_on_top, g), sdk::err::bad_parameter);
    // Into a leaf is refused.
    EXPECT_EQ(doc().reorder(c, po::inside_on_top, a), sdk::err::bad_parameter);
}

TEST_F(DocumentModel, LockedLayersRefuseNewAndMovedArt) {
    Id layer = doc().state().topLayers.front();
    // The lock comes after SetUp has put its art in the layer. The refused reorder concerns a and
    // c inside g, which shows that the lock reaches art in nested groups and not just the layer's
    // direct children.
    ASSERT_EQ(doc().setLayerEditable(layer, false), 0);
    Id x = 0;
    EXPECT_EQ(doc().newArt(sdk::art_type::path, po::inside_on_top, layerGroup(), &x), sdk::err::locked);
    EXPECT_EQ(doc().reorder(a, po::above, c), sdk::err::locked);
}

TEST_F(DocumentModel, SelectingAContainerSelectsEverythingInsideAndLeavesMarkTheirAncestors) {
    ASSERT_EQ(doc().setSelected(g, true), 0);
    for (Id id : {g, a, b, c})
        EXPECT_TRUE(doc().fullySelected(id));
    // With b off, a and c are still selected. The selected mark on a container means that
    // something inside is selected, while fullySelected asks for everything, so the two answers
    // differ here.
    ASSERT_EQ(doc().setSelected(b, false), 0);
    EXPECT_TRUE(doc().findArt(g)->selected);
    EXPECT_FALSE(doc().fullySelected(g));
    doc().deselectAll();
    ASSERT_EQ(doc().setSelected(a, true), 0);
    EXPECT_TRUE(doc().findArt(g)->selected) << "a selected leaf marks its group";
    EXPECT_TRUE(doc().findArt(layerGroup())->selected);
    // Clearing the last selected leaf has to travel upwards as well, or g would go on claiming a
    // selection that no longer exists.
    ASSERT_EQ(doc().setSelected(a, false), 0);
    EXPECT_FALSE(doc().findArt(g)->selected) << "nothing inside is selected any more";
}

TEST_F(DocumentModel, ContainersLoseTheirMarkWhenTheSelectedObjectLeavesOrGoes) {
    ASSERT_EQ(doc().setSelected(b, true), 0);
    // No selection call is made from here to the end of this part: moving or deleting the object
    // must by itself refresh the marks of the container it leaves and the one it enters. The layer
    // group keeps its mark because b is still somewhere within it.
    ASSERT_EQ(doc().reorder(b, po::above, g), 0);
    EXPECT_FALSE(doc().findArt(g)->selected) << "moved out";
    EXPECT_TRUE(doc().findArt(layerGroup())->selected);
    ASSERT_EQ(doc().reorder(b, po::inside_at_bottom, g), 0);
    EXPECT_TRUE(doc().findArt(g)->selected) << "moved back in";
    ASSERT_EQ(doc().dispose(b), 0);
    EXPECT_FALSE(doc().findArt(g)->selected) << "deleted";
    EXPECT_FALSE(doc().findArt(layerGroup())->selected);

    // A sublayer's art group hangs inside the parent layer's group, so selecting art in the
    // sublayer marks the parent too. Deleting the whole sublayer must take that mark away, just as
    // disposing of a single object does.
    Id sub = 0;
    ASSERT_EQ(doc().insertLayer(doc().state().topLayers.front(), po::inside_on_top, &sub), 0);
    const Id inSub = rect(0, 1, 1, 0, doc().findLayer(sub)->artGroup);
    ASSERT_EQ(doc().setSelected(inSub, true), 0);
    ASSERT_TRUE(doc().findArt(layerGroup())->selected);
    ASSERT_EQ(doc().deleteLayer(sub), 0);
    EXPECT_FALSE(doc().findArt(layerGroup())->selected) << "its sublayer deleted";
    EXPECT_TRUE(doc().selectedArt().empty());
}

TEST_F(DocumentModel, SelectionQueriesFindTopLevelObjectsLeavesAndWholeLayers) {
    // A second object in the layer keeps g from being the layer's entire content. Without it,
    // selecting g would select the whole layer, and the first row would yield the layer group
    // instead of g.
    const Id loose = rect(100, 10, 110, 0);
    // The attribute is given twice: first as the bit to test, then as the value it must have.
    const sdk::MatchingArtSpec topLevel{sdk::art_type::any, aa::selected_top_level, aa::selected_top_level};
    const sdk::MatchingArtSpec leaves{sdk::art_type::any, aa::selected_leaves, aa::selected_leaves};
    struct Case {
        const char* name;
        std::vector<Id> select;
        std::vector<Id> topLevel;
        std::vector<Id> leaves;
    };
    // Top level means the highest fully selected object. For a and c the group is only partly
    // selected, so the two leaves are reported themselves; with g and loose both selected, the
    // climb ends at the layer group. The leaves query descends to the paths in every case.
    const Case cases[] = {
        {"a whole group", {g}, {g}, {a, b, c}},
        {"one leaf of a group", {b}, {b}, {b}},
        {"two leaves", {a, c}, {a, c}, {a, c}},
        {"everything in the layer gives the layer group", {g, loose}, {layerGroup()}, {a, b, c, loose}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        doc().deselectAll();
        for (Id s : tc.select)
            doc().setSelected(s, true);
        EXPECT_EQ(doc().matchingArt({topLevel}), tc.topLevel);
        EXPECT_EQ(doc().matchingArt({leaves}), tc.leaves);
    }
    // Paths of every depth, in document order, whatever is selected.
    EXPECT_EQ(doc().matchingArt({{sdk::art_type::path, 0, 0}}), (std::vector<Id>{a, b, c, loose}));
}

TEST_F(DocumentModel, RawBoundsAreExactCurveExtremaAndCoverEveryDescendant) {
    // A curve bulging to y = 75 between anchors at y = 0.
    const json bump = json::parse(R"({"type": "path",
        "segments": [{"p": [0, 0], "out": [0, 100]}, {"p": [100, 0], "in": [100, 100]}]})");
    // Control points at heights 0, 100, 100, 0 put the middle of the curve at 3/8 of 100 twice,
    // which is 75. Bounds taken from the handles would say 100, and from the anchors alone 0.
    const Id curve = add(bump);
    auto bc = doc().bounds(curve);
    ASSERT_TRUE(bc);
    EXPECT_NEAR(bc->top, 75.0, 1e-9);
    EXPECT_NEAR(bc->left, 0.0, 1e-9);
    EXPECT_NEAR(bc->right, 100.0, 1e-9);

    const Id circle = add({{"type", "path"}, {"ellipse", {10, 60, 50, 20}}});
    auto ce = doc().bounds(circle);
    ASSERT_TRUE(ce);
    EXPECT_NEAR(ce->left, 10, 1e-9);
    EXPECT_NEAR(ce->top, 60, 1e-9);
    EXPECT_NEAR(ce->right, 50, 1e-9);
    EXPECT_NEAR(ce->bottom, 20, 1e-9);

    // Hidden and guide children still count for the raw bounds of a group.
    const Id box = group();
    rect(0, 10, 10, 0, box);
    add({{"type", "path"}, {"rect", {200, 300, 210, 290}}, {"hidden", true}}, box);
    add({{"type", "path"}, {"rect", {-50, 5, -40, 0}}, {"guide", true}}, box);
    auto gb = doc().bounds(box);
    ASSERT_TRUE(gb);
    // The left edge of -50 comes from the guide and the top of 300 from the hidden rectangle, so
    // leaving out either one would show.
    EXPECT_DOUBLE_EQ(gb->left, -50);
    EXPECT_DOUBLE_EQ(gb->top, 300);

    // The result is an optional without a value, not a zero rectangle, which would look like real
    // bounds at the origin.
    EXPECT_FALSE(doc().bounds(group())) << "an empty group has no bounds";

    // A mirrored image is reported normalised.
    const Id img = add({{"type", "placed"}, {"bounds", {0, 20, 40, 0}}, {"matrix", {-1, 0, 0, 1, 100, 0}}});
    auto ib = doc().bounds(img);
    ASSERT_TRUE(ib);
    EXPECT_DOUBLE_EQ(ib->left, 60);
    EXPECT_DOUBLE_EQ(ib->right, 100);
}

TEST_F(DocumentModel, MatricesApplyInConcatenationOrderAndTurnCounterClockwise) {
    const RealPoint p{10, 0};
    // The first argument of concat is applied first. For x = 10, scaling then moving gives 10 * 2
    // + 5 = 25; moving then scaling gives (10 + 5) * 2 = 30.
    const RealMatrix scaleThenMove = concat(scaling(2, 2), translation(5, 0));
    const RealMatrix moveThenScale = concat(translation(5, 0), scaling(2, 2));
    EXPECT_DOUBLE_EQ(apply(scaleThenMove, p).h, 25);
    EXPECT_DOUBLE_EQ(apply(moveThenScale, p).h, 30);
    // Positive angles turn counter-clockwise with the vertical axis pointing up: a quarter turn
    // takes (1, 0) to (0, 1).
    const RealPoint turned = apply(rotation(std::numbers::pi / 2), {1, 0});
    EXPECT_NEAR(turned.h, 0, 1e-12);
    EXPECT_NEAR(turned.v, 1, 1e-12);
    // About a centre: translate(-c), scale, translate(c) keeps the centre.
    const RealMatrix aboutCentre = concat(concat(translation(-5, -5), scaling(3, 3)), translation(5, 5));
    EXPECT_DOUBLE_EQ(apply(aboutCentre, {5, 5}).h, 5);
    EXPECT_DOUBLE_EQ(apply(aboutCentre, {5, 5}).v, 5);
}

TEST_F(DocumentModel, TransformFlagsDecideWhatMoves) {
    json styled = {{"type", "path"}, {"rect", {0, 10, 10, 0}}, {"stroke", {{"gray", 1}}}, {"strokeWidth", 2}};
    struct Case {
        const char* name;
        std::int32_t flags;
        double lineScale;
        double expectLeft;
        double expectStroke;
    };
    // The matrix is a pure move, so any change in stroke width comes from the separate line scale:
    // 2 * 3 = 6 where the stroke bit is set, otherwise 2. The last row shows that the bits work
    // independently, as the width grows while the object stays put.
    const Case cases[] = {
        {"objects only, stroke untouched", tf::objects, 3, 100, 2},
        {"objects and stroke widths", tf::objects | tf::stroke_widths, 3, 100, 6},
        {"0x463 scales no strokes", 0x463, 3, 100, 2},
        {"95 scales strokes", 95, 3, 100, 6},
        {"without the objects bit nothing moves", tf::stroke_widths, 3, 0, 6},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Transforms change the art in place, so every row starts with a new path at left 0 and
        // width 2.
        const Id p = add(styled);
        ASSERT_EQ(doc().transform(p, translation(100, 0), tc.lineScale, tc.flags), 0);
        EXPECT_DOUBLE_EQ(doc().bounds(p)->left, tc.expectLeft);
        EXPECT_DOUBLE_EQ(doc().styleOf(p)->stroke.width, tc.expectStroke);
    }
    // Children move only with the children bit.
    ASSERT_EQ(doc().transform(g, translation(0, 50), 1, tf::objects), 0);
    EXPECT_DOUBLE_EQ(doc().bounds(a)->bottom, 0);
    ASSERT_EQ(doc().transform(g, translation(0, 50), 1, tf::objects | tf::children), 0);
    EXPECT_DOUBLE_EQ(doc().bounds(a)->bottom, 50);
}

TEST_F(DocumentModel, GradientsFollowOnlyWithTheGradientBit) {
    // The gradient must exist before the path is added, since the fill looks it up by name.
    doc().newGradient("ramp");
    const json withGradient = {
        {"type", "path"},
        {"rect", {0, 10, 100, 0}},
        {"fill", {{"gradient", "ramp"}, {"origin", {0, 5}}, {"angle", 0}, {"length", 100}}}};
    const Id p = add(withGradient);
    // The path moves by 10, but its gradient origin stays at 0: without the gradient bit the
    // colours keep their place on the page while the shape slides over them.
    ASSERT_EQ(doc().transform(p, translation(10, 0), 1, tf::objects), 0);
    EXPECT_DOUBLE_EQ(doc().styleOf(p)->fill.color.value.gradient.origin.h, 0);
    // Turning the origin (0, 5) by a quarter turn about the page origin gives (-5, 0). The angle
    // goes from 0 to 90, and the length stays 100 because a rotation does not stretch.
    const RealMatrix turn = rotation(std::numbers::pi / 2);
    ASSERT_EQ(doc().transform(p, turn, 1, tf::objects | tf::fill_gradients), 0);
    const auto& gs = doc().styleOf(p)->fill.color.value.gradient;
    EXPECT_NEAR(gs.angle, 90, 1e-9);
    EXPECT_NEAR(gs.origin.v, 0, 1e-9);
    EXPECT_NEAR(gs.origin.h, -5, 1e-9);
    EXPECT_NEAR(gs.length, 100, 1e-9);
}

TEST_F(DocumentModel, LinkedMaskArtFollowsItsObjectAndDragsItWhenMovedItself) {
    const Id owner = rect(0, 10, 10, 0);
    Id maskArt = 0;
    // createMask hands back the container of the mask's art, and shapes for the mask are drawn
    // inside it.
    ASSERT_EQ(doc().createMask(owner, true, &maskArt), 0);
    const Id maskShape = rect(0, 10, 10, 0, maskArt);
    const Id mask = doc().findArt(owner)->mask;

    // Both calls move the owner, from 0 to 5 and then to 10, but only the second takes the mask
    // shape along, from 0 to 5.
    ASSERT_EQ(doc().transform(owner, translation(5, 0), 1, 95), 0) << "95 leaves masks alone";
    EXPECT_DOUBLE_EQ(doc().bounds(maskShape)->left, 0);
    ASSERT_EQ(doc().transform(owner, translation(5, 0), 1, 0x463), 0) << "0x463 takes linked masks along";
    EXPECT_DOUBLE_EQ(doc().bounds(maskShape)->left, 5);
    EXPECT_DOUBLE_EQ(doc().bounds(owner)->left, 10);

    // Moving linked mask art moves the object too: only unlink, move, relink moves each once.
    ASSERT_EQ(doc().transform(maskArt, translation(1, 0), 1, 95), 0);
    EXPECT_DOUBLE_EQ(doc().bounds(owner)->left, 11);
    ASSERT_EQ(doc().setMaskLinked(mask, false), 0);
    ASSERT_EQ(doc().transform(maskArt, translation(1, 0), 1, 95), 0);
    EXPECT_DOUBLE_EQ(doc().bounds(owner)->left, 11);
    EXPECT_DOUBLE_EQ(doc().bounds(maskShape)->left, 7);
    // Mask art is not reachable through the layer tree, so it passes for valid only when the
    // second argument asks for such art to be accepted.
    EXPECT_TRUE(doc().isValidArt(maskShape, true));
    EXPECT_FALSE(doc().isValidArt(maskShape, false)) << "mask art is outside the layers";
}

TEST_F(DocumentModel, DuplicatesAreUnselectedNewIdentitiesSharingMaskArtUntilCopied) {
    doc().setName(a, "Logo");
    Id maskArt = 0;
    ASSERT_EQ(doc().createMask(a, true, &maskArt), 0);
    rect(0, 10, 10, 0, maskArt);
    doc().setSelected(g, true);
    Id copy = 0;
    ASSERT_EQ(doc().duplicate(g, po::above, g, &copy), 0);
    const ArtNode* cg = doc().findArt(copy);
    ASSERT_EQ(cg->children.size(), 3u);
    EXPECT_FALSE(cg->selected);
    // The copy keeps the order of the children, so its first child corresponds to a.
    const Id copyA = cg->children[0];
    EXPECT_NE(copyA, a);
    EXPECT_EQ(doc().findArt(copyA)->name, "Logo");
    EXPECT_FALSE(doc().findArt(copyA)->selected);
    const OpacityMask* m1 = doc().findMask(doc().findArt(a)->mask);
    const OpacityMask* m2 = doc().findMask(doc().findArt(copyA)->mask);
    ASSERT_TRUE(m1 && m2);
    // There are two mask records with identities of their own, yet both point to the same art.
    // Only copyMask gives the target separate mask art.
    EXPECT_NE(m1->id, m2->id);
    EXPECT_EQ(m1->art, m2->art) << "a duplicate's mask shares the source's mask art";
    ASSERT_EQ(doc().copyMask(a, copyA), 0);
    EXPECT_NE(doc().findMask(doc().findArt(copyA)->mask)->art, doc().findMask(doc().findArt(a)->mask)->art);
}

TEST_F(DocumentModel, DisposedArtIsInvalidAndIdentitiesAreNeverReused) {
    const Id inner = rect(0, 1, 1, 0, g);
    ASSERT_EQ(doc().dispose(g), 0);
    for (Id id : {g, a, b, c, inner}) {
        EXPECT_FALSE(doc().isValidArt(id, true));
        EXPECT_EQ(doc().findArt(id), nullptr);
    }
    const Id fresh = rect(0, 1, 1, 0);
    // Handles keep growing even after a whole group has gone, so an old handle kept by a plug-in
    // cannot come to mean a newer object.
    EXPECT_GT(fresh, inner);
    // The two errors differ: a live object that may not be deleted gives cant_happen, a handle
    // that no longer names anything gives bad_art.
    EXPECT_EQ(doc().dispose(layerGroup()), sdk::err::cant_happen)
        << "a layer's own group is not art to delete";
    EXPECT_EQ(doc().dispose(g), sdk::err::bad_art);
}

TEST_F(DocumentModel, CompoundPathsShareOneStyleThroughEveryPath) {
    const Id cp = add(json::parse(R"({"type": "compoundPath", "fill": {"cmyk": [0, 1, 0, 0]},
        "children": [{"type": "path", "rect": [0, 10, 10, 0]}, {"type": "path", "rect": [2, 8, 8, 2]}]})"));
    const Id first = childrenOf(cp)[0], second = childrenOf(cp)[1];
    // Equal pointers mean that the path has no style of its own but shows the compound path's.
    // Hence the style written through the second path is seen from the first one and from the
    // parent.
    EXPECT_EQ(doc().styleOf(first), doc().styleOf(cp));
    sdk::PathStyle s = *doc().styleOf(second);
    s.fill.color.value.process.magenta = 0.25;
    ASSERT_EQ(doc().setStyle(second, s), 0);
    EXPECT_DOUBLE_EQ(doc().styleOf(cp)->fill.color.value.process.magenta, 0.25);
    EXPECT_DOUBLE_EQ(doc().styleOf(first)->fill.color.value.process.magenta, 0.25);
    // A path taken out keeps the style it showed.
    ASSERT_EQ(doc().reorder(first, po::above, cp), 0);
    s.fill.color.value.process.magenta = 0.75;
    ASSERT_EQ(doc().setStyle(cp, s), 0);
    EXPECT_DOUBLE_EQ(doc().styleOf(first)->fill.color.value.process.magenta, 0.25);
}

TEST_F(DocumentModel, TextOutlinesAreTheDrawnGlyphsDirectlyAboveTheFrame) {
    const Id frame = add({{"type", "text"}, {"bounds", {0, 20, 40, 0}}, {"text", "AB"}});
    // Forty by twenty points at 8 pixels per point make 320 by 160 pixels. The only list is needed
    // because rectangles from SetUp lie in the same area and would otherwise be drawn over the
    // letters' comparison.
    RenderOptions o;
    o.area = {0, 20, 40, 0};
    o.pixelsPerPoint = 8;
    o.transparent = false;
    o.only = {frame};
    const RenderedImage drawn = render(doc(), o);
    Id outline = 0;
    ASSERT_EQ(doc().createOutline(frame, &outline), 0);
    const auto kids = childrenOf(layerGroup());
    auto it = std::find(kids.begin(), kids.end(), frame);
    // This must hold before the next line steps back by one, which is not allowed from the first
    // element.
    ASSERT_NE(it, kids.begin());
    EXPECT_EQ(*(it - 1), outline);
    // A glyph of several contours is a compound path (A two, B three), the first character on top.
    const ArtNode* group = doc().findArt(outline);
    ASSERT_EQ(group->children.size(), 2u);
    // These local names hide the fixture's rectangles a and b; from here to the end of the test
    // they mean the two letters.
    const ArtNode* a = doc().findArt(group->children[0]);
    const ArtNode* b = doc().findArt(group->children[1]);
    ASSERT_EQ(a->type, sdk::art_type::compound_path);
    EXPECT_EQ(a->children.size(), 2u);
    ASSERT_EQ(b->type, sdk::art_type::compound_path);
    EXPECT_EQ(b->children.size(), 3u);
    EXPECT_TRUE(doc().findArt(b->children[0])->style.fillPaint);
    // The letters follow the font's own advances: A ends before B begins.
    const auto ba = doc().bounds(a->id), bb = doc().bounds(b->id);
    ASSERT_TRUE(ba && bb);
    EXPECT_LT(ba->right, bb->left);
    // 0.8 em being 9.6 implies a size of 12 points, which puts the baseline at 20 - 9.6 = 10.4.
    // The letter A stands on it, so the bottom of its bounds measures it.
    EXPECT_NEAR(ba->bottom, 20 - 9.6, 0.05); // on the baseline, 0.8 em below the frame's top
    // Drawn as paths they cover the pixels the live text covered.
    o.only = {outline};
    const RenderedImage shapes = render(doc(), o);
    int inked = 0, differ = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x) {
            // The lowest byte of a pixel serves as its brightness: below 128 it counts as ink. A
            // difference of up to 96 is accepted, since text and path drawing may shade the edges
            // of a letter slightly differently.
            const int p = static_cast<int>(drawn.pixel(x, y) & 0xFF),
                      q = static_cast<int>(shapes.pixel(x, y) & 0xFF);
            inked += p < 128;
            differ += std::abs(p - q) > 96;
        }
    // A minimum of ink is demanded first, because two blank images would also agree. The differing
    // pixels must then stay below a fiftieth of the inked ones: with 1000 inked, at most 19.
    EXPECT_GT(inked, 500);
    EXPECT_LT(differ, inked / 50);
}

TEST_F(DocumentModel, DefaultNamesAreNotEmptyAndFlaggedAsDefault) {
    bool isDefault = false;
    // An unnamed object answers with a name made from its type, and the flag lets a caller tell it
    // from a name the user gave.
    EXPECT_EQ(doc().displayName(a, &isDefault), "<Path>");
    EXPECT_TRUE(isDefault);
    doc().setName(a, "Cut");
    EXPECT_EQ(doc().displayName(a, &isDefault), "Cut");
    EXPECT_FALSE(isDefault);
}

TEST_F(DocumentModel, DeletingAnArtboardKeepsTheActiveOneWhereItCan) {
    struct Case {
        std::int32_t active;
        std::size_t deleted;
        const char* expectedActive;
    };
    // The active board is stored as an index, so it may have to change for the same board to stay
    // active: with 2 active and board 0 deleted, the index must become 1 to go on meaning C. In
    // the third row it stays 1 and now finds C there.
    const Case cases[] = {
        {2, 0, "C"}, // an earlier board goes: the same board stays active
        {0, 2, "A"}, // a later board goes
        {1, 1, "C"}, // the active one goes: the next takes its place
        {2, 2, "B"}, // the last and active one goes: the one before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        // Each row starts from a new document, which already has one board; that one is
        // overwritten as A, and B and C are appended. The handles from SetUp belong to the
        // previous document and are not used here.
        app.newDocument("boards.ai");
        std::int32_t index = -1;
        ASSERT_EQ(doc().setArtboard(0, {"A", {0, 100, 100, 0}}), 0);
        ASSERT_EQ(doc().addArtboard({"B", {200, 100, 300, 0}}, &index), 0);
        ASSERT_EQ(doc().addArtboard({"C", {400, 100, 500, 0}}, &index), 0);
        ASSERT_EQ(doc().setActiveArtboard(c.active), 0);
        ASSERT_EQ(doc().deleteArtboard(c.deleted), 0);
        const auto& boards = doc().state().artboards;
        ASSERT_EQ(boards.size(), 2u);
        EXPECT_EQ(boards.at(static_cast<std::size_t>(doc().state().activeArtboard)).name, c.expectedActive);
    }
}

TEST_F(DocumentModel, DeletingACustomColourLeavesNoHandleToItAnywhere) {
    Id spot = 0;
    sdk::CustomColorDefinition def{};
    def.kind = sdk::custom_color_kind::process;
    def.value.process = {0.1, 0.9, 0.2, 0};
    def.flags = sdk::custom_color_flag::spot;
    ASSERT_EQ(doc().newColor("Die", def, &spot), 0);
    sdk::Color painted{};
    painted.kind = sdk::color_kind::custom;
    // The simulator's handles are plain numbers dressed up as pointers, so the cast carries the
    // identity of the colour and not an address.
    painted.value.custom.color = reinterpret_cast<sdk::CustomColorHandle>(spot);
    painted.value.custom.tint = 0;
    sdk::PathStyle style = *doc().styleOf(a);
    style.fillPaint = true;
    style.fill.color = painted;
    ASSERT_EQ(doc().setStyle(a, style), 0);
    const Id gradient = doc().newGradient("Fade");
    // A new gradient already comes with a second stop, which is repainted here, so the colour is
    // in use both in an art style and in a gradient.
    sdk::GradientStop stop = doc().findGradient(gradient)->stops.at(1);
    stop.color = painted;
    ASSERT_EQ(doc().setGradientStop(gradient, 1, stop), 0);

    sdk::CustomColorDefinition unknown = def;
    // A definition of an unknown kind must be refused as a whole, leaving the stored one
    // untouched.
    unknown.kind = 7;
    EXPECT_EQ(doc().setColorDefinition(spot, unknown), sdk::err::bad_parameter);
    EXPECT_EQ(doc().findColor(spot)->definition.kind, sdk::custom_color_kind::process) << "kept as it was";

    ASSERT_EQ(doc().deleteColor(spot), 0);
    // Every use falls back to the colour's process equivalent.
    const sdk::Color* uses[] = {&doc().styleOf(a)->fill.color,
                                &doc().findGradient(gradient)->stops.at(1).color};
    for (const sdk::Color* c : uses) {
        EXPECT_EQ(c->kind, sdk::color_kind::process);
        EXPECT_EQ(c->value.process.magenta, 0.9);
    }
}

} // namespace
} // namespace tesk::sim::test
