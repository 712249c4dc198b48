/*
 * Stores the cloud service's accounts, sessions, wallets, shelf copies and image jobs in SQLite or
 * PostgreSQL through one Qt connection per store. makeStore() picks the driver from the database
 * address and calls open(), which brings the schema up to date before any data method runs. The
 * data methods pass their SQL to run(), which keeps one prepared statement and one copied result
 * per SQL text, so a result must be read before the same text runs again. Changes that touch
 * several rows sit between begin() and commit() and undo themselves on failure. Races between
 * workers are settled inside single statements, by a WHERE condition together with the affected
 * row count or RETURNING.
 */
#include "SqlStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QtDebug>

#include <atomic>

#include <dlfcn.h>

namespace tesk::cloud {

namespace {

// Schema versions, applied in order inside one transaction each. Only appended to: a
// database at version N gets the steps after N at the next start.
const QList<QStringList>& migrations() {
    // The index in this list is the version a step starts from, so the order of entries is as
    // fixed as their content. Both dialects run the same text, which is why flags are INTEGER and
    // times and money BIGINT. A column added to an existing table is NOT NULL and therefore brings
    // a DEFAULT, which fills the rows already there.
    static const QList<QStringList> steps = {
        {
            "CREATE TABLE users (id TEXT PRIMARY KEY, wechat_id TEXT NOT NULL UNIQUE, display_name TEXT NOT "
            "NULL,"
            " avatar_url TEXT NOT NULL, invite_code TEXT NOT NULL UNIQUE, tz_offset INTEGER NOT NULL,"
            " used_ai INTEGER NOT NULL, created_at BIGINT NOT NULL)",
            "CREATE TABLE wallets (user_id TEXT PRIMARY KEY REFERENCES users(id), balance BIGINT NOT NULL,"
            " welcome_granted INTEGER NOT NULL, welcome_notice INTEGER NOT NULL, total_paid_cents BIGINT NOT "
            "NULL,"
            " last_charge BIGINT NOT NULL)",
            "CREATE TABLE login_attempts (id TEXT PRIMARY KEY, poll_hash TEXT NOT NULL UNIQUE,"
            " confirm_hash TEXT NOT NULL UNIQUE, challenge TEXT NOT NULL, status TEXT NOT NULL, user_id TEXT "
            "NOT NULL,"
            " expires_at BIGINT NOT NULL)",
            "CREATE TABLE sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),"
            " access_hash TEXT NOT NULL UNIQUE, access_expires BIGINT NOT NULL, refresh_hash TEXT NOT NULL "
            "UNIQUE,"
            " refresh_expires BIGINT NOT NULL, prev_refresh_hash TEXT NOT NULL, rotated_at BIGINT NOT NULL,"
            " grace_sealed TEXT NOT NULL, revoked INTEGER NOT NULL, device_hash TEXT NOT NULL)",
            "CREATE INDEX sessions_prev ON sessions(prev_refresh_hash)",
            "CREATE TABLE devices (device_hash TEXT PRIMARY KEY, first_user_id TEXT NOT NULL,"
            " welcome_user_id TEXT NOT NULL, first_seen BIGINT NOT NULL)",
            "CREATE TABLE device_users (device_hash TEXT NOT NULL, user_id TEXT NOT NULL, first_seen BIGINT "
            "NOT NULL,"
            " PRIMARY KEY (device_hash, user_id))",
            "CREATE INDEX device_users_user ON device_users(user_id)",
            "CREATE TABLE ledger (id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),"
            " delta BIGINT NOT NULL, reason TEXT NOT NULL, model TEXT NOT NULL, endpoint TEXT NOT NULL,"
            " prompt_tokens INTEGER NOT NULL, completion_tokens INTEGER NOT NULL, cache_hit_tokens INTEGER "
            "NOT NULL,"
            " created_at BIGINT NOT NULL)",
            "CREATE INDEX ledger_user_time ON ledger(user_id, created_at)",
            "CREATE TABLE usage_daily (user_id TEXT NOT NULL, day TEXT NOT NULL, cost BIGINT NOT NULL,"
            " requests INTEGER NOT NULL, prompt_tokens BIGINT NOT NULL, completion_tokens BIGINT NOT NULL,"
            " cache_hit_tokens BIGINT NOT NULL, PRIMARY KEY (user_id, day))",
            "CREATE TABLE referrals (invitee_id TEXT PRIMARY KEY, inviter_id TEXT NOT NULL, code TEXT NOT "
            "NULL,"
            " status TEXT NOT NULL, reject_reason TEXT NOT NULL, created_at BIGINT NOT NULL,"
            " rewarded_at BIGINT NOT NULL)",
            "CREATE INDEX referrals_inviter ON referrals(inviter_id)",
            "CREATE TABLE handoffs (code_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, target TEXT NOT NULL,"
            " expires_at BIGINT NOT NULL)",
            "CREATE TABLE web_sessions (hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, expires_at BIGINT NOT "
            "NULL)",
            "CREATE TABLE shelf_capsules (user_id TEXT NOT NULL, capsule_id TEXT NOT NULL, revision BIGINT "
            "NOT NULL,"
            " content_hash TEXT NOT NULL, entry TEXT NOT NULL, deleted INTEGER NOT NULL, updated_at TEXT NOT "
            "NULL,"
            " PRIMARY KEY (user_id, capsule_id))",
            "CREATE TABLE shelf_history (user_id TEXT NOT NULL, capsule_id TEXT NOT NULL, revision BIGINT "
            "NOT NULL,"
            " content_hash TEXT NOT NULL, entry TEXT NOT NULL, replaced_at BIGINT NOT NULL)",
            "CREATE INDEX shelf_history_capsule ON shelf_history(user_id, capsule_id)",
            "CREATE TABLE shelf_state (user_id TEXT PRIMARY KEY, state TEXT NOT NULL, updated_at BIGINT NOT "
            "NULL)",
        },
        {
            // Money held back for model calls in flight; the wallet's balance is what is left.
            "CREATE TABLE reservations (id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),"
            " amount BIGINT NOT NULL, created_at BIGINT NOT NULL)",
            "CREATE INDEX reservations_time ON reservations(created_at)",
        },
        {
            // The ledger is read newest first with the id breaking ties: an index in that
            // order lets both dialects walk it instead of sorting the user's entries.
            "CREATE INDEX ledger_user_order ON ledger(user_id, created_at, id)",
            "DROP INDEX ledger_user_time",
            "ALTER TABLE wallets ADD COLUMN revision BIGINT NOT NULL DEFAULT 0",
        },
        {
            // Image jobs live here, not in a worker, so any worker or instance answers a poll.
            "CREATE TABLE image_jobs (id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),"
            " status TEXT NOT NULL, mode TEXT NOT NULL, model TEXT NOT NULL, requested_size TEXT NOT NULL,"
            " transparent INTEGER NOT NULL, count INTEGER NOT NULL, unit_price BIGINT NOT NULL,"
            " created_at BIGINT NOT NULL, deadline BIGINT NOT NULL, polls INTEGER NOT NULL,"
            " missing INTEGER NOT NULL)",
            "CREATE INDEX image_jobs_running ON image_jobs(status, deadline)",
            "CREATE TABLE image_items (job_id TEXT NOT NULL REFERENCES image_jobs(id), idx INTEGER NOT NULL,"
            " id TEXT NOT NULL, produced INTEGER NOT NULL, status TEXT NOT NULL, ready_polls INTEGER NOT "
            "NULL,"
            " asset_id TEXT NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, error TEXT NOT NULL,"
            " reservation_id TEXT NOT NULL, cost BIGINT NOT NULL, PRIMARY KEY (job_id, idx))",
            // Pictures as Base64 text: one column type both dialects store alike.
            "CREATE TABLE image_assets (user_id TEXT NOT NULL, id TEXT NOT NULL, content_type TEXT NOT NULL,"
            " status INTEGER NOT NULL, data TEXT NOT NULL, created_at BIGINT NOT NULL,"
            " PRIMARY KEY (user_id, id))",
        },
        {
            // Whether the current pair was ever used: a replaced refresh token that comes back
            // while its successor never was is a client that lost the answer, not a leak.
            // Sessions from before count as used, as they were treated until now.
            "ALTER TABLE sessions ADD COLUMN pair_used INTEGER NOT NULL DEFAULT 1",
        },
        {
            // The refresh token of a pair replaced while unused: its answer did reach a client
            // after all if it comes back, so two clients hold the session and it ends.
            "ALTER TABLE sessions ADD COLUMN displaced_refresh_hash TEXT NOT NULL DEFAULT ''",
            "CREATE INDEX sessions_displaced ON sessions(displaced_refresh_hash)",
        },
        {
            // The access token of that same pair: a client signs out on its 401 without ever
            // bringing the displaced refresh token back, so its use ends the session just as well.
            "ALTER TABLE sessions ADD COLUMN displaced_access_hash TEXT NOT NULL DEFAULT ''",
            "CREATE INDEX sessions_displaced_access ON sessions(displaced_access_hash)",
        },
    };
    return steps;
}

// Gives text such as 1970-01-01T00:00:00.000Z for 0. pushShelf() stores it in
// shelf_capsules.updated_at, a TEXT column, while most other times in the schema are kept as
// milliseconds.
QString isoUtc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::UTC).toString(Qt::ISODateWithMs);
}

// Qt finds connections by a name that is global to the process, and adding a name a second time
// replaces the first connection. The counter gives each store its own name, and it is atomic
// because stores may be built on several threads.
std::atomic<int> connectionCounter{0};
std::atomic<quint32> ledgerCounter{0};

// Ledger ids sort by time, and within one millisecond by the order this process wrote them,
// so "newest first" is exact even for a charge right after a credit.
QString ledgerId(qint64 ms) {
    // The zero padding makes text order equal number order. Time 1700000000000 with the counter at
    // 42 gives l_1700000000000_000042_ and eight random hex digits. The modulo holds the counter
    // to six digits, and the random tail keeps ids apart when two processes write in the same
    // millisecond with the same count.
    return QStringLiteral("l_%1_%2_%3")
        .arg(ms, 13, 10, QChar('0'))
        .arg(ledgerCounter.fetch_add(1) % 1000000, 6, 10, QChar('0'))
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
}

} // namespace

// Only chooses the connection name and keeps the target. Nothing is connected until open() is
// called, and run() needs the connection that open() makes.
SqlStore::SqlStore(SqlTarget target)
    : target_(std::move(target)),
      connectionName_(QStringLiteral("tesk-cloud-%1").arg(connectionCounter.fetch_add(1))) {}

SqlStore::~SqlStore() {
    // The queries hold on to the connection, so they are deleted before it is closed.
    for (const Prepared& p : std::as_const(prepared_))
        delete p.query;
    prepared_.clear();
    if (db_.isValid()) db_.close();
    // removeDatabase() expects that no QSqlDatabase object still refers to the connection, and db_
    // is such an object. Assigning an empty one drops that reference first.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

// Any driver other than QPSQL is reported as sqlite. That fits makeStore(), which sets either
// QPSQL or QSQLITE.
QString SqlStore::kind() const {
    return target_.driver == "QPSQL" ? "postgresql" : "sqlite";
}

// Returns false with *error filled in when the driver is missing, the connection fails or the
// migration fails. The error pointer is written without a test, so the caller must pass a valid
// one.
bool SqlStore::open(QString* error) {
    db_ = QSqlDatabase::addDatabase(target_.driver, connectionName_);
    if (!db_.isValid()) {
        *error = QStringLiteral("数据库驱动 %1 不可用").arg(target_.driver);
        return false;
    }
    db_.setDatabaseName(target_.databaseName);
    if (!target_.host.isEmpty()) db_.setHostName(target_.host);
    // makeStore() passes -1 when the address names no port. Leaving the port unset then lets the
    // driver use its default.
    if (target_.port > 0) db_.setPort(target_.port);
    if (!target_.user.isEmpty()) db_.setUserName(target_.user);
    if (!target_.password.isEmpty()) db_.setPassword(target_.password);
    if (!target_.options.isEmpty()) db_.setConnectOptions(target_.options);
    if (!db_.open()) {
        *error = QStringLiteral("无法打开数据库：%1").arg(db_.lastError().text());
        return false;
    }
    if (target_.driver == "QSQLITE") {
        // WAL keeps readers and the writer apart and makes each commit one atomic append; a
        // busy timeout covers a second process briefly holding the write lock.
        QSqlQuery q(db_);
        // The WAL mode is recorded in the database file, but the three settings after it belong to
        // this connection alone, so each store has to make them again when it opens.
        q.exec("PRAGMA journal_mode=WAL");
        // Under WAL this setting syncs the disk at checkpoints instead of at each commit, which
        // makes small commits much cheaper.
        q.exec("PRAGMA synchronous=NORMAL");
        // SQLite ignores REFERENCES clauses unless a connection asks for them. Without this line a
        // ledger entry or a session could name a user that does not exist, which PostgreSQL would
        // refuse.
        q.exec("PRAGMA foreign_keys=ON");
        q.exec("PRAGMA busy_timeout=5000");
    }
    return migrate(error);
}

// Brings the schema from the version stored in the database to the number of steps in
// migrations(). Each step commits together with its new version number, so a failed or interrupted
// start leaves the database at the last complete version and the next start goes on from there.
bool SqlStore::migrate(QString* error) {
    QSqlQuery q(db_);
    const bool pg = target_.driver == "QPSQL";
    // Several instances may start at once on one PostgreSQL database: one migrates at a time.
    if (pg && !q.exec("SELECT pg_advisory_lock(7301190)")) {
        *error = q.lastError().text();
        return false;
    }
    // The advisory lock belongs to the database session and not to a transaction, so neither
    // commit nor rollback frees it. The guard releases it on each way out of this function, and
    // instances waiting for it can then go on.
    auto unlock = qScopeGuard([&] {
        if (pg) QSqlQuery(db_).exec("SELECT pg_advisory_unlock(7301190)");
    });
    if (!q.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) {
        *error = q.lastError().text();
        return false;
    }
    int version = 0;
    // The table holds a single row. A new database has the table but no row yet, so next() fails
    // and the row is inserted with version 0, after which all steps run.
    if (q.exec("SELECT version FROM schema_version") && q.next()) {
        version = q.value(0).toInt();
    } else if (!q.exec("INSERT INTO schema_version (version) VALUES (0)")) {
        *error = q.lastError().text();
        return false;
    }
    const auto& steps = migrations();
    // A higher number means a newer program has already changed this database. The store refuses
    // to open then, because its statements may no longer fit the tables.
    if (version > steps.size()) {
        *error = QStringLiteral("数据库结构版本 %1 比本程序新（%2），请升级 tesk-cloud")
                     .arg(version)
                     .arg(steps.size());
        return false;
    }
    // Step v leads from version v to v + 1. With seven steps and a database at version 5, steps[5]
    // and steps[6] run and the stored version ends at 7. A database already at 7 skips the loop.
    for (int v = version; v < steps.size(); ++v) {
        if (!db_.transaction()) {
            *error = db_.lastError().text();
            return false;
        }
        for (const QString& sql : steps[v]) {
            if (!q.exec(sql)) {
                *error = QStringLiteral("数据库升级到版本 %1 失败：%2").arg(v + 1).arg(q.lastError().text());
                db_.rollback();
                return false;
            }
        }
        // The version is written in the same transaction as the step. Written outside it, a crash
        // between the two could make the next start repeat a CREATE TABLE and fail.
        q.prepare("UPDATE schema_version SET version = :v");
        q.bindValue(":v", v + 1);
        if (!q.exec() || !db_.commit()) {
            *error = q.lastError().text();
            db_.rollback();
            return false;
        }
    }
    return true;
}

// Runs a statement and returns its copied rows, or null when preparing or executing fails; the
// failure is logged here, so callers need not log it. No matching row is not a failure: it gives a
// result on which next() is false. The returned object belongs to the store and is refilled by the
// next run of the same text.
SqlStore::Rows* SqlStore::run(const QString& sql, Binds binds) {
    // The SQL text itself is the key. Values must go through binds and not into the text, as each
    // different text would add another prepared statement that lives as long as the store.
    Prepared& p = prepared_[sql];
    if (!p.query) {
        p.query = new QSqlQuery(db_);
        // The rows are read once, front to back, into the store's own list, so the driver need not
        // keep them for moving backwards.
        p.query->setForwardOnly(true);
        if (!p.query->prepare(sql)) {
            qWarning().noquote() << "tesk-cloud: SQL prepare failed:" << p.query->lastError().text();
            delete p.query;
            // Without the removal the map would keep an entry with a deleted query. Removing it
            // also lets the next call try to prepare the text again.
            prepared_.remove(sql);
            return nullptr;
        }
    }
    QSqlQuery* q = p.query;
    for (const auto& [name, value] : binds) {
        // Every text column is NOT NULL: a null QString is stored as the empty text.
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            q->bindValue(QString::fromLatin1(name), QStringLiteral(""));
        else
            q->bindValue(QString::fromLatin1(name), value);
    }
    if (!q->exec()) {
        qWarning().noquote() << "tesk-cloud: SQL failed:" << q->lastError().text();
        // Resets the statement after a failure so that it stays usable for the next run and holds
        // no resources in the database.
        q->finish();
        return nullptr;
    }
    Rows& rows = results_[sql];
    rows.rows_.clear();
    rows.at_ = -1;
    // Has to be read before finish() ends the result. Many callers decide on this number whether
    // they won a race.
    rows.affected_ = q->numRowsAffected();
    // Statements with RETURNING also come through here, and reserve(), settle() and
    // takeReservation() depend on their rows being collected like those of a SELECT.
    if (q->isSelect()) {
        // A negative count means the columns were not counted yet. Building record() is costly
        // compared with a small lookup, and the number stays the same for one prepared text, so it
        // is asked for once.
        if (p.columns < 0) p.columns = q->record().count();
        const int columns = p.columns;
        while (q->next()) {
            QList<QVariant> row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row.append(q->value(i));
            rows.rows_.append(std::move(row));
        }
    }
    // Ends the active statement as soon as the rows are copied. An unfinished SELECT on SQLite
    // would keep its read of the database open and could hold up checkpoints and later commits.
    q->finish();
    return &rows;
}

// True means the statement ran, not that it changed a row. Callers that need to know about a
// changed row use run() and look at numRowsAffected().
bool SqlStore::exec(const QString& sql, Binds binds) {
    return run(sql, binds) != nullptr;
}

// SQLite refuses a transaction inside another. Methods that call begin() therefore must not call
// one another while one is open, and must not be called between beginReads() and endReads().
bool SqlStore::begin() {
    return db_.transaction();
}
bool SqlStore::commit() {
    return db_.commit();
}
void SqlStore::rollback() {
    db_.rollback();
}

// On SQLite every statement outside a transaction starts and ends its own read of the WAL,
// each under the lock of the file's shared index that all workers' connections contend for;
// one transaction around a request's reads takes that lock twice in all. PostgreSQL reads
// need no such help and keep their one round trip per statement.
void SqlStore::beginReads() {
    // inReads_ is set only if the transaction really began. If it did not, the reads still work
    // one by one and endReads() has nothing to end. A second call while one is open does nothing,
    // so the pairs do not nest: the first endReads() ends the transaction.
    if (target_.driver == "QSQLITE" && !inReads_) inReads_ = db_.transaction();
}

void SqlStore::endReads() {
    if (!inReads_) return;
    inReads_ = false;
    // If the commit fails, the rollback keeps the connection from staying inside the transaction,
    // where the next begin() would be refused.
    if (!db_.commit()) db_.rollback();
}

// ---- login attempts ----

bool SqlStore::createAttempt(const LoginAttempt& a) {
    // poll_hash and confirm_hash are both UNIQUE, so an attempt that repeats either one is refused
    // and the result is false.
    return exec(
        "INSERT INTO login_attempts (id, poll_hash, confirm_hash, challenge, status, user_id, expires_at)"
        " VALUES (:id, :p, :c, :ch, :s, :u, :e)",
        {{":id", a.id},
         {":p", a.pollHash},
         {":c", a.confirmHash},
         {":ch", a.challenge},
         {":s", a.status},
         {":u", a.userId},
         {":e", a.expiresAtMs}});
}

// Reads the columns by position, so the order here must match the SELECT lists of attemptByPoll()
// and attemptByConfirm(). The caller must have moved to a row with next() first.
template <typename Q> static LoginAttempt attemptFrom(Q* q) {
    LoginAttempt a;
    a.id = q->value(0).toString();
    a.pollHash = q->value(1).toString();
    a.confirmHash = q->value(2).toString();
    a.challenge = q->value(3).toString();
    a.status = q->value(4).toString();
    a.userId = q->value(5).toString();
    a.expiresAtMs = q->value(6).toLongLong();
    return a;
}

// Expiry is not part of the condition. An attempt past its time is still returned until
// purgeExpired() deletes it, and expiresAtMs is there for the caller to compare.
std::optional<LoginAttempt> SqlStore::attemptByPoll(const QString& pollHash) {
    auto* q =
        run("SELECT id, poll_hash, confirm_hash, challenge, status, user_id, expires_at FROM login_attempts"
            " WHERE poll_hash = :p",
            {{":p", pollHash}});
    if (!q || !q->next()) return std::nullopt;
    return attemptFrom(q);
}

std::optional<LoginAttempt> SqlStore::attemptByConfirm(const QString& confirmHash) {
    auto* q =
        run("SELECT id, poll_hash, confirm_hash, challenge, status, user_id, expires_at FROM login_attempts"
            " WHERE confirm_hash = :c",
            {{":c", confirmHash}});
    if (!q || !q->next()) return std::nullopt;
    return attemptFrom(q);
}

// Moves the attempt only if it is still in fromStatus. When two requests try the same step, the
// first changes one row and gets true; the second finds another status, changes none and gets
// false. A failed statement gives false as well.
bool SqlStore::advanceAttempt(const QString& id, const QString& fromStatus, const QString& toStatus,
                              const QString& userId) {
    auto* q = run("UPDATE login_attempts SET status = :to, user_id = :u WHERE id = :id AND status = :from",
                  {{":to", toStatus}, {":u", userId}, {":id", id}, {":from", fromStatus}});
    return q && q->numRowsAffected() == 1;
}

// True goes only to the call that removed the row, so of several requests finishing the same
// attempt one can be told apart as the first.
bool SqlStore::deleteAttempt(const QString& id) {
    auto* q = run("DELETE FROM login_attempts WHERE id = :id", {{":id", id}});
    return q && q->numRowsAffected() == 1;
}

// Rows that expire exactly at nowMs stay, which agrees with the expires_at >= now test in
// consumeHandoff() and webSessionUser(). Sessions go by the refresh expiry, since a session with
// an expired access token can still be refreshed. A failed delete is logged and its rows are left
// for the next purge.
void SqlStore::purgeExpired(qint64 nowMs) {
    exec("DELETE FROM login_attempts WHERE expires_at < :n", {{":n", nowMs}});
    exec("DELETE FROM handoffs WHERE expires_at < :n", {{":n", nowMs}});
    exec("DELETE FROM web_sessions WHERE expires_at < :n", {{":n", nowMs}});
    exec("DELETE FROM sessions WHERE refresh_expires < :n", {{":n", nowMs}});
}

// ---- users ----

template <typename Q> static User userFrom(Q* q) {
    // The positions follow TESK_USER_COLUMNS. A column added or moved there must be changed here
    // and in the VALUES list of createUser() too.
    User u;
    u.id = q->value(0).toString();
    u.wechatId = q->value(1).toString();
    u.displayName = q->value(2).toString();
    u.avatarUrl = q->value(3).toString();
    u.inviteCode = q->value(4).toString();
    u.tzOffsetMinutes = q->value(5).toInt();
    u.usedAi = q->value(6).toInt() != 0;
    u.createdAtMs = q->value(7).toLongLong();
    return u;
}

// A macro and not a constant, so that the compiler joins it with the literals around it into one
// text.
#define TESK_USER_COLUMNS                                                                                    \
    "id, wechat_id, display_name, avatar_url, invite_code, tz_offset, used_ai, created_at"

std::optional<User> SqlStore::userById(const QString& id) {
    auto* q = run("SELECT " TESK_USER_COLUMNS " FROM users WHERE id = :id", {{":id", id}});
    if (!q || !q->next()) return std::nullopt;
    return userFrom(q);
}

std::optional<User> SqlStore::userByWechat(const QString& wechatId) {
    auto* q = run("SELECT " TESK_USER_COLUMNS " FROM users WHERE wechat_id = :w", {{":w", wechatId}});
    if (!q || !q->next()) return std::nullopt;
    return userFrom(q);
}

std::optional<User> SqlStore::userByInviteCode(const QString& code) {
    auto* q = run("SELECT " TESK_USER_COLUMNS " FROM users WHERE invite_code = :c", {{":c", code}});
    if (!q || !q->next()) return std::nullopt;
    return userFrom(q);
}

// Writes the user and an empty wallet in one transaction. The money methods only update wallets
// and never insert one, so a user without a wallet could not be credited or charged. A wechat_id
// or invite_code already in use makes the first insert fail, and nothing is kept.
bool SqlStore::createUser(const User& u) {
    if (!begin()) return false;
    // used_ai is written as 0 whatever u.usedAi holds; settle() sets it with the first charge. The
    // wallet's revision is not listed in the second insert and starts at its default of 0.
    const bool ok = exec("INSERT INTO users (" TESK_USER_COLUMNS ") VALUES (:id, :w, :n, :a, :i, :tz, 0, :c)",
                         {{":id", u.id},
                          {":w", u.wechatId},
                          {":n", u.displayName},
                          {":a", u.avatarUrl},
                          {":i", u.inviteCode},
                          {":tz", u.tzOffsetMinutes},
                          {":c", u.createdAtMs}}) &&
                    exec("INSERT INTO wallets (user_id, balance, welcome_granted, welcome_notice, "
                         "total_paid_cents, last_charge)"
                         " VALUES (:id, 0, 0, 0, 0, 0)",
                         {{":id", u.id}});
    if (!ok || !commit()) {
        rollback();
        return false;
    }
    return true;
}

// The second condition skips the write when the offset is already right, so calling this often
// costs no row change.
void SqlStore::setUserTimeZone(const QString& userId, int offsetMinutes) {
    exec("UPDATE users SET tz_offset = :tz WHERE id = :id AND tz_offset <> :tz",
         {{":tz", offsetMinutes}, {":id", userId}});
}

// ---- sessions ----

#define TESK_SESSION_COLUMNS                                                                                 \
    "id, user_id, access_hash, access_expires, refresh_hash, refresh_expires, prev_refresh_hash, "           \
    "rotated_at,"                                                                                            \
    " grace_sealed, revoked, device_hash, pair_used, displaced_refresh_hash, displaced_access_hash"

// The positions follow TESK_SESSION_COLUMNS, and the VALUES list of createSession() follows the
// same order. All three have to change together.
template <typename Q> static Session sessionFrom(Q* q) {
    Session s;
    s.id = q->value(0).toString();
    s.userId = q->value(1).toString();
    s.accessHash = q->value(2).toString();
    s.accessExpiresAtMs = q->value(3).toLongLong();
    s.refreshHash = q->value(4).toString();
    s.refreshExpiresAtMs = q->value(5).toLongLong();
    s.previousRefreshHash = q->value(6).toString();
    s.rotatedAtMs = q->value(7).toLongLong();
    s.graceSealed = q->value(8).toString();
    s.revoked = q->value(9).toInt() != 0;
    s.deviceHash = q->value(10).toString();
    s.pairUsed = q->value(11).toInt() != 0;
    s.displacedRefreshHash = q->value(12).toString();
    s.displacedAccessHash = q->value(13).toString();
    return s;
}

// revoked is written as 0 and not taken from s, so a new session starts out valid. The UNIQUE
// access and refresh hashes make a repeated token fail the insert.
bool SqlStore::createSession(const Session& s) {
    return exec("INSERT INTO sessions (" TESK_SESSION_COLUMNS
                ") VALUES (:id, :u, :ah, :ae, :rh, :re, :ph, :ra,"
                " :g, 0, :d, :pu, :dr, :da)",
                {{":id", s.id},
                 {":u", s.userId},
                 {":ah", s.accessHash},
                 {":ae", s.accessExpiresAtMs},
                 {":rh", s.refreshHash},
                 {":re", s.refreshExpiresAtMs},
                 {":ph", s.previousRefreshHash},
                 {":ra", s.rotatedAtMs},
                 {":g", s.graceSealed},
                 {":d", s.deviceHash},
                 {":pu", s.pairUsed ? 1 : 0},
                 {":dr", s.displacedRefreshHash},
                 {":da", s.displacedAccessHash}});
}

// Finds a session by its current access token hash and joins its user in one query. Revoked and
// expired sessions are returned as well, with revoked and accessExpiresAtMs for the caller to
// check. The Session has no refresh hashes and the User no wechatId or creation time, so do not
// pass this Session to rotateSession(), which writes those hashes back.
std::optional<std::pair<Session, User>> SqlStore::sessionWithUser(const QString& accessHash) {
    // Only what a request needs: the driver describes every column of a result again on each
    // run, which makes the column count most of this lookup's cost.
    auto* q =
        run("SELECT s.id, s.access_expires, s.revoked, s.device_hash, u.id, u.display_name, u.avatar_url,"
            " u.invite_code, u.tz_offset, u.used_ai, s.pair_used"
            " FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.access_hash = :h",
            {{":h", accessHash}});
    if (!q || !q->next()) return std::nullopt;
    Session s;
    s.id = q->value(0).toString();
    s.accessHash = accessHash;
    s.accessExpiresAtMs = q->value(1).toLongLong();
    s.revoked = q->value(2).toInt() != 0;
    s.deviceHash = q->value(3).toString();
    User u;
    u.id = q->value(4).toString();
    // The join makes the two ids equal, so the user id is fetched once and used for both objects.
    s.userId = u.id;
    u.displayName = q->value(5).toString();
    u.avatarUrl = q->value(6).toString();
    u.inviteCode = q->value(7).toString();
    u.tzOffsetMinutes = q->value(8).toInt();
    u.usedAi = q->value(9).toInt() != 0;
    s.pairUsed = q->value(10).toInt() != 0;
    return std::make_pair(s, u);
}

// Looks for the token as the current one, then as the one before it, then as a displaced one, and
// returns the first session found. The result does not say which search matched: the caller
// compares the hash with the session's fields. Revoked sessions are found too.
std::optional<Session> SqlStore::sessionByRefresh(const QString& refreshHash) {
    auto* q =
        run("SELECT " TESK_SESSION_COLUMNS " FROM sessions WHERE refresh_hash = :h", {{":h", refreshHash}});
    if (q && q->next()) return sessionFrom(q);
    q = run("SELECT " TESK_SESSION_COLUMNS " FROM sessions WHERE prev_refresh_hash = :h",
            {{":h", refreshHash}});
    if (q && q->next()) return sessionFrom(q);
    if (refreshHash.isEmpty()) return std::nullopt; // every session without a displaced pair
    q = run("SELECT " TESK_SESSION_COLUMNS " FROM sessions WHERE displaced_refresh_hash = :h",
            {{":h", refreshHash}});
    if (q && q->next()) return sessionFrom(q);
    return std::nullopt;
}

// Writes a new token pair only while oldRefreshHash is still the current one. If two requests both
// hold token A and the first stores B, the second finds B in the row, changes nothing and gets
// false. s.id names the row, and the other fields of s are the new values. onlyWhileUnused adds
// that the present pair was not used yet, so the call loses to a markSessionPairUsed() that came
// first.
bool SqlStore::rotateSession(const Session& s, const QString& oldRefreshHash, bool onlyWhileUnused) {
    // One statement each, as prepared statements are kept by their text.
    const QString sql =
        QStringLiteral("UPDATE sessions SET access_hash = :ah, access_expires = :ae, refresh_hash = :rh,"
                       " refresh_expires = :re, prev_refresh_hash = :ph, rotated_at = :ra, grace_sealed = :g,"
                       " pair_used = :pu, displaced_refresh_hash = :dr, displaced_access_hash = :da"
                       " WHERE id = :id AND refresh_hash = :old AND revoked = 0") +
        (onlyWhileUnused ? QStringLiteral(" AND pair_used = 0") : QString());
    auto* q = run(sql, {{":ah", s.accessHash},
                        {":ae", s.accessExpiresAtMs},
                        {":rh", s.refreshHash},
                        {":re", s.refreshExpiresAtMs},
                        {":ph", s.previousRefreshHash},
                        {":ra", s.rotatedAtMs},
                        {":g", s.graceSealed},
                        {":pu", s.pairUsed ? 1 : 0},
                        {":dr", s.displacedRefreshHash},
                        {":da", s.displacedAccessHash},
                        {":id", s.id},
                        {":old", oldRefreshHash}});
    // False covers a lost race, a revoked or deleted session and a failed statement alike.
    return q && q->numRowsAffected() == 1;
}

// The row stays, so a later lookup can still tell a revoked session from an unknown one, until
// purgeExpired() removes it. Clearing grace_sealed drops the stored answer together with the
// session's validity.
void SqlStore::revokeSession(const QString& id) {
    exec("UPDATE sessions SET revoked = 1, grace_sealed = '' WHERE id = :id", {{":id", id}});
}

// Ends the session whose displaced pair had this access token. The revoked = 0 condition makes the
// result true only for the call that ended it; a repeat with the same token changes nothing and
// gets false.
bool SqlStore::revokeSessionOfDisplacedAccess(const QString& accessHash) {
    if (accessHash.isEmpty()) return false; // every session without a displaced pair
    auto* q = run("UPDATE sessions SET revoked = 1, grace_sealed = ''"
                  " WHERE displaced_access_hash = :h AND revoked = 0",
                  {{":h", accessHash}});
    return q && q->numRowsAffected() > 0;
}

// Has three results: true lets the request go on, false means the session has ended for this pair,
// and nullopt means the database failed and nothing is known. Keeping the last apart from false
// stops a short database failure from looking like a sign-out.
std::optional<bool> SqlStore::markSessionPairUsed(const QString& id, const QString& accessHash) {
    auto* q = run("UPDATE sessions SET pair_used = 1 WHERE id = :id AND access_hash = :ah AND revoked = 0",
                  {{":id", id}, {":ah", accessHash}});
    if (!q) return std::nullopt;
    // The update does not ask whether the pair was unused, so marking it again also changes one
    // row and counts as success.
    if (q->numRowsAffected() == 1) return true;
    // Replaced since the request was looked up. By its refresh token's holder rotating it as
    // usual, the request goes on as one a moment earlier would have; replaced as lost, the pair
    // is the displaced one, and its use ends the session. Nothing can make this pair the
    // displaced one any more (only the session's current pair is ever replaced as lost), so this
    // second statement reads what the first one lost to.
    q = run("SELECT 1 FROM sessions WHERE id = :id AND revoked = 0 AND displaced_access_hash <> :ah",
            {{":id", id}, {":ah", accessHash}});
    if (!q) return std::nullopt;
    // A row means the session lives and this pair was replaced by a normal rotation. No row means
    // the session was revoked or deleted, or that this pair is the displaced one.
    return q->next();
}

void SqlStore::setSessionDevice(const QString& sessionId, const QString& deviceHash) {
    exec("UPDATE sessions SET device_hash = :d WHERE id = :id", {{":d", deviceHash}, {":id", sessionId}});
}

// ---- devices ----

void SqlStore::noteDevice(const QString& deviceHash, const QString& userId, qint64 nowMs) {
    // The conflict clauses keep the first sight of a device: a second user does not change
    // first_user_id or first_seen. The empty welcome_user_id marks the device's bonus as
    // unclaimed, which is the value decideWelcome() looks for.
    exec("INSERT INTO devices (device_hash, first_user_id, welcome_user_id, first_seen) VALUES (:d, :u, '', "
         ":n)"
         " ON CONFLICT (device_hash) DO NOTHING",
         {{":d", deviceHash}, {":u", userId}, {":n", nowMs}});
    // Holds one row per device and user, so a shared device lists each of its users once, and
    // signing in again adds nothing.
    exec("INSERT INTO device_users (device_hash, user_id, first_seen) VALUES (:d, :u, :n)"
         " ON CONFLICT (device_hash, user_id) DO NOTHING",
         {{":d", deviceHash}, {":u", userId}, {":n", nowMs}});
}

// An unknown device and a failed query both give an empty string.
QString SqlStore::deviceFirstUser(const QString& deviceHash) {
    auto* q = run("SELECT first_user_id FROM devices WHERE device_hash = :d", {{":d", deviceHash}});
    return q && q->next() ? q->value(0).toString() : QString();
}

QStringList SqlStore::devicesOfUser(const QString& userId) {
    QStringList out;
    auto* q = run("SELECT device_hash FROM device_users WHERE user_id = :u", {{":u", userId}});
    while (q && q->next())
        out << q->value(0).toString();
    return out;
}

// Decides once per user whether the welcome bonus is paid, and returns true only if it was paid
// now. Call noteDevice() for the device first: the claim below updates the device's row and cannot
// create it, so for an unknown device the bonus would be refused.
bool SqlStore::decideWelcome(const QString& userId, const QString& deviceHash, qint64 bonus, qint64 nowMs) {
    if (!begin()) return false;
    auto fail = [&] {
        rollback();
        return false;
    };
    auto* q = run("SELECT welcome_granted, welcome_notice FROM wallets WHERE user_id = :u", {{":u", userId}});
    if (!q || !q->next()) return fail();
    // Either mark means the decision was already made. Notice 2 stands for a refusal, and
    // clearWelcomeNotice() leaves it in place, so a refused user is not considered again with
    // another device.
    if (q->value(0).toInt() != 0 || q->value(1).toInt() == 2) {
        rollback();
        return false;
    }
    // Claim the device's one bonus; a device whose bonus went to someone else refuses it.
    q = run("UPDATE devices SET welcome_user_id = :u WHERE device_hash = :d AND welcome_user_id = ''",
            {{":u", userId}, {":d", deviceHash}});
    if (!q) return fail();
    // No row changed, so the bonus of this device is taken or the device is not known. The refusal
    // is committed as notice 2, and false then means decided and not paid.
    if (q->numRowsAffected() != 1) {
        if (!exec("UPDATE wallets SET welcome_notice = 2 WHERE user_id = :u", {{":u", userId}}) || !commit())
            return fail();
        return false;
    }
    // The id stays empty so that insertLedger() makes one from createdAtMs.
    LedgerEntry e;
    e.deltaMilliYuan = bonus;
    e.reason = QStringLiteral("新用户注册体验金");
    e.createdAtMs = nowMs;
    // Claim, balance and ledger entry share the transaction. If one of them fails the claim is
    // undone too, and the device can still get its bonus later. A bonus of 0 marks the wallet as
    // granted but writes no ledger entry.
    if (!exec("UPDATE wallets SET balance = balance + :b, welcome_granted = 1, welcome_notice = 1"
              " WHERE user_id = :u",
              {{":b", bonus}, {":u", userId}}) ||
        (bonus > 0 && !insertLedger(userId, e)) || !commit())
        return fail();
    return true;
}

// Changes 1 to 0 and nothing else. Notice 2 must survive because decideWelcome() reads it as a
// final refusal.
void SqlStore::clearWelcomeNotice(const QString& userId) {
    exec("UPDATE wallets SET welcome_notice = 0 WHERE user_id = :u AND welcome_notice = 1", {{":u", userId}});
}

// ---- wallet, ledger, usage ----

Wallet SqlStore::wallet(const QString& userId) {
    // If the user has no wallet or the query fails, the caller gets this default object, so the
    // two cases look the same.
    Wallet w;
    auto* q = run("SELECT balance, welcome_granted, welcome_notice, total_paid_cents, revision FROM wallets "
                  "WHERE user_id = :u",
                  {{":u", userId}});
    if (q && q->next()) {
        w.balanceMilliYuan = q->value(0).toLongLong();
        w.welcomeGranted = q->value(1).toInt() != 0;
        w.welcomeNotice = q->value(2).toInt();
        w.totalPaidCents = q->value(3).toLongLong();
        w.revision = q->value(4).toLongLong();
    }
    return w;
}

// The addition happens in the database, so two workers bumping at once both count. wallet()
// returns the number, and a changed value tells a reader that the user's ledger or referrals
// changed.
bool SqlStore::bumpRevision(const QString& userId) {
    return exec("UPDATE wallets SET revision = revision + 1 WHERE user_id = :u", {{":u", userId}});
}

// The one writer of ledger entries, so every entry moves the user's revision with it.
bool SqlStore::insertLedger(const QString& userId, const LedgerEntry& e) {
    // Runs two statements without a transaction of its own, so call it between begin() and
    // commit(), as settle(), credit() and the others here do. It does not touch the balance: the
    // caller changes that by the same amount, or ledger and wallet drift apart. An entry with an
    // empty id gets one from ledgerId().
    return bumpRevision(userId) &&
           exec("INSERT INTO ledger (id, user_id, delta, reason, model, endpoint, prompt_tokens, "
                "completion_tokens,"
                " cache_hit_tokens, created_at) VALUES (:id, :u, :d, :r, :m, :e, :p, :c, :h, :t)",
                {{":id", e.id.isEmpty() ? ledgerId(e.createdAtMs) : e.id},
                 {":u", userId},
                 {":d", e.deltaMilliYuan},
                 {":r", e.reason},
                 {":m", e.model},
                 {":e", e.endpoint},
                 {":p", e.promptTokens},
                 {":c", e.completionTokens},
                 {":h", e.cacheHitTokens},
                 {":t", e.createdAtMs}});
}

// Moves money from the wallet into a reservation before a model call. There are three outcomes: ok
// with an id, storeFailed when the database failed, and neither when the balance is too small.
// With 500 in the wallet a reservation of 300 leaves 200, and a second one of 300 matches no row
// and is refused.
Reservation SqlStore::reserve(const QString& userId, qint64 amount, qint64 nowMs) {
    Reservation r;
    Reservation failed;
    failed.storeFailed = true;
    const auto storeFailed = [&] {
        rollback();
        return failed;
    };
    if (!begin()) {
        qWarning().noquote() << "tesk-cloud: cannot begin a transaction:" << db_.lastError().text();
        return failed;
    }
    // The condition and the subtraction are one statement under the row's write lock: two calls
    // racing for the last money cannot both pass (PostgreSQL checks the condition again on the
    // row a concurrent update left).
    auto* q = run("UPDATE wallets SET balance = balance - :a WHERE user_id = :u AND balance >= :a"
                  " RETURNING balance",
                  {{":a", amount}, {":u", userId}});
    if (!q) return storeFailed();
    // The statement ran but matched nothing: the balance is below the amount, or the user has no
    // wallet. r is returned unchanged, without storeFailed, so the caller can tell this from a
    // fault of the database.
    if (!q->next()) {
        rollback();
        return r;
    }
    r.balanceMilliYuan = q->value(0).toLongLong();
    r.id = QStringLiteral("r_") + QUuid::createUuid().toString(QUuid::Id128);
    r.amountMilliYuan = amount;
    // The row records how much was held back, and settle() or release() later takes the amount
    // from it. Committed without this row, the money would have left the wallet with nothing to
    // bring it back.
    if (!exec("INSERT INTO reservations (id, user_id, amount, created_at) VALUES (:id, :u, :a, :n)",
              {{":id", r.id}, {":u", userId}, {":a", amount}, {":n", nowMs}}) ||
        !commit())
        return storeFailed();
    // Set after the commit, so an id marked ok always stands for a stored reservation.
    r.ok = true;
    return r;
}

// Deletes the reservation and returns its amount in one statement, so when settle() and release()
// race for the same one, the second gets -1. A foreign user id and a failed statement give -1 too.
// Run it inside a transaction that also updates the wallet, since the amount exists nowhere else
// once the row is gone.
qint64 SqlStore::takeReservation(const QString& userId, const QString& reservationId) {
    auto* q = run("DELETE FROM reservations WHERE id = :id AND user_id = :u RETURNING amount",
                  {{":id", reservationId}, {":u", userId}});
    if (!q || !q->next()) return -1;
    return q->value(0).toLongLong();
}

// Turns a reservation into a charge: the held money returns to the balance, the price is taken,
// and ledger, daily usage and used_ai follow in the same transaction. A reservation already
// settled or released gives a result without ok and changes nothing, so repeating a call does not
// charge twice.
ChargeResult SqlStore::settle(const QString& userId, const QString& reservationId, const Charge& c) {
    ChargeResult r;
    if (!begin()) return r;
    const qint64 reserved = takeReservation(userId, reservationId);
    if (reserved < 0) {
        rollback();
        return r;
    }
    // The reservation comes back and the price goes out in one step. Both dialects evaluate the
    // right-hand sides against the row before the update, so last_charge holds what was taken:
    // the price, or everything the call could reach when the price is above it.
    auto* q =
        run("UPDATE wallets SET last_charge = CASE WHEN balance + :r >= :c THEN :c ELSE balance + :r END,"
            " balance = CASE WHEN balance + :r >= :c THEN balance + :r - :c ELSE 0 END"
            " WHERE user_id = :u RETURNING balance, last_charge",
            {{":r", reserved}, {":c", c.requestedMilliYuan}, {":u", userId}});
    // With 200 in the wallet, 300 reserved and a price of 250, the call can reach 500, so 250 is
    // charged and 250 remains. With a price of 600, 500 is charged and the balance becomes 0. The
    // balance does not go negative through a price above what was reserved.
    if (!q || !q->next()) {
        rollback();
        return r;
    }
    r.balanceMilliYuan = q->value(0).toLongLong();
    r.chargedMilliYuan = q->value(1).toLongLong();
    LedgerEntry e = c.entry;
    // The entry shows what was really taken and not the requested price, so the ledger adds up
    // with the balance. Any delta the caller put into c.entry is replaced.
    e.deltaMilliYuan = -r.chargedMilliYuan;
    // The first charge of a day inserts the usage row with one request, and later ones add to it.
    // The addition is done by the database, so two workers charging the same user do not overwrite
    // each other's totals.
    const bool ok =
        insertLedger(userId, e) &&
        exec("INSERT INTO usage_daily (user_id, day, cost, requests, prompt_tokens, completion_tokens,"
             " cache_hit_tokens) VALUES (:u, :d, :c, 1, :p, :k, :h) ON CONFLICT (user_id, day) DO UPDATE SET"
             " cost = usage_daily.cost + excluded.cost, requests = usage_daily.requests + 1,"
             " prompt_tokens = usage_daily.prompt_tokens + excluded.prompt_tokens,"
             " completion_tokens = usage_daily.completion_tokens + excluded.completion_tokens,"
             " cache_hit_tokens = usage_daily.cache_hit_tokens + excluded.cache_hit_tokens",
             {{":u", userId},
              {":d", c.usageDay},
              {":c", r.chargedMilliYuan},
              {":p", e.promptTokens},
              {":k", e.completionTokens},
              {":h", e.cacheHitTokens}}) &&
        exec("UPDATE users SET used_ai = 1 WHERE id = :u AND used_ai = 0", {{":u", userId}});
    if (!ok || !commit()) {
        rollback();
        // r already carries a balance and a charge that were just rolled back. A new object keeps
        // those numbers from reaching the caller.
        return ChargeResult{};
    }
    r.ok = true;
    return r;
}

// Gives the whole reserved amount back when a call costs nothing. It writes no ledger entry,
// because reserve() wrote none either. False means the reservation was already gone or the
// database failed.
bool SqlStore::release(const QString& userId, const QString& reservationId) {
    if (!begin()) return false;
    const qint64 reserved = takeReservation(userId, reservationId);
    if (reserved < 0 ||
        !exec("UPDATE wallets SET balance = balance + :r WHERE user_id = :u",
              {{":r", reserved}, {":u", userId}}) ||
        !commit()) {
        rollback();
        return false;
    }
    return true;
}

// Returns money held by calls that never finished. beforeMs must lie further back than the longest
// call can run: a reservation released while its call is still going leaves settle() with nothing
// to take, and that call is not charged.
int SqlStore::releaseStaleReservations(qint64 beforeMs) {
    auto* q = run("SELECT id, user_id FROM reservations WHERE created_at < :t", {{":t", beforeMs}});
    QList<std::pair<QString, QString>> stale;
    while (q && q->next())
        stale.append({q->value(0).toString(), q->value(1).toString()});
    // Each release is its own transaction, so one failure does not hold back the rest. A
    // reservation settled since the list was read is not found any more, gives false and is not
    // counted.
    int released = 0;
    for (const auto& [id, user] : stale)
        released += release(user, id) ? 1 : 0;
    return released;
}

// Adds the entry's delta to the balance with its sign as given and without checking for a lower
// limit. An unknown user fails at the ledger insert, whose foreign key needs the user, and the
// transaction is undone.
bool SqlStore::credit(const QString& userId, const LedgerEntry& e) {
    if (!begin()) return false;
    if (!exec("UPDATE wallets SET balance = balance + :d WHERE user_id = :u",
              {{":d", e.deltaMilliYuan}, {":u", userId}}) ||
        !insertLedger(userId, e) || !commit()) {
        rollback();
        return false;
    }
    return true;
}

// Like credit(), but it also adds to total_paid_cents. The two amounts have different units, the
// delta in thousandths of a yuan and paidCents in cents, and neither is computed from the other
// here.
bool SqlStore::topUp(const QString& userId, const LedgerEntry& e, qint64 paidCents) {
    if (!begin()) return false;
    if (!exec("UPDATE wallets SET balance = balance + :d, total_paid_cents = total_paid_cents + :p"
              " WHERE user_id = :u",
              {{":d", e.deltaMilliYuan}, {":p", paidCents}, {":u", userId}}) ||
        !insertLedger(userId, e) || !commit()) {
        rollback();
        return false;
    }
    return true;
}

// Newest entries come first, and for equal times the id decides, which ledgerId() builds to follow
// the order of writing. An empty list means no entries or a failed query.
QList<LedgerEntry> SqlStore::ledger(const QString& userId, int limit) {
    QList<LedgerEntry> out;
    auto* q =
        run("SELECT id, delta, reason, model, endpoint, prompt_tokens, completion_tokens, cache_hit_tokens,"
            " created_at FROM ledger WHERE user_id = :u ORDER BY created_at DESC, id DESC LIMIT :l",
            {{":u", userId}, {":l", limit}});
    while (q && q->next()) {
        LedgerEntry e;
        e.id = q->value(0).toString();
        e.deltaMilliYuan = q->value(1).toLongLong();
        e.reason = q->value(2).toString();
        e.model = q->value(3).toString();
        e.endpoint = q->value(4).toString();
        e.promptTokens = q->value(5).toInt();
        e.completionTokens = q->value(6).toInt();
        e.cacheHitTokens = q->value(7).toInt();
        e.createdAtMs = q->value(8).toLongLong();
        out << e;
    }
    return out;
}

// Both ends are included. The days are compared as text, so they need a form whose text order is
// the date order, such as 2025-01-31. Days without a charge have no row and are absent from the
// list, not returned as zero.
QList<DayUsage> SqlStore::usage(const QString& userId, const QString& fromDay, const QString& toDay) {
    QList<DayUsage> out;
    auto* q =
        run("SELECT day, cost, requests, prompt_tokens, completion_tokens, cache_hit_tokens FROM usage_daily"
            " WHERE user_id = :u AND day >= :f AND day <= :t ORDER BY day",
            {{":u", userId}, {":f", fromDay}, {":t", toDay}});
    while (q && q->next()) {
        DayUsage d;
        d.date = q->value(0).toString();
        d.costMilliYuan = q->value(1).toLongLong();
        d.requestCount = q->value(2).toInt();
        d.promptTokens = q->value(3).toLongLong();
        d.completionTokens = q->value(4).toLongLong();
        d.cacheHitTokens = q->value(5).toLongLong();
        out << d;
    }
    return out;
}

// ---- referrals ----

std::optional<Referral> SqlStore::referralOf(const QString& inviteeId) {
    // invitee_id is the primary key, so a user has at most one referral as invitee and a single
    // row is enough.
    auto* q =
        run("SELECT invitee_id, inviter_id, code, status, reject_reason FROM referrals WHERE invitee_id = :u",
            {{":u", inviteeId}});
    if (!q || !q->next()) return std::nullopt;
    Referral r;
    r.inviteeId = q->value(0).toString();
    r.inviterId = q->value(1).toString();
    r.code = q->value(2).toString();
    r.status = q->value(3).toString();
    r.rejectReason = q->value(4).toString();
    return r;
}

bool SqlStore::insertReferral(const Referral& r, qint64 nowMs) {
    // A second referral for the same invitee breaks the primary key, and the rollback leaves the
    // first one as it was. rewarded_at starts at 0, which stands for not yet rewarded.
    if (!begin()) return false;
    // Both profiles show the binding: the invitee's as bound, the inviter's in its counts.
    if (!exec("INSERT INTO referrals (invitee_id, inviter_id, code, status, reject_reason, created_at,"
              " rewarded_at) VALUES (:e, :i, :c, :s, :r, :n, 0)",
              {{":e", r.inviteeId},
               {":i", r.inviterId},
               {":c", r.code},
               {":s", r.status},
               {":r", r.rejectReason},
               {":n", nowMs}}) ||
        !bumpRevision(r.inviteeId) || !bumpRevision(r.inviterId) || !commit()) {
        rollback();
        return false;
    }
    return true;
}

ReferralCounts SqlStore::referralCounts(const QString& inviterId) {
    // The total is found by the reason text of ledger entries, so the text bound here must stay
    // equal to the one rewardReferral() writes for the inviter. The invitee's entry has a
    // different text and is left out. COALESCE turns the NULL that SUM gives for no rows into 0.
    ReferralCounts c;
    auto* q = run("SELECT (SELECT COUNT(*) FROM referrals WHERE inviter_id = :i AND status = 'rewarded'),"
                  " (SELECT COUNT(*) FROM referrals WHERE inviter_id = :i AND status = 'pending'),"
                  " (SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE user_id = :i AND reason = :r)",
                  {{":i", inviterId}, {":r", QStringLiteral("邀请好友奖励")}});
    if (q && q->next()) {
        c.rewarded = q->value(0).toInt();
        c.pending = q->value(1).toInt();
        c.totalRewardMilliYuan = q->value(2).toLongLong();
    }
    return c;
}

bool SqlStore::rewardReferral(const QString& inviteeId, qint64 reward, qint64 nowMs) {
    auto r = referralOf(inviteeId);
    // A cheap way out before a transaction is opened, which also fetches the inviter's id. It does
    // not settle a race, since another worker can reward the same referral right after this read.
    if (!r || r->status != "pending") return false;
    if (!begin()) return false;
    // The condition on status is what makes the reward happen once. Of two workers that both read
    // pending, one changes the row and goes on; the other changes none and rolls back.
    auto* q = run("UPDATE referrals SET status = 'rewarded', rewarded_at = :n WHERE invitee_id = :u"
                  " AND status = 'pending'",
                  {{":n", nowMs}, {":u", inviteeId}});
    if (!q || q->numRowsAffected() != 1) {
        rollback();
        return false;
    }
    // The values follow the order in which LedgerEntry declares its fields. The empty id makes
    // insertLedger() create one, and the model and token fields stay empty because no model call
    // is involved.
    LedgerEntry toInviter{{}, reward, QStringLiteral("邀请好友奖励"), {}, {}, 0, 0, 0, nowMs};
    LedgerEntry toInvitee{{}, reward, QStringLiteral("好友邀请奖励"), {}, {}, 0, 0, 0, nowMs};
    // Both users get the same amount, each as a balance change with its ledger entry. Each
    // revision moves by two, once here and once through insertLedger(), which does no harm as
    // readers only need it to change. A failure anywhere in the chain undoes the status as well,
    // so the reward can be tried again.
    const bool ok = bumpRevision(r->inviterId) && bumpRevision(inviteeId) && // the status, seen by both
                    exec("UPDATE wallets SET balance = balance + :d WHERE user_id = :u",
                         {{":d", reward}, {":u", r->inviterId}}) &&
                    insertLedger(r->inviterId, toInviter) &&
                    exec("UPDATE wallets SET balance = balance + :d WHERE user_id = :u",
                         {{":d", reward}, {":u", inviteeId}}) &&
                    insertLedger(inviteeId, toInvitee);
    if (!ok || !commit()) {
        rollback();
        return false;
    }
    return true;
}

// ---- web hand-off ----

bool SqlStore::createHandoff(const QString& codeHash, const QString& userId, const QString& target,
                             qint64 expiresAtMs) {
    // code_hash is the primary key, so a code that is already stored is refused.
    return exec("INSERT INTO handoffs (code_hash, user_id, target, expires_at) VALUES (:h, :u, :t, :e)",
                {{":h", codeHash}, {":u", userId}, {":t", target}, {":e", expiresAtMs}});
}

std::optional<std::pair<QString, QString>> SqlStore::consumeHandoff(const QString& codeHash, qint64 nowMs) {
    // Deleting and reading in one statement makes the code usable once: of two requests with the
    // same code, one gets the row. An expired code matches nothing and stays until purgeExpired()
    // removes it.
    auto* q = run("DELETE FROM handoffs WHERE code_hash = :h AND expires_at >= :n RETURNING user_id, target",
                  {{":h", codeHash}, {":n", nowMs}});
    if (!q || !q->next()) return std::nullopt;
    return std::make_pair(q->value(0).toString(), q->value(1).toString());
}

// The caller passes a hash and webSessionUser() looks up by the same hash, so both sides must
// compute it alike.
bool SqlStore::createWebSession(const QString& hash, const QString& userId, qint64 expiresAtMs) {
    return exec("INSERT INTO web_sessions (hash, user_id, expires_at) VALUES (:h, :u, :e)",
                {{":h", hash}, {":u", userId}, {":e", expiresAtMs}});
}

// Unknown, expired and failed lookups all give an empty string. Reading does not extend the
// session or remove an expired one.
QString SqlStore::webSessionUser(const QString& hash, qint64 nowMs) {
    auto* q = run("SELECT user_id FROM web_sessions WHERE hash = :h AND expires_at >= :n",
                  {{":h", hash}, {":n", nowMs}});
    return q && q->next() ? q->value(0).toString() : QString();
}

// ---- cloud shelf ----

QJsonArray SqlStore::shelfEntries(const QString& userId) {
    // Deleted capsules are part of the list, marked by their deleted flag, so a client can learn
    // about removals.
    QJsonArray out;
    auto* q = run("SELECT capsule_id, revision, content_hash, entry, deleted, updated_at FROM shelf_capsules"
                  " WHERE user_id = :u ORDER BY capsule_id",
                  {{":u", userId}});
    while (q && q->next()) {
        // The stored text holds the capsule without the five keys set below, because pushShelf()
        // takes them out. The columns are therefore the single source for them, and setting them
        // after parsing makes them win in any case.
        QJsonObject e = QJsonDocument::fromJson(q->value(3).toString().toUtf8()).object();
        e["id"] = q->value(0).toString();
        e["revision"] = q->value(1).toLongLong();
        e["contentHash"] = q->value(2).toString();
        e["deleted"] = q->value(4).toInt() != 0;
        e["updatedAt"] = q->value(5).toString();
        out.append(e);
    }
    return out;
}

// A user who has not pushed yet, a failed query and text that is no JSON object all give an empty
// object.
QJsonObject SqlStore::shelfState(const QString& userId) {
    auto* q = run("SELECT state FROM shelf_state WHERE user_id = :u", {{":u", userId}});
    if (!q || !q->next()) return {};
    return QJsonDocument::fromJson(q->value(0).toString().toUtf8()).object();
}

// Takes a complete shelf from a client and makes the cloud copy follow it in one transaction.
// Capsules are compared with the rows held before the push, the overwritten versions go to
// shelf_history, and capsules missing from the push are marked deleted. An empty array therefore
// marks the whole shelf deleted. Conflicts do not fail the push: ok can be true while conflicts
// lists capsules that were not taken.
PushOutcome SqlStore::pushShelf(const QString& userId, const QJsonObject& state, const QJsonArray& capsules,
                                qint64 nowMs) {
    PushOutcome out;
    if (!begin()) return out;
    // Returns a new outcome, so counts and conflicts gathered before the failure are not reported
    // for a push that was rolled back.
    auto fail = [&] {
        rollback();
        return PushOutcome{};
    };
    struct Held {
        qint64 revision;
        QString hash;
        QString entry;
        bool deleted;
    };
    // A picture of the rows before the push, which is not updated while capsules are written. It
    // decides between insert and update for each capsule and later shows which ones the push left
    // out.
    QHash<QString, Held> held;
    auto* q = run(
        "SELECT capsule_id, revision, content_hash, entry, deleted FROM shelf_capsules WHERE user_id = :u",
        {{":u", userId}});
    if (!q) return fail();
    while (q->next())
        held.insert(q->value(0).toString(), {q->value(1).toLongLong(), q->value(2).toString(),
                                             q->value(3).toString(), q->value(4).toInt() != 0});
    const QString updatedAt = isoUtc(nowMs);
    QSet<QString> pushed;
    // Each id should appear once in a push. A new id that comes twice is not in held either time,
    // so its second insert breaks the primary key and the whole push fails.
    for (const QJsonValue& v : capsules) {
        QJsonObject e = v.toObject();
        const QString id = e.value("id").toString().trimmed();
        // A revision that is missing, not an integer or below 1 counts as 1, so such a capsule
        // cannot replace a held one with a higher revision.
        const qint64 revision = std::max<qint64>(1, e.value("revision").toInteger(1));
        const QString hash = e.value("contentHash").toString();
        // Recorded before the conflict check on purpose. A capsule refused as a conflict is still
        // on the client's shelf, and without this entry the last loop would mark it deleted.
        pushed.insert(id);
        const auto it = held.constFind(id);
        // The cloud keeps its own copy only when it is strictly newer than what arrives.
        if (it != held.constEnd() && !it->deleted && it->revision > revision) {
            // With revision 5 held, an incoming 4 lands here, and the client gets the cloud's
            // revision and hash. An incoming 5 with other content does not: it replaces the held
            // one, which goes to the history. A deleted capsule gives no conflict at any revision.
            out.conflicts.append(
                QJsonObject{{"id", id}, {"revision", it->revision}, {"contentHash", it->hash}});
            continue;
        }
        // These five keys have their own columns. Left in the entry text, a client's updatedAt
        // alone would make an unchanged capsule look different in the comparison below.
        e.remove("id");
        e.remove("revision");
        e.remove("contentHash");
        e.remove("deleted");
        e.remove("updatedAt");
        // QJsonObject keeps its keys sorted and the compact form adds no spaces, so equal content
        // gives equal text and can be compared as a string with the stored entry.
        const QString entry = QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
        if (it != held.constEnd()) {
            // An identical capsule counts as accepted but causes no write, so repeating a push
            // adds no history and leaves updated_at alone.
            if (!it->deleted && it->revision == revision && it->hash == hash && it->entry == entry) {
                ++out.accepted;
                continue;
            }
            // The old version is saved before the update overwrites it. The update also sets
            // deleted to 0, which brings back a capsule that an earlier push had marked deleted.
            if (!exec("INSERT INTO shelf_history (user_id, capsule_id, revision, content_hash, entry, "
                      "replaced_at)"
                      " VALUES (:u, :c, :r, :h, :e, :n)",
                      {{":u", userId},
                       {":c", id},
                       {":r", it->revision},
                       {":h", it->hash},
                       {":e", it->entry},
                       {":n", nowMs}}) ||
                !exec("UPDATE shelf_capsules SET revision = :r, content_hash = :h, entry = :e, deleted = 0,"
                      " updated_at = :t WHERE user_id = :u AND capsule_id = :c",
                      {{":r", revision},
                       {":h", hash},
                       {":e", entry},
                       {":t", updatedAt},
                       {":u", userId},
                       {":c", id}}))
                return fail();
        } else if (!exec("INSERT INTO shelf_capsules (user_id, capsule_id, revision, content_hash, entry, "
                         "deleted,"
                         " updated_at) VALUES (:u, :c, :r, :h, :e, 0, :t)",
                         {{":u", userId},
                          {":c", id},
                          {":r", revision},
                          {":h", hash},
                          {":e", entry},
                          {":t", updatedAt}})) {
            return fail();
        }
        ++out.accepted;
    }
    // What the pushing shelf no longer holds is kept, marked deleted: a later push revives it.
    for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
        // Capsules already marked are skipped, so their updated_at keeps the time of the deletion.
        // Nothing goes to the history here, because the row itself still holds the entry.
        if (it->deleted || pushed.contains(it.key())) continue;
        if (!exec("UPDATE shelf_capsules SET deleted = 1, updated_at = :t WHERE user_id = :u AND capsule_id "
                  "= :c",
                  {{":t", updatedAt}, {":u", userId}, {":c", it.key()}}))
            return fail();
    }
    const QString stateText = QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
    // The state is replaced as a whole and without a revision check, also when some capsules ended
    // as conflicts.
    if (!exec("INSERT INTO shelf_state (user_id, state, updated_at) VALUES (:u, :s, :n)"
              " ON CONFLICT (user_id) DO UPDATE SET state = excluded.state, updated_at = excluded.updated_at",
              {{":u", userId}, {":s", stateText}, {":n", nowMs}}) ||
        !commit())
        return fail();
    out.ok = true;
    return out;
}

// ---- construction ----

// SQLite counts every allocation under one process-wide mutex so that it can report memory use;
// with a connection per worker that mutex serialises the workers' reads. Nothing here reads
// those counts. The setting only takes before the library initialises, which the Qt driver
// does as soon as it is loaded, so the library is loaded (and kept) here first; the driver then
// finds it already loaded and uses the same instance.
void prepareSqliteLibrary() {
    // RTLD_GLOBAL makes the library's symbols visible to what is loaded later, and the handle is
    // kept open by not closing it. Call this before the first store is made, since opening one
    // loads the driver.
    void* lib = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return; // the driver reports a missing library when it opens a store
    using Config = int (*)(int, ...);
    // If the symbol is not found the setting is skipped. Stores still work then, only with the
    // shared counting left on.
    if (auto config = reinterpret_cast<Config>(::dlsym(lib, "sqlite3_config"))) {
        constexpr int kConfigMemStatus = 9; // SQLITE_CONFIG_MEMSTATUS
        config(kConfigMemStatus, 0);
    }
}

// Chooses the database from the address and returns an opened, migrated store, or null with *error
// set. An empty address or a bare sqlite: uses a file in dataDir. With sqlite:/tmp/a.db the file
// is /tmp/a.db and dataDir is not created.
std::unique_ptr<Store> makeStore(const QString& dataDir, const QString& dbUrl, QString* error) {
    SqlTarget t;
    if (dbUrl.isEmpty() || dbUrl.startsWith("sqlite:")) {
        QString file = dbUrl.isEmpty() ? QString() : dbUrl.mid(QStringLiteral("sqlite:").size());
        if (file.isEmpty()) {
            if (!QDir().mkpath(dataDir)) {
                *error = QStringLiteral("无法创建数据目录 %1").arg(dataDir);
                return nullptr;
            }
            file = QDir(dataDir).filePath("tesk-cloud.sqlite");
        }
        t.driver = "QSQLITE";
        t.databaseName = file;
    } else if (dbUrl.startsWith("postgresql://") || dbUrl.startsWith("postgres://")) {
        const QUrl url(dbUrl);
        if (!url.isValid()) {
            *error = QStringLiteral("无效的 --db 地址");
            return nullptr;
        }
        t.driver = "QPSQL";
        t.host = url.host();
        // -1 means that the address has no port, and open() then leaves the driver's default in
        // place.
        t.port = url.port(-1);
        t.user = url.userName();
        t.password = url.password();
        // The path of the address starts with a slash: /tesk names the database tesk.
        t.databaseName = url.path().mid(1);
        const QUrlQuery query(url);
        // A host given in the query wins over the one before the path. This is how libpq addresses
        // name a socket directory, whose slashes do not fit in the host part, as in
        // host=/run/postgresql. FullyDecoded turns percent escapes back into plain characters.
        if (query.hasQueryItem("host")) t.host = query.queryItemValue("host", QUrl::FullyDecoded);
        if (query.hasQueryItem("options")) t.options = query.queryItemValue("options", QUrl::FullyDecoded);
    } else {
        *error = QStringLiteral("--db 只接受 postgresql://… 或 sqlite:文件");
        return nullptr;
    }
    auto store = std::make_unique<SqlStore>(t);
    // On failure open() has already filled in the error, and the store is destroyed here, which
    // also removes its connection.
    if (!store->open(error)) return nullptr;
    return store;
}

// ---- image jobs ----

bool SqlStore::createImageJob(const ImageJob& j) {
    // Stores a job and its items together, so a poll cannot see a job with some of its items
    // missing. The reservation ids are only recorded; the money was held back earlier by
    // reserve().
    if (!begin()) return false;
    bool ok = exec("INSERT INTO image_jobs (id, user_id, status, mode, model, requested_size, transparent,"
                   " count, unit_price, created_at, deadline, polls, missing) VALUES (:id, :u, :s, :m, :mo,"
                   " :rs, :t, :c, :p, :ca, :d, 0, :mi)",
                   {{":id", j.id},
                    {":u", j.userId},
                    {":s", j.status},
                    {":m", j.mode},
                    {":mo", j.model},
                    {":rs", j.requestedSize},
                    {":t", j.transparent ? 1 : 0},
                    {":c", j.count},
                    {":p", j.unitPriceMilliYuan},
                    {":ca", j.createdAtMs},
                    {":d", j.deadlineMs},
                    {":mi", j.missing ? 1 : 0}});
    // The job row comes first because image_items refers to it. From each item only index, id and
    // reservation are used, and the rest starts at fixed values such as pending. After a failed
    // insert the && skips the remaining ones.
    for (const ImageItem& it : j.items)
        ok = ok &&
             exec("INSERT INTO image_items (job_id, idx, id, produced, status, ready_polls, asset_id, width,"
                  " height, error, reservation_id, cost) VALUES (:j, :i, :id, 0, 'pending', 1, '', 0, 0,"
                  " '', :r, 0)",
                  {{":j", j.id}, {":i", it.index}, {":id", it.id}, {":r", it.reservationId}});
    if (!ok || !commit()) {
        rollback();
        return false;
    }
    return true;
}

std::optional<ImageJob> SqlStore::imageJob(const QString& userId, const QString& jobId) {
    // The user id is part of the condition, so a job of another user looks the same as one that
    // does not exist.
    auto* q = run("SELECT id, user_id, status, mode, model, requested_size, transparent, count, unit_price,"
                  " created_at, deadline, polls, missing FROM image_jobs WHERE id = :id AND user_id = :u",
                  {{":id", jobId}, {":u", userId}});
    if (!q || !q->next()) return std::nullopt;
    ImageJob j;
    j.id = q->value(0).toString();
    j.userId = q->value(1).toString();
    j.status = q->value(2).toString();
    j.mode = q->value(3).toString();
    j.model = q->value(4).toString();
    j.requestedSize = q->value(5).toString();
    j.transparent = q->value(6).toInt() != 0;
    j.count = q->value(7).toInt();
    j.unitPriceMilliYuan = q->value(8).toLongLong();
    j.createdAtMs = q->value(9).toLongLong();
    j.deadlineMs = q->value(10).toLongLong();
    j.polls = q->value(11).toInt();
    j.missing = q->value(12).toInt() != 0;
    // Sorted by idx, so the list has the same order on each poll, whatever order the items were
    // finished in.
    auto* items = run("SELECT idx, id, produced, status, ready_polls, asset_id, width, height, error,"
                      " reservation_id, cost FROM image_items WHERE job_id = :j ORDER BY idx",
                      {{":j", jobId}});
    while (items && items->next()) {
        ImageItem it;
        it.index = items->value(0).toInt();
        it.id = items->value(1).toString();
        it.produced = items->value(2).toInt() != 0;
        it.status = items->value(3).toString();
        it.readyAfterPolls = items->value(4).toInt();
        it.assetId = items->value(5).toString();
        it.width = items->value(6).toInt();
        it.height = items->value(7).toInt();
        it.error = items->value(8).toString();
        it.reservationId = items->value(9).toString();
        it.costMilliYuan = items->value(10).toLongLong();
        j.items.append(it);
    }
    return j;
}

// Adds one poll and returns the new count, 1 for the first. As the count comes from the update
// itself, polls answered by different workers at the same moment get different numbers. -1 means
// the job is unknown, not running any more or the statement failed.
int SqlStore::countImagePoll(const QString& userId, const QString& jobId) {
    auto* q =
        run("UPDATE image_jobs SET polls = polls + 1 WHERE id = :id AND user_id = :u AND status = 'running'"
            " RETURNING polls",
            {{":id", jobId}, {":u", userId}});
    if (!q || !q->next()) return -1;
    return q->value(0).toInt();
}

// Stores the result of one item once. With produced = 0 in the condition, the first of two workers
// wins and the other gets false. The EXISTS part refuses a result that arrives after the job was
// finished, so it cannot change an item that finishImageJob() has already closed.
bool SqlStore::produceImageItem(const QString& jobId, const ImageItem& it) {
    auto* q = run("UPDATE image_items SET produced = 1, status = :s, ready_polls = :rp, asset_id = :a,"
                  " width = :w, height = :h, error = :e WHERE job_id = :j AND idx = :i AND produced = 0"
                  " AND EXISTS (SELECT 1 FROM image_jobs WHERE id = :j AND status = 'running')",
                  {{":s", it.status},
                   {":rp", it.readyAfterPolls},
                   {":a", it.assetId},
                   {":w", it.width},
                   {":h", it.height},
                   {":e", it.error},
                   {":j", jobId},
                   {":i", it.index}});
    return q && q->numRowsAffected() == 1;
}

// Ends a running job and writes the final state and cost of its items. The costs are only
// recorded: no wallet changes here, and the reservations still have to go through settle() or
// release().
bool SqlStore::finishImageJob(const QString& userId, const QString& jobId, const QString& status,
                              const QList<ImageItem>& items) {
    if (!begin()) return false;
    auto* q = run("UPDATE image_jobs SET status = :s WHERE id = :id AND user_id = :u AND status = 'running'",
                  {{":s", status}, {":id", jobId}, {":u", userId}});
    // The change away from running lets one caller through. Another one finishing the same job
    // changes no row and gets false, so a caller can treat true as being the one that ended it.
    if (!q || q->numRowsAffected() != 1) {
        rollback();
        return false;
    }
    bool ok = true;
    // Items are marked produced even if no picture was made, which closes them to a late
    // produceImageItem(). The asset and its size are not written here and stay as that method left
    // them.
    for (const ImageItem& it : items)
        ok = ok && exec("UPDATE image_items SET produced = 1, status = :s, error = :e, cost = :c"
                        " WHERE job_id = :j AND idx = :i",
                        {{":s", it.status},
                         {":e", it.error},
                         {":c", it.costMilliYuan},
                         {":j", jobId},
                         {":i", it.index}});
    if (!ok || !commit()) {
        rollback();
        return false;
    }
    return true;
}

// Only lists the jobs, served by the index on status and deadline. Two instances may get the same
// job, and finishImageJob() then lets one of them end it.
QList<std::pair<QString, QString>> SqlStore::overdueImageJobs(qint64 nowMs) {
    auto* q =
        run("SELECT user_id, id FROM image_jobs WHERE status = 'running' AND deadline < :n", {{":n", nowMs}});
    QList<std::pair<QString, QString>> out;
    while (q && q->next())
        out.append({q->value(0).toString(), q->value(1).toString()});
    return out;
}

bool SqlStore::putImageAsset(const QString& userId, const QString& assetId, const ImageAsset& a,
                             qint64 nowMs) {
    // Storing an asset id again replaces the whole picture and its time. Base64 turns three bytes
    // into four characters, so the text is about a third larger than the picture.
    return exec("INSERT INTO image_assets (user_id, id, content_type, status, data, created_at)"
                " VALUES (:u, :id, :ct, :s, :d, :n) ON CONFLICT (user_id, id) DO UPDATE SET"
                " content_type = excluded.content_type, status = excluded.status, data = excluded.data,"
                " created_at = excluded.created_at",
                {{":u", userId},
                 {":id", assetId},
                 {":ct", a.contentType},
                 {":s", a.status},
                 {":d", QString::fromLatin1(a.bytes.toBase64())},
                 {":n", nowMs}});
}

// Decodes the Base64 text that putImageAsset() wrote. The user id belongs to the key, so an asset
// id is found only together with its owner.
std::optional<ImageAsset> SqlStore::imageAsset(const QString& userId, const QString& assetId) {
    auto* q = run("SELECT content_type, status, data FROM image_assets WHERE user_id = :u AND id = :id",
                  {{":u", userId}, {":id", assetId}});
    if (!q || !q->next()) return std::nullopt;
    ImageAsset a;
    a.contentType = q->value(0).toString();
    a.status = q->value(1).toInt();
    a.bytes = QByteArray::fromBase64(q->value(2).toString().toLatin1());
    return a;
}

} // namespace tesk::cloud
