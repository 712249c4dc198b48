#pragma once
// The HTTP front of tesk-cloud: one QAbstractHttpServer that routes every request of the
// desktop program, checks its size, JSON and login, answers JSON failures with a code and a
// Chinese message, and hands the work to the concern that owns it (login, account, sync,
// hosted model, web pages).

#include "ImageModel.h"
#include "Model.h"
#include "Store.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <utility>

class QNetworkAccessManager;

namespace tesk::cloud {
class JsonWriter;
}

namespace tesk::cloud {

struct ServiceOptions {
    QString listenHost = QStringLiteral("127.0.0.1");
    quint16 listenPort = 0;
    QString publicUrl; // origin put into QR codes and links; default the listen address
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    int accessTtlSeconds = 900;
    int refreshTtlDays = 30;
    int refreshGraceSeconds = 30; // a just-rotated refresh token answers with the same new pair
    int qrTtlSeconds = 300;
    int qrIntervalSeconds = 2;
    // Non-empty: new QR logins are refused with this message (a login service under maintenance).
    QString loginClosedMessage;
    qint64 welcomeBonusMilliYuan = 2000;
    qint64 referralRewardMilliYuan = 2000;
    int referralQuota = 50;
    int maxPromptTokens = 131072; // the most prompt tokens the model reads in one call
    int pricePromptPer1k = 2;     // milli-yuan per 1000 prompt tokens
    int priceCompletionPer1k = 8; // milli-yuan per 1000 completion and reasoning tokens
    bool announceLogins = false;  // print the confirmation URL of each new QR login on stdout
    QString recordPath;           // JSON lines of the requests received (test aid)
    QString refreshAnswer; // test aid: "forbidden" (403), "no-token" (200 without a pair) or "numeric-id"
    bool numericLoginId = false;         // test aid: the "ok" poll names the user with a number
    qint64 imagePriceMilliYuan = 80;     // per picture
    qint64 imageListPriceMilliYuan = 80; // the price shown struck through, when above the price
    qint64 polishPriceMilliYuan = 5;     // per polished prompt
    int imageMaxCount = 4;
    int imageMaxReferences = 6;
    int imageJobTimeoutSeconds = 300; // a job not done by then ends "failed" and costs nothing
    QString releasesDir;              // one folder per version of the desktop program
    QString releaseTransfer;          // test aid: installers sent "cut" (half, then the connection closes) or
                                      // "slow:BYTES_PER_SECOND"
};

// Accepts connections and keeps them findable by the peer's address and port (what tells
// the connections of one listening socket apart), so a request's own connection can be reset
// (a dropped stream) or watched for the client leaving.
class TrackingTcpServer final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    QTcpSocket* socketFor(const QHostAddress& peer, quint16 peerPort) const {
        return sockets_.value(Peer{peer, peerPort});
    }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    using Peer = std::pair<QHostAddress, quint16>;
    QHash<Peer, QPointer<QTcpSocket>> sockets_;
};

class Service final : public QAbstractHttpServer {
public:
    Service(ServiceOptions options, std::unique_ptr<Store> store, std::unique_ptr<ModelBackend> model,
            QObject* parent = nullptr);
    ~Service() override;

    bool listen(QString* error);
    // Serves on a listening socket opened elsewhere (one of several sharing a port).
    bool listenOn(qintptr descriptor, QString* error);
    quint16 port() const;
    // The image model of this worker (none: the image endpoints answer 503).
    void setImageModel(std::unique_ptr<ImageBackend> model) { image_ = std::move(model); }
    QString baseUrl() const; // the public origin, without a trailing "/"

    // One request on its way through the handlers.
    struct Call {
        const QHttpServerRequest& request;
        QHttpServerResponder& responder;
        QString path;
        QJsonObject body;
        Session session; // filled for requests that need a login
        User user;
        QString deviceHash;
    };

protected:
    bool handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder) override;
    void missingHandler(const QHttpServerRequest& request, QHttpServerResponder& responder) override;

private:
    using Handler = void (Service::*)(Call&);
    struct Route {
        QString method; // "GET" or "POST"
        QString path;
        bool prefix = false;
        bool json = false; // the body must be a JSON object
        bool auth = false; // a valid access token is needed
        Handler handler = nullptr;
    };
    void addRoutes();
    bool authorise(Call& c);
    void record(const QHttpServerRequest& request, const QString& path);

public:
    // Replies shared by the handlers.
    static void replyJson(QHttpServerResponder& r, const QJsonObject& body, int status = 200);
    static void replyJsonBytes(QHttpServerResponder& r, const QByteArray& body, int status = 200);
    static void replyFailure(QHttpServerResponder& r, int status, const QString& code,
                             const QString& message);
    // A reservation that was not made: 402 with `shortMessage` when the wallet does not hold the
    // amount, a store failure otherwise (telling the designer to top up then would be wrong).
    static void replyNotReserved(QHttpServerResponder& r, const Reservation& reservation,
                                 const QString& shortMessage);
    static void replyHtml(QHttpServerResponder& r, const QString& html, int status = 200,
                          const QList<std::pair<QByteArray, QByteArray>>& headers = {});

    Store& store() { return *store_; }
    const ServiceOptions& options() const { return options_; }
    static qint64 nowMs();

private:
    // Login and session (LoginApi.cpp).
    void wechatStart(Call& c);
    void wechatPoll(Call& c);
    void wechatCancel(Call& c);
    void wechatConfirm(Call& c);
    void refresh(Call& c);
    void logout(Call& c);
    void webHandoff(Call& c);
    QJsonObject issueSession(const User& user, const QString& deviceHash);
    bool checkClient(Call& c);
    // Account (AccountApi.cpp).
    void me(Call& c);
    void usageDaily(Call& c);
    void referralBind(Call& c);
    void writeReferral(JsonWriter& j, const User& user);
    void writeLedger(JsonWriter& j, const QString& userId, int limit);
    void writeUsageSeries(JsonWriter& j, const User& user, int days, int tzOffset);
    void noteTimeZone(Call& c);
    // The parts of a profile reply read from the ledger, usage and referrals, rendered once
    // and kept while the user's revision, time zone, day and paid-call flag stay the same.
    struct ProfileParts {
        qint64 revision = -1;
        int tzOffsetMinutes = 0;
        QString today;
        bool usedAi = false;
        QByteArray usage, ledger, referral;
    };
    const ProfileParts& profileParts(const User& user, qint64 revision);
    // Shelf sync (SyncApi.cpp).
    void syncPull(Call& c);
    void syncPush(Call& c);
    // Hosted model (ModelApi.cpp).
    void aiPlain(Call& c);
    void aiStream(Call& c);
    // Image generation (ImageApi.cpp).
    void imagePolish(Call& c);
    void imageSubmit(Call& c);
    void imageJobStatus(Call& c);
    void imageAssetGet(Call& c);
    void imageItemEnded(const QString& userId, const QString& jobId, int index, const ImageOutcome& outcome);
    // Ends a running job once: settles the done items of a job that is done, gives back the
    // rest. `timedOut` ends it "failed" whatever its items did.
    void finishImageJob(const QString& userId, const QString& jobId, bool timedOut);
    void sweepOverdueImageJobs();
    // Reads the request and reserves its money (402 when the wallet cannot hold it).
    bool readModelRequest(Call& c, ModelRequest& out, Reservation& reserved);

public:
    // What a finished model call costs and what it leaves (ModelApi.cpp).
    struct Settlement {
        bool ok = false;
        qint64 costMilliYuan = 0;
        qint64 balanceMilliYuan = 0;
        bool referralRewarded = false;
    };
    Settlement settle(const QString& userId, const QString& reservationId, const QString& endpoint,
                      const ModelUsage& usage);
    // Settles a charge made up by the caller (a fixed price), with the referral reward.
    Settlement settleCharge(const QString& userId, const QString& reservationId, Charge charge);
    // The price of a call in milli-yuan (at least 1).
    qint64 priceOf(qint64 promptTokens, qint64 completionTokens) const;
    QTcpSocket* socketOf(const QHttpServerRequest& request) const;
    QString modelLabel() const { return model_->label(); }

private:
    // Web pages (WebPages.cpp).
    void accountPage(Call& c);
    void pricingPage(Call& c);
    void pricingTopUp(Call& c);
    void downloadPage(Call& c);
    void releaseLatest(Call& c);
    void releaseManifest(Call& c);
    void releaseInstaller(Call& c);
    QJsonObject releaseRecord(const QString& version) const;
    void handoffLanding(Call& c);
    QString webUser(const QHttpServerRequest& request);

    ServiceOptions options_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<ModelBackend> model_;
    std::unique_ptr<ImageBackend> image_;
    TrackingTcpServer* tcp_ = nullptr;
    QList<Route> routes_;
    QFile recordFile_;
    qint64 lastPurgeMs_ = 0;
    QHash<QString, ProfileParts> profileParts_; // by user id, this worker's own
};

} // namespace tesk::cloud
