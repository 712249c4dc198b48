// A 10-step agent run through the real controller and harness (each step one small script in
// the simulated Illustrator with the real plug-in, streamed from the real tesk-cloud), against
// its parts made bare in the same process: the same 10 model streams posted with a bare
// QNetworkReply and the same 10 runtime.eval calls sent on a bare pipe client. Rounds
// alternate between the two sides; the ratio is of the medians.

#include "BenchSupport.h"

#include "CloudServiceProcess.h"
#include "SimProcess.h"

#include "agent/AgentHarness.h"
#include "controller/HostLink.h"
#include "controller/TeskController.h"
#include "platform/ControllerPlatform.h"

#include <tesk/ipc/NamedPipeClient.h>

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace tesk::desktop;
using tesk::cloud::testing::CloudServiceOptions;
using tesk::cloud::testing::CloudServiceProcess;

namespace {

// Both sides take their step count from here: ten scripted tool calls plus one closing answer make
// kSteps + 1 model streams, and the bare side sends kSteps evals. The closing answer's text, the
// prompt and one failure message spell the count out in words, so they have to be changed by hand
// along with it.
constexpr int kSteps = 10;

// Both sides build their scripts here, so the plug-in gets the same code from each. Step 1 draws a
// triangle from x = 2 to 3 and returns 2, step 10 one from x = 20 to 21 and returns 20; the gap of
// one unit keeps a round's shapes apart.
QString stepCode(int step) {
    return QStringLiteral("doc.addPath([[%1, 0], [%2, 0], [%2, 4]], { closed: true });\nreturn %1;")
        .arg(step * 2)
        .arg(step * 2 + 1);
}

// Keeps this thread's events running while it waits, since blocking would stall work that is
// delivered through them. The condition is tested before the deadline, so one that already holds
// gives true even with a limit of 0; false means the limit passed first.
bool waitUntil(const std::function<bool()>& pred, int limitMs = 120000) {
    QDeadlineTimer deadline(limitMs);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A run that went wrong must not yield a ratio, so a failed check ends the process with status 1
// before the result line is printed.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "agent bench: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plug-in while QApplication is being constructed, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QTemporaryDir runtime(QStringLiteral("/tmp/ab-XXXXXX"));
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Set before the service, the simulator and the controller are made, so that whatever reads
    // these variables finds the scratch folders, which go away with `dir` and `runtime`.
    qputenv("TESK_DATA_DIR", (dir.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QDir().mkpath(dir.path() + "/tmp");

    // Step k calls one script; after the tenth result the model answers.
    QJsonArray rules;
    for (int step = 1; step <= kSteps; ++step) {
        const QJsonObject call{{"name", "execute_script"},
                               {"arguments", QJsonObject{{"title", QStringLiteral("第 %1 笔").arg(step)},
                                                         {"thought", QStringLiteral("画第 %1 笔").arg(step)},
                                                         {"code", stepCode(step)}}}};
        rules.append(QJsonObject{{"match", QJsonObject{{"endpoint", "agent-stream"}, {"step", step}}},
                                 {"reply", QJsonObject{{"toolCalls", QJsonArray{call}}}}});
    }
    // A reply with content and no tool call closes the script: it answers request 11, which is why
    // a complete run is checked for kSteps + 1 requests.
    rules.append(QJsonObject{{"match", QJsonObject{{"endpoint", "agent-stream"}, {"step", kSteps + 1}}},
                             {"reply", QJsonObject{{"content", "十笔都画好了。"}}}});
    // The second look after the first two scripts.
    rules.append(QJsonObject{
        {"match", QJsonObject{{"endpoint", "chat"}}},
        {"reply", QJsonObject{{"json", QJsonObject{{"passed", true}, {"verifiedSummary", "与要求一致"}}}}}});
    const QString scriptPath = dir.path() + "/model.json";
    {
        // The inner scope closes the file, which flushes it, before the service is started with
        // its path.
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly)) fail("cannot write the model script");
        script.write(QJsonDocument(QJsonObject{{"rules", rules}}).toJson());
    }
    CloudServiceProcess cloud(
        CloudServiceOptions{.script = scriptPath, .extraArgs = {"--welcome-bonus", "100000000"}});
    QString error;
    if (!cloud.start(&error)) fail(qPrintable(error));
    // The address is known once the service has started, and it must be in place before the
    // controller is made.
    qputenv("TESK_CLOUD_BASE_URL", cloud.baseUrl().toUtf8());

    tesk::e2e::SimProcess sim;
    const auto document = nlohmann::json::parse(R"({"fileName": "基准.ai",
      "layers": [{"title": "图层 1", "art": [{"type": "path", "rect": [10, 90, 90, 10]}]}]})");
    if (!sim.start(document, dir.path() + "/tmp")) fail("the simulated Illustrator did not start");

    ControllerPlatform platform;
    platform.clock = makeQtControllerClock();
    platform.shell = makeSystemDesktopShell();
    platform.autoStart = makeSystemAutoStartEntry();
    TeskController controller(platform);
    const auto login = cloud.login("bench");
    if (!login.ok) fail("login failed");
    // The bare posts later take their token from this same cloud object, so both sides call the
    // service as the same account.
    controller.cloud()->applyTokenResponse(login.reply);
    controller.connectOrLaunchMockHost();
    // Waiting for the link to be idle as well as connected keeps the traffic of connecting out of
    // the first run.
    if (!waitUntil([&] { return controller.connectedToRealHostProperty() && controller.hostLink()->idle(); }))
        fail("the controller did not connect to the plug-in");
    AgentHarness* agent = controller.agent();

    // A complex prompt, so that the run's step limit (18) leaves room for the ten scripts; no
    // layout or text words, so the checks after a script ask the reviewer without a picture.
    const QString prompt = QStringLiteral("给画板画十笔刀线参考");
    // Filled by each harness run and replayed by bareModelCalls, so a harness run has to come
    // first; with both lists empty the bare side would add up to 0 ms.
    QList<QJsonObject> lastRunRequests;
    QList<QJsonObject> lastRunReviews;
    const auto throughHarness = [&] {
        controller.clearCurrentThreadChat();
        // The service's record grows over the whole process, so the run's own requests are found
        // by position: with 11 recorded before, mid(11) starts at the twelfth.
        const qsizetype before = cloud.recordedRequests("/ai/agent-stream").size();
        const qsizetype reviewsBefore = cloud.recordedRequests("/ai/chat").size();
        const std::uint64_t runBefore = agent->currentRunId();
        QElapsedTimer t;
        t.start();
        QMetaObject::Connection trace;
        if (qEnvironmentVariableIsSet("TESK_BENCH_TRACE"))
            trace = QObject::connect(agent, &AgentHarness::stateChanged, [&] {
                std::fprintf(stderr, "%8.1f %s | %s\n", t.nsecsElapsed() / 1e6,
                             qPrintable(agent->progressText()),
                             qPrintable(QString::number(QDateTime::currentMSecsSinceEpoch())));
            });
        controller.sendPrompt(prompt);
        // The id must have moved on as well: if the run began a little after sendPrompt returned,
        // "not running" alone would already hold and the wait would end at once.
        if (!waitUntil([&] { return agent->currentRunId() > runBefore && !agent->isRunning(); }))
            fail("the run did not end");
        // Read before the record is fetched and the link is waited for, so neither counts towards
        // the run.
        const double ms = t.nsecsElapsed() / 1e6;
        // The trace lambda refers to the local timer while the agent outlives this call, so the
        // connection must end here. Without tracing the handle is empty and disconnecting it does
        // nothing.
        QObject::disconnect(trace);
        const QList<QJsonObject> all = cloud.recordedRequests("/ai/agent-stream");
        lastRunRequests = all.mid(before);
        if (qEnvironmentVariableIsSet("TESK_BENCH_TRACE")) {
            // The time between neighbouring requests as the service recorded them: 100, 130 and
            // 175 print as 30 and 45.
            QString gaps;
            for (qsizetype i = 1; i < lastRunRequests.size(); ++i)
                gaps += QString::number(lastRunRequests[i].value("timeMs").toDouble() -
                                        lastRunRequests[i - 1].value("timeMs").toDouble()) +
                        QLatin1Char(' ');
            gaps +=
                QStringLiteral(" first at %1").arg(lastRunRequests[0].value("timeMs").toDouble(), 0, 'f', 0);
            std::fprintf(stderr, "gaps: %s total %.1f\n", qPrintable(gaps), t.nsecsElapsed() / 1e6);
        }
        if (lastRunRequests.size() != kSteps + 1) fail("the run did not take eleven model steps");
        lastRunReviews = cloud.recordedRequests("/ai/chat").mid(reviewsBefore);
        // Work still on the host link would otherwise overlap the bare calls that follow and slow
        // them.
        if (!waitUntil([&] { return controller.hostLink()->idle(); })) fail("the host link stayed busy");
        return ms;
    };

    QNetworkAccessManager bare;
    // Posts a recorded body again with the controller's current token and device hash. The request
    // and its JSON are built before the timer starts, so the time covers the post up to the
    // finished signal, with the reply read and dropped as it arrives.
    const auto barePost = [&](const QString& path, const QJsonObject& recorded, bool stream) {
        QNetworkRequest request(QUrl(cloud.baseUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + controller.cloud()->accessToken().toUtf8());
        request.setRawHeader("X-TESK-Device-Hash", controller.cloud()->cachedDeviceHash().toUtf8());
        if (stream) request.setRawHeader("Accept", "text/event-stream");
        const QByteArray body =
            QJsonDocument(recorded.value("body").toObject()).toJson(QJsonDocument::Compact);
        QEventLoop loop;
        QElapsedTimer t;
        t.start();
        QNetworkReply* reply = bare.post(request, body);
        QObject::connect(reply, &QNetworkReply::readyRead, [reply] { reply->readAll(); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const double ms = t.nsecsElapsed() / 1e6;
        if (reply->error() != QNetworkReply::NoError) fail("a bare model request failed");
        reply->deleteLater();
        if (qEnvironmentVariableIsSet("TESK_BENCH_TRACE")) std::fprintf(stderr, "bare %.1f\n", ms);
        return ms;
    };
    // The calls run one after another and their own times are summed, so the work between them is
    // left out.
    const auto bareModelCalls = [&] {
        double total = 0;
        for (const QJsonObject& recorded : lastRunRequests)
            total += barePost(QStringLiteral("/api/products/tesk/ai/agent-stream"), recorded, true);
        for (const QJsonObject& recorded : lastRunReviews)
            total += barePost(QStringLiteral("/api/products/tesk/ai/chat"), recorded, false);
        return total;
    };

    tesk::ipc::NamedPipeClient pipe;
    // Connected once, ahead of the rounds, so that no eval time includes opening the pipe.
    if (!pipe.connect("\\\\.\\pipe\\tesk-host-default", 2000)) fail("no bare pipe to the plug-in");
    // Counts on across rounds, so no id repeats: the warm-up uses 1 to 10 and the five rounds 11
    // to 60.
    int requestId = 0;
    // Times the ten calls as one block, so building each request's JSON is included, unlike in
    // barePost.
    const auto bareEvals = [&] {
        QElapsedTimer t;
        t.start();
        for (int step = 1; step <= kSteps; ++step) {
            const nlohmann::json request{{"jsonrpc", "2.0"},
                                         {"id", "bench-" + std::to_string(++requestId)},
                                         {"method", "runtime.eval"},
                                         {"params",
                                          {{"code", stepCode(step).toStdString()},
                                           {"params", nlohmann::json::object()},
                                           {"transactionName", "第 " + std::to_string(step) + " 笔"},
                                           {"timeoutMs", 8000},
                                           {"readOnly", false}}}};
            std::string why;
            const auto reply = pipe.call(request, &why);
            // A JSON-RPC error reply arrives without `result`, so it counts as a failure just as a
            // missing reply does.
            if (!reply || !reply->contains("result")) fail("a bare runtime.eval failed");
        }
        return t.nsecsElapsed() / 1e6;
    };

    throughHarness(); // warm every path
    bareModelCalls();
    bareEvals();
    std::vector<double> harnessMs, streamMs, evalMs;
    // The harness goes first in each round, so the bare posts replay the requests of that same
    // round.
    for (int round = 0; round < 5; ++round) {
        harnessMs.push_back(throughHarness());
        streamMs.push_back(bareModelCalls());
        evalMs.push_back(bareEvals());
    }
    // Of five values the median is the third smallest. The two bare medians are added before
    // dividing, so 600 ms against 200 + 100 ms gives a ratio of 2.00, and the three may stem from
    // different rounds.
    const double h = tesk::bench::median(harnessMs);
    const double s = tesk::bench::median(streamMs);
    const double e = tesk::bench::median(evalMs);
    // The number of reviews is that of the last round, while the times are medians over all five.
    std::printf("agent: ratio %.2f (%d-step run: harness %.1f ms, bare parts %.1f ms = %d streams and %lld "
                "reviews %.1f ms + %d runtime.eval %.1f ms; medians of 5)\n",
                h / (s + e), kSteps, h, s + e, kSteps + 1, static_cast<long long>(lastRunReviews.size()), s,
                kSteps, e);
    return 0;
}
