#pragma once
// A whole agent turn for the tool tests: the controller in its scratch environment, connected to
// the simulated Illustrator with the real plug-in, logged in to the real tesk-cloud whose model
// follows a script the test writes. A test gives the tool calls of the model's first reply,
// sends a prompt, and reads back the tool results the model received on its next request.

#include "SimProcess.h"

#include "HostLinkFixture.h"

#include "CloudServiceProcess.h"

#include <QJsonArray>
#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <memory>

namespace tesk::desktop::testing {

class ToolDispatchTest : public HostLinkTest {
public:
    // The rules of a run whose first reply makes `calls` ({name, arguments}) and whose review
    // requests (the plain endpoint) answer `review`.
    static QJsonArray firstReplyCalls(const QJsonArray& calls,
                                      const QJsonObject& review = QJsonObject{{"passed", true},
                                                                              {"verifiedSummary", "一致"}});
    static QJsonObject call(const QString& name, const QJsonObject& arguments = {});

protected:
    void TearDown() override;

    // Starts the model service with `rules` (script rules, each {match, reply}; a last
    // fallback answers "完成"), the simulated Illustrator with `document`, and a logged-in,
    // connected controller.
    void start(const QJsonArray& rules, const nlohmann::json& document);
    // Sends the prompt and waits until the run has ended.
    void runPrompt(const QString& prompt);
    // The contents of the tool messages the model received, in order, on every streamed
    // request after the first.
    QList<QJsonObject> toolResults() const;
    QJsonObject onlyToolResult() const;
    // What the simulated document holds now, through a read-only script.
    QVariant evalValue(const QString& code);

    std::unique_ptr<tesk::cloud::testing::CloudServiceProcess> cloud_;
    tesk::e2e::SimProcess sim_;
    std::unique_ptr<TeskController> controller_;
};

// A document with one selected 100 × 50 mm red rectangle and a grey 10 mm square beside it.
nlohmann::json rectanglesDocument(bool selectFirst = true);

} // namespace tesk::desktop::testing
