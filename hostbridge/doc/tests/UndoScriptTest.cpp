// Every family of natives changes the document as one undo step, and a script that throws
// afterwards leaves the document exactly as it was.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

// Both tests below run every case, so a script must leave the content visibly different from the
// fixture. The name becomes part of the test's name, which GoogleTest requires to be unique and
// free of spaces and punctuation.
struct FamilyCase {
    const char* name;
    const char* script; // statements that change the document
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.name;
}

class OneUndoStep : public DocTest, public ::testing::WithParamInterface<FamilyCase> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The arguments run left, top, right, bottom, so the rectangles overlap from 50 to 100
        // across and 20 to 50 up, which gives the union case shapes that really meet.
        const Id a = build().rect(layerGroup(), 0, 50, 100, 0);
        const Id b = build().rect(layerGroup(), 50, 60, 120, 20);
        // Gives removeEmptyLayers in the layersAndArtboards case something to remove.
        build().addLayer("Empty");
        select({a, b});
    }
};

TEST_P(OneUndoStep, CommitsOnceAndUndoesWhole) {
    // Taken after SetUp, so the fixture's own shapes belong to the state that undo has to restore.
    const Json before = contentDump();
    const std::size_t depth = doc().undoStack().size();
    const Json r = eval(GetParam().script, EvalOptions{Json::object(), "Layout"});
    ASSERT_TRUE(r.value("ok", false)) << r.dump();
    // One more entry however many calls the script makes: groupAndUngroup makes three and still
    // has to add one. It is an ASSERT because back() below needs an entry to read.
    ASSERT_EQ(doc().undoStack().size(), depth + 1);
    EXPECT_EQ(doc().undoStack().back().undoText, "撤消 TESK: Layout");
    EXPECT_EQ(doc().undoStack().back().redoText, "重做 TESK: Layout");
    // Without this, a script that did nothing would pass the comparison after the undo.
    EXPECT_NE(contentDump(), before);
    const Json undo = DocBridge::instance().request("runtime.undo", Json::object());
    EXPECT_EQ(undo["result"]["ok"], true) << undo.dump();
    EXPECT_EQ(contentDump(), before);
}

TEST_P(OneUndoStep, ThrowingScriptLeavesTheDocumentAsItWas) {
    const Json before = contentDump();
    const std::size_t depth = doc().undoStack().size();
    // The throw comes last, so the script's changes have already been made when the run fails.
    const Json r = eval(std::string(GetParam().script) + "\nthrow new Error('stop');");
    // The fallback is the opposite of the expected value, so a reply that lacks the key fails too.
    EXPECT_EQ(r.value("ok", true), false);
    EXPECT_EQ(r.value("rolledBack", false), true);
    EXPECT_EQ(r.value("error", std::string()), "Error: stop");
    EXPECT_EQ(doc().undoStack().size(), depth);
    EXPECT_EQ(contentDump(), before);
}

// Several scripts prepare their own ground: replaceSpot first applies 'A' so there is a spot to
// replace, and groupAndUngroup ends on a group so that a net change remains.
INSTANTIATE_TEST_SUITE_P(
    Families, OneUndoStep,
    ::testing::Values(
        FamilyCase{"deleteSelected", "doc.deleteSelected();"},
        FamilyCase{"transformSelected", "doc.transformSelected({txMm: 5, rotateDeg: 10});"},
        FamilyCase{"alignAndGrid", "doc.alignSelected('left'); doc.cloneSelectedGrid(3, 2);"},
        FamilyCase{"groupAndUngroup", "doc.groupSelected(); doc.ungroupSelected(); doc.groupSelected();"},
        FamilyCase{"selectionColour", "doc.setSelectedColor({fillSpot: 'Brand', strokeWidthPt: 2});"},
        FamilyCase{"replaceSpot", "doc.setSelectedColor({fillSpot: 'A'}); doc.replaceSpotColor('A', 'B');"},
        FamilyCase{"dieCut", "doc.addDieCutOffset({groupName: 'Cut'}); doc.addRectBorder(3);"},
        FamilyCase{"addPath", "doc.addPath([[0, 0], [10, 10]], {fillSpot: 'Varnish'});"},
        FamilyCase{"layersAndArtboards",
                   "doc.removeEmptyLayers(); doc.addArtboard(); doc.fitArtboardToSelection(2);"},
        FamilyCase{"duplicate", "const ids = doc.getSelectionItems().map(i => i.id);"
                                "doc.duplicateItems(ids, {mirrorX: true, targetLayer: 'Copies'});"},
        FamilyCase{"insertAndClip",
                   "const ids = doc.getSelectionItems().map(i => i.id);"
                   "doc.insertRelative([ids[1]], ids[0], 'above'); doc.createClipGroup(ids[0], [ids[1]]);"},
        FamilyCase{"mirrorBleed", "doc.addMirrorBleed({layerName: 'Bleed'});"},
        FamilyCase{
            "gradient",
            "doc.setItemGradient(doc.getSelectionItems().map(i => i.id), {stops: [{spot: 'G'}, {}]});"},
        FamilyCase{"pathfinder", "doc.applyPathfinder(doc.getSelectionItems().map(i => i.id), 'union');"},
        FamilyCase{"outlineText", "doc.outlineTextSelected(); doc.scaleSelected(2);"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UndoReadOnly, ReadOnlyRunChangesNothingAndLeavesNoEntry) {
    DocBridge& bridge = DocBridge::instance();
    sim::Document& d = bridge.freshDocument();
    DocBuilder build(d);
    bridge.app().userSelect({build.rect(build.layerGroup(), 0, 10, 10, 0)});
    const std::size_t depth = d.undoStack().size();
    EvalOptions o;
    o.readOnly = true;
    const Json r = bridge.eval("doc.addDieCutOffset(); return doc.getStats().totalPaths", o);
    EXPECT_EQ(r["ok"], true);
    // The one rectangle plus the new die-cut path: the script sees its own change during the run,
    // although none of it remains afterwards.
    EXPECT_EQ(r["value"], 2);
    EXPECT_EQ(d.undoStack().size(), depth);
    // An id of 0 means no layer has that title.
    EXPECT_EQ(d.findLayerByTitle("DieCut"), 0u);
}

} // namespace
} // namespace tesk::doctest
