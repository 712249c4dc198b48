/*
 * Drives one end-to-end agent run by starting a tesk-cloud process that answers from a scripted
 * model, a simulated Illustrator and a controller joined to both. Free functions build the script
 * as JSON, and the fixture writes it to a file and hands that path to the cloud. The controller is
 * built on first use and picks its connections from what is running then, so the cloud and the
 * simulator must be started before the first call that needs it. Prompts go through the
 * controller; its signals fill the shared lists of posted messages and toasts, which the waits
 * compare with their earlier sizes. Afterwards a test reads back the recorded model requests, the
 * thread or the document itself.
 */
#include "AgentE2eFixture.h"
#include "controller/HostLink.h"

#include "agent/AgentHarness.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSignalSpy>

namespace tesk::desktop::testing {

using tesk::cloud::testing::CloudServiceOptions;
using tesk::cloud::testing::CloudServiceProcess;

QJsonObject modelScript(const QJsonArray& rules, const QJsonObject& fallback) {
    QJsonObject script{{"model", "tesk-script"}, {"rules", rules}};
    if (!fallback.isEmpty()) script.insert("fallback", fallback);
    return script;
}

// A times of zero or less is left out of the rule instead of being sent as a number.
QJsonObject rule(const QJsonObject& match, const QJsonObject& reply, int times) {
    QJsonObject r{{"match", match}, {"reply", reply}};
    if (times > 0) r.insert("times", times);
    return r;
}

// The endpoint and a positive step overwrite the same keys in more. With step 0 no step is
// written, so the match then carries just the endpoint and whatever more holds.
QJsonObject match(int step, const QJsonObject& more) {
    QJsonObject m = more;
    m.insert("endpoint", "agent-stream");
    if (step > 0) m.insert("step", step);
    return m;
}

QJsonObject answer(const QString& content) {
    return QJsonObject{{"content", content}};
}

QJsonObject callTools(const QJsonArray& calls, const QString& content) {
    QJsonObject reply{{"toolCalls", calls}};
    if (!content.isEmpty()) reply.insert("content", content);
    return reply;
}

QJsonObject toolCall(const QString& name, const QJsonObject& arguments) {
    return QJsonObject{{"name", name}, {"arguments", arguments}};
}

// Works only if the simulator was started with the control pipe argument, as it listens there
// apart from the host pipe. An RPC error reply has no "result" and counts as failure, like no
// connection within 5 seconds.
bool withholdHostSuite(const std::string& suiteName) {
    tesk::ipc::NamedPipeClient control;
    if (!control.connect(kSimControlPipe.toStdString(), 5000)) return false;
    std::string error;
    const auto reply =
        control.call(tesk::ipc::makeRpcRequest("control-1", "withholdSuite", {{"name", suiteName}}), &error);
    control.disconnect();
    return reply && reply->contains("result");
}

// Null means the host could not be reached or did not reply; an empty array means it replied
// without layers.
nlohmann::json overlayLayers() {
    tesk::ipc::NamedPipeClient other;
    if (!other.connect("\\\\.\\pipe\\tesk-host-default", 2000)) return nlohmann::json();
    std::string error;
    const auto reply = other.call(
        tesk::ipc::makeRpcRequest("overlay-1", "ui.overlay.list", nlohmann::json::object()), &error);
    other.disconnect();
    if (!reply) return nlohmann::json();
    return (*reply)["result"].value("layers", nlohmann::json::array());
}

// Looping over a null value runs zero times, so an unreachable host also gives 0. A test that
// expects 0 should know by other means that the host is up.
int agentPreviewBoxes() {
    for (const auto& layer : overlayLayers())
        if (layer.value("id", "") == "__tesk_agent_preview") return layer.value("count", 0);
    return 0;
}

// Each rect is left, top, right, bottom with y growing upwards: [20, 80, 80, 20] is 60 wide and 60
// high. That path is the only selected one, so it alone makes up the selection.
nlohmann::json simpleDocument() {
    return nlohmann::json::parse(R"({
    "fileName": "测试稿.ai",
    "layers": [
      {"title": "DieCut", "art": [{"type": "path", "rect": [0, 100, 100, 0]}]},
      {"title": "图层 1", "art": [{"type": "path", "rect": [10, 90, 90, 10]},
                                 {"type": "path", "rect": [20, 80, 80, 20], "selected": true}]}
    ]
  })");
}

void AgentE2eTest::SetUp() {
    HostLinkTest::SetUp();
}

// The order matters: a run still going is stopped and the controller settles while its peers are
// alive, then the controller goes before the simulator and the cloud it talks to. The variable is
// cleared so that the next test does not inherit this cloud's address.
void AgentE2eTest::TearDown() {
    if (controller_ && controller_->agent() && controller_->agent()->isRunning())
        controller_->agent()->stop();
    if (controller_) settle(*controller_);
    controller_.reset();
    if (sim_) sim_->stop();
    sim_.reset();
    cloud_.reset();
    qunsetenv("TESK_CLOUD_BASE_URL");
    HostLinkTest::TearDown();
}

// The path is set first because setModelScript writes to it, and the file is written before the
// process that receives it is launched.
bool AgentE2eTest::startCloud(const QJsonObject& script, const QStringList& extraArgs) {
    scriptPath_ = tempPath(QStringLiteral("model-script.json"));
    setModelScript(script);
    QStringList args{QStringLiteral("--qr-interval"), QStringLiteral("1")};
    args << extraArgs;
    return launchCloud(CloudServiceOptions{.script = scriptPath_, .extraArgs = args});
}

bool AgentE2eTest::startDemoCloud(const QStringList& extraArgs) {
    QStringList args{QStringLiteral("--qr-interval"), QStringLiteral("1")};
    args << extraArgs;
    return launchCloud(CloudServiceOptions{.model = QStringLiteral("demo"), .extraArgs = args});
}

bool AgentE2eTest::launchCloud(CloudServiceOptions options) {
    cloud_ = std::make_unique<CloudServiceProcess>(std::move(options));
    QString error;
    if (!cloud_->start(&error)) {
        ADD_FAILURE() << "tesk-cloud did not start: " << error.toStdString();
        return false;
    }
    // The address is known only once the process has started, so it is published here.
    qputenv("TESK_CLOUD_BASE_URL", cloud_->baseUrl().toUtf8());
    return true;
}

// QSaveFile replaces the target only on commit, so a reader sees the old script or the new one,
// not half of one.
void AgentE2eTest::setModelScript(const QJsonObject& script) {
    QSaveFile file(scriptPath_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(script).toJson(QJsonDocument::Indented));
    ASSERT_TRUE(file.commit());
}

bool AgentE2eTest::startSim(const nlohmann::json& document, const QStringList& moreArguments) {
    sim_ = std::make_unique<tesk::e2e::SimProcess>();
    if (!sim_->start(document, tempPath({}), moreArguments)) {
        ADD_FAILURE() << "the simulated Illustrator did not start: " << sim_->output().toStdString();
        return false;
    }
    return true;
}

// Restarts the simulator under a living controller and returns with the controller disconnected.
// The new process gets no extra arguments, so a control pipe asked for in startSim is not asked
// for again.
bool AgentE2eTest::loseConnectionToARestartedPlugIn(const nlohmann::json& document) {
    TeskController& c = controller();
    if (!c.connectedToRealHostProperty()) {
        ADD_FAILURE() << "the controller was not connected to the plug-in";
        return false;
    }
    sim_->stop();
    if (!sim_->start(document, tempPath({}))) {
        ADD_FAILURE() << "the simulated Illustrator did not start again: " << sim_->output().toStdString();
        return false;
    }
    // The refresh makes the controller use its old connection, which is how it finds out that the
    // other end has gone.
    c.refreshSnapshot();
    const bool lost = waitFor([&] { return !c.connected() && c.hostLink()->idle(); });
    if (!lost) ADD_FAILURE() << "the closed connection was not noticed";
    return lost;
}

TeskController& AgentE2eTest::controller() {
    if (controller_) return *controller_;
    controller_ = sim_ ? connectedController() : makeController();
    TeskController* c = controller_.get();
    // These connections are made before signIn, so toasts raised by the login are recorded too; a
    // test that counts toasts must allow for them.
    QObject::connect(c->agent(), &AgentHarness::messageReady, c,
                     [this](const QVariantMap& message, const QString&) { posted_.append(message); });
    QObject::connect(c->agent(), &AgentHarness::askCardReady, c,
                     [this](const QVariantMap& message, const QString&) { posted_.append(message); });
    QObject::connect(c->agent(), &AgentHarness::toastRequested, c,
                     [this](const QString& text, bool) { toasts_.append(text); });
    QObject::connect(c->agent(), &AgentHarness::loginRequired, c, [this] { ++loginPrompts_; });
    if (cloud_) signIn(*c);
    return *controller_;
}

void AgentE2eTest::signIn(TeskController& c) {
    // The spy exists before the login starts, so a quick success is not missed.
    QSignalSpy succeeded(c.cloud(), &CloudAccountClient::loginSucceeded);
    c.startWechatLogin();
    ASSERT_TRUE(cloud_->approveNextLogin(QStringLiteral("designer")));
    ASSERT_TRUE(waitFor([&] { return succeeded.size() == 1; }));
    ASSERT_TRUE(c.loggedIn());
    // The login's own follow-ups (welcome toast, shelf sync) end before the test goes on.
    ASSERT_TRUE(waitFor([&] { return !c.syncing(); }));
    settle(c);
}

bool AgentE2eTest::runPrompt(const QString& prompt, int limitMs) {
    TeskController& c = controller();
    // Both marks are taken before the prompt is sent; read afterwards, they could already include
    // the new run and the wait would never end.
    const std::uint64_t before = c.agent()->currentRunId();
    const qsizetype postedBefore = posted_.size();
    c.sendPrompt(prompt);
    return waitForRunAfter(before, postedBefore, limitMs);
}

bool AgentE2eTest::runPromptWithImage(const QString& prompt, const QString& imageDataUrl, int limitMs) {
    TeskController& c = controller();
    const std::uint64_t before = c.agent()->currentRunId();
    const qsizetype postedBefore = posted_.size();
    c.launchAgentForPrompt(prompt, QString(), imageDataUrl);
    return waitForRunAfter(before, postedBefore, limitMs);
}

bool AgentE2eTest::waitForRunAfter(std::uint64_t runIdBefore, qsizetype postedBefore, int limitMs) {
    TeskController& c = controller();
    // The run starts after the snapshot step; it has ended once its closing message is posted
    // and nothing is running any more.
    const bool ended = waitFor(
        [&] {
            // If the last run was 4 and 6 messages were posted, this needs run 5 or later,
            // stopped, with at least 7 posted and the host link idle. Ask cards count as posted,
            // so a run that ends with a question also passes.
            return c.agent()->currentRunId() > runIdBefore && !c.agent()->isRunning() &&
                   posted_.size() > postedBefore && c.hostLink()->idle();
        },
        limitMs);
    if (!ended) ADD_FAILURE() << "the run did not end: " << c.agent()->progressText().toStdString();
    return ended;
}

// Returns with the run still going. The predicate is evaluated only while a new run is active, so
// a run that finishes before the state is seen counts as a failure.
bool AgentE2eTest::startPromptUntil(const QString& prompt, const std::function<bool()>& pred, int limitMs) {
    TeskController& c = controller();
    const std::uint64_t before = c.agent()->currentRunId();
    c.sendPrompt(prompt);
    const bool reached = waitFor(
        [&] { return c.agent()->currentRunId() > before && c.agent()->isRunning() && pred(); }, limitMs);
    if (!reached) ADD_FAILURE() << "the run did not reach the expected state";
    return reached;
}

// Has no run id to compare, so it returns at once if nothing has started yet. A timeout records no
// failure here; the caller must check the result.
bool AgentE2eTest::waitForRunEnd(int limitMs) {
    TeskController& c = controller();
    return waitFor([&] { return !c.agent()->isRunning() && c.hostLink()->idle(); }, limitMs);
}

QVariantList AgentE2eTest::threadMessages() {
    return controller().messages();
}

QVariantMap AgentE2eTest::lastMessage() {
    const QVariantList messages = threadMessages();
    return messages.isEmpty() ? QVariantMap() : messages.constLast().toMap();
}

QList<QJsonObject> AgentE2eTest::modelRequests() const {
    QList<QJsonObject> bodies;
    if (!cloud_) return bodies;
    for (const QJsonObject& request : cloud_->recordedRequests(QStringLiteral("/ai/agent-stream")))
        bodies.append(request.value("body").toObject());
    return bodies;
}

QJsonArray AgentE2eTest::lastToolResults() const {
    return cloud_ ? cloud_->lastToolResults() : QJsonArray();
}

HostEvalOutcome AgentE2eTest::evalInSim(const QString& code, bool readOnly) {
    return evalIn(controller(), code, readOnly);
}

// The parameters are taken by value, so adding the read-only flag leaves the caller's map alone.
// Without a reply a failure is recorded and a default outcome is returned, so callers go on with
// empty values.
HostEvalOutcome AgentE2eTest::evalIn(TeskController& c, const QString& code, bool readOnly,
                                     QVariantMap params) {
    std::optional<HostEvalOutcome> got;
    if (readOnly) params.insert(QStringLiteral("__teskReadOnly"), true);
    c.hostLink()->evalInHost(code, params, QStringLiteral("测试读取"), 10000, false,
                             [&](const HostEvalOutcome& o) { got = o; });
    EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
    settle(c);
    return got.value_or(HostEvalOutcome{});
}

QVariant AgentE2eTest::readDocument(const QString& code) {
    const HostEvalOutcome outcome = evalInSim(code, true);
    EXPECT_TRUE(outcome.replied && outcome.ok)
        << outcome.ipcError.toStdString() << outcome.error.toStdString();
    return outcome.value;
}

// The script's own value is ignored; the depth comes from the summary that accompanies the
// outcome. A summary without it reads as 0.
int AgentE2eTest::undoDepth() {
    return evalInSim(QStringLiteral("return 0;")).summary.value(QStringLiteral("undoDepth")).toInt();
}

QVariantMap AgentE2eTest::selectionBounds() {
    return readDocument(QStringLiteral("return doc.getSelectionBounds();")).toMap();
}

// Keyed by name, so of two layers with the same name, holding 2 and 5 objects, only the count of
// the one listed last remains.
QVariantMap AgentE2eTest::layerArtCounts() {
    return readDocument(QStringLiteral("const out = {};\n"
                                       "for (const l of doc.listLayers()) out[l.name] = l.artCount;\n"
                                       "return out;"))
        .toMap();
}

} // namespace tesk::desktop::testing
