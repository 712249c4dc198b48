// The same service on a real PostgreSQL server, alone and as two instances on one database.
#include "PostgresServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

class CloudPostgres : public ::testing::Test {
protected:
    // One server is shared by the whole suite, since creating a cluster is slow. If it can't be
    // started, `server_` stays null and `why_` keeps the reason for SetUp() to show.
    static void SetUpTestSuite() {
        server_ = new PostgresServer;
        if (!server_->start(&why_)) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // A machine without PostgreSQL skips the tests, but a server that runs and can't create a
        // database fails them.
        if (!server_) GTEST_SKIP() << why_.toStdString();
        QString why;
        // Each test gets its own database, so balances, sessions and capsules never carry over
        // from one to the next.
        url_ = server_->newDatabase(&why);
        ASSERT_FALSE(url_.isEmpty()) << why.toStdString();
    }
    // Each call starts another service process on the same `url_`, so calling it twice in a test
    // gives two instances sharing one database.
    std::unique_ptr<CloudServiceProcess> instance() {
        auto p = std::make_unique<CloudServiceProcess>(CloudServiceOptions{.db = url_});
        QString error;
        EXPECT_TRUE(p->start(&error)) << error.toStdString();
        return p;
    }
    // Static because googletest builds a new fixture object for each test, while the server has to
    // outlive them all.
    static PostgresServer* server_;
    static QString why_;
    QString url_;
};

PostgresServer* CloudPostgres::server_ = nullptr;
QString CloudPostgres::why_;

const QJsonObject kChat{{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好"}}}},
                        {"maxTokens", 64}};

} // namespace

TEST_F(CloudPostgres, LoginChargeAndSyncRunOnPostgres) {
    auto cloud = instance();
    const Login l = cloud->login("pg-user");
    ASSERT_TRUE(l.ok);
    const QString api = cloud->url("/api/products/tesk");
    EXPECT_EQ(
        getJson(api + "/me", l.accessToken).json.value("wallet").toObject().value("balanceMilliYuan").toInt(),
        2000);
    const HttpReply paid = postJson(api + "/ai/chat", kChat, l.accessToken);
    ASSERT_EQ(paid.status, 200);
    EXPECT_GE(paid.json.value("costMilliYuan").toInt(), 1);
    // The cost is taken from the reply instead of being fixed here; what matters is that the
    // figures agree. With a cost of 3, the balance must be 1997 and the ledger entry -3.
    EXPECT_EQ(paid.json.value("balanceMilliYuan").toInteger(),
              2000 - paid.json.value("costMilliYuan").toInteger());
    const QJsonObject me = getJson(api + "/me", l.accessToken).json;
    // The charge is expected at the front of the ledger, while the daily series is read from its
    // end, where the single call must be counted.
    EXPECT_EQ(me.value("recentLedger").toArray()[0].toObject().value("deltaMilliYuan").toInteger(),
              -paid.json.value("costMilliYuan").toInteger());
    EXPECT_EQ(me.value("dailyUsage")
                  .toObject()
                  .value("series")
                  .toArray()
                  .last()
                  .toObject()
                  .value("requestCount")
                  .toInt(),
              1);

    // The same capsule id is pushed at revision 5 and then at 3. The late, older revision must
    // come back as a conflict and leave the stored one alone, so the pull still returns "v5".
    const QJsonObject c5{{"id", "c1"}, {"revision", 5}, {"contentHash", "h5"}, {"code", "v5"}};
    const QJsonObject c3{{"id", "c1"}, {"revision", 3}, {"contentHash", "h3"}, {"code", "v3"}};
    EXPECT_EQ(postJson(api + "/sync/push", {{"capsules", QJsonArray{c5}}}, l.accessToken)
                  .json.value("acceptedCount")
                  .toInt(),
              1);
    EXPECT_EQ(postJson(api + "/sync/push", {{"capsules", QJsonArray{c3}}}, l.accessToken)
                  .json.value("conflicts")
                  .toArray()
                  .size(),
              1);
    EXPECT_EQ(postJson(api + "/sync/pull", {}, l.accessToken)
                  .json.value("capsules")
                  .toArray()[0]
                  .toObject()
                  .value("code")
                  .toString(),
              "v5");
}

TEST_F(CloudPostgres, TwoInstancesOnOneDatabaseShareLoginsRefreshesAndTheShelf) {
    auto a = instance();
    auto b = instance(); // started on the migrated schema
    // Start the login on A, poll for it on B.
    const auto [verifier, challenge] = makePkcePair();
    const HttpReply start = postJson(
        a->url("/api/platform/desktop/wechat/start"),
        {{"client_id", "tesk-desktop"}, {"code_challenge", challenge}, {"code_challenge_method", "S256"}});
    // The approval goes to A, where the login was started, and has to come before the poll, which
    // is expected to return "ok" at the first try.
    ASSERT_TRUE(a->approveNextLogin("shared"));
    // B never saw the start request, so it can accept A's poll token and check the verifier
    // against the challenge only through what A left in the database.
    const HttpReply ok = postJson(b->url("/api/platform/desktop/wechat/poll"),
                                  {{"client_id", "tesk-desktop"},
                                   {"poll_token", start.json.value("pollToken").toString()},
                                   {"code_verifier", verifier}});
    ASSERT_EQ(ok.json.value("status").toString(), "ok");
    const QString refresh = ok.json.value("refreshToken").toString();
    // One refresh on each instance with the same token: both succeed with one pair.
    const QJsonObject body{{"client_id", "tesk-desktop"}, {"refresh_token", refresh}};
    const HttpReply ra = postJson(a->url("/api/platform/desktop/refresh"), body);
    const HttpReply rb = postJson(b->url("/api/platform/desktop/refresh"), body);
    ASSERT_EQ(ra.status, 200);
    ASSERT_EQ(rb.status, 200);
    // The second refresh presents a token that the first has already replaced. It must get the
    // same new token back, not a rejection or another pair.
    EXPECT_EQ(ra.json.value("refreshToken"), rb.json.value("refreshToken"));
    const QString access = rb.json.value("accessToken").toString();
    // The access token came from B's reply and is used on A, then the capsule pushed to A is
    // pulled from B, so sharing is checked in both directions.
    postJson(a->url("/api/products/tesk/sync/push"),
             {{"capsules", QJsonArray{QJsonObject{{"id", "x"}, {"revision", 1}}}}}, access);
    const QJsonArray pulled =
        postJson(b->url("/api/products/tesk/sync/pull"), {}, access).json.value("capsules").toArray();
    ASSERT_EQ(pulled.size(), 1);
    EXPECT_EQ(pulled[0].toObject().value("id").toString(), "x");
    // A restart finds the schema current and the data in place.
    ASSERT_TRUE(a->restart());
    // The access token was issued before the restart, so it can be accepted only if the session
    // outlived A's process.
    EXPECT_EQ(getJson(a->url("/api/products/tesk/me"), access).status, 200);
}
