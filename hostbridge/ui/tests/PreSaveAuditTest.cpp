// The prepress check at a save: live text and rich black found, marked for twelve seconds and
// announced; nothing while switched off; the limits of the walk.
#include "UiFixture.h"

namespace tesk::ui::test {
namespace {

// A text frame 10 mm square with its top at 20 mm. Only the left edge varies, so frames placed
// more than 10 mm apart do not overlap.
json textFrame(double leftMm) {
    return {{"type", "text"},
            {"text", "标题"},
            {"bounds", {leftMm * kPt, 20 * kPt, (leftMm + 10) * kPt, 10 * kPt}}};
}

// Works on its own copy of the path and replaces any fill it had. The ink values run from 0 to 1.
json filled(json path, std::vector<double> cmyk) {
    path["fill"] = {{"cmyk", cmyk}};
    return path;
}

class PreSaveAudit : public UiFixture {
protected:
    // Returns the payload of the newest audit after `afterSeq`, or null if there was none. Callers
    // take latestSeq() before the save, so an earlier audit cannot be mistaken for the new one.
    json lastAudit(std::uint64_t afterSeq) {
        json found = nullptr;
        const json page = poll(afterSeq);
        for (const auto& e : page["events"])
            if (e["event"] == "event.preSaveAudit") found = e["payload"];
        return found;
    }
    void switchOn() { eval("ui.events.configure({preSaveAudit: true});"); }
};

TEST_F(PreSaveAudit, FindsLiveTextAndRichBlackAndMarksThemForTwelveSeconds) {
    // The last two paths do not count either: one is black in RGB, the other has its heavy CMYK
    // black on the stroke and no fill. That leaves two issues, the text frame and the first path.
    openDoc({textFrame(0),
             filled(rectMm(0, 50, 30, 20), {0.8, 0.7, 0.7, 1.0}),      // 320 %, K 100: rich black
             filled(rectMm(40, 50, 70, 20), {0.75, 0.75, 0.75, 0.75}), // exactly 300 %: not
             filled(rectMm(80, 50, 99, 20), {1, 1, 1, 0.5}),           // K not above 50 %: not
             {{"type", "path"}, {"rect", {0, 10, 10, 0}}, {"fill", {{"rgb", {0, 0, 0}}}}},
             {{"type", "path"},
              {"rect", {0, 10, 10, 0}},
              {"fill", "none"},
              {"stroke", {{"cmyk", {1, 1, 1, 1}}}}}});
    std::uint64_t before = latestSeq();
    ASSERT_TRUE(app_->userSave());
    settle();
    EXPECT_TRUE(lastAudit(before).is_null()) << "the audit is off by default";

    switchOn();
    before = latestSeq();
    ASSERT_TRUE(app_->userSave());
    // Polled without settling first: the event is already queued when the save returns.
    const json audit = lastAudit(before);
    ASSERT_TRUE(audit.is_object());
    EXPECT_EQ(audit["issueCount"], 2);
    EXPECT_EQ(audit["issues"][0],
              json({{"kind", "unoutlined_text"},
                    {"label", "未转曲文字"},
                    {"boundsMm", {{"leftMm", 0}, {"topMm", 20}, {"rightMm", 10}, {"bottomMm", 10}}}}));
    // The whole object is compared, so this also pins that a rich black issue carries no bounds,
    // unlike the text issue.
    EXPECT_EQ(audit["issues"][1], json({{"kind", "rich_black"}, {"label", "四色重黑"}}));

    // The marks appear in the drawer calls only after a repaint, so the loop runs first.
    settle();
    std::vector<json> labels;
    for (const json& c : canvas().lastDrawCalls())
        if (c["op"] == "DrawText") labels.push_back(c["text"]);
    EXPECT_EQ(labels, (std::vector<json>{"未转曲文字", "四色重黑"}));
    ASSERT_EQ(result("ui.overlay.list")["layers"][0]["id"], "__tesk_presave");

    advance(11000);
    EXPECT_EQ(result("ui.overlay.list")["layers"].size(), 1u);
    // 11 + 2 = 13 s after the save, which leaves a second past the limit for the timer to fire.
    advance(2000);
    EXPECT_TRUE(result("ui.overlay.list")["layers"].empty()) << "gone at the first tick 12 s after the save";
}

TEST_F(PreSaveAudit, ACleanSaveReportsNothingAndClearsOldMarks) {
    sim::Document& d = openDoc({textFrame(0)});
    switchOn();
    app_->userSave();
    EXPECT_EQ(result("ui.overlay.list")["layers"].size(), 1u);
    // The text frame is the only art, so the last object in document order is the one at fault.
    app_->userEdit("删除", [](sim::Document& doc) { doc.dispose(doc.documentOrder().back()); });
    settle();
    (void)d;
    const std::uint64_t before = latestSeq();
    app_->userSave();
    // A save without findings still sends an event with a count of zero, whereas a save with the
    // audit off sends none.
    EXPECT_EQ(lastAudit(before), json({{"issueCount", 0}, {"issues", json::array()}}));
    EXPECT_TRUE(result("ui.overlay.list")["layers"].empty());
    // Switching the audit off also removes its marks at once.
    app_->userEdit("加字", [](sim::Document& doc) {
        sim::Id id = 0;
        doc.newArt(sdk::art_type::text_frame, sdk::paint_order::above_all, 0, &id);
        doc.setBaseRect(id, {0, 10, 10, 0});
    });
    app_->userSave();
    EXPECT_EQ(result("ui.overlay.list")["layers"].size(), 1u);
    eval("ui.events.configure({preSaveAudit: false});");
    // Neither the clock nor the loop is moved between the switch and this check.
    EXPECT_TRUE(result("ui.overlay.list")["layers"].empty());
}

// Each kind has its own limit: 25 frames are cut to 20 and 20 paths to 15, which makes 35 issues.
TEST_F(PreSaveAudit, LooksAtTwentyFramesAndFifteenRichBlackPaths) {
    std::vector<json> art;
    for (int i = 0; i < 25; ++i)
        art.push_back(textFrame(i * 11));
    for (int i = 0; i < 20; ++i)
        art.push_back(filled(rectMm(i, 100, i + 1, 99), {1, 1, 1, 1}));
    openDoc(art);
    switchOn();
    const std::uint64_t before = latestSeq();
    app_->userSave();
    const json audit = lastAudit(before);
    EXPECT_EQ(audit["issueCount"], 35);
    int text = 0, black = 0;
    // The conditional picks which of the two counters is incremented; anything that is not text
    // counts as black.
    for (const auto& i : audit["issues"])
        (i["kind"] == "unoutlined_text" ? text : black)++;
    EXPECT_EQ(text, 20);
    EXPECT_EQ(black, 15);
    EXPECT_EQ(result("ui.overlay.list")["layers"][0]["count"], 35) << "one mark per issue";
}

} // namespace
} // namespace tesk::ui::test
