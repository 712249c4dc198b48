/*
 * Drives the agent over its chat endpoint and gathers both ends of a run: what the harness emitted
 * and what the service was sent. SetUp starts the simulator and the cloud without rules; a test
 * then passes its rules to writeModel and takes a controller from startController. A prompt goes
 * through runPrompt to collect, which listens to the harness until the run is over. After that
 * documentPathCount and plainRequests show what the run left in the document and in the service's
 * record.
 */
#include "LegacyAgentFixture.h"
#include "controller/HostLink.h"

#include <QJsonDocument>

namespace tesk::desktop::testing {

namespace {

QString compact(const QVariant& v) {
    return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
}

} // namespace

std::string LegacyAgentTest::RunResult::describe() const {
    QString out;
    for (const QVariantMap& m : messages)
        out += QStringLiteral("message ") + compact(m) + QLatin1Char('\n');
    for (const QVariantMap& m : cards)
        out += QStringLiteral("card ") + compact(m) + QLatin1Char('\n');
    for (const QString& t : toasts)
        out += QStringLiteral("toast ") + t + QLatin1Char('\n');
    return out.toStdString();
}

void LegacyAgentTest::SetUp() {
    AgentE2eTest::SetUp();
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(startCloud(modelScript({})));
}

QJsonObject LegacyAgentTest::streamMissing() {
    return {{"name", "streamed endpoint missing"},
            {"match", QJsonObject{{"endpoint", "agent-stream"}}},
            {"reply", QJsonObject{{"fault", QJsonObject{{"status", 404}}}}}};
}

QJsonObject LegacyAgentTest::chatRule(const QJsonObject& match, const QJsonObject& reply, int times) {
    QJsonObject m = match;
    m.insert("endpoint", "chat");
    return rule(m, QJsonObject{{"json", reply}}, times);
}

QJsonObject LegacyAgentTest::faultRule(const QJsonObject& fault, int times) {
    return rule(QJsonObject{{"endpoint", "chat"}}, QJsonObject{{"fault", fault}}, times);
}

QJsonObject LegacyAgentTest::reviewPasses() {
    return rule(QJsonObject{{"endpoint", "chat"}, {"user", "originalRequirement"}},
                QJsonObject{{"json", QJsonObject{{"passed", true}, {"verifiedSummary", "核对通过"}}}});
}

void LegacyAgentTest::writeModel(const QList<QJsonObject>& rules) {
    // The second check of a finished script passes unless the test says otherwise first.
    QJsonArray list;
    // Rules named review go in front of the default one because rules are tried in order. The last
    // loop adds them once more, so {A, review} becomes review, default pass, A, review.
    for (const QJsonObject& r : rules)
        if (r.value("name").toString() == QLatin1String("review")) list.append(r);
    list.append(reviewPasses());
    for (const QJsonObject& r : rules)
        list.append(r);
    QJsonObject script = modelScript(list);
    script.insert("model", "scripted-plain");
    setModelScript(script);
}

TeskController* LegacyAgentTest::startController() {
    // The old controller finishes its work before it is destroyed, and the pointer is emptied
    // before controller() is asked for the next one.
    if (controller_) {
        settle(*controller_);
        controller_.reset();
    }
    TeskController& c = controller();
    if (!c.connectedToRealHostProperty()) {
        ADD_FAILURE() << "not connected to the simulated Illustrator: " << sim_->output().toStdString();
        return nullptr;
    }
    // Null here comes without a recorded failure, so callers have to check the pointer.
    return c.loggedIn() ? &c : nullptr;
}

LegacyAgentTest::RunResult LegacyAgentTest::collect(TeskController& c, const std::function<void()>& start,
                                                    bool expectPost) {
    RunResult out;
    AgentHarness* h = c.agent();
    // Context object for the connections: it dies with this call, so no later signal can write
    // into captured locals that are gone. The connections come before start() because a run may
    // post while start() is still on the stack.
    QObject scope;
    QObject::connect(h, &AgentHarness::messageReady, &scope,
                     [&](const QVariantMap& m, const QString&) { out.messages.append(m); });
    QObject::connect(h, &AgentHarness::askCardReady, &scope,
                     [&](const QVariantMap& m, const QString&) { out.cards.append(m); });
    QObject::connect(h, &AgentHarness::toastRequested, &scope,
                     [&](const QString& t, bool) { out.toasts.append(t); });
    QObject::connect(h, &AgentHarness::loginRequired, &scope, [&] { ++out.loginPrompts; });
    start();
    // Every run ends with exactly one message or card; wait for it and for the harness to idle.
    if (expectPost) {
        EXPECT_TRUE(waitFor([&] { return !out.messages.isEmpty() || !out.cards.isEmpty(); }, 60000))
            << out.describe();
    }
    // A message can arrive before the harness stops or the link to Illustrator is free, so both
    // are waited for.
    EXPECT_TRUE(waitFor([&] { return !h->isRunning() && c.hostLink()->idle(); }));
    return out;
}

LegacyAgentTest::RunResult LegacyAgentTest::runPrompt(TeskController& c, const QString& prompt) {
    return collect(c, [&] { c.sendPrompt(prompt); });
}

int LegacyAgentTest::documentPathCount(TeskController& c) {
    const HostEvalOutcome got = evalIn(c, QStringLiteral("return doc.getStats().totalPaths;"));
    if (!got.ok) {
        ADD_FAILURE() << "could not read the document back: " << got.error.toStdString();
        return -1;
    }
    return got.value.toInt();
}

QList<QJsonObject> LegacyAgentTest::plainRequests() const {
    QList<QJsonObject> out;
    for (const QJsonObject& r : cloud_->recordedRequests(QStringLiteral("/ai/chat"))) {
        for (const QJsonValue& m : r.value("body").toObject().value("messages").toArray()) {
            const QJsonObject msg = m.toObject();
            if (msg.value("role").toString() != QLatin1String("user")) continue;
            // Content is either a plain string or a list of parts. For a list toString() gives an
            // empty string, and the text parts are joined onto it; a picture part adds nothing.
            QString text = msg.value("content").toString();
            if (msg.value("content").isArray())
                for (const QJsonValue& part : msg.value("content").toArray())
                    if (part.toObject().value("type").toString() == QLatin1String("text"))
                        text += part.toObject().value("text").toString();
            // Text that isn't a JSON object parses to an empty one and drops out here. A request
            // with two user messages that carry loop gives two entries.
            const QJsonObject user = QJsonDocument::fromJson(text.toUtf8()).object();
            if (user.contains(QLatin1String("loop"))) out.append(user);
        }
    }
    return out;
}

} // namespace tesk::desktop::testing
