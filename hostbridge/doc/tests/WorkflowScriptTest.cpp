// A designer's first session, script after script as the agent would send them: select, align,
// clone on a grid, cut a die line around the selection, clip it, and read the tree back.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

using Workflow = DocTest;

TEST_F(Workflow, SelectAlignCloneCutClipInspect) {
    const Id lg = layerGroup();
    build().rect(lg, 0, 30, 20, 0);
    build().rect(lg, 30, 25, 50, 5);
    build().polygon(lg, {{60, 0}, {80, 0}, {70, 20}}, true);
    build().boxArt(lg, sdk::art_type::text_frame, 0, 50, 40, 40);

    EXPECT_EQ(value("doc.selectByQuery({type: 'path'}); return doc.getSelectionItems().length"), 3);
    const Json aligned = value("doc.alignSelected('top'); return doc.getSelectionBounds()");
    EXPECT_NEAR(aligned["topMm"].get<double>(), 30, 1e-9);
    EXPECT_NEAR(aligned["heightMm"].get<double>(), 30, 1e-9);

    const Json grid = value("doc.groupSelected(); return doc.cloneSelectedGrid(2, 2, 5, 5)");
    EXPECT_EQ(grid["created"], 3);
    EXPECT_NEAR(grid["cellWidthMm"].get<double>(), 80, 1e-9);

    const Json cut = value("doc.selectByQuery({type: 'group'}); return doc.addDieCutOffset({offsetMm: 3, "
                           "groupName: 'Dieline'})");
    EXPECT_EQ(cut["engine"], "clipper2-bezier");
    EXPECT_GE(cut["contours"].get<int>(), 4);
    const Id dieLayer = doc().findLayerByTitle("DieCut");
    ASSERT_NE(dieLayer, 0u);

    const Json clip = value(
        "const items = doc.getSelectionItems();"
        "const frame = doc.addPath([[0, 30], [80, 30], [80, 0], [0, 0]], {closed: true, layer: 'Layer 1'});"
        "return doc.createClipGroup(frame.id, items.map(i => i.id), {name: 'Window'})");
    EXPECT_EQ(clip["contentCount"], 4);

    const Json tree = value("return doc.inspectTree({selectedOnly: false, maxDepth: 6, maxNodes: 60})");
    const std::string text = tree["treeText"];
    EXPECT_NE(text.find("\"Window\""), std::string::npos) << text;
    EXPECT_NE(text.find("[ClipGroup#"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Dieline\""), std::string::npos) << text;
    EXPECT_NE(text.find("fill=CMYK(0,0,0,100)"), std::string::npos) << text;

    const Json stats = value("return doc.getStats()");
    EXPECT_EQ(stats["dieCutPaths"], cut["contours"]);
    // Each changing script was one step of the Edit menu; selecting alone makes none.
    EXPECT_EQ(doc().undoStack().size(), 4u);
}

} // namespace
} // namespace tesk::doctest
