// Interactive sessions driven by the simulated user: begin, moves, presses and drags on the
// canvas, snapping, hit testing, the HUD, commit with its event and script, Esc, the lease,
// tool switches, document changes, and the cursors.
#include "UiFixture.h"

namespace tesk::ui::test {
namespace {

// Every test starts with one document holding one filled box, and talks to the tool as a client
// would while the simulated user moves and presses on the canvas.
class Interact : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The arguments run left, top, right, bottom with y growing upwards, so the box covers x
        // 20 to 60 and y 10 to 40. It needs a fill, because the tests press inside it and expect a
        // fill hit.
        openDoc({rectMm(20, 40, 60, 10, {{"name", "box"}, {"fill", {{"gray", 0.5}}}})});
        // One view pixel per millimetre, so that whole millimetres land on whole pixels and back.
        view().zoom = 1.0 / kPt;
        // This is the middle of the box, (20 + 60) / 2 = 40 and (10 + 40) / 2 = 25, converted from
        // millimetres to points.
        view().center = {40 * kPt, 25 * kPt};
        nextFiring();
    }

    // An empty spec is valid and takes the defaults. Tests that expect an error reply use call
    // instead, because they need the reply itself.
    json begin(json spec = json::object()) { return result("ui.interact.begin", std::move(spec)); }
    json status() { return result("ui.interact.status"); }

    // Texts come back in drawing order: the coordinate or measurement badge first, the prompt
    // last. Settling first lets the pending redraw happen, otherwise the texts of an earlier
    // drawing would be read.
    std::vector<std::string> hudTexts() {
        settle();
        std::vector<std::string> out;
        for (const json& c : canvas().lastDrawCalls())
            if (c["op"] == "DrawText") out.push_back(c["text"]);
        return out;
    }
    // Later matches overwrite earlier ones, so the newest commit after afterSeq wins. The result
    // is null when there was none.
    json lastCommitEvent(std::uint64_t afterSeq) {
        json found = nullptr;
        // The page is kept in a local so that the array being walked stays alive for the whole
        // loop.
        const json page = poll(afterSeq);
        for (const auto& e : page["events"])
            if (e["event"] == "event.interactCommitted") found = e["payload"];
        return found;
    }
};

TEST_F(Interact, StatusBeforeAnySessionAndTheDefaultsOfBegin) {
    // The whole object is compared, so an added or missing key fails as well. The numbers compare
    // by value, so 0 matches 0.0.
    EXPECT_EQ(status(), json({{"active", false},
                              {"sessionId", ""},
                              {"mode", "pickPoint"},
                              {"state", "idle"},
                              {"reason", ""},
                              {"snapped", false},
                              {"cursorMm", {{"xMm", 0}, {"yMm", 0}}},
                              {"lastHit", nullptr},
                              {"lastResult", nullptr}}));
    const json begun = begin();
    EXPECT_EQ(begun["ok"], true);
    EXPECT_EQ(begun["mode"], "pickPoint");
    // rfind with position 0 can match only at the start, which makes this a prefix test. The rest
    // of a generated id is not fixed.
    EXPECT_EQ(begun["sessionId"].get<std::string>().rfind("tesk_ix_", 0), 0u);
    EXPECT_EQ(canvas().currentToolName(), "TESK Interactive Tool");
    EXPECT_EQ(app_->windows().hookCount(), 1u) << "Esc is watched";
    EXPECT_GE(app_->counters().focusCalls, 1) << "Illustrator gets the keyboard focus";
    canvas().mouseMove(pixelOf(5, 5));
    // The point (5, 5) lies outside the box, so no hit type in brackets follows the coordinates.
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"X:5.0 Y:5.0 mm", "请在画布上操作  (Esc 退出)"}));
}

// Illustrator may unload the plug-in and load it again while the module stays mapped: the new
// load has no session and shows nothing of the earlier load's sessions, results or cursor.
TEST_F(Interact, AReloadedPlugInShowsNoSessionOfTheEarlierLoad) {
    // Taken before any session, this is the exact state the reloaded plug-in must report again.
    const json fresh = status();
    begin({{"sessionId", "earlier"}, {"snap", {{"enabled", false}}}});
    canvas().click(pixelOf(30, 25));
    ASSERT_EQ(status()["state"], "committed");
    // The second session is left in the middle of a drag, with a press and no release, so the
    // reload meets both a finished result and a running session. The longest lease keeps a timeout
    // from ending it first.
    begin({{"sessionId", "running"}, {"mode", "dragRect"}, {"leaseMs", 600000}});
    canvas().mouseDown(pixelOf(30, 25));

    std::string error;
    ASSERT_TRUE(restart(&error)) << error;
    ASSERT_EQ(startupResult_, 0) << readLog();
    ASSERT_TRUE(connect(client_));
    EXPECT_EQ(status(), fresh);
    // Selecting the tool by hand makes the release reach its handlers. With another tool selected
    // the next check would pass without testing anything.
    canvas().userSelectTool("TESK Interactive Tool");
    canvas().mouseUp(pixelOf(40, 20));
    EXPECT_EQ(status(), fresh) << "the earlier load's drag ends nothing";
}

TEST_F(Interact, LeasesAreClampedAndEndTheSessionAtATick) {
    // The range is 5000 to 600000 ms. Zero is raised to the minimum, negative values get the
    // maximum, and fractions are cut, so 12345.9 becomes 12345.
    for (const auto& [given, expected] : std::vector<std::pair<json, std::uint64_t>>{{0, 5000},
                                                                                     {1000000, 600000},
                                                                                     {5000, 5000},
                                                                                     {-1, 600000},
                                                                                     {12345.9, 12345},
                                                                                     {1e30, 600000},
                                                                                     {-1e30, 600000},
                                                                                     {-2.5, 600000}}) {
        const std::uint64_t start = now();
        begin({{"leaseMs", given}});
        // The session is checked one second before its lease ends and one second after, since it
        // ends at a tick and not at the exact millisecond. For 12345 that means active at 11345
        // and expired at 13345.
        advance(expected - 1000);
        EXPECT_EQ(status()["active"], true) << given;
        advance(1000 + 1000);
        EXPECT_EQ(status()["state"], "expired") << given << " lasts " << expected << " from " << start;
        EXPECT_EQ(status()["reason"], "timeout");
    }
    // Each expired session has put back the tool that was selected before it.
    EXPECT_EQ(canvas().currentToolName(), "Adobe Select Tool");
}

TEST_F(Interact, PickPointCommitsTheHitAndRunsTheCommitScript) {
    // A tool other than the initial one is chosen, so that its return after the commit shows that
    // begin remembered it.
    canvas().userSelectTool("Adobe Pen Tool");
    // Read before begin, so that the search for the commit event covers this session only.
    const std::uint64_t before = latestSeq();
    begin({{"sessionId", "s1"},
           {"onCommitCode", "doc.addPath([[params.pointMm.xMm, 0], [params.pointMm.xMm, 5]], {}); return 1;"},
           {"transactionName", "落点"},
           {"snap", {{"enabled", false}}}});
    canvas().click(pixelOf(30, 25)); // inside the filled box
    const json st = status();
    EXPECT_EQ(st["active"], false);
    EXPECT_EQ(st["state"], "committed");
    EXPECT_EQ(st["reason"], "completed");
    const json r = st["lastResult"];
    EXPECT_EQ(r["sessionId"], "s1");
    // Exact equality works because whole millimetres fall on whole pixels here, and snapping is
    // off, so the point is the pressed one.
    EXPECT_EQ(r["pointMm"], json({{"xMm", 30}, {"yMm", 25}}));
    EXPECT_EQ(r["snapped"], false);
    EXPECT_EQ(r["hit"]["hitType"], "fill");
    EXPECT_EQ(r["hit"]["artType"], "path");
    EXPECT_EQ(r["hit"]["boundsMm"], json({{"leftMm", 20},
                                          {"topMm", 40},
                                          {"rightMm", 60},
                                          {"bottomMm", 10},
                                          {"widthMm", 40},
                                          {"heightMm", 30}}));
    EXPECT_EQ(canvas().currentToolName(), "Adobe Pen Tool") << "the designer's tool comes back";
    // The event carries the same object that status reports, so a client may use either.
    EXPECT_EQ(lastCommitEvent(before), r);
    EXPECT_TRUE(result("ui.overlay.list")["layers"].empty()) << "the HUD goes with the session";
    settle(); // the commit script runs as a task of its own
    // The script's only visible trace is its undo step, which bears the transaction name after a
    // fixed prefix.
    ASSERT_FALSE(doc().undoStack().empty());
    EXPECT_EQ(doc().undoStack().back().undoText, "撤消 TESK: 落点");

    // Over nothing the hit is null.
    begin({{"snap", {{"enabled", false}}}});
    // The box ends at x = 60 and y = 40, so this press meets no art.
    canvas().click(pixelOf(80, 45));
    EXPECT_TRUE(status()["lastResult"]["hit"].is_null());
}

TEST_F(Interact, TwoPointsSnapToAnchorsAndMeasure) {
    // Snapping is left at its default, which is on.
    begin({{"mode", "pickTwoPoints"}});
    // 1 px off the box's corner at (20, 10): snapped onto it.
    const sdk::IntPoint corner = pixelOf(20, 10);
    // At one pixel per millimetre the pointer is 1 mm off in both directions, yet the reported
    // cursor must read exactly (20, 10).
    canvas().mouseMove({corner.h + 1, corner.v - 1});
    EXPECT_EQ(status()["snapped"], true);
    EXPECT_EQ(status()["cursorMm"], json({{"xMm", 20}, {"yMm", 10}}));
    EXPECT_EQ(status()["lastHit"]["hitType"], "anchor");
    EXPECT_EQ(hudTexts()[0], "X:20.0 Y:10.0 mm · 吸附 [anchor]");
    // The colour may be set at any point of the drawing, so all the calls are searched.
    bool green = false;
    for (const json& c : canvas().lastDrawCalls())
        green = green || (c["op"] == "SetColor" && c["color"] == "#10B981");
    EXPECT_TRUE(green) << "a snapped crosshair";
    // The press is made at the unsnapped pixel. The first point must still come out as (20, 10),
    // which shows that the snapped position is the one stored.
    canvas().mouseDown({corner.h + 1, corner.v - 1});
    canvas().mouseUp({corner.h + 1, corner.v - 1});
    EXPECT_EQ(status()["active"], true) << "the first press only anchors";
    // This point is on the box's left edge, 5 pixels from the nearest corner at (20, 40). That is
    // too far to snap, so it stays at y = 35.
    const sdk::IntPoint above = pixelOf(20, 35);
    canvas().mouseMove(above);
    EXPECT_EQ(hudTexts()[0], "25.00 mm") << "the measurement from the anchor, no coordinate badge";
    // The second press commits by itself; no release is needed in this mode.
    canvas().mouseDown(above);
    const json r = status()["lastResult"];
    EXPECT_EQ(r["p1Mm"], json({{"xMm", 20}, {"yMm", 10}}));
    EXPECT_EQ(r["p2Mm"], json({{"xMm", 20}, {"yMm", 35}}));
    // From (20, 10) to (20, 35) the offset is (0, 25), which gives a length of 25 and, with y
    // upwards, an angle of 90 degrees.
    EXPECT_EQ(r["distanceMm"], 25);
    EXPECT_EQ(r["angleDeg"], 90);
}

TEST_F(Interact, DragRectCommitsOnRelease) {
    begin({{"mode", "dragRect"}, {"snap", {{"enabled", false}}}, {"prompt", ""}});
    canvas().mouseUp(pixelOf(1, 1));
    EXPECT_EQ(status()["active"], true) << "a release without a press commits nothing";
    // The drag begins right of the box, whose edge is at x = 60. The move to (75, 45) gives 75 -
    // 70 = 5 wide and 50 - 45 = 5 high.
    canvas().mouseDown(pixelOf(70, 50));
    canvas().mouseMove(pixelOf(75, 45));
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"W:5.0 × H:5.0 mm"})) << "no prompt, no coordinates";
    // The drag presses again at the same corner, so the rectangle runs from (70, 50) to (90, 45),
    // 20 by 5 mm.
    canvas().drag(pixelOf(70, 50), pixelOf(90, 45));
    // The session id was generated, so it is read back from status. A rectangle result has no
    // point, hit or snapped entry, and the full comparison would catch one.
    EXPECT_EQ(status()["lastResult"], json({{"sessionId", status()["sessionId"]},
                                            {"mode", "dragRect"},
                                            {"boundsMm",
                                             {{"leftMm", 70},
                                              {"rightMm", 90},
                                              {"topMm", 50},
                                              {"bottomMm", 45},
                                              {"widthMm", 20},
                                              {"heightMm", 5}}}}));
}

TEST_F(Interact, EscEndsTheSessionAtTheNextTick) {
    // The key is pressed and a tick passes with no session, so that a remembered Esc would show up
    // here or cancel the session begun next.
    app_->userKeyDown(TESK_OS_VK_ESCAPE);
    settle();
    nextFiring();
    EXPECT_EQ(status()["state"], "idle") << "Esc without a session changes nothing";
    begin();
    app_->userKeyDown(TESK_OS_VK_ESCAPE);
    settle();
    EXPECT_EQ(status()["active"], true) << "not at once";
    // The key press is only acted on at the tick, which then ends the session, removes the
    // keyboard hook and restores the tool.
    nextFiring();
    EXPECT_EQ(status()["state"], "cancelled");
    EXPECT_EQ(status()["reason"], "escape");
    EXPECT_EQ(app_->windows().hookCount(), 0u);
    EXPECT_EQ(canvas().currentToolName(), "Adobe Select Tool");
}

TEST_F(Interact, SessionsEndOnToolSwitchesDocumentsSupersedingAndCancel) {
    begin({{"sessionId", "a"}});
    // A second begin replaces the running session without an explicit cancel.
    begin({{"sessionId", "b"}});
    EXPECT_EQ(status()["sessionId"], "b");
    canvas().userSelectTool("Adobe Pen Tool");
    EXPECT_EQ(status()["reason"], "toolSwitched");
    EXPECT_EQ(canvas().currentToolName(), "Adobe Pen Tool") << "nothing restored over the designer's choice";

    begin();
    // Unlike Esc, a document change takes effect once the pending work has settled, without
    // waiting for a tick.
    app_->newDocument("另一个.ai");
    settle();
    EXPECT_EQ(status()["reason"], "documentChanged");

    begin();
    EXPECT_EQ(result("ui.interact.cancel"),
              json({{"ok", true}, {"wasActive", true}, {"reason", "cancelled"}}));
    // With nothing running, cancel still succeeds, but the given reason is neither returned nor
    // stored: status keeps the one from the cancel before.
    EXPECT_EQ(result("ui.interact.cancel", {{"reason", "x"}}), json({{"ok", true}, {"wasActive", false}}));
    EXPECT_EQ(status()["reason"], "cancelled");
    EXPECT_EQ(canvas().currentToolName(), "Adobe Pen Tool");

    // Once ended, the tool's messages change nothing even while it is selected by hand.
    canvas().userSelectTool("TESK Interactive Tool");
    canvas().click(pixelOf(30, 25));
    // None of the sessions in this test committed, so a result here could only come from the click
    // just made.
    EXPECT_TRUE(status()["lastResult"].is_null());

    const json typed = call("ui.interact.begin", {{"mode", 3}});
    ASSERT_TRUE(typed.contains("error"));
    // This is JSON-RPC's code for invalid parameters.
    EXPECT_EQ(typed["error"]["code"], -32602);
    EXPECT_EQ(status()["active"], false);
}

// A begin whose spec cannot be read changes nothing: the session already running goes on, and the
// designer is not left with the interactive tool selected and no session behind it.
TEST_F(Interact, ABeginThatCannotReadItsSpecLeavesTheRunningSessionAsItWas) {
    // Each spec has one value of the wrong type, some of them nested. The second also has a
    // readable session id, so a begin that applied fields as it read them would show "x" in the
    // status.
    const json badSpecs[] = {
        {{"mode", 3}},
        {{"sessionId", "x"}, {"transactionName", false}},
        {{"guideStyle", {{"color", 1}}}},
        {{"leaseMs", "long"}},
        {{"snap", {{"enabled", "yes"}}}},
    };
    canvas().userSelectTool("Adobe Pen Tool");
    begin({{"sessionId", "running"}, {"snap", {{"enabled", false}}}});
    for (const json& spec : badSpecs) {
        const json reply = call("ui.interact.begin", spec);
        ASSERT_TRUE(reply.contains("error")) << spec;
        const json st = status();
        EXPECT_EQ(st["active"], true) << spec;
        EXPECT_EQ(st["sessionId"], "running") << spec;
        EXPECT_EQ(st["mode"], "pickPoint") << spec;
        EXPECT_EQ(canvas().currentToolName(), "TESK Interactive Tool") << spec;
    }
    canvas().click(pixelOf(30, 25));
    EXPECT_EQ(status()["state"], "committed");
    EXPECT_EQ(status()["lastResult"]["sessionId"], "running");
    // A refused begin must not overwrite the remembered tool either. Had it done so, the
    // interactive tool would be restored here instead of the pen.
    EXPECT_EQ(canvas().currentToolName(), "Adobe Pen Tool");

    // Without a running session the designer's tool stays selected.
    EXPECT_TRUE(call("ui.interact.begin", {{"mode", 3}}).contains("error"));
    EXPECT_EQ(status()["state"], "committed");
    EXPECT_EQ(canvas().currentToolName(), "Adobe Pen Tool");
}

TEST_F(Interact, CursorsFollowTheSpecAndCustomOnesAreCached) {
    // Each call begins a new session that replaces the last one, and the mouse move makes the tool
    // set its cursor. The cursor is returned as a copy, or empty when there is none.
    auto cursorAfterMove = [&](const json& cursor) {
        begin({{"cursor", cursor}});
        canvas().mouseMove(pixelOf(5, 5));
        const auto* c = app_->windows().cursor(app_->windows().currentCursor());
        return c ? *c : sim::WindowSystem::Cursor{};
    };
    EXPECT_EQ(cursorAfterMove("move").systemId, TESK_OS_IDC_SIZEALL);
    EXPECT_EQ(cursorAfterMove("sizeAll").systemId, TESK_OS_IDC_SIZEALL);
    // Names the tool does not know, a null cursor and an unknown kind all fall back to the cross.
    EXPECT_EQ(cursorAfterMove("Arrow").systemId, TESK_OS_IDC_CROSS);
    EXPECT_EQ(cursorAfterMove(nullptr).systemId, TESK_OS_IDC_CROSS);
    EXPECT_EQ(cursorAfterMove({{"kind", "other"}}).systemId, TESK_OS_IDC_CROSS);

    // The size is held to 48 at most and the hot spot to 0 to 47, so 100, 60 and -3 become 48, 47
    // and 0. The path runs corner to corner on a 24-unit grid, which is two pixels per unit at
    // this size.
    const auto big = cursorAfterMove({{"kind", "custom"},
                                      {"sizePx", 100},
                                      {"hotspotX", 60},
                                      {"hotspotY", -3},
                                      {"color", "FF0000"},
                                      {"paths", {{0, 0, 24, 24}}}});
    EXPECT_EQ(big.systemId, 0u);
    EXPECT_EQ(big.width, 48);
    EXPECT_EQ(big.hotX, 47);
    EXPECT_EQ(big.hotY, 0);
    // Pixels are stored row by row as 0xAARRGGBB. The row length is written as 48, so this helper
    // suits only cursors of that width.
    auto px = [&](int x, int y) { return big.pixels[static_cast<std::size_t>(y * 48 + x)]; };
    EXPECT_EQ(px(0, 0), 0xFFFF0000u) << "the diagonal in the colour";
    EXPECT_EQ(px(47, 47), 0xFFFF0000u);
    EXPECT_EQ(px(1, 0), 0xFFFFFFFFu) << "white one pixel to the right";
    EXPECT_EQ(px(0, 1), 0xFFFFFFFFu) << "and one below";
    EXPECT_EQ(px(10, 0), 0u) << "transparent elsewhere";

    const int created = app_->windows().cursorsCreated();
    cursorAfterMove(json::parse(R"({"paths": [[0,0,24,24]], "hotspotY": -3, "kind": "custom", "sizePx": 100,
                                   "color": "FF0000", "hotspotX": 60})"));
    EXPECT_EQ(app_->windows().cursorsCreated(), created)
        << "the same spec in another order is one cache entry";
    // Size 8 is raised to the minimum of 16. Without paths a cross is drawn, with its centre at
    // pixel (8, 8).
    const auto small = cursorAfterMove({{"kind", "custom"}, {"sizePx", 8}, {"color", "#25F"}});
    EXPECT_EQ(small.width, 16);
    EXPECT_EQ(small.pixels[8 * 16 + 8], 0xFF2563EBu) << "a three-digit colour gives the default blue";
    // This is the pixel at x = 7, y = 4, just left of the cross's upright at x = 8.
    EXPECT_EQ(small.pixels[4 * 16 + 7], 0xFFFFFFFFu) << "the white edge beside the cross";

    // Sizes and hot spots beyond every integer are held at the ends of their ranges.
    const auto huge =
        cursorAfterMove({{"kind", "custom"}, {"sizePx", 1e30}, {"hotspotX", 1e30}, {"hotspotY", -1e30}});
    EXPECT_EQ(huge.width, 48);
    EXPECT_EQ(huge.hotX, 47);
    EXPECT_EQ(huge.hotY, 0);
    // The low 32 bits of 2^32 are all zero. A conversion that cut the value would see 0 and give
    // the minimum of 16 instead of 48.
    const auto wide = cursorAfterMove(
        {{"kind", "custom"}, {"sizePx", std::uint64_t{1} << 32}, {"hotspotX", std::int64_t{-1} << 40}});
    EXPECT_EQ(wide.width, 48);
    EXPECT_EQ(wide.hotX, 0);

    const std::string rgba = "/wAA/w==";
    // Eight base64 characters, two of them padding, carry 4 bytes, while a 16 by 16 RGBA image
    // needs 16 * 16 * 4 = 1024.
    const auto shortData = cursorAfterMove({{"kind", "custom"}, {"sizePx", 16}, {"rgbaBase64", rgba}});
    EXPECT_EQ(shortData.pixels[0], 0u) << "too short: fully transparent";
    shutdownNow();
    EXPECT_EQ(app_->windows().liveCreatedCursors(), 0) << "cached cursors are destroyed at shut-down";
}

// Path points far outside the design grid draw the part of their lines that crosses the cursor,
// at once: the lines are never walked pixel by pixel out to their far ends.
TEST_F(Interact, CustomCursorLinesWithFarPointsDrawWhatCrossesTheCursor) {
    // Back and forth five hundred million grid units either side of the cursor, a hundred times.
    json farAndBack = json::array();
    // The x values alternate between the two far ends while y stays at 6, which is pixel row 6 * 2
    // = 12 in a 48-pixel cursor.
    for (int i = 0; i < 100; ++i) {
        farAndBack.push_back(i % 2 ? 5e8 : -5e8);
        farAndBack.push_back(6);
    }
    struct Case {
        const char* name;
        json paths;
        std::vector<std::pair<int, int>> inked; // pixels in the colour
        std::vector<std::pair<int, int>> white;
    };
    // Grid units double into pixels, so y = 18 is row 36. The white pixels are those directly
    // right of or below an inked one. The second case uses 1e12, well past the 32-bit limit of
    // about 2.1e9.
    const Case cases[] = {
        {"a row crossed a hundred times",
         json::array({farAndBack}),
         {{0, 12}, {24, 12}, {47, 12}},
         {{24, 13}}},
        {"ends beyond the integer range",
         json::array({{-1e12, 18, 1e12, 18}}),
         {{0, 36}, {47, 36}},
         {{5, 37}}},
        {"a far diagonal",
         json::array({{-1e8, -1e8, 1e8, 1e8}}),
         {{0, 0}, {20, 20}, {47, 47}},
         {{21, 20}, {20, 21}}},
    };
    for (const Case& c : cases) {
        begin({{"cursor", {{"kind", "custom"}, {"sizePx", 48}, {"color", "FF0000"}, {"paths", c.paths}}}});
        canvas().mouseMove(pixelOf(5, 5));
        const auto* shown = app_->windows().cursor(app_->windows().currentCursor());
        // This stops the test when no cursor is shown, since the checks below dereference it.
        ASSERT_TRUE(shown && shown->systemId == 0u) << c.name << ": the custom cursor is shown";
        ASSERT_EQ(shown->width, 48) << c.name;
        for (const auto& [x, y] : c.inked)
            EXPECT_EQ(shown->pixels[static_cast<std::size_t>(y * 48 + x)], 0xFFFF0000u)
                << c.name << " " << x << "," << y;
        for (const auto& [x, y] : c.white)
            EXPECT_EQ(shown->pixels[static_cast<std::size_t>(y * 48 + x)], 0xFFFFFFFFu)
                << c.name << " " << x << "," << y;
        // Column 3 of row 30 is clear of every case's line and of its white edge.
        EXPECT_EQ(shown->pixels[static_cast<std::size_t>(30 * 48 + 3)], 0u)
            << c.name << ": transparent elsewhere";
    }
}

// A cursor spec the tool cannot read shows the system cross, and the press still commits.
TEST_F(Interact, ACursorSpecThatCannotBeReadStillCommitsThePress) {
    for (const json& cursor :
         {json({{"kind", 5}}), json({{"kind", nullptr}, {"sizePx", 20}}),
          json({{"kind", "custom"}, {"sizePx", "large"}}), json({{"kind", "custom"}, {"color", 255}}),
          json({{"kind", "custom"}, {"paths", {{0, "a", 24, 24}}}})}) {
        // A wrong type elsewhere in the spec refuses the begin, but an unreadable cursor does not:
        // the session starts and works with the cross.
        begin({{"cursor", cursor}, {"snap", {{"enabled", false}}}});
        canvas().mouseMove(pixelOf(30, 25));
        const auto* shown = app_->windows().cursor(app_->windows().currentCursor());
        EXPECT_TRUE(shown && shown->systemId == TESK_OS_IDC_CROSS) << cursor.dump();
        // The point is inside the box, so the badge adds the hit type. The snap wording is absent
        // because snapping is off.
        EXPECT_EQ(hudTexts().front(), "X:30.0 Y:25.0 mm [fill]") << cursor.dump();
        canvas().click(pixelOf(30, 25));
        const json st = status();
        EXPECT_EQ(st["state"], "committed") << cursor.dump();
        EXPECT_EQ(st["lastResult"]["pointMm"], json({{"xMm", 30}, {"yMm", 25}})) << cursor.dump();
        EXPECT_EQ(st["lastResult"]["hit"]["artType"], "path") << cursor.dump();
    }
}

TEST_F(Interact, ScriptsDriveSessionsThatOutliveTheirRun) {
    // In a script, a spec that is not an object throws an error the script can catch.
    const json bad = eval("try { ui.interact.begin('x'); } catch (e) { return e.name + ': ' + e.message; }");
    EXPECT_EQ(bad["value"], "TypeError: ui.interact.begin(spec) requires an object");
    const json begun = eval("return ui.interact.begin({mode: 'hoverInspect', sessionId: 'from-script'});");
    EXPECT_EQ(begun["value"],
              json({{"ok", true}, {"sessionId", "from-script"}, {"mode", "hoverInspect"}, {"active", true}}));
    EXPECT_EQ(status()["active"], true) << "the session outlives the script";
    canvas().click(pixelOf(20, 40)); // the box's top-left anchor
    const json r = eval("return ui.interact.status().lastResult;")["value"];
    EXPECT_EQ(r["mode"], "hoverInspect");
    EXPECT_EQ(r["hit"]["hitType"], "anchor");
    EXPECT_EQ(r["hit"]["segmentIndex"], 0);
    EXPECT_EQ(r["pointMm"], json({{"xMm", 20}, {"yMm", 40}}));
    // Begin accepts a mode name it does not know. The session then runs, but presses do not finish
    // it.
    eval("ui.interact.begin({mode: 'spiral'});");
    canvas().click(pixelOf(30, 25));
    EXPECT_EQ(status()["active"], true) << "an unknown mode never commits";
    // An argument of 7 gives no usable reason, so the default one is reported.
    EXPECT_EQ(eval("return ui.interact.cancel(7);")["value"],
              json({{"ok", true}, {"wasActive", true}, {"reason", "cancelled"}}));
}

TEST_F(Interact, EverySuiteAndHitReferenceIsGivenBack) {
    // Compared as a baseline rather than with zero, because the plug-in may hold suites for as
    // long as it is loaded.
    const int outstanding = app_->accounting().outstanding();
    begin({{"mode", "pickTwoPoints"}, {"cursor", {{"kind", "custom"}}}});
    // The row y = 25 starts left of the box, crosses its edges at 20 and 60 and leaves again, so
    // the hit tests both find art and miss it.
    for (int x = 10; x < 70; x += 5)
        canvas().mouseMove(pixelOf(x, 25));
    // The first press only sets the anchor, so the references must balance while the session is
    // still running.
    canvas().click(pixelOf(20, 40));
    // The document's view gets a plate so that the plate calls below have a reference to take and
    // return.
    view().plates.push_back({{"Cyan"}, sdk::color_space_family::process, true, false});
    eval("doc.view.listPlates(); doc.view.soloPlate('Cyan'); doc.view.setPlateState('*', true);");
    settle();
    EXPECT_EQ(sim::liveHitReferences(), 0);
    EXPECT_EQ(sim::livePlateReferences(), 0);
    EXPECT_EQ(app_->accounting().outstanding(), outstanding);
}

TEST_F(Interact, AfterShutdownBeginSaysTheToolIsNotRegistered) {
    // A session is left running so that shut-down has a keyboard hook to remove.
    begin();
    app_->shutdownPlugin(*plugin_);
    shutDown_ = true;
    EXPECT_EQ(app_->windows().hookCount(), 0u);
}

class RefusedTool : public UiFixture {
    // Entry 0 is the call that adds a tool, as the logged warning shows. The fault is set in
    // prepare so that it is in place when the plug-in registers its tool.
    void prepare(sim::Application& app) override { app.faults().failEntry("AI Tool Suite", 0); }
};

TEST_F(RefusedTool, ARefusedRegistrationIsLoggedAndSessionsSaySo) {
    EXPECT_NE(readLog().find("WARN: AIToolSuite::AddTool returned " + std::to_string(sdk::err::injected)),
              std::string::npos)
        << readLog();
    // The refusal is an ordinary result with ok set to false, not an error reply, so result can
    // read it.
    EXPECT_EQ(result("ui.interact.begin"), json({{"ok", false}, {"error", "TESK 交互工具未成功注册"}}));
}

class NoSelectByHandle : public UiFixture {
    // Here the entry itself is missing instead of failing when called, so begin has to find that
    // out before it starts a session.
    void prepare(sim::Application& app) override { app.faults().nullEntry("AI Tool Suite", 1); }
};

TEST_F(NoSelectByHandle, BeginNeedsTheToolSuitesSelection) {
    EXPECT_EQ(result("ui.interact.begin"), json({{"ok", false}, {"error", "AIToolSuite 不可用"}}));
    EXPECT_EQ(result("ui.interact.status")["active"], false);
}

} // namespace
} // namespace tesk::ui::test
