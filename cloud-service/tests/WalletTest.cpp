// The wallet under parallel model calls, on both stores: each call reserves what it may cost
// before it runs, so a small balance pays for what it holds and no more, the wallet never goes
// below zero, and the ledger adds up to the balance once the calls are done.
#include "PostgresServer.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace tesk::cloud::test;

namespace {

// Every call answers in a few delayed pieces, so parallel calls are in flight together.
// Price: 100 prompt and 500 completion tokens at 2 and 8 per thousand = 5 milli-yuan. A call
// asking to trace its picture is billed as the default upstream bills a picture at its most
// (48,169 tokens) besides its text: 48,200 prompt tokens and 500 answer tokens = 101.
const QByteArray kScript = R"({
  "model": "wallet-model",
  "rules": [
    {"match": {"endpoint": "any", "user": "照图描边"},
     "reply": {"content": "好的好的", "chunk": 1, "delayMs": 30,
               "json": {"mode": "chat", "reply": "好的"},
               "usage": {"promptTokens": 48200, "completionTokens": 500}}},
    {"match": {"endpoint": "any"},
     "reply": {"content": "好的好的", "chunk": 1, "delayMs": 30,
               "json": {"mode": "chat", "reply": "好的"},
               "usage": {"promptTokens": 100, "completionTokens": 500}}}
  ]
})";

// Reserved per call: the ~100-byte body as prompt and maxTokens 1000 at the price = 9.
const QJsonObject kCall{{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好"}}}},
                        {"maxTokens", 1000}};
constexpr qint64 kPrice = 5;

struct Outcome {
    int status = 0;
    QString code;
    qint64 cost = 0;
    qint64 balanceAfter = 0;
    bool finished = false;
};

Outcome call(const QString& url, const QString& token, bool streamed, const QJsonObject& body = kCall) {
    const HttpReply reply = httpRequest("POST", url, QJsonDocument(body).toJson(QJsonDocument::Compact),
                                        {{"Content-Type", "application/json"},
                                         {"Accept", streamed ? "text/event-stream" : "application/json"},
                                         {"Authorization", "Bearer " + token.toUtf8()},
                                         {"X-TESK-Device-Hash", QByteArray(64, 'c')}},
                                        30000);
    Outcome o;
    o.status = reply.status;
    o.code = reply.json.value("code").toString();
    if (!streamed && reply.json.value("success").toBool()) {
        o.finished = true;
        o.cost = reply.json.value("costMilliYuan").toInteger();
        o.balanceAfter = reply.json.value("balanceMilliYuan").toInteger();
    }
    if (streamed) {
        for (const Event& e : parseEvents(reply.body)) {
            if (e.name != "finish") continue;
            o.finished = true;
            o.cost = e.data.value("costMilliYuan").toInteger();
            o.balanceAfter = e.data.value("balanceMilliYuan").toInteger();
        }
    }
    return o;
}

class CloudWallet : public ::testing::TestWithParam<const char*> {
protected:
    static void TearDownTestSuite() { postgres_.reset(); }

    // A service on the store of the test's parameter, logged in, with this welcome bonus.
    std::unique_ptr<Running> start(qint64 bonus) {
        CloudServiceOptions o;
        if (QString::fromLatin1(GetParam()) == "postgresql") {
            if (!postgres_) {
                postgres_ = std::make_unique<PostgresServer>();
                if (!postgres_->start(&why_)) postgres_.reset();
            }
            if (!postgres_) return nullptr;
            o.db = postgres_->newDatabase(&why_);
            if (o.db.isEmpty()) return nullptr;
        }
        auto r = std::make_unique<Running>();
        o.script = writeScript(r->scripts, kScript);
        o.extraArgs = {"--welcome-bonus", QString::number(bonus)};
        r->cloud = std::make_unique<CloudServiceProcess>(o);
        QString error;
        if (!r->cloud->start(&error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        r->login = r->cloud->login("wallet");
        EXPECT_TRUE(r->login.ok);
        return r;
    }
    static std::unique_ptr<PostgresServer> postgres_;
    static QString why_;
};

std::unique_ptr<PostgresServer> CloudWallet::postgres_;
QString CloudWallet::why_;

// `count` calls of `body` started together, every other one streamed; their outcomes.
QList<Outcome> callTogether(const Running& r, int count, const QJsonObject& body = kCall) {
    QList<Outcome> outcomes;
    std::mutex m;
    QList<QThread*> threads;
    for (int i = 0; i < count; ++i) {
        const bool streamed = i % 2 == 0;
        const QString url = r.api(streamed ? "/ai/agent-stream" : "/ai/chat");
        threads << QThread::create([&, url, streamed] {
            const Outcome o = call(url, r.login.accessToken, streamed, body);
            std::lock_guard lock(m);
            outcomes << o;
        });
    }
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    return outcomes;
}

TEST_P(CloudWallet, ParallelCallsSpendTheBalanceOnceAndTheLedgerAddsUp) {
    // At most (bonus - 9) / 5 + 1 calls can ever be paid for, however the calls interleave.
    struct Case {
        qint64 bonus;
        int mostPaid;
    };
    for (const Case& k : {Case{1, 0}, Case{40, 7}}) {
        SCOPED_TRACE(k.bonus);
        auto r = start(k.bonus);
        if (!r && !why_.isEmpty()) GTEST_SKIP() << why_.toStdString();
        ASSERT_TRUE(r && r->login.ok);

        // The device's first request decides the welcome bonus; the calls then start together.
        ASSERT_EQ(getJson(r->api("/me"), r->login.accessToken, QString(64, 'c')).status, 200);
        constexpr int kCalls = 20;
        const QList<Outcome> outcomes = callTogether(*r, kCalls);

        int paid = 0;
        qint64 spent = 0;
        for (const Outcome& o : outcomes) {
            if (o.finished) {
                ++paid;
                spent += o.cost;
                EXPECT_EQ(o.cost, kPrice);
                EXPECT_GE(o.balanceAfter, 0);
            } else {
                EXPECT_EQ(o.status, 402);
                EXPECT_EQ(o.code, "INSUFFICIENT_BALANCE");
            }
        }
        EXPECT_LE(paid, k.mostPaid);
        EXPECT_GE(paid, k.mostPaid > 0 ? 1 : 0);
        EXPECT_LT(paid, kCalls);

        // Nothing is left reserved: the wallet holds the bonus less what the paid calls cost,
        // and the ledger (the bonus credit and one entry per paid call) sums to it.
        const QJsonObject me = getJson(r->api("/me"), r->login.accessToken, QString(64, 'c')).json;
        const qint64 balance = me.value("wallet").toObject().value("balanceMilliYuan").toInteger();
        EXPECT_EQ(balance, k.bonus - spent);
        EXPECT_GE(balance, 0);
        qint64 ledgerSum = 0;
        int charges = 0;
        for (const QJsonValue& v : me.value("recentLedger").toArray()) {
            const qint64 delta = v.toObject().value("deltaMilliYuan").toInteger();
            ledgerSum += delta;
            charges += delta < 0 ? 1 : 0;
        }
        EXPECT_EQ(ledgerSum, balance);
        EXPECT_EQ(charges, paid);
        const QJsonObject today =
            me.value("dailyUsage").toObject().value("series").toArray().last().toObject();
        EXPECT_EQ(today.value("requestCount").toInt(), paid);
        EXPECT_EQ(today.value("costMilliYuan").toInteger(), spent);
    }
}

// A reference picture is reserved as what a picture costs, not as its base64 text: a designer
// whose balance pays for the call is not refused it because the picture is large, and the
// wallet holds the balance less the call's price after it, plain and streamed.
TEST_P(CloudWallet, ALargePictureIsReservedAsAPictureNotAsItsText) {
    auto r = start(200);
    if (!r && !why_.isEmpty()) GTEST_SKIP() << why_.toStdString();
    ASSERT_TRUE(r && r->login.ok);
    const auto balance = [&] {
        const QJsonObject me = getJson(r->api("/me"), r->login.accessToken, QString(64, 'c')).json;
        return me.value("wallet").toObject().value("balanceMilliYuan").toInteger();
    };
    ASSERT_EQ(balance(), 200);
    // About 3 MB of base64: as text that would be a million prompt tokens, 2,000 milli-yuan; as
    // a picture it reserves about 105.
    const QString picture = "data:image/png;base64," + QString(3 * 1024 * 1024, 'A');
    QJsonObject withPicture = kCall;
    withPicture["messages"] = QJsonArray{QJsonObject{
        {"role", "user"},
        {"content",
         QJsonArray{QJsonObject{{"type", "text"}, {"text", "按这张参考图改颜色"}},
                    QJsonObject{{"type", "image_url"}, {"image_url", QJsonObject{{"url", picture}}}}}}}};
    qint64 expected = 200;
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "stream" : "plain");
        const Outcome o = call(r->api(streamed ? "/ai/agent-stream" : "/ai/chat"), r->login.accessToken,
                               streamed, withPicture);
        EXPECT_EQ(o.status, 200) << o.code.toStdString();
        EXPECT_TRUE(o.finished);
        EXPECT_EQ(o.cost, kPrice);
        expected -= kPrice;
        EXPECT_EQ(o.balanceAfter, expected);
        EXPECT_EQ(balance(), expected);
    }
}

// A picture costs what the model bills for it, whatever the size of its text: even a small one
// is reserved as the most the default upstream bills a picture as. Parallel calls with a picture
// then each pay their whole price, and those the balance cannot pay for are refused before the
// model runs instead of running charged short of it.
TEST_P(CloudWallet, ParallelCallsWithAPicturePayTheirWholePrice) {
    constexpr qint64 kBonus = 250; // pays two calls of 101 (each reserving about 105), not three
    constexpr qint64 kPicturePrice = 101;
    auto r = start(kBonus);
    if (!r && !why_.isEmpty()) GTEST_SKIP() << why_.toStdString();
    ASSERT_TRUE(r && r->login.ok);
    ASSERT_EQ(getJson(r->api("/me"), r->login.accessToken, QString(64, 'c')).status, 200);
    QJsonObject withPicture = kCall;
    withPicture["messages"] = QJsonArray{QJsonObject{
        {"role", "user"},
        {"content",
         QJsonArray{QJsonObject{{"type", "text"}, {"text", "照图描边"}},
                    QJsonObject{{"type", "image_url"},
                                {"image_url", QJsonObject{{"url", "data:image/png;base64,iVBORw0KGgo="},
                                                          {"detail", "high"}}}}}}}};
    int paid = 0;
    qint64 spent = 0;
    for (const Outcome& o : callTogether(*r, 8, withPicture)) {
        if (o.finished) {
            ++paid;
            spent += o.cost;
            EXPECT_EQ(o.cost, kPicturePrice);
        } else {
            EXPECT_EQ(o.status, 402);
            EXPECT_EQ(o.code, "INSUFFICIENT_BALANCE");
        }
    }
    EXPECT_GE(paid, 1);
    EXPECT_LE(paid, 2);
    const QJsonObject me = getJson(r->api("/me"), r->login.accessToken, QString(64, 'c')).json;
    EXPECT_EQ(me.value("wallet").toObject().value("balanceMilliYuan").toInteger(), kBonus - spent);
}

// A store that cannot take the reservation (a full disk, here a trigger that refuses every
// wallet update) says nothing about the wallet: the call is a fault of ours, not a poor wallet
// that the designer would be told to top up, and nothing is charged.
TEST(CloudWalletStore, AReservationTheStoreCannotMakeIsAStoreErrorNotAShortBalance) {
    auto r = startLoggedIn(kScript, {"--welcome-bonus", "1000"}, "wallet");
    ASSERT_TRUE(r->login.ok);
    const auto balance = [&] {
        const QJsonObject me = getJson(r->api("/me"), r->login.accessToken, QString(64, 'c')).json;
        return me.value("wallet").toObject().value("balanceMilliYuan").toInteger();
    };
    ASSERT_EQ(balance(), 1000);
    const auto refuseWalletUpdates = [&](bool on) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "wallet-fault");
        db.setDatabaseName(r->cloud->dataDir() + "/tesk-cloud.sqlite");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(on ? "CREATE TRIGGER no_wallet_update BEFORE UPDATE ON wallets"
                                " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                              : "DROP TRIGGER no_wallet_update"))
            << q.lastError().text().toStdString();
        q.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("wallet-fault");
    };
    refuseWalletUpdates(true);
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "stream" : "plain");
        const Outcome o =
            call(r->api(streamed ? "/ai/agent-stream" : "/ai/chat"), r->login.accessToken, streamed);
        EXPECT_EQ(o.status, 500);
        EXPECT_EQ(o.code, "STORE_ERROR");
        EXPECT_FALSE(o.finished);
    }
    refuseWalletUpdates(false);
    EXPECT_EQ(balance(), 1000);
    // With the store sound again the same call is reserved and paid as usual.
    const Outcome paid = call(r->api("/ai/chat"), r->login.accessToken, false);
    EXPECT_TRUE(paid.finished);
    EXPECT_EQ(balance(), 1000 - kPrice);
}

INSTANTIATE_TEST_SUITE_P(Stores, CloudWallet, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
