// What a streamed step shows while it arrives and what it sends back: the live texts and their
// throttle, the reasoning kept with the calls, and a pasted image sent once.

#include "AgentE2eFixture.h"

#include "agent/AgentHarness.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>

namespace tesk::desktop::testing {
namespace {

class AgentStreamE2e : public AgentE2eTest {};

QString pngDataUrl() {
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

TEST_F(AgentStreamE2e, ThinkingIsShownLiveAtMostOnceEvery80ms) {
    QString thinking;
    for (int i = 0; i < 120; ++i)
        thinking += QChar(u'想' + (i % 5));
    ASSERT_TRUE(startCloud(modelScript({rule(
        match(1), QJsonObject{{"thinking", thinking},
                              {"chunk", 1},
                              {"delayMs", 4},
                              {"fault", QJsonObject{{"kind", "silence"}, {"afterEvents", 1 + 120}}}})})));
    TeskController& c = controller();
    AgentHarness* agent = c.agent();
    QElapsedTimer clock;
    clock.start();
    QList<qint64> thinkingRefreshes;
    qsizetype seen = 0;
    QObject::connect(agent, &AgentHarness::stateChanged, &c, [&] {
        if (agent->streamingThinking().size() > seen) {
            seen = agent->streamingThinking().size();
            thinkingRefreshes.append(clock.elapsed());
        }
    });
    ASSERT_TRUE(startPromptUntil(QStringLiteral("删除空图层"),
                                 [&] { return agent->streamingThinking() == thinking; }));
    // Every delta is kept, but the views were told far less often than deltas came.
    ASSERT_GE(thinkingRefreshes.size(), 2);
    EXPECT_LT(thinkingRefreshes.size(), 120);
    for (qsizetype i = 1; i < thinkingRefreshes.size(); ++i)
        EXPECT_GE(thinkingRefreshes[i] - thinkingRefreshes[i - 1], 79) << i;
    c.stopAgentLoop();
    EXPECT_TRUE(agent->streamingThinking().isEmpty());
}

TEST_F(AgentStreamE2e, ReasoningGoesBackWithTheCallsCutTo16000) {
    const QString longThinking(20000, QLatin1Char('t'));
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1, {{"user", "第一个"}}),
             QJsonObject{{"thinking", longThinking},
                         {"toolCalls", QJsonArray{toolCall("update_plan", {{"thought", "计划"}})}}}),
        // The second run's history holds the first run's answer, so its steps are counted on.
        rule(match(0, {{"user", "第二个"}, {"noToolResult", true}}),
             QJsonObject{{"thinking", "   "},
                         {"toolCalls", QJsonArray{toolCall("update_plan", {{"thought", "计划"}})}}}),
        rule(match(0, {{"noToolResult", false}}), answer("完成")),
    })));
    ASSERT_TRUE(runPrompt(QStringLiteral("第一个")));
    ASSERT_TRUE(runPrompt(QStringLiteral("第二个")));
    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 4);
    auto assistantOf = [](const QJsonObject& request) {
        for (const QJsonValue& m : request.value("messages").toArray())
            if (m.toObject().value("role") == "assistant" && m.toObject().contains("tool_calls"))
                return m.toObject();
        return QJsonObject();
    };
    EXPECT_EQ(assistantOf(sent[1]).value("reasoning_content").toString().size(), 16000);
    EXPECT_FALSE(assistantOf(sent[3]).isEmpty());
    EXPECT_FALSE(assistantOf(sent[3]).contains("reasoning_content"));
}

TEST_F(AgentStreamE2e, APastedImageIsSentOnceThenOnlyNoted) {
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("update_plan", {{"thought", "看图后定计划"}})})),
        rule(match(2), answer("看过了")),
    })));
    ASSERT_TRUE(runPromptWithImage(QStringLiteral("参考这张图排版"), pngDataUrl()));
    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 2);
    auto contextOf = [](const QJsonObject& request) {
        const QJsonArray messages = request.value("messages").toArray();
        return messages.at(1).toObject().value("content");
    };
    const QJsonValue first = contextOf(sent[0]);
    ASSERT_TRUE(first.isArray());
    const QJsonArray parts = first.toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0).toObject().value("type"), "text");
    const QJsonObject image = parts.at(1).toObject().value("image_url").toObject();
    EXPECT_TRUE(image.value("url").toString().startsWith("data:image/"));
    EXPECT_EQ(image.value("detail"), "auto");
    const QJsonValue second = contextOf(sent[1]);
    ASSERT_TRUE(second.isString());
    EXPECT_TRUE(second.toString().endsWith(
        QStringLiteral("[已阅 1 张参考图/画布截图，为节省算力已自动释放图像载荷]")));
    // The context itself is still there, before the note.
    EXPECT_TRUE(second.toString().startsWith(QStringLiteral("{")));
}

// A picture pasted into a free chat does not by itself make the model think harder: a short,
// plain request with it stays at the lowest effort.
TEST_F(AgentStreamE2e, APastedImageInAFreeChatKeepsAShortRequestAtLowEffort) {
    ASSERT_TRUE(startCloud(modelScript({rule(match(1), answer("看过了"))})));
    ASSERT_TRUE(runPromptWithImage(QStringLiteral("看看这张图"), pngDataUrl()));
    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 1);
    ASSERT_TRUE(sent[0].value("messages").toArray().at(1).toObject().value("content").isArray());
    EXPECT_EQ(sent[0].value("reasoningEffort").toString(), QStringLiteral("low"));
}

// A first answer that came back empty is asked for again with a notice after the request; the
// scripted model still reads the designer's request, not the notice, as the run's instruction.
TEST_F(AgentStreamE2e, AnEmptyFirstAnswerRetriedStillAnswersTheRequest) {
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), answer(""), 1),
        rule(match(1, {{"instruction", "放大 1.5 倍"}}), answer("按请求作答")),
        rule(match(0), answer("不是这个请求")),
    })));
    ASSERT_TRUE(runPrompt(QStringLiteral("把选中的对象放大 1.5 倍")));
    ASSERT_EQ(modelRequests().size(), 2);
    EXPECT_EQ(lastMessage().value("body").toString(), QStringLiteral("按请求作答"));
}

} // namespace
} // namespace tesk::desktop::testing
