#pragma once
// The store behind the service: accounts, devices, sessions, wallets with their ledger, usage
// by day, referrals, web sessions and the cloud shelf. One interface, so the embedded SQLite
// file and a shared PostgreSQL server are interchangeable; every operation that reads or
// writes a user's rows takes that user's id and touches nothing else.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tesk::cloud {

struct User {
    QString id;
    QString wechatId;
    QString displayName;
    QString avatarUrl;
    QString inviteCode;
    int tzOffsetMinutes = 480;
    bool usedAi = false; // a paid model call was made: binding a friend's code is closed
    qint64 createdAtMs = 0;
};

struct Wallet {
    qint64 balanceMilliYuan = 0;
    bool welcomeGranted = false;
    // What the next profile reply tells about the welcome bonus: 0 nothing, 1 granted now,
    // 2 refused because the device already had one.
    int welcomeNotice = 0;
    qint64 totalPaidCents = 0;
    // Changes with every write to what the user's profile shows besides this row: the ledger
    // (and with it usage and the paid-call flag) and the referrals the user is on either side
    // of. A profile part built at one revision stays right while it holds.
    qint64 revision = 0;
};

struct LoginAttempt {
    QString id;
    QString pollHash;
    QString confirmHash;
    QString challenge;
    QString status; // "pending", "scanned", "approved"
    QString userId; // set on approval
    qint64 expiresAtMs = 0;
};

struct Session {
    QString id;
    QString userId;
    QString accessHash;
    qint64 accessExpiresAtMs = 0;
    QString refreshHash;
    qint64 refreshExpiresAtMs = 0;
    QString previousRefreshHash; // the token this pair replaced, valid for the grace
    qint64 rotatedAtMs = 0;
    QString graceSealed; // the current pair sealed with the previous refresh token (Base64)
    bool revoked = false;
    QString deviceHash;
    bool pairUsed = true; // the current pair's access token has authorised a request
    // The refresh token of a pair replaced while never used (its answer taken as lost); it coming
    // back shows that answer reached someone after all.
    QString displacedRefreshHash;
    QString displacedAccessHash; // the access token of that same pair
};

struct LedgerEntry {
    QString id;
    qint64 deltaMilliYuan = 0;
    QString reason;
    QString model;
    QString endpoint;
    int promptTokens = 0;
    int completionTokens = 0;
    int cacheHitTokens = 0;
    qint64 createdAtMs = 0;
};

struct Charge {
    qint64 requestedMilliYuan = 0;
    LedgerEntry entry; // deltaMilliYuan is filled with the amount actually taken
    QString usageDay;  // "yyyy-MM-dd" in the user's time zone
};

struct ChargeResult {
    bool ok = false;
    qint64 chargedMilliYuan = 0;
    qint64 balanceMilliYuan = 0;
};

// Money set aside for one model call before it runs; settled or released once it ends.
struct Reservation {
    bool ok = false; // false: the wallet does not hold the amount, or the store failed
    // The store could not be asked (a full disk, a lost database): no answer about the wallet.
    bool storeFailed = false;
    QString id;
    qint64 amountMilliYuan = 0;
    qint64 balanceMilliYuan = 0; // what the wallet holds besides it
};

struct DayUsage {
    QString date;
    qint64 costMilliYuan = 0;
    int requestCount = 0;
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 cacheHitTokens = 0;
};

struct Referral {
    QString inviteeId;
    QString inviterId;
    QString code;
    QString status; // "pending", "rewarded", "rejected"
    QString rejectReason;
};

struct ReferralCounts {
    int rewarded = 0;
    int pending = 0;
    qint64 totalRewardMilliYuan = 0;
};

struct PushOutcome {
    bool ok = false;
    int accepted = 0;
    QJsonArray conflicts; // {id, revision, contentHash} of the copies the cloud kept
};

// One picture of an image job. `produced` is false until the model reported the item; its
// outcome shows from the job's `readyAfterPolls`-th poll on.
struct ImageItem {
    int index = 0;
    QString id;
    bool produced = false;
    QString status; // "done" or "error" once produced
    int readyAfterPolls = 1;
    QString assetId;
    int width = 0, height = 0;
    QString error;
    QString reservationId; // the item's price, held until the job ends
    qint64 costMilliYuan = 0;
};

struct ImageJob {
    QString id;
    QString userId;
    QString status; // "running", "done" or "failed"
    QString mode;
    QString model;
    QString requestedSize;
    bool transparent = false;
    int count = 0;
    qint64 unitPriceMilliYuan = 0;
    qint64 createdAtMs = 0;
    qint64 deadlineMs = 0;
    int polls = 0;
    bool missing = false; // test aid: polls answer 404
    QList<ImageItem> items;
};

// A result picture as it is served: its bytes, or the HTTP status of a failing download.
struct ImageAsset {
    QString contentType;
    int status = 200;
    QByteArray bytes;
};

class Store {
public:
    virtual ~Store() = default;

    // Opens the database and migrates its schema forward; false with `error` set on failure.
    virtual bool open(QString* error) = 0;
    virtual QString kind() const = 0; // "sqlite" or "postgresql"

    // QR login attempts.
    virtual bool createAttempt(const LoginAttempt& a) = 0;
    virtual std::optional<LoginAttempt> attemptByPoll(const QString& pollHash) = 0;
    virtual std::optional<LoginAttempt> attemptByConfirm(const QString& confirmHash) = 0;
    // Moves an attempt from `fromStatus` on; false when it was no longer in that state.
    virtual bool advanceAttempt(const QString& id, const QString& fromStatus, const QString& toStatus,
                                const QString& userId) = 0;
    virtual bool deleteAttempt(const QString& id) = 0;
    virtual void purgeExpired(qint64 nowMs) = 0;

    // Accounts. createUser also opens the user's wallet.
    virtual std::optional<User> userById(const QString& id) = 0;
    virtual std::optional<User> userByWechat(const QString& wechatId) = 0;
    virtual std::optional<User> userByInviteCode(const QString& code) = 0;
    virtual bool createUser(const User& u) = 0;
    virtual void setUserTimeZone(const QString& userId, int offsetMinutes) = 0;

    // Sessions, found by the hash of either token (or of a displaced pair's refresh token).
    virtual bool createSession(const Session& s) = 0;
    virtual std::optional<Session> sessionByRefresh(const QString& refreshHash) = 0;
    // The session of an access token with its user, in one lookup (every authorised request).
    // It fills what a request reads: the session's id, user, access expiry, revocation and
    // device, and the user's id, name, avatar, invite code, time zone and paid-call flag.
    virtual std::optional<std::pair<Session, User>> sessionWithUser(const QString& accessHash) = 0;
    // Replaces the pair only while `oldRefreshHash` is still the current one, so concurrent
    // refreshes (on any instance) rotate once; false for the losers. With `onlyWhileUnused`, also
    // only while that pair has authorised no request: a use and a replacement racing each other
    // are decided in one statement, one of them losing.
    virtual bool rotateSession(const Session& updated, const QString& oldRefreshHash,
                               bool onlyWhileUnused) = 0;
    virtual void revokeSession(const QString& id) = 0;
    // Ends the session whose pair replaced as lost had this access token: true when one ended.
    virtual bool revokeSessionOfDisplacedAccess(const QString& accessHash) = 0;
    // The pair of `accessHash` has authorised a request, so its answer reached the client: true
    // when that pair is still the session's and is now marked used, or was rotated as usual
    // meanwhile (the request goes on); false when it was replaced as lost meanwhile or the session
    // ended; nothing when the store failed.
    virtual std::optional<bool> markSessionPairUsed(const QString& id, const QString& accessHash) = 0;
    virtual void setSessionDevice(const QString& sessionId, const QString& deviceHash) = 0;

    // Devices: who used a device first, and who got its one welcome bonus.
    virtual void noteDevice(const QString& deviceHash, const QString& userId, qint64 nowMs) = 0;
    virtual QString deviceFirstUser(const QString& deviceHash) = 0;
    virtual QStringList devicesOfUser(const QString& userId) = 0;
    // Grants the bonus once per user and once per device; sets the user's notice either way.
    virtual bool decideWelcome(const QString& userId, const QString& deviceHash, qint64 bonusMilliYuan,
                               qint64 nowMs) = 0;
    virtual void clearWelcomeNotice(const QString& userId) = 0;

    // Several reads that answer one request, seen as one snapshot. No write may come between
    // the two calls (a read snapshot cannot always become a write).
    virtual void beginReads() {}
    virtual void endReads() {}

    // Wallet, ledger and usage.
    virtual Wallet wallet(const QString& userId) = 0;
    // A model call takes its money in two steps, so parallel calls can never spend one balance
    // twice: reserve() takes the amount out of the wallet only when the wallet holds all of it;
    // settle() charges the call's price out of the reservation (and, when the price is higher,
    // out of what the wallet still holds, never below zero), gives back the rest and writes the
    // ledger and usage; release() gives the whole reservation back (a call that cost nothing).
    // A reservation is settled or released once; later attempts fail.
    virtual Reservation reserve(const QString& userId, qint64 amountMilliYuan, qint64 nowMs) = 0;
    virtual ChargeResult settle(const QString& userId, const QString& reservationId, const Charge& c) = 0;
    virtual bool release(const QString& userId, const QString& reservationId) = 0;
    // Releases what calls left reserved before `beforeMs` (an instance that died mid-call).
    virtual int releaseStaleReservations(qint64 beforeMs) = 0;
    virtual bool credit(const QString& userId, const LedgerEntry& e) = 0;
    // A paid top-up: the wallet credited, the entry in the ledger and the paid total raised by
    // `paidCents`, in one transaction.
    virtual bool topUp(const QString& userId, const LedgerEntry& e, qint64 paidCents) = 0;
    virtual QList<LedgerEntry> ledger(const QString& userId, int limit) = 0;
    virtual QList<DayUsage> usage(const QString& userId, const QString& fromDay, const QString& toDay) = 0;

    // Referrals.
    virtual std::optional<Referral> referralOf(const QString& inviteeId) = 0;
    virtual bool insertReferral(const Referral& r, qint64 nowMs) = 0;
    virtual ReferralCounts referralCounts(const QString& inviterId) = 0;
    // Rewards a pending referral once: both sides are credited in one transaction.
    virtual bool rewardReferral(const QString& inviteeId, qint64 rewardMilliYuan, qint64 nowMs) = 0;

    // Web hand-off codes and the browser sessions they open.
    virtual bool createHandoff(const QString& codeHash, const QString& userId, const QString& target,
                               qint64 expiresAtMs) = 0;
    virtual std::optional<std::pair<QString, QString>> consumeHandoff(const QString& codeHash,
                                                                      qint64 nowMs) = 0;
    virtual bool createWebSession(const QString& hash, const QString& userId, qint64 expiresAtMs) = 0;
    virtual QString webSessionUser(const QString& hash, qint64 nowMs) = 0;

    // Image jobs and their items and pictures; every access names the owner.
    virtual bool createImageJob(const ImageJob& job) = 0;
    virtual std::optional<ImageJob> imageJob(const QString& userId, const QString& jobId) = 0;
    // Counts one poll of a running job; the new count, or -1 when it is not running.
    virtual int countImagePoll(const QString& userId, const QString& jobId) = 0;
    // Records an item's outcome while its job runs and the item was not produced yet.
    virtual bool produceImageItem(const QString& jobId, const ImageItem& item) = 0;
    // Ends a running job with `status` and its items' final fields (status, error, cost);
    // false when the job was no longer running (another worker ended it).
    virtual bool finishImageJob(const QString& userId, const QString& jobId, const QString& status,
                                const QList<ImageItem>& items) = 0;
    // (user, job) of the running jobs whose deadline passed.
    virtual QList<std::pair<QString, QString>> overdueImageJobs(qint64 nowMs) = 0;
    virtual bool putImageAsset(const QString& userId, const QString& assetId, const ImageAsset& asset,
                               qint64 nowMs) = 0;
    virtual std::optional<ImageAsset> imageAsset(const QString& userId, const QString& assetId) = 0;

    // The cloud shelf.
    virtual QJsonArray shelfEntries(const QString& userId) = 0;
    virtual QJsonObject shelfState(const QString& userId) = 0;
    virtual PushOutcome pushShelf(const QString& userId, const QJsonObject& state, const QJsonArray& capsules,
                                  qint64 nowMs) = 0;
};

// "" or a file path opens SQLite in `dataDir`; "postgresql://user@host:port/db?…" opens the
// PostgreSQL server named there (host may be a socket folder, given as ?host=/path).
std::unique_ptr<Store> makeStore(const QString& dataDir, const QString& dbUrl, QString* error);

} // namespace tesk::cloud
