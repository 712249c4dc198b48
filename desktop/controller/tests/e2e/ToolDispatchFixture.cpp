/*
 * Scripts the model's replies, builds the sample document and reads the tool results back out of
 * the requests the cloud recorded. A test hands the rules of firstReplyCalls to start, then calls
 * runPrompt, then toolResults. That order matters: start brings up the cloud, then the simulator,
 * then checks the connection, and the results exist only once a prompt has run.
 */
#include "ToolDispatchFixture.h"

#include "controller/TeskController.h"

#include <QJsonDocument>

using nlohmann::json;

namespace tesk::desktop::testing {

namespace {
// 72 points and 25.4 mm to the inch: 100 mm is about 283.5 pt.
constexpr double kPtPerMm = 72.0 / 25.4;
}

// Rects are left, top, right, bottom with y upwards: {150, 50, 160, 40} mm is 10 wide and 10 high.
json rectanglesDocument(bool selectFirst) {
    json first = {{"type", "path"},
                  {"name", "红框"},
                  {"rect", {0, 50 * kPtPerMm, 100 * kPtPerMm, 0}},
                  {"fill", {{"rgb", {1, 0, 0}}}},
                  {"selected", selectFirst}};
    json second = {{"type", "path"},
                   {"name", "灰块"},
                   {"rect", {150 * kPtPerMm, 50 * kPtPerMm, 160 * kPtPerMm, 40 * kPtPerMm}},
                   {"fill", {{"gray", 0.5}}}};
    return {{"fileName", "工具.ai"}, {"layers", {{{"title", "图层 1"}, {"art", {first, second}}}}}};
}

// The rule with the calls matches step 1 alone, so later steps fall to the script's last answer
// and the run ends.
QJsonArray ToolDispatchTest::firstReplyCalls(const QJsonArray& calls, const QJsonObject& review) {
    return QJsonArray{
        QJsonObject{{"name", "tools"},
                    {"match", QJsonObject{{"endpoint", "agent-stream"}, {"step", 1}}},
                    {"reply", QJsonObject{{"content", ""}, {"toolCalls", calls}}}},
        QJsonObject{{"name", "review"},
                    {"match", QJsonObject{{"endpoint", "chat"}}},
                    {"reply", QJsonObject{{"json", review}}}},
    };
}

// A failed ASSERT returns from this method alone, so callers check HasFatalFailure.
void ToolDispatchTest::start(const QJsonArray& rules, const json& document, const QStringList& simArguments) {
    ASSERT_TRUE(startCloud(modelScript(rules, answer(QStringLiteral("完成")))));
    ASSERT_TRUE(startSim(document, simArguments));
    ASSERT_TRUE(controller().connectedToRealHostProperty()) << sim_->output().toStdString();
}

void ToolDispatchTest::runPrompt(const QString& prompt) {
    ASSERT_TRUE(AgentE2eTest::runPrompt(prompt));
    settle(*controller_);
}

QList<QJsonObject> ToolDispatchTest::toolResults() const {
    // Every streamed request carries the whole conversation: the last one holds all results.
    QList<QJsonObject> out;
    const QList<QJsonObject> requests = modelRequests();
    if (requests.isEmpty()) return out;
    for (const QJsonValue& m : requests.last().value("messages").toArray()) {
        const QJsonObject msg = m.toObject();
        if (msg.value("role").toString() != QLatin1String("tool")) continue;
        out.append(QJsonDocument::fromJson(msg.value("content").toString().toUtf8()).object());
    }
    return out;
}

// EXPECT, since ASSERT cannot be used in a function that returns a value.
QJsonObject ToolDispatchTest::onlyToolResult() const {
    const QList<QJsonObject> all = toolResults();
    EXPECT_EQ(all.size(), 1);
    return all.isEmpty() ? QJsonObject{} : all.first();
}

} // namespace tesk::desktop::testing
