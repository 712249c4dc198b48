// The UI components as far as the core reaches them: overlay layers and the highlight, the
// event queue, the control bar's values handed to scripts, menus and the interactive tool's
// refusal, all through the real pipe.
#include "BridgeFixture.h"

#include <tesk/sdk/sdk.h>

namespace tesk::bridge::test {
namespace {

class UiComponents : public BridgeFixture {};

TEST_F(UiComponents, OverlayLayersReplaceListAndClear) {
    EXPECT_EQ(result("ui.overlay.set", {{"layerId", "a"}, {"items", {{{"type", "rect"}}, {{"type", "text"}}}}}),
              json({{"ok", true}, {"layerId", "a"}, {"count", 2}, {"visible", true}}));
    EXPECT_EQ(result("ui.overlay.set", {{"items", json::array()}, {"visible", false}})["layerId"], "default");
    EXPECT_EQ(result("ui.overlay.set", {{"layerId", "a"}, {"items", {{{"type", "rect"}}}}})["count"], 1);
    const json list = result("ui.overlay.list");
    ASSERT_EQ(list["layers"].size(), 2u);
    EXPECT_EQ(list["layers"][0], json({{"id", "a"}, {"visible", true}, {"antiAlias", true}, {"count", 1}}));
    EXPECT_EQ(result("ui.overlay.clear", {{"layerId", "nope"}})["remainingLayers"], 2);
    EXPECT_EQ(result("ui.overlay.clear", {{"layerId", "a"}})["remainingLayers"], 1);
    EXPECT_EQ(result("ui.overlay.clear")["remainingLayers"], 0);
}

TEST_F(UiComponents, HighlightFromBoundsFromTheDocumentOrNothing) {
    sim::Document& d = app_->newDocument("hl.ai");
    sim::Id id = 0;
    ASSERT_EQ(d.newArt(sdk::art_type::path, sdk::paint_order::above_all, 0, &id), 0);
    ASSERT_EQ(d.setSegmentCount(id, 2), 0);
    auto seg = [](double x, double y) { return sdk::PathSegment{{x, y}, {x, y}, {x, y}, true}; };
    ASSERT_EQ(d.setSegments(id, 0, {seg(0, 0), seg(28.3464567, 28.3464567)}), 0);
    ASSERT_EQ(d.setName(id, "logo"), 0);

    const json bounds = {{"leftMm", 1}, {"topMm", 9}, {"rightMm", 5}, {"bottomMm", 2}};
    EXPECT_EQ(result("context.highlightTarget", {{"active", true}, {"label", "目标"}, {"boundsMm", bounds}}),
              json({{"ok", true}, {"active", true}, {"label", "目标"}}));
    EXPECT_EQ(result("context.highlightTarget", {{"active", true}, {"layer", "Layer 1"}, {"name", "logo"}})["ok"], true);
    EXPECT_EQ(result("ui.overlay.list")["layers"][0]["id"], "__tesk_legacy_highlight");

    const json missing = result("context.highlightTarget", {{"active", true}, {"name", "nothing"}});
    EXPECT_EQ(missing, json({{"ok", false}, {"active", false}, {"reason", "No valid bounds resolved for highlight"}}));
    EXPECT_TRUE(result("ui.overlay.list")["layers"].empty()) << "a failed highlight removes the old one";
    EXPECT_EQ(result("context.highlightTarget", {{"active", false}}), json({{"ok", true}, {"active", false}}));
}

TEST_F(UiComponents, ControlBarValuesReachTheNextScript) {
    const json mounted = result("ui.controlBar.mount",
                                {{"id", "bleed"},
                                 {"title", "出血"},
                                 {"items", {{{"id", "mm"}, {"type", "number"}, {"value", 3}},
                                            {{"id", "go"}, {"type", "button"}, {"action", "run"}}}}});
    EXPECT_EQ(mounted, json({{"ok", true}, {"barId", "bleed"}, {"itemCount", 2}, {"visible", true}}));
    EXPECT_EQ(eval("return ui.controlBar.values.mm")["value"], 3);
    const json list = result("ui.controlBar.list");
    EXPECT_EQ(list["groups"][0]["whenSelection"], "any");
    EXPECT_EQ(list["values"], json({{"mm", 3}}));
    EXPECT_EQ(result("ui.controlBar.remove", {{"id", "bleed"}})["remainingGroups"], 0);
}

TEST_F(UiComponents, MenuSyncRegistersEveryItemInOrder) {
    const json synced = result("ui.menu.sync", {{"items",
                                                 {{{"id", "a"}, {"code", "return 1"}},
                                                  {{"id", "b"}, {"title", "B"}},
                                                  {{"id", "c"}, {"code", "return 3"}, {"title", "三"}}}}});
    ASSERT_EQ(synced["results"].size(), 3u);
    EXPECT_EQ(synced["results"][0], json({{"ok", true}, {"id", "a"}, {"shortcutKey", "TESK.Capsule.a"}, {"title", "a"}}));
    EXPECT_EQ(synced["results"][1], json({{"ok", false}, {"error", "ui.menu.register 需要 id 和 code"}}));
    EXPECT_EQ(synced["results"][2]["title"], "三");
    EXPECT_EQ(result("ui.menu.sync", {{"items", json::array()}}), json({{"ok", true}, {"results", json::array()}}));
    EXPECT_EQ(result("ui.menu.sync", {{"items", "x"}, {"id", "d"}, {"code", "1"}})["id"], "d");
}

TEST_F(UiComponents, InteractiveToolSaysWhyItCannotStart) {
    const json begun = result("ui.interact.begin", {{"leaseMs", 1000}});
    EXPECT_EQ(begun["ok"], false);
    EXPECT_TRUE(begun["error"] == "AIToolSuite 不可用" || begun["error"] == "TESK 交互工具未成功注册") << begun;
    EXPECT_EQ(result("ui.interact.status")["active"], false);
    EXPECT_EQ(result("ui.interact.cancel"), json({{"ok", true}, {"wasActive", false}, {"reason", "cancelled"}}));
}

TEST_F(UiComponents, EventPollWithoutEventsKeepsTheSequence) {
    EXPECT_EQ(result("event.poll", {{"afterSeq", 7}}), json({{"ok", true}, {"latestSeq", 7}, {"events", json::array()}}));
}

}  // namespace
}  // namespace tesk::bridge::test
