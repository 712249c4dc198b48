// doc.manageArtboards through the real pipe: every action, its options and errors, read back
// from the simulated document; one undo step for all of them.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

// Runs doc.manageArtboards scripts against the simulated document and compares both the returned
// JSON and the document state behind it. A test first lays out artboards or selects art, then
// calls the script through manage or manageError, which build the source text and hand it to the
// harness. Rectangles are left, top, right, bottom in points with y growing upwards, while script
// options are in millimetres, so expectations convert with kPt. Artboards are addressed by
// position, so a step that adds or removes one changes what later indices mean.
class Artboards : public DocTest {
protected:
    // Artboards of the given heights in points, each 100 pt wide, side by side.
    void boards(const std::vector<double>& heights) {
        // The document already has one artboard, so the first height replaces that one and the
        // rest are appended; the list then holds exactly the given heights. With {100, 300}, B1 is
        // {0, 100, 100, 0} and B2 is {200, 300, 300, 0}. ASSERT_EQ needs a function returning
        // void, which is why nothing is returned here.
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const double x = static_cast<double>(i) * 200;
            std::int32_t added = 0;
            const sim::Artboard b{"B" + std::to_string(i + 1), {x, heights[i], x + 100, 0}};
            if (i == 0)
                ASSERT_EQ(doc().setArtboard(0, b), 0);
            else
                ASSERT_EQ(doc().addArtboard(b, &added), 0);
        }
    }
    const std::vector<sim::Artboard>& list() { return doc().state().artboards; }
    // The action is dumped as a JSON string and so arrives quoted, but opts is pasted in as script
    // source. That lets a test pass things JSON can't hold, such as NaN or undefined.
    Json manage(const std::string& action, const std::string& opts = "undefined") {
        return value("return doc.manageArtboards(" + Json(action).dump() + ", " + opts + ")");
    }
    std::string manageError(const std::string& action, const std::string& opts = "undefined") {
        return error("return doc.manageArtboards(" + Json(action).dump() + ", " + opts + ")");
    }
};

TEST_F(Artboards, SetActiveTakesAnyCaseAndChecksTheIndex) {
    boards({100, 100, 100});
    // 1.9 is cut to 1, not rounded to 2.
    EXPECT_EQ(manage("SETACTIVE", "{index: 1.9}")["activeIndex"], 1);
    EXPECT_EQ(doc().state().activeArtboard, 1);
    EXPECT_EQ(manage("setActive")["activeIndex"], 0) << "no options: artboard 0";
    EXPECT_EQ(doc().state().activeArtboard, 0);
    EXPECT_EQ(manage("setactive", "{index: '2'}")["activeIndex"], 2);
    // 4294967297 is 2^32 + 1, so its low 32 bits leave 1, a valid index.
    EXPECT_EQ(manage("setActive", "{index: 4294967297}")["activeIndex"], 1) << "ToInt32 wraps around";
    for (const char* bad : {"{index: -1}", "{index: 3}"})
        EXPECT_EQ(manageError("setActive", bad), "Error: 画板索引越界") << bad;
    // Case is ignored but blanks are not trimmed, so a leading space makes the action unknown.
    EXPECT_EQ(manageError(" setActive"), "Error: 不支持的 manageArtboards 动作，可选: "
                                         "setActive|update|delete|createFromSelection|arrangeGrid");
    // A missing action is a TypeError about the call itself, unlike an unknown action, which lists
    // the choices.
    EXPECT_EQ(error("return doc.manageArtboards()"),
              "TypeError: manageArtboards(action, opts?) requires action string");
    EXPECT_EQ(value("return doc.manageArtboards.length"), 2);
}

TEST_F(Artboards, UpdateRenamesMovesAndResizes) {
    boards({100, 100});
    const Json renamed = manage("update", "{index: 0, name: 'Cover'}");
    EXPECT_EQ(list()[0].name, "Cover");
    EXPECT_DOUBLE_EQ(renamed["widthMm"].get<double>(), 100 / kPt);
    EXPECT_DOUBLE_EQ(renamed["heightMm"].get<double>(), 100 / kPt);
    // Top is 20 mm and height 50 mm, so the bottom lands at 20 - 50 = -30 mm, or -85.04 pt; the
    // right edge is 10 + 100 = 110 mm, or 311.81 pt.
    manage("update", "{index: 1, leftMm: 10, topMm: 20, widthMm: 100, heightMm: 50}");
    const sim::RealRect r = list()[1].rect;
    EXPECT_NEAR(r.left, 28.3464567, 1e-9);
    EXPECT_NEAR(r.top, 56.6929134, 1e-7);
    EXPECT_NEAR(r.right, 311.8110237, 1e-7);
    EXPECT_NEAR(r.bottom, -85.0393701, 1e-7);
    const Json thin = manage("update", "{index: 1, widthMm: 0, heightMm: NaN}");
    EXPECT_NEAR(thin["widthMm"].get<double>(), 1 / kPt, 1e-12) << "at least one point";
    EXPECT_NEAR(thin["heightMm"].get<double>(), 100, 1e-9) << "a present, non-finite size is 100 mm";
    EXPECT_EQ(manageError("update", "{index: 2}"), "Error: 画板索引越界");
    // The index is valid here, so the error comes from the host call, and the old name must
    // survive it.
    app().faults().failEntry("AI Artboard Suite", 6);
    EXPECT_EQ(manageError("update", "{index: 0, name: 'X'}"), "Error: 更新画板失败");
    EXPECT_EQ(list()[0].name, "Cover");
}

TEST_F(Artboards, DeleteGoesFromTheLargestIndexAndKeepsOne) {
    boards({100, 110, 120, 130});
    // The repeated 2 counts once, and 7 and -1 are out of range and ignored. Removing 2 before 0
    // leaves B2 and B4; in rising order, removing 0 would shift B4 into place 2 and leave B2 and
    // B3.
    EXPECT_EQ(manage("delete", "{indices: [2, 0, 2, 7, -1, 'x']}")["deletedCount"], 2);
    ASSERT_EQ(list().size(), 2u);
    EXPECT_EQ(list()[0].name, "B2");
    EXPECT_EQ(list()[1].name, "B4");
    // Two artboards are left, so 2 is out of range, 1 goes, and 0 is then the last one and stays:
    // one deleted.
    EXPECT_EQ(manage("delete", "{indices: [0, 1, 2]}")["deletedCount"], 1);
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(list()[0].name, "B2");
    EXPECT_EQ(manage("delete", "{index: 0}")["deletedCount"], 0) << "the last artboard stays";
    EXPECT_EQ(manage("delete")["deletedCount"], 0);
}

TEST_F(Artboards, DeleteOfAHugeSparseArrayEndsWithTheScriptsTimeOut) {
    boards({100, 100});
    EvalOptions o;
    o.timeoutMs = 300;
    const Json r =
        eval("const a = []; a[2147483646] = 1; return doc.manageArtboards('delete', {indices: a})", o);
    // The default of true makes a reply without an ok field fail the test.
    EXPECT_FALSE(r.value("ok", true)) << r.dump();
    EXPECT_EQ(list().size(), 2u) << "rolled back";
}

TEST_F(Artboards, CreateFromSelectionNumbersByPosition) {
    const Id a = build().rect(layerGroup(), 0, 50, 10, 40);
    // The empty group has no area to frame. It gets no artboard but still uses up number 2, so the
    // names run 1, 3.
    const Id empty = build().group(layerGroup());
    const Id c = build().rect(layerGroup(), 100, 50, 130, 0);
    select({a, empty, c});
    EXPECT_EQ(manage("createFromSelection", "{marginMm: 1}")["createdCount"], 2);
    ASSERT_EQ(list().size(), 3u);
    EXPECT_EQ(list()[1].name, "Artboard 1");
    EXPECT_EQ(list()[2].name, "Artboard 3");
    EXPECT_NEAR(list()[1].rect.left, -1 * kPt, 1e-9);
    EXPECT_NEAR(list()[1].rect.top, 51 * kPt, 1e-9);
    EXPECT_NEAR(list()[2].rect.right, 131 * kPt, 1e-9);
    EXPECT_NEAR(list()[2].rect.bottom, -1 * kPt, 1e-9);
    // The selection is still in place, so two more artboards follow the three there are, the first
    // at index 3.
    EXPECT_EQ(manage("createfromselection", "{prefix: 'P-'}")["createdCount"], 2);
    EXPECT_EQ(list()[3].name, "P-1");
    app().userSelect({});
    EXPECT_EQ(manage("createFromSelection")["createdCount"], 0);
}

// A negative margin that shrinks an object's rectangle past its middle leaves no artboard; the
// host would take the inside-out rectangle as a large artboard round the object.
TEST_F(Artboards, CreateFromSelectionRefusesAShrinkPastAnObjectsMiddle) {
    const Id wide = build().rect(layerGroup(), 0, 50, 100, 40);    // 100 x 10 mm
    const Id small = build().rect(layerGroup(), 200, 50, 204, 46); // 4 x 4 mm
    select({wide, small});
    const Json before = contentDump();
    // At -2 the 4 mm object shrinks to 4 - 2 * 2 = 0 mm and at -3 to -2 mm, while the wide one
    // still has area. At -60 the wide one turns inside out too.
    for (const char* margin : {"-2", "-3", "-60"}) {
        EXPECT_EQ(manageError("createFromSelection", std::string("{marginMm: ") + margin + "}"),
                  "Error: 负边距过大：内缩后画板没有面积，请减小内缩的边距。")
            << margin;
        EXPECT_EQ(contentDump(), before) << "the artboard made for the wide object is rolled back too";
    }
    // Here 4 - 2 * 1.5 leaves 1 mm, from 201.5 to 202.5, which is enough.
    EXPECT_EQ(manage("createFromSelection", "{marginMm: -1.5}")["createdCount"], 2);
    ASSERT_EQ(list().size(), 3u);
    EXPECT_NEAR(list()[2].rect.left, 201.5 * kPt, 1e-9);
    EXPECT_NEAR(list()[2].rect.right, 202.5 * kPt, 1e-9);
}

// An artboard the host refuses fails the run and leaves the document as it was, instead of a
// smaller count that reads as done.
TEST_F(Artboards, CreateFromSelectionFailsWhenAnArtboardIsRefused) {
    const Id a = build().rect(layerGroup(), 0, 50, 10, 40);
    const Id b = build().rect(layerGroup(), 20, 50, 30, 40);
    const Id c = build().rect(layerGroup(), 40, 50, 50, 40);
    const Id huge = build().rect(layerGroup(), 0, 6000, 6000, 0); // over 5779 mm a side
    struct Case {
        std::int32_t boardsBefore;
        std::vector<Id> selected;
        int refused; // position in the selection, which follows the stacking order
    };
    // In the first case the third object measures 6000 + 2 = 6002 mm with its margin, over the
    // side limit. In the second, a takes the 1000th place and b would be the 1001st, so position 2
    // is refused.
    for (const Case& k : {Case{1, {a, b, huge}, 3}, Case{999, {a, b, c}, 2}}) {
        while (static_cast<std::int32_t>(list().size()) < k.boardsBefore) {
            std::int32_t added = 0;
            ASSERT_EQ(doc().addArtboard({"X", {0, 10, 10, 0}}, &added), 0);
        }
        select(k.selected);
        // Taken after the filler artboards are added, so the comparison covers just what the
        // script did.
        const Json before = contentDump();
        EXPECT_EQ(manageError("createFromSelection", "{marginMm: 1}"),
                  "Error: 第 " + std::to_string(k.refused) +
                      " 个选中对象的画板新建失败：一个文档最多 1000 个画板，每边最长 5779 "
                      "mm。请减少选中对象或减小边距后重试。")
            << k.boardsBefore;
        EXPECT_EQ(contentDump(), before) << "the artboards made before the refused one are rolled back";
    }
}

TEST_F(Artboards, ArrangeGridAlignsTheTopsOfARow) {
    boards({100, 300, 50});
    // The default gap is 20 mm. B1 keeps its place, B2 moves beside it with its top at 100, and B3
    // opens a second row below the tallest of the first, B2 at 300 pt.
    EXPECT_EQ(manage("arrangeGrid", "{cols: 2}")["arrangedCount"], 3);
    const double gap = 20 * kPt;
    EXPECT_DOUBLE_EQ(list()[0].rect.left, 0);
    EXPECT_DOUBLE_EQ(list()[0].rect.top, 100);
    EXPECT_DOUBLE_EQ(list()[1].rect.left, 100 + gap);
    EXPECT_DOUBLE_EQ(list()[1].rect.top, 100);
    EXPECT_DOUBLE_EQ(list()[2].rect.left, 0);
    EXPECT_DOUBLE_EQ(list()[2].rect.top, 100 - (gap + 300));
    EXPECT_DOUBLE_EQ(list()[2].rect.bottom, 100 - (gap + 300) - 50);
    // Zero columns counts as one. With no vertical gap the tops are 100, then 100 - 100 = 0, then
    // 0 - 300 = -300.
    manage("arrangegrid", "{cols: 0, gapYmm: 0}");
    EXPECT_DOUBLE_EQ(list()[1].rect.left, 0) << "every artboard in a row of its own";
    EXPECT_DOUBLE_EQ(list()[1].rect.top, 0);
    EXPECT_DOUBLE_EQ(list()[2].rect.top, -300);
}

TEST_F(Artboards, AllActionsOfAScriptAreOneUndoStep) {
    boards({100, 200, 300});
    select({build().rect(layerGroup(), 0, 10, 10, 0)});
    const Json before = contentDump();
    // Read after the setup, so the difference of one belongs to the script alone.
    const std::size_t depth = doc().undoStack().size();
    value("doc.manageArtboards('setActive', {index: 2});"
          "doc.manageArtboards('update', {index: 0, name: 'N', widthMm: 5});"
          "doc.manageArtboards('delete', {indices: [1]});"
          "doc.manageArtboards('createFromSelection');"
          "doc.manageArtboards('arrangeGrid', {cols: 1}); return 0");
    ASSERT_EQ(doc().undoStack().size(), depth + 1);
    // Without this, a script that changed nothing would also pass the comparison after the undo.
    EXPECT_NE(contentDump(), before);
    EXPECT_EQ(DocBridge::instance().request("runtime.undo", Json::object())["result"]["ok"], true);
    EXPECT_EQ(contentDump(), before);
}

} // namespace
} // namespace tesk::doctest
