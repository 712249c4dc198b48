// The control bar's native widgets in the simulated Illustrator, used as a designer would:
// where they sit at two screen densities, typing and Enter, a toggle, a preset from the arrow's
// menu, the overflow menu, and a button whose action runs as one undo step and reaches the
// desktop's event poll.
#include "UiFixture.h"

#include <functional>

#include <tesk/sim/HostUi.h>

namespace tesk::ui::test {
namespace {

using Rect = sim::WindowSystem::Rect;

// Action code that adds one path to the document. A run of it leaves an undo step, so an empty
// undo stack shows that the action did not run.
constexpr const char* kAddPathCode = "doc.addPath([[0, 0], [10, 0], [10, 10]], {});";

// Mounts control-bar groups through the script natives and then works the native windows as a user
// would. Widgets are found by control id, and the ids follow the order of the items: in
// mountLayout() the number field is 2000, the button 2001 and the toggle 2002. The field's presets
// arrow is 4000 and the overflow button 1999. An item added in front therefore moves the ids that
// the tests name.
class ControlBarWidgetsTest : public UiFixture {
protected:
    // The last argument of setenv replaces a value that is already set, so a path taken from
    // APPDATA after this lies under tempDir_. A document is opened because the button's action
    // draws into it and the tests read its undo stack.
    void prepare(sim::Application& app) override {
        ::setenv("APPDATA", (tempDir_ / "appdata").c_str(), 1);
        app.newDocument("a.ai");
    }
    sim::WindowSystem& ws() { return app_->windows(); }
    // Takes the first control bar, so a group must be mounted before this or the lookups built on
    // it are used. Groups mounted one after another are found in this same pane.
    std::uint64_t paneOf() {
        return sim::WindowSystem::idOf(
            static_cast<tesk_os_window>(sim::HostUi::current().controlBars().at(0).window));
    }
    // Finds the window that holds the widgets by its class name among the pane's direct children.
    // It is looked up again on each call, and 0 stands for not found.
    std::uint64_t host() {
        for (std::uint64_t c : ws().childrenOf(paneOf()))
            if (ws().className(c) == "TESK_NativeControlBarHost_v1") return c;
        return 0;
    }
    // Searches the direct children of host() and returns the first with this id, or 0 when none
    // has it. The id belongs to the control, while the result is the window's own number, which
    // the other window calls take.
    std::uint64_t control(std::intptr_t id) {
        for (std::uint64_t c : ws().childrenOf(host()))
            if (ws().controlId(c) == id) return c;
        return 0;
    }
    // Finds a child by its exact text, which serves for the caption, whose id the tests do not
    // rely on. The first match wins, so the text has to be unique in the bar.
    std::uint64_t byText(const std::u16string& text) {
        for (std::uint64_t c : ws().childrenOf(host()))
            if (ws().text(c) == text) return c;
        return 0;
    }
    // One group that covers the main cases: a number with a unit, a step and presets, a button
    // without an id, and a toggle without a starting value. The two actions are given in both
    // accepted forms, plain code and an object with a transaction name. Only "align" changes the
    // document; "apply" just returns the number.
    json mountLayout() {
        return result(
            "ui.controlBar.mount",
            {{"id", "layout"},
             {"title", "Layout"},
             {"items",
              json::array(
                  {{{"id", "gap"},
                    {"type", "number"},
                    {"label", "间距"},
                    {"unit", "mm"},
                    {"value", 4},
                    {"step", 0.5},
                    {"presets", json::array({10, 20.5, {{"label", "大"}, {"value", 30}}})},
                    {"onEnterAction", "apply"}},
                   {{"type", "button"}, {"label", "对齐"}, {"action", "align"}, {"tooltip", "对齐到画板"}},
                   {{"id", "lock"}, {"type", "toggle"}, {"label", "锁定"}}})},
             {"actions",
              {{"align", "doc.addPath([[0, 0], [10, 0], [10, 10]], {}); return params.gap;"},
               {"apply", {{"code", "return params.gap;"}, {"transactionName", "间距"}}}}}});
    }
    // Reads the stored values back through the script API and not from the widgets, so a test can
    // compare what is stored with what a field shows.
    json values() { return result("ui.controlBar.list")["values"]; }
};

// The items stand in a row from x = 8, and each position follows from the widths before it, so a
// change to one width moves all that come after.
TEST_F(ControlBarWidgetsTest, WidgetsAreLaidOutAt96Dpi) {
    ASSERT_EQ(mountLayout()["ok"], true);
    ASSERT_NE(host(), 0u);
    EXPECT_EQ(ws().text(host()), u"TESK ControlBar");
    const std::uint64_t caption = byText(u"间距");
    ASSERT_NE(caption, 0u);
    EXPECT_EQ(ws().rect(caption).x, 8);
    EXPECT_EQ(ws().rect(caption).w, 30); // two wide characters of 12 px, plus 6
    const Rect edit = ws().rect(control(2000));
    EXPECT_EQ(ws().className(control(2000)), "EDIT");
    // The caption ends at 8 + 30 = 38 and a gap of 4 puts the field at 42.
    EXPECT_EQ((std::vector<int>{edit.x, edit.y, edit.w, edit.h}), (std::vector<int>{42, 7, 66, 22}));
    EXPECT_EQ(ws().text(control(2000)), u"4 mm");
    const Rect arrow = ws().rect(control(4000));
    // The arrow touches its field: 42 + 66 = 108. It ends at 126, and a gap of 6 puts the button
    // at 132.
    EXPECT_EQ((std::vector<int>{arrow.x, arrow.y, arrow.w, arrow.h}), (std::vector<int>{108, 7, 18, 22}));
    const Rect button = ws().rect(control(2001));
    // The width is two wide characters of 12 px plus 30, which is 54, so the button ends at 186.
    EXPECT_EQ((std::vector<int>{button.x, button.y, button.w, button.h}), (std::vector<int>{132, 6, 54, 24}));
    EXPECT_EQ(ws().tooltipOf(control(2001)), u"对齐到画板");
    EXPECT_FALSE(ws().visible(control(1999))); // everything fits: no overflow button
}

TEST_F(ControlBarWidgetsTest, WidgetsAreLaidOutAt144Dpi) {
    // Set before the mount, so that the widgets are laid out at this density from the start.
    sim::HostUi::current().setScreenDpi(144);
    ASSERT_EQ(mountLayout()["ok"], true);
    const Rect caption = ws().rect(byText(u"间距"));
    // Widths and gaps are one and a half times those at 96 dpi: 8 becomes 12 and 30 becomes 45.
    EXPECT_EQ((std::vector<int>{caption.x, caption.w, caption.h}), (std::vector<int>{12, 45, 36}));
    const Rect edit = ws().rect(control(2000));
    // 12 + 45 plus a gap of 6 gives 63, and 63 + 99 = 162 is where the arrow starts.
    EXPECT_EQ((std::vector<int>{edit.x, edit.y, edit.w, edit.h}), (std::vector<int>{63, 3, 99, 33}));
    const Rect arrow = ws().rect(control(4000));
    EXPECT_EQ((std::vector<int>{arrow.x, arrow.w}), (std::vector<int>{162, 27}));
    const Rect button = ws().rect(control(2001));
    // The arrow ends at 162 + 27 = 189, and the gap of 9 gives 198.
    EXPECT_EQ((std::vector<int>{button.x, button.w, button.h}), (std::vector<int>{198, 81, 36}));
}

TEST_F(ControlBarWidgetsTest, TypedNumberAndEnterStoreTheValueAndRunTheEnterAction) {
    mountLayout();
    const std::uint64_t edit = control(2000);
    // Emptied first, so that the typed characters do not join the "4 mm" already shown.
    ws().setText(edit, u"");
    ASSERT_TRUE(ws().type(edit, u"12.5 mm"));
    ASSERT_TRUE(ws().key(edit, 0x0D));
    // The value is stored by the key press itself, before settle(); the event of the enter action
    // is read after it.
    EXPECT_EQ(values()["gap"], 12.5);
    EXPECT_EQ(ws().text(edit), u"12.5 mm");
    settle();
    const json page = poll();
    ASSERT_FALSE(page["events"].empty());
    const json& e = page["events"].back();
    EXPECT_EQ(e["event"], "event.controlBarAction");
    EXPECT_EQ(e["payload"]["action"], "apply");
    EXPECT_EQ(e["payload"]["itemId"], "gap");
    EXPECT_EQ(e["payload"]["ok"], true);

    // Letters are refused and the field shows the stored value again; Escape drops typing.
    ws().setText(edit, u"");
    ws().type(edit, u"abc");
    ws().click(control(2002)); // focus moves: the field is committed
    EXPECT_EQ(values()["gap"], 12.5);
    EXPECT_EQ(ws().text(edit), u"12.5 mm");
    // The text is replaced but not committed, so Escape can still bring back the stored 12.5.
    ws().setText(edit, u"99");
    ws().key(edit, 0x1B);
    EXPECT_EQ(ws().text(edit), u"12.5 mm");
    // Up and the wheel step by 0.5.
    ws().key(edit, 0x26);
    // One step up from the stored value: 12.5 + 0.5 = 13.0.
    EXPECT_EQ(values()["gap"], 13.0);
    // A delta of -120 is one wheel notch downwards, so two of them take 13.0 back to 12.0.
    ws().wheel(edit, -120);
    ws().wheel(edit, -120);
    EXPECT_EQ(values()["gap"], 12.0);
}

// The toggle has no action, so its value is read right after the click, without settle(). It
// starts as false because the mount gave it no value.
TEST_F(ControlBarWidgetsTest, ToggleFlipsItsValue) {
    mountLayout();
    EXPECT_EQ(values()["lock"], false);
    ASSERT_TRUE(ws().click(control(2002)));
    EXPECT_EQ(values()["lock"], true);
    ws().click(control(2002));
    EXPECT_EQ(values()["lock"], false);
}

TEST_F(ControlBarWidgetsTest, PresetChosenFromTheArrowMenu) {
    mountLayout();
    // The chooser stands for the user and returns the command id of an entry. It must be set
    // before the click, which opens the menu and takes the answer at once. Id 1001 is the second
    // preset, 20.5.
    ws().popupChooser = [](const sim::WindowSystem::PopupMenu&) { return 1001u; };
    ASSERT_TRUE(ws().click(control(4000)));
    ASSERT_TRUE(ws().lastPopup.has_value());
    const auto& menu = *ws().lastPopup;
    ASSERT_EQ(menu.entries.size(), 3u);
    // Presets given as plain numbers are shown with the field's unit; one with a label shows the
    // label alone.
    EXPECT_EQ(menu.entries[0].second, u"10 mm");
    EXPECT_EQ(menu.entries[1].second, u"20.5 mm");
    EXPECT_EQ(menu.entries[2].second, u"大");
    EXPECT_TRUE(menu.rightAligned);
    // The menu's position is in screen coordinates, so the arrow is measured with screenRect() and
    // not rect(). A right-aligned menu is anchored at the arrow's right edge.
    const Rect arrow = ws().screenRect(control(4000));
    EXPECT_EQ(menu.x, arrow.x + arrow.w);
    EXPECT_EQ(values()["gap"], 20.5);
    EXPECT_EQ(ws().text(control(2000)), u"20.5 mm");

    // Dismissing changes nothing.
    ws().popupChooser = [](const sim::WindowSystem::PopupMenu&) { return 0u; };
    ws().click(control(4000));
    EXPECT_EQ(values()["gap"], 20.5);
}

TEST_F(ControlBarWidgetsTest, ButtonRunsItsActionAsOneUndoStepAndReportsIt) {
    mountLayout();
    // Typed without Enter, so the number is still uncommitted when the button is clicked.
    ws().setText(control(2000), u"7");
    ASSERT_TRUE(ws().click(control(2001)));
    EXPECT_TRUE(doc().undoStack().empty()); // posted: it runs after the click
    settle();
    ASSERT_EQ(doc().undoStack().size(), 1u);
    // The undo text is made of the group's title and the action's name, as "align" has no
    // transaction name of its own.
    EXPECT_EQ(doc().undoStack().back().undoText, "撤消 TESK: Layout \u00B7 align");
    const json e = poll()["events"].back();
    EXPECT_EQ(e["event"], "event.controlBarAction");
    // The elapsed time varies, so it is taken from the event itself. The comparison of the whole
    // object still fails on any other field that differs, is missing or is added. The item id is
    // empty because the button has none.
    EXPECT_EQ(e["payload"], json({{"action", "align"},
                                  {"elapsedMs", e["payload"]["elapsedMs"]},
                                  {"error", ""},
                                  {"groupId", "layout"},
                                  {"itemId", ""},
                                  {"ok", true}}));
    EXPECT_EQ(values()["gap"], 7.0); // the typed number counted
}

// A button whose action outlives its limit: the run is ended and taken back, and its event says
// so in the watchdog's words, which the desktop turns into the designer's.
TEST_F(ControlBarWidgetsTest, AnActionThatOutlivesItsLimitIsTakenBackAndReportedAsATimeOut) {
    result("ui.controlBar.mount",
           {{"id", "slow"},
            {"title", "慢"},
            {"items", json::array({{{"type", "button"}, {"label", "跑"}, {"action", "run"}}})},
            {"actions",
             {{"run", {{"code", std::string(kAddPathCode) + " while (true) {}"}, {"timeoutMs", 200}}}}}});
    const std::size_t paths = doc().documentOrder().size();
    ASSERT_TRUE(ws().click(byText(u"跑")));
    settle();
    EXPECT_TRUE(doc().undoStack().empty());
    EXPECT_EQ(doc().documentOrder().size(), paths);
    const json e = poll()["events"].back();
    EXPECT_EQ(e["event"], "event.controlBarAction");
    EXPECT_EQ(e["payload"]["ok"], false);
    EXPECT_EQ(e["payload"]["error"], "Script execution timed out after 200 ms (watchdog interrupted)");
}

// Two groups that show the same value: what is set in one field shows in the other at once, and
// the other's older text is not read back over it when an action runs.
TEST_F(ControlBarWidgetsTest, FieldsSharingAnIdShowAndKeepTheValueSetInEither) {
    // The same item goes into both groups. Values are kept by item id and not by group, so the two
    // fields share one value.
    const json number = {{"id", "size"}, {"type", "number"}, {"unit", "mm"}, {"value", 4}, {"step", 1}};
    result("ui.controlBar.mount", {{"id", "a"}, {"items", json::array({number})}});
    result("ui.controlBar.mount",
           {{"id", "b"},
            {"items", json::array({number, {{"type", "button"}, {"label", "套用"}, {"action", "go"}}})},
            {"actions", {{"go", "return params.size;"}}}});
    // The field of the second group has id 2002, not 2001; the class check on the next line makes
    // sure that it is the edit field.
    const std::uint64_t first = control(2000), second = control(2002);
    ASSERT_EQ(ws().className(second), "EDIT");
    ws().setText(first, u"");
    ASSERT_TRUE(ws().type(first, u"12"));
    ASSERT_TRUE(ws().key(first, 0x0D));
    EXPECT_EQ(values()["size"], 12.0);
    EXPECT_EQ(ws().text(second), u"12 mm");
    ASSERT_TRUE(ws().key(second, 0x26)); // Up in the other field steps from what was set
    EXPECT_EQ(ws().text(first), u"13 mm");
    ASSERT_TRUE(ws().click(control(2003)));
    // Read before settle(), so this checks the commit made by the click, and the same check
    // further down covers the time after the action has run.
    EXPECT_EQ(values()["size"], 13.0);
    settle();
    EXPECT_EQ(poll()["events"].back()["payload"]["ok"], true);
    EXPECT_EQ(values()["size"], 13.0);
    // Typed into the second field and not confirmed: the button reads that, not the first's text.
    ws().setText(second, u"20");
    ASSERT_TRUE(ws().click(control(2003)));
    // If the first field's text were read back after the second's, its older 13 would replace the
    // 20.
    EXPECT_EQ(values()["size"], 20.0);
    EXPECT_EQ(ws().text(first), u"20 mm");
}

TEST_F(ControlBarWidgetsTest, WhatDoesNotFitGoesToTheOverflowMenu) {
    mountLayout();
    const sim::Id bar = sim::HostUi::current().controlBars()[0].id;
    sim::HostUi::current().resizeBar(bar, 200, 36);
    // 200 - 30 leaves room for the number (to 126) but not the button (to 186) or the toggle.
    EXPECT_TRUE(ws().visible(control(2000)));
    EXPECT_FALSE(ws().visible(control(2001)));
    const std::uint64_t more = control(1999);
    ASSERT_TRUE(ws().visible(more));
    EXPECT_EQ(ws().text(more), u"\u00BB");
    // The overflow button stands 26 px from the right edge, inside the 30 px kept free for it.
    EXPECT_EQ(ws().rect(more).x, 200 - 26);
    ws().popupChooser = [](const sim::WindowSystem::PopupMenu& m) { return m.entries.at(0).first; };
    ASSERT_TRUE(ws().click(more));
    ASSERT_EQ(ws().lastPopup->entries.size(), 1u); // the toggle has no action
    EXPECT_EQ(ws().lastPopup->entries[0].second, u"对齐");
    settle();
    // An entry chosen from the menu runs the same action as the button, with one undo step.
    EXPECT_EQ(doc().undoStack().size(), 1u);
    sim::HostUi::current().resizeBar(bar, 900, 36);
    EXPECT_TRUE(ws().visible(control(2001)));
    EXPECT_FALSE(ws().visible(more));
}

// A button its script disabled cannot be clicked, and the overflow menu does not offer it either.
TEST_F(ControlBarWidgetsTest, TheOverflowMenuLeavesOutDisabledButtons) {
    // The label is wide enough to push out both buttons: it ends no earlier than 8 + 150 = 158,
    // and just 170 of the 200 px can be used.
    result(
        "ui.controlBar.mount",
        {{"id", "g"},
         {"items", json::array({{{"type", "label"}, {"text", "宽"}, {"width", 150}},
                                {{"type", "button"}, {"label", "停用"}, {"action", "a"}, {"enabled", false}},
                                {{"type", "button"}, {"label", "可用"}, {"action", "b"}}})},
         {"actions", {{"a", kAddPathCode}, {"b", kAddPathCode}}}});
    sim::HostUi::current().resizeBar(sim::HostUi::current().controlBars()[0].id, 200, 36);
    ASSERT_FALSE(ws().visible(control(2001)));
    // Takes the first entry, so if the disabled button were offered, its action "a" would run and
    // the last check would see it.
    ws().popupChooser = [](const sim::WindowSystem::PopupMenu& m) { return m.entries.at(0).first; };
    ASSERT_TRUE(ws().click(control(1999)));
    ASSERT_TRUE(ws().lastPopup.has_value());
    ASSERT_EQ(ws().lastPopup->entries.size(), 1u);
    EXPECT_EQ(ws().lastPopup->entries[0].second, u"可用");
    settle();
    EXPECT_EQ(poll()["events"].back()["payload"]["action"], "b");
}

// A number field its script disabled keeps its value: its presets arrow is disabled with it.
TEST_F(ControlBarWidgetsTest, ADisabledNumberFieldsPresetsCannotBeChosen) {
    result("ui.controlBar.mount", {{"id", "g"},
                                   {"items", json::array({{{"id", "gap"},
                                                           {"type", "number"},
                                                           {"value", 4},
                                                           {"presets", json::array({10, 20})},
                                                           {"onEnterAction", "a"},
                                                           {"enabled", false}}})},
                                   {"actions", {{"a", kAddPathCode}}}});
    EXPECT_FALSE(ws().enabled(control(2000)));
    EXPECT_FALSE(ws().enabled(control(4000)));
    // Were the menu to open, this would choose 10, and the value check would fail.
    ws().popupChooser = [](const sim::WindowSystem::PopupMenu& m) { return m.entries.at(0).first; };
    EXPECT_FALSE(ws().click(control(4000)));
    EXPECT_EQ(values()["gap"], 4);
    settle();
    // The enter action would add a path, so the empty stack shows that it did not run.
    EXPECT_TRUE(doc().undoStack().empty());
}

// A number of many digits is shown whole, so the commit before an action reads it back unchanged.
TEST_F(ControlBarWidgetsTest, AHugeNumberIsShownWholeAndKeptByTheNextAction) {
    result("ui.controlBar.mount",
           {{"id", "g"},
            {"items", json::array({{{"id", "big"}, {"type", "number"}, {"max", 1e80}, {"value", 1e70}},
                                   {{"type", "button"}, {"label", "执行"}, {"action", "a"}}})},
            {"actions", {{"a", "return params.big;"}}}});
    // 1e70 written out has 71 digits, and this field has no unit to add to them.
    EXPECT_EQ(ws().text(control(2000)).size(), 71u);
    ASSERT_TRUE(ws().click(control(2001)));
    // The click commits the field's text before the action runs, so a shortened text would be
    // stored here as a different number.
    EXPECT_EQ(values()["big"], 1e70);
}

// So is a whole number beyond the 64-bit integers in an integer field.
TEST_F(ControlBarWidgetsTest, AHugeWholeNumberIsShownWholeAndKeptByTheNextAction) {
    result(
        "ui.controlBar.mount",
        {{"id", "g"},
         {"items",
          json::array({{{"id", "big"}, {"type", "number"}, {"integer", true}, {"max", 1e80}, {"value", 1e70}},
                       {{"type", "button"}, {"label", "执行"}, {"action", "a"}}})},
         {"actions", {{"a", "return params.big;"}}}});
    // The largest signed 64-bit integer is about 9.2e18, so a text made by way of such an integer
    // could not hold 1e70.
    EXPECT_EQ(ws().text(control(2000)).size(), 71u);
    ASSERT_TRUE(ws().click(control(2001)));
    EXPECT_EQ(values()["big"], 1e70);
}

// A value with more decimals than the field shows is kept by the next action, which reads every
// field back first; the field shows it rounded. A value the field cannot hold (past its bounds,
// a fraction in a whole-number field) reaches the action as the field shows it.
struct FineCase {
    const char* name;
    double value;
    bool integer;
    std::u16string shown;
    double acted;
    std::u16string shownAfter;
};

class FineValues : public ControlBarWidgetsTest, public ::testing::WithParamInterface<FineCase> {};

TEST_P(FineValues, AreKeptByTheNextActionWhenTheFieldCanHoldThem) {
    result("ui.controlBar.mount",
           {{"id", "g"},
            {"items", json::array({{{"id", "w"},
                                    {"type", "number"},
                                    {"unit", "mm"},
                                    {"min", -10},
                                    {"max", 100},
                                    {"integer", GetParam().integer},
                                    {"value", GetParam().value}},
                                   {{"type", "button"}, {"label", "执行"}, {"action", "a"}}})},
            {"actions", {{"a", "return params.w;"}}}});
    EXPECT_EQ(ws().text(control(2000)), GetParam().shown);
    ASSERT_TRUE(ws().click(control(2001)));
    EXPECT_EQ(values()["w"], GetParam().acted);
    EXPECT_EQ(ws().text(control(2000)), GetParam().shownAfter);
    ASSERT_TRUE(ws().click(control(2001)));
    EXPECT_EQ(values()["w"], GetParam().acted);
}

INSTANTIATE_TEST_SUITE_P(Cases, FineValues,
                         ::testing::Values(FineCase{"onePointInMm", 1 / 2.83464567, false, u"0.353 mm",
                                                    1 / 2.83464567, u"0.353 mm"},
                                           FineCase{"fourDecimals", 3.0004, false, u"3 mm", 3.0004, u"3 mm"},
                                           FineCase{"wholeInAWholeField", 7, true, u"7 mm", 7, u"7 mm"},
                                           FineCase{"halfInAWholeField", 2.5, true, u"2 mm", 2, u"2 mm"},
                                           FineCase{"pastTheMaximum", 500, false, u"500 mm", 100, u"100 mm"},
                                           FineCase{"belowTheMinimum", -20.5, false, u"-20.5 mm", -10,
                                                    u"-10 mm"}),
                         [](const ::testing::TestParamInfo<FineCase>& info) { return info.param.name; });

// A value the designer set in the bar after its last mount, then Illustrator quit and started
// again: the value is there, in the store and in the field.
struct KeptCase {
    const char* name;
    std::function<void(sim::WindowSystem&, std::uint64_t edit, std::uint64_t toggle)> change;
    const char* id;
    json kept;
    std::u16string shown; // the number field's text after the start; empty: not looked at
};

class KeptValues : public ControlBarWidgetsTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptValues, ComeBackAfterIllustratorStartsAgain) {
    mountLayout();
    GetParam().change(ws(), control(2000), control(2002));
    settle();
    ASSERT_EQ(values()[GetParam().id], GetParam().kept);
    std::string error;
    ASSERT_TRUE(restart(&error)) << error;
    ASSERT_EQ(startupResult_, 0) << readLog();
    ASSERT_TRUE(connect(client_));
    EXPECT_EQ(values()[GetParam().id], GetParam().kept);
    if (!GetParam().shown.empty()) {
        EXPECT_EQ(ws().text(control(2000)), GetParam().shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptValues,
    ::testing::Values(
        KeptCase{"typedAndEntered",
                 [](sim::WindowSystem& ws, std::uint64_t edit, std::uint64_t) {
                     ws.setText(edit, u"");
                     ws.type(edit, u"7.5");
                     ws.key(edit, 0x0D);
                 },
                 "gap", 7.5, u"7.5 mm"},
        KeptCase{"steppedUp",
                 [](sim::WindowSystem& ws, std::uint64_t edit, std::uint64_t) { ws.key(edit, 0x26); }, "gap",
                 4.5, u"4.5 mm"},
        KeptCase{"toggled",
                 [](sim::WindowSystem& ws, std::uint64_t, std::uint64_t toggle) { ws.click(toggle); }, "lock",
                 true, u""}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

// What a designer types into a number field (unit mm, value 4) and Enter store and show.
struct TypedCase {
    // Becomes part of the test's name, for which GoogleTest accepts letters and digits but no
    // blanks.
    const char* name;
    std::u16string typed;
    // Where the text does not start with a number, this is the 4 from the mount.
    double stored;
    // The field is written anew from the stored value with its unit, so the rest of the typed text
    // is gone.
    std::u16string shown;
};

// Each case runs as a test of its own with a new fixture, so the stored value is 4 again at its
// start.
class TypedNumbers : public ControlBarWidgetsTest, public ::testing::WithParamInterface<TypedCase> {};

// The longest number at the start of the text counts and what follows is dropped. "12em" gives 12
// and "2e" gives 2, since an e without digits is no exponent, while "1e3" gives 1000. A comma ends
// the number, so "1,5" gives 1. Leading blanks and one sign are accepted; with "+-3" no number is
// found and the old value stays.
TEST_P(TypedNumbers, AreReadFromTheStartOfTheText) {
    mountLayout();
    const std::uint64_t edit = control(2000);
    ws().setText(edit, u"");
    ASSERT_TRUE(ws().type(edit, GetParam().typed));
    ASSERT_TRUE(ws().key(edit, 0x0D));
    EXPECT_EQ(values()["gap"], GetParam().stored);
    EXPECT_EQ(ws().text(edit), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedNumbers,
    ::testing::Values(
        TypedCase{"unitAfterABlank", u"12.5 mm", 12.5, u"12.5 mm"},
        TypedCase{"lettersAfter", u"12abc", 12, u"12 mm"},
        TypedCase{"aWordStartingWithE", u"12em", 12, u"12 mm"},
        TypedCase{"anExponentWithoutDigits", u"2e", 2, u"2 mm"},
        TypedCase{"exponent", u"1e3", 1000, u"1000 mm"}, TypedCase{"decimalComma", u"1,5", 1.5, u"1.5 mm"},
        TypedCase{"fullWidthComma", u"3\uFF0C5", 3.5, u"3.5 mm"},
        TypedCase{"fullWidthDigits", u"\uFF13\uFF0E\uFF15 mm", 3.5, u"3.5 mm"},
        TypedCase{"fullWidthMinus", u"\uFF0D\uFF12", -2, u"-2 mm"},
        TypedCase{"ideographicFullStop", u"2\u30025", 2.5, u"2.5 mm"},
        TypedCase{"fullWidthSolidus", u"\uFF0F3", 4, u"4 mm"}, TypedCase{"plusSign", u" +3", 3, u"3 mm"},
        TypedCase{"leadingPoint", u"-.5", -0.5, u"-0.5 mm"}, TypedCase{"lettersOnly", u"abc", 4, u"4 mm"},
        TypedCase{"infinity", u"inf", 4, u"4 mm"}, TypedCase{"twoSigns", u"+-3", 4, u"4 mm"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

} // namespace
} // namespace tesk::ui::test
