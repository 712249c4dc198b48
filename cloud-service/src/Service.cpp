/*
 * Takes HTTP requests from the socket to the handler that answers them, and holds the reply
 * helpers those handlers share. A listening server files each accepted connection under its peer,
 * so a handler can later find the socket behind its request. A request is then matched against a
 * route table, measured, recorded, parsed as JSON and checked for a login, in that order, and the
 * first check that fails writes the reply itself and ends the work. What passes travels on as one
 * Call holding the parsed body, session, user and device. One of the two listen calls has to
 * succeed before requests arrive or the port is known.
 */
#include "Service.h"

#include "Crypto.h"

#include <QDateTime>
#include <QHttpHeaders>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QtDebug>

#include <algorithm>

namespace tesk::cloud {

using Status = QHttpServerResponder::StatusCode;

// Replaces the default accept step so that the socket can be configured and filed before the HTTP
// server sees it. A descriptor that cannot be adopted is dropped without leaving an entry behind.
void TrackingTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Small replies and stream events go out at once instead of waiting for the peer's
    // delayed acknowledgement of the previous segment.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The address and port are copied now because a socket forgets its peer once it disconnects,
    // and the clean-up below still needs the key.
    const Peer peer{socket->peerAddress(), socket->peerPort()};
    sockets_.insert(peer, socket);
    // When this fires, the QPointer to the dying socket already reads null, so its entry goes. If
    // the same peer address and port has connected again meanwhile, the entry points to the newer,
    // live socket and has to stay.
    connect(socket, &QObject::destroyed, this, [this, peer] {
        if (!sockets_.value(peer)) sockets_.remove(peer);
    });
    // An override of incomingConnection must queue the socket itself; without this call the
    // connection would never be offered to the HTTP server.
    addPendingConnection(socket);
}

Service::Service(ServiceOptions options, std::unique_ptr<Store> store, std::unique_ptr<ModelBackend> model,
                 QObject* parent)
    : QAbstractHttpServer(parent), options_(std::move(options)), store_(std::move(store)),
      model_(std::move(model)) {
    addRoutes();
    if (!options_.recordPath.isEmpty()) {
        // A record file that cannot be opened costs only a warning: the service still starts, and
        // record() returns at once when the file is not open.
        recordFile_.setFileName(options_.recordPath);
        // Unbuffered appends: each line is one write, whole, also with several workers.
        if (!recordFile_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            qWarning().noquote() << "tesk-cloud: cannot open the record file" << options_.recordPath;
    }
}

Service::~Service() = default;

// Wall-clock milliseconds, comparable with the expiry times kept in the store. It can jump when
// the system clock is set.
qint64 Service::nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

bool Service::listen(QString* error) {
    tcp_ = new TrackingTcpServer(this);
    // Text that is not an IP literal gives a null address, and the service then listens on
    // loopback only.
    QHostAddress address(options_.listenHost);
    if (address.isNull()) address = QHostAddress(QHostAddress::LocalHost);
    // The order matters: bind() accepts only a TCP server that is already listening. With
    // listenPort 0 the system picks a free port, which port() reports afterwards.
    if (!tcp_->listen(address, options_.listenPort) || !bind(tcp_)) {
        *error = QStringLiteral("无法监听 %1:%2：%3")
                     .arg(options_.listenHost)
                     .arg(options_.listenPort)
                     .arg(tcp_->errorString());
        return false;
    }
    return true;
}

bool Service::listenOn(qintptr descriptor, QString* error) {
    tcp_ = new TrackingTcpServer(this);
    if (!tcp_->setSocketDescriptor(descriptor) || !bind(tcp_)) {
        *error = QStringLiteral("无法在已打开的端口上服务：%1").arg(tcp_->errorString());
        return false;
    }
    return true;
}

quint16 Service::port() const {
    return tcp_ ? tcp_->serverPort() : 0;
}

// A configured publicUrl loses all its trailing slashes, so paths starting with "/" can be
// appended directly. Without one, the result is built from tcp_, so a listen call must have come
// first.
QString Service::baseUrl() const {
    if (!options_.publicUrl.isEmpty()) {
        QString u = options_.publicUrl;
        while (u.endsWith('/'))
            u.chop(1);
        return u;
    }
    return QStringLiteral("http://%1:%2").arg(tcp_->serverAddress().toString()).arg(port());
}

// Null when the connection has already gone, so callers must check the result.
QTcpSocket* Service::socketOf(const QHttpServerRequest& request) const {
    return tcp_ ? tcp_->socketFor(request.remoteAddress(), request.remotePort()) : nullptr;
}

void Service::addRoutes() {
    const QString desk = QStringLiteral("/api/platform/desktop");
    const QString tesk = QStringLiteral("/api/products/tesk");
    // The three flags of an entry are prefix, json and auth, in that order. Entries with auth
    // false reach their handler without any bearer token check.
    routes_ = {
        {"POST", desk + "/wechat/start", false, true, false, &Service::wechatStart},
        {"POST", desk + "/wechat/poll", false, true, false, &Service::wechatPoll},
        {"POST", desk + "/wechat/cancel", false, true, false, &Service::wechatCancel},
        {"POST", desk + "/refresh", false, true, false, &Service::refresh},
        {"POST", desk + "/logout", false, true, false, &Service::logout},
        {"POST", desk + "/web-handoff", false, true, true, &Service::webHandoff},
        {"GET", "/wechat/confirm/", true, false, false, &Service::wechatConfirm},
        {"POST", "/wechat/confirm/", true, false, false, &Service::wechatConfirm},
        {"GET", tesk + "/me", false, false, true, &Service::me},
        {"GET", tesk + "/usage/daily", false, false, true, &Service::usageDaily},
        {"POST", tesk + "/referral/bind", false, true, true, &Service::referralBind},
        {"POST", tesk + "/sync/pull", false, true, true, &Service::syncPull},
        {"POST", tesk + "/sync/push", false, true, true, &Service::syncPush},
        {"POST", tesk + "/ai/chat", false, true, true, &Service::aiPlain},
        {"POST", tesk + "/ai/transpile", false, true, true, &Service::aiPlain},
        {"POST", tesk + "/ai/agent-stream", false, true, true, &Service::aiStream},
        {"POST", tesk + "/image/polish", false, true, true, &Service::imagePolish},
        {"POST", tesk + "/image/jobs", false, true, true, &Service::imageSubmit},
        {"GET", tesk + "/image/jobs/", true, false, true, &Service::imageJobStatus},
        {"GET", tesk + "/image/assets/", true, false, true, &Service::imageAssetGet},
        {"GET", "/web/handoff", false, false, false, &Service::handoffLanding},
        {"GET", "/account", false, false, false, &Service::accountPage},
        {"GET", "/tesk/pricing", false, false, false, &Service::pricingPage},
        {"POST", "/tesk/pricing", false, false, false, &Service::pricingTopUp},
        {"GET", "/tesk/download", false, false, false, &Service::downloadPage},
        {"GET", tesk + "/releases/latest", false, false, false, &Service::releaseLatest},
        {"GET", "/downloads/tesk/latest-win-x64.json", false, false, false, &Service::releaseManifest},
        {"GET", "/downloads/tesk/releases/", true, false, false, &Service::releaseInstaller},
    };
}

// "OTHER" equals no method in the route table, so such a request ends as 405 on a known path and
// 404 elsewhere.
static QString methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// Returns true on each path, also after a failure reply, because true tells Qt that the request
// has been dealt with here.
bool Service::handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    const QString path = request.url().path();
    const QString method = methodName(request.method());
    const qint64 now = nowMs();
    // Housekeeping rides on incoming requests, at most once a minute for this instance.
    // lastPurgeMs_ starts at 0, so the first request triggers it, while an idle service does none.
    if (now - lastPurgeMs_ > 60000) {
        lastPurgeMs_ = now;
        store_->purgeExpired(now);
        // No call runs this long (the client gives up far sooner): what is still reserved
        // belongs to an instance that stopped mid-call and goes back to the wallet.
        store_->releaseStaleReservations(now - 15 * 60 * 1000);
        sweepOverdueImageJobs();
    }

    const Route* route = nullptr;
    QStringList allowed;
    // The loop does not stop at a match, because `allowed` must gather the methods of all entries
    // for this path: DELETE on "/wechat/confirm/abc" finds no route but collects "GET, POST". A
    // prefix entry needs at least one character after the prefix, so "/wechat/confirm/" alone is a
    // 404.
    for (const Route& r : routes_) {
        const bool pathMatches =
            r.prefix ? path.startsWith(r.path) && path.size() > r.path.size() : path == r.path;
        if (!pathMatches) continue;
        allowed << r.method;
        if (r.method == method || (method == "HEAD" && r.method == "GET" && !r.json)) route = &r;
    }
    if (!route) {
        if (allowed.isEmpty()) {
            replyFailure(responder, 404, "NOT_FOUND", QStringLiteral("接口不存在：%1").arg(path.left(200)));
        } else {
            // Written out by hand because replyFailure() has no way to add the Allow header.
            QHttpHeaders h;
            h.append(QHttpHeaders::WellKnownHeader::ContentType, "application/json");
            h.append(QHttpHeaders::WellKnownHeader::Allow, allowed.join(", ").toLatin1());
            const QJsonObject body{{"success", false},
                                   {"code", "METHOD_NOT_ALLOWED"},
                                   {"message", QStringLiteral("该接口不支持 %1 请求").arg(method)}};
            responder.write(QJsonDocument(body).toJson(QJsonDocument::Compact), h, Status::MethodNotAllowed);
        }
        return true;
    }
    // A body of exactly maxBodyBytes still passes. The default of 16777216 bytes shows as 16 MB in
    // the message.
    if (request.body().size() > options_.maxBodyBytes) {
        replyFailure(responder, 413, "PAYLOAD_TOO_LARGE",
                     QStringLiteral("请求内容过大（上限 %1 MB），请减少附件或内容后重试")
                         .arg(options_.maxBodyBytes / (1024 * 1024)));
        return true;
    }
    // Recorded before parsing and login, so requests refused by those two checks are in the record
    // as well; unrouted and oversized ones are not.
    record(request, path);
    // Call keeps references to the request and the responder, so it must not outlive this
    // function.
    Call call{request, responder, path, {}, {}, {}, {}};
    if (route->json) {
        QJsonParseError pe;
        const QByteArray raw = request.body();
        // An empty body counts as "{}", which lets a POST without content through; an array or a
        // bare value is refused.
        const QJsonDocument doc = QJsonDocument::fromJson(raw.isEmpty() ? QByteArray("{}") : raw, &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
            replyFailure(responder, 400, "INVALID_JSON", QStringLiteral("请求内容不是有效的 JSON 对象"));
            return true;
        }
        call.body = doc.object();
    }
    // authorise() has already replied when it returns false, so nothing more may be written. JSON
    // comes first: a malformed body without a login gets 400, not 401.
    if (route->auth && !authorise(call)) return true;
    (this->*(route->handler))(call);
    return true;
}

void Service::missingHandler(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    replyFailure(responder, 404, "NOT_FOUND",
                 QStringLiteral("接口不存在：%1").arg(request.url().path().left(200)));
}

// Fills session, user and deviceHash of the call from the bearer token and the device header. On
// false the failure reply has been sent.
bool Service::authorise(Call& c) {
    const QByteArray header = c.request.value("authorization");
    const QByteArray prefix = "Bearer ";
    if (!header.startsWith(prefix) || header.size() <= prefix.size()) {
        replyFailure(c.responder, 401, "UNAUTHORIZED", QStringLiteral("请先微信扫码登录岚舟账号"));
        return false;
    }
    const QString token = QString::fromLatin1(header.mid(prefix.size()).trimmed());
    const auto found = store_->sessionWithUser(tokenHash(token));
    // The access token of a pair replaced as lost: its answer did reach a client after all, so the
    // replaced refresh token that got the replacement is held twice, and the session ends.
    if (!found) store_->revokeSessionOfDisplacedAccess(tokenHash(token));
    // A token expires at its exact expiry millisecond, not after it. Unknown, revoked and expired
    // tokens get the same answer.
    if (!found || found->first.revoked || found->first.accessExpiresAtMs <= nowMs()) {
        replyFailure(c.responder, 401, "UNAUTHORIZED", QStringLiteral("登录已失效，请重新微信扫码登录"));
        return false;
    }
    c.session = found->first;
    c.user = found->second;
    if (!c.session.pairUsed) {
        // The first use of a pair. It counts only while the pair is still the session's: a
        // replacement of an unused pair racing this request wins or loses in one statement. An
        // ordinary rotation of the pair racing it (the client refreshing as it sent this request)
        // lets the request go on, as it would have a moment earlier.
        const std::optional<bool> current = store_->markSessionPairUsed(c.session.id, tokenHash(token));
        // Three outcomes: no value means the store failed, which is answered with 500 so that it
        // does not pass for a lost login; false means the pair no longer counts; true lets the
        // request go on.
        if (!current) {
            replyFailure(c.responder, 500, "STORE_ERROR", QStringLiteral("服务暂时不可用，请稍后重试"));
            return false;
        }
        if (!*current) {
            // Replaced as lost meanwhile, and yet used: as above. Or the session ended meanwhile.
            store_->revokeSessionOfDisplacedAccess(tokenHash(token));
            replyFailure(c.responder, 401, "UNAUTHORIZED", QStringLiteral("登录已失效，请重新微信扫码登录"));
            return false;
        }
        // The session was read before the mark was set, so the handler's copy is brought up to
        // date by hand.
        c.session.pairUsed = true;
    }
    const Session* session = &c.session;
    const User* user = &c.user;
    // The device hash is 64 hex digits; anything else is ignored rather than stored.
    const QString device = QString::fromLatin1(c.request.value("x-tesk-device-hash")).trimmed().toLower();
    // The header was lowercased above, so uppercase hex is accepted and equal hashes compare
    // equal. A missing or malformed value leaves deviceHash empty and the request still goes on.
    const bool hex64 = device.size() == 64 && std::all_of(device.cbegin(), device.cend(), [](QChar ch) {
                           return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f');
                       });
    if (hex64) {
        c.deviceHash = device;
        // The first request of a session from a device: note the device, and decide the
        // welcome bonus (once per user, once per device).
        if (session->deviceHash != device) {
            // Storing the hash on the session makes later requests from the same device skip this
            // block; a different device hash runs it again.
            store_->noteDevice(device, user->id, nowMs());
            store_->setSessionDevice(session->id, device);
            const Wallet w = store_->wallet(user->id);
            if (!w.welcomeGranted && w.welcomeNotice != 2)
                store_->decideWelcome(user->id, device, options_.welcomeBonusMilliYuan, nowMs());
        }
    }
    return true;
}

void Service::record(const QHttpServerRequest& request, const QString& path) {
    if (!recordFile_.isOpen()) return;
    QJsonObject line{{"method", methodName(request.method())}, {"path", path}, {"timeMs", nowMs()}};
    // A body that is not a JSON object leaves the line without a "body" field.
    const QJsonDocument doc = QJsonDocument::fromJson(request.body());
    if (doc.isObject()) {
        QJsonObject body = doc.object();
        // Secrets never reach the record, test aid or not.
        for (const char* key :
             {"refresh_token", "code_verifier", "poll_token", "accessToken", "refreshToken"})
            if (body.contains(key)) body[key] = QStringLiteral("[REDACTED]");
        line["body"] = body;
    }
    QUrlQuery q(request.url());
    // Only API paths have their query written; the queries of web pages stay out of the record.
    if (!q.isEmpty() && path.startsWith("/api/")) line["query"] = q.toString();
    recordFile_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    recordFile_.flush();
}

void Service::replyJson(QHttpServerResponder& r, const QJsonObject& body, int status) {
    replyJsonBytes(r, QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

// Takes JSON that is already serialised, for handlers that render it themselves. no-store keeps
// account data and tokens out of HTTP caches.
void Service::replyJsonBytes(QHttpServerResponder& r, const QByteArray& body, int status) {
    QHttpHeaders h;
    h.append(QHttpHeaders::WellKnownHeader::ContentType, "application/json; charset=utf-8");
    h.append(QHttpHeaders::WellKnownHeader::CacheControl, "no-store");
    r.write(body, h, static_cast<Status>(status));
}

void Service::replyFailure(QHttpServerResponder& r, int status, const QString& code, const QString& message) {
    replyJson(r, QJsonObject{{"success", false}, {"code", code}, {"message", message}}, status);
}

// shortMessage is used only for the 402; a store failure has its own text, which says that nothing
// was charged.
void Service::replyNotReserved(QHttpServerResponder& r, const Reservation& reservation,
                               const QString& shortMessage) {
    if (reservation.storeFailed)
        replyFailure(r, 500, "STORE_ERROR", QStringLiteral("服务暂时不可用，本次未扣费，请稍后重试"));
    else
        replyFailure(r, 402, "INSUFFICIENT_BALANCE", shortMessage);
}

void Service::replyHtml(QHttpServerResponder& r, const QString& html, int status,
                        const QList<std::pair<QByteArray, QByteArray>>& headers) {
    QHttpHeaders h;
    h.append(QHttpHeaders::WellKnownHeader::ContentType, "text/html; charset=utf-8");
    h.append(QHttpHeaders::WellKnownHeader::CacheControl, "no-store");
    // Extra headers are appended, not substituted, so passing Content-Type or Cache-Control here
    // would send that header twice.
    for (const auto& [name, value] : headers)
        h.append(name, value);
    r.write(html.toUtf8(), h, static_cast<Status>(status));
}

} // namespace tesk::cloud
