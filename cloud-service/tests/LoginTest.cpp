// The QR login through the confirmation URL, refresh rotation with its grace, logout, and
// what a revoked or unknown token gets.
#include "PostgresServer.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

QJsonObject poll(Running& r, const QString& pollToken, const QString& verifier) {
    return postJson(r.desk("/wechat/poll"),
                    {{"client_id", "tesk-desktop"}, {"poll_token", pollToken}, {"code_verifier", verifier}})
        .json;
}

} // namespace

TEST(CloudLogin, QrCodeConfirmUrlDrivesThePollFromPendingToOk) {
    Running r;
    r.cloud = std::make_unique<CloudServiceProcess>();
    ASSERT_TRUE(r.cloud->start());
    const auto [verifier, challenge] = makePkcePair();
    const HttpReply start = postJson(
        r.desk("/wechat/start"),
        {{"client_id", "tesk-desktop"}, {"code_challenge", challenge}, {"code_challenge_method", "S256"}});
    ASSERT_EQ(start.status, 200);
    const QString pollToken = start.json.value("pollToken").toString();
    ASSERT_GE(pollToken.size(), 40);
    EXPECT_EQ(start.json.value("interval").toInt(), 2);
    // The QR image is a real PNG of a square code.
    const QString qr = start.json.value("qrImage").toString();
    ASSERT_TRUE(qr.startsWith("data:image/png;base64,"));
    const QImage img = QImage::fromData(QByteArray::fromBase64(qr.mid(22).toLatin1()), "PNG");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), img.height());

    EXPECT_EQ(poll(r, pollToken, verifier).value("status").toString(), "pending");
    const QString confirmUrl = r.cloud->waitForPendingLogin();
    ASSERT_TRUE(confirmUrl.startsWith(r.cloud->baseUrl() + "/wechat/confirm/"));
    ASSERT_TRUE(r.cloud->scanOnly(confirmUrl));
    EXPECT_EQ(poll(r, pollToken, verifier).value("status").toString(), "scanned");
    // A wrong verifier never gets the tokens.
    const auto [otherVerifier, otherChallenge] = makePkcePair();
    EXPECT_EQ(
        postJson(r.desk("/wechat/poll"),
                 {{"client_id", "tesk-desktop"}, {"poll_token", pollToken}, {"code_verifier", otherVerifier}})
            .status,
        400);
    ASSERT_TRUE(r.cloud->approve(confirmUrl, "alice", "Alice"));
    const QJsonObject ok = poll(r, pollToken, verifier);
    EXPECT_EQ(ok.value("status").toString(), "ok");
    EXPECT_GE(ok.value("accessToken").toString().size(), 40);
    EXPECT_GE(ok.value("refreshToken").toString().size(), 40);
    EXPECT_EQ(ok.value("expiresIn").toInt(), 900);
    const QJsonObject user = ok.value("user").toObject();
    EXPECT_TRUE(user.value("id").isString());
    EXPECT_EQ(user.value("displayName").toString(), "Alice");
    EXPECT_TRUE(user.contains("avatarUrl"));
    // The approval is handed out once; the attempt is then over.
    EXPECT_EQ(poll(r, pollToken, verifier).value("status").toString(), "expired");
    // Secrets never reach the record.
    for (const QJsonObject& req : r.cloud->recordedRequests("/wechat/poll")) {
        EXPECT_EQ(req.value("body").toObject().value("code_verifier").toString(), "[REDACTED]");
        EXPECT_EQ(req.value("body").toObject().value("poll_token").toString(), "[REDACTED]");
    }
    EXPECT_FALSE(r.cloud->stderrText().contains(verifier));
}

TEST(CloudLogin, StartRefusesForeignClientsAndPlainChallenges) {
    CloudServiceProcess cloud;
    ASSERT_TRUE(cloud.start());
    const auto [verifier, challenge] = makePkcePair();
    const QString url = cloud.url("/api/platform/desktop/wechat/start");
    struct Case {
        QJsonObject body;
        QString code;
    } cases[] = {
        {{{"client_id", "other"}, {"code_challenge", challenge}, {"code_challenge_method", "S256"}},
         "INVALID_CLIENT"},
        {{{"client_id", "tesk-desktop"}, {"code_challenge", verifier}, {"code_challenge_method", "plain"}},
         "PKCE_METHOD_UNSUPPORTED"},
        {{{"client_id", "tesk-desktop"}, {"code_challenge", "short"}, {"code_challenge_method", "S256"}},
         "INVALID_CODE_CHALLENGE"},
    };
    for (const Case& c : cases) {
        const HttpReply r = postJson(url, c.body);
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.json.value("code").toString(), c.code);
        EXPECT_FALSE(r.json.value("message").toString().isEmpty());
    }
}

TEST(CloudLogin, CancelEndsTheAttemptAndTheConfirmPageSaysSo) {
    CloudServiceProcess cloud;
    ASSERT_TRUE(cloud.start());
    const auto [verifier, challenge] = makePkcePair();
    const HttpReply start = postJson(
        cloud.url("/api/platform/desktop/wechat/start"),
        {{"client_id", "tesk-desktop"}, {"code_challenge", challenge}, {"code_challenge_method", "S256"}});
    const QString pollToken = start.json.value("pollToken").toString();
    const QString confirmUrl = cloud.waitForPendingLogin();
    EXPECT_EQ(
        postJson(cloud.url("/api/platform/desktop/wechat/cancel"),
                 {{"client_id", "tesk-desktop"}, {"poll_token", pollToken}, {"code_verifier", verifier}})
            .status,
        200);
    EXPECT_EQ(httpRequest("GET", confirmUrl).status, 404);
    EXPECT_EQ(
        postJson(cloud.url("/api/platform/desktop/wechat/poll"),
                 {{"client_id", "tesk-desktop"}, {"poll_token", pollToken}, {"code_verifier", verifier}})
            .json.value("status")
            .toString(),
        "expired");
}

TEST(CloudTokens, RefreshRotatesAndAConcurrentTwinGetsTheSamePair) {
    auto r = startLoggedIn();
    const QString old = r->login.refreshToken;
    const QJsonObject body{{"client_id", "tesk-desktop"}, {"refresh_token", old}};
    const HttpReply first = postJson(r->desk("/refresh"), body);
    ASSERT_EQ(first.status, 200);
    const QString access = first.json.value("accessToken").toString();
    const QString next = first.json.value("refreshToken").toString();
    EXPECT_NE(next, old);
    EXPECT_NE(access, r->login.accessToken);
    // The second caller of the same stale token (within the grace) gets the same new pair.
    const HttpReply twin = postJson(r->desk("/refresh"), body);
    ASSERT_EQ(twin.status, 200);
    EXPECT_EQ(twin.json.value("accessToken").toString(), access);
    EXPECT_EQ(twin.json.value("refreshToken").toString(), next);
    EXPECT_EQ(getJson(r->api("/me"), access).status, 200);
    EXPECT_EQ(getJson(r->api("/me"), r->login.accessToken).status, 401); // replaced
    // The new refresh token rotates on as usual.
    EXPECT_EQ(postJson(r->desk("/refresh"), {{"client_id", "tesk-desktop"}, {"refresh_token", next}}).status,
              200);
}

TEST(CloudTokens, AReplacedTokenAfterTheGraceRevokesTheSession) {
    auto r = startLoggedIn({}, {"--refresh-grace", "0"});
    const QJsonObject stale{{"client_id", "tesk-desktop"}, {"refresh_token", r->login.refreshToken}};
    const HttpReply first = postJson(r->desk("/refresh"), stale);
    ASSERT_EQ(first.status, 200);
    // The new pair reached its client, which used it.
    ASSERT_EQ(getJson(r->api("/me"), first.json.value("accessToken").toString()).status, 200);
    const HttpReply reuse = postJson(r->desk("/refresh"), stale);
    EXPECT_EQ(reuse.status, 401);
    EXPECT_EQ(reuse.json.value("code").toString(), "REFRESH_REUSED");
    EXPECT_EQ(reuse.json.value("message").toString(), "登录已过期，请重新微信扫码");
    EXPECT_EQ(getJson(r->api("/me"), first.json.value("accessToken").toString()).status, 401);
}

// The answer of a refresh lost on its way: the client still holds only the replaced token and
// comes back with it after the grace. While the pair it never received was never used, that is
// no leak: the client gets a new pair in place of the lost one, and the session lives on.
TEST(CloudTokens, AReplacedTokenWhoseNewPairWasNeverUsedGetsANewPairAfterTheGrace) {
    auto r = startLoggedIn({}, {"--refresh-grace", "0"});
    const QJsonObject stale{{"client_id", "tesk-desktop"}, {"refresh_token", r->login.refreshToken}};
    const HttpReply lost = postJson(r->desk("/refresh"), stale);
    ASSERT_EQ(lost.status, 200);
    const HttpReply again = postJson(r->desk("/refresh"), stale);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    const QString access = again.json.value("accessToken").toString();
    const QString next = again.json.value("refreshToken").toString();
    EXPECT_NE(access, lost.json.value("accessToken").toString());
    EXPECT_NE(next, lost.json.value("refreshToken").toString());
    EXPECT_EQ(getJson(r->api("/me"), access).status, 200);
    // Now the new pair was used: the replaced token coming back again ends the session.
    const HttpReply reuse = postJson(r->desk("/refresh"), stale);
    EXPECT_EQ(reuse.status, 401);
    EXPECT_EQ(reuse.json.value("code").toString(), "REFRESH_REUSED");
    EXPECT_EQ(getJson(r->api("/me"), access).status, 401);
}

// A pair taken as lost whose refresh token comes back after all did reach a client: then the
// replaced token that got its replacement is held twice (the older one stolen), and the session
// ends for both, as a replaced token after the grace ends it.
TEST(CloudTokens, TheRefreshTokenOfAPairTakenAsLostEndsTheSessionWhenItComesBack) {
    auto r = startLoggedIn({}, {"--refresh-grace", "0"});
    const QJsonObject stolen{{"client_id", "tesk-desktop"}, {"refresh_token", r->login.refreshToken}};
    const HttpReply rightful = postJson(r->desk("/refresh"), stolen);
    ASSERT_EQ(rightful.status, 200);
    const HttpReply taken = postJson(r->desk("/refresh"), stolen);
    ASSERT_EQ(taken.status, 200);
    const HttpReply back =
        postJson(r->desk("/refresh"),
                 {{"client_id", "tesk-desktop"}, {"refresh_token", rightful.json.value("refreshToken")}});
    EXPECT_EQ(back.status, 401);
    EXPECT_EQ(back.json.value("code").toString(), "REFRESH_REUSED");
    EXPECT_EQ(getJson(r->api("/me"), taken.json.value("accessToken").toString()).status, 401);
    EXPECT_EQ(postJson(r->desk("/refresh"),
                       {{"client_id", "tesk-desktop"}, {"refresh_token", taken.json.value("refreshToken")}})
                  .status,
              401);
}

// A stolen replaced token that keeps taking the unused pair's place: each replacement would
// forget the token it displaced before, so the rightful client's token coming back would be merely
// unknown, signing that client out while the thief's pair lives on. On both stores.
class CloudTokensStores : public ::testing::TestWithParam<const char*> {
protected:
    static void TearDownTestSuite() {
        delete postgres_;
        postgres_ = nullptr;
    }
    // A fresh service on a fresh database of the store under test, with one login.
    void start() {
        CloudServiceOptions o;
        o.extraArgs = {"--refresh-grace", "0"};
        if (QString::fromLatin1(GetParam()) == "postgres") {
            QString why;
            if (!postgres_) {
                postgres_ = new PostgresServer;
                if (!postgres_->start(&why)) {
                    delete postgres_;
                    postgres_ = nullptr;
                    GTEST_SKIP() << why.toStdString();
                }
            }
            o.db = postgres_->newDatabase(&why);
            ASSERT_FALSE(o.db.isEmpty()) << why.toStdString();
        }
        cloud_ = std::make_unique<CloudServiceProcess>(o);
        QString error;
        ASSERT_TRUE(cloud_->start(&error)) << error.toStdString();
        login_ = cloud_->login("designer");
        ASSERT_TRUE(login_.ok);
    }
    HttpReply refresh(const QString& token) const {
        return postJson(cloud_->url("/api/platform/desktop/refresh"),
                        {{"client_id", "tesk-desktop"}, {"refresh_token", token}});
    }
    int me(const QString& access) const {
        return getJson(cloud_->url("/api/products/tesk/me"), access).status;
    }

    static PostgresServer* postgres_;
    std::unique_ptr<CloudServiceProcess> cloud_;
    Login login_;
};
PostgresServer* CloudTokensStores::postgres_ = nullptr;

TEST_P(CloudTokensStores, AStolenReplacedTokenNeverOutlivesTheRightfulClient) {
    // What the thief does with the stolen first refresh token after the rightful client's refresh,
    // whose pair that client has not used yet.
    struct Case {
        const char* name;
        bool rotateOnce; // the thief also rotates its replacement once before coming back
    };
    for (const Case& c : {Case{"the stolen token twice", false}, Case{"a rotation in between", true}}) {
        SCOPED_TRACE(c.name);
        start();
        if (HasFatalFailure() || IsSkipped()) return;
        const QString stolen = login_.refreshToken;
        const HttpReply rightful = refresh(stolen);
        ASSERT_EQ(rightful.status, 200);
        HttpReply thief = refresh(stolen);
        ASSERT_EQ(thief.status, 200); // taken as a lost answer
        QStringList thiefAccess{thief.json.value("accessToken").toString()};
        QString again = stolen;
        if (c.rotateOnce) {
            again = thief.json.value("refreshToken").toString();
            const HttpReply rotated = refresh(again);
            ASSERT_EQ(rotated.status, 200);
            thiefAccess << rotated.json.value("accessToken").toString();
        }
        // The thief's token comes back once more while its newest pair is unused: the session
        // ends there, for the rightful client's token as for every pair the thief got.
        const HttpReply more = refresh(again);
        EXPECT_EQ(more.status, 401);
        EXPECT_EQ(more.json.value("code").toString(), "REFRESH_REUSED");
        thiefAccess << more.json.value("accessToken").toString();
        for (const QString& access : thiefAccess) {
            if (!access.isEmpty()) {
                EXPECT_EQ(me(access), 401);
            }
        }
        EXPECT_EQ(refresh(rightful.json.value("refreshToken").toString()).status, 401);
        EXPECT_EQ(refresh(stolen).status, 401);
    }
}

// The rightful client's pair replaced by a thief's stolen token as if its answer were lost: that
// client uses its access token before its refresh token, and the desktop client signs out on the
// 401 without refreshing. The access token of the displaced pair ends the session as well.
TEST_P(CloudTokensStores, TheAccessTokenOfAPairTakenAsLostEndsTheSessionWhenUsed) {
    start();
    if (HasFatalFailure() || IsSkipped()) return;
    const HttpReply rightful = refresh(login_.refreshToken);
    ASSERT_EQ(rightful.status, 200);
    const HttpReply thief = refresh(login_.refreshToken);
    ASSERT_EQ(thief.status, 200); // taken as a lost answer
    EXPECT_EQ(me(rightful.json.value("accessToken").toString()), 401);
    EXPECT_EQ(me(thief.json.value("accessToken").toString()), 401);
    EXPECT_EQ(refresh(thief.json.value("refreshToken").toString()).status, 401);
    EXPECT_EQ(refresh(login_.refreshToken).status, 401);
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudTokensStores, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

TEST(CloudTokens, LogoutRevokesBothTokens) {
    auto r = startLoggedIn();
    EXPECT_EQ(postJson(r->desk("/logout"),
                       {{"client_id", "tesk-desktop"}, {"refresh_token", r->login.refreshToken}})
                  .status,
              200);
    EXPECT_EQ(getJson(r->api("/me"), r->login.accessToken).status, 401);
    EXPECT_EQ(postJson(r->desk("/refresh"),
                       {{"client_id", "tesk-desktop"}, {"refresh_token", r->login.refreshToken}})
                  .status,
              401);
}

TEST(CloudTokens, AuthorisedEndpointsAnswer401WithoutAValidToken) {
    auto r = startLoggedIn();
    const QString endpoints[] = {"/me",           "/usage/daily?days=30", "/referral/bind",
                                 "/sync/pull",    "/sync/push",           "/ai/chat",
                                 "/ai/transpile", "/ai/agent-stream"};
    for (const QString& e : endpoints) {
        for (const QString& token : {QString(), QStringLiteral("at.not-a-token")}) {
            const bool get = e.startsWith("/me") || e.startsWith("/usage");
            const HttpReply reply = get ? getJson(r->api(e), token) : postJson(r->api(e), {}, token);
            EXPECT_EQ(reply.status, 401) << e.toStdString();
            EXPECT_EQ(reply.json.value("success").toBool(true), false);
            EXPECT_EQ(reply.json.value("code").toString(), "UNAUTHORIZED");
        }
    }
}

TEST(CloudTokens, WebHandoffSignsTheBrowserInOnce) {
    auto r = startLoggedIn();
    const HttpReply h =
        postJson(r->desk("/web-handoff"),
                 {{"client_id", "tesk-desktop"}, {"target", "/account?product=tesk"}}, r->login.accessToken);
    ASSERT_EQ(h.status, 200);
    const QString url = h.json.value("url").toString();
    ASSERT_TRUE(url.startsWith(r->cloud->baseUrl() + "/web/handoff?code="));
    const HttpReply landing = httpRequest("GET", url);
    EXPECT_EQ(landing.status, 302);
    EXPECT_EQ(landing.header("Location"), "/account?product=tesk");
    const QByteArray cookie = landing.header("Set-Cookie").split(';').first();
    const HttpReply account =
        httpRequest("GET", r->cloud->url("/account?product=tesk"), {}, {{"Cookie", cookie}});
    EXPECT_TRUE(QString::fromUtf8(account.body).contains("余额"));
    EXPECT_EQ(httpRequest("GET", url).status, 404); // one-time
    // Only paths of the service's own site.
    for (const char* target : {"https://evil.example/", "//evil.example/x", "account"})
        EXPECT_EQ(postJson(r->desk("/web-handoff"), {{"client_id", "tesk-desktop"}, {"target", target}},
                           r->login.accessToken)
                      .status,
                  400);
}

TEST(CloudTokens, EightRefreshesAtOnceOnFourWorkersAllGetOnePair) {
    auto r = startLoggedIn({}, {"--threads", "4"});
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    const QByteArray body =
        QJsonDocument(QJsonObject{{"client_id", "tesk-desktop"}, {"refresh_token", r->login.refreshToken}})
            .toJson(QJsonDocument::Compact);
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 8; ++i) {
        QNetworkRequest req{QUrl(r->desk("/refresh"))};
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        replies << nam.post(req, body);
    }
    QEventLoop loop;
    int left = int(replies.size());
    for (QNetworkReply* reply : replies)
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--left == 0) loop.quit();
        });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QSet<QString> pairs;
    for (QNetworkReply* reply : replies) {
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        pairs.insert(o.value("accessToken").toString() + "|" + o.value("refreshToken").toString());
        delete reply;
    }
    EXPECT_EQ(pairs.size(), 1);
    EXPECT_EQ(getJson(r->api("/me"), pairs.values().first().section('|', 0, 0)).status, 200);
}
