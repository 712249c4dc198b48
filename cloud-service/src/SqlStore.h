/*
 * Implements the Store interface over one Qt SQL connection. Statements and their named values go
 * through run() or exec(), and run() hands back rows that already sit in memory, so callers step
 * through a copy and not a live cursor. Prepared queries and results stay in the object between
 * calls, which makes an instance stateful and ties it to one thread. open() has to succeed before
 * a call that reads or writes data.
 */
#pragma once
// The store on Qt SQL: SQLite (WAL) in the data folder, or a PostgreSQL server shared by
// several instances. One schema in the SQL both understand; every value is a bound parameter.

#include "Store.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace tesk::cloud {

struct SqlTarget {
    QString driver; // "QSQLITE" or "QPSQL"
    QString databaseName;
    QString host;
    // QSqlDatabase::port() also reports -1 while no port has been set.
    int port = -1;
    QString user;
    QString password;
    QString options;
};

// Sets up the SQLite library for many connections in one process; call before any store opens.
void prepareSqliteLibrary();

// Qt allows a connection to be used only from the thread that created it, so each worker thread
// builds its own store. What instances share is the database itself, so a rule that must hold
// across them has to be decided by a statement or transaction, not by a member here.
class SqlStore final : public Store {
public:
    explicit SqlStore(SqlTarget target);
    ~SqlStore() override;

    bool open(QString* error) override;
    QString kind() const override;

    bool createAttempt(const LoginAttempt& a) override;
    std::optional<LoginAttempt> attemptByPoll(const QString& pollHash) override;
    std::optional<LoginAttempt> attemptByConfirm(const QString& confirmHash) override;
    // A compare-and-set on the status: of two callers that both try "pending" to "scanned", one
    // gets true and the other false.
    bool advanceAttempt(const QString& id, const QString& fromStatus, const QString& toStatus,
                        const QString& userId) override;
    bool deleteAttempt(const QString& id) override;
    void purgeExpired(qint64 nowMs) override;

    std::optional<User> userById(const QString& id) override;
    std::optional<User> userByWechat(const QString& wechatId) override;
    std::optional<User> userByInviteCode(const QString& code) override;
    bool createUser(const User& u) override;
    void setUserTimeZone(const QString& userId, int offsetMinutes) override;

    bool createSession(const Session& s) override;
    std::optional<Session> sessionByRefresh(const QString& refreshHash) override;
    std::optional<std::pair<Session, User>> sessionWithUser(const QString& accessHash) override;
    bool rotateSession(const Session& updated, const QString& oldRefreshHash, bool onlyWhileUnused) override;
    void revokeSession(const QString& id) override;
    bool revokeSessionOfDisplacedAccess(const QString& accessHash) override;
    std::optional<bool> markSessionPairUsed(const QString& id, const QString& accessHash) override;
    void setSessionDevice(const QString& sessionId, const QString& deviceHash) override;

    void noteDevice(const QString& deviceHash, const QString& userId, qint64 nowMs) override;
    QString deviceFirstUser(const QString& deviceHash) override;
    QStringList devicesOfUser(const QString& userId) override;
    bool decideWelcome(const QString& userId, const QString& deviceHash, qint64 bonusMilliYuan,
                       qint64 nowMs) override;
    void clearWelcomeNotice(const QString& userId) override;

    // In SQLite's WAL mode a read transaction cannot turn into a write once another connection has
    // committed after its snapshot; it fails as busy. Hence writes stay outside the beginReads()
    // and endReads() pair.
    void beginReads() override;
    void endReads() override;
    Wallet wallet(const QString& userId) override;
    // By the Store contract, a wallet of 1000 with 300 reserved shows 700. Settling at 100 gives
    // 200 back and leaves 900; settling at 450 takes the whole reservation plus 150 more and
    // leaves 550.
    Reservation reserve(const QString& userId, qint64 amountMilliYuan, qint64 nowMs) override;
    ChargeResult settle(const QString& userId, const QString& reservationId, const Charge& c) override;
    bool release(const QString& userId, const QString& reservationId) override;
    int releaseStaleReservations(qint64 beforeMs) override;
    bool credit(const QString& userId, const LedgerEntry& e) override;
    // The two amounts use different units: the entry's delta is in thousandths of a yuan,
    // paidCents in hundredths. A payment of 50.00 yuan arrives as 50000 and 5000.
    bool topUp(const QString& userId, const LedgerEntry& e, qint64 paidCents) override;
    QList<LedgerEntry> ledger(const QString& userId, int limit) override;
    QList<DayUsage> usage(const QString& userId, const QString& fromDay, const QString& toDay) override;

    std::optional<Referral> referralOf(const QString& inviteeId) override;
    bool insertReferral(const Referral& r, qint64 nowMs) override;
    ReferralCounts referralCounts(const QString& inviterId) override;
    bool rewardReferral(const QString& inviteeId, qint64 rewardMilliYuan, qint64 nowMs) override;

    bool createHandoff(const QString& codeHash, const QString& userId, const QString& target,
                       qint64 expiresAtMs) override;
    // The pair is the user id first, then the redirect target; handoffLanding() relies on that
    // order, and both being strings the compiler would not catch a swap.
    std::optional<std::pair<QString, QString>> consumeHandoff(const QString& codeHash, qint64 nowMs) override;
    bool createWebSession(const QString& hash, const QString& userId, qint64 expiresAtMs) override;
    // An empty string means no signed-in user; the web pages test for exactly that.
    QString webSessionUser(const QString& hash, qint64 nowMs) override;

    bool createImageJob(const ImageJob& job) override;
    std::optional<ImageJob> imageJob(const QString& userId, const QString& jobId) override;
    int countImagePoll(const QString& userId, const QString& jobId) override;
    bool produceImageItem(const QString& jobId, const ImageItem& item) override;
    bool finishImageJob(const QString& userId, const QString& jobId, const QString& status,
                        const QList<ImageItem>& items) override;
    QList<std::pair<QString, QString>> overdueImageJobs(qint64 nowMs) override;
    bool putImageAsset(const QString& userId, const QString& assetId, const ImageAsset& asset,
                       qint64 nowMs) override;
    std::optional<ImageAsset> imageAsset(const QString& userId, const QString& assetId) override;

    QJsonArray shelfEntries(const QString& userId) override;
    QJsonObject shelfState(const QString& userId) override;
    // syncPush() has already refused a payload with a capsule that is not an object, or whose
    // trimmed id is empty, longer than 200 characters or repeated.
    PushOutcome pushShelf(const QString& userId, const QJsonObject& state, const QJsonArray& capsules,
                          qint64 nowMs) override;

private:
    using Binds = std::initializer_list<std::pair<const char*, QVariant>>;
    // The rows of one statement, read whole so that no statement stays open between calls
    // (an open SQLite statement would pin an old snapshot and block writers).
    class Rows {
    public:
        // The cursor starts before the first row, so next() must return true before value() is
        // called. With two rows it returns true, true, then false.
        bool next() { return ++at_ < rows_.size(); }
        // Columns are addressed by their position in the SELECT list, so reordering that list
        // means changing the indexes its readers use.
        QVariant value(int i) const { return rows_.at(at_).value(i); }
        int numRowsAffected() const { return affected_; }
        // Nothing to close, as the rows were copied out beforehand.
        void finish() {}

    private:
        friend class SqlStore;
        QList<QList<QVariant>> rows_;
        qsizetype at_ = -1;
        int affected_ = 0;
    };
    // Runs one statement with its values bound by name; the prepared statement is kept.
    Rows* run(const QString& sql, Binds binds);
    // Reports success only; a caller that needs rows or the affected count uses run().
    bool exec(const QString& sql, Binds binds);
    bool migrate(QString* error);
    bool insertLedger(const QString& userId, const LedgerEntry& e);
    // Wallet::revision promises to change with ledger and referral writes. A new write of that
    // kind without a new revision would let profile parts built earlier pass as current.
    bool bumpRevision(const QString& userId);
    // Deletes the reservation inside the open transaction; its amount, or -1 when it is gone.
    qint64 takeReservation(const QString& userId, const QString& reservationId);
    bool begin();
    bool commit();
    void rollback();

    SqlTarget target_;
    // Qt keeps connections in a process-wide registry by name, and adding a second one under the
    // same name replaces the first, so stores living side by side need different names.
    QString connectionName_;
    QSqlDatabase db_;
    struct Prepared {
        // A raw pointer, so dropping the hash entry does not delete the query. Queries must be
        // gone before their connection is removed from Qt's registry.
        QSqlQuery* query = nullptr;
        int columns = -1; // of its result rows, read once (the record is rebuilt on every call)
    };
    QHash<QString, Prepared> prepared_;
    // QHash may move its values when it grows, so a Rows pointer into it should not be kept across
    // a statement that adds an entry.
    QHash<QString, Rows> results_;
    bool inReads_ = false;
};

} // namespace tesk::cloud
