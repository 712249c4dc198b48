// Live objects as scripts and designers meet them: doc.live through the real pipe, the plug-in
// art read back from the simulated Illustrator's document, the user's edits made through the
// simulator so that Illustrator asks the plug-in for the update.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <tesk/sim/DocumentJson.h>

#include "core/tests/BridgeFixture.h"

namespace tesk::live {
namespace {

using bridge::test::BridgeFixture;
using nlohmann::json;

constexpr double kMm = 2.83464567;

class Live : public BridgeFixture {
protected:
    // A layer with a 100 x 50 mm rectangle at the origin and a 20 x 20 mm one to its right.
    void openBoxes(bool selectBoth = false) {
        app_->openDocument({{"layers",
                             {{{"title", "Art"},
                               {"art",
                                {{{"type", "path"},
                                  {"name", "Box"},
                                  {"rect", {0, 50 * kMm, 100 * kMm, 0}},
                                  {"selected", true}},
                                 {{"type", "path"},
                                  {"name", "Small"},
                                  {"rect", {150 * kMm, 20 * kMm, 170 * kMm, 0}},
                                  {"selected", selectBoth}}}}}}}});
    }

    // The top-level art of the first layer in the simulator's own reading.
    json layerArt() { return documentState()["layers"][0]["art"]; }

    json liveObject(size_t index = 0) {
        std::vector<json> found;
        for (const json& a : layerArt())
            if (a.value("type", "") == "plugin") found.push_back(a);
        return index < found.size() ? found[index] : json();
    }

    static std::vector<json> paths(const json& list) {
        std::vector<json> out;
        for (const json& a : list)
            if (a.value("type", "") == "path") out.push_back(a);
        return out;
    }

    // Bounds [left, top, right, bottom] of an object of the dump, in millimetres.
    static std::vector<double> mm(const json& art) {
        std::vector<double> b;
        for (const json& v : art["bounds"])
            b.push_back(v.get<double>() / kMm);
        return b;
    }

    // The script's value, or the whole reply when the run failed.
    json value(const std::string& code) {
        const json r = eval(code);
        return r.contains("value") ? r["value"] : r;
    }
    json create(const std::string& spec) { return value("return doc.live.createGroup(" + spec + ")"); }
    json update(const std::string& params) { return value("return doc.live.updateParams(" + params + ")"); }
    void selectLive(std::vector<sim::Id> ids) { app_->userSelect(ids); }

    // What the plug-in's event queue holds for the desktop program to tell the designer about
    // live objects it could not rebuild, oldest first.
    std::vector<json> notRebuiltNotices() {
        std::vector<json> out;
        for (std::uint64_t seq = 0;;) {
            const json page = result("event.poll", {{"afterSeq", seq}, {"maxCount", 32}});
            if (page["events"].empty()) return out;
            for (const json& e : page["events"])
                if (e.value("event", "") == "event.liveObjectNotRebuilt") out.push_back(e["payload"]);
            seq = page["latestSeq"].get<std::uint64_t>();
        }
    }

    // From here on, a large geometry call that its run leaves behind at the time-out stays
    // running until the test ends, however fast the machine.
    void holdLargeGeometry() {
        holdFile_ = tempDir_ / "hold-large-geometry";
        std::ofstream(holdFile_) << "held";
        setenv("TESK_GEOM_HOLD_FILE", holdFile_.c_str(), 1);
    }
    // Held calls end before the plug-in is unloaded, which waits for them.
    void TearDown() override {
        if (!holdFile_.empty()) {
            unsetenv("TESK_GEOM_HOLD_FILE");
            std::filesystem::remove(holdFile_);
        }
        BridgeFixture::TearDown();
    }
    std::filesystem::path holdFile_;
};

void expectBounds(const std::vector<double>& got, std::vector<double> want, const std::string& what,
                  double tolerance = 0.01) {
    ASSERT_EQ(got.size(), 4u) << what;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " [" << i << "]";
}

TEST_F(Live, ListTemplatesWorksWithoutADocument) {
    const json r = value("return doc.live.listTemplates()");
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    const json& t = r["templates"];
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0]["id"], "liveDieCut");
    EXPECT_EQ(t[1]["params"], json({{"bleedMm", 3.0}, {"cropMarkMm", 4.0}, {"spotColor", "DieCut"}}));
    EXPECT_EQ(t[2]["label"], "动态尺寸标注线");
    EXPECT_EQ(t[3]["params"]["cols"], 2);
    EXPECT_EQ(value("return Object.keys(doc.live).join()"), "createGroup,updateParams,listTemplates");
    const json errors =
        value("const out = [];"
              "for (const f of [() => doc.live.createGroup(), () => doc.live.updateParams(5)])"
              "  try { f(); } catch (e) { out.push(e.name + ': ' + e.message); }"
              "return out");
    EXPECT_EQ(errors, json({"TypeError: doc.live.createGroup(spec) requires an object",
                            "TypeError: doc.live.updateParams(params) requires an object"}));
}

TEST_F(Live, CreateGroupWrapsTheSelectionAndDrawsTheDieCut) {
    openBoxes();
    app_->userSelect({});
    EXPECT_EQ(create("{}"), json({{"ok", false}, {"error", "请先选中至少一个对象以创建参数化活对象"}}));
    EXPECT_TRUE(liveObject().is_null());

    openBoxes(true);
    const json r = create("{}");
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["wrappedCount"], 2);
    EXPECT_EQ(r["templateId"], "liveDieCut");
    EXPECT_EQ(r["params"], json::object());
    EXPECT_EQ(value("return Object.keys(doc.live.createGroup({})).join()"), "error,ok"); // keys in byte order

    const json live = liveObject();
    ASSERT_FALSE(live.is_null()) << layerArt().dump();
    EXPECT_EQ(layerArt().size(), 1u); // both boxes moved inside
    EXPECT_EQ(live["pluginData"], R"({"params":{},"templateId":"liveDieCut"})");
    EXPECT_EQ(live["editArt"].size(), 2u);
    // The result: a copy of each box and one 2 mm die-cut contour around each, in the spot colour.
    const std::vector<json> result = paths(live["resultArt"]);
    ASSERT_EQ(result.size(), 4u) << live["resultArt"].dump();
    std::vector<std::vector<double>> contours;
    for (const json& p : result)
        if (p["closed"] == true && p["segments"].size() > 4) contours.push_back(mm(p));
    ASSERT_EQ(contours.size(), 2u);
    std::sort(contours.begin(), contours.end());
    expectBounds(contours[0], {-2, 52, 102, -2}, "die cut of the box");
    expectBounds(contours[1], {148, 22, 172, -2}, "die cut of the small box");
    const json doc = documentState();
    bool spot = false;
    for (const json& c : doc["colors"])
        if (c.value("name", "") == "DieCut") spot = true;
    EXPECT_TRUE(spot) << doc["colors"].dump();
}

// The live die line follows what the designer drew: a curve, not the polygon of its anchors,
// and each object as the region it shows filled, whichever way its paths run.
struct OutlineCase {
    const char* name;
    json art;                                  // the layer's art, all of it selected
    std::vector<std::vector<double>> dieLines; // bounds of the die lines in mm, sorted
    double radiusMm = 0;                       // when set: every point of the one die line lies
                                               // this far from the middle of its bounds
};

void PrintTo(const OutlineCase& c, std::ostream* os) {
    *os << c.name;
}

json polygonArt(std::vector<std::pair<double, double>> mmPoints, bool reversed) {
    if (reversed) std::reverse(mmPoints.begin(), mmPoints.end());
    json segments = json::array();
    for (const auto& [x, y] : mmPoints)
        segments.push_back({{"p", {x * kMm, y * kMm}}});
    return {{"type", "path"}, {"segments", segments}, {"closed", true}, {"fill", {{"cmyk", {0, 0, 0, 1}}}}};
}

json rectArt(double l, double t, double r, double b, bool reversed = false) {
    return polygonArt({{l, t}, {r, t}, {r, b}, {l, b}}, reversed);
}

class LiveOutline : public Live, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(LiveOutline, DieLineFollowsTheFilledShape) {
    const OutlineCase& c = GetParam();
    json art = c.art;
    for (json& a : art)
        a["selected"] = true;
    app_->openDocument({{"layers", {{{"title", "Art"}, {"art", art}}}}});
    const json r = create("{}");
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    std::vector<std::vector<double>> bounds;
    std::vector<json> lines;
    // The die lines are the stroked paths; the copies of the art are filled only.
    for (const json& p : paths(liveObject()["resultArt"]))
        if (p["stroke"] != "none") {
            bounds.push_back(mm(p));
            lines.push_back(p);
        }
    ASSERT_EQ(bounds.size(), c.dieLines.size()) << liveObject()["resultArt"].dump().substr(0, 2000);
    std::sort(bounds.begin(), bounds.end());
    for (std::size_t i = 0; i < bounds.size(); ++i)
        // Round corners are chords within the offset's arc tolerance of a quarter point.
        expectBounds(bounds[i], c.dieLines[i], "die line " + std::to_string(i), 0.1);
    if (c.radiusMm > 0) {
        ASSERT_EQ(lines.size(), 1u);
        const double cx = (bounds[0][0] + bounds[0][2]) / 2, cy = (bounds[0][1] + bounds[0][3]) / 2;
        for (const json& sg : lines[0]["segments"]) {
            const double d =
                std::hypot(sg["p"][0].get<double>() / kMm - cx, sg["p"][1].get<double>() / kMm - cy);
            EXPECT_NEAR(d, c.radiusMm, 0.15) << sg.dump();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveOutline,
    ::testing::Values(
        // A circle of 25 mm radius drawn with four curves: the line runs 27 mm from its middle.
        OutlineCase{"circleOfFourCurves",
                    json::array({{{"type", "path"},
                                  {"ellipse", {0, 50 * kMm, 50 * kMm, 0}},
                                  {"fill", {{"cmyk", {0, 0, 0, 1}}}}}}),
                    {{-2, 52, 52, -2}},
                    27},
        // Two anchors and one curve: a half disc of 25 mm radius, cut around its arc.
        OutlineCase{"halfDiscOfTwoAnchors",
                    json::array({{{"type", "path"},
                                  {"segments",
                                   {{{"p", {0, 0}}, {"out", {0, 100.0 / 3 * kMm}}},
                                    {{"p", {50 * kMm, 0}}, {"in", {50 * kMm, 100.0 / 3 * kMm}}}}},
                                  {"closed", true},
                                  {"fill", {{"cmyk", {0, 0, 0, 1}}}}}}),
                    {{-2, 27, 52, -2}}},
        // A label on the box, drawn the same way round as the box or the other way.
        OutlineCase{"labelSameWay",
                    json::array({rectArt(0, 50, 100, 0), rectArt(10, 20, 40, 10)}),
                    {{-2, 52, 102, -2}}},
        OutlineCase{"labelReversed",
                    json::array({rectArt(0, 50, 100, 0), rectArt(10, 20, 40, 10, true)}),
                    {{-2, 52, 102, -2}}},
        // A window that shows under the even-odd rule, drawn the same way round as its box.
        OutlineCase{"evenOddWindow",
                    json::array({{{"type", "compoundPath"},
                                  {"evenOdd", true},
                                  {"fill", {{"cmyk", {0, 0, 0, 1}}}},
                                  {"children", {rectArt(0, 50, 100, 0), rectArt(30, 40, 70, 20)}}}}),
                    {{-2, 52, 102, -2}, {32, 38, 68, 22}}}),
    [](const auto& info) { return std::string(info.param.name); });

// One path of Illustrator holds at most 30,000 anchors: a die-cut contour longer than that, cut
// off there, would close with a straight line across the outline and look like a real die line.
TEST_F(Live, DieCutContourTooLongForOnePathDrawsNoDieLine) {
    // Two saw-toothed strips side by side (4,000 teeth each), merged into one outline by the
    // offset, whose rounded tips make it far more anchors than one path can hold.
    json strips = json::array();
    for (int k = 0; k < 2; ++k) {
        json seg = json::array();
        const double x0 = k * 80000.0 - 1;
        for (int t = 0; t <= 8000; ++t)
            seg.push_back({x0 + t * 10.0, (t % 2 ? 110.0 : 100.0)});
        seg.push_back({x0 + 80000.0, 0.0});
        seg.push_back({x0, 0.0});
        strips.push_back({{"type", "path"}, {"segments", seg}, {"closed", true}});
    }
    app_->openDocument(
        {{"layers",
          {{{"title", "Art"}, {"art", {{{"type", "group"}, {"selected", true}, {"children", strips}}}}}}}});
    // A big outline takes a while to offset: the run gets more time than the default.
    const json reply =
        eval(R"(return doc.live.createGroup({templateId: "liveDieCut"}))", {{"timeoutMs", 60000}});
    const json r = reply.value("value", reply);
    ASSERT_EQ(r.value("ok", false), true) << r.dump().substr(0, 300);
    size_t longest = 0;
    const std::function<void(const json&)> walk = [&](const json& list) {
        for (const json& a : list) {
            if (a.value("type", "") == "path" && a.value("name", "") != "Box")
                longest = std::max(longest, a["segments"].size());
            if (a.contains("children")) walk(a["children"]);
        }
    };
    const json result = liveObject()["resultArt"];
    walk(result);
    EXPECT_LE(longest, 8003u) << "a die line was cut off at the path limit";
    ASSERT_EQ(result.size(), 1u); // the copy of the user's group, and no die line
    EXPECT_EQ(result[0]["type"], "group");
}

// A disc whose rim points lie far closer together than a die cut's offset distance, so that the
// clipper's offset of it runs for many seconds and cannot be broken into: four quarters of 15,000
// rim points each (a path holds fewer than 32,768).
json denseDiscQuarters() {
    json quarters = json::array();
    for (int q = 0; q < 4; ++q) {
        json seg = json::array({json::array({0.0, 0.0})});
        for (int i = 0; i <= 15000; ++i) {
            const double t = (q * 15000 + i) / 9549.3;
            seg.push_back({std::cos(t) * 50, std::sin(t) * 50});
        }
        quarters.push_back({{"type", "path"}, {"segments", seg}, {"closed", true}});
    }
    return quarters;
}

TEST_F(Live, ADieCutOfADenseOutlineEndsAtTheRunsTimeOut) {
    // Points far closer together than the offset distance: the clipper's offset of this outline
    // runs for many seconds and cannot be broken into. The run ends at its time-out all the same
    // (the offset finishes behind it), leaves the document as it was, and the host answers on.
    const json quarters = denseDiscQuarters();
    app_->openDocument(
        {{"layers",
          {{{"title", "Art"}, {"art", {{{"type", "group"}, {"selected", true}, {"children", quarters}}}}}}}});
    const json r = eval(R"(return doc.live.createGroup({templateId: "liveDieCut", params: {offsetMm: 3}}))",
                        {{"timeoutMs", 300}});
    EXPECT_EQ(r.value("ok", true), false) << r.dump().substr(0, 300);
    EXPECT_EQ(r.value("timedOut", false), true) << r.value("error", "");
    EXPECT_LT(r.value("elapsedMs", 1e9), 300 + 4000.0); // a failure guard, not a timing
    EXPECT_EQ(r.value("rolledBack", false), true);
    EXPECT_EQ(value("return 1 + 1"), 2);
}

// A script may catch the refusal of a new die cut while earlier slow offsets still run; the live
// object it made then has no previous result to keep, and shows the user's objects as they are
// rather than nothing.
TEST_F(Live, ANewDieCutRefusedForEarlierSlowOffsetsShowsTheUsersObjects) {
    const json quarters = denseDiscQuarters();
    const json disc = {
        {"layers",
         {{{"title", "Art"}, {"art", {{{"type", "group"}, {"selected", true}, {"children", quarters}}}}}}}};
    // Two runs end at their time-out and leave their offsets running behind them, held there.
    holdLargeGeometry();
    for (int run = 0; run < 2; ++run) {
        app_->openDocument(disc);
        const json r =
            eval(R"(return doc.live.createGroup({templateId: "liveDieCut", params: {offsetMm: 3}}))",
                 {{"timeoutMs", 300}});
        ASSERT_EQ(r.value("timedOut", false), true) << "run " << run << ": " << r.dump().substr(0, 300);
    }
    app_->openDocument(disc);
    const json caught =
        value(R"(try { doc.live.createGroup({templateId: "liveDieCut", params: {offsetMm: 3}}); return [];)"
              R"( } catch (e) { return [e.name, e.message]; })");
    ASSERT_EQ(caught.size(), 2u) << caught.dump();
    EXPECT_EQ(caught[0], "Error") << "a refusal to wait out, like the others: no fault";
    EXPECT_NE(caught[1].get<std::string>().find("仍在后台计算"), std::string::npos) << caught.dump();
    const json result = liveObject()["resultArt"];
    ASSERT_EQ(result.size(), 1u) << "the copy of the user's group";
    EXPECT_EQ(result[0]["type"], "group");
    EXPECT_EQ(result[0]["children"].size(), 4u);
}

// While earlier slow offsets still run, a new large offset is refused with a plain error that a
// script can catch and retry later, like the other refusals, not as a fault of the plug-in; a
// refused update keeps the stored parameters of the die line the object still shows.
TEST_F(Live, RefusalsWhileEarlierOffsetsRunArePlainErrorsAndKeepTheStoredParameters) {
    // 2500 squares of 1 pt, 3 pt apart: 10,000 points, enough to be offset on a thread of its own,
    // and offset at once.
    json squares = json::array();
    for (int i = 0; i < 2500; ++i) {
        const double x = (i % 50) * 3.0, y = (i / 50) * 3.0;
        squares.push_back({{"type", "path"}, {"rect", {x, y + 1, x + 1, y}}});
    }
    // A plate whose 30 paths trace one disc of 400 points: 12,000 points go into the union that
    // gives its region, a large call too, though the disc it gives is offset at once.
    json disc400 = json::array();
    for (int i = 0; i < 400; ++i)
        disc400.push_back({{"p", {50 + 40 * std::cos(i / 63.66), 50 + 40 * std::sin(i / 63.66)}}});
    json plateDiscs = json::array();
    for (int i = 0; i < 30; ++i)
        plateDiscs.push_back({{"type", "path"}, {"segments", disc400}, {"closed", true}});
    const json plate = {{"type", "compoundPath"},
                        {"name", "Plate"},
                        {"fill", {{"cmyk", {0, 0, 0, 1}}}},
                        {"children", plateDiscs}};
    app_->openDocument({{"layers",
                         {{{"title", "Art"},
                           {"art",
                            {{{"type", "group"}, {"name", "Grid"}, {"children", squares}},
                             {{"type", "group"}, {"name", "Disc"}, {"children", denseDiscQuarters()}},
                             plate}}}}}});
    const sim::Id grid = layerArt()[0]["id"], disc = layerArt()[1]["id"], plateId = layerArt()[2]["id"];
    selectLive({grid});
    ASSERT_EQ(create(R"({templateId: "liveDieCut", params: {offsetMm: 3}})").value("ok", false), true);
    const json live = liveObject();
    const sim::Id liveId = live["id"];
    const std::string stored = live["pluginData"];
    const auto dieLines = [&] {
        std::vector<std::vector<double>> out;
        for (const json& p : paths(liveObject()["resultArt"]))
            out.push_back(mm(p));
        return out;
    };
    const auto dieLine = dieLines();
    ASSERT_EQ(dieLine.size(), 1u);

    // Two runs end at their time-out and leave their offsets of the disc running behind them,
    // held there.
    holdLargeGeometry();
    for (int run = 0; run < 2; ++run) {
        selectLive({disc});
        const json r =
            eval(R"(return doc.live.createGroup({templateId: "liveDieCut", params: {offsetMm: 3}}))",
                 {{"timeoutMs", 300}});
        ASSERT_EQ(r.value("timedOut", false), true) << "run " << run << ": " << r.dump().substr(0, 300);
    }

    struct Case {
        const char* name;
        sim::Id selected;
        const char* call;
    };
    const Case cases[] = {
        {"addDieCutOffsetOfThePlate", plateId, "doc.addDieCutOffset({offsetMm: 3})"},
        {"addDieCutOffset", disc, "doc.addDieCutOffset({offsetMm: 3})"},
        {"updateParams", liveId, "doc.live.updateParams({offsetMm: 5})"},
        {"createGroup", disc, R"(doc.live.createGroup({templateId: "liveDieCut", params: {offsetMm: 3}}))"},
    };
    for (const Case& c : cases) {
        selectLive({c.selected});
        const json caught = value(std::string("try { ") + c.call +
                                  "; return 'finished'; } catch (e) { return [e.name, e.message]; }");
        ASSERT_TRUE(caught.is_array()) << c.name << ": " << caught.dump().substr(0, 300);
        EXPECT_EQ(caught[0], "Error") << c.name;
        EXPECT_NE(caught[1].get<std::string>().find("仍在后台计算"), std::string::npos) << c.name;
        if (std::string(c.name) == "updateParams") {
            EXPECT_EQ(liveObject()["pluginData"], stored) << "the parameters of the die line on view";
            EXPECT_EQ(dieLines(), dieLine);
        }
    }

    // Illustrator's own request after the designer moves the grid is turned away the same way,
    // and the designer is told why the die line is gone.
    app_->userEdit("Move", [&](sim::Document& d) {
        ASSERT_EQ(d.transform(grid, {1, 0, 0, 1, 10 * kMm, 0}, 1.0, sdk::transform_flag::objects), 0);
    });
    // While the desktop program does not poll (it waits for the model), Illustrator goes on
    // telling of every change: the notice outlasts a queue full of them.
    constexpr std::size_t kQueueBound = 128; // the events the plug-in keeps for the desktop program
    const auto changeOften = [&] {
        for (std::size_t i = 0; i < 2 * kQueueBound; ++i)
            app_->queueNotifier(sdk::kNotifierDocumentChanged);
        app_->loop().runUntilIdle();
    };
    // A script of the model's turn reading the events is not the desktop program reading them.
    EXPECT_GT(value("return ui.events.poll(0).events.length").get<int>(), 0);
    // Nor is a poll of the desktop program whose reply was lost on a breaking pipe: the plug-in
    // cannot tell, and the desktop program asks again from where it had read.
    const json handedOver = result("event.poll", {{"afterSeq", 0}, {"maxCount", 1000}})["events"];
    EXPECT_TRUE(std::any_of(handedOver.begin(), handedOver.end(), [](const json& e) {
        return e.value("event", "") == "event.liveObjectNotRebuilt";
    })) << handedOver.dump();
    changeOften();
    EXPECT_EQ(notRebuiltNotices(), std::vector<json>({{{"reason", "busy"}, {"timeoutMs", 3000}}}));
    EXPECT_EQ(result("event.poll", {{"afterSeq", 0}, {"maxCount", 1000}})["events"].size(), kQueueBound)
        << "the queue keeps its bound";
    // Once read it ages like the others.
    changeOften();
    EXPECT_EQ(notRebuiltNotices(), std::vector<json>());
}

TEST_F(Live, ADenseOutlineTheUserAddsShowsTheObjectsWithoutAStaleDieLine) {
    openBoxes();
    ASSERT_EQ(create(R"({templateId: "liveDieCut", params: {offsetMm: 3}})").value("ok", false), true);
    const auto dieLines = [&] {
        std::vector<std::vector<double>> out;
        for (const json& p : paths(liveObject()["resultArt"]))
            if (p.value("name", "") != "Box") out.push_back(mm(p));
        return out;
    };
    ASSERT_EQ(dieLines().size(), 1u);
    expectBounds(dieLines()[0], {-3, 53, 103, -3}, "die line of the box");

    // The user adds a disc beside the box inside the live object, in four quarters of 15,000 rim
    // points each: its offset runs for many seconds and cannot be broken into. Illustrator asks
    // for the update and gets its answer at the time-out; the offset ends on its own thread.
    const sim::Id box = liveObject()["editArt"][0]["id"];
    std::vector<sim::Id> quarters;
    const int updatesBefore = app_->pluginArtUpdates();
    app_->userEdit("Paste", [&](sim::Document& d) {
        for (int q = 0; q < 4; ++q) {
            std::vector<sdk::PathSegment> segments;
            const auto add = [&](double x, double y) {
                const sdk::RealPoint p{x + 400 * kMm, y};
                segments.push_back({p, p, p, true});
            };
            add(0, 0);
            for (int i = 0; i <= 15000; ++i) {
                const double t = (q * 15000 + i) / 9549.3;
                add(std::cos(t) * 50, std::sin(t) * 50);
            }
            sim::Id path = 0;
            ASSERT_EQ(d.newArt(sdk::art_type::path, sdk::paint_order::above, box, &path), 0);
            ASSERT_EQ(d.setSegmentCount(path, segments.size()), 0);
            ASSERT_EQ(d.setSegments(path, 0, segments), 0);
            ASSERT_EQ(d.setClosed(path, true), 0);
            quarters.push_back(path);
        }
    });
    ASSERT_GT(app_->pluginArtUpdates(), updatesBefore);
    ASSERT_EQ(liveObject()["editArt"].size(), 5u);
    // What shows is the user's objects as they are now, the disc included, and no die line of
    // the box alone; why is in the log.
    const json shown = liveObject()["resultArt"];
    const json edited = liveObject()["editArt"];
    ASSERT_EQ(shown.size(), edited.size()) << "the user's objects, nothing else";
    std::vector<std::vector<double>> shownBounds, editedBounds;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shownBounds.push_back(mm(shown[i]));
        editedBounds.push_back(mm(edited[i]));
    }
    std::sort(shownBounds.begin(), shownBounds.end());
    std::sort(editedBounds.begin(), editedBounds.end());
    for (std::size_t i = 0; i < shown.size(); ++i)
        expectBounds(shownBounds[i], editedBounds[i], "object " + std::to_string(i) + " as it is");
    EXPECT_NE(readLog().find("WARN: live die cut not rebuilt"), std::string::npos);
    // The designer is told too: the desktop program reads the event and shows it as a notice.
    EXPECT_EQ(notRebuiltNotices(), std::vector<json>({{{"reason", "timeout"}, {"timeoutMs", 3000}}}));
    EXPECT_EQ(value("return 1 + 1"), 2);

    // The next edit tries again: without the disc the die line follows the moved box.
    app_->userEdit("Cut and move", [&](sim::Document& d) {
        for (sim::Id q : quarters)
            ASSERT_EQ(d.dispose(q), 0);
        ASSERT_EQ(d.transform(box, {1, 0, 0, 1, 10 * kMm, 0}, 1.0, sdk::transform_flag::objects), 0);
    });
    ASSERT_EQ(dieLines().size(), 1u);
    expectBounds(dieLines()[0], {7, 53, 113, -3}, "die line rebuilt");
}

TEST_F(Live, BleedFrameFollowsParametersAndTheUsersEdits) {
    openBoxes();
    const json r = create(R"({templateId: "liveBleedFrame"})");
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    const auto frameAndMarks = [&] {
        const std::vector<json> p = paths(liveObject()["resultArt"]);
        std::pair<std::vector<json>, std::vector<json>> out;
        for (const json& x : p) {
            if (x.value("name", "") == "Box") continue; // the copy of the user's box
            (x["closed"] == true ? out.first : out.second).push_back(x);
        }
        return out;
    };
    auto [frames, marks] = frameAndMarks();
    ASSERT_EQ(frames.size(), 1u);
    expectBounds(mm(frames[0]), {-3, 53, 103, -3}, "bleed frame");
    ASSERT_EQ(marks.size(), 8u);
    // The first mark: on the left edge, from 5 mm above the top for 4 mm.
    expectBounds(mm(marks.back()), {0, 59, 0, 55}, "first crop mark"); // drawn first, so lowest

    const sim::Id liveId = liveObject()["id"];
    selectLive({liveId});
    EXPECT_EQ(update("{cropMarkMm: 0.1, bleedMm: 5}"), json({{"ok", true}, {"updatedCount", 1}}));
    std::tie(frames, marks) = frameAndMarks();
    EXPECT_TRUE(marks.empty());
    expectBounds(mm(frames[0]), {-5, 55, 105, -5}, "wider bleed");
    EXPECT_EQ(liveObject()["pluginData"],
              R"({"params":{"bleedMm":5,"cropMarkMm":0.1},"templateId":"liveBleedFrame"})");
    selectLive({liveId});
    update("{cropMarkMm: 0.18}");
    EXPECT_EQ(frameAndMarks().second.size(), 8u);

    // The user drags the box inside the live object 10 mm right: Illustrator asks for an update.
    const sim::Id box = liveObject()["editArt"][0]["id"];
    const int updatesBefore = app_->pluginArtUpdates();
    app_->userEdit("Move", [&](sim::Document& d) {
        ASSERT_EQ(d.transform(box, {1, 0, 0, 1, 10 * kMm, 0}, 1.0, sdk::transform_flag::objects), 0);
    });
    EXPECT_GT(app_->pluginArtUpdates(), updatesBefore);
    std::tie(frames, marks) = frameAndMarks();
    ASSERT_EQ(frames.size(), 1u);
    expectBounds(mm(frames[0]), {5, 55, 115, -5}, "frame after the user's move");
    // One undo step takes back the move and its regeneration together.
    ASSERT_EQ(app_->userUndo(), 0);
    expectBounds(mm(frameAndMarks().first[0]), {-5, 55, 105, -5}, "frame after undo");

    // The user moves the whole live object: its contents follow and it is rebuilt in place.
    app_->userEdit("Move", [&](sim::Document& d) {
        d.transform(liveId, {1, 0, 0, 1, 0, 20 * kMm}, 1.0, sdk::transform_flag::objects);
    });
    expectBounds(mm(frameAndMarks().first[0]), {-5, 75, 105, 15}, "frame after moving the object");
}

TEST_F(Live, DimensionLinesAndGridArray) {
    openBoxes();
    ASSERT_EQ(create(R"({templateId: "liveDimension", params: {offsetMm: 10}})").value("ok", false), true);
    std::vector<json> lines;
    for (const json& p : paths(liveObject()["resultArt"]))
        if (p.value("name", "") != "Box") lines.push_back(p);
    ASSERT_EQ(lines.size(), 6u);
    // Drawn in order, each on top: the width line above the object is the last one.
    expectBounds(mm(lines[5]), {0, 60, 100, 60}, "width dimension line");
    expectBounds(mm(lines[2]), {110, 50, 110, 0}, "height dimension line");

    app_->userEdit("New", [&](sim::Document&) {});
    openBoxes();
    ASSERT_EQ(create(R"({templateId: "liveGridArray", params: {cols: 3, rows: 2}})").value("ok", false),
              true);
    const json cells = liveObject()["resultArt"];
    ASSERT_EQ(cells.size(), 6u);
    std::vector<std::vector<double>> b;
    for (const json& c : cells)
        b.push_back(mm(c));
    std::sort(b.begin(), b.end());
    expectBounds(b.front(), {0, -54 + 50, 100, -54}, "row 1, column 0");
    expectBounds(b.back(), {208, 50, 308, 0}, "row 0, column 2");
    const sim::Id liveId = liveObject()["id"];
    for (const auto& [params, count] :
         std::vector<std::pair<std::string, size_t>>{{"{cols: 0, rows: 1}", 1},
                                                     {"{cols: 50, rows: 1}", 20},
                                                     {"{cols: 2.9, rows: -3}", 2},
                                                     {"{cols: 3000000000, rows: 1}", 20},
                                                     {"{cols: 1e10, rows: 1}", 20},
                                                     {"{cols: -3000000000, rows: 1}", 1}}) {
        selectLive({liveId});
        update(params);
        EXPECT_EQ(liveObject()["resultArt"].size(), count) << params;
    }
}

TEST_F(Live, UpdateParamsMergesChecksKindsAndSkipsOtherArt) {
    openBoxes(true);
    app_->userSelect({});
    const json boxes = layerArt();
    const sim::Id box = boxes[0]["id"], small = boxes[1]["id"];
    app_->userSelect({box});
    ASSERT_EQ(create(R"({templateId: "liveDieCut", params: {spotColor: "Cut"}})").value("ok", false), true);
    app_->userSelect({small});
    ASSERT_EQ(create(R"({templateId: "liveDieCut", params: {offsetMm: 1}})").value("ok", false), true);
    std::vector<sim::Id> all;
    for (const json& a : layerArt())
        all.push_back(a["id"]);
    ASSERT_EQ(all.size(), 2u);
    // A plain path joins the selection; only the two live objects count.
    app_->userEdit("Add", [&](sim::Document& d) {
        all.push_back(sim::addArtFromJson(d, {{"type", "path"}, {"rect", {0, 200, 10, 190}}},
                                          sdk::paint_order::above_all, 0));
    });
    app_->userSelect(all);
    EXPECT_EQ(update("{offsetMm: 5}"), json({{"ok", true}, {"updatedCount", 2}}));
    EXPECT_EQ(liveObject(0)["pluginData"],
              R"({"params":{"offsetMm":5,"spotColor":"Cut"},"templateId":"liveDieCut"})");
    EXPECT_EQ(liveObject(1)["pluginData"], R"({"params":{"offsetMm":5},"templateId":"liveDieCut"})");

    // A value of the wrong kind is refused before anything changes, and the run rolls back.
    app_->userSelect(all);
    const json bad = call("runtime.eval", {{"code", "return doc.live.updateParams({offsetMm: 'wide'})"}});
    EXPECT_NE(bad.dump().find("type must be number"), std::string::npos) << bad.dump();
    EXPECT_EQ(liveObject(1)["pluginData"], R"({"params":{"offsetMm":5},"templateId":"liveDieCut"})");
    const json badSpec = call("runtime.eval", {{"code", "return doc.live.createGroup({templateId: 7})"}});
    EXPECT_NE(badSpec.dump().find("type must be string"), std::string::npos) << badSpec.dump();
    EXPECT_EQ(layerArt().size(), 3u); // no half-made live object stays

    // A record too big to be read back is refused before anything changes: stored, it would turn
    // the die cut into a plain copy for good while the call answered success.
    app_->userSelect(all);
    const json tooBig = update("{offsetMm: 3, note: 'x'.repeat(300000)}");
    EXPECT_EQ(tooBig.value("ok", true), false) << tooBig.dump().substr(0, 300);
    EXPECT_EQ(tooBig.value("updatedCount", -1), 0);
    EXPECT_FALSE(tooBig.value("error", "").empty());
    EXPECT_TRUE(liveObject(1)["pluginData"] == R"({"params":{"offsetMm":5},"templateId":"liveDieCut"})");
    app_->userSelect({all[2]});
    const json bigSpec = create("{params: {note: 'x'.repeat(300000)}}");
    EXPECT_EQ(bigSpec.value("ok", true), false) << bigSpec.dump().substr(0, 300);
    EXPECT_FALSE(bigSpec.value("error", "").empty());
    EXPECT_EQ(layerArt().size(), 3u);

    // An array argument rewrites and regenerates without changing a parameter.
    app_->userSelect(all);
    EXPECT_EQ(update("[1, 2]"), json({{"ok", true}, {"updatedCount", 2}}));
    EXPECT_EQ(liveObject(1)["pluginData"], R"({"params":{"offsetMm":5},"templateId":"liveDieCut"})");
}

// Regenerating gives the same result each time, and a record nobody can read gives a plain copy.
TEST_F(Live, RegenerationIsRepeatableAndSurvivesABadRecord) {
    openBoxes();
    ASSERT_EQ(create(R"({templateId: "nothing"})").value("ok", false), true);
    const json first = liveObject()["resultArt"];
    EXPECT_EQ(paths(first).size(), 1u + 1u + 8u); // the copy, the bleed frame, the marks
    const sim::Id liveId = liveObject()["id"];
    app_->userEdit("Touch", [&](sim::Document& d) { d.markPluginArtDirty(liveId); });
    json again = liveObject()["resultArt"];
    for (json* list : {&again}) // ids are new on every regeneration; the rest is the same
        for (json& a : *list)
            a.erase("id");
    json firstNoIds = first;
    for (json& a : firstNoIds)
        a.erase("id");
    EXPECT_EQ(again, firstNoIds);

    app_->userEdit("Break", [&](sim::Document& d) {
        ASSERT_EQ(d.setPluginData(liveId, "not json"), 0);
        d.markPluginArtDirty(liveId);
    });
    const json plain = liveObject()["resultArt"];
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]["name"], "Box");

    selectLive({liveId});
    EXPECT_EQ(update("{bleedMm: 1}"), json({{"ok", false}, {"updatedCount", 0}}));

    // A record this plug-in would never store, with a value no template can read: the update
    // is refused, and the user's objects stay on view as a plain copy instead of vanishing.
    for (const std::string record :
         {R"({"params":{"offsetMm":"wide"},"templateId":"liveDieCut"})", R"({"params":{},"templateId":7})",
          R"({"params":5,"templateId":"liveGridArray"})"}) {
        app_->userEdit("Break", [&](sim::Document& d) {
            ASSERT_EQ(d.setPluginData(liveId, record), 0);
            d.markPluginArtDirty(liveId);
        });
        const json shown = liveObject()["resultArt"];
        ASSERT_EQ(shown.size(), 1u) << record;
        EXPECT_EQ(shown[0]["name"], "Box") << record;
    }
}

// Illustrator keeps everything on a locked layer as it is, the die line included: parameters
// stored anyway would say one offset while the die line shows another.
TEST_F(Live, ParametersOfALiveObjectOnALockedLayerStayAsTheDieLineShows) {
    for (const bool lockParent : {false, true}) {
        SCOPED_TRACE(lockParent ? "its parent layer locked" : "its layer locked");
        json box = {
            {"type", "path"}, {"name", "Box"}, {"rect", {0, 50 * kMm, 100 * kMm, 0}}, {"selected", true}};
        json cut = {{"title", "Cut"}, {"art", json::array({box})}};
        json art = {{"title", "Art"}, {"art", json::array({json{{"layer", cut}}})}};
        app_->openDocument({{"layers", json::array({art})}});
        ASSERT_EQ(create(R"({params: {offsetMm: 3}})").value("ok", false), true);
        const auto live = [&] {
            const json state = documentState();
            for (const json& a : state["layers"][0]["art"][0]["layer"]["art"])
                if (a.value("type", "") == "plugin") return a;
            return json();
        };
        const auto dieLine = [&] {
            for (const json& p : paths(live()["resultArt"]))
                if (p.value("name", "") != "Box") return mm(p);
            return std::vector<double>();
        };
        expectBounds(dieLine(), {-3, 53, 103, -3}, "die line drawn");
        const sim::Id liveId = live()["id"];
        const json layers = documentState()["layers"];
        const sim::Id layer = lockParent ? layers[0]["id"] : layers[0]["art"][0]["layer"]["id"];
        app_->userSelect({liveId});
        app_->userEdit("Lock", [&](sim::Document& d) { ASSERT_EQ(d.setLayerEditable(layer, false), 0); });
        const std::size_t undoBefore = doc().undoStack().size();

        EXPECT_EQ(
            update("{offsetMm: 1}"),
            json({{"ok", false},
                  {"error",
                   "所选的参数化活对象在锁定的图层上，刀线无法重画，参数未作修改；请先解锁该图层后重试"},
                  {"updatedCount", 0}}));
        EXPECT_EQ(live()["pluginData"], R"({"params":{"offsetMm":3},"templateId":"liveDieCut"})");
        expectBounds(dieLine(), {-3, 53, 103, -3}, "die line as it was");
        EXPECT_EQ(doc().undoStack().size(), undoBefore);

        // Unlocked, the same change is made and drawn.
        app_->userEdit("Unlock", [&](sim::Document& d) { ASSERT_EQ(d.setLayerEditable(layer, true), 0); });
        app_->userSelect({liveId});
        EXPECT_EQ(update("{offsetMm: 1}"), json({{"ok", true}, {"updatedCount", 1}}));
        EXPECT_EQ(live()["pluginData"], R"({"params":{"offsetMm":1},"templateId":"liveDieCut"})");
        expectBounds(dieLine(), {-1, 51, 101, -1}, "die line redrawn");
    }
}

// Of a selection across a locked and an open layer, the open layer's live object takes the new
// parameters in one undo step and is the one counted; the other keeps what its die line shows.
TEST_F(Live, ASelectionAcrossALockedAndAnOpenLayerChangesOnlyTheOpenOne) {
    const auto layerOf = [](const char* title, const char* name) {
        json box = {{"type", "path"}, {"name", name}, {"rect", {0, 50 * kMm, 100 * kMm, 0}}};
        return json{{"title", title}, {"art", json::array({box})}};
    };
    app_->openDocument({{"layers", json::array({layerOf("Cut", "A"), layerOf("Open", "B")})}});
    const auto liveOn = [&](int layer) {
        const json state = documentState();
        for (const json& a : state["layers"][layer]["art"])
            if (a.value("type", "") == "plugin") return a;
        return json();
    };
    for (int layer : {0, 1}) {
        app_->userSelect({documentState()["layers"][layer]["art"][0]["id"].get<sim::Id>()});
        ASSERT_EQ(create(R"({params: {offsetMm: 3}})").value("ok", false), true);
    }
    const sim::Id lockedLive = liveOn(0)["id"], openLive = liveOn(1)["id"];
    const sim::Id cutLayer = documentState()["layers"][0]["id"];
    app_->userSelect({lockedLive, openLive});
    app_->userEdit("Lock", [&](sim::Document& d) { ASSERT_EQ(d.setLayerEditable(cutLayer, false), 0); });
    const std::size_t undoBefore = doc().undoStack().size();

    EXPECT_EQ(update("{offsetMm: 1}"), json({{"ok", true}, {"updatedCount", 1}}));
    EXPECT_EQ(liveOn(0)["pluginData"], R"({"params":{"offsetMm":3},"templateId":"liveDieCut"})");
    EXPECT_EQ(liveOn(1)["pluginData"], R"({"params":{"offsetMm":1},"templateId":"liveDieCut"})");
    EXPECT_EQ(doc().undoStack().size(), undoBefore + 1);
}

} // namespace
} // namespace tesk::live
