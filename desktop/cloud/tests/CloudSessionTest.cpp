// The login and the session against the real service: the QR login end to end, the protected
// session file, refresh (also two at once), sign-out on 401 and on a rejected refresh, logout,
// the web hand-off and a service that cannot be reached.

#include "CloudTestSupport.h"

#include "platform/tests/PlatformTestSupport.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tesk::desktop::testing {
namespace {

using tesk::cloud::testing::postJson;

QString refusedBaseUrl() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// What ensureAccessToken answered its caller: how many times, and with what.
struct TokenAnswer {
    int calls = 0;
    bool ok = false;
    QString message;
};

// Asks the client for an access token it may use; the answer lands in the record returned.
std::shared_ptr<TokenAnswer> askForAccessToken(CloudAccountClient& client) {
    auto answer = std::make_shared<TokenAnswer>();
    client.ensureAccessToken([answer](bool good, const QString& m) {
        ++answer->calls;
        answer->ok = good;
        answer->message = m;
    });
    return answer;
}

class SessionTest : public CloudServiceTest {
protected:
    QStringList extraArgs() const override { return {"--qr-interval", "1"}; }

    QJsonObject storedSession() const { return QJsonDocument::fromJson(readSessionFile()).object(); }

    // The service has already rotated the pair for `client`'s refresh (the reply it gave is
    // returned), the client's own refresh is held in `relay` and answers `refreshed`, and a
    // profile request leaves meanwhile with the token of before, is refused first, and answers
    // `profiled`.
    tesk::cloud::testing::HttpReply
    refuseARequestDuringARefresh(Relay& relay, CloudAccountClient& client,
                                 std::function<void(bool, const QString&)> refreshed,
                                 std::function<void(bool, const QString&)> profiled) {
        const auto rotated =
            postJson(cloud_->url("/api/platform/desktop/refresh"),
                     {{"client_id", "tesk-desktop"}, {"refresh_token", client.refreshToken()}});
        EXPECT_EQ(rotated.status, 200);
        relay.hold("/api/platform/desktop/refresh");
        client.refreshAccessToken(std::move(refreshed));
        EXPECT_TRUE(waitUntil([&] { return relay.held() == 1; }));
        client.fetchProfile(std::move(profiled));
        EXPECT_TRUE(waitUntil([&] { return relay.answersTo("/api/products/tesk/me") == 1; }));
        return rotated;
    }

    // Revokes the session of login_ behind the client's back, as a logout on another device would.
    void revokeOnService() {
        const auto r = postJson(cloud_->url("/api/platform/desktop/logout"),
                                {{"client_id", "tesk-desktop"}, {"refresh_token", login_.refreshToken}});
        ASSERT_EQ(r.status, 200);
    }
};

TEST_F(SessionTest, QrLoginEndToEndStoresTheTokenProtected) {
    CloudAccountClient client;
    QSignalSpy qr(&client, &CloudAccountClient::qrStateChanged);
    QSignalSpy succeeded(&client, &CloudAccountClient::loginSucceeded);
    QSignalSpy failed(&client, &CloudAccountClient::loginError);
    client.startWechatLogin();
    EXPECT_TRUE(client.qrActive());
    EXPECT_EQ(client.qrStatus(), "正在获取微信登录二维码...");
    ASSERT_TRUE(waitUntil([&] { return !client.qrImage().isEmpty(); }));
    EXPECT_TRUE(client.qrImage().startsWith("data:image/png;base64,"));
    EXPECT_EQ(client.qrStatus(), "请使用微信扫一扫登录岚舟账号");
    EXPECT_EQ(client.pollIntervalMs(), 1000);

    const QString confirmUrl = cloud_->waitForPendingLogin();
    ASSERT_FALSE(confirmUrl.isEmpty());
    ASSERT_TRUE(cloud_->scanOnly(confirmUrl));
    ASSERT_TRUE(waitUntil([&] { return client.qrStatus() == "已扫码，请在手机微信中点击确认登录"; }));
    ASSERT_TRUE(cloud_->approve(confirmUrl, "alice", "设计师小岚"));
    ASSERT_TRUE(waitUntil([&] { return succeeded.size() == 1; }));

    EXPECT_EQ(failed.size(), 0);
    EXPECT_TRUE(client.isLoggedIn());
    EXPECT_FALSE(client.qrActive());
    EXPECT_EQ(client.qrStatus(), "登录成功");
    EXPECT_FALSE(client.pollTimerActive());
    EXPECT_EQ(client.displayName(), "设计师小岚");
    EXPECT_EQ(succeeded.at(0).at(0).toString(),
              "欢迎使用岚舟胶囊！已赠送 ¥2.00 体验算力金（当前余额 ¥2.00）");
    EXPECT_EQ(client.balanceMilliYuan(), 2000);

    // On disk: the protected form only.
    const QByteArray file = readSessionFile();
    EXPECT_FALSE(file.contains(client.refreshToken().toUtf8()));
    EXPECT_TRUE(storedSession().value("refreshToken").toString().startsWith("dpapi:"));
    EXPECT_EQ(storedSession().value("userId").toString(), client.userId());
    EXPECT_FALSE(file.contains("accessToken"));

    // A restart finds the login again, with the wallet before any request.
    CloudAccountClient restarted;
    EXPECT_TRUE(restarted.isLoggedIn());
    EXPECT_EQ(restarted.refreshToken(), client.refreshToken());
    EXPECT_EQ(restarted.balanceMilliYuan(), 2000);
    EXPECT_TRUE(restarted.accessToken().isEmpty());
    bool ok = false;
    restarted.ensureAccessToken([&](bool good, const QString&) { ok = good; });
    ASSERT_TRUE(waitUntil([&] { return ok; }));
}

TEST_F(SessionTest, StartFailureIsReportedAndEndsTheAttempt) {
    qputenv("TESK_CLOUD_BASE_URL", refusedBaseUrl().toUtf8());
    CloudAccountClient client;
    QSignalSpy failed(&client, &CloudAccountClient::loginError);
    client.startWechatLogin();
    ASSERT_TRUE(waitUntil([&] { return failed.size() == 1; }));
    EXPECT_FALSE(client.qrActive());
    EXPECT_TRUE(client.qrStatus().startsWith("获取微信二维码失败：")) << client.qrStatus().toStdString();
    EXPECT_EQ(failed.at(0).at(0).toString(), client.qrStatus());
}

// A code abandoned before it arrived (the dialog closed, or refreshed, while the code was still
// being fetched) is cancelled on the service once its token is known, so the phone can no longer
// confirm it; after a refresh only the newer code logs in.
TEST_F(SessionTest, ACodeAbandonedWhileLoadingIsCancelledOnArrival) {
    struct Case {
        const char* name;
        bool refreshed;
    };
    for (const Case& tc : {Case{"closed", false}, Case{"refreshed", true}}) {
        SCOPED_TRACE(tc.name);
        CloudAccountClient client;
        const auto cancelsBefore = cloud_->recordedRequests("/wechat/cancel").size();
        client.startWechatLogin();
        if (tc.refreshed)
            client.startWechatLogin();
        else
            client.cancelWechatLogin();
        // The service may take the two starts of a refresh in either order: the code the
        // client shows is the one of its second start, whichever was announced first.
        QStringList codes{cloud_->waitForPendingLogin()};
        if (tc.refreshed) codes << cloud_->waitForPendingLogin();
        ASSERT_FALSE(codes.contains(QString()));
        ASSERT_TRUE(waitUntil(
            [&] { return cloud_->recordedRequests("/wechat/cancel").size() == cancelsBefore + 1; }));
        // The service notes a request before it handles it, and another of its threads may
        // answer the test's scan first: wait until the cancel shows on the codes themselves.
        if (!tc.refreshed) {
            EXPECT_TRUE(waitUntil([&] { return !cloud_->scanOnly(codes[0]); }))
                << "the abandoned code stays open";
            EXPECT_FALSE(client.qrActive());
            EXPECT_TRUE(client.qrImage().isEmpty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !client.qrImage().isEmpty(); }));
        bool firstLive = true;
        bool secondLive = true;
        ASSERT_TRUE(waitUntil([&] {
            firstLive = cloud_->scanOnly(codes[0]);
            secondLive = cloud_->scanOnly(codes[1]);
            return firstLive != secondLive;
        })) << "exactly one of the two codes stays open";
        ASSERT_TRUE(cloud_->approve(firstLive ? codes[0] : codes[1], "refresher"));
        ASSERT_TRUE(waitUntil([&] { return client.isLoggedIn(); }));
        client.logout();
    }
}

TEST_F(SessionTest, CancelWhenIdleChangesNothing) {
    CloudAccountClient client;
    QSignalSpy qr(&client, &CloudAccountClient::qrStateChanged);
    client.cancelWechatLogin();
    EXPECT_EQ(qr.size(), 0);
}

TEST_F(SessionTest, CancelledAttemptIgnoresItsLateReplies) {
    CloudAccountClient client;
    QSignalSpy failed(&client, &CloudAccountClient::loginError);
    client.startWechatLogin();
    client.cancelWechatLogin();
    EXPECT_FALSE(client.qrActive());
    // The start reply still arrives; it must not revive the attempt.
    ASSERT_FALSE(cloud_->waitForPendingLogin().isEmpty());
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return cloud_->recordedRequests("/wechat/start").size() == 1; }));
    QSignalSpy qr(&client, &CloudAccountClient::qrStateChanged);
    client.startWechatLogin(); // a new attempt works as usual
    ASSERT_TRUE(waitUntil([&] { return !client.qrImage().isEmpty(); }));
    EXPECT_EQ(failed.size(), 0);
}

TEST_F(SessionTest, PlainTokenOfAnOlderBuildIsRewrittenProtected) {
    const auto l = cloud_->login("bob");
    ASSERT_TRUE(l.ok);
    writeSessionFile(QJsonDocument(QJsonObject{{"refreshToken", l.refreshToken},
                                               {"userId", l.userId},
                                               {"displayName", "Bob"},
                                               {"balanceMilliYuan", 1234}})
                         .toJson());
    CloudAccountClient client;
    EXPECT_TRUE(client.isLoggedIn());
    EXPECT_EQ(client.refreshToken(), l.refreshToken);
    EXPECT_EQ(client.balanceMilliYuan(), 1234);
    EXPECT_FALSE(readSessionFile().contains(l.refreshToken.toUtf8()));
    EXPECT_TRUE(storedSession().value("refreshToken").toString().startsWith("dpapi:"));
    bool ok = false;
    client.ensureAccessToken([&](bool good, const QString&) { ok = good; });
    ASSERT_TRUE(waitUntil([&] { return ok; }));
}

TEST_F(SessionTest, TokenThatCannotBeOpenedLeavesTheUserSignedOut) {
    for (const char* stored : {"dpapi:!!!", "dpapi:AAAA", "dpapi:"}) {
        writeSessionFile(
            QJsonDocument(QJsonObject{{"refreshToken", stored}, {"userId", "u-9"}, {"displayName", "D"}})
                .toJson());
        CloudAccountClient client;
        EXPECT_FALSE(client.isLoggedIn()) << stored;
        EXPECT_EQ(client.userId(), "u-9");
        EXPECT_EQ(client.displayName(), "D");
    }
    writeSessionFile("not json");
    CloudAccountClient broken;
    EXPECT_FALSE(broken.isLoggedIn());
}

// A session file that cannot be read held a login all the same: it is moved aside where it can
// still be read back, and the start tells the designer to sign in again. A missing or empty
// file is simply no login.
TEST_F(SessionTest, ADamagedSessionFileIsSetAsideAndTheDesignerIsToldToSignInAgain) {
    const struct {
        const char* name;
        QByteArray content;
        bool damaged;
    } cases[] = {
        {"cut off", R"({"refreshToken": "dpapi:AAAA", "userId": "u-1)", true},
        {"not JSON", "cloud session", true},
        {"an array", R"([{"userId": "u-1"}])", true},
        {"null", "null", true},
        {"binary", QByteArray("\x00\xff\xfe\x01", 4), true},
        {"empty", "", false},
        {"blank", " \n\t ", false},
    };
    const QDir folder(dataPath({}));
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        for (const QString& kept : folder.entryList({"cloud_session.corrupt-*"}, QDir::Files))
            QFile::remove(folder.absoluteFilePath(kept));
        writeSessionFile(tc.content);
        CloudAccountClient client;
        EXPECT_FALSE(client.isLoggedIn());
        const QStringList kept = folder.entryList({"cloud_session.corrupt-*.json"}, QDir::Files);
        if (!tc.damaged) {
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_EQ(client.startNotice(), QString());
            continue;
        }
        ASSERT_EQ(kept.size(), 1);
        EXPECT_FALSE(QFile::exists(sessionPath()));
        QFile aside(folder.absoluteFilePath(kept.first()));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), tc.content);
        EXPECT_TRUE(client.startNotice().contains("已损坏")) << client.startNotice().toStdString();
        EXPECT_TRUE(client.startNotice().contains(kept.first())) << client.startNotice().toStdString();
        EXPECT_TRUE(client.startNotice().endsWith("请重新微信扫码登录岚舟账号"));
    }

    // One this account may not read is told apart from a damaged one.
    const tesk::testing::PermissionChecksEnforced checks;
    writeSessionFile(R"({"refreshToken": "", "userId": "u-1"})");
    ASSERT_EQ(::chmod(QFile::encodeName(sessionPath()).constData(), 0), 0);
    CloudAccountClient client;
    EXPECT_FALSE(client.isLoggedIn());
    EXPECT_TRUE(client.startNotice().contains("无法打开")) << client.startNotice().toStdString();
    EXPECT_FALSE(QFile::exists(sessionPath()));
}

// A key refused by one save (the protection fails) must not sign the designer out at the next
// start: the file keeps the protected copy it held, never the token in the clear, and the
// designer is told once however many saves follow.
TEST_F(SessionTest, AProtectionThatFailsAtALaterSaveKeepsTheStoredLogin) {
    auto client = signedInClient("mira");
    const QString storedBefore = storedSession().value("refreshToken").toString();
    ASSERT_TRUE(storedBefore.startsWith("dpapi:"));
    QSignalSpy notices(client.get(), &CloudAccountClient::sessionNotice);
    const QByteArray key = QFile::encodeName(configPath("TESK/session.key"));
    ASSERT_EQ(::chmod(key.constData(), 0644), 0);
    client->setBalanceMilliYuan(1234);
    client->setBalanceMilliYuan(4321);
    ASSERT_EQ(::chmod(key.constData(), 0600), 0);
    EXPECT_EQ(storedSession().value("refreshToken").toString(), storedBefore);
    EXPECT_EQ(storedSession().value("balanceMilliYuan").toInt(), 4321);
    EXPECT_FALSE(readSessionFile().contains(client->refreshToken().toUtf8()));
    EXPECT_TRUE(client->sessionTokenProtected());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).at(0).toString().contains("登录凭据无法为当前用户加密"));

    CloudAccountClient restarted;
    EXPECT_TRUE(restarted.isLoggedIn());
    EXPECT_EQ(restarted.refreshToken(), client->refreshToken());
    EXPECT_EQ(restarted.balanceMilliYuan(), 4321);
}

// A token an older build stored in the clear that cannot be protected now leaves the file (no
// secret in the clear), and the start says this run is the login's last.
TEST_F(SessionTest, AClearTokenThatCannotBeProtectedIsRemovedAndTheDesignerTold) {
    const auto l = cloud_->login("bob");
    ASSERT_TRUE(l.ok);
    QDir().mkpath(configPath("TESK"));
    QFile key(configPath("TESK/session.key"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write(QByteArray(32, 'k'));
    key.close();
    ASSERT_EQ(::chmod(QFile::encodeName(key.fileName()).constData(), 0644), 0);
    writeSessionFile(
        QJsonDocument(QJsonObject{{"refreshToken", l.refreshToken}, {"userId", l.userId}}).toJson());
    CloudAccountClient client;
    EXPECT_TRUE(client.isLoggedIn());
    EXPECT_FALSE(readSessionFile().contains(l.refreshToken.toUtf8()));
    EXPECT_EQ(storedSession().value("refreshToken").toString(), "");
    EXPECT_TRUE(client.startNotice().contains("旧版本以明文保存的登录凭据无法为当前用户加密"))
        << client.startNotice().toStdString();
    EXPECT_TRUE(client.startNotice().contains("下次启动需要重新微信扫码登录"));
}

TEST_F(SessionTest, NumericUserIdIsNoLogin) {
    CloudAccountClient client;
    client.applyTokenResponse(QJsonObject{{"accessToken", "at-x"},
                                          {"refreshToken", "rt-x"},
                                          {"user", QJsonObject{{"id", 42}, {"displayName", "N"}}}});
    EXPECT_FALSE(client.isLoggedIn());
    QString message;
    client.ensureAccessToken([&](bool, const QString& m) { message = m; });
    EXPECT_EQ(message, "请先微信扫码登录岚舟账号");
}

class NumericLoginIdTest : public SessionTest {
protected:
    QStringList extraArgs() const override { return {"--qr-interval", "1", "--numeric-login-id"}; }
};

// Without a usable user id the login leaves no signed-in client behind, so it must not be
// announced as a success.
TEST_F(NumericLoginIdTest, QrLoginWithANumericUserIdIsALoginError) {
    CloudAccountClient client;
    QSignalSpy succeeded(&client, &CloudAccountClient::loginSucceeded);
    QSignalSpy failed(&client, &CloudAccountClient::loginError);
    QString refused; // the refresh token the refused login handed out, as the client held it
    QObject::connect(&client, &CloudAccountClient::authStateChanged, &client, [&] {
        if (refused.isEmpty()) refused = client.refreshToken();
    });
    client.startWechatLogin();
    ASSERT_TRUE(waitUntil([&] { return !client.qrImage().isEmpty(); }));
    const QString confirmUrl = cloud_->waitForPendingLogin();
    ASSERT_FALSE(confirmUrl.isEmpty());
    ASSERT_TRUE(cloud_->approve(confirmUrl, "hana", "设计师小花"));
    ASSERT_TRUE(waitUntil([&] { return failed.size() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), "登录失败：服务端返回的账号信息无效，请点击刷新重新扫码");
    EXPECT_EQ(client.qrStatus(), failed.at(0).at(0).toString());
    EXPECT_FALSE(client.qrActive());
    EXPECT_FALSE(client.pollTimerActive());
    EXPECT_FALSE(client.isLoggedIn());
    EXPECT_EQ(succeeded.size(), 0);
    EXPECT_TRUE(cloud_->recordedRequests("/api/products/tesk/me").isEmpty());
    // The refresh token of the refused login is not kept, in memory or in the session file.
    EXPECT_TRUE(client.refreshToken().isEmpty());
    EXPECT_TRUE(storedSession().value("refreshToken").toString().isEmpty())
        << readSessionFile().toStdString();
    CloudAccountClient next;
    EXPECT_TRUE(next.refreshToken().isEmpty());
    // Nor does it stay usable on the service: its session is ended as a logout ends it.
    ASSERT_FALSE(refused.isEmpty());
    ASSERT_TRUE(
        waitUntil([&] { return cloud_->recordedRequests("/api/platform/desktop/logout").size() == 1; }));
    EXPECT_EQ(postJson(cloud_->url("/api/platform/desktop/refresh"),
                       {{"client_id", "tesk-desktop"}, {"refresh_token", refused}})
                  .status,
              401);
}

// Signing in while another account is still signed in: the session held ends first, as a logout
// ends it, so the new account never shows a figure of the old one's and the old refresh token
// is no longer accepted by the service.
TEST_F(SessionTest, SigningInOverAnotherAccountEndsItsSessionFirst) {
    auto client = signedInClient("ivy");
    const Login ivy = login_;
    client->setBalanceMilliYuan(1234); // a figure of ivy's wallet that no reply reports
    ASSERT_EQ(client->balanceMilliYuan(), 1234);
    QList<std::pair<QString, int>> seen; // (user, balance) at every change of the login
    QObject::connect(client.get(), &CloudAccountClient::authStateChanged, client.get(),
                     [&] { seen.append({client->userId(), client->balanceMilliYuan()}); });
    QSignalSpy succeeded(client.get(), &CloudAccountClient::loginSucceeded);
    client->startWechatLogin();
    const QString confirmUrl = cloud_->waitForPendingLogin();
    ASSERT_FALSE(confirmUrl.isEmpty());
    ASSERT_TRUE(cloud_->approve(confirmUrl, "june", "设计师小君"));
    ASSERT_TRUE(waitUntil([&] { return succeeded.size() == 1; }));
    const QString june = client->userId();
    ASSERT_FALSE(june.isEmpty());
    ASSERT_NE(june, ivy.userId);
    EXPECT_EQ(client->displayName(), "设计师小君");
    for (const auto& [user, balance] : seen) {
        if (user == june) {
            EXPECT_NE(balance, 1234) << "ivy's balance shown as june's";
        }
    }
    ASSERT_TRUE(
        waitUntil([&] { return cloud_->recordedRequests("/api/platform/desktop/logout").size() == 1; }));
    EXPECT_EQ(postJson(cloud_->url("/api/platform/desktop/refresh"),
                       {{"client_id", "tesk-desktop"}, {"refresh_token", ivy.refreshToken}})
                  .status,
              401);
    // June's own login goes on.
    bool ok = false;
    client->fetchProfile([&](bool good, const QString&) { ok = good; });
    ASSERT_TRUE(waitUntil([&] { return ok; }));
    EXPECT_EQ(client->userId(), june);
}

TEST_F(SessionTest, SignedOutCallersAreAnsweredAtOnce) {
    CloudAccountClient client;
    int calls = 0;
    QString message;
    client.ensureAccessToken([&](bool ok, const QString& m) {
        ++calls;
        EXPECT_FALSE(ok);
        message = m;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(message, "请先微信扫码登录岚舟账号");
}

class ShortTokenTest : public SessionTest {
protected:
    QStringList extraArgs() const override { return {"--access-ttl", "60"}; }
};

TEST_F(ShortTokenTest, ShortLivedTokensAreRefreshedOnEveryUseAndConcurrentRefreshesBothSucceed) {
    auto client = signedInClient("carol");
    const QString firstRefresh = client->refreshToken();
    int ok = 0, failed = 0;
    QStringList tokens;
    for (int i = 0; i < 2; ++i)
        client->ensureAccessToken([&](bool good, const QString& token) {
            good ? ++ok : ++failed;
            tokens << token;
        });
    ASSERT_TRUE(waitUntil([&] { return ok + failed == 2; }));
    EXPECT_EQ(ok, 2) << tokens.join(" | ").toStdString();
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_NE(client->refreshToken(), firstRefresh); // rotated and kept
    EXPECT_EQ(cloud_->recordedRequests("/api/platform/desktop/refresh").size(), 2);

    // The rotated token is what is stored.
    CloudAccountClient restarted;
    EXPECT_EQ(restarted.refreshToken(), client->refreshToken());
}

// A sign-out (logout, or a 401 of another request) while a refresh is on its way: the rotated
// tokens that come back afterwards sign nobody in again and write no session file.
TEST_F(ShortTokenTest, ARefreshAnsweredAfterASignOutSignsNobodyIn) {
    auto client = signedInClient("hana");
    const auto asked = askForAccessToken(*client);
    auto& [calls, ok, message] = *asked;
    ASSERT_EQ(calls, 0); // the refresh is on its way
    client->clearSession();
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    ASSERT_TRUE(
        waitUntil([&] { return cloud_->recordedRequests("/api/platform/desktop/refresh").size() == 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "请先微信扫码登录岚舟账号");
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_TRUE(client->refreshToken().isEmpty());
    EXPECT_TRUE(client->accessToken().isEmpty());
    EXPECT_TRUE(client->userId().isEmpty());
    EXPECT_FALSE(QFile::exists(sessionPath()));
}

// A refresh of one account's session answered after another account signed in (the QR login
// over a login held ends that session and takes the new pair, as here): the late answer leaves
// the new account's tokens, file and login as they are, and tells its caller that the request
// belonged to the account before, not to sign in.
TEST_F(ShortTokenTest, ARefreshAnsweredAfterAnotherAccountSignedInLeavesThatAccountAlone) {
    const Login june = cloud_->login("june");
    ASSERT_TRUE(june.ok);
    auto client = signedInClient("hana");
    const auto asked = askForAccessToken(*client);
    auto& [calls, ok, message] = *asked;
    ASSERT_EQ(calls, 0); // hana's refresh is on its way
    client->logout();
    client->applyTokenResponse(june.reply);
    ASSERT_EQ(client->userId(), june.userId);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "已切换为另一个岚舟账号，本次请求未完成，请重试");
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(client->userId(), june.userId);
    EXPECT_EQ(client->refreshToken(), june.refreshToken);
    EXPECT_EQ(client->accessToken(), june.accessToken);
    EXPECT_EQ(CloudAccountClient().refreshToken(), june.refreshToken);
    // June's session goes on with her own pair.
    bool good = false;
    client->fetchProfile([&](bool g, const QString&) { good = g; });
    ASSERT_TRUE(waitUntil([&] { return good; }));
    EXPECT_EQ(client->userId(), june.userId);
}

// The same for the account's own requests: an answer to a request of a session that has since
// ended merges nothing into the signed-out state and writes no session file.
TEST_F(SessionTest, AccountAnswersAfterASignOutMergeNothing) {
    const struct {
        const char* name;
        std::function<void(CloudAccountClient&, CloudAccountClient::ResultCallback)> send;
    } cases[] = {
        {"profile", [](CloudAccountClient& c, auto done) { c.fetchProfile(std::move(done)); }},
        {"usage", [](CloudAccountClient& c, auto done) { c.fetchUsageStats(30, std::move(done)); }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto client = signedInClient("ivy");
        ASSERT_TRUE(QFile::exists(sessionPath()));
        int calls = 0;
        bool ok = true;
        tc.send(*client, [&](bool good, const QString&) {
            ++calls;
            ok = good;
        });
        ASSERT_EQ(calls, 0); // the request is on its way with a valid token
        client->logout();
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        EXPECT_FALSE(ok);
        EXPECT_FALSE(client->usageLoading());
        EXPECT_FALSE(client->isLoggedIn());
        EXPECT_TRUE(client->userId().isEmpty());
        EXPECT_TRUE(client->displayName().isEmpty());
        EXPECT_EQ(client->balanceMilliYuan(), 0);
        EXPECT_TRUE(client->recentLedger().isEmpty());
        EXPECT_FALSE(QFile::exists(sessionPath()));
    }
}

TEST_F(ShortTokenTest, RejectedRefreshSignsOut) {
    auto client = signedInClient("dave");
    revokeOnService();
    QSignalSpy auth(client.get(), &CloudAccountClient::authStateChanged);
    QSignalSpy wallet(client.get(), &CloudAccountClient::walletChanged);
    bool done = false;
    QString message;
    client->ensureAccessToken([&](bool good, const QString& m) {
        EXPECT_FALSE(good);
        message = m;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_FALSE(QFile::exists(sessionPath()));
    EXPECT_EQ(auth.size(), 1);
    EXPECT_EQ(wallet.size(), 1);
}

// A service that refuses every refresh with 403, or answers it without a token pair.
class RefreshAnswerTest : public SessionTest, public ::testing::WithParamInterface<const char*> {
protected:
    QStringList extraArgs() const override { return {"--access-ttl", "60", "--refresh-answer", GetParam()}; }
};

TEST_P(RefreshAnswerTest, ForbiddenSignsOutAndAnAnswerWithoutTokenKeepsTheSession) {
    const bool forbidden = QString::fromLatin1(GetParam()) == "forbidden";
    auto client = signedInClient("gina");
    const QString storedRefresh = client->refreshToken();
    QSignalSpy auth(client.get(), &CloudAccountClient::authStateChanged);
    QSignalSpy wallet(client.get(), &CloudAccountClient::walletChanged);
    int calls = 0;
    bool ok = true;
    QString message;
    client->fetchProfile([&](bool good, const QString& m) {
        ++calls;
        ok = good;
        message = m;
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(cloud_->recordedRequests("/api/products/tesk/me").size(), 0); // nothing sent without a token
    if (forbidden) {
        EXPECT_EQ(message, "此设备的登录已被停用，请重新微信扫码");
        EXPECT_FALSE(client->isLoggedIn());
        EXPECT_FALSE(QFile::exists(sessionPath()));
        EXPECT_EQ(auth.size(), 1);
        EXPECT_EQ(wallet.size(), 1);
    } else {
        EXPECT_EQ(message, "刷新登录令牌失败，请重新扫码");
        EXPECT_TRUE(client->isLoggedIn());
        EXPECT_EQ(client->refreshToken(), storedRefresh);
        EXPECT_TRUE(QFile::exists(sessionPath()));
        EXPECT_EQ(auth.size(), 0);
    }
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefreshAnswerTest, ::testing::Values("forbidden", "no-token"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "no-token" ? std::string("noToken")
                                                                          : std::string(info.param);
                         });

// A service whose refreshes hand out a new pair for an account named by a number.
class NumericRefreshIdTest : public SessionTest {
protected:
    QStringList extraArgs() const override {
        return {"--access-ttl", "60", "--refresh-answer", "numeric-id"};
    }
};

// Such a pair is no login: the caller gets no token, nothing of it stays here or on disk, and the
// session it belongs to is ended on the service.
TEST_F(NumericRefreshIdTest, ARefreshForAnAccountWithoutAUsableIdSignsOut) {
    auto client = signedInClient("kai");
    QString rotated; // the refresh token the answer handed out, as the client held it
    QObject::connect(client.get(), &CloudAccountClient::authStateChanged, client.get(), [&] {
        if (rotated.isEmpty()) rotated = client->refreshToken();
    });
    // The account's quiet wallet refresh may be what asked: the designer hears it all the same.
    QSignalSpy notices(client.get(), &CloudAccountClient::sessionNotice);
    const auto asked = askForAccessToken(*client);
    auto& [calls, ok, message] = *asked;
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "服务端返回的账号信息无效，请重新微信扫码");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), message);
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_TRUE(client->refreshToken().isEmpty());
    EXPECT_TRUE(client->accessToken().isEmpty());
    EXPECT_FALSE(QFile::exists(sessionPath()));
    ASSERT_FALSE(rotated.isEmpty());
    ASSERT_NE(rotated, login_.refreshToken);
    ASSERT_TRUE(
        waitUntil([&] { return cloud_->recordedRequests("/api/platform/desktop/logout").size() == 1; }));
    for (const QString& token : {rotated, login_.refreshToken})
        EXPECT_EQ(postJson(cloud_->url("/api/platform/desktop/refresh"),
                           {{"client_id", "tesk-desktop"}, {"refresh_token", token}})
                      .status,
                  401);
}

// A service whose replaced refresh tokens have no grace at all, so that the next refresh always
// comes after it.
class NoGraceTest : public SessionTest {
protected:
    QStringList extraArgs() const override { return {"--access-ttl", "60", "--refresh-grace", "0"}; }
};

// A refresh the service carried out but whose answer never came back (the connection dropped on
// the way): the client still holds the replaced token. Its next refresh keeps the designer signed
// in, however much later it comes.
TEST_F(NoGraceTest, ARefreshWhoseAnswerWasLostLeavesTheDesignerSignedIn) {
    auto client = signedInClient("lena");
    const auto lost = postJson(cloud_->url("/api/platform/desktop/refresh"),
                               {{"client_id", "tesk-desktop"}, {"refresh_token", client->refreshToken()}});
    ASSERT_EQ(lost.status, 200);
    const auto asked = askForAccessToken(*client);
    auto& [calls, ok, message] = *asked;
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_TRUE(ok) << message.toStdString();
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_TRUE(QFile::exists(sessionPath()));
    bool profiled = false;
    client->fetchProfile([&](bool good, const QString&) { profiled = good; });
    ASSERT_TRUE(waitUntil([&] { return profiled; }));
}

// A refresh that cannot reach the service ends no login: every authorised request reports it as
// a failed transfer with the refresh's Chinese text, not as "NOT_LOGGED_IN" with 401, which
// would send a designer who is still signed in to the QR login.
TEST_F(SessionTest, ARefreshThatCannotReachTheServiceIsAFailedTransferNotASignOut) {
    signedInClient("nora");
    qputenv("TESK_CLOUD_BASE_URL", refusedBaseUrl().toUtf8());
    CloudAccountClient offline; // the stored login, without an access token: every request refreshes
    ASSERT_TRUE(offline.isLoggedIn());
    struct Outcome {
        bool done = false;
        int httpStatus = -1;
        QString code, message;
    };
    const QJsonArray chat{QJsonObject{{"role", "user"}, {"content", "你好"}}};
    using Request = std::function<void(Outcome&)>;
    const std::pair<const char*, Request> requests[] = {
        {"image service",
         [&](Outcome& o) {
             offline.requestAuthedJson(
                 "POST", "/api/products/tesk/image/jobs", {}, 5000,
                 [&o](const SyncApiResponse& r) { o = {true, r.httpStatus, r.code, r.message}; });
         }},
        {"shelf sync",
         [&](Outcome& o) {
             offline.postSyncEndpoint(
                 "POST", "/api/products/tesk/sync/pull", {},
                 [&o](const SyncApiResponse& r) { o = {true, r.httpStatus, r.code, r.message}; });
         }},
        {"image download",
         [&](Outcome& o) {
             offline.downloadAuthedBinary("/api/products/tesk/image/assets/x", 10000,
                                          [&o](bool, int status, const QByteArray&, const QString&,
                                               const QString& message) { o = {true, status, {}, message}; });
         }},
        {"model call",
         [&](Outcome& o) {
             offline.postHostedAi(
                 "/api/products/tesk/ai/chat", chat, 64, 10000,
                 [&o](const HostedAiResponse& r) { o = {true, r.httpStatus, r.code, r.message}; });
         }},
        {"model stream",
         [&](Outcome& o) {
             HostedAiStreamCallbacks cb;
             cb.onComplete = [&o](const HostedAiStreamResult& r) {
                 o = {true, r.httpStatus, r.code, r.message};
             };
             offline.postHostedAiStream("/api/products/tesk/ai/agent-stream", chat, {}, 64, {}, 10000,
                                        std::move(cb));
         }},
    };
    for (const auto& [name, send] : requests) {
        SCOPED_TRACE(name);
        Outcome o;
        send(o);
        ASSERT_TRUE(waitUntil([&] { return o.done; }));
        EXPECT_EQ(o.httpStatus, 0);
        EXPECT_NE(o.code, "NOT_LOGGED_IN");
        EXPECT_TRUE(o.message.startsWith("连接岚舟云服务失败：")) << o.message.toStdString();
        EXPECT_TRUE(offline.isLoggedIn());
    }
    EXPECT_TRUE(QFile::exists(sessionPath()));
}

// A 401 for the token the client holds now ends the session at once: it is not sent again.
TEST_F(SessionTest, UnauthorizedReplyMidSessionSignsOut) {
    auto client = signedInClient("erin");
    ASSERT_TRUE(QFile::exists(sessionPath()));
    const qsizetype sentBefore = cloud_->recordedRequests("/api/products/tesk/me").size();
    revokeOnService();
    bool done = false, ok = true;
    client->fetchProfile([&](bool good, const QString&) {
        ok = good;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_FALSE(QFile::exists(sessionPath()));
    EXPECT_EQ(client->balanceMilliYuan(), 0);
    EXPECT_EQ(cloud_->recordedRequests("/api/products/tesk/me").size(), sentBefore + 1);
}

// A request sent with the access token of before while the client's own refresh rotated the
// pair: the service refuses that token once the pair is rotated, yet the session lives on. The
// request goes once more with the new token, the designer stays signed in and the rotated token
// stays stored. A session ended on the service meanwhile still signs out, after that one resend.
TEST_F(SessionTest, ARequestOvertakenByARefreshGoesOnWithTheNewToken) {
    struct Outcome {
        bool done = false;
        bool ok = false;
        int httpStatus = -1;
    };
    const QJsonArray chat{QJsonObject{{"role", "user"}, {"content", "你好"}}};
    using Request = std::function<void(CloudAccountClient&, Outcome&)>;
    const struct {
        const char* name;
        const char* path;
        Request send;
    } requests[] = {
        {"profile", "/api/products/tesk/me",
         [](CloudAccountClient& c, Outcome& o) {
             c.fetchProfile([&o](bool ok, const QString&) { o = {true, ok, 0}; });
         }},
        {"usage", "/api/products/tesk/usage/daily",
         [](CloudAccountClient& c, Outcome& o) {
             c.fetchUsageStats(30, [&o](bool ok, const QString&) { o = {true, ok, 0}; });
         }},
        {"referral bind", "/api/products/tesk/referral/bind",
         [](CloudAccountClient& c, Outcome& o) {
             // No such code: answered by the service, not refused as signed out.
             c.bindInviteCode("ZZ99",
                              [&o](bool, const QString& m) { o = {true, !m.contains("登录已失效"), 0}; });
         }},
        {"image JSON", "/api/products/tesk/image/jobs/job-none",
         [](CloudAccountClient& c, Outcome& o) {
             c.requestAuthedJson(
                 "GET", "/api/products/tesk/image/jobs/job-none", {}, 10000,
                 [&o](const SyncApiResponse& r) { o = {true, r.httpStatus == 404, r.httpStatus}; });
         }},
        {"image download", "/api/products/tesk/image/assets/asset-none",
         [](CloudAccountClient& c, Outcome& o) {
             c.downloadAuthedBinary("/api/products/tesk/image/assets/asset-none", 10000,
                                    [&o](bool, int status, const QByteArray&, const QString&,
                                         const QString&) { o = {true, status == 404, status}; });
         }},
        {"web hand-off", "/api/platform/desktop/web-handoff",
         [this](CloudAccountClient& c, Outcome& o) {
             const QString plain = cloud_->baseUrl() + "/account";
             c.createWebHandoffUrl("/account",
                                   [&o, plain](const QString& url) { o = {true, url != plain, 0}; });
         }},
        {"shelf sync", "/api/products/tesk/sync/pull",
         [](CloudAccountClient& c, Outcome& o) {
             c.postSyncEndpoint("POST", "/api/products/tesk/sync/pull", {},
                                [&o](const SyncApiResponse& r) { o = {true, r.ok, r.httpStatus}; });
         }},
        {"model call", "/api/products/tesk/ai/chat",
         [&chat](CloudAccountClient& c, Outcome& o) {
             c.postHostedAi("/api/products/tesk/ai/chat", chat, 64, 10000,
                            [&o](const HostedAiResponse& r) { o = {true, r.ok, r.httpStatus}; });
         }},
        {"model stream", "/api/products/tesk/ai/agent-stream",
         [&chat](CloudAccountClient& c, Outcome& o) {
             HostedAiStreamCallbacks cb;
             cb.onComplete = [&o](const HostedAiStreamResult& r) { o = {true, r.ok, r.httpStatus}; };
             c.postHostedAiStream("/api/products/tesk/ai/agent-stream", chat, {}, 64, {}, 10000,
                                  std::move(cb));
         }},
    };
    for (const bool endedMeanwhile : {false, true}) {
        for (const auto& tc : requests) {
            SCOPED_TRACE(std::string(tc.name) + (endedMeanwhile ? ", session ended" : ""));
            auto client = signedInClient("olga");
            const qsizetype sentBefore = cloud_->recordedRequests(tc.path).size();
            // The refresh reaches the service first and rotates the pair ...
            const auto rotated =
                postJson(cloud_->url("/api/platform/desktop/refresh"),
                         {{"client_id", "tesk-desktop"}, {"refresh_token", client->refreshToken()}});
            ASSERT_EQ(rotated.status, 200);
            if (endedMeanwhile) {
                const auto out = postJson(cloud_->url("/api/platform/desktop/logout"),
                                          {{"client_id", "tesk-desktop"},
                                           {"refresh_token", rotated.json.value("refreshToken").toString()}});
                ASSERT_EQ(out.status, 200);
            }
            // ... the request leaves with the token of before, and the refresh's answer is taken
            // before the request's.
            Outcome o;
            tc.send(*client, o);
            ASSERT_FALSE(o.done);
            client->applyTokenResponse(rotated.json);
            ASSERT_TRUE(waitUntil([&] { return o.done; }));
            // Sent once more, never again.
            EXPECT_EQ(cloud_->recordedRequests(tc.path).size(), sentBefore + 2);
            if (endedMeanwhile) {
                EXPECT_FALSE(o.ok);
                EXPECT_FALSE(client->isLoggedIn());
                EXPECT_FALSE(QFile::exists(sessionPath()));
                continue;
            }
            EXPECT_TRUE(o.ok);
            EXPECT_NE(o.httpStatus, 401);
            EXPECT_TRUE(client->isLoggedIn());
            EXPECT_EQ(client->accessToken(), rotated.json.value("accessToken").toString());
            EXPECT_EQ(CloudAccountClient().refreshToken(), rotated.json.value("refreshToken").toString());
        }
    }
}

// A request refused before the answer of the client's own refresh that the service took first
// (the two crossed on the way): the refresh brings the new pair, so the request waits for it and
// goes once more with the new token; the designer stays signed in.
TEST_F(SessionTest, ARefusalThatOvertakesTheClientsOwnRefreshWaitsForItsAnswer) {
    Relay relay(cloud_->baseUrl());
    qputenv("TESK_CLOUD_BASE_URL", relay.baseUrl().toUtf8());
    auto client = signedInClient("pia");
    bool refreshed = false, done = false, ok = false;
    const auto rotated = refuseARequestDuringARefresh(
        relay, *client, [&](bool good, const QString&) { refreshed = good; },
        [&](bool good, const QString&) {
            ok = good;
            done = true;
        });
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(done);
    relay.release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(refreshed);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(client->accessToken(), rotated.json.value("accessToken").toString());
    EXPECT_EQ(relay.answersTo("/api/products/tesk/me"), 2);
    EXPECT_EQ(CloudAccountClient().refreshToken(), rotated.json.value("refreshToken").toString());
}

// The refresh a refused request waits for fails on the way (here a gateway answers for the
// service; a lost answer or a time-out end the same): the session lives on at the service, so the request
// does not go once more with the token it was refused, which would sign the designer out. It goes with the
// pair a new refresh brings.
TEST_F(SessionTest, ARefusalWhoseRefreshFailsOnTheWayGoesWithTheNextRefreshsToken) {
    Relay relay(cloud_->baseUrl());
    qputenv("TESK_CLOUD_BASE_URL", relay.baseUrl().toUtf8());
    auto client = signedInClient("pia");
    bool refreshed = true, done = false, ok = false;
    const auto rotated = refuseARequestDuringARefresh(
        relay, *client, [&](bool good, const QString&) { refreshed = good; },
        [&](bool good, const QString&) {
            ok = good;
            done = true;
        });
    ASSERT_FALSE(HasFailure());
    relay.fail();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(refreshed);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(client->accessToken(), rotated.json.value("accessToken").toString());
    EXPECT_EQ(relay.answersTo("/api/products/tesk/me"), 2);
}

// A request waiting for the refresh of the session it was refused in, when that session ends and
// another account signs in before the wait is over: it is answered as a request of the account
// before, never sent with the new account's token (a model call would be charged to it).
TEST_F(SessionTest, ARequestWaitingForARefreshIsNeverSentForTheAccountSignedInSince) {
    const Login june = cloud_->login("june");
    ASSERT_TRUE(june.ok);
    Relay relay(cloud_->baseUrl());
    qputenv("TESK_CLOUD_BASE_URL", relay.baseUrl().toUtf8());
    auto client = signedInClient("pia");
    bool done = false, ok = true;
    QString message;
    // The switch comes as the refresh's answer is taken, before the waiting request goes on.
    refuseARequestDuringARefresh(
        relay, *client,
        [&](bool, const QString&) {
            client->logout();
            client->applyTokenResponse(june.reply);
        },
        [&](bool good, const QString& m) {
            ok = good;
            message = m;
            done = true;
        });
    ASSERT_FALSE(HasFailure());
    relay.release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "已切换为另一个岚舟账号，本次请求未完成，请重试");
    EXPECT_EQ(relay.answersTo("/api/products/tesk/me"), 1);
    EXPECT_EQ(client->userId(), june.userId);
    EXPECT_EQ(client->displayName(), june.reply.value("user").toObject().value("displayName").toString());
}

TEST_F(SessionTest, UnreachableServiceKeepsTheSession) {
    const auto l = cloud_->login("frank");
    writeSessionFile(
        QJsonDocument(QJsonObject{{"refreshToken", l.refreshToken}, {"userId", l.userId}}).toJson());
    qputenv("TESK_CLOUD_BASE_URL", refusedBaseUrl().toUtf8());
    CloudAccountClient client;
    bool done = false;
    QString message;
    client.ensureAccessToken([&](bool good, const QString& m) {
        EXPECT_FALSE(good);
        message = m;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(message.startsWith("连接岚舟云服务失败：")) << message.toStdString();
    EXPECT_TRUE(client.isLoggedIn());
    EXPECT_TRUE(QFile::exists(sessionPath()));
}

TEST_F(SessionTest, LogoutSignsOutAtOnceAndEndsTheSessionOnTheService) {
    auto client = signedInClient("gina");
    QSignalSpy auth(client.get(), &CloudAccountClient::authStateChanged);
    QSignalSpy wallet(client.get(), &CloudAccountClient::walletChanged);
    client->logout();
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_FALSE(QFile::exists(sessionPath()));
    EXPECT_EQ(auth.size(), 1);
    EXPECT_EQ(wallet.size(), 1);
    ASSERT_TRUE(
        waitUntil([&] { return cloud_->recordedRequests("/api/platform/desktop/logout").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        return postJson(cloud_->url("/api/platform/desktop/refresh"),
                        {{"client_id", "tesk-desktop"}, {"refresh_token", login_.refreshToken}})
                   .status == 401;
    }));
    // Signed out already: the state is reset again, nothing is sent.
    client->logout();
    EXPECT_EQ(auth.size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(cloud_->recordedRequests("/api/platform/desktop/logout").size(), 1);
}

TEST_F(SessionTest, WebHandoffGivesASignedInLinkOrThePlainUrl) {
    CloudAccountClient signedOut;
    QString plain;
    signedOut.createWebHandoffUrl("tesk/pricing", [&](const QString& url) { plain = url; });
    EXPECT_EQ(plain, cloud_->baseUrl() + "/tesk/pricing");

    auto client = signedInClient("hana");
    QString url;
    client->createWebHandoffUrl("/account?product=tesk", [&](const QString& u) { url = u; });
    ASSERT_TRUE(waitUntil([&] { return !url.isEmpty(); }));
    EXPECT_TRUE(url.startsWith(cloud_->baseUrl())) << url.toStdString();
    EXPECT_NE(url, cloud_->baseUrl() + "/account?product=tesk");
    const auto sent = cloud_->recordedRequests("/api/platform/desktop/web-handoff");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).value("body").toObject().value("target").toString(), "/account?product=tesk");

    // A revoked login: 401, signed out, and the plain URL.
    revokeOnService();
    url.clear();
    client->createWebHandoffUrl("/tesk/pricing", [&](const QString& u) { url = u; });
    ASSERT_TRUE(waitUntil([&] { return !url.isEmpty(); }));
    EXPECT_EQ(url, cloud_->baseUrl() + "/tesk/pricing");
    EXPECT_FALSE(client->isLoggedIn());
}

// A poll answered by a page of the network's own (status 200, no answer of the service) leaves
// the attempt running: the code confirmed after it still signs the designer in.
TEST_F(SessionTest, APollAnsweredByAnotherPageKeepsTheAttemptRunning) {
    Relay relay(cloud_->baseUrl());
    qputenv("TESK_CLOUD_BASE_URL", relay.baseUrl().toUtf8());
    CloudAccountClient client;
    QSignalSpy succeeded(&client, &CloudAccountClient::loginSucceeded);
    QSignalSpy failed(&client, &CloudAccountClient::loginError);
    client.startWechatLogin();
    ASSERT_TRUE(waitUntil([&] { return !client.qrImage().isEmpty(); }));
    const QString confirmUrl = cloud_->waitForPendingLogin();
    ASSERT_FALSE(confirmUrl.isEmpty());

    relay.answerWithPage();
    ASSERT_TRUE(waitUntil([&] { return relay.pagesGiven() > 0; }));
    relay.passOn();
    ASSERT_TRUE(cloud_->approve(confirmUrl, "kai", "设计师小凯"));
    ASSERT_TRUE(waitUntil([&] { return succeeded.size() == 1; })) << client.qrStatus().toStdString();
    EXPECT_EQ(failed.size(), 0);
    EXPECT_EQ(client.qrStatus(), "登录成功");
    EXPECT_TRUE(client.isLoggedIn());
    EXPECT_EQ(client.displayName(), "设计师小凯");
}

class ExpiringQrTest : public SessionTest {
protected:
    QStringList extraArgs() const override { return {"--qr-interval", "0", "--qr-ttl", "1"}; }
};

TEST_F(ExpiringQrTest, ExpiryEndsTheAttemptSilentlyAndAZeroIntervalPollsEverySecond) {
    CloudAccountClient client;
    QSignalSpy failed(&client, &CloudAccountClient::loginError);
    client.startWechatLogin();
    ASSERT_TRUE(waitUntil([&] { return client.pollTimerActive(); }));
    EXPECT_EQ(client.pollIntervalMs(), 1000);
    ASSERT_TRUE(waitUntil([&] { return !client.qrActive(); }));
    EXPECT_EQ(client.qrStatus(), "二维码已过期，请点击刷新重新扫码");
    EXPECT_TRUE(client.qrImage().isEmpty());
    EXPECT_FALSE(client.pollTimerActive());
    EXPECT_EQ(failed.size(), 0);
    EXPECT_FALSE(client.isLoggedIn());
}

class SlowQrTest : public SessionTest {
protected:
    QStringList extraArgs() const override { return {"--qr-interval", "10"}; }
};

TEST_F(SlowQrTest, LongIntervalsAreCutToFiveSeconds) {
    CloudAccountClient client;
    client.startWechatLogin();
    ASSERT_TRUE(waitUntil([&] { return client.pollTimerActive(); }));
    EXPECT_EQ(client.pollIntervalMs(), 5000);
    client.cancelWechatLogin();
    EXPECT_FALSE(client.pollTimerActive());
    ASSERT_TRUE(waitUntil([&] { return cloud_->recordedRequests("/wechat/cancel").size() == 1; }));
}

} // namespace
} // namespace tesk::desktop::testing
