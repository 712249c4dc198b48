// The UI components as far as the core reaches them: overlay layers and the highlight, the
// event queue, the control bar's values handed to scripts, menus and the interactive tool's
// refusal, all through the real pipe.
#include "BridgeFixture.h"

#include <tesk/sdk/sdk.h>

namespace tesk::bridge::test {
namespace {

// Adds no members: it only gives the tests their own suite name, so that WithoutToolSuite below
// can start the same BridgeFixture under different conditions. The tests talk to the bridge
// through `result` for a named method and `eval` for a script, and act on the simulated host
// through `app_`.
class UiComponents : public BridgeFixture {};

// A layer is keyed by its id, and setting an id again replaces its items. Three calls to set
// therefore leave two layers: "a", first with 2 items and then with 1, and "default" with none.
TEST_F(UiComponents, OverlayLayersReplaceListAndClear) {
    EXPECT_EQ(
        result("ui.overlay.set", {{"layerId", "a"}, {"items", {{{"type", "rect"}}, {{"type", "text"}}}}}),
        json({{"ok", true}, {"layerId", "a"}, {"count", 2}, {"visible", true}}));
    // A request without a layerId goes to "default". An empty item list still creates the layer,
    // which is why the list below has two entries.
    EXPECT_EQ(result("ui.overlay.set", {{"items", json::array()}, {"visible", false}})["layerId"], "default");
    EXPECT_EQ(result("ui.overlay.set", {{"layerId", "a"}, {"items", {{{"type", "rect"}}}}})["count"], 1);
    const json list = result("ui.overlay.list");
    ASSERT_EQ(list["layers"].size(), 2u);
    // The last set for "a" sent neither flag, so both read true. "a" also stays at index 0
    // although it was set again after "default".
    EXPECT_EQ(list["layers"][0], json({{"id", "a"}, {"visible", true}, {"antiAlias", true}, {"count", 1}}));
    // Clearing an unknown id is no error and removes nothing, so the count stays 2. Clearing "a"
    // leaves 1, and a call without an id then empties the list.
    EXPECT_EQ(result("ui.overlay.clear", {{"layerId", "nope"}})["remainingLayers"], 2);
    EXPECT_EQ(result("ui.overlay.clear", {{"layerId", "a"}})["remainingLayers"], 1);
    EXPECT_EQ(result("ui.overlay.clear")["remainingLayers"], 0);
}

// Covers the sources of a highlight in turn: bounds sent with the request, bounds looked up from
// named art, and neither. The order matters, because the failing request has to find an earlier
// highlight to remove.
TEST_F(UiComponents, HighlightFromBoundsFromTheDocumentOrNothing) {
    sim::Document& d = app_->newDocument("hl.ai");
    sim::Id id = 0;
    ASSERT_EQ(d.newArt(sdk::art_type::path, sdk::paint_order::above_all, 0, &id), 0);
    ASSERT_EQ(d.setSegmentCount(id, 2), 0);
    // All three points of a segment coincide, so its handles have no length and the path between
    // two such anchors is a straight line.
    auto seg = [](double x, double y) { return sdk::PathSegment{{x, y}, {x, y}, {x, y}, true}; };
    // 28.3464567 pt is 10 mm (72 / 25.4 pt per mm), so the path runs along the diagonal of a 10 by
    // 10 mm box and its bounds have an area.
    ASSERT_EQ(d.setSegments(id, 0, {seg(0, 0), seg(28.3464567, 28.3464567)}), 0);
    ASSERT_EQ(d.setName(id, "logo"), 0);

    // The top value is larger than the bottom one because y grows upwards: this box is 4 mm wide
    // and 7 mm high.
    const json bounds = {{"leftMm", 1}, {"topMm", 9}, {"rightMm", 5}, {"bottomMm", 2}};
    EXPECT_EQ(result("context.highlightTarget", {{"active", true}, {"label", "目标"}, {"boundsMm", bounds}}),
              json({{"ok", true}, {"active", true}, {"label", "目标"}}));
    // No boundsMm this time, so success depends on finding the art named "logo" on "Layer 1" in
    // the open document.
    EXPECT_EQ(
        result("context.highlightTarget", {{"active", true}, {"layer", "Layer 1"}, {"name", "logo"}})["ok"],
        true);
    // The highlight is kept as an overlay layer under a reserved id, so the ordinary list shows
    // it. This also proves there is something to remove before the failing request below.
    EXPECT_EQ(result("ui.overlay.list")["layers"][0]["id"], "__tesk_legacy_highlight");

    const json missing = result("context.highlightTarget", {{"active", true}, {"name", "nothing"}});
    EXPECT_EQ(missing,
              json({{"ok", false}, {"active", false}, {"reason", "No valid bounds resolved for highlight"}}));
    EXPECT_TRUE(result("ui.overlay.list")["layers"].empty()) << "a failed highlight removes the old one";
    // Switching off a highlight that is already gone still succeeds, and the reply carries neither
    // a label nor a reason.
    EXPECT_EQ(result("context.highlightTarget", {{"active", false}}),
              json({{"ok", true}, {"active", false}}));
}

TEST_F(UiComponents, ControlBarValuesReachTheNextScript) {
    // Only the number item has a value. The button has an action instead, so it must not appear
    // among the values checked below.
    const json mounted =
        result("ui.controlBar.mount", {{"id", "bleed"},
                                       {"title", "出血"},
                                       {"items",
                                        {{{"id", "mm"}, {"type", "number"}, {"value", 3}},
                                         {{"id", "go"}, {"type", "button"}, {"action", "run"}}}}});
    EXPECT_EQ(mounted, json({{"ok", true}, {"barId", "bleed"}, {"itemCount", 2}, {"visible", true}}));
    // Mounting and reading are separate calls, so the value has to be held by the bridge between
    // them and not by the script that uses it.
    EXPECT_EQ(eval("return ui.controlBar.values.mm")["value"], 3);
    const json list = result("ui.controlBar.list");
    // The mount left whenSelection out, so this is the default.
    EXPECT_EQ(list["groups"][0]["whenSelection"], "any");
    EXPECT_EQ(list["values"], json({{"mm", 3}}));
    EXPECT_EQ(result("ui.controlBar.remove", {{"id", "bleed"}})["remainingGroups"], 0);
}

// Items are registered one by one and each gets its own entry in `results` at its own index. A bad
// item yields an error entry there and does not stop the ones after it.
TEST_F(UiComponents, MenuSyncRegistersEveryItemInOrder) {
    const json synced = result("ui.menu.sync", {{"items",
                                                 {{{"id", "a"}, {"code", "return 1"}},
                                                  {{"id", "b"}, {"title", "B"}},
                                                  {{"id", "c"}, {"code", "return 3"}, {"title", "三"}}}}});
    ASSERT_EQ(synced["results"].size(), 3u);
    // Without a title the id serves as one. The shortcut key is the id behind a fixed prefix.
    EXPECT_EQ(synced["results"][0],
              json({{"ok", true}, {"id", "a"}, {"shortcutKey", "TESK.Capsule.a"}, {"title", "a"}}));
    // A title does not make up for the missing code. The error names ui.menu.register, the call a
    // single item goes through.
    EXPECT_EQ(synced["results"][1], json({{"ok", false}, {"error", "ui.menu.register 需要 id 和 code"}}));
    EXPECT_EQ(synced["results"][2]["title"], "三");
    // An empty array is a valid list with nothing to do, unlike a value that is no array, which
    // the next check sends.
    EXPECT_EQ(result("ui.menu.sync", {{"items", json::array()}}),
              json({{"ok", true}, {"results", json::array()}}));
    // When `items` is not an array, the request itself is taken as the single item, and the reply
    // has that item's id at its top level instead of a `results` list.
    EXPECT_EQ(result("ui.menu.sync", {{"items", "x"}, {"id", "d"}, {"code", "1"}})["id"], "d");
}

// The suite is withheld in the start-up hook, so the plug-in already has to start without it. The
// fixture's other behaviour is unchanged.
class WithoutToolSuite : public BridgeFixture {
    void beforeStartup(sim::Application& app) override { app.faults().withholdSuite("AI Tool Suite"); }
};

// The refusal is an ordinary reply with ok false and a reason. It must leave no half-begun
// interaction behind: status reports inactive, and cancel succeeds while saying that nothing was
// active.
TEST_F(WithoutToolSuite, InteractiveToolSaysWhyItCannotStart) {
    const json begun = result("ui.interact.begin", {{"leaseMs", 1000}});
    EXPECT_EQ(begun, json({{"ok", false}, {"error", "TESK 交互工具未成功注册"}}));
    EXPECT_EQ(result("ui.interact.status")["active"], false);
    EXPECT_EQ(result("ui.interact.cancel"), json({{"ok", true}, {"wasActive", false}}));
}

TEST_F(UiComponents, EventPollWithoutEventsKeepsTheSequence) {
    json page = result("event.poll", {{"afterSeq", 7}});
    EXPECT_TRUE(page["queueId"].is_string() && !page["queueId"].empty()) << page.dump();
    page.erase("queueId");
    EXPECT_EQ(page, json({{"ok", true}, {"latestSeq", 7}, {"events", json::array()}}));
}

// Illustrator may unload the plug-in and load it again within one session: the new load numbers
// its events from 1 and holds none of the earlier load's events or switches, whether or not the
// module was unmapped in between.
TEST_F(UiComponents, AReloadedPlugInStartsItsEventsAfresh) {
    // The host tells of a new document at the end of a round of its loop, and a request that
    // reaches the pipe first is answered first in that round: each new document's notifiers are
    // delivered before the queue is read.
    app_->newDocument();
    app_->loop().runUntilIdle();
    const json before = result("event.poll", {{"afterSeq", 0}});
    ASSERT_GT(before["latestSeq"].get<std::uint64_t>(), 0u);
    ASSERT_EQ(eval("return ui.events.configure({preSaveAudit: true}).preSaveAudit")["value"], true);
    std::string error;
    ASSERT_TRUE(restart(&error)) << error;
    ASSERT_EQ(startupResult_, 0) << readLog();
    ASSERT_TRUE(connect(client_));
    json page = result("event.poll", {{"afterSeq", 0}});
    EXPECT_NE(page["queueId"], before["queueId"]);
    page.erase("queueId");
    EXPECT_EQ(page, json({{"ok", true}, {"latestSeq", 0}, {"events", json::array()}}));
    EXPECT_EQ(eval("return ui.events.configure({}).preSaveAudit")["value"], false);
    app_->newDocument();
    app_->loop().runUntilIdle();
    // A place in the earlier load's queue means nothing here: the new queue is read from its start.
    const json events =
        result("event.poll", {{"afterSeq", before["latestSeq"]}, {"queueId", before["queueId"]}})["events"];
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["seq"], 1);
}

// A control bar group mounted for this session only, and values the file does not hold, go with
// the load that had them: a plug-in loaded again shows what controlbars.json holds and no more.
TEST_F(UiComponents, AReloadedPlugInShowsOnlyTheControlBarGroupsItsFileHolds) {
    // The outer braces make an array with one object in it, the form `items` takes.
    const json item = {{{"id", "mm"}, {"type", "number"}, {"value", 3}}};
    // No `persist` here, and the group is expected to survive the restart: writing to the file is
    // the default, and only the second group opts out.
    ASSERT_EQ(result("ui.controlBar.mount", {{"id", "kept"}, {"items", item}})["ok"], true);
    ASSERT_EQ(result("ui.controlBar.mount", {{"id", "session"}, {"persist", false}, {"items", item}})["ok"],
              true);
    std::string error;
    ASSERT_TRUE(restart(&error)) << error;
    ASSERT_EQ(startupResult_, 0) << readLog();
    ASSERT_TRUE(connect(client_));
    const json list = result("ui.controlBar.list");
    ASSERT_EQ(list["groups"].size(), 1u) << list.dump();
    EXPECT_EQ(list["groups"][0]["id"], "kept");
    // A group read back from the file can be removed by its id like one mounted in this session.
    EXPECT_EQ(result("ui.controlBar.remove", {{"id", "kept"}})["remainingGroups"], 0);
}

// Nor does it keep the side panel's content of the earlier load: its title, controls, values and
// actions were that load's.
TEST_F(UiComponents, AReloadedPlugInHoldsNoSidePanelOfTheEarlierLoad) {
    const json items = {{{"id", "mm"}, {"type", "number"}, {"value", 3}}};
    const json mounted = result("ui.panel.mount",
                                {{"title", "出血面板"}, {"items", items}, {"actions", {{"go", "return 1"}}}});
    // Makes sure the first load really had panel content; otherwise an empty panel after the
    // restart would mean nothing.
    ASSERT_EQ(mounted["itemCount"], 1) << mounted.dump();
    std::string error;
    ASSERT_TRUE(restart(&error)) << error;
    ASSERT_EQ(startupResult_, 0) << readLog();
    ASSERT_TRUE(connect(client_));
    const json info = eval("return ui.panel.info()")["value"];
    // The default title has to be back. Item count and values are checked apart from it, since
    // each could outlive the load on its own.
    EXPECT_EQ(info["title"], "TESK 工作台") << info.dump();
    EXPECT_EQ(info["itemCount"], 0);
    EXPECT_EQ(info["values"], json::object());
}

} // namespace
} // namespace tesk::bridge::test

namespace tesk::bridge::test {
namespace {

// What a script sees of the `ui` natives: argument checks, results, and errors of the
// components' JSON handling, which must reach the script as exceptions instead of unwinding
// through the engine.
struct UiScriptCase {
    // Becomes part of the GoogleTest test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* code;
    json value;             // the script's result when it succeeds
    const char* errorStart; // or the start of its error text
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failure would show the struct as raw bytes.
void PrintTo(const UiScriptCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface only adds GetParam. TestWithParam would bring in a second Test base beside
// the one BridgeFixture already has.
class UiScripts : public BridgeFixture, public ::testing::WithParamInterface<UiScriptCase> {};

TEST_P(UiScripts, Answer) {
    const UiScriptCase& c = GetParam();
    const json reply = eval(c.code);
    // A non-null errorStart selects the failure branch, and `value` is then ignored, which is why
    // those cases pass nullptr for it.
    if (c.errorStart) {
        EXPECT_EQ(reply["ok"], false) << reply.dump();
        // rfind with position 0 can match only at the very start, so this is a prefix test that
        // leaves the tail of the message free. A reply without an error text gives "" and fails.
        EXPECT_EQ(reply.value("error", std::string()).rfind(c.errorStart, 0), 0u) << reply.dump();
    } else {
        EXPECT_EQ(reply["ok"], true) << reply.dump();
        EXPECT_EQ(reply["value"], c.value);
    }
    // The engine came out of every case whole: the next run works.
    EXPECT_EQ(eval("return 1")["value"], 1);
}

// Some cases pin down partial effects. A configure call that throws at its second switch keeps the
// first: preSaveAudit stays true while selectionMeasureHud stays false. A poll position of 12.9 is
// cut to 12, while a missing, negative or non-numeric one becomes 0. Mounting the panel again with
// value 1 for "a" does not undo the 5 set earlier, and "b" is kept although no item has that id.
// Clearing the panel drops items and values but leaves the title.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiScripts,
    ::testing::Values(
        UiScriptCase{"overlayFlagOfWrongType", "ui.overlay.set('a', {visible: 'yes'})", nullptr,
                     "TypeError: type must be boolean, but is string"},
        UiScriptCase{"barFlagOfWrongType", "ui.controlBar.mount({id: 'x', persist: 3})", nullptr,
                     "TypeError: type must be boolean, but is number"},
        UiScriptCase{"overlaySetNeedsIdAndSpec", "ui.overlay.set({layerId: 'a'})", nullptr,
                     "TypeError: ui.overlay.set(layerId, spec) requires (string, object)"},
        UiScriptCase{"overlayEmptyIdAndBareItems",
                     "return ui.overlay.set('', [{type: 'rect'}])",
                     {{"ok", true}, {"layerId", "default"}, {"count", 1}, {"visible", true}},
                     nullptr},
        UiScriptCase{"barMountRefusesArrays", "ui.controlBar.mount([])", nullptr,
                     "TypeError: ui.controlBar.mount(spec) requires an object"},
        UiScriptCase{"barShowWithoutArgumentShows",
                     "ui.controlBar.show(false); return ui.controlBar.show().visible", true, nullptr},
        UiScriptCase{"interactBeginNeedsObject", "ui.interact.begin()", nullptr,
                     "TypeError: ui.interact.begin(spec) requires an object"},
        UiScriptCase{"configureNeedsObject", "ui.events.configure(1)", nullptr,
                     "TypeError: ui.events.configure(cfg) requires an object"},
        UiScriptCase{
            "configureStopsAtTheBadSwitch",
            "ui.events.configure({preSaveAudit: false, selectionMeasureHud: false});"
            "try { ui.events.configure({preSaveAudit: true, selectionMeasureHud: 'x'}) } catch (e) {}"
            "return ui.events.getConfig()",
            {{"ok", true},
             {"preSaveAudit", true},
             {"selectionMeasureHud", false},
             {"inIsolationMode", false}},
            nullptr},
        UiScriptCase{"configureWithArrayChangesNothing",
                     "ui.events.configure({preSaveAudit: true}); return ui.events.configure([]).preSaveAudit",
                     true, nullptr},
        UiScriptCase{"pollFromZeroUnlessAPositiveNumber",
                     "return [ui.events.poll().latestSeq, ui.events.poll(-5).latestSeq, "
                     "ui.events.poll('abc').latestSeq, ui.events.poll(12.9).latestSeq]",
                     {0, 0, 0, 12},
                     nullptr},
        UiScriptCase{"menuRegisterNeedsObject", "ui.menu.register('x')", nullptr,
                     "TypeError: ui.menu.register(spec) requires an object"},
        UiScriptCase{
            "menuRemove",
            "ui.menu.register({id: 'm1', code: 'return 1'});"
            "return [ui.menu.list().items, ui.menu.remove('m1'), ui.menu.remove('m1'), ui.menu.remove(5)]",
            {json::array({{{"id", "m1"}, {"title", "m1"}, {"shortcutKey", "TESK.Capsule.m1"}}}),
             {{"ok", true}, {"remaining", 0}},
             {{"ok", false}, {"error", "未找到该菜单项"}},
             {{"ok", false}, {"error", "未找到该菜单项"}}},
            nullptr},
        UiScriptCase{"panelMountNeedsObject", "ui.panel.mount('x')", nullptr,
                     "TypeError: ui.panel.mount(spec) requires an object"},
        UiScriptCase{
            "panelValues",
            "ui.panel.clear();"
            "const m = ui.panel.mount({title: 'T', items: [{id: 'a', type: 'number', value: 1}, 'sep']});"
            "ui.panel.setValues({a: 5, b: 2});"
            "ui.panel.mount({title: 'T', items: [{id: 'a', value: 1}]});"
            "const kept = ui.panel.getValues();"
            "const refused = ui.panel.setValues([1]);"
            "ui.panel.clear();" // items, actions and values
            "return [m, kept, refused, ui.panel.info()]",
            {{{"ok", true}, {"title", "T"}, {"itemCount", 2}, {"visible", true}},
             {{"a", 5}, {"b", 2}},
             {{"ok", false}},
             {{"ok", true}, {"title", "T"}, {"visible", true}, {"itemCount", 0}, {"values", json::object()}}},
            nullptr},
        UiScriptCase{"panelSetValuesNeedsObject", "ui.panel.setValues(3)", nullptr,
                     "TypeError: ui.panel.setValues(values) requires an object"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tesk::bridge::test
