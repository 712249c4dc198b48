// The account state against the real service (profile, usage and referral merges, the local
// bookkeeping of a paid call) and the merge rules on their own (recharge level, referral,
// usage window).

#include "CloudTestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimeZone>
#include <QUrlQuery>

namespace tesk::desktop::testing {
namespace {

// The helpers turn the client's callback calls into blocking ones: each waits until the callback
// has run, then returns its verdict. A callback that does not come in time is recorded as a test
// failure, and the helper returns its initial value.
class AccountStateTest : public CloudServiceTest {
protected:
    QByteArray script() const override {
        // With no rules in the script, the model calls of these tests get the fallback: a fixed
        // reply with fixed token counts, 1000 in and 500 out.
        return R"({"rules": [], "fallback": {"json": {"mode": "chat", "reply": "好"}, "usage": {"promptTokens": 1000, "completionTokens": 500}}})";
    }

    bool fetch(CloudAccountClient& c, QString* message = nullptr) {
        bool done = false, ok = false;
        c.fetchProfile([&](bool good, const QString& m) {
            ok = good;
            if (message) *message = m;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return ok;
    }
    // Passes the number of days on as given; bringing it into range is the client's work, which
    // UsageDaysAreClamped relies on.
    bool usage(CloudAccountClient& c, int days, QString* message = nullptr) {
        bool done = false, ok = false;
        c.fetchUsageStats(days, [&](bool good, const QString& m) {
            ok = good;
            if (message) *message = m;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return ok;
    }
    bool bind(CloudAccountClient& c, const QString& code, QString* message) {
        bool done = false, ok = false;
        c.bindInviteCode(code, [&](bool good, const QString& m) {
            ok = good;
            *message = m;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return ok;
    }
    HostedAiResponse paidCall(CloudAccountClient& c) {
        HostedAiResponse out;
        bool done = false;
        c.postHostedAi("/api/products/tesk/ai/chat",
                       QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好"}}}, 512, 10000,
                       [&](const HostedAiResponse& r) {
                           out = r;
                           done = true;
                       });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return out;
    }
};

TEST_F(AccountStateTest, ProfileMergesWalletLevelReferralAndUsage) {
    auto client = signedInClient("ivy");
    // The spies are made after the sign-in, so the single signal each expects belongs to the
    // profile fetch.
    QSignalSpy auth(client.get(), &CloudAccountClient::authStateChanged);
    QSignalSpy wallet(client.get(), &CloudAccountClient::walletChanged);
    QString notice;
    ASSERT_TRUE(fetch(*client, &notice));
    EXPECT_EQ(auth.size(), 1);
    EXPECT_EQ(wallet.size(), 1);
    // Balances are counted in thousandths of a yuan: 2000 is the ¥2.00 of the notices below.
    EXPECT_EQ(client->balanceMilliYuan(), 2000);
    // Either text is accepted for the first fetch: the welcome with the gift or the plain summary.
    // The second fetch below must give the plain one.
    EXPECT_TRUE(notice == "欢迎使用岚舟胶囊！已赠送 ¥2.00 体验算力金（当前余额 ¥2.00）" ||
                notice == "已登录：" + client->displayName() + " · 余额 ¥2.00")
        << notice.toStdString();
    EXPECT_EQ(client->rechargeLevel().label, "V0");
    EXPECT_EQ(client->rechargeLevel().title, "未充值");
    EXPECT_FALSE(client->inviteCode().isEmpty());
    EXPECT_FALSE(client->inviteLink().isEmpty());
    EXPECT_TRUE(client->imageGenEnabled()); // the service prices its pictures
    EXPECT_EQ(client->hostedModel(), "tesk-script");
    // The window has a row for each of 30 days even when nothing was spent, oldest first, so the
    // last row is today.
    ASSERT_EQ(client->dailyUsage().size(), 30);
    EXPECT_EQ(client->dailyUsage().last().toMap().value("date").toString(),
              QDate::currentDate().toString("yyyy-MM-dd"));

    // The second fetch carries the plain signed-in summary.
    ASSERT_TRUE(fetch(*client, &notice));
    EXPECT_EQ(notice, "已登录：" + client->displayName() + " · 余额 ¥2.00");

    // Sent with the time zone of this machine.
    const auto sent = cloud_->recordedRequests("/api/products/tesk/me");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().value("query").toString().contains(
                  QStringLiteral("tzOffsetMinutes=%1").arg(utcOffsetMinutes())),
              true)
        << QJsonDocument(sent.last()).toJson().toStdString();

    // Stored with the session and read back at start.
    CloudAccountClient restarted;
    // Checked right after construction, before any reply could be processed, so these figures can
    // only come from the stored session.
    EXPECT_EQ(restarted.balanceMilliYuan(), 2000);
    EXPECT_EQ(restarted.inviteCode(), client->inviteCode());
    EXPECT_EQ(restarted.dailyUsage().size(), 30);
}

// A paid call is booked twice over time: at once by the client from the cost in the reply, later
// by the service's own figures. The second must take the place of the first, not add to it.
TEST_F(AccountStateTest, PaidCallIsBookedLocallyThenUsageReplyReplacesIt) {
    auto client = signedInClient("jack");
    ASSERT_TRUE(fetch(*client));
    const int before = client->balanceMilliYuan();
    const HostedAiResponse r = paidCall(*client);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_GT(r.costMilliYuan, 0);
    // No profile is fetched after the call, so the lower balance is the client's own doing.
    EXPECT_EQ(client->balanceMilliYuan(), before - r.costMilliYuan);
    EXPECT_EQ(client->todaySpendMilliYuan(), r.costMilliYuan);
    ASSERT_FALSE(client->recentLedger().isEmpty());
    const QVariantMap local = client->recentLedger().first().toMap();
    // The "local-" prefix marks an entry the client made itself; at the end of this test the
    // newest entry no longer has it.
    EXPECT_TRUE(local.value("id").toString().startsWith("local-"));
    EXPECT_EQ(local.value("deltaMilliYuan").toInt(), -r.costMilliYuan);
    EXPECT_EQ(local.value("reason").toString(), "岚舟胶囊 AI 对话与胶囊改写");
    EXPECT_FALSE(client->canBind());

    // Made just before the request so that it counts two changes: loading begins and loading ends.
    QSignalSpy loading(client.get(), &CloudAccountClient::usageLoadingChanged);
    ASSERT_TRUE(usage(*client, 30));
    EXPECT_FALSE(client->usageLoading());
    EXPECT_EQ(loading.size(), 2);
    // Still the cost of one call. Had the reply been added to the local entry, this would be twice
    // as much.
    EXPECT_EQ(client->todaySpendMilliYuan(), r.costMilliYuan);
    const QVariantMap today = client->dailyUsage().last().toMap();
    EXPECT_EQ(today.value("requestCount").toInt(), 1);
    EXPECT_EQ(today.value("costMilliYuan").toInt(), r.costMilliYuan);
    EXPECT_FALSE(client->recentLedger().first().toMap().value("id").toString().startsWith("local-"));
}

// An answer that is not the service's JSON fails with a text that says what to do, and the
// wallet, ledger and usage already held stay, on screen and in the stored session.
TEST_F(AccountStateTest, AnAnswerThatIsNoJsonFailsAndKeepsTheAccountFigures) {
    // The relay passes requests on to the real service until it is told to answer with a page. The
    // address is set before the client is made, so that the sign-in state, the paid call and the
    // failing requests all use it.
    Relay relay(cloud_->baseUrl());
    qputenv("TESK_CLOUD_BASE_URL", relay.baseUrl().toUtf8());
    auto client = signedInClient("nora");
    ASSERT_TRUE(fetch(*client));
    ASSERT_TRUE(paidCall(*client).ok);
    ASSERT_TRUE(usage(*client, 30));
    // Taken after a paid call and a usage reply, so there are real figures that a bad answer could
    // wipe out.
    const int balance = client->balanceMilliYuan();
    const QVariantList ledger = client->recentLedger();
    const QVariantList days = client->dailyUsage();
    ASSERT_FALSE(ledger.isEmpty());
    relay.answerWithPage();

    struct Case {
        const char* request;
        bool usageRequest;
        QString message;
    };
    // The two requests share the explanation and differ in the prefix that names what failed.
    const Case cases[] = {
        {"profile", false, "拉取账号余额失败：云服务返回了无法解析的数据，请检查网络后点击刷新重试"},
        {"usage", true, "拉取用量统计失败：云服务返回了无法解析的数据，请检查网络后点击刷新重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        QString message;
        EXPECT_FALSE(c.usageRequest ? usage(*client, 30, &message) : fetch(*client, &message));
        EXPECT_EQ(message, c.message);
        // A failure has to end the loading state too, or the display would stay busy.
        EXPECT_FALSE(client->usageLoading());
        EXPECT_TRUE(client->isLoggedIn());
        EXPECT_EQ(client->balanceMilliYuan(), balance);
        EXPECT_EQ(client->recentLedger(), ledger);
        EXPECT_EQ(client->dailyUsage(), days);
    }
    // Reads the session file anew, which shows that the failed requests did not store an emptied
    // ledger either.
    CloudAccountClient restarted;
    EXPECT_EQ(restarted.recentLedger(), ledger);
}

// Three days are raised to 7 and 365 are lowered to 90. The helper waits for each reply, so the
// recorded requests stand in the order sent.
TEST_F(AccountStateTest, UsageDaysAreClamped) {
    auto client = signedInClient("kim");
    ASSERT_TRUE(usage(*client, 3));
    ASSERT_TRUE(usage(*client, 365));
    const auto sent = cloud_->recordedRequests("/api/products/tesk/usage/daily");
    ASSERT_EQ(sent.size(), 2);
    const QString q0 = sent.at(0).value("query").toString(), q1 = sent.at(1).value("query").toString();
    // The ampersand belongs to the check: "days=7" alone would also match 70 or 75.
    EXPECT_TRUE(q0.contains("days=7&")) << q0.toStdString();
    EXPECT_TRUE(q1.contains("days=90&")) << q1.toStdString();
    // The same number as the entries the client keeps, see LedgerKeepsFortyEntries.
    EXPECT_TRUE(q1.contains("ledgerLimit=40"));
}

// Nothing here waits for events, so the final count of three holds only if each callback runs
// inside the call itself.
TEST_F(AccountStateTest, SignedOutRequestsAnswerAtOnce) {
    CloudAccountClient client;
    int calls = 0;
    client.fetchProfile([&](bool ok, const QString& m) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(m, "请先微信扫码登录岚舟账号");
        ++calls;
    });
    client.fetchUsageStats(30, [&](bool ok, const QString&) {
        EXPECT_FALSE(ok);
        ++calls;
    });
    // A request refused for want of a login must not leave the loading state on, as no reply would
    // come to end it.
    EXPECT_FALSE(client.usageLoading());
    // The client is signed out as well, yet the message is about the code: a blank code is refused
    // before the login is looked at.
    client.bindInviteCode("  ", [&](bool ok, const QString& m) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(m, "请输入好友的邀请码");
        ++calls;
    });
    EXPECT_EQ(calls, 3);
}

TEST_F(AccountStateTest, ReferralBindSendsTheCodeTrimmedUpperCaseAndMergesTheAnswer) {
    auto inviter = signedInClient("lena");
    // The invite code comes with the profile, so the inviter has to fetch it before it can be
    // passed on.
    ASSERT_TRUE(fetch(*inviter));
    const QString code = inviter->inviteCode();
    ASSERT_FALSE(code.isEmpty());

    auto friendClient = signedInClient("mo");
    QSignalSpy wallet(friendClient.get(), &CloudAccountClient::walletChanged);
    QString message;
    // The code goes in as lower case with spaces around it; the recorded request below must hold
    // it as the inviter has it.
    ASSERT_TRUE(bind(*friendClient, "  " + code.toLower() + " ", &message)) << message.toStdString();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(friendClient->boundInviteCode(), code);
    // Both accounts sit on this one machine, so the service keeps the binding as rejected.
    EXPECT_EQ(friendClient->boundStatus(), "rejected");
    EXPECT_EQ(friendClient->boundRejectReason(), "SAME_DEVICE_AS_INVITER");
    EXPECT_EQ(wallet.size(), 1);
    // Read before the second bind, which is why exactly one request is expected.
    const auto sent = cloud_->recordedRequests("/api/products/tesk/referral/bind");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).value("body").toObject().value("code").toString(), code);

    // A second bind is refused with the service's own message.
    ASSERT_FALSE(bind(*friendClient, code, &message));
    EXPECT_EQ(message, "你已经绑定过好友的邀请码");
}

// ---- Merge rules ---------------------------------------------------------------------------------

class MergeTest : public CloudClientTest {};

TEST_F(MergeTest, RechargeLevelRules) {
    CloudAccountClient c;
    // From the level alone the client fills in the rest: label "V3", a general title and the next
    // level, 3 + 1 = 4.
    c.parseRechargeLevel({{"level", 3}});
    EXPECT_EQ(c.rechargeLevel().label, "V3");
    EXPECT_EQ(c.rechargeLevel().title, "充值等级");
    EXPECT_EQ(c.rechargeLevel().nextLevel, 4);
    EXPECT_EQ(c.rechargeLevel().nextLabel, "V4");
    // At the highest level there is no next one, even if the reply names "V7", and a progress of
    // 1.7 is cut to 1.0.
    c.parseRechargeLevel(
        {{"level", 6}, {"label", "V6"}, {"isMaxLevel", true}, {"nextLabel", "V7"}, {"progress", 1.7}});
    EXPECT_TRUE(c.rechargeLevel().nextLabel.isEmpty());
    EXPECT_EQ(c.rechargeLevel().nextLevel, 0);
    EXPECT_EQ(c.rechargeLevel().progress, 1.0);
    // Negative numbers count as zero, and level 0 has a title of its own.
    c.parseRechargeLevel({{"level", -2}, {"totalPaidCents", -5}});
    EXPECT_EQ(c.rechargeLevel().level, 0);
    EXPECT_EQ(c.rechargeLevel().title, "未充值");
    EXPECT_EQ(c.rechargeLevel().totalPaidCents, 0);
}

TEST_F(MergeTest, ReferralRules) {
    // The invite link is built on this address, so the test sets its own to be able to compare the
    // full text.
    qputenv("TESK_CLOUD_BASE_URL", "https://c.example");
    CloudAccountClient c;
    c.parseReferral({{"inviteCode", " AB12 "},
                     {"rewardMilliYuan", 5000},
                     {"bound", QJsonObject{{"inviteCode", "ZZ"}, {"status", "pending"}}}});
    EXPECT_EQ(c.inviteCode(), "AB12");
    EXPECT_EQ(c.inviteLink(), "https://c.example/tesk/download?invite=AB12");
    EXPECT_EQ(c.rewardMilliYuan(), 5000);
    EXPECT_EQ(c.boundStatus(), "pending");
    // A later reply replaces the referral state but for the invite code: without a "bound" entry
    // the earlier binding is cleared, and the reward does not keep its 5000.
    c.parseReferral({{"pendingCount", 2}});
    EXPECT_EQ(c.inviteCode(), "AB12");    // kept
    EXPECT_EQ(c.rewardMilliYuan(), 2000); // back to the fixed default
    EXPECT_TRUE(c.boundInviteCode().isEmpty());
    EXPECT_EQ(c.pendingCount(), 2);
}

// A negative delta is a charge and a positive one a credit. Each entry carries 10 + 5 = 15 tokens,
// which the totals of the window are checked against.
QJsonObject ledgerCharge(int delta, const QDateTime& at) {
    return {{"deltaMilliYuan", delta},
            {"createdAt", at.toUTC().toString(Qt::ISODateWithMs)},
            {"promptTokens", 10},
            {"completionTokens", 5}};
}

TEST_F(MergeTest, UsageWindowFromSeriesAndFromTheLedger) {
    CloudAccountClient c;
    const QDate today = QDate::currentDate();
    const QString d0 = today.toString("yyyy-MM-dd"), d1 = today.addDays(-1).toString("yyyy-MM-dd");
    // Four rows, each for one rule: of two rows for yesterday the later wins, giving 70 and not
    // 75; a day 40 days back lies outside the window; a negative cost counts as zero.
    c.parseUsageStats(
        QJsonArray{
            QJsonObject{{"date", d1}, {"costMilliYuan", 5}},
            QJsonObject{{"date", d1}, {"costMilliYuan", 70}, {"promptTokens", 3}, {"completionTokens", 4}},
            QJsonObject{{"date", today.addDays(-40).toString("yyyy-MM-dd")}, {"costMilliYuan", 9}},
            QJsonObject{{"date", d0}, {"costMilliYuan", -3}}},
        false);
    ASSERT_EQ(c.dailyUsage().size(), 30);
    // Index 29 is today, so 28 is yesterday. Its total of 7 tokens is the sum 3 + 4, as the row
    // names none.
    const QVariantMap y = c.dailyUsage().at(28).toMap();
    EXPECT_EQ(y.value("costMilliYuan").toInt(), 70);
    EXPECT_EQ(y.value("totalTokens").toInt(), 7);
    EXPECT_EQ(y.value("label").toString(), today.addDays(-1).toString("MM/dd"));
    EXPECT_EQ(c.yesterdaySpendMilliYuan(), 70);
    EXPECT_EQ(c.todaySpendMilliYuan(), 0);
    EXPECT_EQ(c.dailyUsage().first().toMap().value("date").toString(),
              today.addDays(-29).toString("yyyy-MM-dd"));

    // Local bookkeeping of paid calls: today's row and the ledger.
    CloudAccountClient fresh;
    // Two charges on one day add up to 150 and two requests in today's row. The newest entry
    // stands first in the ledger, and its reason follows from the path of the call.
    fresh.recordLocalUsage(120, 1, 2, 0, "m", "/api/products/tesk/ai/chat");
    fresh.recordLocalUsage(30, 1, 2, 0, "m", "/api/products/tesk/ai/transpile");
    EXPECT_EQ(fresh.recentLedger().first().toMap().value("reason").toString(), "岚舟胶囊 JSX 深度语义转译");
    EXPECT_EQ(fresh.todaySpendMilliYuan(), 150);
    EXPECT_EQ(fresh.dailyUsage().last().toMap().value("requestCount").toInt(), 2);
    // A call that cost nothing adds no entry, so the ledger stays at two.
    fresh.recordLocalUsage(0, 1, 1, 1, "m", "/x");
    EXPECT_EQ(fresh.recentLedger().size(), 2);
}

TEST_F(MergeTest, StoredLedgerFillsTheWindowWhenNoSeriesIsStored) {
    const QDate today = QDate::currentDate();
    // Noon keeps both charges, one minute apart, on the same local day although they are stored in
    // UTC.
    const QDateTime noon(today.addDays(-2), QTime(12, 0));
    // Only the two charges may count. The credit of 5000 is no spending, and the last entry has a
    // date that cannot be read.
    const QJsonArray ledger{ledgerCharge(-120, noon), ledgerCharge(-30, noon.addSecs(60)),
                            ledgerCharge(5000, noon),
                            QJsonObject{{"deltaMilliYuan", -999}, {"createdAt", "yesterday"}}};
    // No daily series is stored, so the window has to be rebuilt from the ledger. The empty
    // refresh token shows that this does not depend on a login.
    writeSessionFile(
        QJsonDocument(QJsonObject{{"refreshToken", ""}, {"userId", "u-1"}, {"recentLedger", ledger}})
            .toJson());
    CloudAccountClient c;
    ASSERT_EQ(c.dailyUsage().size(), 30);
    const QVariantMap day = c.dailyUsage().at(27).toMap();
    EXPECT_EQ(day.value("date").toString(), today.addDays(-2).toString("yyyy-MM-dd"));
    // 120 + 30 from two requests, with 2 × 15 = 30 tokens. Index 27 is two days before today's 29.
    EXPECT_EQ(day.value("costMilliYuan").toInt(), 150);
    EXPECT_EQ(day.value("requestCount").toInt(), 2);
    EXPECT_EQ(day.value("totalTokens").toInt(), 30);
    int total = 0;
    // The sum over all days shows that the undated charge of 999 was not booked on some other day.
    for (const QVariant& row : c.dailyUsage())
        total += row.toMap().value("costMilliYuan").toInt();
    EXPECT_EQ(total, 150);
}

TEST_F(MergeTest, LedgerKeepsFortyEntries) {
    CloudAccountClient c;
    for (int i = 0; i < 45; ++i)
        c.recordLocalUsage(1, 0, 0, 0, "m", "/p");
    // The ledger is cut to 40 entries, but today's spending still counts all 45 calls, so it
    // cannot be derived from the shortened ledger.
    EXPECT_EQ(c.recentLedger().size(), 40);
    EXPECT_EQ(c.todaySpendMilliYuan(), 45);
}

TEST_F(MergeTest, BalanceSetterSignalsOnlyChanges) {
    CloudAccountClient c;
    c.applyTokenResponse({{"accessToken", "a"}, {"refreshToken", "r"}, {"user", QJsonObject{{"id", "u1"}}}});
    // Made after the sign-in, so that the signals of the sign-in itself are not counted.
    QSignalSpy wallet(&c, &CloudAccountClient::walletChanged);
    c.setBalanceMilliYuan(0);
    // A negative balance is taken as 0, which is what the client already holds, so no signal
    // follows.
    c.setBalanceMilliYuan(-1);
    EXPECT_EQ(wallet.size(), 0);
    c.setBalanceMilliYuan(500);
    EXPECT_EQ(wallet.size(), 1);
    EXPECT_EQ(c.balanceMilliYuan(), 500);
}

} // namespace
} // namespace tesk::desktop::testing
