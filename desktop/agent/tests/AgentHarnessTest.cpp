// The harness object on its own: a fresh one is idle, and a run without a cloud client ends at
// once with the error message the designer can retry from.

#include "agent/AgentHarness.h"
#include "agent/AgentStepContext.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// Runs with neither a client nor hooks. The getters must already give usable values before any
// run, and stopping an idle harness must be silent.
TEST(AgentHarness, FreshHarnessIsIdle) {
    AgentHarness harness(nullptr, {});
    EXPECT_FALSE(harness.isRunning());
    EXPECT_EQ(harness.currentStep(), 0);
    EXPECT_EQ(harness.stepLimit(), 6);
    EXPECT_TRUE(harness.liveLoopSteps().isEmpty());
    EXPECT_TRUE(harness.agentPlan().isEmpty());
    EXPECT_TRUE(harness.streamingThinking().isEmpty());
    EXPECT_TRUE(harness.streamingContent().isEmpty());
    EXPECT_TRUE(harness.streamingToolName().isEmpty());

    // Attached just before stop(), so the zero counts speak for that call alone.
    QSignalSpy state(&harness, &AgentHarness::stateChanged);
    QSignalSpy toasts(&harness, &AgentHarness::toastRequested);
    harness.stop();
    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(toasts.count(), 0);
}

// With a null client startRun() has finished by the time it returns, so the checks need no event
// loop. One harness then serves several runs to show how the step limit is chosen.
TEST(AgentHarness, RunWithoutCloudClientEndsWithARetriableError) {
    int cancelled = 0;
    QStringList cleared;
    AgentHostHooks hooks;
    // The hooks capture locals by reference, which is why those are declared before the harness
    // and outlive it.
    hooks.cancelImageRequest = [&] { ++cancelled; };
    hooks.clearOverlayLayer = [&](const QString& layer) { cleared << layer; };
    AgentHarness harness(nullptr, std::move(hooks));
    // The spies must exist before startRun(), because the signals are emitted during that call.
    QSignalSpy messages(&harness, &AgentHarness::messageReady);
    QSignalSpy toasts(&harness, &AgentHarness::toastRequested);
    QSignalSpy login(&harness, &AgentHarness::loginRequired);

    harness.startRun(QStringLiteral("删除空图层"), QStringLiteral("free:a"), 8, QString());
    EXPECT_FALSE(harness.isRunning());
    // The preview layer goes at the start, and again as the failed run ends.
    EXPECT_EQ(cleared, QStringList(2, QStringLiteral("__tesk_agent_preview")));
    EXPECT_EQ(cancelled, 1);
    // Fatal on purpose: the lines below index the first recorded signal.
    ASSERT_EQ(messages.count(), 1);
    const QVariantMap message = messages.at(0).at(0).toMap();
    // The message is addressed to the thread the run was started for, passed as the signal's
    // second argument.
    EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("free:a"));
    EXPECT_EQ(message.value("role").toString(), QStringLiteral("error"));
    EXPECT_EQ(message.value("title").toString(), QStringLiteral("AI 云端服务提示"));
    EXPECT_EQ(message.value("body").toString(), QStringLiteral("云端账户模块未初始化"));
    EXPECT_TRUE(message.value("canRetry").toBool());
    // The prompt travels on the error card itself, so a retry can send the same text again.
    EXPECT_EQ(message.value("retryPrompt").toString(), QStringLiteral("删除空图层"));
    EXPECT_EQ(message.value("meta").toString(), QString());
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_TRUE(toasts.at(0).at(1).toBool());
    // A missing client is reported as an error card, not as a request to sign in.
    EXPECT_EQ(login.count(), 0);
    // The limit of the ended run stays readable. The requested 8 lies within the bounds and is
    // taken unchanged.
    EXPECT_EQ(harness.stepLimit(), 8);

    // A complex prompt gets the larger budget, the request is bounded above.
    harness.startRun(QStringLiteral("给画板加 3mm 出血"), QStringLiteral("free:a"), 8, QString());
    // The request was 8 again, so the rise to 18 comes from the prompt alone.
    EXPECT_EQ(harness.stepLimit(), 18);
    harness.startRun(QStringLiteral("删除空图层"), QStringLiteral("free:a"), 30, QString());
    // The simple prompt asks for 30 and is held at 24.
    EXPECT_EQ(harness.stepLimit(), 24);
    harness.startRun(QStringLiteral("删除空图层"), QStringLiteral("free:a"), 0, QString());
    // The lower bound: a request for 0 still leaves one step.
    EXPECT_EQ(harness.stepLimit(), 1);
    // Differs from the run before only in its thread id. A capsule thread gets 18 steps even
    // though 0 were requested.
    harness.startRun(QStringLiteral("删除空图层"), QStringLiteral("cap-1"), 0, QString());
    EXPECT_EQ(harness.stepLimit(), 18);
}

} // namespace
} // namespace tesk::desktop

namespace tesk::desktop {
namespace {

// One shelf record in the shape the capsules hook returns. The index makes the id and name
// distinct, while all records share one group.
QVariantMap capsule(int i, const QString& desc, const QVariantList& schema) {
    return {{"id", QStringLiteral("cap-%1").arg(i)},
            {"name", QStringLiteral("胶囊 %1").arg(i)},
            {"groupId", "g1"},
            {"groupName", QStringLiteral("常用")},
            {"desc", desc},
            {"paramsSchema", schema}};
}

// Calls the notice builder directly on a harness that has not run, so the step is 0 and all 6
// default steps remain.
TEST(AgentHarness, LoopStateNoticeForThePlainRequest) {
    QVariantList shelf;
    // The first capsule carries the awkward input: a description of 100 characters and a parameter
    // whose key is empty. The 39 after it are plain, making 40 in total.
    shelf << capsule(0, QString(100, QLatin1Char('d')),
                     {QVariantMap{{"key", "bleedMm"}}, QVariantMap{{"key", ""}}});
    for (int i = 1; i < 40; ++i)
        shelf << capsule(i, QStringLiteral("短"), {});
    AgentHostHooks hooks;
    hooks.capsules = [shelf] { return shelf; };
    AgentHarness harness(nullptr, std::move(hooks));

    const QJsonObject notice = buildLoopStateNotice(harness, false, true);
    EXPECT_EQ(notice.value("step").toInt(), 0);
    EXPECT_EQ(notice.value("maxSteps").toInt(), 6);
    EXPECT_EQ(notice.value("remainingSteps").toInt(), 6);
    // No step has been taken, so the trace and the guard notice are left out altogether instead of
    // being sent empty.
    EXPECT_FALSE(notice.contains("loopTrace"));
    EXPECT_FALSE(notice.contains("loopGuardNotice"));
    const QJsonArray catalog = notice.value("availableCapsules").toArray();
    // The catalogue stops at 32 of the 40 capsules.
    ASSERT_EQ(catalog.size(), 32);
    const QJsonObject first = catalog.at(0).toObject();
    EXPECT_EQ(first.value("group").toString(), QStringLiteral("常用"));
    // The description of 100 characters is cut to 60.
    EXPECT_EQ(first.value("desc").toString().size(), 60);
    // The schema had two entries; the one with the empty key is dropped.
    EXPECT_EQ(first.value("paramKeys").toArray(), QJsonArray{"bleedMm"});
    // A capsule without parameters omits the field rather than listing an empty array.
    EXPECT_FALSE(catalog.at(1).toObject().contains("paramKeys"));
    EXPECT_EQ(notice.value("nativeUiApis").toObject().keys().size(), 8);

    // A capsule thread gets no catalogue; without the native flag no API notes.
    const QJsonObject capsuleStep = buildLoopStateNotice(harness, true, false);
    EXPECT_FALSE(capsuleStep.contains("availableCapsules"));
    EXPECT_FALSE(capsuleStep.contains("nativeUiApis"));
}

} // namespace
} // namespace tesk::desktop

namespace tesk::desktop {
namespace {

// The run fails for want of a client, but the conversation it built stays readable afterwards, and
// that is what the test examines.
TEST(AgentHarness, CapsuleThreadRunNamesTheCapsuleAndCarriesItsCode) {
    int detailReads = 0;
    AgentHostHooks hooks;
    // Counts its calls, so the test can tell how often a run reads the capsule and that a free
    // chat does not.
    hooks.capsuleDetail = [&](const QString& id) {
        ++detailReads;
        return QVariantMap{{"id", id},
                           {"displayName", QStringLiteral("外扩刀线")},
                           {"code", "return 1;"},
                           {"paramsSchema", QVariantList{QVariantMap{{"key", "offsetMm"}}}}};
    };
    hooks.threadMessages = [](const QString&) {
        return QVariantList{QVariantMap{{"role", "user"}, {"body", QStringLiteral("改成 5mm")}}};
    };
    AgentHarness harness(nullptr, std::move(hooks));
    QStringList progress;
    // The progress text is sampled on each state change, since the run is already over when
    // startRun() returns.
    QObject::connect(&harness, &AgentHarness::stateChanged, [&] {
        if (!harness.progressText().isEmpty()) progress << harness.progressText();
    });
    harness.startRun(QStringLiteral("改成 5mm"), QStringLiteral("cap-7"), 8, QString());
    // The request was 8, but the capsule thread raises the budget, hence 1/18. The name shown is
    // the hook's displayName.
    EXPECT_TRUE(progress.contains(QStringLiteral("第 1/18 步 · AI 正在改写胶囊「外扩刀线」...")))
        << progress.join('|').toStdString();
    EXPECT_EQ(detailReads, 2); // the first messages and the first step
    const QJsonArray conversation = harness.conversation();
    ASSERT_EQ(conversation.size(), 2); // the prompt is the thread's last message: not repeated
    const QJsonObject context =
        QJsonDocument::fromJson(conversation.at(1).toObject().value("content").toString().toUtf8()).object();
    const QJsonObject active = context.value("activeCapsule").toObject();
    EXPECT_EQ(active.value("id").toString(), QStringLiteral("cap-7"));
    // The hook supplies no revision, and the context then gives 1.
    EXPECT_EQ(active.value("revision").toInt(), 1);
    EXPECT_EQ(active.value("currentCode").toString(), QStringLiteral("return 1;"));
    // No message in this thread carries capsule code, so there is no last script to report.
    EXPECT_FALSE(context.contains("lastExecutedScript"));

    // A free chat never reads a capsule.
    detailReads = 0;
    harness.startRun(QStringLiteral("改成 5mm"), QStringLiteral("free:x"), 8, QString());
    EXPECT_EQ(detailReads, 0);
}

} // namespace
} // namespace tesk::desktop

namespace tesk::desktop {
namespace {

// Builds one thread message. The role and body are inserted last, so they win over the same keys
// in extra.
QVariantMap said(const char* role, const QString& body, QVariantMap extra = {}) {
    extra.insert("role", QString::fromUtf8(role));
    extra.insert("body", body);
    return extra;
}

// The first conversation of a run: the history window before the prompt, the cut bodies and
// the context object, as a table of threads.
TEST(AgentHarness, FirstMessagesTakeTheHistoryBeforeThePrompt) {
    const QString prompt = QStringLiteral("把编号改为 B-102");
    const QVariantMap log = said("assistant", "日志", {{"isExecutionLog", true}});
    // Four question and answer pairs, two messages more than the six that the history window
    // holds.
    QVariantList eight;
    for (int i = 1; i <= 4; ++i) {
        eight << said("user", QStringLiteral("问%1").arg(i))
              << said("assistant", QStringLiteral("答%1").arg(i));
    }
    struct Case {
        const char* name;
        QVariantList thread;
        QStringList history; // "role:content" of the messages between the system and the context
    };
    // In the first case the logs are skipped and the six messages before the prompt remain, from
    // 问2 to 答4. In the fourth the window again takes six, from 答2 to the unrecognised reply, and
    // that reply is dropped afterwards, so five remain and 问2 is not pulled in. A last user
    // message that merely begins with the prompt still counts as the prompt.
    const Case cases[] = {
        {"prompt then two logs",
         eight + QVariantList{said("user", prompt), log, log},
         {"user:问2", "assistant:答2", "user:问3", "assistant:答3", "user:问4", "assistant:答4"}},
        {"prompt with more lines",
         QVariantList{said("user", "问1"), said("user", prompt + "\n附注")},
         {"user:问1"}},
        {"assistant last",
         QVariantList{said("user", "问1"), said("assistant", "好的", {{"title", "已完成"}})},
         {"user:问1", "assistant:已完成：好的"}},
        {"unrecognised reply leaves a gap",
         eight +
             QVariantList{said("assistant", "没懂", {{"title", "未识别到具体指令"}}), said("user", prompt)},
         {"assistant:答2", "user:问3", "assistant:答3", "user:问4", "assistant:答4"}},
        {"long body",
         QVariantList{said("user", QString(500, QLatin1Char('x'))), said("user", prompt)},
         {"user:" + QString(280, QLatin1Char('x'))}},
        {"empty thread", {}, {}},
        {"only logs", QVariantList{log, log}, {}},
    };
    for (const Case& c : cases) {
        AgentHostHooks hooks;
        const QVariantList thread = c.thread;
        hooks.threadMessages = [thread](const QString&) { return thread; };
        AgentHarness harness(nullptr, std::move(hooks));
        QJsonArray first;
        // Keeps the conversation from the first state change at which it is not empty, so anything
        // the run does to it later cannot affect the checks.
        QObject::connect(&harness, &AgentHarness::stateChanged, [&] {
            if (first.isEmpty()) first = harness.conversation();
        });
        harness.startRun(prompt, QStringLiteral("free:x"), 6, QString());
        // Fatal, because the checks below need both a system message at the front and a context
        // message at the end.
        ASSERT_GE(first.size(), 2) << c.name;
        EXPECT_EQ(first.first().toObject().value("role").toString(), QStringLiteral("system")) << c.name;
        QStringList history;
        // Skips the first and last messages, leaving only the history between them.
        for (qsizetype i = 1; i + 1 < first.size(); ++i) {
            const QJsonObject m = first.at(i).toObject();
            history << m.value("role").toString() + ":" + m.value("content").toString();
        }
        EXPECT_EQ(history, c.history) << c.name;
        const QJsonObject context =
            QJsonDocument::fromJson(first.last().toObject().value("content").toString().toUtf8()).object();
        EXPECT_EQ(context.value("instruction").toString(), prompt) << c.name;
    }
}

// Feeds oversized input through the hooks and checks the limits on the context: 30 scene objects
// become 12 and a script of 3000 characters becomes 2000.
TEST(AgentHarness, FirstContextCutsSceneObjectsAndCarriesTheLastScript) {
    QVariantList objects;
    for (int i = 0; i < 30; ++i)
        objects << QVariantMap{{"id", i}};
    const QVariantMap summary{{"sceneObjects", objects}, {"selectedCount", 2}};
    // The middle message has capsule code and run parameters, which makes it the last script. The
    // final one equals the prompt.
    const QVariantList thread{
        said("user", "画个框"),
        said("assistant", "已画",
             {{"title", "脚本"}, {"capsuleCode", QString(3000, 'c')}, {"runParams", QVariantMap{{"w", 3}}}}),
        said("user", "再改")};
    AgentHostHooks hooks;
    hooks.docSummary = [summary] { return summary; };
    hooks.threadMessages = [thread](const QString&) { return thread; };
    hooks.preferences = [] { return QJsonObject{{"defaultBleedMm", 2}}; };
    AgentHarness harness(nullptr, std::move(hooks));
    QJsonArray first;
    QObject::connect(&harness, &AgentHarness::stateChanged, [&] {
        if (first.isEmpty()) first = harness.conversation();
    });
    harness.startRun(QStringLiteral("再改"), QStringLiteral("free:x"), 6, QString());
    const QString text = first.last().toObject().value("content").toString();
    const QJsonObject context = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(context.value("docSummary").toObject().value("sceneObjects").toArray().size(), 12);
    EXPECT_EQ(context.value("docSummary").toObject().value("selectedCount").toInt(), 2);
    // The scene objects appear only inside the summary, not a second time at the top level.
    EXPECT_FALSE(context.contains("sceneObjects"));
    EXPECT_EQ(context.value("userPreferences").toObject().value("defaultBleedMm").toInt(), 2);
    const QJsonObject script = context.value("lastExecutedScript").toObject();
    EXPECT_EQ(script.value("title").toString(), QStringLiteral("脚本"));
    EXPECT_EQ(script.value("code").toString().size(), 2000);
    EXPECT_EQ(script.value("params").toObject().value("w").toInt(), 3);
    // Parsing and writing again must give the same text, which shows that the message is one
    // compact JSON object with nothing around it. This works because QJsonObject writes its keys
    // in sorted order.
    EXPECT_EQ(text, QString::fromUtf8(QJsonDocument(context).toJson(QJsonDocument::Compact)));
}

} // namespace
} // namespace tesk::desktop
