#pragma once
// The agent's end-to-end fixture set up for the plain endpoint: the simulated Illustrator with
// a box document, the real tesk-cloud whose model script the test writes as a list of rules,
// and helpers that read what a run posted, what the plain requests carried and what the
// scripts left in the document.

#include "AgentE2eFixture.h"

#include "agent/AgentHarness.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <string>

namespace tesk::desktop::testing {

class LegacyAgentTest : public AgentE2eTest {
protected:
    struct RunResult {
        QList<QVariantMap> messages; // messageReady
        QList<QVariantMap> cards;    // askCardReady
        QStringList toasts;
        int loginPrompts = 0;
        std::string describe() const;
    };

    void SetUp() override;

    // Model rules, tried in order (cloud-service/README.md, "Script format"); times 0: unlimited.
    static QJsonObject streamMissing(); // the streamed endpoint answers 404
    static QJsonObject chatRule(const QJsonObject& match, const QJsonObject& reply, int times = 1);
    static QJsonObject faultRule(const QJsonObject& fault, int times = 1);
    // The model's second check of a finished script: passes (writeModel puts it before the
    // test's rules; a test's own rule named "review" goes before it).
    static QJsonObject reviewPasses();
    void writeModel(const QList<QJsonObject>& rules);

    // A new controller (the previous one goes), connected to the sim and logged in.
    TeskController* startController();
    // Sends the prompt through the controller and waits until the run it starts has ended.
    RunResult runPrompt(TeskController& c, const QString& prompt);
    // Runs start (a demo, a prompt with a picture) and waits until the harness is idle again,
    // after its closing message or card when one is expected.
    RunResult collect(TeskController& c, const std::function<void()>& start, bool expectPost = true);
    int documentPathCount(TeskController& c);
    // The user objects of the plain agent steps the service received, oldest first.
    QList<QJsonObject> plainRequests() const;
};

} // namespace tesk::desktop::testing
