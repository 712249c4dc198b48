// ask_user on the streamed road end to end: the run ends with the card, the options that point
// at objects are outlined on the plug-in's preview layer, and the designer's answer starts a
// new run in the same thread that sees the card.

#include "LegacyAgentFixture.h"

#include <QJsonDocument>

namespace tesk::desktop::testing {
namespace {

QJsonObject streamRule(const QJsonObject& match, const QJsonObject& reply) {
    QJsonObject m = match;
    m.insert("endpoint", "agent-stream");
    return {{"match", m}, {"reply", reply}, {"times", 1}};
}

TEST_F(LegacyAgentTest, StreamedAskCardDrawsItsTargetsAndTheAnswerStartsANewRun) {
    const QJsonObject outer{{"leftMm", 0}, {"topMm", 100}, {"rightMm", 100}, {"bottomMm", 0}};
    const QJsonObject ask{
        {"title", "选哪个框？"},
        {"options",
         QJsonArray{
             QJsonObject{{"label", "最外侧刀线框"},
                         {"target", QJsonObject{{"boundsMm", outer}, {"layer", "DieCut"}}}},
             QJsonObject{
                 {"label", "中间框"},
                 {"badge", ""},
                 {"target", QJsonObject{{"leftMm", 10}, {"topMm", 90}, {"rightMm", 90}, {"bottomMm", 10}}}},
             QJsonObject{{"label", "没有底边"},
                         {"target", QJsonObject{{"boundsMm", QJsonObject{{"leftMm", 1}}}}}}}}};
    writeModel({streamRule({{"user", "加粗框线"}},
                           QJsonObject{
                               {"toolCalls", QJsonArray{QJsonObject{{"name", "ask_user"}, {"arguments", ask}},
                                                        QJsonObject{{"name", "update_plan"},
                                                                    {"arguments", QJsonObject{}}}}}}),
                streamRule({{"user", "我确认选择「最外侧刀线框」"}},
                           QJsonObject{{"content", "好的，已按外框处理"}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);

    const RunResult asked = runPrompt(*c, "加粗框线");
    ASSERT_EQ(asked.cards.size(), 1) << asked.describe();
    EXPECT_TRUE(asked.messages.isEmpty()) << asked.describe();
    const QVariantMap card = asked.cards.front();
    EXPECT_EQ(card.size(), 18);
    EXPECT_EQ(card.value("title").toString(), "选哪个框？");
    EXPECT_EQ(card.value("body").toString(),
              "已在画布上高亮标出候选位置（悬停选项可单独强调），请点击确认：");
    EXPECT_EQ(card.value("askKind").toString(), "canvas_target");
    EXPECT_FALSE(card.value("allowCustomInput").toBool());
    EXPECT_EQ(card.value("options").toList().size(), 3);
    EXPECT_FALSE(c->agent()->isRunning());
    // The call queued behind ask_user never ran.
    EXPECT_TRUE(c->agent()->agentPlan().isEmpty());

    // Two of the three targets have a whole box; both are outlined on the preview layer.
    settle(*c);
    nlohmann::json preview;
    for (const auto& layer : overlayLayers())
        if (layer.value("id", "") == "__tesk_agent_preview") preview = layer;
    ASSERT_FALSE(preview.is_null()) << overlayLayers().dump();
    EXPECT_EQ(preview.value("count", 0), 2) << preview.dump();
    EXPECT_TRUE(preview.value("visible", false));

    const RunResult answered = runPrompt(*c, "我确认选择「最外侧刀线框」，请按此对象继续执行刚才的需求。");
    ASSERT_EQ(answered.messages.size(), 1) << answered.describe();
    EXPECT_EQ(answered.messages.front().value("body").toString(), "好的，已按外框处理");
    // The new run's first messages carry the card from the thread.
    const QList<QJsonObject> streamed = cloud_->recordedRequests("/ai/agent-stream");
    ASSERT_EQ(streamed.size(), 2);
    EXPECT_TRUE(QJsonDocument(streamed[1].value("body").toObject()).toJson().contains("选哪个框？"));
}

} // namespace
} // namespace tesk::desktop::testing
