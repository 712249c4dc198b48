// Reading one streamed agent step of 4,000 content deltas from the real tesk-cloud through
// LlmClient and CloudAccountClient (to the final callback), against reading the same request's
// bytes with a bare QNetworkReply from the same service. Both sides run alternately in one run.

#include "BenchSupport.h"

#include "CloudServiceProcess.h"
#include "cloud/CloudAccountClient.h"
#include "cloud/LlmClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>

using namespace tesk::desktop;
using tesk::cloud::testing::CloudServiceOptions;
using tesk::cloud::testing::CloudServiceProcess;

// Times one streamed reply of 4,000 small deltas read in two ways from a local tesk-cloud process:
// through LlmClient down to its completion callback, and as raw bytes through a QNetworkReply. The
// service answers from a script file written here, so that file and the login must be ready before
// either reader runs. Both readers use the account held by client, the bare one by copying its
// token and device hash into headers. Each blocks in its own event loop and returns milliseconds.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TESK_DATA_DIR", (dir.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());

    constexpr int kDeltas = 4000;
    QString content;
    // Seven neighbouring characters in rotation, each a single UTF-16 unit, so content.size() is
    // exactly kDeltas. With a chunk of 1 the reply should then arrive as 4,000 deltas, which
    // throughClient checks.
    for (int i = 0; i < kDeltas; ++i)
        content += QChar(u'刀' + (i % 7));
    const QString scriptPath = dir.path() + "/model.json";
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly)) return 1;
    script.write(QJsonDocument(QJsonObject{{"rules", QJsonArray{}},
                                           {"fallback", QJsonObject{{"content", content}, {"chunk", 1}}}})
                     .toJson());
    // QFile buffers its writes; closing puts the whole script on disk before the service is
    // started on it.
    script.close();

    CloudServiceOptions options;
    options.script = scriptPath;
    options.extraArgs = {"--welcome-bonus", "100000000"};
    CloudServiceProcess cloud(options);
    QString error;
    if (!cloud.start(&error)) {
        std::fprintf(stderr, "tesk-cloud: %s\n", qPrintable(error));
        return 1;
    }
    // The address comes from the started service, and the variable is set before the account
    // client is constructed.
    qputenv("TESK_CLOUD_BASE_URL", cloud.baseUrl().toUtf8());
    const auto login = cloud.login("bench");
    if (!login.ok) return 1;

    CloudAccountClient client;
    client.applyTokenResponse(login.reply);
    LlmClient llm(&client);
    const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "基准"}}};

    const auto throughClient = [&] {
        QEventLoop loop;
        int deltas = 0;
        bool ok = false;
        HostedAiStreamCallbacks cb;
        cb.onContentDelta = [&](const QString&) { ++deltas; };
        cb.onComplete = [&](const HostedAiStreamResult& r) {
            // The size check catches a reply that completes but is cut short. The callbacks
            // capture locals by reference, which stay alive because loop.exec() returns only after
            // the quit below.
            ok = r.ok && r.content.size() == kDeltas;
            loop.quit();
        };
        QElapsedTimer t;
        t.start();
        llm.streamAgentStep(messages, {}, 16384, "low", 120000, std::move(cb));
        loop.exec();
        const double ms = t.nsecsElapsed() / 1e6;
        if (!ok || deltas != kDeltas) std::abort();
        return ms;
    };

    QNetworkAccessManager bare;
    // The same messages, token limit and effort that throughClient passes, so that both sides ask
    // for the same reply. It is built once, outside the timing.
    const QByteArray body =
        QJsonDocument(QJsonObject{{"messages", messages}, {"maxTokens", 16384}, {"reasoningEffort", "low"}})
            .toJson(QJsonDocument::Compact);
    const auto throughBareReply = [&] {
        QNetworkRequest request(QUrl(cloud.baseUrl() + "/api/products/tesk/ai/agent-stream"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + client.accessToken().toUtf8());
        request.setRawHeader("X-TESK-Device-Hash", client.cachedDeviceHash().toUtf8());
        request.setRawHeader("Accept", "text/event-stream");
        // Qt ends a transfer that stays idle this long and still emits finished, so a stalled
        // stream leaves the loop and fails the error check instead of hanging.
        request.setTransferTimeout(120000);
        QEventLoop loop;
        qint64 bytes = 0;
        QElapsedTimer t;
        t.start();
        QNetworkReply* reply = bare.post(request, body);
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { bytes += reply->readAll().size(); });
        QObject::connect(reply, &QNetworkReply::finished, [&] {
            // Picks up bytes that arrived after the last readyRead was handled.
            bytes += reply->readAll().size();
            loop.quit();
        });
        loop.exec();
        const double ms = t.nsecsElapsed() / 1e6;
        // A floor, not an exact size: 4,000 deltas need at least one byte each, so fewer bytes
        // mean the stream was incomplete.
        if (reply->error() != QNetworkReply::NoError || bytes < kDeltas) std::abort();
        reply->deleteLater();
        return ms;
    };

    throughClient(); // warm both paths (connections, caches)
    throughBareReply();
    std::vector<double> clientMs, bareMs;
    for (int i = 0; i < 9; ++i) {
        clientMs.push_back(throughClient());
        bareMs.push_back(throughBareReply());
    }
    const double c = tesk::bench::median(clientMs), b = tesk::bench::median(bareMs);
    // This divides the two medians, unlike the items bench, which takes the median of per-round
    // ratios.
    std::printf("llm: ratio %.2f (streamed step of %d deltas: client %.1f ms, bare QNetworkReply %.1f ms, "
                "medians of 9)\n",
                c / b, kDeltas, c, b);
    return 0;
}
