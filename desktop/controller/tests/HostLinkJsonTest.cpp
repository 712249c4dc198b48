// The JSON <-> Qt conversions every host call goes through, and the reply readers built on them.

#include "HostLinkTestHost.h"

#include "controller/HostReply.h"
#include "controller/JsonVariant.h"
#include "platform/HostEvalOutcome.h"

#include <tesk/ipc/NamedPipeClient.h>

#include <QDateTime>
#include <QMetaType>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

using nlohmann::json;
using namespace tesk::desktop;

namespace {

// Integers of either JSON sign class land on LongLong, so callers need to handle one integer type;
// a number keeps its double type even when it has no fractional part.
TEST(HostLinkJson, ScalarsMapToTheirQtTypes) {
    struct Case {
        json in;
        QMetaType::Type type;
        QVariant expected;
    };
    const Case cases[] = {
        {json("文档.ai"), QMetaType::QString, QStringLiteral("文档.ai")},
        {json(true), QMetaType::Bool, true},
        {json(42), QMetaType::LongLong, qlonglong(42)},
        {json(std::uint64_t{7}), QMetaType::LongLong, qlonglong(7)},
        {json(-3), QMetaType::LongLong, qlonglong(-3)},
        {json(2.5), QMetaType::Double, 2.5},
        {json(3.0), QMetaType::Double, 3.0}, // written with a fraction: stays a double
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.dump());
        const QVariant v = jsonToVariant(c.in);
        // The type is checked apart from the value because QVariant compares numbers across types:
        // a LongLong 3 would pass for the expected 3.0.
        EXPECT_EQ(v.typeId(), int(c.type));
        EXPECT_EQ(v, c.expected);
    }
    // JSON null becomes an invalid variant, which readers can tell from zero, false or an empty
    // text.
    EXPECT_FALSE(jsonToVariant(json(nullptr)).isValid());
    // Beyond the signed range an unsigned number must not turn negative.
    const QVariant huge = jsonToVariant(json(std::numeric_limits<std::uint64_t>::max()));
    // The largest value is about 1.8e19, so it passes the bound of 1e19; the same bits read as a
    // signed number would give -1.
    EXPECT_GT(huge.toDouble(), 1e19);
}

// The conversion has to recurse: maps inside a list inside a map keep their own keys, number types
// and list order.
TEST(HostLinkJson, SnapshotNestingKeepsKeysAndOrder) {
    const json snapshot = json::parse(R"({
    "hasDocument": true, "documentName": "盒型.ai", "layerCount": 2, "selectedCount": 0,
    "layers": ["DieCut", "图层 1"],
    "sceneObjects": [{"ref": "obj_1", "leftMm": 10.25, "childCount": 3, "name": null},
                     {"ref": "obj_2", "selected": false}]
  })");
    const QVariantMap m = jsonToVariantMap(snapshot);
    EXPECT_EQ(m.value("documentName").toString(), QStringLiteral("盒型.ai"));
    EXPECT_EQ(m.value("layerCount").typeId(), QMetaType::LongLong);
    EXPECT_EQ(m.value("layers").toList(), (QVariantList{QStringLiteral("DieCut"), QStringLiteral("图层 1")}));
    const QVariantList objects = m.value("sceneObjects").toList();
    ASSERT_EQ(objects.size(), 2);
    const QVariantMap first = objects[0].toMap();
    EXPECT_EQ(first.value("ref").toString(), "obj_1");
    EXPECT_EQ(first.value("leftMm").typeId(), QMetaType::Double);
    EXPECT_EQ(first.value("childCount").typeId(), QMetaType::LongLong);
    // A null member keeps its key with an invalid value. contains() is what tells it from a member
    // that was never sent, since value() gives an invalid variant for both.
    EXPECT_TRUE(first.contains("name"));
    EXPECT_FALSE(first.value("name").isValid());
    EXPECT_EQ(objects[1].toMap().value("selected"), false);

    // Anything but an object at the top gives an empty map, so a caller can look up keys without
    // checking the shape first.
    EXPECT_TRUE(jsonToVariantMap(json::array({1, 2})).isEmpty());
    EXPECT_TRUE(jsonToVariantMap(json("text")).isEmpty());
}

TEST(HostLinkJson, VariantMapsBecomeJsonTheQtWay) {
    const QVariantMap params{
        {"__teskReadOnly", true},
        {"offsetMm", 3.5},
        {"count", 4},
        {"名称", QStringLiteral("刀线")},
        {"nested", QVariantMap{{"list", QVariantList{1, "a", QVariant()}}}},
    };
    const json j = variantMapToJson(params);
    EXPECT_EQ(j["__teskReadOnly"], true);
    EXPECT_EQ(j["offsetMm"], 3.5);
    EXPECT_EQ(j["count"], 4);
    EXPECT_EQ(j["名称"], "刀线");
    // Conversion goes down through map and list, and an invalid QVariant becomes null, the mirror
    // of how null is read.
    EXPECT_EQ(j["nested"]["list"], json::array({1, "a", nullptr}));
    // An empty map must give {} and not null, so a request built without parameters still carries
    // an object.
    EXPECT_TRUE(variantMapToJson({}).is_object());
    EXPECT_TRUE(variantMapToJson({}).empty());
    // A round trip gives back the same map for the types the pipe carries.
    const QVariantMap back = jsonToVariantMap(j);
    EXPECT_EQ(back.value("名称").toString(), QStringLiteral("刀线"));
    EXPECT_EQ(back.value("offsetMm").toDouble(), 3.5);
}

// The class depends on whether the reply is an object with a result member, not on what that
// member holds. A null result still counts as Result, while an error object, an array and the bare
// text "result" are all NoResult.
TEST(HostLinkJson, ReplyClasses) {
    struct Case {
        std::optional<json> reply;
        HostReplyClass cls;
    };
    const Case cases[] = {
        {std::nullopt, HostReplyClass::NoReply},
        {json{{"id", "1"}, {"result", {{"ok", true}}}}, HostReplyClass::Result},
        {json{{"id", "1"}, {"result", nullptr}}, HostReplyClass::Result},
        {json{{"id", "1"}, {"error", {{"code", -32010}, {"message", "x"}}}}, HostReplyClass::NoResult},
        {json::array({1}), HostReplyClass::NoResult},
        {json("result"), HostReplyClass::NoResult},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply->dump() : "none");
        EXPECT_EQ(classifyHostReply(c.reply), c.cls);
    }
}

// The lookups take a fallback and return it when the member is missing, has the wrong type or the
// container is no object, so a malformed reply cannot make them throw.
TEST(HostLinkJson, TypedLookupsFallBackOnWrongShapes) {
    const json o = {{"ok", "yes"}, {"n", 5}, {"f", 1.5}, {"t", "x"}, {"b", true}};
    EXPECT_FALSE(jsonBoolAt(o, "ok", false)); // a text is no boolean
    EXPECT_TRUE(jsonBoolAt(o, "b", false));
    EXPECT_EQ(jsonDoubleAt(o, "n", 0), 5.0);
    // Numbers convert between integer and double, and a fraction is cut off: 1.5 reads as 1. Text
    // gets no such conversion, so the number 5 gives the fallback in the next check.
    EXPECT_EQ(jsonIntAt(o, "f", 0), 1);
    EXPECT_EQ(jsonTextAt(o, "n", "d"), "d");
    // The key "t" exists in o but the container here is an array, so the fallback comes back.
    EXPECT_EQ(jsonTextAt(json::array(), "t", "d"), "d");
    EXPECT_EQ(jsonIntAt(json(3), "x", 9), 9);
}

// Walks one outcome through a successful script, a failed script, two RPC errors, no reply at all
// and no connection. The split to keep is between ok, which is the script's own verdict, and
// replied, which says whether a readable result came back.
TEST(HostLinkEvalOutcome, FilledFromEachReplyClass) {
    const json success = json::parse(R"({"id":"2","jsonrpc":"2.0","result":{
      "ok":true,"timedOut":false,"rolledBack":false,"elapsedMs":12.5,"transactionName":"T",
      "value":{"moved":3},"logs":["a","b",7],"summary":{"hasDocument":true,"layerCount":1}}})");
    // The last argument is the round trip measured by the caller. It stays apart from the host's
    // own elapsedMs: 40.25 against 12.5 in this case.
    HostEvalOutcome ok = evalOutcomeFromReply(success, "", 40.25);
    EXPECT_TRUE(ok.replied);
    EXPECT_TRUE(ok.ipcError.isEmpty());
    EXPECT_TRUE(ok.ok);
    EXPECT_DOUBLE_EQ(ok.elapsedMs, 12.5);
    EXPECT_DOUBLE_EQ(ok.roundTripMs, 40.25);
    // A log entry that is not text is written out as text, so the number 7 is kept as "7" and the
    // count of lines stays right.
    EXPECT_EQ(ok.logs, (QStringList{"a", "b", "7"}));
    EXPECT_EQ(ok.value.toMap().value("moved").toLongLong(), 3);
    EXPECT_EQ(ok.summary.value("layerCount").toLongLong(), 1);

    const json failure = json::parse(R"({"result":{"ok":false,"timedOut":true,"rolledBack":true,
      "elapsedMs":500.0,"error":"Script execution timed out","stack":"","logs":[]}})");
    // A script that timed out is still a reply: replied is true and the failure sits in ok,
    // timedOut and error. The missing value and summary come out invalid and empty.
    HostEvalOutcome bad = evalOutcomeFromReply(failure, "", 1);
    EXPECT_TRUE(bad.replied);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.timedOut);
    EXPECT_TRUE(bad.rolledBack);
    EXPECT_EQ(bad.error, "Script execution timed out");
    EXPECT_FALSE(bad.value.isValid());
    EXPECT_TRUE(bad.summary.isEmpty());
    EXPECT_TRUE(bad.logs.isEmpty());

    const HostEvalOutcome rpcError =
        evalOutcomeFromReply(json{{"error", {{"code", -32010}, {"message", "ctx"}}}}, "", 3);
    // An error object did arrive, yet replied stays false because it holds no result to read. The
    // round trip is kept all the same.
    EXPECT_FALSE(rpcError.replied);
    EXPECT_EQ(rpcError.ipcError, QStringLiteral("宿主返回了无效响应"));
    EXPECT_DOUBLE_EQ(rpcError.roundTripMs, 3);
    // Taken back unrun while a dialog held Illustrator: said so, not as a broken reply.
    const HostEvalOutcome notStarted =
        evalOutcomeFromReply(json{{"error", {{"code", -32003}, {"message", "not run"}}}}, "", 55000);
    EXPECT_FALSE(notStarted.replied);
    // The 55 in the text comes from the round trip passed in: 55000 ms is told as 55 seconds. Code
    // -32003 picks this wording, where -32010 above gets the general one.
    EXPECT_TRUE(notStarted.ipcError.startsWith(QStringLiteral("Illustrator 在 55 秒内一直没有空出来")))
        << notStarted.ipcError.toStdString();
    EXPECT_TRUE(notStarted.ipcError.contains(QStringLiteral("文档没有改动")));

    const HostEvalOutcome none =
        evalOutcomeFromReply(std::nullopt, "Pipe read failed (host closed connection)", 4);
    EXPECT_FALSE(none.replied);
    EXPECT_EQ(none.ipcError, QString::fromUtf8(tesk::desktop::testing::kReadFailedText));
    EXPECT_FALSE(none.ok);

    const HostEvalOutcome offline = notConnectedEvalOutcome();
    // Without a connection there is no transport text to translate, so this outcome brings its own
    // message.
    EXPECT_EQ(offline.ipcError, QStringLiteral("未连接设计软件"));
    EXPECT_FALSE(offline.replied);
}

// Every text the pipe client gives for a call without a reply, as the designer reads it; texts
// that are not the client's own (the time-out's is already the designer's) come back as they are.
TEST(HostLinkEvalOutcome, TransportTextsAreToldToTheDesignerWithWhatToDo) {
    // Must outlive the cases below, which hold pointers into it through c_str().
    const std::string timeout = tesk::ipc::callTimeoutMessage(std::chrono::seconds(60));
    struct Case {
        std::string transport;
        const char* text;   // the whole text
        const char* reason; // the reason alone
    };
    // What each text promises depends on how far the call got. A missing connection or a failed
    // write means the step did not reach the host, so the document is told to be unchanged. An
    // unreadable reply leaves that open, so the designer is asked to look at the document before
    // trying again.
    const Case cases[] = {
        {"Not connected to host pipe",
         "与 Illustrator 的连接已断开（Not connected to host pipe）：这一步没有发出，文档没有改动。请先关闭 "
         "Illustrator 中打开的对话框（Illustrator "
         "已无响应或已关闭时请重新打开它），待窗口顶部的「未连接」消失"
         "（也可点击它重新连接）后重试。",
         "与 Illustrator 的连接已断开：Not connected to host pipe"},
        {"Pipe write failed (host disconnected)",
         "发送这一步时与 Illustrator 的连接断开了（Pipe write failed (host disconnected)）：这一步没有送到 "
         "Illustrator，文档没有改动。请确认 Illustrator "
         "仍在运行，待窗口顶部的「未连接」消失（也可点击它重新连接）"
         "后重试。",
         "发送这一步时与 Illustrator 的连接断开了：Pipe write failed (host disconnected)"},
        {"Pipe read failed (host closed connection)", tesk::desktop::testing::kReadFailedText,
         tesk::desktop::testing::kReadFailedReason},
        {"Invalid JSON response: bad",
         "Illustrator 插件的回复无法读取（Invalid JSON response: "
         "bad）：这一步可能已经执行，也可能没有。请先在 "
         "Illustrator 中查看文档，再决定是否重试。",
         "Illustrator 插件的回复无法读取：Invalid JSON response: bad"},
        {timeout, timeout.c_str(), timeout.c_str()},
        {"请求无法编码：bad", "请求无法编码：bad", "请求无法编码：bad"},
        {"", "", ""},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.transport);
        // The full text carries advice and the reason leaves it out, for places that add their
        // own. Both keep the client's original words, so the cause can still be found from what
        // the designer reports.
        EXPECT_EQ(hostTransportErrorText(cs.transport), QString::fromUtf8(cs.text));
        EXPECT_EQ(hostTransportReason(cs.transport), QString::fromUtf8(cs.reason));
    }
}

TEST(HostLinkEvalOutcome, UndoOutcome) {
    const auto undone = undoOutcomeFromReply(json::parse(
        R"({"result":{"ok":true,"undoneTransaction":"Illustrator 上一步操作","summary":{"undoDepth":0}}})"));
    EXPECT_TRUE(undone.ok);
    EXPECT_EQ(undone.undoneTransaction, QStringLiteral("Illustrator 上一步操作"));
    EXPECT_EQ(undone.summary.value("undoDepth").toLongLong(), 0);
    // With nothing left to undo the host answers ok false but still sends its summary. The summary
    // must be read in that case too, so the caller can show the current state.
    const auto nothing = undoOutcomeFromReply(
        json::parse(R"({"result":{"ok":false,"undoneTransaction":"","summary":{"undoDepth":0}}})"));
    EXPECT_FALSE(nothing.ok);
    EXPECT_FALSE(nothing.summary.isEmpty());
    // No reply and an error reply both give ok false; neither may be taken for a completed undo.
    EXPECT_FALSE(undoOutcomeFromReply(std::nullopt).ok);
    EXPECT_FALSE(undoOutcomeFromReply(json{{"error", json::object()}}).ok);
}

} // namespace
