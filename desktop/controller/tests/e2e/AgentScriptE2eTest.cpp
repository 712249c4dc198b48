// Runs whose model writes scripts: the change reaches the document in the simulated Illustrator,
// and a stop while a script runs lets no further script or model call follow.

#include "AgentE2eFixture.h"
#include "controller/HostLink.h"

#include "agent/AgentHarness.h"

#include <QJsonDocument>

namespace tesk::desktop::testing {
namespace {

class AgentScriptE2e : public AgentE2eTest {};

const QString kAddSquare =
    QStringLiteral("doc.addPath([[0, 0], [10, 0], [10, 10], [0, 10]], { closed: true });\nreturn '已添加';");

TEST_F(AgentScriptE2e, OneScriptChangesTheDocument) {
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall(
                           "execute_script",
                           {{"title", "加一个方块"}, {"thought", "画一个方块"}, {"code", kAddSquare}})})),
        rule(match(2, {{"toolResult", "\"ok\":true"}}), answer("已在画板左下角加了一个 10mm 方块。")),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(runPrompt(QStringLiteral("在左下角加一个 10mm 的方块")));

    const QVariantMap last = lastMessage();
    EXPECT_EQ(last.value("body").toString(), QStringLiteral("已在画板左下角加了一个 10mm 方块。"));
    EXPECT_EQ(last.value("title").toString(), QStringLiteral("加一个方块"));
    EXPECT_TRUE(last.value("canSolidify").toBool());
    EXPECT_FALSE(last.value("capsuleCode").toString().isEmpty());
    EXPECT_EQ(readDocument(QStringLiteral("return doc.getStats().totalPaths;")).toInt(), 4);
}

TEST_F(AgentScriptE2e, StopWhileAScriptRunsEndsTheRunWithNothingAfterIt) {
    // The first script keeps the plug-in busy long enough to be stopped; the second must never run.
    // A pure text request, so no baseline capture runs before the script.
    const QString slowSquare =
        QStringLiteral("const t = Date.now(); while (Date.now() - t < 1500) {}\n") + kAddSquare;
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1, {{"user", "慢慢把编号改为"}}),
             callTools({toolCall("execute_script",
                                 {{"title", "慢方块"}, {"thought", "慢慢画"}, {"code", slowSquare}}),
                        toolCall("execute_script",
                                 {{"title", "第二个"}, {"thought", "再画"}, {"code", kAddSquare}})})),
        rule(match(0, {{"user", "数一数"}}), answer("数好了")),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    ASSERT_TRUE(startPromptUntil(QStringLiteral("慢慢把编号改为 A-1"), [&] {
        const QVariantList steps = c.liveLoopSteps();
        return !steps.isEmpty() &&
               steps.constLast().toMap().value("status").toString() == QStringLiteral("running") &&
               !c.hostLink()->idle();
    }));
    c.stopAgentLoop();
    EXPECT_FALSE(c.loopActive());
    ASSERT_FALSE(postedMessages().isEmpty());
    const QVariantMap stopped = postedMessages().constLast();
    EXPECT_EQ(stopped.value("title").toString(), QStringLiteral("任务已手动停止"));
    const QVariantList steps = stopped.value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].toMap().value("status").toString(), QStringLiteral("cancelled"));
    EXPECT_EQ(steps[0].toMap().value("summary").toString(), QStringLiteral("已手动中止"));

    // The script in the plug-in finishes its own transaction; nothing follows it.
    settle(c);
    EXPECT_EQ(readDocument(QStringLiteral("return doc.getStats().totalPaths;")).toInt(), 4);
    ASSERT_TRUE(runPrompt(QStringLiteral("数一数")));
    EXPECT_EQ(modelRequests().size(), 2);
    EXPECT_EQ(readDocument(QStringLiteral("return doc.getStats().totalPaths;")).toInt(), 4);
}

// A model's tool call whose arguments arrive cut off: the tools would read an empty object, and
// a rollback without its step count undoes every change of the run. Neither call runs; the
// model is told why, and the squares drawn before stay.
TEST_F(AgentScriptE2e, ToolCallsWithCutOffArgumentsAreNotRun) {
    const auto brokenCall = [](const QString& name, const QString& raw) {
        return QJsonObject{{"name", name}, {"argumentsRaw", raw}};
    };
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("execute_script", {{"title", "方块一"}, {"code", kAddSquare}}),
                                  toolCall("execute_script", {{"title", "方块二"}, {"code", kAddSquare}})})),
        rule(match(2),
             QJsonObject{
                 {"toolCalls",
                  QJsonArray{brokenCall("rollback_to_checkpoint", R"({"steps": 1, "thought": "撤回)"),
                             brokenCall("execute_script", R"({"title": "方块三", "code": "doc.addPa)")}}}),
        rule(match(3, {{"toolResult", "参数不完整"}}), answer("参数出错了，已停下。")),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(runPrompt(QStringLiteral("在左下角加两个 10mm 的方块")));

    EXPECT_EQ(lastMessage().value("body").toString(), QStringLiteral("参数出错了，已停下。"));
    EXPECT_EQ(readDocument(QStringLiteral("return doc.getStats().totalPaths;")).toInt(), 5);
    const QJsonArray results = lastToolResults();
    ASSERT_EQ(results.size(), 4); // the two squares', then the two refused calls'
    for (qsizetype i = 2; i < results.size(); ++i) {
        const QJsonObject content =
            QJsonDocument::fromJson(results.at(i).toObject().value("content").toString().toUtf8()).object();
        EXPECT_FALSE(content.value("ok").toBool());
        EXPECT_TRUE(content.value("error").toString().contains(QStringLiteral("本次未执行")))
            << content.value("error").toString().toStdString();
    }
    const QVariantList steps = lastMessage().value("loopSteps").toList();
    ASSERT_GE(steps.size(), 2);
    for (qsizetype i = steps.size() - 2; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].toMap().value("status").toString(), QStringLiteral("error"));
        EXPECT_EQ(steps[i].toMap().value("summary").toString(),
                  QStringLiteral("AI 给出的参数不完整，此步未执行"));
    }
}

// A run that breaks off on a cloud failure: with nothing changed yet its request is offered
// again; after a script changed the document, sending it again would make that change twice,
// so the card says what stays instead.
TEST_F(AgentScriptE2e, ARunThatBreaksOffAfterAChangeOffersNoRetryThatWouldRepeatIt) {
    const QJsonObject unavailable{
        {"fault",
         QJsonObject{{"status", 503},
                     {"body", QJsonObject{{"success", false},
                                          {"code", "AI_UPSTREAM_ERROR"},
                                          {"message", "AI 服务暂时不可用，本次未扣费，请稍后重试。"}}}}}};
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1, {{"user", "先问问"}}), unavailable),
        rule(match(1, {{"user", "加一个方块"}}),
             callTools({toolCall("execute_script", {{"title", "加一个方块"}, {"code", kAddSquare}})})),
        rule(match(2, {{"user", "加一个方块"}}), unavailable),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    struct Case {
        QString prompt;
        bool retry;
        int paths;
    };
    for (const Case& k : {Case{QStringLiteral("先问问有没有空图层"), true, 3},
                          Case{QStringLiteral("在左下角加一个方块"), false, 4}}) {
        SCOPED_TRACE(k.prompt.toStdString());
        ASSERT_TRUE(runPrompt(k.prompt));
        const QVariantMap last = lastMessage();
        EXPECT_EQ(last.value("role").toString(), QStringLiteral("error"));
        EXPECT_EQ(last.value("title").toString(), k.retry ? QStringLiteral("AI 云端服务提示")
                                                          : QStringLiteral("任务中断，已完成的修改已保留"));
        EXPECT_EQ(last.value("canRetry").toBool(), k.retry);
        EXPECT_EQ(last.value("retryPrompt").toString(), k.retry ? k.prompt : QString());
        const QString body = last.value("body").toString();
        EXPECT_TRUE(body.startsWith(QStringLiteral("AI 服务暂时不可用，本次未扣费，请稍后重试。")))
            << body.toStdString();
        EXPECT_EQ(body.contains(QStringLiteral("中断前本轮已完成的 1 处修改已保留在文档中")), !k.retry)
            << body.toStdString();
        ChatFeedModel* feed = c.feedModel();
        ASSERT_GT(feed->rowCount(), 0);
        const ChatFeedRow row =
            feed->data(feed->index(0), feed->roleNames().key("fields")).value<ChatFeedRow>();
        EXPECT_TRUE(row.isError);
        EXPECT_EQ(row.isRetryableError, k.retry);
        EXPECT_EQ(readDocument(QStringLiteral("return doc.getStats().totalPaths;")).toInt(), k.paths);
    }
}

} // namespace
} // namespace tesk::desktop::testing
