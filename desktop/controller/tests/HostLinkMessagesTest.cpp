// Field rules of the host link's requests and of the replies it reads.

#include "HostLinkTestHost.h"

#include "controller/HostLinkMessages.h"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;
using namespace tesk::desktop;
using tesk::desktop::testing::kReadFailedText;

namespace {

// The host name alone decides whether this is the mock, and letter case does not matter. The
// mock's label replaces its own name, and its adapterVersion of 1.0 is dropped: the expected
// version is empty.
TEST(HostLinkManifest, MockOrReal) {
    struct Case {
        json manifest;
        bool mock;
        const char* label;
        const char* version;
        const char* engine;
    };
    const Case cases[] = {
        {{{"hostName", "Adobe Illustrator"}, {"adapterVersion", "0.9.4"}, {"engine", "quickjs-ng-0.9.4"}},
         false,
         "Adobe Illustrator",
         "0.9.4",
         "quickjs-ng-0.9.4"},
        {{{"hostName", "tesk mock host"}, {"adapterVersion", "1.0"}}, true, "模拟画板", "", "quickjs-ng"},
        {{{"hostName", "TESK Mock Host"}}, true, "模拟画板", "", "quickjs-ng"},
        {json::object(), false, "TESK Host", "", "quickjs-ng"},
        {{{"hostName", 5}}, false, "TESK Host", "", "quickjs-ng"},
    };
    // Missing or wrongly typed fields fall back on their own, so a hostName of 5 gives the general
    // label and a real host, and a manifest without an engine still gets an engine label.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest.dump());
        const auto info = readHostManifest(c.manifest);
        EXPECT_EQ(info.isMock, c.mock);
        EXPECT_EQ(info.hostLabel, QString::fromUtf8(c.label));
        EXPECT_EQ(info.adapterVersion, QString::fromUtf8(c.version));
        EXPECT_EQ(info.engineLabel, QString::fromUtf8(c.engine));
    }
}

TEST(HostLinkEval, ParamsCarryTheReadOnlyMarker) {
    const QVariantMap params{{"__teskReadOnly", true}, {"a", 1}};
    EXPECT_TRUE(paramsAreReadOnly(params));
    // The marker is read by its truth value, not its presence: false counts as not read-only, and
    // the text "true" counts as set, as QVariant converts it.
    EXPECT_FALSE(paramsAreReadOnly({{"a", 1}}));
    EXPECT_FALSE(paramsAreReadOnly({{"__teskReadOnly", false}}));
    EXPECT_TRUE(paramsAreReadOnly({{"__teskReadOnly", "true"}}));
    const json p = buildEvalParams("return 1;", params, "T", 3000, true);
    // Comparing the whole dump pins the types and also the absence of other keys; nlohmann sorts
    // object keys, so the order is stable. The marker stays among the parameters and is repeated
    // as a readOnly flag of the request itself.
    EXPECT_EQ(
        p.dump(),
        R"({"code":"return 1;","params":{"__teskReadOnly":true,"a":1},"readOnly":true,"timeoutMs":3000,"transactionName":"T"})");
    // A step that may be replaced later asks for the fingerprint its undo is checked against; a
    // read-only run (above) leaves no step and does not.
    EXPECT_EQ(buildEvalParams("x", {}, "T", 3000, false)["contentSignature"], true);
    // A script run has no read-only form: the key is left out rather than sent as false, and the
    // fingerprint is always asked for here.
    const json run = buildScriptRunParams("x", {}, "标题", 5000);
    EXPECT_EQ(run["contentSignature"], true);
    EXPECT_FALSE(run.contains("readOnly"));
    EXPECT_EQ(run["transactionName"], "标题");
    EXPECT_TRUE(run["params"].is_object());
}

TEST(HostLinkEvents, PollParamsTypes) {
    const json p = buildEventPollParams(12);
    // The number's JSON type is checked as well as its value, because nlohmann treats 12 and 12u
    // as equal and a comparison alone would not notice a change to a signed sequence.
    EXPECT_TRUE(p["afterSeq"].is_number_unsigned());
    EXPECT_EQ(p["afterSeq"], 12u);
    EXPECT_TRUE(p["maxCount"].is_number_integer());
    EXPECT_EQ(p["maxCount"], 16);
}

// Builds one event for the batches below. A null payload leaves the key out entirely, so ev with a
// name alone also tests how the reader copes with a missing payload.
json ev(const char* name, json payload = json()) {
    json e = {{"seq", 1}, {"event", name}};
    if (!payload.is_null()) e["payload"] = std::move(payload);
    return e;
}

// A batch is folded into one reaction: a single refresh flag, one toast and one notice, however
// many events it holds. The cases pin which events ask for a refresh, which speak to the designer
// and which are passed over.
TEST(HostLinkEvents, BatchReactions) {
    struct Case {
        const char* what;
        json events;
        bool refresh;
        const char* toast;
    };
    // A failed bar action still asks for a refresh. Its error is shown as it came when unknown,
    // like "boom", and is replaced by advice when it matches a known engine text. Times are told
    // in seconds, so a timeoutMs of 3000 becomes 3.
    const Case cases[] = {
        {"three selection changes ask for one refresh",
         {ev("event.selectionChanged"), ev("event.selectionChanged"), ev("event.selectionChanged")},
         true,
         ""},
        {"a failed bar action, then an audit: the audit's toast wins",
         {ev("event.controlBarAction", {{"ok", false}, {"error", "boom"}}),
          ev("event.preSaveAudit", {{"issueCount", 2}})},
         true,
         "保存前印前体检发现 2 处风险，已在画布标红提示"},
        {"a failed bar action",
         {ev("event.controlBarAction", {{"ok", false}, {"error", "boom"}})},
         true,
         "顶栏执行失败：boom"},
        {"a bar action that ran out of time",
         {ev("event.controlBarAction",
             {{"ok", false}, {"error", "Script execution timed out after 5000 ms (watchdog interrupted)"}})},
         true,
         "顶栏执行失败：执行超时，已自动中断并恢复画板原状。"},
        {"a bar action Illustrator gave no context for",
         {ev("event.controlBarAction",
             {{"ok", false}, {"error", "Failed to enter Adobe Illustrator AppContext"}})},
         true,
         "顶栏执行失败：Illustrator 暂时无法执行脚本（Failed to enter Adobe Illustrator "
         "AppContext），这一步没有执行，"
         "文档没有改动。请关闭 Illustrator 中打开的对话框或结束正在进行的编辑后重试。"},
        {"a bar action whose exception had no text",
         {ev("event.controlBarAction", {{"ok", false}, {"error", "Unknown JS error"}})},
         true,
         "顶栏执行失败：脚本出错但没有给出原因（Unknown JS error），请检查脚本或参数后重试。"},
        {"a bar action without ok counts as success", {ev("event.controlBarAction")}, true, ""},
        {"a live die line that took too long to rebuild",
         {ev("event.liveObjectNotRebuilt", {{"reason", "timeout"}, {"timeoutMs", 3000}})},
         false,
         "动态刀版重建超时（超过 3 "
         "秒），刀线已暂时隐去，对象本身未变。请简化该对象（减少锚点或路径）后再编辑一次，"
         "刀线会重新生成。"},
        {"a live die line held up by an earlier rebuild still running",
         {ev("event.liveObjectNotRebuilt", {{"reason", "busy"}, {"timeoutMs", 3000}})},
         false,
         "动态刀版未能重建：之前超时的外扩计算仍在进行，刀线已暂时隐去，对象本身未变。请稍候片刻再编辑一次该"
         "对象，"
         "刀线会重新生成。"},
        {"a clean audit does nothing", {ev("event.preSaveAudit", {{"issueCount", 0}})}, false, ""},
        {"document switch refreshes", {ev("event.documentSwitched", {{"x", 1}})}, true, ""},
        {"ignored events", {ev("event.contextChanged"), ev("event.interactCommitted")}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument is the sequence already reached. The reply's latestSeq of 9 replaces
        // this 3, and the next poll continues from there.
        const auto b = readEventPollResult({{"ok", true}, {"latestSeq", 9}, {"events", c.events}}, 3);
        EXPECT_TRUE(b.hasEvents);
        EXPECT_EQ(b.latestSeq, 9);
        EXPECT_EQ(b.refresh, c.refresh);
        // A die line's notice is held until read; everything else is a passing toast.
        EXPECT_EQ(b.toast + b.notice, QString::fromUtf8(c.toast));
        // The case's name picks the channel expected: a name containing "live die line" must fill
        // the notice and the others must leave it empty. Keep that phrase when renaming or adding
        // such cases.
        EXPECT_EQ(b.notice.isEmpty(), std::string(c.what).find("live die line") == std::string::npos);
        // Each toast in these cases reports a problem, the audit's included, so the error flag
        // follows whether there is a toast.
        EXPECT_EQ(b.toastIsError, !b.toast.isEmpty());
    }
    // A toast later in the same batch leaves the die line's notice standing.
    const auto both =
        readEventPollResult({{"latestSeq", 9},
                             {"events",
                              {ev("event.liveObjectNotRebuilt", {{"reason", "timeout"}, {"timeoutMs", 3000}}),
                               ev("event.preSaveAudit", {{"issueCount", 2}})}}},
                            3);
    EXPECT_TRUE(both.notice.startsWith(QStringLiteral("动态刀版重建超时"))) << both.notice.toStdString();
    EXPECT_EQ(both.toast, QStringLiteral("保存前印前体检发现 2 处风险，已在画布标红提示"));
    // An empty batch may still move the sequence on, here from 3 to 20, so the position is taken
    // from latestSeq and not from the events received.
    const auto empty = readEventPollResult({{"latestSeq", 20}, {"events", json::array()}}, 3);
    EXPECT_FALSE(empty.hasEvents);
    EXPECT_EQ(empty.latestSeq, 20);
    // Without latestSeq the caller's own position is kept. Falling back to zero would make the
    // next poll ask for old events again.
    EXPECT_EQ(readEventPollResult({{"events", json::array()}}, 3).latestSeq, 3);
}

// Bounds come from a boundsMm map when the target has one, otherwise from leftMm and rightMm,
// which must both be there. A target with neither can still be found by its layer or name.
TEST(HostLinkHighlight, RequestFromTarget) {
    struct Case {
        const char* what;
        QVariantMap target;
        QString colour;
        json expected;
    };
    // With left and right alone, top and bottom are filled with 0. A boundsMm that is a list gives
    // an empty object instead of being dropped, while an empty name is left out. The colour is
    // trimmed, and an empty one becomes the default blue.
    const Case cases[] = {
        {"bounds map, empty colour",
         {{"boundsMm", QVariantMap{{"leftMm", 10}, {"topMm", 50}, {"rightMm", 40}, {"bottomMm", 20}}}},
         "",
         {{"active", true},
          {"label", "A"},
          {"colorHex", "#2563EB"},
          {"boundsMm", {{"leftMm", 10}, {"topMm", 50}, {"rightMm", 40}, {"bottomMm", 20}}}}},
        {"left and right only",
         {{"leftMm", 10}, {"rightMm", 40}},
         " #E11D48 ",
         {{"active", true},
          {"label", "A"},
          {"colorHex", "#E11D48"},
          {"boundsMm", {{"leftMm", 10.0}, {"topMm", 0.0}, {"rightMm", 40.0}, {"bottomMm", 0.0}}}}},
        {"left without right gives no bounds",
         {{"leftMm", 10}, {"layer", "图层 1"}, {"name", ""}},
         "",
         {{"active", true}, {"label", "A"}, {"colorHex", "#2563EB"}, {"layer", "图层 1"}}},
        {"bounds as a list",
         {{"boundsMm", QVariantList{1, 2}}, {"name", "刀线"}},
         "",
         {{"active", true},
          {"label", "A"},
          {"colorHex", "#2563EB"},
          {"boundsMm", json::object()},
          {"name", "刀线"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // nlohmann compares 10 and 10.0 as equal, so these cases pin the values and the set of
        // keys but not whether a number is sent as integer or double.
        EXPECT_EQ(buildHighlightRequest(c.target, "A", c.colour), c.expected);
    }
    // The label is shown text and keeps its spaces, unlike the colour above and the layer id
    // below, which are trimmed.
    EXPECT_EQ(buildHighlightRequest({}, " 带空格 ", "")["label"], " 带空格 ");
    EXPECT_EQ(buildHighlightClearRequest().dump(), R"({"active":false})");
    // An id of spaces alone trims to nothing and the key is left out, which gives a different
    // request from one with an empty layerId.
    EXPECT_EQ(buildOverlayClearRequest("  ").dump(), "{}");
    EXPECT_EQ(buildOverlayClearRequest(" layer ").dump(), R"({"layerId":"layer"})");
}

// Failure texts are looked for in order of how much they tell: the result's own error, the RPC
// error's message, the transport text, and last a general line.
TEST(HostLinkOverlay, SetReplyOutcome) {
    struct Case {
        std::optional<json> reply;
        std::string transport;
        bool ok;
        const char* message;
    };
    // A result without ok counts as success here, unlike in replyResultOk, which wants ok to be
    // true. An error with only code -32601, the JSON-RPC code for an unknown method, is told as a
    // host too old for overlays. An array holds neither result nor error, so it reads as no
    // answer.
    const Case cases[] = {
        {json{{"result", json::object()}}, "", true, ""},
        {json{{"result", {{"ok", true}}}}, "", true, ""},
        {json{{"result", {{"ok", false}}}}, "", false, "宿主叠加层渲染失败"},
        {json{{"result", {{"ok", false}, {"error", "bad item"}}}}, "", false, "bad item"},
        {json{{"error", {{"code", -32601}}}}, "", false, "当前宿主版本不支持叠加层预览"},
        {json{{"error", {{"message", "Method not found: ui.overlay.set"}}}}, "", false,
         "Method not found: ui.overlay.set"},
        {std::nullopt, "Pipe read failed (host closed connection)", false, kReadFailedText},
        {std::nullopt, "", false, "宿主无响应"},
        {json::array(), "", false, "宿主无响应"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply->dump() : "none");
        const auto o = readOverlaySetReply(c.reply, c.transport);
        EXPECT_EQ(o.ok, c.ok);
        EXPECT_EQ(o.message, QString::fromUtf8(c.message));
    }
}

// The parameters are merged key by key with the overrides on top: offsetMm goes from 3 to 5, layer
// stays as it was and extra is added.
TEST(HostLinkPreview, RequestFromCapsule) {
    const QVariantMap effective{{"offsetMm", 3}, {"layer", "DieCut"}};
    const QVariantMap overrides{{"offsetMm", 5}, {"extra", true}};
    const json p = buildCapsulePreviewRequest({{"displayName", "外扩刀线"}, {"code", "return params;"}},
                                              effective, overrides);
    // The exact count guards against extra keys: the five checked below are the whole request.
    EXPECT_EQ(p.size(), 5u);
    EXPECT_EQ(p["contentSignature"], true); // the next preview's undo is checked against it
    EXPECT_EQ(p["transactionName"], "预览：外扩刀线");
    // The capsule names no timeout, so the default of 5000 applies.
    EXPECT_EQ(p["timeoutMs"], 5000);
    EXPECT_EQ(p["params"], (json{{"offsetMm", 5}, {"layer", "DieCut"}, {"extra", true}}));
    EXPECT_EQ(p["code"], "return params;");
    struct Case {
        QVariant timeout;
        unsigned expected;
    };
    // A timeout may be stored as text or as a number, and both read as 8000. A text that is no
    // number gives 0, not the default, which is used when the key is absent.
    const Case cases[] = {{"8000", 8000}, {8000, 8000}, {"abc", 0}};
    for (const auto& c : cases) {
        const json q = buildCapsulePreviewRequest({{"timeoutMs", c.timeout}}, {}, {});
        EXPECT_EQ(q["timeoutMs"], c.expected);
        // The type is pinned too, since an equal signed number would pass the comparison above.
        EXPECT_TRUE(q["timeoutMs"].is_number_unsigned());
    }
}

// The snapshot of a preview's reply against one taken when the form closes: only the same depth
// of history and the same content (the selection aside) leave the preview as the last step.
TEST(HostLinkPreview, StandingFromTwoSnapshots) {
    const json object = {{"ref", "obj_1"}, {"type", "path"},  {"selected", false}, {"leftMm", 0.0},
                         {"topMm", 3.53},  {"rightMm", 3.53}, {"bottomMm", 0.0}};
    // Starts as a copy, so the two objects differ in ref and left edge alone. Moving this second
    // one is how later cases stand for changed content.
    json other = object;
    other["ref"] = "obj_2";
    other["leftMm"] = 70.56;
    // The reference state: four steps to undo, none to redo and two objects. The cases below read
    // their depths against this 4.
    const json preview = {{"hasDocument", true},  {"documentName", "盒型.ai"},
                          {"totalPaths", 2},      {"selectedCount", 0},
                          {"undoDepth", 4},       {"redoDepth", 0},
                          {"layers", {"图层 1"}}, {"sceneObjects", {object, other}}};
    // Works on a copy, so a case cannot alter the reference state or the cases after it.
    const auto with = [&](const std::function<void(json&)>& change) {
        json now = preview;
        change(now);
        return now;
    };
    struct Case {
        const char* what;
        json now;
        PreviewStanding expected;
    };
    const Case cases[] = {
        {"nothing changed", preview, PreviewStanding::LastStep},
        {"only the selection changed", with([&](json& s) {
             // Besides the selection, the two objects swap places and the refs are handed out
             // differently. The comparison must therefore match objects by their content, not by
             // position, ref, selected or selectedCount.
             json selected = other;
             selected["selected"] = true;
             selected["ref"] = "obj_1";
             s["selectedCount"] = 1;
             s["sceneObjects"] = {selected, object};
         }),
         PreviewStanding::LastStep},
        {"a step came after it", with([](json& s) { s["undoDepth"] = 5; }), PreviewStanding::Covered},
        {"it was undone", with([](json& s) {
             // Undo moves a step from one side to the other: 4 and 0 become 3 and 1.
             s["undoDepth"] = 3;
             s["redoDepth"] = 1;
         }),
         PreviewStanding::Undone},
        {"the history was full: its oldest step went as the preview's came",
         with([](json& s) { s["undoDepth"] = 3; }), PreviewStanding::LastStep},
        // Either a step made on top of it or one made after undoing it: the two cannot be told
        // apart, and the first must not read as a preview already gone.
        {"the history was full, and another step made", with([](json& s) {
             // Nothing can be redone and the depth is that of a full history, so only the moved
             // object shows that something happened after the preview.
             s["undoDepth"] = 3;
             s["sceneObjects"][1]["leftMm"] = 12.0;
         }),
         PreviewStanding::Covered},
        {"the history was full, and it was undone", with([](json& s) {
             s["undoDepth"] = 3;
             s["redoDepth"] = 1;
         }),
         PreviewStanding::Undone},
        {"the history was full, and a step made on it and undone again", with([](json& s) {
             // A step on top keeps the full history at 3, and undoing it leaves 2 and 1. The
             // content equals the preview's again, so the preview still stands, but with a step
             // that can be redone above it.
             s["undoDepth"] = 2;
             s["redoDepth"] = 1;
         }),
         PreviewStanding::Covered},
        {"the history was full, and two steps made on it and both undone again", with([](json& s) {
             // The same with two steps: from 3, both undone, the depths are 1 and 2 while the
             // content is still the preview's.
             s["undoDepth"] = 1;
             s["redoDepth"] = 2;
         }),
         PreviewStanding::Covered},
        {"the history was full, and it and the step before it undone", with([](json& s) {
             // The depths are the same as in the case before, 1 and 2. Only the moved object
             // separates them: the content is no longer the preview's, so the preview itself was
             // taken back.
             s["undoDepth"] = 1;
             s["redoDepth"] = 2;
             s["sceneObjects"][1]["leftMm"] = 12.0;
         }),
         PreviewStanding::Undone},
        {"the history was full, and it and the step before it undone and another step made",
         with([](json& s) {
             // Two undos from 3 leave 1, and a new step makes it 2 and clears what could be
             // redone. A depth this low with different content cannot be reached with the preview
             // still in place.
             s["undoDepth"] = 2;
             s["sceneObjects"][1]["leftMm"] = 12.0;
         }),
         PreviewStanding::Undone},
        {"it was undone and another step made", with([](json& s) { s["sceneObjects"][1]["leftMm"] = 12.0; }),
         PreviewStanding::Covered},
        {"another document is current", with([](json& s) { s["documentName"] = "其他.ai"; }),
         PreviewStanding::Covered},
        {"the document was closed", json{{"hasDocument", false}}, PreviewStanding::Undone},
        {"the snapshot is not an object", json::array(), PreviewStanding::Unread},
    };
    // The snapshot is passed by pointer so that a missing one can be told as null. That and a
    // snapshot of the wrong shape give Unread, which must stay apart from Undone: a closed
    // document is known to have lost the preview, an unread one is not.
    for (const Case& c : cases)
        EXPECT_EQ(previewStanding(preview, &c.now), c.expected) << c.what;
    EXPECT_EQ(previewStanding(preview, nullptr), PreviewStanding::Unread) << "no snapshot came";

    // Whether the preview made a step at all, from its reply: only a depth told before the run
    // and one no greater after it say it made none.
    const struct {
        const char* what;
        json result;
        bool madeStep;
    } steps[] = {
        {"one step more", {{"undoDepthBefore", 3}, {"summary", preview}}, true},
        {"as deep as before", {{"undoDepthBefore", 4}, {"summary", preview}}, false},
        {"no depth before (an older plug-in)", {{"summary", preview}}, true},
        {"no depth after", {{"undoDepthBefore", 4}, {"summary", json::object()}}, true},
        {"a depth that is not a number", {{"undoDepthBefore", "4"}, {"summary", preview}}, true},
    };
    // The summary used here has a depth of 4. A depth of 3 before it means one step was made, and
    // 4 means none. When either number is missing, or is the text "4", a step is assumed, so a
    // preview that may need undoing is not forgotten.
    for (const auto& c : steps)
        EXPECT_EQ(previewMadeStep(c.result), c.madeStep) << c.what;

    // The standing can only be judged from a snapshot that tells its undo depth, so one without
    // it, and an empty object, do not count.
    EXPECT_TRUE(previewStepCounted(preview));
    EXPECT_FALSE(previewStepCounted(with([](json& s) { s.erase("undoDepth"); })));
    EXPECT_FALSE(previewStepCounted(json::object()));
}

// Follows a capsule's parameter schema into the widgets of one bar group. The schema mixes a full
// field, one with an empty key, one with a key alone, a select and a field too many, so the
// skipping, the defaults and the limit are tested together.
TEST(HostLinkControlBar, GroupFromDetail) {
    const QVariantList schema{
        QVariantMap{{"key", "offsetMm"},
                    {"label", "外扩"},
                    {"type", "number"},
                    {"defaultValue", 3},
                    {"unit", "mm"},
                    {"min", 0},
                    {"max", 20},
                    {"step", 0.5}},
        QVariantMap{{"key", ""}, {"label", "空"}},
        QVariantMap{{"key", "plain"}},
        QVariantMap{{"key", "mode"},
                    {"type", "select"},
                    {"defaultValue", 2},
                    {"options",
                     QVariantList{QVariantMap{{"label", "一"}, {"value", 1}}, QVariantMap{{"label", "二"}}}}},
        QVariantMap{{"key", "fourth"}, {"type", "boolean"}},
    };
    const QVariantMap detail{
        {"name", "n"}, {"displayName", "外扩刀线"}, {"code", "doc.x()"}, {"paramsSchema", schema}};
    const json g = buildControlBarGroup("c1", detail);
    // The capsule id is prefixed here and in the button's id, so the group and its button have
    // different ids even though both come from c1.
    EXPECT_EQ(g["id"], "cap_c1");
    EXPECT_EQ(g["title"], "外扩刀线");
    EXPECT_EQ(g["visible"], true);
    EXPECT_EQ(g["persist"], true);
    EXPECT_FALSE(g.contains("whenSelection"));
    // There is one action, named run, and the number fields and the button refer to it by that
    // name; renaming it in one place would leave the others without an action.
    EXPECT_EQ(g["actions"],
              (json{{"run", {{"code", "doc.x()"}, {"transactionName", "外扩刀线"}, {"timeoutMs", 5000}}}}));
    const json& items = g["items"];
    // The empty key is skipped before the limit is applied, so it takes no place: offsetMm, plain
    // and mode fill the three. This is an ASSERT because the checks below index into the list.
    ASSERT_EQ(items.size(),
              4u); // three widgets (the empty key skipped, the fifth field dropped) and the button
    EXPECT_EQ(items[0], (json{{"id", "offsetMm"},
                              {"label", "外扩"},
                              {"type", "number"},
                              {"value", 3.0},
                              {"unit", "mm"},
                              {"min", 0.0},
                              {"max", 20.0},
                              {"step", 0.5},
                              {"onEnterAction", "run"}}));
    // A field with a key alone shows what is filled in: the key serves as label, the type is
    // number, the value 0, the step 1, and the range is wide enough not to get in the way.
    EXPECT_EQ(items[1], (json{{"id", "plain"},
                              {"label", "plain"},
                              {"type", "number"},
                              {"value", 0.0},
                              {"unit", ""},
                              {"min", -100000.0},
                              {"max", 100000.0},
                              {"step", 1.0},
                              {"onEnterAction", "run"}}));
    EXPECT_EQ(items[2]["type"], "select");
    // Select values are sent as text, the current one and the options alike, so that they can
    // match: the default 2 becomes "2" and the option 1 becomes "1". An option without a value
    // gets an empty text.
    EXPECT_EQ(items[2]["value"], "2");
    EXPECT_EQ(items[2]["options"],
              (json::array({{{"label", "一"}, {"value", "1"}}, {{"label", "二"}, {"value", ""}}})));
    // The button comes after the widgets and runs the same action as Enter in a number field. Its
    // label and tooltip use the same display name as the group's title.
    EXPECT_EQ(items[3], (json{{"id", "btn_c1"},
                              {"type", "button"},
                              {"label", "外扩刀线"},
                              {"primary", true},
                              {"action", "run"},
                              {"tooltip", "TESK 胶囊: 外扩刀线"}}));
}

// Covers the mapping from schema types to widget kinds and the order in which an initial value is
// chosen.
TEST(HostLinkControlBar, WidgetKindsAndInitialValues) {
    const QVariantList schema{QVariantMap{{"key", "on"}, {"type", "boolean"}, {"defaultValue", true}},
                              QVariantMap{{"key", "color"}, {"type", "color"}, {"defaultValue", "#FF0000"}},
                              QVariantMap{{"key", "n"}, {"type", "number"}, {"defaultValue", 1}}};
    const json g = buildControlBarGroup(
        "c2", {{"name", "无显示名"}, {"paramsSchema", schema}, {"defaultParams", QVariantMap{{"n", 9}}}});
    EXPECT_EQ(g["title"], "无显示名");
    // Comparing the whole object also shows that a toggle has no onEnterAction, while the colour
    // field below, sent as a plain text widget, does have one.
    EXPECT_EQ(g["items"][0], (json{{"id", "on"}, {"label", "on"}, {"type", "toggle"}, {"value", true}}));
    EXPECT_EQ(g["items"][1], (json{{"id", "color"},
                                   {"label", "color"},
                                   {"type", "text"},
                                   {"value", "#FF0000"},
                                   {"onEnterAction", "run"}}));
    EXPECT_EQ(g["items"][2]["value"], 9.0); // defaultParams wins over the schema default
    EXPECT_EQ(g["items"][3]["tooltip"], "TESK 胶囊: 无显示名");
    // The detail carries remembered values as effectiveParams, which the bar does not use.
    const json remembered = buildControlBarGroup(
        "c4", {{"name", "x"},
               {"paramsSchema", QVariantList{QVariantMap{{"key", "n"}, {"defaultValue", 1}}}},
               {"effectiveParams", QVariantMap{{"n", 9}}}});
    // The 1 comes from the schema default. Had effectiveParams been read, this would be 9.
    EXPECT_EQ(remembered["items"][0]["value"], 1.0);
    // A capsule without a schema still gets a group, with the run button as its single item.
    const json bare = buildControlBarGroup("c3", {{"name", "x"}});
    ASSERT_EQ(bare["items"].size(), 1u);
    EXPECT_EQ(bare["items"][0]["type"], "button");
}

// The capsule id goes into the menu item as it is, without the prefix used for bar groups, and is
// also the tail of the shortcut key. Empty code is passed on rather than dropped, and the name
// stands in for a missing display name.
TEST(HostLinkMenu, ItemAndReplyOk) {
    EXPECT_EQ(buildMenuItem("cap-9", {{"name", "名字"}, {"code", ""}}),
              (json{{"id", "cap-9"},
                    {"title", "名字"},
                    {"shortcutKey", "TESK.Capsule.cap-9"},
                    {"code", ""},
                    {"transactionName", "名字"}}));
    // Success must be stated: an empty result, an error and no reply at all each count as failure,
    // so a registration is not taken for done without the host saying so.
    EXPECT_TRUE(replyResultOk(json{{"result", {{"ok", true}}}}));
    EXPECT_FALSE(replyResultOk(json{{"result", json::object()}}));
    EXPECT_FALSE(replyResultOk(json{{"error", {{"message", "x"}}}}));
    EXPECT_FALSE(replyResultOk(std::nullopt));
}

TEST(HostLinkFonts, RequestAndList) {
    const json r = buildFontListRequest();
    // The script asks for the function before calling it, so a host without doc.listFonts returns
    // an empty list instead of failing with an exception.
    EXPECT_EQ(r["code"],
              "return (typeof doc.listFonts === 'function') ? doc.listFonts({ limit: 350 }) : [];");
    EXPECT_EQ(r["transactionName"], "TESK_ListFonts");
    EXPECT_EQ(r["timeoutMs"], 4000);
    EXPECT_FALSE(r.contains("readOnly"));

    // Four entries, of which two are usable. The bare text is no object, and the third has a
    // display name but no name, so both are skipped.
    const json reply = {
        {"result",
         {{"ok", true},
          {"value",
           json::array({{{"name", "MyriadPro-Regular"}, {"displayName", ""}, {"family", "Myriad Pro"}},
                        "text",
                        {{"displayName", "无名"}},
                        {{"name", "SimHei"}, {"displayName", "黑体"}, {"style", "Regular"}}})}}}};
    const QVariantList fonts = readFontListReply(reply);
    // An ASSERT, since the checks below index into the list.
    ASSERT_EQ(fonts.size(), 2);
    const QVariantMap a = fonts[0].toMap();
    // An empty displayName is treated like a missing one and replaced by the font's name, so a
    // list never shows a blank row for it.
    EXPECT_EQ(a.value("displayName").toString(), "MyriadPro-Regular");
    EXPECT_EQ(a.value("family").toString(), "Myriad Pro");
    // A missing style reads as an empty text.
    EXPECT_EQ(a.value("style").toString(), "");
    EXPECT_EQ(fonts[1].toMap().value("displayName").toString(), QStringLiteral("黑体"));
    // The value is ignored when ok is false, even though it holds a well-formed entry.
    EXPECT_TRUE(
        readFontListReply(json{{"result", {{"ok", false}, {"value", json::array({{{"name", "a"}}})}}}})
            .isEmpty());
    // A value that is an object instead of an array gives no fonts, and its members are not read
    // as entries.
    EXPECT_TRUE(readFontListReply(json{{"result", {{"ok", true}, {"value", json::object()}}}}).isEmpty());
}

} // namespace
