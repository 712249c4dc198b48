#pragma once
// End-to-end support for every agent test: the real controller in a scratch environment, the
// real tesk-cloud on loopback with a scripted model the test writes, and the simulated
// Illustrator with the real plug-in holding the document the test gives. Nothing in between
// is faked: a prompt takes the whole road (chat → snapshot → harness → model stream → tools →
// runtime.eval in the plug-in → tool result → model → closing message).
//
// How to write one:
//
//   class MyAgentTest : public AgentE2eTest {};
//
//   TEST_F(MyAgentTest, EndsWithTheAnswer) {
//       ASSERT_TRUE(startCloud(modelScript({rule(match({{"step", 1}}), answer("好的"))})));
//       ASSERT_TRUE(startSim(simpleDocument()));     // optional: without it the host is absent
//       TeskController& c = controller();            // connected to the sim, logged in
//       ASSERT_TRUE(runPrompt("删除空图层"));         // waits (on events) until the run ends
//       EXPECT_EQ(lastMessage().value("body"), "好的");
//       auto sent = modelRequests();                 // what the model received, in order
//       auto value = readDocument("return doc.getStats().totalPaths;"); // back through the sim
//   }
//
// The script format of the model is in cloud-service/README.md ("Script format"); the helpers
// below build its JSON. Every wait has a limit that only guards against a hang; none depends
// on how long anything takes.

#include "CloudServiceProcess.h"
#include "HostLinkFixture.h"
#include "SimProcess.h"

#include "controller/TeskController.h"
#include "platform/HostEvalOutcome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tesk::desktop::testing {

// ---- the model script ----------------------------------------------------------------------
QJsonObject modelScript(const QJsonArray& rules, const QJsonObject& fallback = {});
QJsonObject rule(const QJsonObject& match, const QJsonObject& reply, int times = 0);
// Matches the streamed endpoint at one step (0: any step), with further keys merged in.
QJsonObject match(int step, const QJsonObject& more = {});
// A reply that ends the run with this answer text.
QJsonObject answer(const QString& content);
// A reply with these tool calls ({"name", "arguments"} each) and an optional text.
QJsonObject callTools(const QJsonArray& calls, const QString& content = {});
QJsonObject toolCall(const QString& name, const QJsonObject& arguments);

// ---- documents -----------------------------------------------------------------------------
// Two layers, three rectangles, the innermost selected.
nlohmann::json simpleDocument();

// The control pipe of the simulated Illustrator (started with "--control" and this name), on
// which a test does what Illustrator itself does, as withholding one of its host interfaces.
inline const QString kSimControlPipe = QStringLiteral("\\\\.\\pipe\\tesk-sim-control");
// From now on Illustrator refuses to hand out this suite (every version); false when the
// simulated Illustrator did not take the request.
bool withholdHostSuite(const std::string& suiteName);

// The overlay layers the plug-in holds over the canvas (ui.overlay.list), asked over a
// connection of our own; null when the plug-in did not answer.
nlohmann::json overlayLayers();
// The number of boxes on the agent's preview layer over the canvas; 0 when it holds none.
int agentPreviewBoxes();

class AgentE2eTest : public HostLinkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts tesk-cloud with this model script; the controller made afterwards talks to it.
    bool startCloud(const QJsonObject& script, const QStringList& extraArgs = {});
    // Starts tesk-cloud with the demo model it ships (the one `tools/run` uses) instead.
    bool startDemoCloud(const QStringList& extraArgs = {});
    // Replaces the model script of the running service (read again at the next request).
    void setModelScript(const QJsonObject& script);
    bool startSim(const nlohmann::json& document, const QStringList& moreArguments = {});
    // Illustrator quits and opens this document again (the plug-in restarts on its pipe), and a
    // snapshot finds the controller's connection closed: the controller is disconnected, nothing
    // reconnects yet, and the plug-in's pipe is there.
    bool loseConnectionToARestartedPlugIn(const nlohmann::json& document);

    // The controller: connected to the sim when it runs, logged in when the cloud runs.
    TeskController& controller();

    // Sends the prompt as the composer does and waits until the run it started has ended.
    bool runPrompt(const QString& prompt, int limitMs = 60000);
    // Starts a run with a pasted image (a data URL) as the composer does with one on the strip.
    bool runPromptWithImage(const QString& prompt, const QString& imageDataUrl, int limitMs = 60000);
    // Sends the prompt and returns as soon as pred holds while the run is still going.
    bool startPromptUntil(const QString& prompt, const std::function<bool()>& pred, int limitMs = 30000);
    // Waits until no run is active and the host link is idle.
    bool waitForRunEnd(int limitMs = 60000);

    // The active thread's messages, and the last one.
    QVariantList threadMessages();
    QVariantMap lastMessage();
    // Every message the harness posted since the controller was made, in order.
    const QList<QVariantMap>& postedMessages() const { return posted_; }
    const QStringList& toasts() const { return toasts_; }
    int loginPrompts() const { return loginPrompts_; }

    // The streamed model requests received so far (their bodies), oldest first.
    QList<QJsonObject> modelRequests() const;
    // The "tool" messages of the last model request.
    QJsonArray lastToolResults() const;

    // Runs a read-only script in the sim's document through the plug-in, returns its value.
    QVariant readDocument(const QString& code);
    // What a designer sees change: the undo steps, the selection's bounds (doc.getSelectionBounds)
    // and the number of art objects on each layer, by layer name.
    int undoDepth();
    QVariantMap selectionBounds();
    QVariantMap layerArtCounts();
    HostEvalOutcome evalInSim(const QString& code, bool readOnly = true);
    // The same through any controller connected to the sim, with the script's params.
    static HostEvalOutcome evalIn(TeskController& c, const QString& code, bool readOnly = true,
                                  QVariantMap params = {});
    // Signs c in as a designer does (the code approved as a phone would) and waits until the
    // login's own follow-ups have ended.
    void signIn(TeskController& c);

    static bool waitUntil(const std::function<bool()>& pred, int limitMs = 30000) {
        return waitFor(pred, limitMs);
    }

    std::unique_ptr<tesk::cloud::testing::CloudServiceProcess> cloud_;
    std::unique_ptr<tesk::e2e::SimProcess> sim_;
    std::unique_ptr<TeskController> controller_;
    QString scriptPath_;

private:
    bool launchCloud(tesk::cloud::testing::CloudServiceOptions options);
    bool waitForRunAfter(std::uint64_t runIdBefore, qsizetype postedBefore, int limitMs);
    QList<QVariantMap> posted_;
    QStringList toasts_;
    int loginPrompts_ = 0;
};

} // namespace tesk::desktop::testing
