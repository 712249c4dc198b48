// Overlay layers drawn through the annotator: the recorded drawer calls of a repaint, the pixels
// of the view, expiry, the annotator's activity and the item formats.
#include "UiFixture.h"

namespace tesk::ui::test {
namespace {

// Drives declarative overlay layers from the ui.overlay and context.highlightTarget calls through
// to the drawer calls and pixels they end in. A test sets a layer over the pipe, lets the loop run
// idle so that the repaint happens, and then reads the calls recorded for that repaint or the
// frame of the view. Expiry is tested by moving the virtual clock to the hub timer's next firing,
// as time stands still otherwise. The item formats are a table of cases, each one item with a
// check on the calls it causes. All of these fixtures start from an empty open document and a
// cleared draw log.
class Overlays : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        openDoc({});
        // openDoc() runs the loop until idle, so a repaint may already be in the log; clearing it
        // last keeps a test from reading those calls as its own.
        canvas().clearDrawLog();
    }

    // Sets one layer holding `items` and returns the drawer calls of the repaint it causes.
    std::vector<json> drawn(const json& items, const std::string& layer = "t") {
        // The items reach the overlay as pipe parameters, not through a C++ call, so number types
        // and wrongly typed keys are read as they would be from a real client.
        result("ui.overlay.set", {{"layerId", layer}, {"items", items}});
        // The set by itself paints nothing a test could read: the repaint runs from the loop, and
        // without this step lastDrawCalls() would still give the repaint before.
        settle();
        return canvas().lastDrawCalls();
    }

    // The recorded order is kept, so front(), back() and an index on the result mean the first,
    // last and nth call of that op.
    static std::vector<json> ops(const std::vector<json>& calls, const std::string& op) {
        std::vector<json> out;
        for (const json& c : calls)
            if (c["op"] == op) out.push_back(c);
        return out;
    }

    // Finds the annotator by kind and name together. A missing registration is reported as a test
    // failure and not just as false, or the tests that expect an inactive annotator would pass
    // without one. ADD_FAILURE is used because an ASSERT cannot return from a function with a
    // value.
    bool annotatorActive() {
        for (const auto& r : app_->registrations())
            if (r.kind == "annotator" && r.name == "TESK Declarative Overlay Engine") return r.active;
        ADD_FAILURE() << "no annotator";
        return false;
    }

    // h is the column and v the row, in view pixels. The value reads 0xAARRGGBB, so opaque red is
    // 0xFFFF0000.
    std::uint32_t pixel(sdk::IntPoint p) { return view().frame.pixel(p.h, p.v); }
};

// Follows one rectangle from the spec to the recorded calls, to the pixels, and away again after a
// clear. Artwork millimetres grow upwards, which is why top is 40 and bottom 10, while view pixels
// grow downwards.
TEST_F(Overlays, ARectIsDrawnOnTheViewAndSeenInItsPixels) {
    EXPECT_FALSE(annotatorActive()) << "inactive while nothing is to be drawn";
    const auto calls = drawn({{{"type", "rect"},
                               {"left", 10},
                               {"top", 40},
                               {"right", 60},
                               {"bottom", 10},
                               {"color", "#F00"},
                               {"widthPx", 4},
                               {"fill", "#00FF00"},
                               {"fillOpacity", 1}}});
    EXPECT_TRUE(annotatorActive());
    const sdk::IntPoint tl = pixelOf(10, 40), br = pixelOf(60, 10);
    const auto rects = ops(calls, "DrawRect");
    // Must stop the test when it fails: the next check indexes size() - 2, which would wrap around
    // on a shorter list.
    ASSERT_GE(rects.size(), 3u) << "the clip, the fill and the outline";
    // Counted from the end because the clip's own rectangles come first and their number depends
    // on the invalid areas. The fill is drawn before the outline, so the outline lies on top.
    EXPECT_EQ(rects[rects.size() - 2],
              json({{"op", "DrawRect"}, {"rect", {tl.h, tl.v, br.h, br.v}}, {"fill", true}}));
    EXPECT_EQ(rects.back()["fill"], false);
    // The short form "#F00" is doubled digit by digit to "#FF0000". It is the last colour set
    // because the outline is drawn after the green fill.
    EXPECT_EQ(ops(calls, "SetColor").back()["color"], "#FF0000");
    EXPECT_EQ(ops(calls, "SetLineWidth").front()["width"], 4);
    EXPECT_EQ(calls.front()["op"], "DefineClipStart") << "drawing is clipped to the invalid areas";
    EXPECT_EQ(calls.back()["op"], "ClearClip") << "and the drawer reset at the end";

    EXPECT_EQ(pixel({(tl.h + br.h) / 2, (tl.v + br.v) / 2}), 0xFF00FF00u) << "the fill";
    // Halfway down the left edge. The outline is 4 px wide and centred on the edge, so this pixel
    // is well inside it and shows red, not the green fill.
    EXPECT_EQ(pixel({tl.h, (tl.v + br.v) / 2}), 0xFFFF0000u) << "the outline";
    EXPECT_EQ(pixel({tl.h - 20, tl.v}), 0xFFFFFFFFu) << "the canvas beside it";

    result("ui.overlay.clear");
    settle();
    EXPECT_FALSE(annotatorActive());
    // The same pixel that was red above. It turns white only if the clear also invalidates the
    // area the old marks covered; dropping the layer alone would leave them on the screen.
    EXPECT_EQ(pixel({tl.h, (tl.v + br.v) / 2}), 0xFFFFFFFFu) << "cleared marks are repainted away";
}

// A script's label cut inside an emoji still reaches the overlay: the half left over is one
// replacement character, not a spec the engine cannot read.
TEST_F(Overlays, ALabelCutInsideAnEmojiIsDrawn) {
    const json r = eval(R"(return ui.overlay.set('cut', {items: [{type: 'badge', coordSpace: 'viewPx',
        x: 100, y: 100, text: '标\ud83d\ude00'.slice(0, 2)}]});)");
    EXPECT_EQ(r["value"]["ok"], true) << r.dump();
    settle();
    const std::vector<json> text = ops(canvas().lastDrawCalls(), "DrawText");
    ASSERT_EQ(text.size(), 1u) << r.dump();
    EXPECT_EQ(text.front()["text"], "标\uFFFD");
}

// Expiry is checked when the hub timer fires, not at the exact millisecond, so a layer outlives
// its time until the next firing. A layer set without autoExpireMs stays.
TEST_F(Overlays, LayersExpireAtTheFirstTickAfterTheirTime) {
    result("ui.overlay.set",
           {{"layerId", "flash"}, {"autoExpireMs", 1500}, {"items", {{{"type", "crosshair"}}}}});
    result("ui.overlay.set", {{"layerId", "stay"}, {"items", {{{"type", "crosshair"}}}}});
    EXPECT_EQ(result("ui.overlay.list")["layers"].size(), 2u);
    nextFiring(); // less than 1.5 s after the set
    EXPECT_EQ(result("ui.overlay.list")["layers"].size(), 2u);
    // This firing is the first at or after the 1500 ms of "flash", so it goes, and "stay" is left
    // alone in the list.
    nextFiring();
    const json layers = result("ui.overlay.list")["layers"];
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]["id"], "stay");
    // A negative time is read as a huge unsigned number that wraps: gone at the next tick.
    result("ui.overlay.set", {{"layerId", "neg"}, {"autoExpireMs", -1}, {"items", json::array()}});
    nextFiring();
    // The one layer left is "stay": "neg" lasted no longer than a single firing.
    EXPECT_EQ(result("ui.overlay.list")["layers"].size(), 1u);
    // Fractions are cut the same way; one beyond every integer is a time that never comes.
    result("ui.overlay.set", {{"layerId", "negFraction"}, {"autoExpireMs", -1.5}, {"items", json::array()}});
    // 1e30 is far beyond what a 64-bit integer holds. It has to end as a time that is not reached;
    // if it were treated like -1, the layer would be gone after the firings below.
    result("ui.overlay.set", {{"layerId", "never"}, {"autoExpireMs", 1e30}, {"items", json::array()}});
    nextFiring();
    nextFiring();
    const json left = result("ui.overlay.list")["layers"];
    ASSERT_EQ(left.size(), 2u);
    // Layers are listed in the order they were set, "stay" and then "never"; -1.5 is cut to -1, so
    // "negFraction" has expired like "neg".
    EXPECT_EQ(left[1]["id"], "never");
}

// A set replaces a layer as a whole or not at all. The test also fixes what the looser forms of
// the spec count as, and that the script binding and the pipe report a bad argument in different
// ways.
TEST_F(Overlays, SetsAreWholeAndWronglyTypedKeysChangeNothing) {
    EXPECT_EQ(eval("return ui.overlay.set('', {items: []});")["value"],
              json({{"ok", true}, {"layerId", "default"}, {"count", 0}, {"visible", true}}));
    // A bare array in place of the spec object is taken as its items.
    EXPECT_EQ(eval("return ui.overlay.set('bare', [{type: 'crosshair'}]).count;")["value"], 1);
    // A hidden layer still stores and counts its items; visible decides about drawing, not about
    // keeping.
    EXPECT_EQ(
        eval("return ui.overlay.set('hidden', {visible: false, items: [{type: 'rect'}]}).count;")["value"],
        1);
    // items has to be an array: a lone object is not wrapped into one but counts as no items.
    EXPECT_EQ(eval("return ui.overlay.set('obj', {items: {type: 'rect'}}).count;")["value"], 0);
    // call() hands back the whole reply, so the error can be looked at. The empty items list is
    // there on purpose: had the call been applied in part, "bare" would have lost its crosshair.
    const json bad =
        call("ui.overlay.set", {{"layerId", "bare"}, {"visible", "no"}, {"items", json::array()}});
    ASSERT_TRUE(bad.contains("error")) << bad;
    // -32602 is JSON-RPC's code for invalid params.
    EXPECT_EQ(bad["error"]["code"], -32602);
    const json list = result("ui.overlay.list")["layers"];
    // "bare" is second in the order of setting and still has its one item. Its visible and
    // antiAlias were not given by the set, so the true values here are the defaults.
    EXPECT_EQ(list[1], json({{"id", "bare"}, {"visible", true}, {"antiAlias", true}, {"count", 1}}));
    const json thrown =
        eval("try { ui.overlay.set(1, {}); } catch (e) { return e.name + ': ' + e.message; }");
    EXPECT_EQ(thrown["value"], "TypeError: ui.overlay.set(layerId, spec) requires (string, object)");
    // An argument that is not a string names no layer, so the clear takes all four layers set
    // above and none remain.
    EXPECT_EQ(eval("return ui.overlay.clear(5).remainingLayers;")["value"], 0);
}

// A fullViewport crosshair has no small bounds to invalidate: its two lines run past the edges of
// the view by 32 px, the horizontal one first. After a zoom the old lines would stay on the screen
// unless the whole view were painted again.
TEST_F(Overlays, AFullViewportItemMakesInvalidationCoverTheWholeView) {
    drawn(
        {{{"type", "crosshair"}, {"coordSpace", "viewPx"}, {"x", 100}, {"y", 100}, {"fullViewport", true}}});
    const auto lines = ops(canvas().lastDrawCalls(), "DrawLine");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["from"], json({-32, 100})) << "from the viewport's left edge, grown by 32 px";
    EXPECT_EQ(lines[1]["to"], json({100, view().height + 32}));
    canvas().userSetZoom(2.0); // "AI Invalidate", then the view-changed notifier
    settle();
    // A lower bound on purpose, as further repaints would do no harm.
    EXPECT_GE(view().repaints, 2);
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores. The check gets all calls of the repaint, the clip's
// included.
struct ItemCase {
    const char* name;
    json item;
    std::function<void(const std::vector<json>&)> check;
};

// Joins the fixture with the table, so each case runs on its own freshly opened document and no
// layer is carried over from the case before.
class Items : public Overlays, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(Items, DrawAsTheFormatSays) {
    // json::array() makes it plain that a list of one item is meant; braces around a single json
    // value can also be taken as a copy of that value.
    GetParam().check(drawn(json::array({GetParam().item})));
}

// The same filter as Overlays::ops(), but at namespace scope: ops() is a protected member, which
// the lambdas in the table cannot reach.
std::vector<json> only(const std::vector<json>& calls, const std::string& op) {
    std::vector<json> out;
    for (const json& c : calls)
        if (c["op"] == op) out.push_back(c);
    return out;
}

// The clip is defined with DrawRect calls of its own, so a check on an item's rectangles has to
// leave them out. DefineClipEnd itself is dropped too, as seen is set after the push. Without a
// DefineClipEnd the result is empty.
std::vector<json> afterClip(const std::vector<json>& calls) {
    std::vector<json> out;
    bool seen = false;
    for (const json& c : calls) {
        if (seen) out.push_back(c);
        if (c["op"] == "DefineClipEnd") seen = true;
    }
    return out;
}

// A measure across the view from (100, 100) to (200, 100), its line set off by offsetPx.
json measureAcross(const json& offsetPx) {
    // offsetPx is taken as json so that a case can choose the kind of number, whole, fractional or
    // unsigned, and have it arrive unchanged.
    return {{"type", "measure"}, {"coordSpace", "viewPx"}, {"x1", 100}, {"y1", 100}, {"x2", 200},
            {"y2", 100},         {"offsetPx", offsetPx}};
}

const std::vector<ItemCase> kItems = {
    {"shortHexIsDoubled",
     {{"type", "line"}, {"color", "#F00"}},
     [](const std::vector<json>& c) { EXPECT_EQ(only(c, "SetColor").back()["color"], "#FF0000"); }},
    {"namedColourFallsBack",
     {{"type", "line"}, {"color", "red"}},
     [](const std::vector<json>& c) { EXPECT_EQ(only(c, "SetColor").back()["color"], "#2563EB"); }},
    {"strokeWithoutColor",
     {{"type", "line"}, {"stroke", "#00AA00"}},
     [](const std::vector<json>& c) { EXPECT_EQ(only(c, "SetColor").back()["color"], "#00AA00"); }},
    {"widthAndOpacityClamped",
     {{"type", "line"}, {"widthPx", 100}, {"opacity", 0}},
     [](const std::vector<json>& c) {
         const auto body = afterClip(c);
         // 100 px is held to the upper limit of 24, and below an opacity of 0 is raised to 0.02,
         // so the item is still drawn.
         EXPECT_EQ(only(body, "SetLineWidth").front()["width"], 24);
         EXPECT_DOUBLE_EQ(only(body, "SetOpacity").front()["opacity"].get<double>(), 0.02);
     }},
    {"dashRaisedToOne",
     {{"type", "line"}, {"dash", {0.2, 3}}},
     [](const std::vector<json>& c) {
         // A dash length below 1 is raised to 1: 0.2 becomes 1, and 3 stays.
         EXPECT_EQ(only(c, "SetLineDashedEx").front()["lengths"], json({1, 3}));
     }},
    {"dashOfFourteenUsesTwelve",
     {{"type", "line"}, {"dash", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}},
     [](const std::vector<json>& c) {
         EXPECT_EQ(only(c, "SetLineDashedEx").front()["lengths"].size(), 12u);
     }},
    {"dashWithoutNumbersIsSolid",
     {{"type", "line"}, {"dash", {"a"}}},
     [](const std::vector<json>& c) {
         // With "a" dropped no length is left, so the line falls back to the plain solid setting
         // and makes no dashed call with an empty list.
         EXPECT_TRUE(only(c, "SetLineDashedEx").empty());
         EXPECT_EQ(only(afterClip(c), "SetLineDashed").front()["dashed"], false);
     }},
    {"arrowsBoth",
     {{"type", "line"},
      {"coordSpace", "viewPx"},
      {"x1", 10},
      {"y1", 10},
      {"x2", 110},
      {"y2", 10},
      {"arrows", "both"}},
     [](const std::vector<json>& c) {
         const auto lines = only(c, "DrawLine");
         // One shaft and two strokes for each of the two heads: 1 + 2 × 2 = 5.
         ASSERT_EQ(lines.size(), 5u);
         // The first stroke of the end's head: from the tip at (110, 10) back 7 px along the line
         // and 4 px to the side. A line without length has no direction for a head, which is why
         // the next case draws one line.
         EXPECT_EQ(lines[1], json({{"op", "DrawLine"}, {"from", {110, 10}}, {"to", {103, 14}}}));
     }},
    {"arrowsOnAPoint",
     {{"type", "line"}, {"coordSpace", "viewPx"}, {"arrows", "both"}},
     [](const std::vector<json>& c) { EXPECT_EQ(only(c, "DrawLine").size(), 1u); }},
    {"measureInMillimetres",
     {{"type", "measure"}, {"x1", 0}, {"y1", 0}, {"x2", 30}, {"y2", 40}},
     [](const std::vector<json>& c) { EXPECT_EQ(only(c, "DrawText").front()["text"], "50.00 mm"); }},
    {"measureInPixelsHasNoChip",
     {{"type", "measure"}, {"coordSpace", "viewPx"}, {"x2", 30}, {"y2", 40}},
     [](const std::vector<json>& c) { EXPECT_TRUE(only(c, "DrawText").empty()); }},
    {"measureOffsetBelow", measureAcross(10),
     [](const std::vector<json>& c) {
         const auto lines = only(c, "DrawLine");
         ASSERT_GE(lines.size(), 3u);
         // A leader from the measured point to the shifted line. For a line from left to right a
         // positive offset goes down the screen: 100 + 10 = 110.
         EXPECT_EQ(lines[0], json({{"op", "DrawLine"}, {"from", {100, 100}}, {"to", {100, 110}}}));
         EXPECT_EQ(lines[2], json({{"op", "DrawLine"}, {"from", {100, 110}}, {"to", {200, 110}}}));
         EXPECT_DOUBLE_EQ(only(afterClip(c), "SetOpacity")[1]["opacity"].get<double>(), 0.55);
     }},
    // An offset is cut to whole pixels and held within what a screen shows, however large the
    // number the pipe carries.
    {"measureOffsetCutToWholePixels", measureAcross(-10.9),
     [](const std::vector<json>& c) {
         // Cut towards zero, -10.9 becomes -10, giving 100 - 10 = 90; rounding or flooring would
         // give 89.
         EXPECT_EQ(only(c, "DrawLine")[0],
                   json({{"op", "DrawLine"}, {"from", {100, 100}}, {"to", {100, 90}}}));
     }},
    {"hugeMeasureOffsetBelow", measureAcross(1e30),
     [](const std::vector<json>& c) {
         const auto lines = only(c, "DrawLine");
         ASSERT_GE(lines.size(), 3u);
         // The offset is held to 65536 px either way before it is added to a coordinate, so the
         // sum stays within an int. Both ends move alike and the line stays level.
         EXPECT_EQ(lines[0], json({{"op", "DrawLine"}, {"from", {100, 100}}, {"to", {100, 100 + 65536}}}));
         EXPECT_EQ(lines[2],
                   json({{"op", "DrawLine"}, {"from", {100, 100 + 65536}}, {"to", {200, 100 + 65536}}}));
     }},
    {"measureOffsetBeyondEveryIntBelow", measureAcross(std::uint64_t{3000000000}),
     [](const std::vector<json>& c) {
         // 3000000000 does not fit a signed 32-bit int. Narrowed before it was limited, it would
         // turn into -1294967296 and put the line above the points instead of below.
         EXPECT_EQ(only(c, "DrawLine")[0],
                   json({{"op", "DrawLine"}, {"from", {100, 100}}, {"to", {100, 100 + 65536}}}));
     }},
    {"hugeMeasureOffsetAbove", measureAcross(-1e300),
     [](const std::vector<json>& c) {
         EXPECT_EQ(only(c, "DrawLine")[0],
                   json({{"op", "DrawLine"}, {"from", {100, 100}}, {"to", {100, 100 - 65536}}}));
     }},
    {"zeroHighlightBox",
     {{"type", "highlightBox"},
      {"coordSpace", "viewPx"},
      {"left", 50},
      {"top", 50},
      {"right", 50},
      {"bottom", 50}},
     [](const std::vector<json>& c) {
         const auto rects = only(afterClip(c), "DrawRect");
         ASSERT_EQ(rects.size(), 3u);
         // A box without size is still made visible: it grows by 12 px on each side, from the
         // point (50, 50) to 38 and 62.
         EXPECT_EQ(rects[0]["rect"], json({38, 38, 62, 62}));
     }},
    {"polygonOfTwoPoints",
     {{"type", "polygon"}, {"coordSpace", "viewPx"}, {"points", {{0, 0}, {10, 10}}}, {"fill", "#FF0000"}},
     [](const std::vector<json>& c) {
         // Two points enclose no area, so they are joined by one line and the fill is passed over.
         EXPECT_EQ(only(c, "DrawLine").size(), 1u);
         EXPECT_TRUE(only(c, "DrawPolygon").empty());
     }},
    {"openPolygon",
     {{"type", "polygon"},
      {"coordSpace", "viewPx"},
      {"closed", false},
      {"points", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
     [](const std::vector<json>& c) { EXPECT_EQ(only(c, "DrawLine").size(), 3u); }},
    {"bezierSkipsShortRecords",
     {{"type", "bezier"},
      {"coordSpace", "viewPx"},
      {"start", {0, 0}},
      {"curves", {{1, 2, 3}, {10, 0, 20, 0, 30, 0}}}},
     [](const std::vector<json>& c) { EXPECT_EQ(only(c, "DrawBezier").front()["pieces"].size(), 1u); }},
    {"bezierWithoutStart",
     {{"type", "bezier"}, {"curves", {{10, 0, 20, 0, 30, 0}}}},
     [](const std::vector<json>& c) { EXPECT_TRUE(only(c, "DrawBezier").empty()); }},
    {"centredBadge",
     {{"type", "badge"},
      {"coordSpace", "viewPx"},
      {"x", 100},
      {"y", 100},
      {"text", "ab"},
      {"centered", true}},
     [](const std::vector<json>& c) {
         // Measured width 0.6 × 11.5 × 2 = 14 px, so the chip is 30 wide, centred on the point.
         EXPECT_EQ(only(afterClip(c), "DrawRect")[0]["rect"], json({85, 89, 115, 111}));
     }},
    {"plainBadge",
     {{"type", "badge"}, {"coordSpace", "viewPx"}, {"x", 100}, {"y", 100}, {"text", "ab"}},
     [](const std::vector<json>& c) {
         // Without centered, the point is the chip's lower left corner: 30 px wide to the right
         // and 22 px high upwards, from 100 to 78.
         EXPECT_EQ(only(afterClip(c), "DrawRect")[0]["rect"], json({100, 78, 130, 100}));
     }},
    {"unknownType",
     {{"type", "spiral"}},
     [](const std::vector<json>& c) {
         EXPECT_TRUE(only(c, "DrawLine").empty());
         // Counted after the clip, whose rectangles are drawn even when the item draws nothing.
         EXPECT_EQ(only(afterClip(c), "DrawRect").size(), 0u);
     }},
    {"wronglyTypedKeyIsSkipped",
     {{"type", "line"}, {"x1", "a"}},
     [](const std::vector<json>& c) {
         EXPECT_EQ(c.back()["op"], "ClearClip") << "the pass goes on and resets the drawer";
     }},
};

// The third argument names the tests after their rows instead of by index, so a failure points to
// its case.
INSTANTIATE_TEST_SUITE_P(Cases, Items, ::testing::ValuesIn(kItems),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes away an entry of the drawer suite that measures text. It is done in prepare(), which runs
// before the plug-in starts, so the plug-in does not see the entry at any time.
class WithoutTextMeasure : public Overlays {
    void prepare(sim::Application& app) override { app.faults().nullEntry("AI Annotator Drawer Suite", 10); }
};

TEST_F(WithoutTextMeasure, ChipWidthIsEstimatedFromTheBytes) {
    std::string label;
    for (int i = 0; i < 30; ++i)
        label += "字";
    const auto calls =
        drawn({{{"type", "badge"}, {"coordSpace", "viewPx"}, {"x", 0}, {"y", 100}, {"text", label}}});
    const json r = only(afterClip(calls), "DrawRect")[0]["rect"];
    // The label is 30 characters of 3 UTF-8 bytes, 90 bytes in all. At 7 px a byte that is 630 px,
    // and with the 16 px a chip adds to its text the width is 646.
    EXPECT_EQ(r[2].get<int>() - r[0].get<int>(), 646);
}

// Goes through the ways a highlight finds its target: given bounds, a name, or neither. The two
// pieces of art named "logo", a path and a text frame, tell whether the search keeps to paths.
TEST_F(Overlays, TargetHighlightFramesBoundsOrPaths) {
    sim::Document& d = openDoc({rectMm(0, 20, 20, 0, {{"name", "logo"}}),
                                rectMm(30, 40, 50, 30),
                                {{"type", "text"}, {"name", "logo"}, {"bounds", {0, 300, 300, 200}}}});
    (void)d;
    EXPECT_EQ(result("context.highlightTarget",
                     {{"active", true},
                      {"boundsMm", {{"leftMm", 40}, {"topMm", 20}, {"rightMm", 10}, {"bottomMm", 50}}}}),
              json({{"ok", true}, {"active", true}, {"label", ""}}));
    settle();
    const auto rects = only(afterClip(canvas().lastDrawCalls()), "DrawRect");
    ASSERT_EQ(rects.size(), 3u);
    // The bounds came with left 40 beyond right 10 and top 20 below bottom 50; in order they run
    // from (10, 50) to (40, 20). The frame stands 4 px outside them.
    const sdk::IntPoint tl = pixelOf(10, 50), br = pixelOf(40, 20);
    EXPECT_EQ(rects[0]["rect"], json({tl.h - 4, tl.v - 4, br.h + 4, br.v + 4})) << "the edges put in order";
    EXPECT_TRUE(only(canvas().lastDrawCalls(), "DrawText").empty()) << "an empty label has no chip";

    // By name among the paths only: the text frame of the same name does not count.
    EXPECT_EQ(
        result("context.highlightTarget", {{"active", true}, {"name", "logo"}, {"label", "标志"}})["ok"],
        true);
    settle();
    // The corners of the path "logo" alone. The text frame reaches to 300 pt, far beyond the
    // path's 20 mm, so counting it in would move the frame.
    const sdk::IntPoint nl = pixelOf(0, 20), nr = pixelOf(20, 0);
    EXPECT_EQ(only(afterClip(canvas().lastDrawCalls()), "DrawRect")[0]["rect"],
              json({nl.h - 4, nl.v - 4, nr.h + 4, nr.v + 4}));
    EXPECT_EQ(only(canvas().lastDrawCalls(), "DrawText").front()["text"], "标志");
    // Neither bounds nor layer nor name: every path together.
    EXPECT_EQ(result("context.highlightTarget", {{"active", true}})["ok"], true);
    EXPECT_EQ(result("context.highlightTarget", {{"active", true}, {"name", "none"}}),
              json({{"ok", false}, {"active", false}, {"reason", "No valid bounds resolved for highlight"}}));
    // The highlight is drawn by the same annotator but is not a layer, so it does not show up in
    // the list and a script cannot mistake it for its own.
    EXPECT_TRUE(result("ui.overlay.list")["layers"].empty());
}

} // namespace
} // namespace tesk::ui::test
