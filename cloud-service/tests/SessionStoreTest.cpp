// Sessions in the store, on SQLite and on a real PostgreSQL server: the first use of a pair and
// the replacement of a pair never used are decided in the database, whichever comes first, and a
// database from before pairs were tracked counts its sessions as used.
#include "PostgresServer.h"
#include "Store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace tesk::cloud;
using namespace tesk::cloud::test;

namespace {

class SessionStore : public ::testing::TestWithParam<const char*> {
protected:
    static void TearDownTestSuite() {
        delete postgres_;
        postgres_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        freshDatabase();
    }

    // An empty database of the backend under test.
    void freshDatabase() {
        if (QString::fromLatin1(GetParam()) == "sqlite") {
            url_ = "sqlite:" + dir_.filePath(QStringLiteral("store%1.sqlite").arg(++databases_));
            return;
        }
        if (!postgres_) {
            postgres_ = new PostgresServer;
            if (!postgres_->start(&why_)) {
                delete postgres_;
                postgres_ = nullptr;
            }
        }
        if (!postgres_) GTEST_SKIP() << why_.toStdString();
        QString why;
        url_ = postgres_->newDatabase(&why);
        ASSERT_FALSE(url_.isEmpty()) << why.toStdString();
    }

    std::unique_ptr<Store> open() {
        QString error;
        auto store = makeStore(dir_.path(), url_, &error);
        EXPECT_TRUE(store) << error.toStdString();
        return store;
    }

    // A plain connection to the same database, for what the store does not offer.
    bool raw(const QStringList& statements) {
        const QString name = QStringLiteral("session-store-raw");
        bool ok = true;
        {
            QSqlDatabase db;
            if (url_.startsWith("sqlite:")) {
                db = QSqlDatabase::addDatabase("QSQLITE", name);
                db.setDatabaseName(url_.mid(7));
            } else {
                const QUrl url(url_);
                db = QSqlDatabase::addDatabase("QPSQL", name);
                db.setHostName(QUrlQuery(url).queryItemValue("host", QUrl::FullyDecoded));
                db.setUserName(url.userName());
                db.setDatabaseName(url.path().mid(1));
            }
            ok = db.open();
            EXPECT_TRUE(ok) << db.lastError().text().toStdString();
            for (const QString& sql : statements) {
                QSqlQuery q(db);
                if (!ok || !q.exec(sql)) {
                    ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
                    ok = false;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    // A session just refreshed: pair A1/R1 handed out and not yet used, R0 the replaced token.
    static Session refreshedSession(Store& store) {
        User u;
        u.id = "u_store";
        u.wechatId = "wx:store";
        u.displayName = "store";
        u.inviteCode = "STORE234";
        EXPECT_TRUE(store.createUser(u));
        Session s;
        s.id = "s1";
        s.userId = u.id;
        s.accessHash = "A1";
        s.accessExpiresAtMs = 4102444800000;
        s.refreshHash = "R1";
        s.refreshExpiresAtMs = 4102444800000;
        s.previousRefreshHash = "R0";
        s.rotatedAtMs = 1;
        s.pairUsed = false;
        EXPECT_TRUE(store.createSession(s));
        return s;
    }

    static Session replacement(Session s) {
        s.accessHash = "A2";
        s.refreshHash = "R2";
        s.rotatedAtMs = 2;
        s.pairUsed = false;
        return s;
    }

    static PostgresServer* postgres_;
    static QString why_;
    QTemporaryDir dir_;
    QString url_;
    int databases_ = 0;
};

PostgresServer* SessionStore::postgres_ = nullptr;
QString SessionStore::why_;

} // namespace

TEST_P(SessionStore, AFirstUseAndAReplacementOfTheUnusedPairAreDecidedOneWayOnly) {
    // The two orders in which a request with the new pair and the replaced token's refresh reach
    // the database.
    for (const bool useFirst : {true, false}) {
        SCOPED_TRACE(useFirst ? "use first" : "replacement first");
        freshDatabase();
        if (url_.isEmpty()) GTEST_SKIP() << why_.toStdString();
        auto store = open();
        ASSERT_TRUE(store);
        const Session s = refreshedSession(*store);
        if (useFirst) {
            EXPECT_EQ(store->markSessionPairUsed(s.id, "A1"), std::optional<bool>(true));
            EXPECT_FALSE(store->rotateSession(replacement(s), "R1", true));
            const auto now = store->sessionByRefresh("R1");
            ASSERT_TRUE(now);
            EXPECT_EQ(now->accessHash, "A1");
            EXPECT_TRUE(now->pairUsed);
        } else {
            // As the service replaces a pair as lost: the pair it replaces is the displaced one.
            Session lost = replacement(s);
            lost.displacedRefreshHash = "R1";
            lost.displacedAccessHash = "A1";
            EXPECT_TRUE(store->rotateSession(lost, "R1", true));
            EXPECT_EQ(store->markSessionPairUsed(s.id, "A1"), std::optional<bool>(false));
            const auto now = store->sessionByRefresh("R2");
            ASSERT_TRUE(now);
            EXPECT_EQ(now->accessHash, "A2");
            // The old pair's use marks nothing of the new one.
            EXPECT_FALSE(now->pairUsed);
        }
    }
}

TEST_P(SessionStore, AnOrdinaryRotationTakesAUsedPairAndARevokedSessionMarksNothing) {
    auto store = open();
    ASSERT_TRUE(store);
    const Session s = refreshedSession(*store);
    EXPECT_EQ(store->markSessionPairUsed(s.id, "A1"), std::optional<bool>(true));
    EXPECT_TRUE(store->rotateSession(replacement(s), "R1", false));
    store->revokeSession(s.id);
    EXPECT_EQ(store->markSessionPairUsed(s.id, "A2"), std::optional<bool>(false));
}

// The first use of a pair racing its own refresh: the rotation that wins replaces a pair the
// rightful client holds, so the request that lost goes on (nothing of the new pair is marked),
// unlike a pair replaced as lost, whose use ends the session.
TEST_P(SessionStore, AFirstUseLosingToAnOrdinaryRotationGoesOn) {
    auto store = open();
    ASSERT_TRUE(store);
    const Session s = refreshedSession(*store);
    ASSERT_TRUE(store->rotateSession(replacement(s), "R1", false));
    EXPECT_EQ(store->markSessionPairUsed(s.id, "A1"), std::optional<bool>(true));
    const auto now = store->sessionByRefresh("R2");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->accessHash, "A2");
    EXPECT_FALSE(now->pairUsed);
    EXPECT_FALSE(now->revoked);
    // The new pair replaced as lost in turn: its use now ends the session, as before.
    Session lost = replacement(*now);
    lost.accessHash = "A3";
    lost.refreshHash = "R3";
    lost.displacedRefreshHash = "R2";
    lost.displacedAccessHash = "A2";
    ASSERT_TRUE(store->rotateSession(lost, "R2", true));
    EXPECT_EQ(store->markSessionPairUsed(s.id, "A2"), std::optional<bool>(false));
    // And the old pair of before, rotated as usual, still goes on only while the session lives.
    EXPECT_EQ(store->markSessionPairUsed(s.id, "A1"), std::optional<bool>(true));
    store->revokeSession(s.id);
    EXPECT_EQ(store->markSessionPairUsed(s.id, "A1"), std::optional<bool>(false));
}

TEST_P(SessionStore, SessionsOfADatabaseFromBeforeCountAsUsed) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        refreshedSession(*store);
    }
    // Back to the schema before pairs were tracked, as an existing database has it.
    ASSERT_TRUE(raw(
        {"DROP INDEX sessions_displaced_access", "ALTER TABLE sessions DROP COLUMN displaced_access_hash",
         "DROP INDEX sessions_displaced", "ALTER TABLE sessions DROP COLUMN displaced_refresh_hash",
         "ALTER TABLE sessions DROP COLUMN pair_used", "UPDATE schema_version SET version = version - 3"}));
    auto store = open();
    ASSERT_TRUE(store);
    const auto old = store->sessionByRefresh("R1");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->pairUsed);
    EXPECT_TRUE(old->displacedRefreshHash.isEmpty());
    EXPECT_TRUE(old->displacedAccessHash.isEmpty());
    EXPECT_FALSE(store->revokeSessionOfDisplacedAccess("A1"));
    EXPECT_FALSE(store->rotateSession(replacement(*old), "R1", true));
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionStore, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
