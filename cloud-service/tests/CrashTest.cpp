// kill -9 while sync pushes are being stored: after a restart the cloud shelf is one whole
// push, never a mix of two.
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

constexpr int kCapsules = 1500;

QByteArray pushBody(int generation) {
    QJsonArray capsules;
    for (int i = 0; i < kCapsules; ++i)
        capsules.append(QJsonObject{{"id", QStringLiteral("cap-%1").arg(i)},
                                    {"revision", generation},
                                    {"contentHash", QStringLiteral("g%1-%2").arg(generation).arg(i)},
                                    {"code", QString(400, QChar('x'))},
                                    {"manifest", QJsonObject{{"name", QStringLiteral("胶囊 %1").arg(i)}}}});
    const QJsonObject state{{"lastParams", QJsonObject{{"generation", generation}}}};
    return QJsonDocument(QJsonObject{{"shelfState", state}, {"capsules", capsules}})
        .toJson(QJsonDocument::Compact);
}

// Spins until `done` or the deadline; false on time-out.
template <typename F> bool waitFor(F done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

TEST(CloudCrash, KillDuringSyncPushesLeavesOneWholePush) {
    auto r = startLoggedIn();
    const QString token = r->login.accessToken;
    ASSERT_EQ(postJson(r->api("/sync/push"), QJsonDocument::fromJson(pushBody(1)).object(), token).status,
              200);
    int lastKnown = 1;
    for (int generation = 2; generation <= 7; ++generation) {
        const int before = int(r->cloud->recordedRequests("/sync/push").size());
        QNetworkAccessManager nam;
        nam.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest req{QUrl(r->api("/sync/push"))};
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = nam.post(req, pushBody(generation));
        // The request record is written as the request arrives, before it is stored: kill the
        // service at that moment, while the push is being read and written. Every other
        // round the kill comes right after the answer instead, which the store must keep.
        const bool afterAnswer = generation % 2 == 1;
        if (afterAnswer)
            ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }, 20000));
        else
            ASSERT_TRUE(
                waitFor([&] { return r->cloud->recordedRequests("/sync/push").size() > before; }, 20000));
        const bool answered = reply->isFinished() && reply->error() == QNetworkReply::NoError;
        r->cloud->kill();
        waitFor([&] { return reply->isFinished(); }, 5000);
        delete reply;

        ASSERT_TRUE(r->cloud->start());
        const HttpReply pull = postJson(r->api("/sync/pull"), {}, token);
        ASSERT_EQ(pull.status, 200);
        const int stateGeneration = pull.json.value("shelfState")
                                        .toObject()
                                        .value("lastParams")
                                        .toObject()
                                        .value("generation")
                                        .toInt();
        if (answered)
            EXPECT_EQ(stateGeneration, generation);
        else
            EXPECT_TRUE(stateGeneration == lastKnown || stateGeneration == generation) << stateGeneration;
        const QJsonArray capsules = pull.json.value("capsules").toArray();
        ASSERT_EQ(capsules.size(), kCapsules);
        int mixed = 0;
        for (const QJsonValue& v : capsules) {
            const QJsonObject c = v.toObject();
            if (c.value("revision").toInt() != stateGeneration || c.value("deleted").toBool()) ++mixed;
        }
        EXPECT_EQ(mixed, 0) << "generation " << generation;
        lastKnown = stateGeneration;
    }
}
