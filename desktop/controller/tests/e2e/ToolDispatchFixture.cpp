#include "ToolDispatchFixture.h"

#include "agent/AgentHarness.h"
#include "cloud/CloudAccountClient.h"
#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

using nlohmann::json;

namespace tesk::desktop::testing {

namespace {
constexpr double kPtPerMm = 72.0 / 25.4;
}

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

void ToolDispatchTest::TearDown() {
    controller_.reset();
    sim_.stop();
    cloud_.reset();
    qunsetenv("TESK_CLOUD_BASE_URL");
    HostLinkTest::TearDown();
}

QJsonObject ToolDispatchTest::call(const QString& name, const QJsonObject& arguments) {
    return QJsonObject{{"name", name}, {"arguments", arguments}};
}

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

void ToolDispatchTest::start(const QJsonArray& rules, const json& document) {
    const QString scriptPath = tempPath(QStringLiteral("model-script.json"));
    const QJsonObject script{
        {"model", "tools-script"}, {"rules", rules}, {"fallback", QJsonObject{{"content", "完成"}}}};
    writeFile(scriptPath, QJsonDocument(script).toJson(QJsonDocument::Compact));
    cloud_ = std::make_unique<tesk::cloud::testing::CloudServiceProcess>(
        tesk::cloud::testing::CloudServiceOptions{.script = scriptPath, .extraArgs = {"--qr-interval", "1"}});
    QString error;
    ASSERT_TRUE(cloud_->start(&error)) << error.toStdString();
    qputenv("TESK_CLOUD_BASE_URL", cloud_->baseUrl().toUtf8());

    ASSERT_TRUE(sim_.start(document, tempPath({}))) << sim_.output().toStdString();
    controller_ = connectedController();
    ASSERT_TRUE(controller_->connectedToRealHostProperty()) << sim_.output().toStdString();

    QSignalSpy succeeded(controller_->cloud(), &CloudAccountClient::loginSucceeded);
    controller_->startWechatLogin();
    ASSERT_TRUE(cloud_->approveNextLogin());
    ASSERT_TRUE(waitFor([&] { return succeeded.size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !controller_->syncing(); }));
}

void ToolDispatchTest::runPrompt(const QString& prompt) {
    AgentHarness* agent = controller_->agent();
    ASSERT_NE(agent, nullptr);
    QSignalSpy ended(agent, &AgentHarness::messageReady);
    QSignalSpy asked(agent, &AgentHarness::askCardReady);
    controller_->sendPrompt(prompt);
    ASSERT_TRUE(waitFor([&] { return (ended.size() + asked.size()) > 0 && !agent->isRunning(); }, 60000))
        << "the run did not end";
    settle(*controller_);
}

QList<QJsonObject> ToolDispatchTest::toolResults() const {
    // Every streamed request carries the whole conversation: the last one holds all results.
    QList<QJsonObject> out;
    const QList<QJsonObject> requests = cloud_->recordedRequests(QStringLiteral("/ai/agent-stream"));
    if (requests.isEmpty()) return out;
    const QJsonArray messages = requests.last().value("body").toObject().value("messages").toArray();
    for (const QJsonValue& m : messages) {
        const QJsonObject msg = m.toObject();
        if (msg.value("role").toString() != QLatin1String("tool")) continue;
        out.append(QJsonDocument::fromJson(msg.value("content").toString().toUtf8()).object());
    }
    return out;
}

QJsonObject ToolDispatchTest::onlyToolResult() const {
    const QList<QJsonObject> all = toolResults();
    EXPECT_EQ(all.size(), 1);
    return all.isEmpty() ? QJsonObject{} : all.first();
}

QVariant ToolDispatchTest::evalValue(const QString& code) {
    std::optional<HostEvalOutcome> got;
    controller_->hostLink()->evalInHost(code, {{QStringLiteral("__teskReadOnly"), true}},
                                        QStringLiteral("读取"), 5000, false,
                                        [&](const HostEvalOutcome& o) { got = o; });
    EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
    settle(*controller_);
    EXPECT_TRUE(got && got->ok) << (got ? got->error.toStdString() : std::string("no outcome"));
    return got ? got->value : QVariant{};
}

} // namespace tesk::desktop::testing
