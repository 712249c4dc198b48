// The `doc` object as scripts see it: every native registered with its declared length, the
// open-document guard of every native, and the missing-suite errors.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

// The text a script error has when it reaches the reply, name first. The prefix "Error" sets the
// document guard apart from the missing suites, which are reported as "InternalError".
constexpr const char* kNoDocument = "Error: 当前没有打开的 Illustrator 文档，请先打开或新建文档。";

// `name` serves as the property looked up on `doc` and as the test's name, so it must be spelled
// exactly as registered. `length` is the declared parameter count, optional ones included:
// duplicateItems has 2 though it is called with one argument.
struct NativeCase {
    const char* name;
    int length;
    const char* call; // a call of the right shape, so only the guard can refuse it
};

// Makes GoogleTest print the native's name in place of the raw bytes of the struct.
void PrintTo(const NativeCase& c, std::ostream* os) {
    *os << c.name;
}

// getStats is left out on purpose of the guard: without a document it returns a value instead of
// an error, which StatsWithoutDocumentReportNoDocument checks. Ids such as 1 and 2 in the calls
// need not exist, because the guard has to refuse before they are looked up.
const NativeCase kNatives[] = {
    {"count", 0, "doc.count()"},
    {"listLayers", 0, "doc.listLayers()"},
    {"getSelectionBounds", 0, "doc.getSelectionBounds()"},
    {"getSelectionItems", 0, "doc.getSelectionItems()"},
    {"selectByQuery", 1, "doc.selectByQuery({})"},
    {"clearSelection", 0, "doc.clearSelection()"},
    {"deleteSelected", 0, "doc.deleteSelected()"},
    {"scaleSelected", 1, "doc.scaleSelected(2)"},
    {"transformSelected", 1, "doc.transformSelected({})"},
    {"cloneSelectedGrid", 4, "doc.cloneSelectedGrid()"},
    {"alignSelected", 1, "doc.alignSelected('left')"},
    {"groupSelected", 0, "doc.groupSelected()"},
    {"ungroupSelected", 1, "doc.ungroupSelected()"},
    {"listSpotColors", 0, "doc.listSpotColors()"},
    {"replaceSpotColor", 2, "doc.replaceSpotColor('a', 'b')"},
    {"setSelectedColor", 1, "doc.setSelectedColor({})"},
    {"outlineTextSelected", 0, "doc.outlineTextSelected()"},
    {"addDieCutOffset", 4, "doc.addDieCutOffset()"},
    {"addRectBorder", 2, "doc.addRectBorder()"},
    {"addPath", 2, "doc.addPath([[0, 0], [1, 1]])"},
    {"removeEmptyLayers", 0, "doc.removeEmptyLayers()"},
    {"getArtboards", 0, "doc.getArtboards()"},
    {"fitArtboardToSelection", 1, "doc.fitArtboardToSelection()"},
    {"addArtboard", 5, "doc.addArtboard()"},
    {"inspectTree", 1, "doc.inspectTree()"},
    {"analyzeSelection", 1, "doc.analyzeSelection()"},
    {"insertRelative", 3, "doc.insertRelative([1], 1, 'above')"},
    {"createClipGroup", 3, "doc.createClipGroup(1, [2])"},
    {"duplicateItems", 2, "doc.duplicateItems([1])"},
    {"addMirrorBleed", 2, "doc.addMirrorBleed()"},
    {"readGradient", 2, "doc.readGradient(1)"},
    {"setItemGradient", 2, "doc.setItemGradient([1], {stops: []})"},
    {"applyPathfinder", 3, "doc.applyPathfinder([1, 2], 'union')"},
};

// Joins the DocTest fixture with a table row as parameter. SetUp therefore opens a document for
// each row before the test body runs.
class DocNatives : public DocTest, public ::testing::WithParamInterface<NativeCase> {};

TEST_P(DocNatives, DeclaredLength) {
    const NativeCase& c = GetParam();
    // If the native is not registered, reading `.length` of undefined throws in the script, so
    // `value` fails as well and the cause shows in the reply.
    EXPECT_EQ(value(std::string("return doc.") + c.name + ".length"), c.length);
}

TEST_P(DocNatives, RefusedWithoutDocument) {
    // SetUp has just opened a document, so it must be closed again. From here on neither `build()`
    // nor `doc()` may be used, as both need an open one.
    DocBridge::instance().closeAllDocuments();
    EXPECT_EQ(error(std::string("return ") + GetParam().call), kNoDocument);
}

// Each row runs once in each of the two tests above. The names come from the table, so a duplicate
// row would be rejected by GoogleTest.
INSTANTIATE_TEST_SUITE_P(All, DocNatives, ::testing::ValuesIn(kNatives),
                         [](const auto& info) { return std::string(info.param.name); });

using DocFrame = DocTest;

TEST_F(DocFrame, NativesAreRegisteredInOrder) {
    // Only the first 25 and the last 9 names are compared in full. Natives added in the middle do
    // not disturb this test, but they do change the positions and the total in the DocInstaller
    // tests.
    const Json names = value("return Object.keys(doc).slice(0, 25)");
    const std::vector<std::string> expected = {"count",
                                               "getStats",
                                               "listLayers",
                                               "getSelectionBounds",
                                               "getSelectionItems",
                                               "selectByQuery",
                                               "clearSelection",
                                               "deleteSelected",
                                               "scaleSelected",
                                               "transformSelected",
                                               "cloneSelectedGrid",
                                               "alignSelected",
                                               "groupSelected",
                                               "ungroupSelected",
                                               "listSpotColors",
                                               "replaceSpotColor",
                                               "setSelectedColor",
                                               "outlineTextSelected",
                                               "addDieCutOffset",
                                               "addRectBorder",
                                               "addPath",
                                               "removeEmptyLayers",
                                               "getArtboards",
                                               "fitArtboardToSelection",
                                               "addArtboard"};
    EXPECT_EQ(names.get<std::vector<std::string>>(), expected);
    // Counted from the end, so the start moves with the total: with 76 names the slice begins at
    // index 67, which is inspectTree.
    const Json tail = value("const k = Object.keys(doc); return k.slice(k.length - 9)");
    EXPECT_EQ(tail.get<std::vector<std::string>>(),
              (std::vector<std::string>{"inspectTree", "analyzeSelection", "insertRelative",
                                        "createClipGroup", "duplicateItems", "addMirrorBleed", "readGradient",
                                        "setItemGradient", "applyPathfinder"}));
}

TEST_F(DocFrame, StatsWithoutDocumentReportNoDocument) {
    DocBridge::instance().closeAllDocuments();
    const Json stats = value("return doc.getStats()");
    // The fallback is true, so a reply without the field fails too and is not taken for "no
    // document".
    EXPECT_EQ(stats.value("hasDocument", true), false);
}

TEST_F(DocFrame, StatsEqualTheReplySnapshot) {
    build().rect(layerGroup(), 0, 10, 10, 0);
    const Json r = eval("return doc.getStats()");
    // This one must stop the test: the lines below index into a const JSON object, where a missing
    // key is undefined behaviour.
    ASSERT_TRUE(r.value("ok", false)) << r.dump();
    EXPECT_EQ(r["value"]["totalPaths"], 1);
    EXPECT_EQ(r["value"]["hasDocument"], true);
    // Compares the script's own answer with the summary that the bridge attaches to the same
    // reply, so that the two counts cannot drift apart.
    EXPECT_EQ(r["value"]["totalPaths"], r["summary"]["totalPaths"]);
}

// A document stays open here, so the document guard is not what refuses. Nothing is selected
// either, which shows that alignSelected reports the missing suite ahead of an empty selection.
TEST_F(DocFrame, MissingSuitesAreInternalErrors) {
    app().faults().withholdSuite("AI Document Suite");
    EXPECT_EQ(error("return doc.count()"), "InternalError: Illustrator AIDocumentSuite unavailable");
    EXPECT_EQ(error("return doc.inspectTree()"),
              "InternalError: Illustrator AIDocumentSuite / AIArtSuite unavailable");
    // Cleared between steps so that each error has exactly one withheld suite behind it. The last
    // fault is left in place, and freshDocument removes it before the next test.
    app().faults().clear();
    app().faults().withholdSuite("AI Layer Suite");
    EXPECT_EQ(error("return doc.listLayers()"), "InternalError: Layer / Art suite unavailable");
    app().faults().clear();
    app().faults().withholdSuite("AI Transform Art Suite");
    EXPECT_EQ(error("return doc.alignSelected('left')"), "InternalError: Transform suite unavailable");
}

TEST_F(DocFrame, ExtraArgumentsChangeNothing) {
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    select({a});
    const Json r =
        value("return [doc.getSelectionBounds().widthMm, doc.getSelectionBounds(1, 'x', {}).widthMm]");
    // The width travels from millimetres to points and back, so it is compared with a tolerance.
    // The two script results come from the same calculation and must be exactly equal.
    EXPECT_NEAR(r[0].get<double>(), 10, 1e-6);
    EXPECT_EQ(r[0], r[1]);
}

} // namespace
} // namespace tesk::doctest
