#pragma once
// A whole agent turn for the tool tests, on the agent's end-to-end fixture: the controller
// connected to the simulated Illustrator with the real plug-in and logged in to the real
// tesk-cloud whose model follows a script the test writes. A test gives the tool calls of the
// model's first reply, sends a prompt, and reads back the tool results the model received on
// its next request.

#include "AgentE2eFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <nlohmann/json.hpp>
#include <vector>

namespace tesk::desktop::testing {

class ToolDispatchTest : public AgentE2eTest {
public:
    // The rules of a run whose first reply makes `calls` ({name, arguments}) and whose review
    // requests (the plain endpoint) answer `review`.
    static QJsonArray firstReplyCalls(const QJsonArray& calls,
                                      const QJsonObject& review = QJsonObject{{"passed", true},
                                                                              {"verifiedSummary", "一致"}});
    static QJsonObject call(const QString& name, const QJsonObject& arguments = {}) {
        return toolCall(name, arguments);
    }

protected:
    // Starts the model service with `rules` (script rules, each {match, reply}; a last
    // fallback answers "完成"), the simulated Illustrator with `document`, and a logged-in,
    // connected controller; `simArguments` go to the simulated Illustrator's command line.
    void start(const QJsonArray& rules, const nlohmann::json& document, const QStringList& simArguments = {});
    // Sends the prompt and waits until the run has ended.
    void runPrompt(const QString& prompt);
    // The contents of the tool messages the model received, in order, on every streamed
    // request after the first.
    QList<QJsonObject> toolResults() const;
    QJsonObject onlyToolResult() const;
    // What the simulated document holds now, through a read-only script.
    QVariant evalValue(const QString& code) { return readDocument(code); }
};

// A document with one selected 100 × 50 mm red rectangle and a grey 10 mm square beside it.
nlohmann::json rectanglesDocument(bool selectFirst = true);

// The loop steps of a run, one per case and in order, each done with its case's `summary`
// (cases name themselves by `label`).
template <class Case>
void expectDoneStepSummaries(const QVariantList& steps, const std::vector<Case>& cases) {
    ASSERT_EQ(steps.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const QVariantMap step = steps[i].toMap();
        EXPECT_EQ(step.value("status").toString(), "done");
        EXPECT_EQ(step.value("summary").toString(), QString::fromUtf8(cases[i].summary));
    }
}

} // namespace tesk::desktop::testing
