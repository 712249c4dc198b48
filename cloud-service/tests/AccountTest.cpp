// Profile, welcome bonus per device, recharge level, usage window and the referral rules.
#include "TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

// A device hash has 64 characters. Which device an account uses decides its welcome bonus and
// whether a referral counts, so the tests name it in each profile call. A is the first account's
// device, C the friend's and D the latecomer's.
const QString kDeviceA(64, QChar('a'));
const QString kDeviceC(64, QChar('c'));
const QString kDeviceD(64, QChar('d'));

// The profile and usage replies are written directly; they must be the bytes QJsonDocument
// writes for the same object (sorted keys, its number and string forms).
void expectQtCompact(const QByteArray& body) {
    // Parsing and writing again sorts the keys and drops spaces, so {"b":1,"a":2} would come back
    // as {"a":2,"b":1} and fail.
    EXPECT_EQ(body, QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact));
}

// Fetches the profile with days counted at UTC+8 (480 minutes) and checks its bytes on the way.
// login() sends no device hash, so for accounts made with it this is usually the call that first
// shows the service their device; several tests depend on making it early.
QJsonObject me(Running& r, const QString& token, const QString& device) {
    const auto reply = getJson(r.api("/me?tzOffsetMinutes=480"), token, device);
    expectQtCompact(reply.body);
    return reply.json;
}

} // namespace

TEST(CloudAccount, ProfileCarriesEveryKeyAndTheWelcomeNoticeOnce) {
    auto r = startLoggedIn();
    const QJsonObject first = me(*r, r->login.accessToken, kDeviceA);
    EXPECT_TRUE(first.value("success").toBool());
    for (const char* key : {"user", "wallet", "rechargeLevel", "model", "imagePricing", "recentLedger",
                            "referral", "dailyUsage"})
        EXPECT_TRUE(first.contains(key)) << key;
    const QJsonObject wallet = first.value("wallet").toObject();
    EXPECT_EQ(wallet.value("balanceMilliYuan").toInt(), 2000);
    EXPECT_TRUE(wallet.value("welcomeGranted").toBool());
    // This flag is the one-time notice; the second profile below must have it false while the
    // balance stays the same.
    EXPECT_TRUE(wallet.value("welcomeBonusGrantedNow").toBool());
    EXPECT_EQ(wallet.value("welcomeBonusMilliYuan").toInt(), 2000);
    const QJsonObject level = first.value("rechargeLevel").toObject();
    EXPECT_EQ(level.value("label").toString(), "V0");
    EXPECT_EQ(level.value("title").toString(), "未充值");
    EXPECT_EQ(level.value("nextLabel").toString(), "V1");
    // The newest ledger entry comes first, and here that is the bonus.
    EXPECT_EQ(first.value("recentLedger").toArray()[0].toObject().value("deltaMilliYuan").toInt(), 2000);
    // No number of days was asked for, so this is the default window.
    EXPECT_EQ(first.value("dailyUsage").toObject().value("series").toArray().size(), 30);
    const QJsonObject referral = first.value("referral").toObject();
    EXPECT_EQ(referral.value("inviteCode").toString().size(), 8);
    EXPECT_EQ(referral.value("inviteLink").toString(),
              r->cloud->baseUrl() + "/tesk/download?invite=" + referral.value("inviteCode").toString());
    EXPECT_TRUE(referral.value("canBind").toBool());
    EXPECT_EQ(referral.value("remainingTotalQuota").toInt(), 50);
    // The notice is told once; the bonus is not granted again.
    const QJsonObject second = me(*r, r->login.accessToken, kDeviceA);
    EXPECT_FALSE(second.value("wallet").toObject().value("welcomeBonusGrantedNow").toBool());
    EXPECT_EQ(second.value("wallet").toObject().value("balanceMilliYuan").toInt(), 2000);
}

TEST(CloudAccount, ASecondAccountOnTheSameDeviceGetsNoWelcomeBonus) {
    auto r = startLoggedIn();
    // The first account has to use the device before the second one does; this call makes the
    // bonus of device A spent.
    me(*r, r->login.accessToken, kDeviceA);
    const Login other = r->cloud->login("other");
    const QJsonObject wallet = me(*r, other.accessToken, kDeviceA).value("wallet").toObject();
    EXPECT_EQ(wallet.value("balanceMilliYuan").toInt(), 0);
    EXPECT_FALSE(wallet.value("welcomeBonusGrantedNow").toBool());
    // Tells a refusal because of the device apart from a bonus that was merely granted earlier.
    EXPECT_TRUE(wallet.value("welcomeBlockedByDevice").toBool());
}

TEST(CloudAccount, UsageWindowHasTheAskedDays) {
    auto r = startLoggedIn();
    // The test makes no model call, yet the series must hold one entry per asked day, and the last
    // one must carry all the keys.
    for (int days : {7, 30, 90}) {
        const HttpReply reply = getJson(
            r->api(QStringLiteral("/usage/daily?days=%1&tzOffsetMinutes=480&ledgerLimit=40").arg(days)),
            r->login.accessToken);
        expectQtCompact(reply.body);
        const QJsonArray series = reply.json.value("usage").toObject().value("series").toArray();
        ASSERT_EQ(series.size(), days);
        const QJsonObject last = series.last().toObject();
        for (const char* key : {"date", "costMilliYuan", "requestCount", "promptTokens", "completionTokens",
                                "cacheHitTokens", "totalTokens"})
            EXPECT_TRUE(last.contains(key)) << key;
        EXPECT_TRUE(reply.json.value("recentLedger").isArray());
    }
}

TEST(CloudAccount, ReferralBindingRefusalsAndRejectReasons) {
    // One worker: each profile below was built before the change it must show, and is served
    // again unless something it shows changed.
    auto r = startLoggedIn({}, {"--threads", "1"});
    // Besides reading the code, this call ties the inviter to device A, which the same-device
    // rejection below relies on.
    const QString inviterCode =
        me(*r, r->login.accessToken, kDeviceA).value("referral").toObject().value("inviteCode").toString();
    // Posts a code as the given user from the given device and hands back the whole reply, so
    // refusals can be checked by status and by machine code.
    const auto bind = [&](const Login& who, const QString& code, const QString& device) {
        return postJson(r->api("/referral/bind"), {{"code", code}}, who.accessToken, device);
    };
    // Refusals, nothing bound.
    struct Refusal {
        // `code` is the invite code that is sent, `machine` the error code expected in the reply.
        QString code;
        int status;
        QString machine;
    } refusals[] = {{"", 400, "INVITE_CODE_EMPTY"},
                    {"ZZZZZZZZ", 404, "INVITE_CODE_NOT_FOUND"},
                    {inviterCode, 400, "INVITE_SELF"}};
    for (const Refusal& f : refusals) {
        const HttpReply reply = bind(r->login, f.code, kDeviceA);
        EXPECT_EQ(reply.status, f.status);
        EXPECT_EQ(reply.json.value("code").toString(), f.machine);
    }
    // A friend on the inviter's own device is bound but rejected.
    const Login sameDevice = r->cloud->login("same-device");
    // Lower case and a trailing space must not matter: the code is still found and bound.
    const HttpReply rejected = bind(sameDevice, inviterCode.toLower() + " ", kDeviceA);
    // A rejected referral is not an HTTP error; the reply is 200 and the reason is in the bound
    // record.
    ASSERT_EQ(rejected.status, 200);
    expectQtCompact(rejected.body);
    const QJsonObject bound = rejected.json.value("referral").toObject().value("bound").toObject();
    EXPECT_EQ(bound.value("status").toString(), "rejected");
    EXPECT_EQ(bound.value("rejectReason").toString(), "SAME_DEVICE_AS_INVITER");
    // The rejected binding still uses up the account's one chance, so even the same code is
    // refused now.
    EXPECT_EQ(bind(sameDevice, inviterCode, kDeviceA).json.value("code").toString(), "INVITE_ALREADY_BOUND");
    // A friend on a new device is pending, and rewarded (both sides) with the first paid call.
    const Login friendUser = r->cloud->login("friend");
    // Gives the friend the welcome bonus on a new device; it pays for the call below and is the
    // first 2000 in the balance check.
    me(*r, friendUser.accessToken, kDeviceC);
    const HttpReply pending = bind(friendUser, inviterCode, kDeviceC);
    EXPECT_EQ(pending.json.value("referral").toObject().value("bound").toObject().value("status").toString(),
              "pending");
    // The friend's profile was already built before the binding, so this shows that binding makes
    // the service build it anew.
    EXPECT_EQ(me(*r, friendUser.accessToken, kDeviceC)
                  .value("referral")
                  .toObject()
                  .value("bound")
                  .toObject()
                  .value("status")
                  .toString(),
              "pending");
    // Just the friend counts as pending; the rejected account does not.
    EXPECT_EQ(
        me(*r, r->login.accessToken, kDeviceA).value("referral").toObject().value("pendingCount").toInt(), 1);
    const HttpReply paid = postJson(
        r->api("/ai/chat"), {{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好"}}}}},
        friendUser.accessToken, kDeviceC);
    ASSERT_EQ(paid.status, 200);
    EXPECT_TRUE(paid.json.value("referralRewarded").toBool());
    // Welcome bonus plus referral reward minus the call: a cost of 5 would leave 3995. The cost is
    // read from the reply, so the check does not depend on token prices.
    EXPECT_EQ(paid.json.value("balanceMilliYuan").toInteger(),
              2000 + 2000 - paid.json.value("costMilliYuan").toInteger());
    // The friend's profile and usage now hold a charge, a model name and a day with counts.
    const QJsonObject friendMe = me(*r, friendUser.accessToken, kDeviceC);
    EXPECT_EQ(friendMe.value("recentLedger").toArray().size(), 3); // bonus, reward, charge
    expectQtCompact(
        getJson(r->api("/usage/daily?days=3&tzOffsetMinutes=480&ledgerLimit=2"), friendUser.accessToken)
            .body);
    // The referral has moved from pending to rewarded, and the inviter's total shows one reward of
    // 2000.
    const QJsonObject inviter = me(*r, r->login.accessToken, kDeviceA).value("referral").toObject();
    EXPECT_EQ(inviter.value("rewardedCount").toInt(), 1);
    EXPECT_EQ(inviter.value("pendingCount").toInt(), 0);
    EXPECT_EQ(inviter.value("totalRewardMilliYuan").toInt(), 2000);
    EXPECT_EQ(me(*r, friendUser.accessToken, kDeviceC)
                  .value("referral")
                  .toObject()
                  .value("bound")
                  .toObject()
                  .value("status")
                  .toString(),
              "rewarded");
    // After a paid call binding is closed.
    const Login late = r->cloud->login("late");
    // Read before the paid call, to prove that the call is what closes the binding.
    EXPECT_TRUE(me(*r, late.accessToken, kDeviceD).value("referral").toObject().value("canBind").toBool());
    // Paid from the welcome bonus on device D. The reply is not looked at; canBind turning false
    // below shows that the call counted.
    postJson(r->api("/ai/chat"),
             {{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好"}}}}}, late.accessToken,
             kDeviceD);
    EXPECT_FALSE(me(*r, late.accessToken, kDeviceD).value("referral").toObject().value("canBind").toBool());
    // The code is valid and belongs to someone else, so the closed binding is the one reason left
    // to refuse it.
    EXPECT_EQ(bind(late, inviterCode, kDeviceD).json.value("code").toString(), "INVITE_BIND_CLOSED");
}

// The pricing page's form credits the wallet as a payment does: balance, ledger, paid total and
// the level on the ladder from V1 at the first top-up to V6 at ¥1000. Bad amounts and a browser
// without the desktop's hand-off are refused and change nothing.
TEST(CloudAccount, TopUpsClimbTheRechargeLadder) {
    auto r = startLoggedIn();
    // paidCents is the running total after the step and remainingCents the distance to the next
    // level. 0.01 and then 65.99 make 6600 cents, and 3400 more reach V3 at 10000. The other rows
    // put V2 at 5000, V4 at 20000, V5 at 50000 and V6 at 100000. Several steps land exactly on a
    // threshold, which must already give the new level.
    const struct {
        const char* amount;
        int level;
        const char *title, *next;
        qint64 paidCents, remainingCents;
    } steps[] = {
        {"0.01", 1, "初露锋芒", "V2", 1, 4999},      {"65.99", 2, "进阶创作者", "V3", 6600, 3400},
        {"34", 3, "资深设计师", "V4", 10000, 10000}, {"100.00", 4, "首席大师", "V5", 20000, 30000},
        {"300", 5, "荣耀殿堂", "V6", 50000, 50000},  {"500", 6, "至尊黑金", "", 100000, 0},
        {"1000", 6, "至尊黑金", "", 200000, 0},
    };
    // The starting balance is read rather than assumed, so the loop checks changes and does not
    // depend on the size of the bonus.
    qint64 balance = me(*r, r->login.accessToken, kDeviceA)
                         .value("wallet")
                         .toObject()
                         .value("balanceMilliYuan")
                         .toInteger();
    // The steps build on each other and their order matters, as the paid total is never reset.
    for (const auto& s : steps) {
        const HttpReply paid = r->cloud->topUp(r->login.accessToken, s.amount);
        ASSERT_EQ(paid.status, 200) << s.amount << paid.body.toStdString();
        EXPECT_TRUE(QString::fromUtf8(paid.body).contains("充值成功"));
        const QJsonObject profile = me(*r, r->login.accessToken, kDeviceA);
        const QJsonObject level = profile.value("rechargeLevel").toObject();
        EXPECT_EQ(level.value("level").toInt(), s.level) << s.amount;
        EXPECT_EQ(level.value("label").toString(), QStringLiteral("V%1").arg(s.level));
        EXPECT_EQ(level.value("title").toString(), QString::fromUtf8(s.title));
        // At V6 there is no next level: the label is empty and the remainder 0. The last step pays
        // on from there and must change nothing but the total and the balance.
        EXPECT_EQ(level.value("nextLabel").toString(), QString::fromLatin1(s.next));
        EXPECT_EQ(level.value("isMaxLevel").toBool(), s.level == 6);
        EXPECT_EQ(level.value("totalPaidCents").toInteger(), s.paidCents);
        EXPECT_EQ(level.value("remainingToNextCents").toInteger(), s.remainingCents);
        const QJsonObject top = profile.value("recentLedger").toArray()[0].toObject();
        // The credit is taken from the newest ledger entry and added up here, so the check is that
        // wallet and ledger agree after each payment.
        const qint64 credited = top.value("deltaMilliYuan").toInteger();
        EXPECT_EQ(top.value("reason").toString(), QString::fromUtf8("算力金充值"));
        balance += credited;
        EXPECT_EQ(profile.value("wallet").toObject().value("balanceMilliYuan").toInteger(), balance);
    }
    // The paid total is now 200000 cents, twice what V6 needs, and progress must still stop at 1.
    EXPECT_DOUBLE_EQ(
        me(*r, r->login.accessToken, kDeviceA).value("rechargeLevel").toObject().value("progress").toDouble(),
        1.0);

    // A new account with nothing paid, so any refused amount that was credited after all would
    // show in the level or total below.
    const Login fresh = r->cloud->login("fresh");
    // Covers zero, a negative, three decimals, text, nothing, one cent above 100000, an exponent
    // and full-width digits. A lenient number parser would read "1e3" as 1000, and the last entry
    // merely looks like 10.
    for (const char* bad : {"0", "0.00", "-5", "1.234", "abc", "", "100000.01", "1e3", "１０"}) {
        const HttpReply refused = r->cloud->topUp(fresh.accessToken, bad);
        EXPECT_EQ(refused.status, 400) << bad;
    }
    // The amount is fine here. The plain page address brings no session cookie, so 401 is about
    // the missing sign-in.
    EXPECT_EQ(r->cloud->payInBrowser(r->cloud->url("/tesk/pricing"), "50").status, 401);
    const QJsonObject level = me(*r, fresh.accessToken, kDeviceA).value("rechargeLevel").toObject();
    EXPECT_EQ(level.value("level").toInt(), 0);
    EXPECT_EQ(level.value("totalPaidCents").toInteger(), 0);
    // Signed in, the page offers the form; signed out it says where to come from.
    EXPECT_TRUE(
        QString::fromUtf8(httpRequest("GET", r->cloud->url("/tesk/pricing")).body).contains("桌面端登录"));
}
