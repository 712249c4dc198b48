// The tool families on the plain path, through its real dispatch: the streamed endpoint answers
// 404, so each step of the scripted model is one plain reply in the "tool" mode; the result of
// each tool reaches the model only as its entry in the loop trace of the next request.

#include "ToolDispatchFixture.h"

#include "agent/AgentHarness.h"
#include "controller/TeskController.h"

#include <QJsonDocument>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Drives the tools by scripting a model: plainRules turns a list of plainTool replies into rules
// for the fake cloud, start loads them with a test document, and runPrompt lets the agent work
// through them in order. The checks then read what the cloud recorded, through lastTrace, or the
// steps shown in the last message. The replies are fixed before the run, so trace entry i belongs
// to reply i. Each test stops if start failed, since a fatal assertion inside a helper only leaves
// that helper.
QJsonObject plainTool(const QString& tool, const QJsonObject& args = {}) {
    return QJsonObject{{"mode", "tool"}, {"tool", tool}, {"args", args}, {"thought", "试一下"}};
}

// The stream endpoint is missing; every plain request takes the next reply, then a chat answer.
QJsonArray plainRules(const QList<QJsonObject>& replies) {
    // This rule has no times limit, so the 404 holds for every stream request of the run.
    QJsonArray rules{QJsonObject{
        {"match", QJsonObject{{"endpoint", "agent-stream"}}},
        {"reply", QJsonObject{{"fault", QJsonObject{{"status", 404},
                                                    {"body", QJsonObject{{"success", false},
                                                                         {"code", "NOT_FOUND"},
                                                                         {"message", "无此接口"}}}}}}}}};
    // Each reply is used up after one request. With five replies, the sixth chat request gets the
    // closing answer, and that request is the one whose trace holds all five results.
    for (const QJsonObject& r : replies)
        rules.append(QJsonObject{
            {"match", QJsonObject{{"endpoint", "chat"}}}, {"times", 1}, {"reply", QJsonObject{{"json", r}}}});
    // Has no times limit and matches the same endpoint as the replies, so it must stay last or it
    // would answer in their place.
    rules.append(
        QJsonObject{{"match", QJsonObject{{"endpoint", "chat"}}},
                    {"reply", QJsonObject{{"json", QJsonObject{{"mode", "chat"}, {"reply", "完成"}}}}}});
    return rules;
}

QString text(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Reads results from the recorded requests instead of asking the agent, so the tests see what the
// model would see.
class ToolLegacy : public ToolDispatchTest {
protected:
    // The loop trace the last plain request carried.
    QJsonArray lastTrace() const {
        const QList<QJsonObject> requests = cloud_->recordedRequests(QStringLiteral("/ai/chat"));
        // last() must not be called on an empty list; the empty trace then fails the caller's size
        // check.
        if (requests.isEmpty()) return {};
        const QJsonArray messages = requests.last().value("body").toObject().value("messages").toArray();
        // Walks back from the end because the newest user message holds the current trace; other
        // roles are skipped.
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            const QJsonObject m = messages.at(i).toObject();
            if (m.value("role").toString() != QLatin1String("user")) continue;
            // Content is either a plain string or a list of parts; from a list, the last text part
            // is taken.
            QJsonValue content = m.value("content");
            QString body = content.isString() ? content.toString() : QString();
            if (content.isArray())
                for (const QJsonValue& part : content.toArray())
                    if (part.toObject().value("type").toString() == QLatin1String("text"))
                        body = part.toObject().value("text").toString();
            // The message text is itself JSON. If it does not parse, the result is an empty array,
            // and older messages are not tried.
            return QJsonDocument::fromJson(body.toUtf8())
                .object()
                .value("loop")
                .toObject()
                .value("loopTrace")
                .toArray();
        }
        return {};
    }
    // Counts in the host's document, independently of what the trace reports.
    int paths() { return evalValue(QStringLiteral("return doc.getStats().totalPaths;")).toInt(); }
};

// Blank code and a script naming fetch are refused, yet each still fills a trace entry, and the
// run goes on to the next tool.
TEST_F(ToolLegacy, ScriptsAndTheirRefusalsReachTheLoopTrace) {
    start(plainRules({plainTool("execute_script", {{"code", "  "}}),
                      plainTool("execute_script", {{"code", "fetch('http://x'); doc.deleteSelected();"}}),
                      plainTool("execute_script", {{"title", " 加路径 "},
                                                   {"code", "doc.addPath([[0,0],[4,0],[4,4]], {closed:true});"
                                                            " console.log('一条'); return 7;"}}),
                      plainTool("rollback_last"), plainTool("inspect_pdf", {{"filePath", "   "}})}),
          rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("加一条路径再撤销"));
    const QJsonArray trace = lastTrace();
    // Checked first because the entries are matched by position: one missing result would shift
    // all later checks.
    ASSERT_EQ(trace.size(), 5) << QJsonDocument(trace).toJson().toStdString();
    EXPECT_EQ(trace[0].toObject().value("error").toString(), "execute_script 缺少 code 参数");
    EXPECT_EQ(trace[1].toObject().value("error").toString(),
              "安全策略拦截：严禁使用 eval/Function/require/网络/外部对象调用");
    const QJsonObject ran = trace[2].toObject();
    EXPECT_TRUE(ran.value("ok").toBool()) << text(ran).toStdString();
    // The title was sent with a space on either side and comes back trimmed.
    EXPECT_EQ(ran.value("title").toString(), "加路径");
    EXPECT_EQ(ran.value("logs").toArray(), (QJsonArray{"一条"}));
    EXPECT_EQ(ran.value("value").toInt(), 7);
    EXPECT_TRUE(trace[3].toObject().value("ok").toBool()) << text(trace[3].toObject()).toStdString();
    EXPECT_EQ(trace[4].toObject().value("error").toString(), "inspect_pdf 缺少 filePath 参数");
    // The document starts with two paths: the third script adds one, rollback_last removes it, and
    // the deletion in the refused script never ran.
    EXPECT_EQ(paths(), 2);
}

// Mixes tools that succeed with calls that cannot, such as an empty items list or an unknown
// capsule id, to show that both kinds come back as entries.
TEST_F(ToolLegacy, LookingToolsAnswerInTheTrace) {
    start(plainRules({plainTool("inspect_context", {{"include", QJsonArray{"layers"}}}),
                      plainTool("capture_visual", {{"detail", "high"}}),
                      plainTool("preview_overlay", {{"items", QJsonArray{}}}),
                      plainTool("search_capsules", {{"keyword", "没有这种胶囊zz"}}),
                      plainTool("run_capsule", {{"capsuleId", "无此胶囊"}}),
                      plainTool("replace_outlined_text", {{"replacements", QJsonArray{}}})}),
          rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("看看画面"));
    const QJsonArray trace = lastTrace();
    ASSERT_EQ(trace.size(), 6) << QJsonDocument(trace).toJson().toStdString();
    const QJsonObject inspected = trace[0].toObject();
    EXPECT_TRUE(inspected.value("ok").toBool()) << text(inspected).toStdString();
    EXPECT_EQ(inspected.value("result").toObject().value("layers").toArray().size(), 1);
    const QJsonObject captured = trace[1].toObject();
    EXPECT_TRUE(captured.value("captured").toBool()) << text(captured).toStdString();
    EXPECT_EQ(captured.value("backdrop").toString(), "#E2E8F0");
    EXPECT_EQ(trace[2].toObject().value("error").toString(), "preview_overlay 缺少有效的 items 图元数组");
    EXPECT_TRUE(trace[3].toObject().value("matched").toArray().isEmpty());
    EXPECT_EQ(trace[4].toObject().value("error").toString(),
              "未找到胶囊 id=无此胶囊，请先调用 search_capsules 查询正确 ID");
    // The replacement list is empty too, but the missing recognition is what gets reported.
    EXPECT_EQ(trace[5].toObject().value("error").toString(),
              "尚未识别转曲文字，请先调用 recognize_outlined_text。");
}

// The step line of an inspection on this path names its colour counts and pictures, and falls
// back to the path count when none of the keys it reads came back.
TEST_F(ToolLegacy, InspectionStepSummariesNameWhatThisPathReads) {
    // One inspection: the arguments sent and the step line expected for them.
    struct Case {
        const char* label;
        QJsonObject args;
        const char* summary;
    };
    // An empty images list still counts as an answer and gives "0 图片"; only the selection case
    // falls back to the path total. Several keys are joined in one line, as in the colours case.
    const std::vector<Case> cases = {
        {"images", {{"include", QJsonArray{"images"}}}, "0 图片"},
        {"the selection alone", {{"include", QJsonArray{"selection"}}}, "已读取画布统计（2 路径）"},
        {"the colours", {{"include", QJsonArray{"layers", "colors"}}}, "1 图层 · 四色黑 0 · RGB 1"},
    };
    // All cases share one run, one reply each, so the steps come in the order of the cases.
    QList<QJsonObject> replies;
    for (const Case& c : cases)
        replies.append(plainTool("inspect_context", c.args));
    start(plainRules(replies), rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("看看文档"));
    expectDoneStepSummaries(lastMessage().value("loopSteps").toList(), cases);
}

} // namespace
