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

// Tools without parameters: some models send their arguments as an empty text, or none at
// all. Such a call is no cut-off one and runs: the undo takes the square back.
TEST_F(AgentScriptE2e, AToolCallWithEmptyOrNoArgumentsRuns) {
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("execute_script", {{"title", "方块"}, {"code", kAddSquare}})})),
        rule(match(2, {{"user", "空文本"}}),
             QJsonObject{
                 {"toolCalls", QJsonArray{QJsonObject{{"name", "rollback_last"}, {"argumentsRaw", ""}}}}}),
        rule(match(2, {{"user", "不带参数"}}),
             QJsonObject{{"toolCalls", QJsonArray{QJsonObject{{"name", "rollback_last"}}}}}),
        rule(match(3, {{"toolResult", "\"ok\":true"}}), answer("已撤回")),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    for (const QString& prompt :
         {QStringLiteral("画个方块再撤回（空文本）"), QStringLiteral("画个方块再撤回（不带参数）")}) {
        SCOPED_TRACE(prompt.toStdString());
        ASSERT_TRUE(runPrompt(prompt));
        EXPECT_EQ(lastMessage().value("body").toString(), QStringLiteral("已撤回"));
        QStringList undos;
        for (const QVariant& step : lastMessage().value("loopSteps").toList())
            if (step.toMap().value("tool").toString() == QLatin1String("rollback_last"))
                undos.append(step.toMap().value("status").toString());
        EXPECT_EQ(undos, QStringList{QStringLiteral("done")});
        EXPECT_EQ(readDocument(QStringLiteral("return doc.getStats().totalPaths;")).toInt(), 3);
    }
}

// A run that breaks off on a cloud failure: with nothing changed yet its request is offered
// again; after a script changed the document, sending it again would make that change twice,
// so the card says what stays and neither it nor its row offers a retry. The card keeps the
// title of its failure, and a lost login still asks for the login (it goes last, as it signs
// the designer out). Its meta line says the run cost nothing only when the service's ledger
// took nothing for it.
TEST_F(AgentScriptE2e, ARunThatBreaksOffAfterAChangeOffersNoRetryThatWouldRepeatIt) {
    const auto fault = [](int status, const char* code, const char* message) {
        return QJsonObject{
            {"fault",
             QJsonObject{{"status", status},
                         {"body", QJsonObject{{"success", false}, {"code", code}, {"message", message}}}}}};
    };
    const QJsonObject unavailable =
        fault(503, "AI_UPSTREAM_ERROR", "AI 服务暂时不可用，本次未扣费，请稍后重试。");
    const auto square =
        callTools({toolCall("execute_script", {{"title", "加一个方块"}, {"code", kAddSquare}})});
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1, {{"user", "先问问"}}), unavailable),
        rule(match(1, {{"user", "方块"}}), square),
        rule(match(2, {{"user", "加一个方块"}}), unavailable),
        rule(match(2, {{"user", "余额"}}), fault(402, "INSUFFICIENT_BALANCE", "算力余额不足，请充值后重试")),
        rule(match(2, {{"user", "登录"}}), fault(401, "NOT_LOGGED_IN", "登录已失效，请重新登录")),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    struct Case {
        QString prompt;
        QString message;
        QString title;
        bool retry;
        int kept; // changes the card says stay in the document
        int loginPrompts;
    };
    const QString down = QStringLiteral("AI 服务暂时不可用，本次未扣费，请稍后重试。");
    const Case cases[] = {
        {QStringLiteral("先问问有没有空图层"), down, QStringLiteral("AI 云端服务提示"), true, 0, 0},
        {QStringLiteral("在左下角加一个方块"), down, QStringLiteral("AI 云端服务提示"), false, 1, 0},
        {QStringLiteral("余额够的话画个方块"), QStringLiteral("算力余额不足，请充值后重试"),
         QStringLiteral("算力余额不足"), false, 1, 0},
        {QStringLiteral("登录后画个方块"), QStringLiteral("登录已失效，请重新登录"),
         QStringLiteral("AI 云端服务提示"), false, 1, 1},
    };
    // The ledger as the service keeps it, read with a session of the same designer of its own
    // (the last case signs the controller out).
    const tesk::cloud::testing::Login reader = cloud_->login(QStringLiteral("designer"));
    ASSERT_TRUE(reader.ok);
    const auto charges = [&] {
        return static_cast<int>(
            tesk::cloud::testing::chargesInLedger(cloud_->url("/api/products/tesk/me"), reader.accessToken)
                .size());
    };
    int paths = 3;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.prompt.toStdString());
        const int chargesBefore = charges();
        ASSERT_TRUE(runPrompt(k.prompt));
        paths += k.kept;
        const QVariantMap last = lastMessage();
        const bool charged = charges() > chargesBefore;
        EXPECT_EQ(charged, k.kept > 0); // the step that wrote the script was paid for
        const QString meta = last.value("meta").toString();
        EXPECT_TRUE(meta.endsWith(charged ? QStringLiteral(" ms · 本轮此前步骤已扣费")
                                          : QStringLiteral(" ms · 本次未扣费")))
            << meta.toStdString();
        EXPECT_EQ(last.value("role").toString(), QStringLiteral("error"));
        EXPECT_EQ(last.value("title").toString(), k.title);
        EXPECT_EQ(last.value("canRetry").toBool(), k.retry);
        EXPECT_EQ(last.value("changesKept").toBool(), k.kept > 0);
        EXPECT_EQ(last.value("retryPrompt").toString(), k.retry ? k.prompt : QString());
        const QString note =
            QStringLiteral("\n中断前本轮已完成的 1 处修改已保留在文档中；重新发送原指令会把这些修改"
                           "再做一遍，请先查看画面，再输入接下来要做的事。");
        EXPECT_EQ(last.value("body").toString(), k.kept > 0 ? k.message + note : k.message);
        EXPECT_EQ(toasts().constLast(), k.message);
        EXPECT_EQ(loginPrompts(), k.loginPrompts);
        ChatFeedModel* feed = c.feedModel();
        ASSERT_GT(feed->rowCount(), 0);
        const ChatFeedRow row =
            feed->data(feed->index(0), feed->roleNames().key("fields")).value<ChatFeedRow>();
        EXPECT_TRUE(row.isError);
        EXPECT_EQ(row.isRetryableError, k.retry);
        EXPECT_EQ(row.barsShown, k.retry);
        EXPECT_EQ(readDocument(QStringLiteral("return doc.getStats().totalPaths;")).toInt(), paths);
    }
}

} // namespace
} // namespace tesk::desktop::testing
