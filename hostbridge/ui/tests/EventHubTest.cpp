// The event hub: notifiers in, numbered events out, the bound of the queue, the coalescing of
// selection changes by the timer, the selection payload and the measure HUD.
#include "UiFixture.h"

namespace tesk::ui::test {
namespace {

// Puts these cases in a suite of their own over the shared fixture. The cases that watch the timer
// keep one order: open a document, let the firing that reports the opening pass, note latestSeq(),
// act, then read only what came after that number. Without the first firing the opening's own
// events would be counted too.
class EventHub : public UiFixture {};

// The hub's subscriptions are picked out by owner name and compared as one ordered list, so a
// notifier added, dropped or registered in another order fails here.
TEST_F(EventHub, SubscribesToTenNotifiersAndOneTimer) {
    std::vector<std::string> types;
    for (const auto& n : app_->notifiers())
        if (n.owner == "TESK Event Hub") types.push_back(n.type);
    EXPECT_EQ(types, (std::vector<std::string>{
                         sdk::kNotifierArtSelectionChanged, sdk::kNotifierDocumentChanged,
                         sdk::kNotifierDocumentOpened, sdk::kNotifierDocumentClosed,
                         sdk::kNotifierDocumentNew, sdk::kNotifierDocumentViewChanged,
                         sdk::kNotifierDocumentWritePreprocess, sdk::kNotifierUiBrightnessChanged,
                         sdk::kNotifierIsolationModeChanged, sdk::kNotifierApplicationShutdown}));
    ASSERT_NE(hubTimer(), nullptr);
    EXPECT_EQ(hubTimer()->periodTicks, 60);
    EXPECT_TRUE(hubTimer()->active);
}

// With 130 events pushed and 128 kept, numbers 1 and 2 have fallen out. The oldest page therefore
// starts at 3 and its 32 events end at 34.
TEST_F(EventHub, NumbersEventsKeepsTheNewest128AndNeverConsumes) {
    for (int i = 0; i < 130; ++i)
        app_->queueNotifier(sdk::kNotifierDocumentChanged);
    settle();
    const json page = poll(0, 32);
    ASSERT_EQ(page["events"].size(), 32u);
    EXPECT_EQ(page["events"][0]["seq"], 3);
    EXPECT_EQ(page["events"][31]["seq"], 34);
    // latestSeq is the number of the last event handed out, not of the newest one in the queue,
    // which is 130. A reader passes it back as the next afterSeq and so misses nothing between two
    // pages.
    EXPECT_EQ(page["latestSeq"], 34);
    EXPECT_EQ(page["events"][0]["event"], "event.documentSwitched");
    EXPECT_EQ(page["events"][0]["payload"], json({{"notifier", "AI Document Changed Notifier"}}));
    // Holds because the simulated clock has not been moved on since the events were pushed.
    EXPECT_EQ(page["events"][0]["timestampMs"], now());
    EXPECT_EQ(poll(0, 32), page) << "a poll removes nothing";

    // A count of 0 still yields one event, the first one after 40.
    const json one = poll(40, 0);
    ASSERT_EQ(one["events"].size(), 1u) << "the count is checked after each append";
    EXPECT_EQ(one["events"][0]["seq"], 41);
    // A place past the newest event yields an empty page that echoes the given place, 500, rather
    // than falling back to 130.
    json none = poll(500, 16);
    EXPECT_EQ(none["queueId"], page["queueId"]);
    // The queue's id is checked against the first page and then taken out, so that the rest of the
    // answer can be compared whole.
    none.erase("queueId");
    EXPECT_EQ(none, json({{"ok", true}, {"latestSeq", 500}, {"events", json::array()}}));
    // The script's poll reads the same queue, 32 at a time, from 0 unless given a positive number.
    EXPECT_EQ(eval("return ui.events.poll(12.9).events[0].seq;")["value"], 13);
    // Text that is no number reads as 0, so the page is a full one: 32 of the 128 events held.
    EXPECT_EQ(eval("return ui.events.poll('abc').events.length;")["value"], 32);
}

// The place and the count of a poll are whole numbers however the peer writes them: a fraction
// is cut, and one beyond every integer is held at the end of the range instead of coming out as
// some other number (an afterSeq of 1e30 read as 0 would hand back every event again).
TEST_F(EventHub, PollPlacesAndCountsBeyondEveryIntegerAreHeldAtTheEnd) {
    for (int i = 0; i < 5; ++i)
        app_->queueNotifier(sdk::kNotifierDocumentChanged);
    settle();
    // Five events numbered 1 to 5 are waiting. An afterSeq of 1.9 is cut to 1 and a maxCount of
    // 2.7 to 2, which gives events 2 and 3. A hugely negative maxCount sets no limit, so 4 and 5
    // both come back after 3.
    const struct {
        json params;
        std::vector<int> seqs;
        // Kept as json because the expected numbers differ in type. An afterSeq below the range is
        // held at the lowest signed 64-bit value, and the answer gives that as the unsigned number
        // 2^63, with no events.
        json latestSeq;
    } cases[] = {
        {{{"afterSeq", 1e30}}, {}, std::numeric_limits<std::int64_t>::max()},
        {{{"afterSeq", 1e300}, {"maxCount", 2}}, {}, std::numeric_limits<std::int64_t>::max()},
        {{{"afterSeq", -1e30}}, {}, std::uint64_t{1} << 63},
        {{{"afterSeq", 0}, {"maxCount", 1e30}}, {1, 2, 3, 4, 5}, 5},
        {{{"afterSeq", 1.9}, {"maxCount", 2.7}}, {2, 3}, 3},
        {{{"afterSeq", 3}, {"maxCount", -1e30}}, {4, 5}, 5},
    };
    for (const auto& c : cases) {
        const json page = result("event.poll", c.params);
        std::vector<int> seqs;
        for (const json& e : page["events"])
            seqs.push_back(e["seq"].get<int>());
        EXPECT_EQ(seqs, c.seqs) << c.params;
        EXPECT_EQ(page["latestSeq"], c.latestSeq) << c.params;
    }
}

TEST_F(EventHub, SelectionChangesBetweenFiringsAreAnalysedOnce) {
    sim::Document& d = openDoc({rectMm(0, 50, 100, 0)});
    nextFiring(); // the document's own notifications
    const std::uint64_t before = latestSeq();
    const sim::Id rect = d.documentOrder().back();
    // The rectangle is selected, deselected and selected again, 10 ms apart. Only the state at the
    // firing counts, so three changes give a single pair of events that describe the selected
    // rectangle.
    for (int i = 0; i < 3; ++i) {
        app_->userSelect(i % 2 ? std::vector<sim::Id>{} : std::vector<sim::Id>{rect});
        settle();
        advance(10);
    }
    nextFiring();
    const json events = poll(before)["events"];
    ASSERT_EQ(events.size(), 2u) << events.dump();
    EXPECT_EQ(events[0]["event"], "event.selectionChanged");
    EXPECT_EQ(events[1]["event"], "event.contextChanged");
    EXPECT_EQ(events[1]["seq"], events[0]["seq"].get<int>() + 1);
    EXPECT_EQ(events[0]["payload"], events[1]["payload"]);
    // Heights grow upwards on the artboard, so the top edge is 50 and the bottom 0. The width is
    // 100 - 0 and the height 50 - 0.
    EXPECT_EQ(events[0]["payload"], json({{"selectedCount", 1},
                                          {"selectionKind", "path"},
                                          {"inIsolationMode", false},
                                          {"boundsMm",
                                           {{"leftMm", 0},
                                            {"topMm", 50},
                                            {"rightMm", 100},
                                            {"bottomMm", 0},
                                            {"widthMm", 100},
                                            {"heightMm", 50}}}}));
}

TEST_F(EventHub, AChangeJustBeforeAFiringWaitsForTheNextOne) {
    sim::Document& d = openDoc({rectMm(0, 10, 10, 0)});
    nextFiring();
    const std::uint64_t before = latestSeq();
    // Stops the clock 20 ms before the timer is due, so the selection change is still fresh when
    // the timer fires. The hub leaves so young a change alone and analyses it one period later.
    advance(hubTimer()->dueMs - now() - 20);
    app_->userSelect({d.documentOrder().back()});
    settle();
    nextFiring();
    EXPECT_TRUE(eventNames(before).empty()) << "noted 20 ms before the firing";
    nextFiring();
    EXPECT_EQ(eventNames(before),
              (std::vector<std::string>{"event.selectionChanged", "event.contextChanged"}));
}

struct KindCase {
    const char* name;
    json art; // every object is selected
    const char* kind;
    // Whether the payload has boundsMm at all: with nothing selected the key is absent, not null
    // or zero.
    bool bounds;
};

class SelectionKinds : public UiFixture, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SelectionKinds, PayloadNamesTheKind) {
    openDoc(GetParam().art.get<std::vector<json>>());
    nextFiring();
    const json events = poll()["events"];
    ASSERT_FALSE(events.empty());
    // The last event is taken because opening the document may push others first, and the analysis
    // of the selection comes after them.
    const json payload = events[events.size() - 1]["payload"];
    EXPECT_EQ(payload["selectionKind"], GetParam().kind) << payload;
    std::size_t selected = 0;
    // The object of the "nothing" case has no selected flag, so it counts as 0 by the default of
    // false.
    for (const auto& a : GetParam().art)
        selected += a.value("selected", false) ? 1 : 0;
    EXPECT_EQ(payload["selectedCount"], selected);
    EXPECT_EQ(payload.contains("boundsMm"), GetParam().bounds);
}

// Takes its argument by value, so the object passed in keeps its own state.
json sel(json art) {
    art["selected"] = true;
    return art;
}

const json kText = sel({{"type", "text"}, {"bounds", {0, 20, 40, 0}}, {"text", "标题"}});
const json kRect = sel(rectMm(0, 10, 10, 0));
const json kPlaced = sel({{"type", "placed"}, {"bounds", {0, 10, 10, 0}}});
const json kRaster = sel({{"type", "raster"}, {"bounds", {0, 10, 10, 0}}});
const json kSymbol = sel({{"type", "symbol"}, {"bounds", {0, 10, 10, 0}}});
// Only the group carries the flag. It counts as one selected object, and its child is not counted
// beside it.
const json kGroup = sel({{"type", "group"}, {"children", {rectMm(0, 5, 5, 0)}}});
const json kCompound = sel({{"type", "compoundPath"}, {"children", {rectMm(0, 5, 5, 0)}}});

// A placed and a raster image share the kind "image", and a compound path counts as "path". A
// symbol has no kind of its own: alone it gives "none", though with bounds, and beside a group it
// leaves the kind at "group" instead of making it "mixed".
INSTANTIATE_TEST_SUITE_P(Cases, SelectionKinds,
                         ::testing::Values(KindCase{"text", {kText}, "text", true},
                                           KindCase{"textAndRect", {kText, kRect}, "mixed", true},
                                           KindCase{"images", {kPlaced, kRaster}, "image", true},
                                           KindCase{"compound", {kCompound}, "path", true},
                                           KindCase{"symbol", {kSymbol}, "none", true},
                                           KindCase{"groupAndSymbol", {kGroup, kSymbol}, "group", true},
                                           KindCase{"nothing", json::array({rectMm(0, 1, 1, 0)}), "none",
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventHub, TheMeasureHudDimensionsTheSelectionAndGoesWithIt) {
    sim::Document& d = openDoc({rectMm(0, 50, 100, 0, {{"selected", true}})});
    nextFiring();
    EXPECT_EQ(eval("return ui.events.configure({selectionMeasureHud: true}).selectionMeasureHud;")["value"],
              true);
    const std::uint64_t before = latestSeq();
    nextFiring(); // analysed without any change
    // Turning the HUD on is enough to have the standing selection analysed again, so the usual
    // pair of events arrives although nobody touched the selection.
    EXPECT_EQ(eventNames(before).size(), 2u);
    const json layers = result("ui.overlay.list")["layers"];
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]["id"], "__tesk_sel_hud");
    EXPECT_EQ(layers[0]["count"], 2);
    // The width measure along the top edge, above it; the height measure down the right edge.
    settle();
    // The texts are gathered in drawing order, width before height, as millimetres with two
    // decimals.
    std::vector<json> chips;
    for (const json& c : canvas().lastDrawCalls())
        if (c["op"] == "DrawText") chips.push_back(c["text"]);
    EXPECT_EQ(chips, (std::vector<json>{"100.00 mm", "50.00 mm"}));

    app_->userSelect({});
    (void)d;
    settle();
    nextFiring();
    EXPECT_TRUE(result("ui.overlay.list")["layers"].empty()) << "an empty selection clears the HUD";
    eval("ui.events.configure({selectionMeasureHud: false});");
}

TEST_F(EventHub, IsolationIsReportedWithTheNextSelectionAndDocumentsSwitch) {
    sim::Document& d = openDoc({rectMm(0, 10, 10, 0)});
    nextFiring();
    std::uint64_t before = latestSeq();
    app_->setIsolationMode(true);
    settle();
    // The mode is stored at once, as the configuration shows, but listeners learn of it only from
    // the payload of the next selection analysis.
    EXPECT_TRUE(eventNames(before).empty()) << "the isolation notifier pushes nothing";
    EXPECT_EQ(eval("return ui.events.getConfig().inIsolationMode;")["value"], true);
    app_->userSelect({d.documentOrder().back()});
    settle();
    nextFiring();
    EXPECT_EQ(poll(before)["events"][0]["payload"]["inIsolationMode"], true);

    before = latestSeq();
    app_->closeDocument(d);
    settle();
    // The closing is read before any firing: a document switch is pushed straight from the
    // notifier, while the context change that follows it waits for the timer.
    const json closed = poll(before)["events"];
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ(closed[0]["event"], "event.documentSwitched");
    EXPECT_EQ(closed[0]["payload"]["notifier"], "AI Document Closed Notifier");
    nextFiring();
    EXPECT_EQ(eventNames(before).back(), "event.contextChanged");
}

TEST_F(EventHub, ConfigurationSwitchesAndTheirTypeErrors) {
    // A script array passes as an object without any known key, so it changes nothing and the
    // answer shows the defaults. A plain number is refused with a TypeError.
    EXPECT_EQ(eval("return ui.events.configure([]);")["value"], json({{"ok", true},
                                                                      {"preSaveAudit", false},
                                                                      {"selectionMeasureHud", false},
                                                                      {"inIsolationMode", false}}));
    const json bad = eval("try { ui.events.configure(1); } catch (e) { return e.name + ': ' + e.message; }");
    EXPECT_EQ(bad["value"], "TypeError: ui.events.configure(cfg) requires an object");
    // The switches are taken one after the other without a rollback, so a wrong type in the second
    // leaves the first one changed.
    const json typed = eval("try { ui.events.configure({preSaveAudit: true, selectionMeasureHud: 'yes'}); } "
                            "catch (e) { return e.message; }");
    // Only the beginning of the message is fixed; rfind with position 0 tests for a prefix.
    EXPECT_EQ(typed["value"].get<std::string>().rfind("type must be boolean, but is string", 0), 0u) << typed;
    EXPECT_EQ(eval("return ui.events.getConfig().preSaveAudit;")["value"], true)
        << "the switch before it took its value";
}

} // namespace
} // namespace tesk::ui::test
