// The plug-in end to end: loaded into the simulated Illustrator, called through the real pipe.
#include "BridgeFixture.h"

#include <tesk/sdk/sdk.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace tesk::bridge::test {
namespace {

// Ends in a semicolon and holds no line break, so tests can put more code right behind it and
// still know which line a statement stands on.
constexpr const char* kAddPath = "doc.addPath([[0, 0], [10, 0], [10, 10]], {});";

// Adds a closed path with corners left-top, right-top, right-bottom, left-bottom; callers pass t
// as the larger y. The ASSERT_ macros need a function returning void, so a failed step is recorded
// with EXPECT_EQ and the id is returned all the same.
sim::Id addRect(sim::Document& d, double l, double t, double r, double b) {
    sim::Id id = 0;
    EXPECT_EQ(d.newArt(sdk::art_type::path, sdk::paint_order::above_all, 0, &id), 0);
    auto seg = [](double x, double y) { return sdk::PathSegment{{x, y}, {x, y}, {x, y}, true}; };
    EXPECT_EQ(d.setSegmentCount(id, 4), 0);
    EXPECT_EQ(d.setSegments(id, 0, {seg(l, t), seg(r, t), seg(r, b), seg(l, b)}), 0);
    EXPECT_EQ(d.setClosed(id, true), 0);
    return id;
}

class Bridge : public BridgeFixture {};

TEST_F(Bridge, ManifestIsTheSameWithOrWithoutDocument) {
    const json manifest = result("host.getManifest");
    EXPECT_EQ(manifest["hostId"], "adobe-illustrator");
    EXPECT_EQ(manifest["hostName"], "Adobe Illustrator");
    EXPECT_EQ(manifest["hostVersion"], "sdk-2024");
    EXPECT_EQ(manifest["adapterVersion"], "0.9.4");
    EXPECT_EQ(manifest["engine"], "quickjs-ng-0.9.4 + clipper2 + ate + native-ui");
    ASSERT_EQ(manifest["capabilities"].size(), 24u);
    for (const auto& [name, value] : manifest["capabilities"].items())
        EXPECT_EQ(value, true) << name;
    app_->newDocument("card.ai");
    EXPECT_EQ(result("host.getManifest"), manifest);
}

TEST_F(Bridge, ManifestCountsEveryNativeAScriptCanCall) {
    // Walks what a script sees under the four API globals (console and params are the run's).
    const json reply = eval(R"(
        const count = (o) => Object.values(o).reduce(
            (n, v) => n + (typeof v === 'function' ? 1 : v && typeof v === 'object' ? count(v) : 0), 0);
        return [doc, geom, pdf, ui].map(count).reduce((a, b) => a + b, 0);)");
    ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
    // The script counted 1 for each function, went down into nested objects and took null and
    // plain values as 0, so a native added without raising apiCount, or the reverse, shows here.
    EXPECT_EQ(result("host.getManifest")["apiCount"], reply["value"]);
    // Two counts that were both wrongly small would agree above; the lower bound catches that.
    EXPECT_GT(reply["value"].get<int>(), 100);
}

// What one run leaves in its engine, and what the next run must find instead.
struct LeftBehind {
    const char* name;
    const char* firstRun;
    const char* nextRun; // returns true when nothing of the first run shows
};

// Each first run spoils something at another level: a global, a built-in prototype, a native, a
// namespace object, and the prototype the natives inherit from. In the last row the spoilt call
// would return the text 'hijacked', so asking for a number tells the two apart.
const LeftBehind kLeftBehind[] = {
    {"global", "globalThis.leak = 1; var leakVar = 2;",
     "return typeof leak === 'undefined' && typeof leakVar === 'undefined'"},
    {"built-in", "Array.prototype.join = () => 'x'; Object.prototype.polluted = 1;",
     "return [1, 2].join() === '1,2' && ({}).polluted === undefined"},
    {"native replaced", "doc.count = () => 42; geom.offset = null;",
     "return typeof doc.count === 'function' && doc.count.name === 'count' && typeof geom.offset === "
     "'function'"},
    {"namespace changed", "doc.view.extra = 1; delete ui.overlay; Object.freeze(doc);",
     "return doc.view.extra === undefined && typeof ui.overlay.set === 'function' && !Object.isFrozen(doc)"},
    {"native's prototype", "Object.getPrototypeOf(doc.count).call = () => 'hijacked';",
     "return typeof doc.count.call(null) === 'number'"},
};

TEST_F(Bridge, NothingOfOneRunIsSeenByTheNext) {
    app_->newDocument("card.ai");
    for (const LeftBehind& c : kLeftBehind) {
        SCOPED_TRACE(c.name);
        const json first = eval(c.firstRun);
        // A first run that failed would have left nothing behind, and the second check would then
        // pass without proving anything, so its success is asserted first.
        ASSERT_TRUE(first.value("ok", false)) << first.dump();
        const json next = eval(c.nextRun);
        ASSERT_TRUE(next.value("ok", false)) << next.dump();
        EXPECT_EQ(next["value"], true);
    }
}

TEST_F(Bridge, SnapshotWithoutDocumentHasExactlyElevenKeys) {
    const json snap = result("context.getSnapshot");
    // Comparing the whole object also refuses extra members: layers and sceneObjects, which a
    // snapshot with a document carries, must be absent here.
    EXPECT_EQ(snap, json({{"documentName", "(无打开文档)"},
                          {"hasDocument", false},
                          {"totalPaths", 0},
                          {"selectedCount", 0},
                          {"pantone185Count", 0},
                          {"dieCutPaths", 0},
                          {"layerCount", 0},
                          {"artboardCount", 0},
                          {"spotColorCount", 0},
                          {"undoDepth", 0},
                          {"redoDepth", 0}}));
}

TEST_F(Bridge, SnapshotListsSelectedObjectsFirst) {
    sim::Document& d = app_->newDocument("box.ai");
    sim::Id dieCut = 0;
    ASSERT_EQ(d.insertLayer(0, sdk::paint_order::above_all, &dieCut), 0);
    ASSERT_EQ(d.setLayerTitle(dieCut, "DieCut"), 0);
    // Made current before the rectangles are added, so that both land on it; the dieCutPaths of 2
    // further down depends on this order.
    ASSERT_EQ(d.setCurrentLayer(dieCut), 0);
    addRect(d, 0, 100, 100, 0);
    // 28.3464567 points are 10 mm (10 / 25.4 * 72), the width and top expected below. The plain
    // quotient is 10.0000000025, further off than EXPECT_DOUBLE_EQ allows, so the conversion has
    // to arrive at 10 itself.
    const sim::Id picked = addRect(d, 0, 28.3464567, 28.3464567, 0);
    ASSERT_EQ(d.setName(picked, "label"), 0);
    app_->userSelect({picked});

    const json snap = result("context.getSnapshot");
    EXPECT_EQ(snap["documentName"], "box.ai");
    EXPECT_EQ(snap["hasDocument"], true);
    EXPECT_EQ(snap["totalPaths"], 2);
    EXPECT_EQ(snap["dieCutPaths"], 2);
    EXPECT_EQ(snap["selectedCount"], 1);
    EXPECT_EQ(snap["layerCount"], 2);
    EXPECT_EQ(snap["layers"], json({"DieCut", "Layer 1"}));
    ASSERT_EQ(snap["sceneObjects"].size(), 2u);
    const json& first = snap["sceneObjects"][0];
    // The selected rectangle was made second and still gets obj_1, so refs number the places in
    // this list and not the order of creation.
    EXPECT_EQ(first["ref"], "obj_1");
    EXPECT_EQ(first["selected"], true);
    EXPECT_EQ(first["name"], "label");
    EXPECT_EQ(first["layer"], "DieCut");
    EXPECT_EQ(first["type"], "path");
    EXPECT_DOUBLE_EQ(first["widthMm"].get<double>(), 10.0);
    EXPECT_DOUBLE_EQ(first["topMm"].get<double>(), 10.0);
    EXPECT_EQ(snap["sceneObjects"][1]["ref"], "obj_2");
    EXPECT_EQ(snap["sceneObjects"][1]["selected"], false);
    EXPECT_EQ(snap["sceneObjects"][1]["name"], "");
}

// One script with the value its reply must carry. A discarded json in params stands for a request
// without that member, while nullptr is sent as a real JSON null; the test body tells the two
// apart.
struct EvalCase {
    // Becomes part of the generated test's name, where googletest takes letters, digits and
    // underscores, so it holds no spaces.
    const char* name;
    const char* code;
    json params;
    json value;
};
// googletest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages; it has to stay in the namespace of EvalCase to be found.
void PrintTo(const EvalCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeEval : public BridgeFixture, public ::testing::WithParamInterface<EvalCase> {};

TEST_P(BridgeEval, ReplyCarriesTheValueAndTheSnapshot) {
    app_->newDocument("v.ai");
    json extra = {{"transactionName", "Values"}};
    if (!GetParam().params.is_discarded()) extra["params"] = GetParam().params;
    const json reply = eval(GetParam().code, extra);
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["timedOut"], false);
    EXPECT_EQ(reply["rolledBack"], false);
    EXPECT_EQ(reply["transactionName"], "Values");
    EXPECT_EQ(reply["value"], GetParam().value);
    EXPECT_TRUE(reply["elapsedMs"].is_number_float());
    EXPECT_EQ(reply["summary"]["hasDocument"], true);
    // None of these changes the document: the history is as deep as before the run.
    EXPECT_EQ(reply["undoDepthBefore"], 0);
    EXPECT_EQ(reply["summary"]["undoDepth"], 0);
    // items() walks the members in sorted order, so the expected names are alphabetical. Comparing
    // the full list also catches a member that is new or gone.
    std::vector<std::string> keys;
    for (const auto& [k, v] : reply.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"elapsedMs", "logs", "ok", "rolledBack", "summary", "timedOut",
                                              "transactionName", "undoDepthBefore", "value"}));
}

// A run that returns nothing, empty code included, gives null, whereas a returned function gives
// the text "undefined". A null sent as params must reach the script as an object without keys,
// hence the expected 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeEval,
    ::testing::Values(
        EvalCase{"number", "return 6 * 7", json(json::value_t::discarded), 42},
        EvalCase{"object", "return {a: [1, 'x']}", json(json::value_t::discarded), {{"a", {1, "x"}}}},
        EvalCase{"undefined", "let x = 1", json(json::value_t::discarded), nullptr},
        EvalCase{"emptyCode", "", json(json::value_t::discarded), nullptr},
        EvalCase{"text", "return 'abc'", json(json::value_t::discarded), "abc"},
        EvalCase{"function", "return () => 1", json(json::value_t::discarded), "undefined"},
        EvalCase{"params", "return params.n + 1", {{"n", 41}}, 42},
        EvalCase{"nullParamsAreEmpty", "return Object.keys(params).length", nullptr, 0},
        EvalCase{"statsFromScript", "return doc.getStats().documentName", json(json::value_t::discarded),
                 "v.ai"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bridge, ConsoleLinesComeBackInOrder) {
    const json reply = eval("console.log('a', 1); console.log(); return 0");
    // Arguments are joined with one space, and a call without arguments still gives its own, empty
    // line.
    EXPECT_EQ(reply["logs"], json({"a 1", ""}));
}

TEST_F(Bridge, ThrowingScriptLeavesTheDocumentAsItWas) {
    app_->newDocument("t.ai");
    const json before = documentState();
    const json reply = eval(std::string(kAddPath) + "console.log('added');\nthrow new Error('boom');");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["timedOut"], false);
    EXPECT_EQ(reply["rolledBack"], true);
    EXPECT_EQ(reply["error"], "Error: boom");
    EXPECT_NE(reply["stack"].get<std::string>().find("<tesk-script>:3"), std::string::npos) << reply["stack"];
    EXPECT_EQ(reply["logs"], json({"added"}));
    EXPECT_FALSE(reply.contains("value"));
    EXPECT_FALSE(reply.contains("transactionName"));
    EXPECT_EQ(reply["summary"]["totalPaths"], 0);
    EXPECT_EQ(documentState(), before);
}

// One script that must fail. errorStart is compared as a prefix, so the wording behind it may vary
// without breaking the case.
struct FailureCase {
    const char* name;
    const char* code;
    bool timedOut;
    const char* errorStart;
    // Filling the memory limit takes longer than the others on a loaded machine: its time-out
    // must not be what ends it.
    std::uint32_t timeoutMs = 300;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeFailures : public BridgeFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BridgeFailures, RolledBackAndReported) {
    app_->newDocument("f.ai");
    const json before = documentState();
    // The path is added first so that there is a change to take back. With the syntax error
    // nothing runs, not even that call, and the reply must still say rolledBack.
    const json reply = eval(std::string(kAddPath) + GetParam().code, {{"timeoutMs", GetParam().timeoutMs}});
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["timedOut"], GetParam().timedOut);
    EXPECT_EQ(reply["rolledBack"], true);
    // rfind with position 0 tries the start of the text alone, so 0 means that it begins with
    // errorStart and npos that it does not.
    EXPECT_EQ(reply["error"].get<std::string>().rfind(GetParam().errorStart, 0), 0u) << reply["error"];
    EXPECT_EQ(documentState(), before);
}

// The endless loop's message quotes the default of 300 ms from FailureCase, so the two change
// together. Memory is filled once with texts of over a million characters (1 << 20 is 1048576) and
// once with very many tiny ones; both must end in the engine's own error, not in a time-out.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeFailures,
    ::testing::Values(
        FailureCase{"endlessLoop", "while (true) {}", true,
                    "Script execution timed out after 300 ms (watchdog interrupted)"},
        FailureCase{"outOfMemory", "const a = []; for (;;) a.push('x'.repeat(1 << 20) + a.length);", false,
                    "InternalError: out of memory", 30000},
        FailureCase{"outOfMemoryInShortTexts", "const a = []; for (let i = 0;; ++i) a.push('s' + i);", false,
                    "InternalError: out of memory", 30000},
        FailureCase{"stackOverflow", "function f() { return f() + 1 } f();", false, "RangeError"},
        FailureCase{"syntaxError", "return (;", false, "SyntaxError"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bridge, ReadOnlyRunIsSilentAndLeavesNothing) {
    app_->newDocument("r.ai");
    const json before = documentState();
    const int redraws = app_->redrawCount();
    const json reply = eval(std::string(kAddPath) + "return doc.getStats().totalPaths", {{"readOnly", true}});
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["rolledBack"], false);
    EXPECT_EQ(reply["value"], 1) << "the script sees its own change";
    // The script counted 1 path while the summary counts 0: the summary is read after the run has
    // been taken back.
    EXPECT_EQ(reply["summary"]["totalPaths"], 0);
    EXPECT_EQ(reply["summary"]["undoDepth"], 0);
    EXPECT_FALSE(reply.contains("undoDepthBefore")) << "a read-only run makes no step to count";
    EXPECT_EQ(documentState(), before);
    EXPECT_TRUE(doc().undoStack().empty());
    EXPECT_EQ(app_->redrawCount(), redraws);
}

TEST_F(Bridge, OneUndoStepPerRunWithItsMenuText) {
    app_->newDocument("u.ai");
    const json done = eval(kAddPath, {{"transactionName", "Align"}});
    ASSERT_EQ(done["ok"], true) << done.dump();
    // The depth before the run and the one in the summary after it differ by one, which is how a
    // caller can tell that this run made a step.
    EXPECT_EQ(done["undoDepthBefore"], 0);
    EXPECT_EQ(done["summary"]["undoDepth"], 1);
    ASSERT_EQ(doc().undoStack().size(), 1u);
    EXPECT_EQ(doc().undoStack().back().undoText, "撤消 TESK: Align");
    EXPECT_EQ(doc().undoStack().back().redoText, "重做 TESK: Align");

    const json undone = result("runtime.undo");
    // The reply's own summary is put into the expected object, so this compares the other members
    // and refuses extra ones; the summary's values are checked separately below.
    EXPECT_EQ(undone, json({{"ok", true},
                            {"undoneTransaction", "Illustrator 上一步操作"},
                            {"summary", undone["summary"]}}));
    EXPECT_EQ(undone["summary"]["totalPaths"], 0);
    EXPECT_EQ(undone["summary"]["redoDepth"], 1);

    const json redone = result("runtime.redo");
    EXPECT_EQ(redone["ok"], true);
    EXPECT_EQ(redone["redoneTransaction"], "Illustrator 下一步操作");
    EXPECT_EQ(redone["summary"]["totalPaths"], 1);

    const json nothing = result("runtime.redo");
    EXPECT_EQ(nothing["ok"], false);
    EXPECT_EQ(nothing["redoneTransaction"], "");
}

// The undo of a step the caller checked is made only while everything the caller saw still
// holds, judged in the request itself; selecting alone changes nothing it compares.
TEST_F(Bridge, AnUndoGoesOnlyWhileWhatTheCallerCheckedHolds) {
    sim::Document& d = app_->newDocument("e.ai");
    const sim::Id rect = addRect(d, 0, 100, 100, 0);
    // Makes the one undo step of this test; the rectangle added directly to the simulated document
    // makes none, as the size of 1 checked below shows.
    ASSERT_EQ(eval(kAddPath)["ok"], true);
    const json withSignature = {{"contentSignature", true}};
    const json seen = result("context.getSnapshot", withSignature);
    ASSERT_TRUE(seen["contentSignature"].is_string()) << seen.dump();
    EXPECT_FALSE(seen["contentSignature"].get<std::string>().empty());
    app_->userSelect({rect});
    EXPECT_EQ(result("context.getSnapshot", withSignature)["contentSignature"], seen["contentSignature"]);
    const json holds = {{"undoDepth", seen["undoDepth"]},
                        {"redoDepth", seen["redoDepth"]},
                        {"contentSignature", seen["contentSignature"]}};

    // Each row must be refused. With one step made, undoDepth is 1, so the first row expects 2;
    // the text "1" holds the right digit but does not match as a number. The last row pairs a
    // depth that holds with a signature that does not: one mismatch is enough.
    const std::vector<std::pair<const char*, json>> refused{
        {"a deeper history", {{"undoDepth", seen["undoDepth"].get<int>() + 1}}},
        {"steps to redo", {{"redoDepth", 1}}},
        {"another document content", {{"contentSignature", "0"}}},
        {"a depth that is no number", {{"undoDepth", "1"}}},
        {"one of three that does not hold", {{"undoDepth", seen["undoDepth"]}, {"contentSignature", ""}}},
    };
    for (const auto& [what, expect] : refused) {
        SCOPED_TRACE(what);
        const json reply = result("runtime.undo", {{"expect", expect}});
        EXPECT_EQ(reply["ok"], false);
        // A refusal is an ordinary result marked with changedSinceCheck; the mark is absent, not
        // false, when the undo goes through.
        EXPECT_EQ(reply["changedSinceCheck"], true);
        EXPECT_EQ(reply["undoneTransaction"], "");
        EXPECT_EQ(doc().undoStack().size(), 1u) << "nothing was undone";
    }
    // An expect that is no object at all is an RPC error, unlike a mismatch, and it leaves the
    // history alone too.
    EXPECT_TRUE(call("runtime.undo", {{"expect", "all"}}).contains("error"));
    EXPECT_EQ(doc().undoStack().size(), 1u);

    const json undone = result("runtime.undo", {{"expect", holds}, {"contentSignature", true}});
    EXPECT_EQ(undone["ok"], true);
    EXPECT_FALSE(undone.contains("changedSinceCheck"));
    EXPECT_EQ(doc().undoStack().size(), 0u);
    EXPECT_NE(undone["summary"]["contentSignature"], seen["contentSignature"]);
}

// The fingerprint walks every object of the document: only the replies that ask for it carry it
// (the ones an undo is later checked against), and a read-only run, rolled back, never does.
TEST_F(Bridge, OnlyTheRepliesThatAskCarryTheDocumentsFingerprint) {
    sim::Document& d = app_->newDocument("f.ai");
    addRect(d, 0, 100, 100, 0);
    struct Case {
        const char* what;
        const char* method;
        json params;
        bool carries;
    };
    const json code = {{"code", kAddPath}};
    // The rows share one document and run in this order. Two steps are made before the first undo,
    // the read-only run adds none, and each redo comes right after an undo, so every history call
    // has something to act on.
    const std::vector<Case> cases{
        {"a snapshot", "context.getSnapshot", json::object(), false},
        {"a snapshot asked for it", "context.getSnapshot", {{"contentSignature", true}}, true},
        {"a snapshot that says no", "context.getSnapshot", {{"contentSignature", false}}, false},
        {"a step", "runtime.eval", code, false},
        {"a step asked for it", "runtime.eval", {{"code", kAddPath}, {"contentSignature", true}}, true},
        {"a read-only run asked for it",
         "runtime.eval",
         {{"code", "return 1"}, {"readOnly", true}, {"contentSignature", true}},
         false},
        {"an undo", "runtime.undo", json::object(), false},
        {"a redo asked for it", "runtime.redo", {{"contentSignature", true}}, true},
        {"an undo asked for it", "runtime.undo", {{"contentSignature", true}}, true},
        {"a redo", "runtime.redo", json::object(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json reply = result(c.method, c.params);
        const json& snapshot = std::string(c.method) == "context.getSnapshot" ? reply : reply["summary"];
        ASSERT_TRUE(snapshot.is_object()) << reply.dump();
        EXPECT_EQ(snapshot["hasDocument"], true);
        EXPECT_EQ(snapshot.contains("contentSignature"), c.carries) << reply.dump();
        if (c.carries) {
            EXPECT_FALSE(snapshot["contentSignature"].get<std::string>().empty());
        }
    }
}

// Every change a designer's step can make that the check relies on reads as another document;
// choosing objects or the active artboard does not.
TEST_F(Bridge, TheFingerprintFollowsTheContentAndNotTheSelection) {
    sim::Document& d = app_->newDocument("g.ai");
    const sim::Id rect = addRect(d, 0, 100, 100, 0);
    const sim::Id other = addRect(d, 200, 100, 300, 0);
    sim::Id words = 0;
    ASSERT_EQ(
        d.newPointText(sdk::paint_order::above_all, 0, sdk::text_orientation::horizontal, {0, 200}, &words),
        0);
    ASSERT_EQ(d.setText(words, "stop"), 0);
    // One story through two small area frames: its last words lie in the second.
    const sim::Id box1 = addRect(d, 400, 100, 440, 60);
    const sim::Id box2 = addRect(d, 500, 100, 540, 60);
    sim::Id thread1 = 0;
    sim::Id thread2 = 0;
    ASSERT_EQ(d.newInPathText(sdk::paint_order::above_all, 0, sdk::text_orientation::horizontal, box1, 0,
                              false, &thread1),
              0);
    ASSERT_EQ(d.newInPathText(sdk::paint_order::above_all, 0, sdk::text_orientation::horizontal, box2, 0,
                              false, &thread2),
              0);
    ASSERT_EQ(d.setText(thread1, "words words words words words words words words words words words stop"),
              0);
    ASSERT_EQ(d.threadFrames(thread1, thread2), 0);
    // Id and length are read once and used by several changes below. They stay valid because the
    // retyping takes out four characters and puts in four.
    const sim::Id story = d.state().art.at(thread1).story;
    const std::size_t storySize = d.findStory(story)->text.size();
    // Without text in the second frame the changes made there would prove nothing about a frame
    // beyond the first.
    ASSERT_GT(d.frameRange(thread2, false).second - d.frameRange(thread2, false).first, 0)
        << "the story flows on into the second frame";
    const json withSignature = {{"contentSignature", true}};
    const auto signature = [&] {
        return result("context.getSnapshot", withSignature)["contentSignature"].get<std::string>();
    };
    // Starts from the path's present style, or a default one, and alters just the fill, so
    // painting 0.25 after 0.5 differs in the gray value alone.
    const auto painted = [&](double gray) {
        sdk::PathStyle style = d.styleOf(rect) ? *d.styleOf(rect) : sdk::PathStyle{};
        style.fillPaint = true;
        style.fill.color.kind = sdk::color_kind::gray;
        style.fill.color.value.gray.gray = gray;
        return style;
    };
    const auto seg = [](double x, double y) { return sdk::PathSegment{{x, y}, {x, y}, {x, y}, true}; };
    // Characters painted in one colour, filled or with a stroke.
    const auto inked = [](double red, bool stroked) {
        sim::CharStyle style;
        sdk::Color color{};
        color.kind = sdk::color_kind::rgb;
        color.value.rgb.red = red;
        if (stroked) {
            style.assigned = sim::char_attr::strokeOn | sim::char_attr::strokeColor;
            style.strokeOn = true;
            style.stroke = color;
        } else {
            style.assigned = sim::char_attr::fillColor;
            style.fill = color;
        }
        return style;
    };
    const sim::Id wordsStory = d.state().art.at(words).story;
    // The order of the rows matters, since each works on the document that the rows before it
    // left. The second painting and the second recolouring need the first to differ from, and
    // hiding an object comes before deleting it. Each change checks its own calls, so a
    // fingerprint that stays the same cannot be blamed on an edit that failed.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a path moved",
         [&] { EXPECT_EQ(d.transform(rect, {1, 0, 0, 1, 5, 0}, 1, sdk::transform_flag::objects), 0); }},
        {"a path reshaped", [&] { EXPECT_EQ(d.setSegments(rect, 1, {seg(120, 100)}), 0); }},
        {"a path painted", [&] { EXPECT_EQ(d.setStyle(rect, painted(0.5)), 0); }},
        {"painted again", [&] { EXPECT_EQ(d.setStyle(rect, painted(0.25)), 0); }},
        {"an object renamed", [&] { EXPECT_EQ(d.setName(rect, "Box"), 0); }},
        {"an object made see-through", [&] { EXPECT_EQ(d.setOpacity(rect, 0.5), 0); }},
        {"an object's blending mode changed",
         [&] { EXPECT_EQ(d.setBlendMode(rect, sdk::blend_mode::multiply), 0); }},
        // The same letters in another order: the line keeps its width, so the frame its bounds.
        {"a text retyped", [&] { EXPECT_EQ(d.setText(words, "pots"), 0); }},
        {"a threaded text retyped in its second frame",
         [&] {
             // Takes the last four characters, stop, off the story and adds pots at its new end,
             // which is storySize - 4. The letters are the same and the first frame's words
             // untouched, so a fingerprint that read just the first frame would miss it.
             EXPECT_EQ(d.removeText(story, storySize - 4, storySize), 0);
             EXPECT_EQ(d.insertText(story, storySize - 4, u"pots", static_cast<std::int64_t>(storySize) - 5),
                       0);
         }},
        {"a text's fill recoloured",
         [&] { EXPECT_EQ(d.setCharStyle(wordsStory, 0, 4, inked(1, false)), 0); }},
        {"a text given a stroke", [&] { EXPECT_EQ(d.setCharStyle(wordsStory, 0, 4, inked(1, true)), 0); }},
        {"a text's stroke recoloured",
         [&] { EXPECT_EQ(d.setCharStyle(wordsStory, 0, 4, inked(0.5, true)), 0); }},
        {"one word of a threaded text recoloured in its second frame",
         [&] { EXPECT_EQ(d.setCharStyle(story, storySize - 4, storySize, inked(1, false)), 0); }},
        {"that word recoloured again",
         [&] { EXPECT_EQ(d.setCharStyle(story, storySize - 4, storySize, inked(0.5, false)), 0); }},
        {"an object hidden",
         [&] { EXPECT_EQ(d.setAttributes(other, sdk::art_attr::hidden, sdk::art_attr::hidden), 0); }},
        {"a new object", [&] { addRect(d, 0, 10, 10, 0); }},
        {"an object deleted", [&] { EXPECT_EQ(d.dispose(other), 0); }},
        {"a new layer",
         [&] {
             sim::Id layer = 0;
             EXPECT_EQ(d.insertLayer(0, sdk::paint_order::above_all, &layer), 0);
         }},
        {"a layer renamed", [&] { EXPECT_EQ(d.setLayerTitle(d.layerOfArt(rect), "Art"), 0); }},
        {"a layer hidden", [&] { EXPECT_EQ(d.setLayerVisible(d.layerOfArt(rect), false), 0); }},
        {"an artboard resized",
         [&] {
             sim::Artboard board = d.state().artboards.at(0);
             board.rect.right += 10;
             EXPECT_EQ(d.setArtboard(0, board), 0);
         }},
        {"an artboard added",
         [&] {
             // The document now has a board at index 1, which setActiveArtboard(1) after the loop
             // relies on.
             std::int32_t index = 0;
             EXPECT_EQ(d.addArtboard({"Back", {0, 500, 400, 0}}, &index), 0);
         }},
    };
    std::string before = signature();
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        const std::string after = signature();
        EXPECT_NE(after, before);
        // Moves on to the newest value, so each change is measured against the state just before
        // it and not against the untouched document.
        before = after;
    }

    // From here on the fingerprint must stay as the last change left it: selecting, activating
    // another artboard and deselecting are no content.
    app_->userSelect({rect});
    EXPECT_EQ(signature(), before);
    ASSERT_EQ(d.setActiveArtboard(1), 0);
    EXPECT_EQ(signature(), before);
    d.deselectAll();
    EXPECT_EQ(signature(), before);
}

TEST_F(Bridge, UndoWithoutDocumentFails) {
    const json reply = result("runtime.undo");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["undoneTransaction"], "");
    EXPECT_EQ(reply["summary"]["hasDocument"], false);
}

TEST_F(Bridge, EverySuiteOfARequestIsReleased) {
    app_->newDocument("s.ai");
    (void)result("context.getSnapshot");
    (void)result("context.getSnapshot", {{"contentSignature", true}});
    (void)eval(kAddPath);
    // Only the two suites held for the plug-in's whole life remain.
    EXPECT_EQ(app_->accounting().outstanding(), 2);
    // Naming both suites rules out that the total of 2 comes from one leaked and one missing.
    EXPECT_EQ(app_->accounting().outstanding("SP Blocks Suite", 2), 1);
    EXPECT_EQ(app_->accounting().outstanding("AI Unicode String Suite", 9), 1);
    EXPECT_EQ(app_->counters().contextPushes, app_->counters().contextPops);
}

// Reading the fingerprint of a document with text gives back every suite and every reference of
// the text engine, whichever of its calls fails on the way.
TEST_F(Bridge, TheFingerprintGivesBackWhatItReadsTextThrough) {
    sim::Document& d = app_->newDocument("t.ai");
    sim::Id single = 0;
    ASSERT_EQ(
        d.newPointText(sdk::paint_order::above_all, 0, sdk::text_orientation::horizontal, {0, 200}, &single),
        0);
    ASSERT_EQ(d.setText(single, "stop"), 0);
    sim::Id thread1 = 0;
    sim::Id thread2 = 0;
    ASSERT_EQ(d.newInPathText(sdk::paint_order::above_all, 0, sdk::text_orientation::horizontal,
                              addRect(d, 400, 100, 440, 60), 0, false, &thread1),
              0);
    ASSERT_EQ(d.newInPathText(sdk::paint_order::above_all, 0, sdk::text_orientation::horizontal,
                              addRect(d, 500, 100, 540, 60), 0, false, &thread2),
              0);
    ASSERT_EQ(d.setText(thread1, "words words words words words words words words words words stop"), 0);
    ASSERT_EQ(d.threadFrames(thread1, thread2), 0);
    // Runs of two colours, so that the story is read in parts.
    sim::CharStyle red;
    red.assigned = sim::char_attr::fillColor;
    red.fill.kind = sdk::color_kind::rgb;
    red.fill.value.rgb.red = 1;
    // Characters 6 to 10, the second word (the first takes 0 to 4 and a space 5), turn red. That
    // leaves three runs: what stands before it, the word itself, and the rest.
    ASSERT_EQ(d.setCharStyle(d.state().art.at(thread1).story, 6, 11, red), 0);
    // Each row makes one entry of one suite fail; the note beside it says what that entry reads.
    // The first row injects nothing and shows that the counts hold without a fault.
    const struct {
        const char* suite;
        int entry;
    } failures[] = {
        {"", 0},
        {sdk::kTextFrameSuiteName, 6},        // a frame's range
        {sdk::kTextFrameSuiteName, 9},        // a frame's place in its thread
        {sdk::kTextFrameSuiteName, 10},       // whether it is threaded
        {sdk::kAteTextRangeSuiteName, 1},     // a range's size
        {sdk::kAteTextRangeSuiteName, 4},     // a range's story
        {sdk::kAteTextRangeSuiteName, 5},     // a range's characters
        {sdk::kAteStorySuiteName, 2},         // a story's range
        {sdk::kAteStorySuiteName, 3},         // a part of a story
        {sdk::kAteTextRangeSuiteName, 2},     // where a range starts
        {sdk::kAteTextRangeSuiteName, 11},    // how a range is painted
        {sdk::kAteCharFeaturesSuiteName, 16}, // a fill's paint
        {sdk::kAteCharFeaturesSuiteName, 18}, // whether it is filled
        {sdk::kAtePaintSuiteName, 1},         // a paint's colour
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(std::string(failure.suite) + " " + std::to_string(failure.entry));
        // The fault of the row before goes first, so each row is judged with its own fault alone.
        app_->faults().clear();
        if (*failure.suite) app_->faults().failEntry(failure.suite, failure.entry);
        const json snapshot = result("context.getSnapshot", {{"contentSignature", true}});
        EXPECT_FALSE(snapshot.value("contentSignature", std::string()).empty());
        EXPECT_EQ(app_->accounting().outstanding(), 2);
        EXPECT_EQ(app_->counters().liveTextRefs, 0);
    }
    app_->faults().clear();
}

TEST_F(Bridge, ARequestGivesItsSuitesBackInReverseOrder) {
    app_->newDocument("order.ai");
    // Events up to here belong to start-up and to opening the document; the loop below begins
    // behind them.
    const std::size_t mark = app_->accounting().events.size();
    (void)result("context.getSnapshot");
    std::vector<std::string> acquired, released;
    for (std::size_t i = mark; i < app_->accounting().events.size(); ++i) {
        const sim::SuiteEvent& e = app_->accounting().events[i];
        // The context suite is left out of the comparison, and so are attempts that failed, since
        // these have nothing to give back.
        if (e.name == "AI Context Suite" || !e.ok) continue;
        (e.acquire ? acquired : released).push_back(e.name + " v" + std::to_string(e.version));
    }
    // A suite added to or dropped from the set a request acquires changes this number; the test
    // without the undo suite below speaks of the other 36.
    EXPECT_EQ(acquired.size(), 37u);
    EXPECT_EQ(released, std::vector<std::string>(acquired.rbegin(), acquired.rend()));
}

TEST_F(Bridge, RequestsOfOneDrainRunOneAfterAnotherInArrivalOrder) {
    app_->newDocument("fifo.ai");
    // A connection of its own, since the first one is busy waiting for the script's reply.
    ipc::NamedPipeClient second;
    ASSERT_TRUE(connect(second));
    app_->loop().setHold(true); // both requests wait for the same drain
    // Polls until n requests are waiting, for at most 20 seconds, so a request that does not
    // arrive is reported instead of waited for without end. The ASSERT_EQ returns from this lambda
    // alone, not from the test.
    auto waitForQueued = [&](std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (app_->loop().pendingWindowMessages() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(app_->loop().pendingWindowMessages(), n);
    };
    // The call blocks until the reply is there, and the reply needs this thread to run the loop,
    // so the request is sent from another thread.
    auto script = std::async(std::launch::async, [this] {
        return client_.call(ipc::makeRpcRequest("1", "runtime.eval", {{"code", kAddPath}}));
    });
    // Waiting for the first request before sending the second fixes the order of arrival.
    waitForQueued(1);
    auto snapshot = std::async(std::launch::async, [&second] {
        return second.call(ipc::makeRpcRequest("2", "context.getSnapshot", json::object()));
    });
    waitForQueued(2);
    app_->loop().setHold(false);
    // Runs the loop until both futures are ready; waiting for zero seconds just asks. A get() at
    // this point would block the very thread that has to serve the requests.
    app_->loop().runUntil([&] {
        return snapshot.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
               script.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    const auto ran = script.get();
    const auto seen = snapshot.get();
    ASSERT_TRUE(ran && seen);
    EXPECT_EQ((*ran)["result"]["ok"], true);
    EXPECT_EQ((*seen)["result"]["totalPaths"], 1) << "the later request saw the finished script";
}

struct RpcErrorCase {
    const char* name;
    json request;
    int code;
    json id; // as the reply must echo it
    const char* message;
};
void PrintTo(const RpcErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeRpcErrors : public BridgeFixture, public ::testing::WithParamInterface<RpcErrorCase> {};

TEST_P(BridgeRpcErrors, AnsweredWithTheirCodeAndNothingOfTheLibrary) {
    const json reply = send(GetParam().request);
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], GetParam().code);
    EXPECT_EQ(reply["id"], GetParam().id);
    EXPECT_EQ(reply["error"]["message"], GetParam().message);
    EXPECT_FALSE(reply["error"].contains("data"));
    EXPECT_EQ(reply["jsonrpc"], "2.0");
    // The host answers on as before.
    EXPECT_EQ(result("host.getManifest")["hostId"], "adobe-illustrator");
}

// The codes are those of JSON-RPC: -32600 for a malformed request, -32601 for an unknown method,
// -32602 for bad params. A numeric id is judged before the method, so doc.nope with id 8 gives
// -32600; a request without a method counts as an unknown one with an empty name. An id that is an
// object is not echoed and comes back as null. In the control bar row the JSON library's sentence
// appears without its bracketed exception name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeRpcErrors,
    ::testing::Values(
        RpcErrorCase{"unknownMethod",
                     {{"jsonrpc", "2.0"}, {"id", "4"}, {"method", "doc.nope"}},
                     -32601,
                     "4",
                     "Method not found: doc.nope"},
        RpcErrorCase{"noMethod", {{"jsonrpc", "2.0"}, {"id", "5"}}, -32601, "5", "Method not found: "},
        RpcErrorCase{"numericIdUnknownMethod",
                     {{"jsonrpc", "2.0"}, {"id", 8}, {"method", "doc.nope"}},
                     -32600,
                     8,
                     "Invalid Request"},
        RpcErrorCase{"pollWithArrayParams",
                     {{"jsonrpc", "2.0"}, {"id", "6"}, {"method", "event.poll"}, {"params", json::array()}},
                     -32602,
                     "6",
                     "Invalid params: params must be an object"},
        RpcErrorCase{"codeOfWrongType",
                     {{"jsonrpc", "2.0"}, {"id", "7"}, {"method", "runtime.eval"}, {"params", {{"code", 5}}}},
                     -32602,
                     "7",
                     "Invalid params: code must be a text"},
        RpcErrorCase{"timeOutOfWrongType",
                     {{"jsonrpc", "2.0"},
                      {"id", "7b"},
                      {"method", "runtime.eval"},
                      {"params", {{"code", ""}, {"timeoutMs", "3000"}}}},
                     -32602,
                     "7b",
                     "Invalid params: timeoutMs must be a number"},
        RpcErrorCase{"handlerReadsAMemberOfWrongType",
                     {{"jsonrpc", "2.0"},
                      {"id", "9"},
                      {"method", "ui.controlBar.mount"},
                      {"params", {{"id", "g"}, {"persist", "yes"}}}},
                     -32602,
                     "9",
                     "Invalid params: type must be boolean, but is string"},
        RpcErrorCase{"methodNotText",
                     {{"jsonrpc", "2.0"}, {"id", "10"}, {"method", 5}},
                     -32600,
                     "10",
                     "Invalid Request"},
        RpcErrorCase{"idOfAnotherType",
                     {{"jsonrpc", "2.0"}, {"id", {{"x", 1}}}, {"method", "host.getManifest"}},
                     -32600,
                     nullptr,
                     "Invalid Request"},
        RpcErrorCase{"notAnObject", json::array({1, 2}), -32600, nullptr, "Invalid Request"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bridge, IdThatIsNoTextIsRefusedAndEchoed) {
    for (const json& id : {json(8), json(-1), json(2.5), json(nullptr)}) {
        const json reply = send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "host.getManifest"}});
        EXPECT_EQ(reply["id"], id) << reply.dump();
        EXPECT_EQ(reply["error"]["code"], -32600) << reply.dump();
        EXPECT_EQ(reply["error"]["message"], "Invalid Request") << reply.dump();
    }
    EXPECT_EQ(result("runtime.eval", {{"code", "return 1"}})["value"], 1);
}

TEST_F(Bridge, OverlayListIgnoresParamsOfAnyShape) {
    // The same array as params makes event.poll answer with -32602 in the table above; this method
    // does not look at them and so has nothing to refuse.
    const json reply =
        send({{"jsonrpc", "2.0"}, {"id", "1"}, {"method", "ui.overlay.list"}, {"params", json::array()}});
    EXPECT_TRUE(reply.contains("result")) << reply.dump();
}

TEST_F(Bridge, RequestsDuringShutdownAreRefused) {
    app_->newDocument("q.ai");
    // A second connection that is served and then waits for its next request.
    ipc::NamedPipeClient idle;
    // Served once before the shutdown, so the connection is known to be open and what happens to
    // its next request is down to the shutdown alone.
    ASSERT_TRUE(connect(idle));
    ASSERT_TRUE(
        sendOn(idle, ipc::makeRpcRequest("1", "host.getManifest", json::object())).contains("result"));

    app_->loop().setHold(true); // Illustrator is busy: the next request waits in the plug-in's queue
    auto queued = std::async(std::launch::async, [this] {
        return client_.call(ipc::makeRpcRequest("41", "context.getSnapshot", json::object()));
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app_->loop().pendingWindowMessages() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(app_->loop().pendingWindowMessages(), 0u);
    // Comes after the request was seen in the queue; any earlier, the request could arrive after
    // the stop and get the other message.
    shutdownNow();
    const auto reply = queued.get();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["id"], "41");
    EXPECT_EQ((*reply)["error"]["code"], -32001);
    // Both refusals use -32001 and differ in the message: this one answers a request already
    // queued when the stop came, the one below a request sent afterwards on an open connection.
    EXPECT_EQ((*reply)["error"]["message"], "Illustrator is shutting down");
    app_->loop().setHold(false);

    const json late = sendOn(idle, ipc::makeRpcRequest("42", "host.getManifest", json::object()));
    EXPECT_EQ(late["id"], "42");
    EXPECT_EQ(late["error"]["code"], -32001);
    EXPECT_EQ(late["error"]["message"], "Illustrator bridge not running");
    EXPECT_NE(readLog().find("SHUTDOWN: TeskHostBridge stopped cleanly"), std::string::npos);
}

TEST_F(Bridge, LogRecordsStartAndStop) {
    const std::string log = readLog();
    // The search begins at the bracket that closes the record's prefix, so the prefix itself is
    // not compared, and the CR LF at the end shows that the record is complete.
    EXPECT_NE(log.find("] kSPInterfaceStartupSelector received\r\n"), std::string::npos) << log;
    EXPECT_NE(
        log.find("] STARTED: TeskHostBridgeVersion=0.9.4 (SDK=2024, Overlay + ControlBar + InteractiveTool + "
                 "NotifierHub + MenuPanel + LiveObjects) listening on " +
                 pipeName_ + "\r\n"),
        std::string::npos)
        << log;
    shutdownNow();
    EXPECT_NE(readLog().find("] SHUTDOWN: TeskHostBridge stopped cleanly\r\n"), std::string::npos);
}

TEST_F(Bridge, EntryPointArgumentsAndUnknownCallers) {
    sdk::InterfaceMessage message{app_->messageData(*plugin_)};
    EXPECT_EQ(app_->callPlugin(*plugin_, nullptr, "Startup", &message), sdk::err::bad_parameter);
    EXPECT_EQ(app_->callPlugin(*plugin_, "SP Interface", nullptr, &message), sdk::err::bad_parameter);
    EXPECT_EQ(app_->callPlugin(*plugin_, "SP Interface", "Startup", nullptr), sdk::err::bad_parameter);
    // An unknown selector or caller is no error: the plug-in answers 0 and does nothing that would
    // stop it serving.
    EXPECT_EQ(app_->callPlugin(*plugin_, "SP Interface", "Something Else", &message), 0);
    EXPECT_EQ(app_->callPlugin(*plugin_, "Nobody", "Anything", &message), 0);
    // Still serving after all of that.
    EXPECT_TRUE(call("host.getManifest").contains("result"));
}

TEST_F(Bridge, PluginFileCarriesTheVersionMarker) {
    // Binary mode matters: on Windows a text stream would translate line ends and take a 0x1A byte
    // for the end of the file.
    std::ifstream in(TESK_BRIDGE_MODULE_PATH, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The marker must lie in the file as one run of bytes, and its version has to
    // move together with adapterVersion in the manifest test and the STARTED record.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("TeskHostBridgeVersion=0.9.4"), std::string::npos);
}

// ---- Faults of the host -------------------------------------------------------------------------

class ContextOnlyInVersion8 : public BridgeFixture {
    void beforeStartup(sim::Application& app) override {
        app.faults().offerOnlyVersions("AI Context Suite", {8});
    }
};

TEST_F(ContextOnlyInVersion8, EnteredAfterTwoMissingVersions) {
    app_->newDocument("v8.ai");
    const std::size_t mark = app_->accounting().events.size();
    EXPECT_EQ(result("context.getSnapshot")["hasDocument"], true);
    std::vector<std::pair<std::int32_t, bool>> contextTries;
    for (std::size_t i = mark; i < app_->accounting().events.size(); ++i) {
        const sim::SuiteEvent& e = app_->accounting().events[i];
        if (e.acquire && e.name == "AI Context Suite") contextTries.emplace_back(e.version, e.ok);
    }
    EXPECT_EQ(contextTries, (std::vector<std::pair<std::int32_t, bool>>{{10, false}, {9, false}, {8, true}}));
    // The version given back is the one that was got, 8, not the one asked for first.
    EXPECT_EQ(app_->accounting().outstanding("AI Context Suite", 8), 0);
}

class NoContextSuite : public BridgeFixture {
    void beforeStartup(sim::Application& app) override { app.faults().withholdSuite("AI Context Suite"); }
};

TEST_F(NoContextSuite, OnlyManifestAndPollAnswer) {
    app_->newDocument("n.ai");
    EXPECT_TRUE(call("host.getManifest").contains("result"));
    EXPECT_EQ(result("event.poll", {{"afterSeq", 0}})["ok"], true);
    // Even a method that does not exist gets -32010: entering the context comes before the answer
    // about an unknown method, so -32601 can come up only once that has worked.
    for (const char* method : {"context.getSnapshot", "runtime.eval", "runtime.undo", "no.such.method"}) {
        const json reply = call(method);
        EXPECT_EQ(reply["error"]["code"], -32010) << method;
        EXPECT_EQ(reply["error"]["message"], "Failed to enter Adobe Illustrator AppContext") << method;
    }
}

class ContextEntryFails : public BridgeFixture {
    // The suite itself is handed out and its entry 1 then fails, which is a later point of failure
    // than a missing suite.
    void beforeStartup(sim::Application& app) override { app.faults().failEntry("AI Context Suite", 1); }
};

TEST_F(ContextEntryFails, SuiteGoesBackAtOnce) {
    EXPECT_EQ(call("context.getSnapshot")["error"]["code"], -32010);
    EXPECT_EQ(app_->accounting().outstanding("AI Context Suite", 10), 0);
    // A push that failed must not be followed by a pop.
    EXPECT_EQ(app_->counters().contextPushes, app_->counters().contextPops);
}

class NoUndoSuite : public BridgeFixture {
    void beforeStartup(sim::Application& app) override { app.faults().withholdSuite("AI Undo Suite"); }
};

TEST_F(NoUndoSuite, ScriptsStillRunButNothingIsRolledBackOrUndone) {
    app_->newDocument("nu.ai");
    EXPECT_EQ(eval("return 1")["value"], 1);
    const json failed = eval("throw new Error('x')");
    EXPECT_EQ(failed["ok"], false);
    // Taking changes back needs the undo suite, so the reply says rolledBack false instead of
    // claiming a rollback that did not happen.
    EXPECT_EQ(failed["rolledBack"], false);
    EXPECT_EQ(result("runtime.undo")["ok"], false);
    // The other 36 suites were still acquired and given back.
    EXPECT_EQ(app_->accounting().outstanding(), 2);
}

class NoDocumentSuite : public BridgeFixture {
    void beforeStartup(sim::Application& app) override { app.faults().withholdSuite("AI Document Suite"); }
};

TEST_F(NoDocumentSuite, SnapshotReportsNoDocument) {
    app_->newDocument("nd.ai");
    // The application has a document open, but without the suite it cannot be read, and the reply
    // looks like the one for no document at all, placeholder name included.
    EXPECT_EQ(result("context.getSnapshot")["hasDocument"], false);
    const json reply = eval("return 5");
    EXPECT_EQ(reply["value"], 5);
    EXPECT_EQ(reply["summary"]["documentName"], "(无打开文档)");
}

class UnicodeSuiteMissing : public BridgeFixture {
    void beforeStartup(sim::Application& app) override {
        // Start-up is meant to fail here; the flag goes along with the fault so that the fixture
        // does not take the failure as one of the test.
        expectStarted_ = false;
        app.faults().withholdSuite("AI Unicode String Suite");
    }
};

TEST_F(UnicodeSuiteMissing, StartupReturnsTheSuiteError) {
    EXPECT_EQ(startupResult_, sdk::err::suite_not_found);
    const std::string log = readLog();
    const std::string expected = "ERROR: AcquireSuite(AIUnicodeStringSuite v9, SDK=2024) failed err=" +
                                 std::to_string(sdk::err::suite_not_found) + "\r\n";
    // The place is kept so that the next search starts from it: the general error must follow the
    // specific one, whereas a search from the beginning would accept either order.
    const auto suiteLine = log.find(expected);
    ASSERT_NE(suiteLine, std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: acquireBaseSuites failed", suiteLine), std::string::npos);
    EXPECT_EQ(log.find("STARTED: "), std::string::npos);
    EXPECT_EQ(app_->accounting().outstanding("SP Blocks Suite", 2), 1);
    // With start-up refused no pipe may be served, so connecting has to fail within its short
    // wait.
    EXPECT_FALSE(client_.connect(pipeName_, 100));
}

class WindowCreationFails : public BridgeFixture {
    void beforeStartup(sim::Application& app) override {
        expectStarted_ = false;
        app.faults().failWindowCreation = true;
    }
};

TEST_F(WindowCreationFails, StartupRefusedAndNothingHeld) {
    EXPECT_EQ(startupResult_, sdk::err::cant_happen);
    EXPECT_NE(readLog().find("ERROR: Failed to create Win32 hidden message window"), std::string::npos);
    // Nothing acquired on the way to the window may stay held, not even the two suites that
    // otherwise last for the plug-in's whole life.
    EXPECT_EQ(app_->accounting().outstanding(), 0);
    EXPECT_FALSE(client_.connect(pipeName_, 100));
}

} // namespace
} // namespace tesk::bridge::test
