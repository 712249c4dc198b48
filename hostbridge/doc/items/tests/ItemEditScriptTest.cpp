// Changing items by ID: selection, deletion, grouping, transforms, properties, styles and clip
// masks; stale, foreign and undone IDs; huge arrays; one undo step per script.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

using Edits = DocTest;

// Builds a JavaScript array literal to paste into a script: {3, 7} gives "[3,7]" and an empty list
// gives "[]". The string starts as "[", so a size above 1 means that a number is already there and
// a comma is due.
std::string ids(std::initializer_list<int> list) {
    std::string s = "[";
    for (int i : list)
        s += (s.size() > 1 ? "," : "") + std::to_string(i);
    return s + "]";
}

// Three side-by-side rectangles in the first layer, each with a handle.
class Three : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The rectangles span 0–10, 20–30 and 40–50 mm from left to right and share the edges top
        // 10 and bottom 0, so the y axis points up. Tests below rely on art[0] having its left
        // edge at 0.
        for (int i = 0; i < 3; ++i) {
            art[i] = build().rect(layerGroup(), i * 20, 10, i * 20 + 10, 0);
            build().setName(art[i], "r" + std::to_string(i));
        }
        for (int i = 0; i < 3; ++i)
            id[i] = handleOf(art[i]);
        select({});
    }
    // The host's own handles, used to look at the simulated document directly; `id` holds the IDs
    // that scripts pass for the same three items, index by index.
    Id art[3]{};
    int id[3]{};
};

TEST_F(Three, SelectByIdsReplacesTheSelection) {
    // An ID may come as a number or as a string of digits. 'abc', 0 and the unknown 999999 are
    // passed over without failing the call, so five entries select 2 items.
    EXPECT_EQ(value("return doc.selectByIds([" + std::to_string(id[0]) + ", '" + std::to_string(id[2]) +
                    "', 'abc', 0, 999999])"),
              2);
    EXPECT_TRUE(node(art[0]).selected);
    EXPECT_FALSE(node(art[1]).selected);
    EXPECT_TRUE(node(art[2]).selected);
    // An empty array is a valid request that clears the selection and returns 0, while a value
    // that is no array throws.
    EXPECT_EQ(value("return doc.selectByIds([])"), 0);
    EXPECT_FALSE(node(art[0]).selected);
    EXPECT_EQ(error("return doc.selectByIds(5)"),
              "TypeError: selectByIds(ids) requires an array of item IDs");
    // The suite is looked for even when the list is empty, so a missing suite shows up as an error
    // and not as a count of 0.
    app().faults().withholdSuite("AI Matching Art Suite");
    EXPECT_EQ(error("return doc.selectByIds([])"), "InternalError: MatchingArt / Art suite unavailable");
}

TEST_F(Three, DeleteByIdsSkipsWhatIsGoneAndUndoBringsItBack) {
    const Json before = contentDump();
    // The second id[0] finds its item already gone and adds nothing, so three entries count as 2.
    EXPECT_EQ(value("return doc.deleteByIds(" + ids({id[0], id[0], id[1]}) + ")"), 2);
    EXPECT_EQ(doc().findArt(art[0]), nullptr);
    EXPECT_NE(doc().findArt(art[2]), nullptr);
    EXPECT_EQ(error("return doc.deleteByIds('1')"),
              "TypeError: deleteByIds(ids) requires an array of item IDs");
    // The undo goes in as a bridge request of its own, outside any script. A single one has to
    // bring both items back, since the dump is compared straight afterwards.
    ASSERT_EQ(DocBridge::instance().request("runtime.undo", Json::object())["result"]["ok"], true);
    EXPECT_EQ(contentDump(), before);
}

TEST_F(Three, AnItemTheHostKeepsKeepsItsId) {
    // A locked layer refuses the deletion: the item stays, and so does the ID that names it.
    doc().setLayerEditable(build().layerId(), false);
    // A refusal by the host is no error for the script: the item just isn't counted.
    EXPECT_EQ(value("return doc.deleteByIds(" + ids({id[0]}) + ")"), 0);
    EXPECT_NE(doc().findArt(art[0]), nullptr);
    doc().setLayerEditable(build().layerId(), true);
    // This ID was handed out before the refused deletion, so it shows that the attempt did not
    // retire it.
    EXPECT_EQ(value("return doc.selectByIds(" + ids({id[0]}) + ")"), 1);
    EXPECT_TRUE(node(art[0]).selected);
}

TEST_F(Edits, DeletingAGroupMakesItsChildrenStale) {
    const Id g = build().group(layerGroup());
    const Id a = build().rect(g, 0, 10, 10, 0);
    build().rect(g, 20, 10, 30, 0);
    const int child = handleOf(a);
    const int group = value("return doc.queryItems({type: 'group', groupPenetrate: true})[0].id").get<int>();
    // The group comes first in the list and takes its child with it. By the time the child's ID is
    // reached it names nothing, hence 1 and not 2.
    EXPECT_EQ(value("return doc.deleteByIds(" + ids({group, child}) + ")"), 1);
    EXPECT_TRUE(childrenOf(layerGroup()).empty());
}

// The host frees deleted art once no undo step holds it and gives the address to the next art
// it makes: an ID of the freed object must not name the newcomer.
TEST_F(Edits, AnIdOfFreedArtDoesNotReachArtInItsPlace) {
    struct Case {
        const char* name;
        // A script that takes away the group `g` holding one path; none: the user deletes a lone
        // path.
        const char* deletion;
        bool groupGoesStale; // the group's ID goes stale, else the path's
        // What the host makes next, in order; the last takes the freed object's handle.
        std::vector<std::int16_t> newcomers;
    };
    using sdk::art_type::group;
    using sdk::art_type::path;
    // Deleting a group frees two objects, the group and its child, so those cases make two paths
    // for the second to land on the child's handle. Ungrouping keeps the child alive and frees
    // just the group, so one newcomer is enough.
    for (const Case& c : {
             Case{"the user deletes a path, a group takes its place", nullptr, false, {group}},
             Case{"deleteByIds takes a group, a path takes its child's place",
                  "return doc.deleteByIds([g])",
                  false,
                  {path, path}},
             Case{"deleteSelected takes a group, a path takes its child's place",
                  "doc.selectByIds([g]); return doc.deleteSelected()",
                  false,
                  {path, path}},
             Case{"ungrouping takes a group, a group takes its place",
                  "doc.selectByIds([g]); return doc.ungroupSelected().ungroupedGroups",
                  true,
                  {group}},
         }) {
        SCOPED_TRACE(c.name);
        // The set-up runs again for each case, so that the `[0]` in the queries finds this case's
        // art. Handle reuse is switched on after it, for the document now in place.
        SetUp();
        doc().setReuseFreedArtHandles(true);
        Id freed = 0;
        int staleId = 0;
        if (c.deletion) {
            const Id g = build().group(layerGroup());
            const Id child = build().rect(g, 0, 10, 10, 0);
            freed = c.groupGoesStale ? g : child;
            // The ID has to be handed out while the art still exists, as the test is about what
            // that ID names later. groupPenetrate lets the query reach the path inside the group.
            staleId = value(std::string("return doc.queryItems({type: '") +
                            (c.groupGoesStale ? "group" : "path") + "', groupPenetrate: true})[0].id")
                          .get<int>();
            ASSERT_EQ(value("const g = doc.queryItems({type: 'group'})[0].id; " + std::string(c.deletion)),
                      1);
        } else {
            freed = build().rect(layerGroup(), 0, 10, 10, 0);
            staleId = handleOf(freed);
            // The user's deletion goes straight to the document and not through a doc call, so no
            // script function has a chance to retire the ID.
            app().userEdit("Clear", [&](sim::Document& d) { ASSERT_EQ(d.dispose(freed), sdk::err::none); });
        }
        ASSERT_EQ(doc().findArt(freed), nullptr);
        // Undo steps still hold the deleted art. Until they are dropped its handle is not free,
        // and the newcomer could not take it.
        doc().purgeHistory();
        Id newcomer = 0;
        double x = 40;
        for (std::int16_t type : c.newcomers) {
            // A new group also gets a path inside it, made after the group itself so that the
            // group is first to claim a freed handle.
            newcomer =
                type == group ? build().group(layerGroup()) : build().rect(layerGroup(), x, 10, x + 10, 0);
            if (type == group) build().rect(newcomer, x, 10, x + 10, 0);
            x += 20;
        }
        // The checks below mean something only if the newcomer really sits at the old handle, so
        // the test stops here when it does not.
        ASSERT_EQ(newcomer, freed) << "the host did not reuse the freed handle";
        const Json before = contentDump();

        EXPECT_EQ(value("return doc.deleteByIds(" + ids({staleId}) + ")"), 0);
        EXPECT_EQ(
            value("return doc.transformItems([{id: " + std::to_string(staleId) + ", txMm: 5}]).failedCount"),
            1);
        // Covers both the deletion and the 5 mm move above: neither may have touched the newcomer.
        EXPECT_EQ(contentDump(), before);
        EXPECT_EQ(value("return doc.selectByIds(" + ids({staleId}) + ")"), 0);
        EXPECT_NE(doc().findArt(newcomer), nullptr);
        // The host handle is the same as before, yet the ID given out for it must be a new one.
        EXPECT_NE(handleOf(newcomer), staleId);
    }
}

// A run whose changes are rolled back puts the art it took away back under its old handles:
// the IDs of the group and of what is inside it name them again.
TEST_F(Edits, ARolledBackDeletionKeepsTheIdsOfWhatComesBack) {
    struct Case {
        const char* name;
        const char* deletion; // takes away the group `g`
        bool readOnly;
    };
    // The first three cases are rolled back because the script throws. The last one finishes
    // normally and is rolled back because the run is read-only.
    for (const Case& c : {
             Case{"deleteByIds, then the script fails", "doc.deleteByIds([g]); throw new Error('x');", false},
             Case{"deleteSelected, then the script fails",
                  "doc.selectByIds([g]); doc.deleteSelected(); throw new Error('x');", false},
             Case{"ungrouping, then the script fails",
                  "doc.selectByIds([g]); doc.ungroupSelected(); throw new Error('x');", false},
             Case{"deleteByIds in a read-only run", "doc.deleteByIds([g]); return 1;", true},
         }) {
        SCOPED_TRACE(c.name);
        SetUp();
        const Id g = build().group(layerGroup());
        const Id a = build().rect(g, 0, 10, 10, 0);
        const Id b = build().rect(g, 20, 10, 30, 0);
        const int group = value("return doc.queryItems({type: 'group'})[0].id").get<int>();
        const int child = handleOf(a);
        const std::string script = "const g = " + std::to_string(group) + "; " + c.deletion;
        EvalOptions options;
        options.readOnly = c.readOnly;
        const Json r = eval(script, options);
        // `readOnly` doubles as the expected outcome: the read-only run reports ok, the throwing
        // scripts do not.
        ASSERT_EQ(r["ok"], c.readOnly) << r.dump();
        ASSERT_NE(doc().findArt(g), nullptr);
        // The children must be back under the same handles and in the same order, not merely be
        // two paths again.
        ASSERT_EQ(childrenOf(g), (std::vector<Id>{a, b}));

        EXPECT_EQ(value("return doc.selectByIds(" + ids({child}) + ")"), 1);
        EXPECT_TRUE(node(a).selected);
        // Asking again must yield the number handed out before the rollback, not a second ID for
        // the same group.
        EXPECT_EQ(value("return doc.queryItems({type: 'group'})[0].id"), group);
        EXPECT_EQ(value("return doc.deleteByIds(" + ids({group}) + ")"), 1);
        EXPECT_EQ(doc().findArt(g), nullptr);
    }
}

TEST_F(Three, UndoneAndForeignIdsResolveToNothing) {
    // The group exists only through this script, so undoing the step leaves its ID with nothing to
    // name.
    const Json made = value("return doc.groupByIds(" + ids({id[0], id[1]}) + ", {name: 'pair'})");
    const int group = made["id"].get<int>();
    ASSERT_EQ(DocBridge::instance().request("runtime.undo", Json::object())["result"]["ok"], true);
    EXPECT_EQ(value("return doc.selectByIds([" + std::to_string(group) + "])"), 0);
    EXPECT_EQ(value("return doc.transformItems([{id: " + std::to_string(group) + ", txMm: 1}]).failedCount"),
              1);
    // Another document: the first one's IDs do not name its art.
    app().newDocument("other.ai");
    DocBuilder other(doc());
    // The new document gets art of its own, so that an ID wrongly resolved there would have
    // something to hit.
    other.rect(other.layerGroup(), 0, 10, 10, 0);
    EXPECT_EQ(value("return doc.selectByIds(" + ids({id[0], id[1], id[2]}) + ")"), 0);
    EXPECT_EQ(value("return doc.deleteByIds(" + ids({id[0], id[1], id[2]}) + ")"), 0);
    EXPECT_EQ(value("return doc.setItemProps(" + std::to_string(id[0]) + ", {name: 'x'})"), 0);
}

TEST_F(Three, GroupByIdsOrdersFirstFrontmostAndCanMakeItsLayer) {
    // id[2] is listed twice but grouped once, hence a count of 2. The list, not the old stacking,
    // sets the order: id[2] comes first and ends up in front of id[0], although it was behind it
    // in the layer.
    const Json r =
        value("return doc.groupByIds(" + ids({id[2], id[0], id[2]}) + ", {name: 'pair', layer: 'Cut'})");
    EXPECT_EQ(r["count"], 2);
    const Id cut = doc().findLayerByTitle("Cut");
    ASSERT_NE(cut, 0u);
    // No layer 'Cut' existed, so the call made one, in front of the other top layers.
    EXPECT_EQ(doc().state().topLayers.front(), cut);
    const auto& groups = childrenOf(doc().findLayer(cut)->artGroup);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(node(groups[0]).name, "pair");
    EXPECT_EQ(childrenOf(groups[0]), (std::vector<Id>{art[2], art[0]}));
    // When no entry resolves there is nothing to group, and the call throws; selecting or deleting
    // by such IDs would return 0.
    EXPECT_EQ(error("return doc.groupByIds([0, 'x', 99999])"), "Error: groupByIds 没有找到可编组的有效对象");
    EXPECT_EQ(error("return doc.groupByIds({})"),
              "TypeError: groupByIds(ids, opts?) requires an array of handle IDs");
}

TEST_F(Three, GroupByIdsDefaultsAboveTheFirstItem) {
    // Without a layer option the group takes the place of the first listed item. art[1] stood
    // behind art[0], so the layer now holds art[0] followed by the group.
    const Json r = value("return doc.groupByIds(" + ids({id[1], id[2]}) + ")");
    EXPECT_EQ(r["count"], 2);
    const auto& top = childrenOf(layerGroup());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0], art[0]);
    EXPECT_EQ(childrenOf(top[1]), (std::vector<Id>{art[1], art[2]}));
}

struct TransformCase {
    const char* label;
    const char* op;             // fields after the id
    std::vector<double> bounds; // left, top, right, bottom in mm of the item afterwards
    // The line scale is the square root of scaleX times scaleY. 2 and 2 give 2 pt; 2 and 0.5 give
    // 1 pt; 0.5 with the default 1 gives the square root of 0.5, about 0.7071 pt.
    double strokeWidth;         // of the item afterwards (it starts at 1 pt)
};

class Transforms : public DocTest, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(Transforms, MoveTheItemThere) {
    const TransformCase& c = GetParam();
    // The stroke is there so that its width can be followed through the transform; `strokeWidth`
    // in the cases starts from this line's 1 pt.
    Paint p;
    p.stroke = true;
    p.strokeColor = p.fillColor;
    const Id a = build().rect(layerGroup(), 0, 10, 20, 0, p); // 20 × 10 mm
    build().rect(layerGroup(), 50, 10, 60, 0);
    const int h = handleOf(a);
    const Json r = value("return doc.transformItems([{id: " + std::to_string(h) + ", " + c.op + "}])");
    EXPECT_EQ(r["processed"], 1) << r.dump();
    const std::vector<double> b = boundsMm(a);
    ASSERT_EQ(b.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(b[i], c.bounds[i], 1e-6) << i;
    EXPECT_NEAR(doc().styleOf(a)->stroke.width, c.strokeWidth, 1e-9);
}

// The item starts at {0, 10, 20, 0}, so its centre is (10, 5), and scaling and turning keep that
// centre. Doubling takes the half sizes 10 and 5 to 20 and 10, giving {-10, 15, 30, -5}. A target
// of 40 × 5 mm means factors 2 and 0.5. A quarter turn makes it 10 wide and 20 high, and the edges
// are set after that: left 10 and top 40 give right 20 and bottom 20. A size of 0 or a non-finite
// number counts as not given.
INSTANTIATE_TEST_SUITE_P(
    Ops, Transforms,
    ::testing::Values(
        TransformCase{"nothing", "copy: false", {0, 10, 20, 0}, 1},
        TransformCase{"translate", "txMm: 5, tyMm: -2", {5, 8, 25, -2}, 1},
        TransformCase{"scaleAboutTheCentre", "scaleX: 2, scaleY: 2", {-10, 15, 30, -5}, 2},
        TransformCase{"anisotropicKeepsLineScale1", "scaleX: 2, scaleY: 0.5", {-10, 7.5, 30, 2.5}, 1},
        TransformCase{"mirrorInPlace", "mirrorX: true", {0, 10, 20, 0}, 1},
        TransformCase{"targetSize", "setWidthMm: 40, setHeightMm: 5", {-10, 7.5, 30, 2.5}, 1},
        TransformCase{
            "nonPositiveSizeKeepsScale", "setWidthMm: 0, scaleX: 0.5", {5, 10, 15, 0}, 0.7071067811865476},
        TransformCase{"rotateAQuarter", "rotateDeg: 90", {5, 15, 15, -5}, 1},
        TransformCase{
            "placeAfterRotating", "rotateDeg: 90, setLeftMm: 10, setTopMm: 40", {10, 40, 20, 20}, 1},
        TransformCase{"nonFiniteEdgeStays", "setLeftMm: NaN, setTopMm: 30", {0, 30, 20, 20}, 1},
        TransformCase{
            "nonFiniteNumbersAreDefaults", "scaleX: NaN, txMm: Infinity, rotateDeg: 'x'", {0, 10, 20, 0}, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Three, TransformCopiesAndReportsFailures) {
    // The bare 7 is no operation object and is skipped without being reported. {id: 0} and {id:
    // 'zz'} are reported as failures, both as ID 0, which leaves the two copies as processed.
    const Json r = value("return doc.transformItems([{id: " + std::to_string(id[0]) +
                         ", copy: true, txMm: 100, targetLayer: 'Copies'}, 7, {id: 0}, {id: 'zz'}, {id: " +
                         std::to_string(id[1]) + ", copy: true}])");
    EXPECT_EQ(r["processed"], 2);
    EXPECT_EQ(r["copied"], 2);
    EXPECT_EQ(r["failedCount"], 2);
    EXPECT_EQ(r["failedIds"], (Json{0, 0}));
    ASSERT_EQ(r["createdIds"].size(), 2u);
    const Id copies = doc().findLayerByTitle("Copies");
    ASSERT_NE(copies, 0u);
    const auto& moved = childrenOf(doc().findLayer(copies)->artGroup);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(boundsMm(moved[0])[0], 100, 1e-6);
    EXPECT_NEAR(boundsMm(art[0])[0], 0, 1e-6); // the original stays
    // Three originals plus the copy of art[1], which had no target layer and stays beside its
    // original. The copy of art[0] went to 'Copies'.
    EXPECT_EQ(childrenOf(node(art[0]).parent).size(), 4u);
    EXPECT_EQ(error("return doc.transformItems({})"),
              "TypeError: transformItems(ops) requires an array of operation objects");
    app().faults().withholdSuite("AI Real Math Suite");
    EXPECT_EQ(error("return doc.transformItems([])"),
              "InternalError: Art / TransformArt / RealMath suite unavailable");
}

// A move to another layer the host refuses is passed over, and leaves neither the layer made for
// it nor a hidden or locked one opened up.
TEST_F(Three, AMoveTheHostRefusesLeavesNoLayer) {
    // Gives the cases a target layer that already exists, next to 'New', which the call would have
    // to make.
    build().addLayer("Guides", false, false);
    const std::string first = std::to_string(id[0]);
    const Json before = contentDump();
    app().faults().failEntry("AI Art Suite", 2); // moving art
    struct Case {
        const char* call;
        Json result;
    };
    // The expected 1 says that the item still counts as processed although its move was refused.
    // Both forms of setItemProps are tried.
    const Case cases[] = {
        {"doc.transformItems([{id: ID, targetLayer: 'New'}]).processed", 1},
        {"doc.transformItems([{id: ID, targetLayer: 'Guides'}]).processed", 1},
        {"doc.setItemProps([{id: ID, layer: 'New'}])", 1},
        {"doc.setItemProps(ID, {layer: 'Guides'})", 1},
    };
    for (const Case& c : cases) {
        std::string call = c.call;
        // Only the first upper-case "ID" is replaced; the lower-case property name `id` does not
        // match.
        call.replace(call.find("ID"), 2, first);
        EXPECT_EQ(value("return " + call), c.result) << call;
        EXPECT_TRUE(contentDump() == before) << call << ": left something";
    }
}

// A group the host refuses in its layer goes above the first item, or the call fails when the host
// refuses it there too; either way the layer made or opened up for it is taken back.
TEST_F(Three, AGroupTheHostRefusesInItsLayerLeavesNoLayer) {
    build().addLayer("Guides", false, false);
    const Json before = contentDump();
    const Json layersBefore = layerStates();
    const Id firstLayer = layerGroup();
    struct Case {
        const char* layer;
        // With one refusal the attempt in the wanted layer fails and the second, above the first
        // item, succeeds. With -1 both fail and the call throws.
        int refusals; // of new art; -1 for every one
        Json result;
    };
    const Case cases[] = {
        {"New", 1, 2},
        {"Guides", 1, 2},
        {"New", -1, "Error: 创建群组失败"},
        {"Guides", -1, "Error: 创建群组失败"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.layer) + " refused " + std::to_string(c.refusals);
        app().faults().clear();
        app().faults().failEntry("AI Art Suite", 0, sim::EntryFailure{sdk::err::injected, 0, c.refusals, 0});
        // The script catches the error itself, so the run ends normally and no rollback of a
        // failed run can hide a leftover layer: groupByIds has to clear up after itself.
        const Json r = value("try { return doc.groupByIds(" + ids({id[0], id[1]}) + ", {layer: '" + c.layer +
                             "'}).count } catch (e) { return String(e) }");
        EXPECT_EQ(r, c.result) << label;
        // The layers are compared on their own because a group that did succeed changes the
        // content dump anyway.
        EXPECT_EQ(layerStates(), layersBefore) << label << ": left a layer behind";
        if (c.refusals < 0) {
            EXPECT_TRUE(contentDump() == before) << label << ": left something";
            continue;
        }
        const Id group = node(art[0]).parent;
        EXPECT_EQ(node(group).parent, firstLayer) << label << ": the group goes above the first item";
        EXPECT_EQ(childrenOf(group), (std::vector<Id>{art[0], art[1]})) << label;
        // The fault is lifted before the undo, and the undo restores the starting content, on
        // which the next case's comparison with `before` depends.
        app().faults().clear();
        ASSERT_EQ(DocBridge::instance().request("runtime.undo", Json::object())["result"]["ok"], true);
        ASSERT_TRUE(contentDump() == before) << label;
    }
}

TEST_F(Three, OverflowingNumbersFailTheOperationAndChangeNothing) {
    const Json before = contentDump();
    // 1e308 is still finite, but a double ends near 1.8e308, so turning that many mm into points
    // (about 2.83 per mm) overflows. 1e200 is fine as a factor for one axis, but the product of
    // the two would be 1e400. Such values fail the operation, unlike NaN or Infinity as input,
    // which fall back to defaults.
    const Json r = value("return doc.transformItems([{id: " + std::to_string(id[0]) +
                         ", setWidthMm: 1e308}, {id: " + std::to_string(id[1]) + ", txMm: 1e308}, {id: " +
                         std::to_string(id[2]) + ", scaleX: 1e200, scaleY: 1e200}])");
    EXPECT_EQ(r["processed"], 0);
    EXPECT_EQ(r["failedIds"], (Json{id[0], id[1], id[2]}));
    EXPECT_EQ(contentDump(), before);
}

TEST_F(Three, GettersThatDeleteTheItemFindItGone) {
    const std::string a = std::to_string(id[0]), b = std::to_string(id[1]), c = std::to_string(id[2]);
    // The getter runs while the call is reading its options, so the item vanishes in the middle of
    // the operation. An item looked up before that read must not be used after it. Each call gets
    // its own item, since the getter deletes it.
    EXPECT_EQ(value("return doc.setItemProps(" + a + ", {get name() { doc.deleteByIds([" + a +
                    "]); return 'x'; }})"),
              0);
    EXPECT_EQ(value("return doc.transformItems([{id: " + b + ", get txMm() { doc.deleteByIds([" + b +
                    "]); return 5; }}]).failedCount"),
              1);
    EXPECT_EQ(value("return doc.setItemStyle([" + c + "], {get fillGray() { doc.deleteByIds([" + c +
                    "]); return 50; }})"),
              0);
    // Shows that all three getters really ran; otherwise the zero counts could have another cause.
    EXPECT_TRUE(childrenOf(layerGroup()).empty());
}

TEST_F(Three, HugeSparseArraysEndAsATimeOut) {
    EvalOptions o;
    o.timeoutMs = 300;
    // Setting `length` makes an array of 2147483647 holes at almost no cost, but walking it takes
    // far longer than 300 ms. The functions must therefore notice the time limit inside their own
    // loops. setItemStyle is tried with and without a style, as the two read the array
    // differently.
    for (const char* call :
         {"doc.selectByIds(a)", "doc.deleteByIds(a)", "doc.groupByIds(a)", "doc.transformItems(a)",
          "doc.setItemProps(a)", "doc.setItemStyle(a, {fillGray: 1})", "doc.setItemStyle(a)"}) {
        const Json before = contentDump();
        const Json r = eval(std::string("const a = []; a.length = 2147483647; ") + call + "; return 1", o);
        EXPECT_EQ(r.value("timedOut", false), true) << call << " " << r.dump().substr(0, 300);
        EXPECT_EQ(contentDump(), before) << call;
    }
}

TEST_F(Three, SetItemPropsInBothForms) {
    const Json n =
        value("return doc.setItemProps([{id: " + std::to_string(id[0]) +
              ", name: 'first', hidden: true, opacity: 50, blendMode: 'Soft_Light'}, 3, {id: " +
              std::to_string(id[1]) + ", locked: 1, opacity: 250, blendMode: 'soft-light', layer: 'Top'}," +
              "{id: 0, name: 'nobody'}])");
    // The bare 3 and the entry with ID 0 are passed over, so two of the four entries count.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(node(art[0]).name, "first");
    EXPECT_TRUE(node(art[0]).hidden);
    EXPECT_DOUBLE_EQ(node(art[0]).opacity, 0.5);
    // Case does not matter and an underscore is accepted in 'Soft_Light'. The hyphen in
    // 'soft-light' is not, so art[1] keeps mode 0 while its other properties still apply.
    EXPECT_EQ(node(art[0]).blendMode, 4);
    EXPECT_TRUE(node(art[1]).locked);
    // 250 percent is capped at 1.
    EXPECT_DOUBLE_EQ(node(art[1]).opacity, 1);
    EXPECT_EQ(node(art[1]).blendMode, 0);
    EXPECT_EQ(doc().layerOfArt(art[1]), doc().findLayerByTitle("Top"));

    struct OpacityCase {
        const char* value;
        double opacity;
    };
    // Values up to 1 are taken as fractions and larger ones as percent: 0.5 stays 0.5, 25 becomes
    // 0.25. Negative values end at 0. NaN comes right after -3, so the expected 1 cannot be a
    // value left over from the case before.
    for (const OpacityCase& c : {OpacityCase{"0.5", 0.5}, OpacityCase{"1", 1}, OpacityCase{"-3", 0},
                                 OpacityCase{"NaN", 1}, OpacityCase{"25", 0.25}}) {
        EXPECT_EQ(value("return doc.setItemProps(" + std::to_string(id[2]) + ", {opacity: " + c.value + "})"),
                  1);
        EXPECT_DOUBLE_EQ(node(art[2]).opacity, c.opacity) << c.value;
    }
    EXPECT_EQ(value("return doc.setItemProps(" + std::to_string(id[2]) + ", {isGuide: true})"), 1);
    EXPECT_TRUE(node(art[2]).guide);
    // A missing properties object changes nothing and returns 0, while the empty object further
    // down counts the item as 1.
    EXPECT_EQ(value("return doc.setItemProps(" + std::to_string(id[2]) + ")"), 0);
    const int group = value("return doc.groupByIds(" + ids({id[0], id[1]}) + ").id").get<int>();
    EXPECT_EQ(value("return doc.setItemProps(" + std::to_string(group) +
                    ", {isGuide: true, blendMode: ' screen'})"),
              1);
    // The leading space in ' screen' is not trimmed, so the name is unknown and the mode stays 0,
    // yet the item is counted.
    EXPECT_EQ(node(node(art[0]).parent).blendMode, 0);
    EXPECT_EQ(value("return doc.setItemProps(" + std::to_string(id[2]) + ", {})"), 1);
    EXPECT_EQ(error("return doc.setItemProps()"),
              "TypeError: setItemProps(opsArray) or setItemProps(id, propsObj) required");
}

TEST_F(Edits, SetItemStyleRestylesEveryPathInside) {
    // The group holds three paths at different depths: the mask, a plain path and the one inside
    // the compound. The placed art has no path to style, and the text and the last rectangle lie
    // outside the group, so a call on the group returns 3.
    const Id clip = build().clipGroup(layerGroup(), 0, 10, 10, 0);
    build().rect(clip, 1, 9, 9, 1);
    const Id c = build().compound(clip);
    build().rect(c, 2, 8, 8, 2);
    build().boxArt(clip, sdk::art_type::placed, 0, 10, 10, 0);
    const Id text = build().boxArt(layerGroup(), sdk::art_type::text_frame, 20, 10, 30, 0);
    build().rect(layerGroup(), 40, 10, 50, 0);
    const int g = value("return doc.queryItems({type: 'group', groupPenetrate: true})[0].id").get<int>();
    const int t = handleOf(text);
    EXPECT_EQ(value("return doc.setItemStyle([" + std::to_string(g) +
                    "], {fillRgb: [255, 0, 0], strokeWidthPt: 2})"),
              3);
    const Id mask = childrenOf(clip)[0];
    EXPECT_EQ(doc().styleOf(mask)->fill.color.kind, sdk::color_kind::rgb);
    // The style named a stroke width but no stroke color; the width alone is enough for the path
    // to be stroked.
    EXPECT_TRUE(doc().styleOf(mask)->strokePaint);
    EXPECT_EQ(doc().styleOf(mask)->stroke.width, 2);
    // A single ID works in place of an array. The text frame contains no path, so nothing is
    // restyled.
    EXPECT_EQ(value("return doc.setItemStyle(" + std::to_string(t) + ", {fillGray: 50})"), 0);
    EXPECT_EQ(value("return doc.setItemStyle([" + std::to_string(g) + "])"), 0);
    EXPECT_EQ(
        value("return doc.setItemStyle([{id: " + std::to_string(g) + ", fillSpot: 'Die', fillTint: 40}])"),
        3);
    const Id die = doc().findColorByName("Die");
    ASSERT_NE(die, 0u);
    EXPECT_EQ(doc().styleOf(mask)->fill.color.value.custom.color, colorHandle(die));
    // The stored tint runs the other way from the script's percentage: fillTint 40 becomes 1 - 0.4
    // = 0.6.
    EXPECT_NEAR(doc().styleOf(mask)->fill.color.value.custom.tint, 0.6, 1e-12);
    // Unusable arguments give 0; the error is kept for a call with no arguments at all.
    EXPECT_EQ(value("return doc.setItemStyle('x', 'y')"), 0);
    EXPECT_EQ(error("return doc.setItemStyle()"),
              "TypeError: setItemStyle(idsOrOps, style?) requires ids or ops array");
    app().faults().withholdSuite("AI Path Style Suite");
    EXPECT_EQ(error("return doc.setItemStyle([])"), "InternalError: Art / PathStyle suite unavailable");
}

// Each family that changes the document: one undo entry that runtime.undo reverses completely.
struct FamilyCase {
    const char* label;
    const char* code; // run with `ids`, the paths of the document
};

class OneUndoEntry : public DocTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(OneUndoEntry, ReversedCompletely) {
    const Id g = build().group(layerGroup());
    // The set-up has to give every family something to change: black with other inks in it for the
    // rich black conversion, a stroked path for the stroke family and a second artboard for the
    // artboard masks.
    build().rect(g, 0, 10, 10, 0, processFill(0.7, 0.7, 0.7, 1));
    build().rect(g, 20, 10, 30, 0);
    Paint stroked;
    stroked.stroke = true;
    stroked.strokeColor = stroked.fillColor;
    build().rect(layerGroup(), 40, 10, 50, 0, stroked);
    std::int32_t board = 0;
    doc().addArtboard(sim::Artboard{"B", {100 * kPt, 10 * kPt, 200 * kPt, 0}}, &board);
    // Only the group is selected; the stroked path is outside it, which is why the stroke family
    // passes selectedOnly: false.
    select({g});
    const Json before = contentDump();
    const std::size_t depth = doc().undoStack().size();
    const Json r =
        eval(std::string("const q = doc.queryItems({type: 'path'}); const ids = q.map(d => d.id);") +
             GetParam().code + "; return 1");
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    // One step per run, however many doc calls the script makes; several families make two.
    ASSERT_EQ(doc().undoStack().size(), depth + 1);
    // Guards against a family that does nothing, for which the comparison after the undo would
    // pass without proving anything.
    EXPECT_NE(contentDump(), before);
    ASSERT_EQ(DocBridge::instance().request("runtime.undo", Json::object())["result"]["ok"], true);
    EXPECT_EQ(contentDump(), before);
}

TEST_F(Three, ReadingAndChangingNothingMakesNoUndoEntry) {
    const std::size_t depth = doc().undoStack().size();
    // Mixes plain reads with editing calls that find nothing to do: no clip mask to release, no
    // spot color 'None' in use, no stroke settings, no style. Going through an editing function
    // must not be enough to leave an undo step.
    value("doc.queryItems({recursive: true, boundsMode: 'visible'}); doc.scanColors(); doc.selectByIds([]);"
          "doc.releaseClipMasks(); doc.replaceColor({fromSpot: 'None', toCmyk: [0, 0, 0, 1]});"
          "doc.batchNormalizeStrokes({}); doc.setItemStyle([" +
          std::to_string(id[0]) + "]); return 1");
    EXPECT_EQ(doc().undoStack().size(), depth);
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. A new family needs a script that changes the document built in the test body, where
// `ids` has three entries.
INSTANTIATE_TEST_SUITE_P(
    Families, OneUndoEntry,
    ::testing::Values(
        FamilyCase{"selectAndDelete", "doc.selectByIds([ids[2]]); doc.deleteByIds([ids[0]])"},
        FamilyCase{"group", "doc.groupByIds(ids, {layer: 'New', name: 'g'})"},
        FamilyCase{"transformCopies",
                   "doc.transformItems(ids.map(id => ({id, copy: true, rotateDeg: 30, targetLayer: 'T'})))"},
        FamilyCase{"itemProps", "doc.setItemProps(ids.map(id => ({id, name: 'n', opacity: 20, "
                                "blendMode: 'multiply', layer: 'L', isGuide: true})))"},
        FamilyCase{"itemStyle", "doc.setItemStyle(ids, {fillSpot: 'Fresh', strokeCmyk: [0, 100, 0, 0]})"},
        FamilyCase{"clipMaskWithMargin", "doc.makeClipMask({marginMm: 2})"},
        FamilyCase{"clipMaskToArtboards", "doc.makeClipMask({mode: 'artboards', marginMm: 3})"},
        FamilyCase{"clipMaskReleased", "doc.makeClipMask(); doc.releaseClipMasks({removeMaskPaths: true})"},
        FamilyCase{"richBlackAndReplaceColor", "doc.convertRichBlackToSingleBlack(); "
                                               "doc.replaceColor({fromCmyk: [0,0,0,100], toSpot: 'K'})"},
        FamilyCase{"normalizeStrokes",
                   "doc.batchNormalizeStrokes({selectedOnly: false, setWidthPt: 3, dashArray: [2]})"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace tesk::doctest
