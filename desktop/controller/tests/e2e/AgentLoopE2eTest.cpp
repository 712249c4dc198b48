// The agent loop end to end: the controller, the real tesk-cloud with a scripted model, the
// simulated Illustrator with the real plug-in.

#include "AgentE2eFixture.h"

#include "agent/AgentHarness.h"

#include <QJsonDocument>

namespace tesk::desktop::testing {
namespace {

// Each test scripts the model's reply for each step, sends a prompt and checks both ends: the
// message the user sees and the request bodies that reached the service. Most tests start no sim,
// since update_plan and plain answers work without a host.
class AgentLoopE2e : public AgentE2eTest {};

// Searches from the end for the newest user message whose content is a string; content of another
// type is passed over. That string is itself JSON, so it is parsed a second time. Without such a
// message the result is an empty object.
QJsonObject userContext(const QJsonObject& request) {
    const QJsonArray messages = request.value("messages").toArray();
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject m = messages.at(i).toObject();
        if (m.value("role") == "user" && m.value("content").isString())
            return QJsonDocument::fromJson(m.value("content").toString().toUtf8()).object();
    }
    return {};
}

// Keeps the order of the request, so index 0 here belongs to the first call of the assistant
// message.
QList<QJsonObject> toolMessages(const QJsonObject& request) {
    QList<QJsonObject> tools;
    for (const QJsonValue& m : request.value("messages").toArray())
        if (m.toObject().value("role") == "tool") tools.append(m.toObject());
    return tools;
}

// The tool result travels as JSON inside a string. Text that does not parse gives an empty object,
// and the lookups on it then give empty values.
QJsonObject toolContent(const QJsonObject& toolMessage) {
    return QJsonDocument::fromJson(toolMessage.value("content").toString().toUtf8()).object();
}

TEST_F(AgentLoopE2e, PromptEndsInTheModelsAnswer) {
    // The scripted answer has blanks at both ends, and the body checked below has none: the text
    // is trimmed before it is posted.
    ASSERT_TRUE(startCloud(modelScript(
        {rule(match(1, {{"user", "删除空图层"}}), QJsonObject{{"thinking", "先看看有没有空图层"},
                                                              {"content", "  文档里没有空图层，无需处理。  "},
                                                              {"chunk", 4}})})));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(runPrompt(QStringLiteral("删除空图层")));

    const QVariantMap last = lastMessage();
    EXPECT_EQ(last.value("role").toString(), QStringLiteral("assistant"));
    EXPECT_EQ(last.value("title").toString(), QStringLiteral("AI 助手"));
    EXPECT_EQ(last.value("body").toString(), QStringLiteral("文档里没有空图层，无需处理。"));
    EXPECT_TRUE(last.value("meta").toString().contains(QStringLiteral("tok")))
        << last.value("meta").toString().toStdString();
    EXPECT_FALSE(last.value("canSolidify").toBool());
    // The thinking text alone makes no loop step; the list stays empty because no tool was called.
    EXPECT_TRUE(last.value("loopSteps").toList().isEmpty());
    EXPECT_FALSE(controller().loopActive());
    EXPECT_FALSE(controller().busy());
    // The live thinking text must be cleared at the end, or it would stay on screen beside the
    // finished message.
    EXPECT_TRUE(controller().streamingThinking().isEmpty());

    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 1);
    // Pins the size of the whole tool list, so adding or removing a tool means changing this
    // number too.
    EXPECT_EQ(sent[0].value("tools").toArray().size(), 21);
    EXPECT_EQ(sent[0].value("reasoningEffort").toString(), QStringLiteral("low"));
    EXPECT_EQ(sent[0].value("maxTokens").toInt(), 16384);
    const QJsonArray messages = sent[0].value("messages").toArray();
    ASSERT_GE(messages.size(), 2);
    EXPECT_EQ(messages.first().toObject().value("role"), "system");
    // The prompt is not repeated as history: it reaches the model as the instruction only.
    EXPECT_EQ(messages.size(), 2);
    // The context is the JSON inside the user message; it carries the prompt and a summary of the
    // document taken from the sim.
    const QJsonObject context = userContext(sent[0]);
    EXPECT_EQ(context.value("instruction").toString(), QStringLiteral("删除空图层"));
    EXPECT_EQ(context.value("docSummary").toObject().value("documentName").toString(),
              QStringLiteral("测试稿.ai"));
}

TEST_F(AgentLoopE2e, ToolResultsAreFedBackUntilTheAnswer) {
    // The second rule matches only when a tool result holds "未知工具". Getting its answer therefore
    // already shows that the error text was fed back to the model.
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1),
             callTools({toolCall("update_plan", {{"thought", "先定计划"}, {"steps", QJsonArray{"a"}}}),
                        toolCall("no_such_tool", {{"thought", "试一个不存在的工具"}})})),
        rule(match(2, {{"toolResult", "未知工具"}}), answer("两个工具都答复了。")),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(runPrompt(QStringLiteral("整理一下")));

    const QVariantMap last = lastMessage();
    EXPECT_EQ(last.value("body").toString(), QStringLiteral("两个工具都答复了。"));
    const QVariantList steps = last.value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].toMap().value("tool").toString(), QStringLiteral("update_plan"));
    EXPECT_EQ(steps[0].toMap().value("label").toString(), QStringLiteral("制定计划"));
    // The failed call still gets its step in the list, marked as an error, so the user sees both
    // calls.
    EXPECT_EQ(steps[1].toMap().value("status").toString(), QStringLiteral("error"));
    EXPECT_EQ(steps[1].toMap().value("summary").toString(), QStringLiteral("未知工具：no_such_tool"));

    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 2);
    const QJsonArray second = sent[1].value("messages").toArray();
    // system, context, assistant with both calls, one tool message per call in call order.
    ASSERT_EQ(second.size(), 5);
    const QJsonObject assistant = second.at(2).toObject();
    EXPECT_EQ(assistant.value("role"), "assistant");
    const QJsonArray calls = assistant.value("tool_calls").toArray();
    ASSERT_EQ(calls.size(), 2);
    const QList<QJsonObject> tools = toolMessages(sent[1]);
    ASSERT_EQ(tools.size(), 2);
    // The ids tie each result to its call. Results in the wrong order would fail here even though
    // both are present.
    EXPECT_EQ(tools[0].value("tool_call_id"), calls.at(0).toObject().value("id"));
    EXPECT_EQ(tools[1].value("tool_call_id"), calls.at(1).toObject().value("id"));
    // The plan tool answers; "a" is no step object, so the plan stays empty.
    const QJsonObject plan = toolContent(tools[0]);
    EXPECT_TRUE(plan.value("ok").toBool());
    EXPECT_EQ(plan.value("stepCount").toInt(), 0);
    EXPECT_EQ(toolContent(tools[1]).value("error").toString(), QStringLiteral("未知工具：no_such_tool"));
    // The unknown tool counts as a failure: the next step thinks harder.
    EXPECT_EQ(sent[1].value("reasoningEffort").toString(), QStringLiteral("high"));
}

TEST_F(AgentLoopE2e, HostToolsWithoutIllustratorAreRefusedAsToolResults) {
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("inspect_document", {{"thought", "看文档"}}),
                                  toolCall("no_such_tool", {})})),
        rule(match(2), answer("没有连接设计软件。")),
    })));
    // No sim was started, so the run goes through without a host.
    ASSERT_TRUE(runPrompt(QStringLiteral("看看文档")));
    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 2);
    const QList<QJsonObject> tools = toolMessages(sent[1]);
    ASSERT_EQ(tools.size(), 2);
    const QString missing = QStringLiteral("未连接设计软件，请先点击「立即连接」或打开 Illustrator。");
    EXPECT_EQ(toolContent(tools[0]).value("error").toString(), missing);
    // The unknown tool gets the same text as the real one, not "未知工具" as in the test above:
    // without a host the missing connection is reported before the name is looked at.
    EXPECT_EQ(toolContent(tools[1]).value("error").toString(), missing);
    // Not being connected is no failure of the model's: the effort stays as the prompt asks.
    EXPECT_NE(sent[1].value("reasoningEffort").toString(), QStringLiteral("high"));
}

TEST_F(AgentLoopE2e, StepLimitEndsTheRun) {
    QJsonArray rules;
    // Every step calls a tool and none answers, so only the step limit can end the run. The
    // thought differs from step to step, which keeps the guard against repeated calls out of the
    // way.
    for (int step = 1; step <= 8; ++step)
        rules.append(
            rule(match(step),
                 callTools({toolCall("update_plan", {{"thought", QStringLiteral("第 %1 步").arg(step)}})})));
    ASSERT_TRUE(startCloud(modelScript(rules)));
    ASSERT_TRUE(runPrompt(QStringLiteral("删除空图层")));

    // The eighth step is still carried out and no ninth request follows it.
    EXPECT_EQ(modelRequests().size(), 8);
    const QVariantMap last = lastMessage();
    EXPECT_EQ(last.value("title").toString(), QStringLiteral("已达到单次最大步数上限"));
    EXPECT_TRUE(last.value("body").toString().contains(QStringLiteral("已执行 8 步")))
        << last.value("body").toString().toStdString();
    EXPECT_EQ(last.value("loopSteps").toList().size(), 8);
    EXPECT_TRUE(last.value("meta").toString().startsWith(QStringLiteral("8 步 · ")))
        << last.value("meta").toString().toStdString();
}

TEST_F(AgentLoopE2e, RepeatedIdenticalCallsAreRefusedFromTheThird) {
    const QJsonObject same{{"thought", "同一件事"}, {"steps", QJsonArray{"x"}}};
    // Keys in another order are the same arguments.
    const QJsonObject reordered = QJsonDocument::fromJson(R"({"steps":["x"],"thought":"同一件事"})").object();
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("update_plan", same), toolCall("update_plan", reordered),
                                  toolCall("update_plan", same), toolCall("update_plan", same)})),
        rule(match(2), answer("好了。")),
    })));
    ASSERT_TRUE(runPrompt(QStringLiteral("删除空图层")));

    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 2);
    const QList<QJsonObject> tools = toolMessages(sent[1]);
    ASSERT_EQ(tools.size(), 4);
    const QString refused =
        QStringLiteral("检测到连续重复调用相同工具与参数，已拦截。请直接基于已有信息完成执行或回复用户。");
    // Only the refusal text is ruled out here; what the plan tool answers does not matter to this
    // test.
    EXPECT_NE(toolContent(tools[0]).value("error").toString(), refused);
    EXPECT_NE(toolContent(tools[1]).value("error").toString(), refused);
    EXPECT_EQ(toolContent(tools[2]).value("error").toString(), refused);
    EXPECT_EQ(toolContent(tools[3]).value("error").toString(), refused);
    // Refused calls open no loop step.
    EXPECT_EQ(lastMessage().value("loopSteps").toList().size(), 2);
}

TEST_F(AgentLoopE2e, StopInTheMiddleOfAStreamEndsAtOnce) {
    // Both rules are for step 1 and are told apart by the user text. The first stream falls silent
    // after 4 events and does not finish, so the stop is what ends that run.
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1, {{"user", "慢慢想"}}),
             QJsonObject{{"thinking", "这是一段很长的思考过程，一直没有结束"},
                         {"chunk", 3},
                         {"fault", QJsonObject{{"kind", "silence"}, {"afterEvents", 4}}}}),
        rule(match(1, {{"user", "下一句"}}), answer("第二次的回答")),
    })));
    TeskController& c = controller();
    // Waiting for visible thinking text makes sure that the stop lands in the middle of the stream
    // and not before it.
    ASSERT_TRUE(startPromptUntil(QStringLiteral("慢慢想"), [&] { return !c.streamingThinking().isEmpty(); }));
    EXPECT_TRUE(c.loopActive());
    c.stopAgentLoop();
    // At once: nothing is running, the live texts are gone, only the toast (no loop steps yet).
    EXPECT_FALSE(c.loopActive());
    EXPECT_FALSE(c.busy());
    EXPECT_TRUE(c.streamingThinking().isEmpty());
    EXPECT_EQ(toasts().value(toasts().size() - 1), QStringLiteral("已停止当前 Agent 循环"));
    // A run stopped before its first loop step leaves no message in the chat, so runPrompt would
    // have waited in vain for it.
    EXPECT_TRUE(postedMessages().isEmpty());

    // The stopped run makes no further model call: the next run's request is the second one.
    ASSERT_TRUE(runPrompt(QStringLiteral("下一句")));
    EXPECT_EQ(lastMessage().value("body").toString(), QStringLiteral("第二次的回答"));
    EXPECT_EQ(modelRequests().size(), 2);
    // Only the second run's answer was posted; nothing from the stopped run turned up late.
    EXPECT_EQ(postedMessages().size(), 1);
}

// The boxes a run drew over the canvas go with it when the designer stops it: no card and no
// later step of that run is left to take them down.
TEST_F(AgentLoopE2e, StopTakesDownTheBoxesTheRunDrewOverTheCanvas) {
    const QJsonObject box{{"type", "rect"}, {"leftMm", 10}, {"topMm", 90}, {"rightMm", 90}, {"bottomMm", 10}};
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("preview_overlay", {{"items", QJsonArray{box}}})})),
        rule(match(2), QJsonObject{{"content", "再看看"}, {"fault", QJsonObject{{"kind", "silence"}}}}),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    // The second step is under way: the box is on the canvas.
    ASSERT_TRUE(startPromptUntil(QStringLiteral("标出内框"), [&] { return modelRequests().size() == 2; }));
    ASSERT_EQ(agentPreviewBoxes(), 1) << overlayLayers().dump();

    c.stopAgentLoop();
    EXPECT_FALSE(c.loopActive());
    EXPECT_TRUE(waitUntil([] { return agentPreviewBoxes() == 0; }, 10000)) << overlayLayers().dump();
    // The document itself is as it was.
    EXPECT_EQ(layerArtCounts().value(QStringLiteral("图层 1")).toInt(), 2);
}

// A run that the service or the network ends after it drew its boxes takes them down as a stop
// does: the error card asks for nothing on the canvas, and no later step of that run is left.
TEST_F(AgentLoopE2e, ARunEndedByAFailedModelRequestTakesDownItsBoxes) {
    const QJsonObject box{{"type", "rect"}, {"leftMm", 10}, {"topMm", 90}, {"rightMm", 90}, {"bottomMm", 10}};
    const auto failingAfterTheBox = [&](const QJsonObject& fault) {
        return modelScript({
            rule(match(1), callTools({toolCall("preview_overlay", {{"items", QJsonArray{box}}})})),
            rule(match(2), QJsonObject{{"fault", fault}}),
        });
    };
    const QJsonObject faults[] = {
        QJsonObject{{"status", 502}},  // the service answers with an error page
        QJsonObject{{"kind", "drop"}}, // the connection breaks under the stream
    };
    ASSERT_TRUE(startCloud(failingAfterTheBox(faults[0])));
    ASSERT_TRUE(startSim(simpleDocument()));
    for (const QJsonObject& fault : faults) {
        SCOPED_TRACE(QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString());
        setModelScript(failingAfterTheBox(fault));
        ASSERT_TRUE(runPrompt(QStringLiteral("标出内框")));
        const QVariantMap last = lastMessage();
        EXPECT_EQ(last.value("role").toString(), QStringLiteral("error"));
        // The box was drawn before the request failed.
        const QVariantList steps = last.value("loopSteps").toList();
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps[0].toMap().value("summary").toString(),
                  QStringLiteral("已在画布叠加 1 项非破坏性预览（未改动原稿）"));
        EXPECT_TRUE(waitUntil([] { return agentPreviewBoxes() == 0; }, 10000)) << overlayLayers().dump();
    }
    EXPECT_EQ(layerArtCounts().value(QStringLiteral("图层 1")).toInt(), 2);
}

TEST_F(AgentLoopE2e, NotLoggedInDuringARunAsksForALogin) {
    // The login made by the fixture succeeds, and only the model request is answered with 401.
    // This is a login that expires during use, not a user who never signed in.
    ASSERT_TRUE(startCloud(modelScript({rule(
        match(1), QJsonObject{{"fault", QJsonObject{{"status", 401},
                                                    {"body", QJsonObject{{"success", false},
                                                                         {"code", "NOT_LOGGED_IN"},
                                                                         {"message",
                                                                          "登录已失效，请重新登录"}}}}}})})));
    ASSERT_TRUE(runPrompt(QStringLiteral("删除空图层")));
    // Exactly one prompt: the refused request must not ask for the login again and again.
    EXPECT_EQ(loginPrompts(), 1);
    const QVariantMap last = lastMessage();
    EXPECT_EQ(last.value("role").toString(), QStringLiteral("error"));
    EXPECT_EQ(last.value("title").toString(), QStringLiteral("AI 云端服务提示"));
    EXPECT_EQ(last.value("body").toString(), QStringLiteral("登录已失效，请重新登录"));
    // Trying again cannot help until the user has logged in, so the card offers no retry.
    EXPECT_FALSE(last.value("canRetry").toBool());
    EXPECT_TRUE(last.value("meta").toString().endsWith(QStringLiteral(" ms · 本次未扣费")));
    EXPECT_TRUE(toasts().contains(QStringLiteral("登录已失效，请重新登录")));
}

// A pasted text longer than the model reads: the service refuses it before the model is asked,
// and the run ends with its text and no retry, since the same prompt is refused every time.
TEST_F(AgentLoopE2e, APromptLongerThanTheModelReadsEndsWithoutARetry) {
    // The scripted answer must not appear. If the service let the prompt through, the run would
    // end with "读完了" and the role check below would fail.
    ASSERT_TRUE(startCloud(modelScript({rule(match(1), answer("读完了"))})));
    TeskController& c = controller();
    ASSERT_TRUE(runPrompt(QStringLiteral("整理下面的文字：") + QString(200000, u'字')));
    const QVariantMap last = lastMessage();
    EXPECT_EQ(last.value("role").toString(), QStringLiteral("error"));
    EXPECT_EQ(last.value("title").toString().toStdString(), "输入内容过长");
    const QString body = last.value("body").toString();
    EXPECT_TRUE(body.startsWith(QStringLiteral("输入内容过长（约 "))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("请缩短提示词"))) << body.toStdString();
    EXPECT_FALSE(last.value("canRetry").toBool());
    EXPECT_TRUE(last.value("retryPrompt").toString().isEmpty());
    // The toast and the card carry the same full text, so body is compared as a whole.
    EXPECT_TRUE(toasts().contains(body));
    EXPECT_EQ(loginPrompts(), 0);
    EXPECT_EQ(modelRequests().size(), 1); // sent once, not again on its own
    // The card as the feed shows it (its newest row): no retry bar.
    ChatFeedModel* feed = c.feedModel();
    ASSERT_GT(feed->rowCount(), 0);
    // The role number is looked up by its name, so the test does not depend on how the model
    // numbers its roles. The row count is checked first because index(0) needs a row.
    const ChatFeedRow row = feed->data(feed->index(0), feed->roleNames().key("fields")).value<ChatFeedRow>();
    EXPECT_TRUE(row.isError);
    EXPECT_FALSE(row.isRetryableError);
}

TEST_F(AgentLoopE2e, AnEmptyStreamIsRetriedOnceInCompactForm) {
    // The first rule is limited to one use, so it cannot take the retry as well. The second
    // matches text that is not in the prompt typed here, so its answer shows that the harness
    // changed the prompt for the retry.
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1, {{"noToolResult", true}, {"user", "删除空图层"}}),
             QJsonObject{
                 {"fault",
                  QJsonObject{{"kind", "error"}, {"code", "AI_EMPTY"}, {"message", "模型返回内容为空"}}}},
             1),
        rule(match(1, {{"user", "上一次响应中断或为空"}}), answer("重试后的回答")),
    })));
    ASSERT_TRUE(runPrompt(QStringLiteral("删除空图层")));
    const QVariantMap last = lastMessage();
    EXPECT_EQ(last.value("body").toString(), QStringLiteral("重试后的回答"));
    const QVariantList steps = last.value("loopSteps").toList();
    // The retry shows up as a loop step of its own although the model called no tool.
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].toMap().value("tool").toString(), QStringLiteral("compact_retry"));
    EXPECT_EQ(steps[0].toMap().value("summary").toString(), QStringLiteral("轻量思考自动重试"));
    EXPECT_EQ(modelRequests().size(), 2);
}

TEST_F(AgentLoopE2e, AMissingStreamEndpointMovesToThePlainOne) {
    ASSERT_TRUE(
        startCloud(modelScript({rule(match(1), QJsonObject{{"fault", QJsonObject{{"status", 404}}}})})));
    // Only the end of the run is awaited, not a certain answer, as the test is about the change of
    // endpoint.
    ASSERT_TRUE(runPrompt(QStringLiteral("删除空图层")));
    EXPECT_TRUE(controller().agent()->usesLegacyEndpoint());
    // modelRequests() counts the streamed endpoint only. One request means that it was not tried
    // again after the 404.
    EXPECT_EQ(modelRequests().size(), 1);
}

} // namespace
} // namespace tesk::desktop::testing
