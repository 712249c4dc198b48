// Reading the document and the selection, and building a selection by criteria.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

using SelectionQueries = DocTest;

// Checks what scripts learn about the document and its selection, and how selectByQuery builds a
// new selection. Each test builds art, selects some of it where needed and compares the Json a
// script returns. The query cases share one tree of named objects and differ only in the query, so
// a change to that tree shifts the expected counts of many rows. The path count here takes in
// nested paths but not their containers or text: one in the group and two in the compound make 3.
TEST_F(SelectionQueries, CountIsEveryPathOfTheDocument) {
    const Id g = build().group(layerGroup());
    build().rect(g, 0, 10, 10, 0);
    const Id c = build().compound(layerGroup());
    build().rect(c, 0, 10, 10, 0);
    build().rect(c, 2, 8, 8, 2);
    build().boxArt(layerGroup(), sdk::art_type::text_frame, 0, 5, 5, 0);
    EXPECT_EQ(value("return doc.count()"), 3);
}

TEST_F(SelectionQueries, LayersWithStateAndArtCount) {
    build().rect(layerGroup(), 0, 10, 10, 0);
    build().rect(layerGroup(), 0, 10, 10, 0);
    build().addLayer("Guides", false, false);
    const Json layers = value("return doc.listLayers()");
    ASSERT_EQ(layers.size(), 2u);
    // The art count takes in both rectangles, and the layers are listed from the starting one
    // onward. Comparing whole entries pins the set of keys too.
    EXPECT_EQ(
        layers[0],
        (Json{{"index", 0}, {"name", "Layer 1"}, {"visible", true}, {"editable", true}, {"artCount", 2}}));
    EXPECT_EQ(
        layers[1],
        (Json{{"index", 1}, {"name", "Guides"}, {"visible", false}, {"editable", false}, {"artCount", 0}}));
}

// A layer that cannot be fetched leaves a hole at its own index, also at the end of the list.
class LayerListHoles : public DocTest, public ::testing::WithParamInterface<int> {};

TEST_P(LayerListHoles, EntriesKeepTheirLayerIndex) {
    const int refused = GetParam();
    build().addLayer("B");
    build().addLayer("C");
    // The layers are added first, so the fault meets only the listing. The refused index loses its
    // entry, and those after it must not move up.
    app().faults().failEntry("AI Layer Suite", 1, sim::EntryFailure{sdk::err::injected, refused, 1, 0});
    const Json layers = value("return doc.listLayers()");
    // When the last layer is refused, the list must still be three long.
    ASSERT_EQ(layers.size(), 3u) << layers.dump();
    for (int i = 0; i < 3; ++i) {
        if (i == refused) {
            EXPECT_TRUE(layers[i].is_null()) << layers.dump();
        } else {
            EXPECT_EQ(layers[i]["index"], i) << layers.dump();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RefusedIndex, LayerListHoles, ::testing::Values(0, 1, 2));

TEST_F(SelectionQueries, EmptySelection) {
    build().rect(layerGroup(), 0, 10, 10, 0);
    // The array is evaluated from left to right, so bounds and items are read before the delete
    // runs.
    const Json r = value("return [doc.getSelectionBounds(), doc.getSelectionItems(), doc.deleteSelected()]");
    EXPECT_EQ(r[0]["count"], 0);
    // Each measure must be present as the number 0, not missing or null, so a script can calculate
    // with the result unchecked.
    for (const char* k :
         {"x", "y", "leftMm", "topMm", "rightMm", "bottomMm", "widthPt", "heightPt", "widthMm", "heightMm"})
        EXPECT_EQ(r[0][k], 0) << k;
    EXPECT_EQ(r[1], Json::array());
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(doc().state().art.size(), 2u); // the layer group and the rectangle
}

TEST_F(SelectionQueries, BoundsOfAClipGroupAreItsVisibleArea) {
    const Id clip = build().clipGroup(layerGroup(), 10, 40, 50, 10);
    // The placed art reaches past the clip on all sides. If it counted, the left would be 0, the
    // top 60 and the bottom 0.
    build().boxArt(clip, sdk::art_type::placed, 0, 60, 80, 0);
    const Id r = build().rect(layerGroup(), 100, 30, 120, 20);
    select({clip, r});
    const Json b = value("return doc.getSelectionBounds()");
    EXPECT_EQ(b["count"], 2);
    // The union of the clip's 10 to 50 and the rectangle's 100 to 120 runs from 10 to 120, which
    // makes 110 wide. The height is the clip's own, 40 - 10 = 30.
    EXPECT_NEAR(b["leftMm"].get<double>(), 10, 1e-6);
    EXPECT_NEAR(b["topMm"].get<double>(), 40, 1e-6);
    EXPECT_NEAR(b["rightMm"].get<double>(), 120, 1e-6);
    EXPECT_NEAR(b["bottomMm"].get<double>(), 10, 1e-6);
    EXPECT_NEAR(b["widthMm"].get<double>(), 110, 1e-6);
    EXPECT_NEAR(b["heightPt"].get<double>(), 30 * kPt, 1e-6);
    // x and y are the left and top edges again, but in points.
    EXPECT_NEAR(b["x"].get<double>(), 10 * kPt, 1e-6);
    EXPECT_NEAR(b["y"].get<double>(), 40 * kPt, 1e-6);
}

TEST_F(SelectionQueries, ItemsDescribeEachSelectedObject) {
    const Id g = build().group(layerGroup());
    build().rect(g, 0, 10, 10, 0);
    const Id inner = build().group(g);
    build().boxArt(inner, sdk::art_type::text_frame, 0, 5, 5, 0);
    build().rect(inner, 0, 5, 5, 0);
    build().setName(g, "Badge");
    Paint stroked;
    stroked.stroke = true;
    stroked.strokeColor.kind = sdk::color_kind::gray;
    stroked.strokeWidth = 0.75;
    const Id p = build().rect(layerGroup(), 20, 10, 30, 0, stroked);
    // A clip group that is not flagged clipped still counts when its first child is the mask.
    const Id clip = build().group(layerGroup());
    const Id mask = build().rect(clip, 40, 10, 50, 0, noPaint());
    doc().setAttributes(mask, sdk::art_attr::clip_mask, sdk::art_attr::clip_mask);
    // Wider and taller than the mask, so the group's size shows which of the two was measured.
    build().rect(clip, 35, 15, 55, -5);
    select({g, p, clip});
    const Json items = value("return doc.getSelectionItems()");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["type"], "group");
    EXPECT_EQ(items[0]["name"], "Badge");
    EXPECT_EQ(items[0]["layer"], "Layer 1");
    // Counts the objects at any depth that are not groups: two paths and one text make 3. The
    // inner group is searched but not counted itself.
    EXPECT_EQ(items[0]["childCount"], 3);
    EXPECT_EQ(items[0]["textCount"], 1);
    EXPECT_EQ(items[0]["pathCount"], 2);
    EXPECT_EQ(items[0]["isClipGroup"], false);
    EXPECT_EQ(items[0]["opacity"], 100);
    EXPECT_EQ(items[1]["type"], "path");
    // The index is the position in the selection, not in the layer.
    EXPECT_EQ(items[1]["index"], 1);
    EXPECT_EQ(items[1]["strokeWidthPt"], 0.75);
    EXPECT_NEAR(items[1]["leftMm"].get<double>(), 20, 1e-6);
    // Only containers carry the child counts; a path has no such key at all.
    EXPECT_FALSE(items[1].contains("childCount"));
    EXPECT_EQ(items[2]["isClipGroup"], true);
    // The mask's 50 - 40 = 10, not the 20 of the art behind it.
    EXPECT_NEAR(items[2]["widthMm"].get<double>(), 10, 1e-6);
    // Handles are stable: asking again gives the same numbers.
    const Json again = value("return doc.getSelectionItems().map(i => i.id)");
    EXPECT_EQ(again, (Json{items[0]["id"], items[1]["id"], items[2]["id"]}));
}

TEST_F(SelectionQueries, GroupCountsStopAfter1200Children) {
    const Id g = build().group(layerGroup());
    for (int i = 0; i < 2000; ++i)
        build().rect(g, 0, 1, 1, 0);
    select({g});
    // The count stops at the cap, so 1200 means at least that many.
    EXPECT_EQ(value("return doc.getSelectionItems()[0].childCount"), 1200);
}

// A layer of named objects in every situation the query walk must tell apart.
class SelectByQuery : public DocTest {
protected:
    // The query may reach "A Logo", the group "G" with "B" and "T", and the compound "C". What
    // follows them is locked, hidden or on a layer in such a state, and much of it would match by
    // size or colour if the walk went there.
    void SetUp() override {
        DocTest::SetUp();
        red = build().spot("Red");
        const Id lg = layerGroup();
        a = name(build().rect(lg, 0, 10, 10, 0), "A Logo"); // 10 x 10 mm
        const Id g = name(build().group(lg), "G");
        // Red at a tint of 0.7, so the spot search must go by the colour and not ask for full
        // strength.
        name(build().rect(g, 20, 5, 25, 0, spotFill(red, 0.7)), "B");
        name(build().boxArt(g, sdk::art_type::text_frame, 20, 9, 24, 6), "T");
        const Id c = name(build().compound(lg), "C");
        build().rect(c, 30, 8, 38, 0);
        Paint stroked = noPaint();
        stroked.stroke = true;
        // The compound's only red is the stroke of one child, so finding it takes a look inside
        // the compound and at strokes as well as fills.
        stroked.strokeColor = spotFill(red).fillColor;
        build().rect(c, 31, 7, 37, 1, stroked);
        build().setLocked(name(build().rect(lg, 0, 10, 10, 0), "Locked"), true);
        build().setHidden(name(build().rect(lg, 0, 10, 10, 0), "Hidden"), true);
        const Id lockedGroup = name(build().group(lg), "LockedGroup");
        build().rect(lockedGroup, 0, 10, 10, 0, spotFill(red));
        // The lock sits on the group alone; the red rectangle inside has no lock of its own and
        // must still be passed over.
        build().setLocked(lockedGroup, true);
        build().addLayer("Off", false, true);
        // Layer groups are fetched by position, 1 for "Off" and 2 for "Frozen" below, so the order
        // of the addLayer calls matters.
        name(build().rect(build().layerGroup(1), 0, 10, 10, 0, spotFill(red)), "OnHiddenLayer");
        const Id frozen = build().addLayer("Frozen");
        name(build().rect(build().layerGroup(2), 0, 10, 10, 0), "OnLockedLayer");
        doc().setLayerEditable(frozen, false);
    }
    // Returns the art it was given, so a build call can be wrapped and its id still used.
    Id name(Id art, const std::string& n) {
        build().setName(art, n);
        return art;
    }
    Id red = 0;
    Id a = 0;
};

struct QueryCase {
    const char* name;
    const char* query;
    int matched;
    // Objects tested, not objects matched. Groups taken whole give "A Logo", "G" and "C", so 3.
    // When the walk goes into groups, "B" and "T" are tested in place of "G", which gives 4.
    int scanned;
    // Names in the order getSelectionItems() returns them; the comparison is sensitive to order.
    std::vector<std::string> selected;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectByQueryCases : public SelectByQuery, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(SelectByQueryCases, MatchesAndSelects) {
    const QueryCase& c = GetParam();
    // Starts from an empty selection, so the names read afterwards can come only from the query.
    select({});
    const Json r = value(std::string("const r = doc.selectByQuery(") + c.query +
                         "); return [r, doc.getSelectionItems().map(i => i.name)]");
    EXPECT_EQ(r[0]["matched"], c.matched);
    EXPECT_EQ(r[0]["scanned"], c.scanned);
    EXPECT_EQ(r[1].get<std::vector<std::string>>(), c.selected);
}

// Only "A Logo" is 10 mm wide, and a minimum of 10 lets it in; "G" is 5 wide and "C" 8. A maximum
// that is no number excludes nothing, while the minimum height beside it still holds. A type of 5
// matches nothing, though the walk still goes into groups. An unknown spot ends the query before
// anything is scanned, as do a layer title in the wrong case and a locked layer.
INSTANTIATE_TEST_SUITE_P(
    Queries, SelectByQueryCases,
    ::testing::Values(
        QueryCase{"everythingEditableGroupsWhole", "{}", 3, 3, {"A Logo", "G", "C"}},
        QueryCase{"pathsInsideGroups", "{type: 'path'}", 2, 4, {"A Logo", "B"}},
        QueryCase{"onlyGroups", "{type: 'group'}", 1, 3, {"G"}},
        QueryCase{"compoundPathAsAWhole", "{type: 'compoundPath'}", 1, 4, {"C"}},
        QueryCase{"typeIsText", "{type: 5}", 0, 4, {}},
        QueryCase{"widthBoundIsInclusive", "{minWidthMm: 10}", 1, 3, {"A Logo"}},
        QueryCase{"nonNumericMaxStillTests", "{maxWidthMm: 'wide', minHeightMm: 9.99}", 1, 3, {"A Logo"}},
        QueryCase{"nameContains", "{nameContains: 'Logo'}", 1, 3, {"A Logo"}},
        QueryCase{"spotDescendsAndKeepsCompounds", "{spotColor: 'Red'}", 2, 4, {"B", "C"}},
        QueryCase{"unknownSpotClearsEverything", "{spotColor: 'Nope'}", 0, 0, {}},
        QueryCase{"layerTitleIsExact", "{layer: 'layer 1'}", 0, 0, {}},
        QueryCase{"lockedLayerNeverScanned", "{layer: 'Frozen'}", 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The spot search inside a group stops below 24 levels: a path 25 groups deep does not count.
struct NestingCase {
    const char* name;
    // Number of groups nested around the single red path.
    int groups;
    int matched;
};

void PrintTo(const NestingCase& c, std::ostream* os) {
    *os << c.name;
}

class SpotSearchDepth : public DocTest, public ::testing::WithParamInterface<NestingCase> {};

TEST_P(SpotSearchDepth, GroupsAsAWhole) {
    const Id red = build().spot("Red");
    Id parent = layerGroup();
    for (int i = 0; i < GetParam().groups; ++i)
        parent = build().group(parent);
    build().rect(parent, 0, 10, 10, 0, spotFill(red));
    const Json r = value("return doc.selectByQuery({spotColor: 'Red', type: 'group'})");
    // With type 'group' the outermost group is tested as a whole, so the nested ones are not
    // scanned on their own. Whether it matches then depends on how deep the spot search inside it
    // goes.
    EXPECT_EQ(r["scanned"], 1);
    EXPECT_EQ(r["matched"], GetParam().matched);
}

INSTANTIATE_TEST_SUITE_P(Nesting, SpotSearchDepth,
                         ::testing::Values(NestingCase{"pathAtDepth24", 24, 1},
                                           NestingCase{"pathAtDepth25", 25, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectByQuery, QueryReplacesTheSelection) {
    // "A Logo" is no group, so it would show up in the result only if the query added to the old
    // selection.
    select({a});
    const Json r =
        value("doc.selectByQuery({type: 'group'}); return doc.getSelectionItems().map(i => i.name)");
    EXPECT_EQ(r, (Json{"G"}));
}

TEST_F(SelectByQuery, WrongShape) {
    // A missing query and one that is no object get the same refusal; neither is treated as the
    // empty query, which would select everything editable.
    EXPECT_EQ(error("return doc.selectByQuery()"), "TypeError: selectByQuery(query) requires a query object");
    EXPECT_EQ(error("return doc.selectByQuery('x')"),
              "TypeError: selectByQuery(query) requires a query object");
}

TEST_F(SelectionQueries, ClearAndDeleteSelected) {
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    const Id g = build().group(layerGroup());
    build().rect(g, 0, 10, 10, 0);
    const Id keep = build().rect(layerGroup(), 0, 10, 10, 0);
    select({a, g});
    // The group counts once, although the rectangle inside it goes too.
    EXPECT_EQ(value("return doc.deleteSelected()"), 2);
    EXPECT_EQ(childrenOf(layerGroup()), (std::vector<Id>{keep}));
    select({keep});
    // The length is read after the clearing in the same array, so it shows the cleared state.
    EXPECT_EQ(value("return [doc.clearSelection(), doc.getSelectionItems().length]"), (Json{true, 0}));
}

} // namespace
} // namespace tesk::doctest
