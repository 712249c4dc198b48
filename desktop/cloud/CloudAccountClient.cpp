// The frame of the cloud client: construction, the session file, tokens and their refresh,
// the signed-out state and the small helpers every request shares.

#include "cloud/CloudAccountClient.h"
#include "platform/SaveFile.h"

#include "cloud/CloudReplies.h"
#include "platform/AppPaths.h"
#include "platform/NetworkErrorText.h"
#include "platform/UserSecret.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator64>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTimeZone>

#include <utility>

namespace tesk::desktop {

namespace {

// Marks a stored token as sealed and Base64-encoded; loadSession takes a value without it as clear
// text.
const QString kProtectedPrefix = QStringLiteral("dpapi:");
const QString kLoginExpired = QStringLiteral("登录已过期，请重新微信扫码");

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

QString CloudAccountClient::defaultBaseUrl() {
    return QString::fromUtf8(TESK_CLOUD_DEFAULT_URL);
}

// The session is loaded last, because loading may write the file again and needs its path set by
// then.
CloudAccountClient::CloudAccountClient(QObject* parent) : QObject(parent) {
    ensureAppDataDir();
    sessionFilePath_ = QDir(appDataDir()).absoluteFilePath(QStringLiteral("cloud_session.json"));
    QString base = qEnvironmentVariable("TESK_CLOUD_BASE_URL").trimmed();
    // Request paths begin with a slash, so every trailing slash is removed here. A variable
    // holding only spaces or slashes ends up empty and falls back to the default.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    baseUrl_ = base.isEmpty() ? defaultBaseUrl() : base;
    cachedDeviceHash_ = deviceHash();
    // Sets only the pace of the login polling; the timer is not started here.
    pollTimer_.setInterval(2000);
    connect(&pollTimer_, &QTimer::timeout, this, &CloudAccountClient::pollWechatLogin);
    loadSession();
}

// Replies still running are cut loose first: the members their handlers use go before the
// manager does, so no handler may run while the rest of this object is taken down.
CloudAccountClient::~CloudAccountClient() {
    pollTimer_.stop();
    const auto replies = networkManager_.findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) {
        // Disconnecting comes before abort(), since abort() emits finished and would otherwise run
        // the handlers.
        reply->disconnect(this);
        reply->abort();
    }
}

// ---- Session file ------------------------------------------------------------------------------

void CloudAccountClient::loadSession() {
    const JsonObjectFile read = readJsonObjectFile(sessionFilePath_);
    if (read.heldSomething()) {
        // A file that held a login is moved aside, where it can still be read back, and the
        // designer learns why they are signed out.
        setSessionFileAside(read.state == JsonObjectFile::State::Damaged);
        return;
    }
    if (read.state != JsonObjectFile::State::Object) return;
    const QJsonObject& o = read.object;
    const QString raw = o.value(QStringLiteral("refreshToken")).toString().trimmed();
    QString token;
    const bool wasProtected = raw.startsWith(kProtectedPrefix);
    if (wasProtected) {
        const QByteArray sealed = QByteArray::fromBase64(raw.mid(kProtectedPrefix.size()).toLatin1());
        if (!sealed.isEmpty()) {
            const auto plain = platform::unprotectForCurrentUser(sealed.toStdString());
            if (plain) token = QString::fromUtf8(plain->data(), static_cast<qsizetype>(plain->size()));
        }
    } else {
        token = raw;
    }
    refreshToken_ = token.trimmed();
    if (wasProtected && !refreshToken_.isEmpty()) {
        lastSealedForm_ = raw;
        lastSealedToken_ = refreshToken_;
    }
    userId_ = o.value(QStringLiteral("userId")).toString().trimmed();
    displayName_ = o.value(QStringLiteral("displayName")).toString().trimmed();
    avatarUrl_ = o.value(QStringLiteral("avatarUrl")).toString().trimmed();
    restoreAccountValues(o);
    // A token stored in the clear by an older build is stored protected from now on. When it
    // cannot be protected it leaves the file all the same (never a secret in the clear), so
    // this run is the login's last one, and the designer must know before it ends.
    if (!raw.isEmpty() && !wasProtected && !refreshToken_.isEmpty()) {
        saveSession();
        if (!sessionTokenProtected_ && sessionFileSaved_)
            startNotice_ = QStringLiteral("旧版本以明文保存的登录凭据无法为当前用户加密，"
                                          "为安全起见已从登录状态文件（cloud_session.json）中移除："
                                          "本次运行保持登录，下次启动需要重新微信扫码登录");
    }
}

void CloudAccountClient::setSessionFileAside(bool opened) {
    const QString path = QDir::toNativeSeparators(sessionFilePath_);
    const QString aside = setFileAside(sessionFilePath_);
    if (aside.isEmpty()) {
        qWarning("[Cloud] %s cannot be read and could not be moved aside", qUtf8Printable(path));
        startNotice_ = QStringLiteral(
            "登录状态文件「cloud_session.json」无法读取，也无法另存备份：请检查该文件和数据文件夹的权限，"
            "然后重新微信扫码登录岚舟账号");
        return;
    }
    qWarning("[Cloud] %s cannot be read; kept as %s", qUtf8Printable(path),
             qUtf8Printable(QDir::toNativeSeparators(aside)));
    startNotice_ =
        (opened ? QStringLiteral("登录状态文件「cloud_session.json」已损坏，原文件已另存为「%1」，"
                                 "请重新微信扫码登录岚舟账号")
                : QStringLiteral("登录状态文件「cloud_session.json」无法打开，原文件已另存为「%1」，"
                                 "请重新微信扫码登录岚舟账号"))
            .arg(QDir::toNativeSeparators(aside));
}

void CloudAccountClient::saveSession() {
    QJsonObject o = sessionAccountKeys();
    QString stored;
    bool keptEarlierCopy = false;
    if (!refreshToken_.isEmpty()) {
        const QByteArray plain = refreshToken_.toUtf8();
        const auto sealed =
            platform::protectForCurrentUser(plain.toStdString(), std::string("TESK Session Token"));
        // Without protection the token is not written at all. A login the file already holds
        // protected stays there: one failed protection (a key refused for a moment) must not
        // sign the designer out at the next start for a save of their wallet.
        if (sealed) {
            stored = kProtectedPrefix +
                     QString::fromLatin1(
                         QByteArray(sealed->data(), static_cast<qsizetype>(sealed->size())).toBase64());
            lastSealedForm_ = stored;
            lastSealedToken_ = refreshToken_;
        } else if (!lastSealedForm_.isEmpty()) {
            stored = lastSealedForm_;
            keptEarlierCopy = true;
        }
    }
    o.insert(QStringLiteral("refreshToken"), stored);
    o.insert(QStringLiteral("userId"), userId_);
    o.insert(QStringLiteral("displayName"), displayName_);
    o.insert(QStringLiteral("avatarUrl"), avatarUrl_);

    sessionTokenProtected_ =
        refreshToken_.isEmpty() || (!stored.isEmpty() && lastSealedToken_ == refreshToken_);
    if (stored.isEmpty() && !refreshToken_.isEmpty())
        qWarning("[Cloud] the refresh token could not be protected; it is not stored");
    else if (keptEarlierCopy)
        qWarning("[Cloud] the refresh token could not be protected; the last protected copy is kept");

    QString reason;
    sessionFileSaved_ =
        saveFileWhole(sessionFilePath_, QJsonDocument(o).toJson(QJsonDocument::Indented), {}, &reason);
    if (!sessionFileSaved_) qWarning("[Cloud] could not save the session file: %s", qUtf8Printable(reason));
    if (sessionFileSaved_) endedLoginLeftOnDisk_ = false;
    if (keptEarlierCopy && sessionFileSaved_ && !protectionNoticeGiven_) {
        protectionNoticeGiven_ = true;
        emit sessionNotice(QStringLiteral(
            "登录凭据无法为当前用户加密，为安全起见不以明文写入：登录状态文件（cloud_session.json）"
            "保留了上次加密保存的登录凭据。若下次启动后需要重新登录，请重新微信扫码"));
    }
}

void CloudAccountClient::clearSession() {
    accessToken_.clear();
    refreshToken_.clear();
    userId_.clear();
    displayName_.clear();
    avatarUrl_.clear();
    accessTokenExpiresAtMs_ = 0;
    lastSealedForm_.clear();
    lastSealedToken_.clear();
    ++sessionEpoch_;
    resetAccountValues();
    // The file must not outlive the session. A folder that refuses the removal (read-only) may
    // still let the file itself be overwritten with one that holds no login; only when both are
    // refused would the next start show the ended login again.
    endedLoginLeftOnDisk_ = false;
    if (!QFile::remove(sessionFilePath_) && QFileInfo::exists(sessionFilePath_)) {
        QFile file(sessionFilePath_);
        const QByteArray noLogin = QByteArrayLiteral("{}\n");
        bool blanked = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       file.write(noLogin) == noLogin.size() && file.flush();
        file.close();
        blanked = blanked && file.error() == QFileDevice::NoError;
        if (!blanked) {
            endedLoginLeftOnDisk_ = true;
            qWarning("[Cloud] the session file could neither be removed nor emptied: %s",
                     qUtf8Printable(QDir::toNativeSeparators(sessionFilePath_)));
        }
    }
    emit authStateChanged();
    emit walletChanged();
}

void CloudAccountClient::endSessionRefused(const QString& message) {
    clearSession();
    emit sessionNotice(message);
}

void CloudAccountClient::clearSessionRefusedIn(quint64 epoch) {
    if (epoch == sessionEpoch_) endSessionRefused(kLoginExpired);
}

// Being logged in at this point means another session has begun since the request was sent, which
// calls for a different text than being signed out.
QString CloudAccountClient::endedSessionText() const {
    return isLoggedIn() ? kAccountSwitched : kSignInFirst;
}

// ---- Tokens ------------------------------------------------------------------------------------

void CloudAccountClient::applyTokenResponse(const QJsonObject& reply) {
    accessToken_ = reply.value(QStringLiteral("accessToken")).toString().trimmed();
    // The lifetime is in seconds and never below 60, so an answer of 10 counts as 60.
    const qint64 lifetime = std::max<qint64>(60, jsonInt(reply, QStringLiteral("expiresIn"), 900));
    accessTokenExpiresAtMs_ = nowMs() + lifetime * 1000;
    const QString rotated = reply.value(QStringLiteral("refreshToken")).toString().trimmed();
    // An answer without a new refresh token keeps the current one, and one without a user object
    // keeps the current identity.
    if (!rotated.isEmpty()) refreshToken_ = rotated;
    const QJsonObject user = reply.value(QStringLiteral("user")).toObject();
    if (!user.isEmpty()) {
        // A numeric id is no id: the service's ids are strings.
        userId_ = user.value(QStringLiteral("id")).toString();
        displayName_ = user.value(QStringLiteral("displayName")).toString(QStringLiteral("岚舟用户"));
        avatarUrl_ = user.value(QStringLiteral("avatarUrl")).toString();
    }
    // Saved before the signal, because a replaced refresh token must be on disk for the next
    // start.
    saveSession();
    emit authStateChanged();
}

// The callback may run before this returns, when no login exists or the token is still good, or
// later, after a refresh. Callers must cope with both.
void CloudAccountClient::ensureAccessToken(TokenCallback done) {
    if (refreshToken_.isEmpty() || userId_.isEmpty()) {
        done(false, kSignInFirst);
        return;
    }
    // The minute of margin keeps a token from running out on its way to the service: one valid for
    // 900 seconds is reused for about 840.
    if (!accessToken_.isEmpty() && accessTokenExpiresAtMs_ > nowMs() + 60000) {
        done(true, accessToken_);
        return;
    }
    refreshAccessToken(std::move(done));
}

void CloudAccountClient::refreshAccessToken(TokenCallback done) {
    if (refreshToken_.isEmpty()) {
        done(false, kLoginExpired);
        return;
    }
    QNetworkRequest request = jsonRequest(QStringLiteral("/api/platform/desktop/refresh"), 15000);
    const QJsonObject body{{QStringLiteral("client_id"), kClientId},
                           {QStringLiteral("refresh_token"), refreshToken_}};
    QNetworkReply* reply = networkManager_.post(request, compactJson(body));
    const quint64 epoch = sessionEpoch_;
    ++refreshesRunning_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, epoch, done = std::move(done)] {
        const ReplyData r = takeReply(reply);
        --refreshesRunning_;
        // Whatever the answer, the requests waiting for it go on once it is taken: with its
        // new token, or to learn that the session has ended.
        const auto resume = qScopeGuard([this] {
            if (refreshesRunning_ > 0) return;
            const auto waiting = std::exchange(afterRefresh_, {});
            for (const auto& resend : waiting)
                resend();
        });
        // Signed out while the refresh ran: its new tokens must not sign the designer back in,
        // nor its answer speak to an account signed in since.
        if (epoch != sessionEpoch_) {
            done(false, endedSessionText());
            return;
        }
        if (r.error == QNetworkReply::NoError) {
            const QJsonObject o = QJsonDocument::fromJson(r.body).object();
            const QJsonValue token = o.value(QStringLiteral("accessToken"));
            if (token.isString() && !token.toString().isEmpty()) {
                applyTokenResponse(o);
                // A pair for an account this client cannot name (no usable user id) leaves no
                // login to use it with: it is not kept here, nor left open on the service.
                // The designer is told here: the caller may be a quiet refresh of the wallet.
                if (!isLoggedIn()) {
                    const QString message = QStringLiteral("服务端返回的账号信息无效，请重新微信扫码");
                    logout();
                    emit sessionNotice(message);
                    done(false, message);
                    return;
                }
                done(true, accessToken_);
            } else {
                done(false, QStringLiteral("刷新登录令牌失败，请重新扫码"));
            }
            return;
        }
        if (r.httpStatus == 401 || r.httpStatus == 403) {
            const QString message = serverErrorText(r.body, kLoginExpired);
            endSessionRefused(message);
            done(false, message);
            return;
        }
        done(false, serverErrorText(r.body, QStringLiteral("连接岚舟云服务失败：") +
                                                networkErrorText(r.error, r.httpStatus)));
    });
}

// The sender is put in a shared pointer because it may have to run twice, for the first attempt
// and for one resend.
void CloudAccountClient::withAccessToken(AuthedSend send) {
    withAccessToken(std::make_shared<AuthedSend>(std::move(send)), false);
}

void CloudAccountClient::withAccessToken(std::shared_ptr<AuthedSend> send, bool resent) {
    QPointer<CloudAccountClient> self(this);
    ensureAccessToken([self, send, resent](bool ok, const QString& token) {
        if (!self) return;
        const quint64 epoch = self->sessionEpoch_;
        const RefusedFunction refused = [self, send, resent, epoch, token] {
            if (!self) return false;
            if (!resent && epoch == self->sessionEpoch_ && self->isLoggedIn()) {
                if (!self->accessToken_.isEmpty() && self->accessToken_ != token) {
                    self->withAccessToken(send, true);
                    return true;
                }
                // The refusal overtook the answer of a refresh of this client that the service
                // took first: that answer brings the pair in place of the refused token.
                if (self->refreshesRunning_ > 0) {
                    self->afterRefresh_.push_back([self, send, epoch, token] {
                        if (!self) return;
                        // Signed out or over to another account while it waited: the request
                        // belongs to the session that ended, and never goes out for another.
                        if (epoch != self->sessionEpoch_) {
                            (*send)(false, self->endedSessionText(), [] { return false; });
                            return;
                        }
                        // The refresh brought no new pair (its answer was lost on the way, or
                        // it failed): the token the service refused is spent, so the request
                        // goes with a fresh refresh's instead, which the service answers with
                        // the pair it handed out, or refuses if the session has ended.
                        if (self->accessToken_ == token) self->accessTokenExpiresAtMs_ = 0;
                        self->withAccessToken(send, true);
                    });
                    return true;
                }
            }
            self->clearSessionRefusedIn(epoch);
            return false;
        };
        (*send)(ok, token, refused);
    });
}

// ---- Requests ----------------------------------------------------------------------------------

QNetworkRequest CloudAccountClient::jsonRequest(const QString& path, int transferTimeoutMs) const {
    QNetworkRequest request(QUrl(baseUrl_ + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (transferTimeoutMs > 0) request.setTransferTimeout(transferTimeoutMs);
    return request;
}

// Adds the bearer token and the device hash, but unlike jsonRequest sets no content type.
QNetworkRequest CloudAccountClient::authedRequest(const QString& path, const QString& token,
                                                  int transferTimeoutMs) const {
    QNetworkRequest request(QUrl(baseUrl_ + path));
    request.setRawHeader("Authorization", QByteArray("Bearer ") + token.toUtf8());
    request.setRawHeader("X-TESK-Device-Hash", cachedDeviceHash_.toUtf8());
    if (transferTimeoutMs > 0) request.setTransferTimeout(transferTimeoutMs);
    return request;
}

// ---- Shared helpers ----------------------------------------------------------------------------

QString deviceHash() {
    QByteArray source = QSysInfo::machineUniqueId();
    // Used only when the system reports no machine id. This substitute changes when the computer
    // is renamed or its system name changes, and the hash changes with it.
    if (source.isEmpty())
        source = QSysInfo::machineHostName().toUtf8() + '|' + QSysInfo::prettyProductName().toUtf8();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(source);
    hash.addData(QByteArrayLiteral(TESK_DEVICE_HASH_TAG));
    return QString::fromLatin1(hash.result().toHex());
}

// Positive east of Greenwich: UTC+8 gives 480, and UTC-3:30 gives -210.
int utcOffsetMinutes() {
    return QDateTime::currentDateTime().offsetFromUtc() / 60;
}

// Prefers the service's own message and uses the fallback if the body is no JSON object or the
// message is blank. The code is written only when an object was parsed, so callers should
// initialise it.
QString serverErrorText(const QByteArray& body, const QString& fallback, QString* code) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return fallback;
    const QJsonObject o = doc.object();
    if (code) *code = o.value(QStringLiteral("code")).toString();
    const QString message = o.value(QStringLiteral("message")).toString().trimmed();
    return message.isEmpty() ? fallback : message;
}

QString base64UrlNoPad(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Eight rounds of four bytes give 32 random bytes from the system's generator, which encode to 43
// characters, the shortest verifier PKCE accepts.
QString makeCodeVerifier() {
    QByteArray bytes;
    bytes.reserve(32);
    for (int i = 0; i < 8; ++i) {
        const quint32 n = QRandomGenerator64::system()->generate();
        for (int b = 0; b < 4; ++b)
            bytes.append(static_cast<char>((n >> (8 * b)) & 0xff));
    }
    return base64UrlNoPad(bytes);
}

// Hashes the verifier's text, not the bytes it was encoded from, as PKCE's S256 method requires.
QString makeCodeChallenge(const QString& verifier) {
    return base64UrlNoPad(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QJsonObject parseJsonLenient(const QString& input) {
    QString text = input.trimmed();
    if (text.isEmpty()) return {};
    // The whole first line goes, including a language name after the fence. If there is no line
    // break, the opening fence stays and the brace search below deals with it.
    if (text.startsWith(QStringLiteral("```"))) {
        const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
        if (lineFeed >= 0) text = text.mid(lineFeed + 1);
        if (text.endsWith(QStringLiteral("```"))) text.chop(3);
        text = text.trimmed();
    }
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) return doc.object();
    // Second attempt: the span from the first opening to the last closing brace, which drops prose
    // around the object. An array such as [{"a":1}] also yields its object this way, but two
    // separate objects do not parse.
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    const qsizetype close = text.lastIndexOf(QLatin1Char('}'));
    if (open >= 0 && close > open) {
        doc = QJsonDocument::fromJson(text.mid(open, close - open + 1).toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) return doc.object();
    }
    // Failure gives an empty object, which callers cannot tell from a valid "{}".
    return {};
}

} // namespace tesk::desktop
