#pragma once
// Everything the program says to the cloud goes through this one object, so there is one
// place that owns the session, refreshes tokens and signs the designer out: login, account
// figures, authorised requests and downloads, and model calls with or without streaming. Everything runs on
// the GUI thread; every asynchronous operation answers its callback exactly once.
//
// The implementation is split by concern: CloudAccountClient.cpp (frame, session, tokens),
// CloudLogin.cpp (QR login, logout, web hand-off), CloudAccountState.cpp (profile, usage,
// referral and their merges), CloudAuthedRequests.cpp (generic authorised requests) and
// HostedAi.cpp (model calls).

#include "cloud/CloudRecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class QNetworkReply;
class QNetworkRequest;

namespace tesk::desktop {

// What the designer is told when the session file still holds a login that has ended.
inline const QString kEndedLoginLeftText =
    QStringLiteral("登录状态文件（cloud_session.json）无法删除或清空，下次启动时仍会显示之前的账号，"
                   "需要重新登录：请检查数据文件夹和该文件的写入权限");

class CloudAccountClient : public QObject {
    Q_OBJECT

public:
    using TokenCallback = std::function<void(bool ok, const QString& tokenOrError)>;
    using ResultCallback = std::function<void(bool ok, const QString& message)>;
    using SyncCallback = std::function<void(const SyncApiResponse& response)>;
    using DownloadCallback = std::function<void(bool ok, int httpStatus, const QByteArray& bytes,
                                                const QString& contentType, const QString& error)>;
    using HostedAiCallback = std::function<void(const HostedAiResponse& response)>;
    using AbortFunction = std::function<void()>;
    // What a reply handler calls on a 401: true when the request has been sent once more (it
    // carried a token a refresh of this client had replaced while it ran), and the handler
    // answers nothing; false when the session has ended, and the handler reports the failure.
    using RefusedFunction = std::function<bool()>;
    // Sends one authorised request: ok with the token, or the token step's failure text.
    using AuthedSend =
        std::function<void(bool ok, const QString& tokenOrError, const RefusedFunction& refused)>;

    explicit CloudAccountClient(QObject* parent = nullptr);
    ~CloudAccountClient() override;

    // The service origin used when TESK_CLOUD_BASE_URL is not set.
    static QString defaultBaseUrl();

    // ---- Frame, session and tokens -----------------------------------------------------------
    bool isLoggedIn() const { return !refreshToken_.isEmpty() && !userId_.isEmpty(); }
    QString baseUrl() const { return baseUrl_; }
    QString sessionFilePath() const { return sessionFilePath_; }
    // False while the last write of the session file failed (a full disk, a read-only folder):
    // the login then ends with the program.
    bool sessionFileSaved() const { return sessionFileSaved_; }
    // False while the last save left the refresh token out because it could not be protected
    // for this user: the file is written, but the login ends with the program all the same.
    bool sessionTokenProtected() const { return sessionTokenProtected_; }
    // True while the session file still holds a login that has ended here: the folder refused
    // both its removal and its overwriting, so the next start would show that account again.
    bool endedLoginLeftOnDisk() const { return endedLoginLeftOnDisk_; }
    // What reading the session file at construction found that the designer must be told (a
    // damaged file set aside, a token of an older build that could not be protected), or empty.
    // Nobody listens to sessionNotice yet while the client is built, so the start keeps it here.
    QString startNotice() const { return startNotice_; }
    QString cachedDeviceHash() const { return cachedDeviceHash_; }
    QString accessToken() const { return accessToken_; }
    qint64 accessTokenExpiresAtMs() const { return accessTokenExpiresAtMs_; }
    QString refreshToken() const { return refreshToken_; }
    QString userId() const { return userId_; }
    QString displayName() const { return displayName_; }
    QString avatarUrl() const { return avatarUrl_; }

    // Calls back once with a token valid for at least 60 more seconds, or with a Chinese reason.
    // At once when no refresh is needed or when signed out; otherwise after the refresh reply.
    void ensureAccessToken(TokenCallback done);
    void refreshAccessToken(TokenCallback done);
    void applyTokenResponse(const QJsonObject& reply);
    void saveSession();
    void clearSession();

    // ---- WeChat QR login, logout, web hand-off -----------------------------------------------
    bool qrActive() const { return qrActive_; }
    QString qrImage() const { return qrImage_; }
    QString qrStatus() const { return qrStatus_; }
    bool pollInFlight() const { return pollInFlight_; }
    int pollIntervalMs() const { return pollTimer_.interval(); }
    bool pollTimerActive() const { return pollTimer_.isActive(); }

    void startWechatLogin();
    void cancelWechatLogin();
    void pollWechatLogin();
    void logout();
    // Calls back once with a signed-in one-time URL of the web site, or the plain URL.
    void createWebHandoffUrl(const QString& target, std::function<void(const QString& url)> done);

    // ---- Account state -----------------------------------------------------------------------
    int balanceMilliYuan() const { return balanceMilliYuan_; }
    bool welcomeGranted() const { return welcomeGranted_; }
    int welcomeBonusMilliYuan() const { return welcomeBonusMilliYuan_; }
    const RechargeLevel& rechargeLevel() const { return rechargeLevel_; }
    QString hostedModel() const { return hostedModel_; }
    bool imageGenEnabled() const { return imageGenEnabled_; }
    QString imageModel() const { return imageModel_; }
    int imageBaseCostMilliYuan() const { return imageBaseCostMilliYuan_; }
    int imageUnitCostMilliYuan() const { return imageUnitCostMilliYuan_; }
    int imageMaxCount() const { return imageMaxCount_; }
    int imageMaxReferences() const { return imageMaxReferences_; }
    const QVariantList& dailyUsage() const { return dailyUsage_; }
    const QVariantList& recentLedger() const { return recentLedger_; }
    int todaySpendMilliYuan() const { return todaySpendMilliYuan_; }
    int yesterdaySpendMilliYuan() const { return yesterdaySpendMilliYuan_; }
    bool usageLoading() const { return usageLoading_; }
    QString inviteCode() const { return inviteCode_; }
    QString inviteLink() const { return inviteLink_; }
    int rewardedCount() const { return rewardedCount_; }
    int pendingCount() const { return pendingCount_; }
    int totalRewardMilliYuan() const { return totalRewardMilliYuan_; }
    int rewardMilliYuan() const { return rewardMilliYuan_; }
    int remainingTotalQuota() const { return remainingTotalQuota_; }
    bool canBind() const { return canBind_; }
    QString boundInviteCode() const { return boundInviteCode_; }
    QString boundStatus() const { return boundStatus_; }
    QString boundRejectReason() const { return boundRejectReason_; }

    void fetchProfile(ResultCallback done);
    void fetchUsageStats(int days, ResultCallback done);
    void bindInviteCode(const QString& code, ResultCallback done);
    // A balance a paid service answer reports: kept only while someone is signed in (an answer
    // that arrives after a sign-out belongs to nobody's wallet).
    void setBalanceMilliYuan(int value);
    // The same for an answer to a request sent in session `epoch` (sessionEpoch() when it was
    // sent): nothing once that session is gone, so a reply of an account signed out since never
    // shows in the wallet of the account signed in now.
    void setBalanceMilliYuanIn(quint64 epoch, int value);
    quint64 sessionEpoch() const { return sessionEpoch_; }
    void recordLocalUsage(int costMilliYuan, int promptTokens, int completionTokens, int cacheHitTokens,
                          const QString& model, const QString& endpointPath);
    void parseRechargeLevel(const QJsonObject& object);
    void parseReferral(const QJsonObject& object);
    void parseUsageStats(const QJsonArray& series, bool fallBackToLocal);

    // ---- Authorised requests -----------------------------------------------------------------
    void postSyncEndpoint(const QString& method, const QString& path, const QJsonObject& body,
                          SyncCallback done);
    void requestAuthedJson(const QString& method, const QString& path, const QJsonObject& body, int timeoutMs,
                           SyncCallback done);
    void downloadAuthedBinary(const QString& path, int timeoutMs, DownloadCallback done);

    // ---- Hosted model calls ------------------------------------------------------------------
    void postHostedAi(const QString& path, const QJsonArray& messages, int maxTokens, int timeoutMs,
                      HostedAiCallback done);
    // Returns the abort function; onComplete runs exactly once, before this returns when
    // there is no stored login.
    AbortFunction postHostedAiStream(const QString& path, const QJsonArray& messages, const QJsonArray& tools,
                                     int maxTokens, const QString& reasoningEffort, int timeoutMs,
                                     HostedAiStreamCallbacks callbacks);

signals:
    void authStateChanged();
    void qrStateChanged();
    void walletChanged();
    void usageLoadingChanged();
    void loginSucceeded(const QString& welcomeNotice);
    void loginError(const QString& message);
    // Something about the stored login the designer must hear although no request of theirs
    // failed: the service ended the session, a refresh named no account this client can use, a
    // token could not be protected for this user.
    void sessionNotice(const QString& message);

private:
    struct StreamState;

    void loadSession();
    void setSessionFileAside(bool opened);
    // Ends the session as clearSession does, because the service no longer accepts it, and
    // tells the designer why they are signed out.
    void endSessionRefused(const QString& message);
    void resetAccountValues();
    QJsonObject sessionAccountKeys() const;
    void restoreAccountValues(const QJsonObject& stored);
    QNetworkRequest jsonRequest(const QString& path, int transferTimeoutMs) const;
    QNetworkRequest authedRequest(const QString& path, const QString& token, int transferTimeoutMs) const;
    void mergeProfileReply(const QJsonObject& reply, ResultCallback done);
    // The charge a hosted call sent in session `epoch` reports; nothing is taken once that session
    // is gone (signed out, or another account signed in since).
    void applyCharge(quint64 epoch, int balanceMilliYuan, const QString& model, bool referralRewarded,
                     int costMilliYuan, int promptTokens, int completionTokens, int cacheHitTokens,
                     const QString& path);
    void sendUsageRequest(int days, const QString& token, const RefusedFunction& refused,
                          ResultCallback done);
    // A 401 to a request sent in session `epoch`: signs out only while that session is the
    // current one, so a refused call of a session already gone cannot sign out the next one.
    void clearSessionRefusedIn(quint64 epoch);
    // ensureAccessToken for a request whose 401 is answered through `refused`. A refresh that
    // rotated the pair while the request ran makes the service refuse the token the request
    // carried; the session lives on, so the request goes once more with the current token (once
    // that refresh's answer is taken, when the refusal came first). A 401 for the current token
    // with no refresh running, or for the one resend, ends the session.
    void withAccessToken(AuthedSend send);
    void withAccessToken(std::shared_ptr<AuthedSend> send, bool resent);
    // What a request of a session that has ended is answered: sign in, or, when another account
    // holds the login by now, that the request belonged to the one before.
    QString endedSessionText() const;

    QNetworkAccessManager networkManager_;
    QTimer pollTimer_;
    QString sessionFilePath_;
    QString baseUrl_;
    QString cachedDeviceHash_;

    QString accessToken_;
    qint64 accessTokenExpiresAtMs_ = 0;
    QString refreshToken_;
    QString userId_;
    QString displayName_;
    QString avatarUrl_;
    // Counts sign-outs: a reply to a request sent before the last one belongs to a session that
    // is gone, and neither its tokens nor its account values are taken.
    quint64 sessionEpoch_ = 0;
    bool sessionFileSaved_ = true;
    bool sessionTokenProtected_ = true;
    bool endedLoginLeftOnDisk_ = false;
    QString startNotice_;
    // The stored form of the last token protected (read from the file or written to it) and
    // that token: a protection that fails at a later save keeps this copy on disk.
    QString lastSealedForm_;
    QString lastSealedToken_;
    bool protectionNoticeGiven_ = false;
    // Refreshes sent and not yet answered, and what waits for their answers: a request refused
    // while one runs carried the token that refresh replaces.
    int refreshesRunning_ = 0;
    std::vector<std::function<void()>> afterRefresh_;

    int balanceMilliYuan_ = 0;
    bool welcomeGranted_ = false;
    int welcomeBonusMilliYuan_ = 2000;
    RechargeLevel rechargeLevel_;
    QString hostedModel_ = QStringLiteral("岚舟胶囊云端引擎");
    bool imageGenEnabled_ = true;
    QString imageModel_ = QStringLiteral("gpt-image-2.6-flare");
    int imageBaseCostMilliYuan_ = 80;
    int imageUnitCostMilliYuan_ = 80;
    int imageMaxCount_ = 4;
    int imageMaxReferences_ = 6;
    QVariantList dailyUsage_;
    QVariantList recentLedger_;
    int todaySpendMilliYuan_ = 0;
    int yesterdaySpendMilliYuan_ = 0;
    bool usageLoading_ = false;
    QString inviteCode_;
    QString inviteLink_;
    int rewardedCount_ = 0;
    int pendingCount_ = 0;
    int totalRewardMilliYuan_ = 0;
    int rewardMilliYuan_ = 2000;
    int remainingTotalQuota_ = 50;
    bool canBind_ = false;
    QString boundInviteCode_;
    QString boundStatus_;
    QString boundRejectReason_;

    bool qrActive_ = false;
    QString qrImage_;
    QString qrStatus_;
    QString pollToken_;
    QString codeVerifier_;
    bool pollInFlight_ = false;
    // Counts login attempts: a reply that comes back after its attempt was cancelled or
    // replaced belongs to an older number and is not applied.
    quint64 qrAttempt_ = 0;

    void postQrCancel(const QString& pollToken, const QString& verifier);
};

// Shared helpers of the cloud client.
QString deviceHash();
int utcOffsetMinutes();
// The service's trimmed "message" from a JSON object body, else the fallback; fills code with
// the body's "code" when given and the body is a JSON object.
QString serverErrorText(const QByteArray& body, const QString& fallback, QString* code = nullptr);
QString base64UrlNoPad(const QByteArray& bytes);
QString makeCodeVerifier();
QString makeCodeChallenge(const QString& verifier);
// The JSON object in a model's text (a bare object, one in a Markdown fence, or the span from
// the first "{" to the last "}"), or an empty object.
QJsonObject parseJsonLenient(const QString& text);

} // namespace tesk::desktop
