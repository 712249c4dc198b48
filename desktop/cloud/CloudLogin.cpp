// The WeChat QR login (carried out by the service; bound to this client by a PKCE pair), the
// logout and the web hand-off that turns a page of the web site into a signed-in URL.

#include "cloud/CloudAccountClient.h"

#include "cloud/CloudReplies.h"
#include "platform/NetworkErrorText.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tesk::desktop {

void CloudAccountClient::startWechatLogin() {
    cancelWechatLogin();
    codeVerifier_ = makeCodeVerifier();
    const QString challenge = makeCodeChallenge(codeVerifier_);
    qrActive_ = true;
    qrImage_.clear();
    qrStatus_ = QStringLiteral("正在获取微信登录二维码...");
    emit qrStateChanged();

    const QJsonObject body{{QStringLiteral("client_id"), kClientId},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                           {QStringLiteral("code_challenge"), challenge}};
    QNetworkReply* reply = networkManager_.post(
        jsonRequest(QStringLiteral("/api/platform/desktop/wechat/start"), 15000), compactJson(body));
    const quint64 attempt = qrAttempt_;
    const QString verifier = codeVerifier_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, attempt, verifier] {
        const ReplyData r = takeReply(reply);
        if (attempt != qrAttempt_ || !qrActive_) {
            // The attempt was closed or refreshed before its code arrived: the service still
            // holds that code open, so abandon it now that its token is known.
            if (r.error == QNetworkReply::NoError)
                postQrCancel(QJsonDocument::fromJson(r.body)
                                 .object()
                                 .value(QStringLiteral("pollToken"))
                                 .toString()
                                 .trimmed(),
                             verifier);
            return;
        }
        if (r.error != QNetworkReply::NoError) {
            qrActive_ = false;
            qrStatus_ = serverErrorText(r.body, QStringLiteral("获取微信二维码失败：") +
                                                    networkErrorText(r.error, r.httpStatus));
            emit qrStateChanged();
            emit loginError(qrStatus_);
            return;
        }
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        pollToken_ = o.value(QStringLiteral("pollToken")).toString().trimmed();
        qrImage_ = o.value(QStringLiteral("qrImage")).toString().trimmed();
        int interval = jsonInt(o, QStringLiteral("interval"), 2);
        if (!pollToken_.isEmpty() && !qrImage_.isEmpty()) {
            qrStatus_ = QStringLiteral("请使用微信扫一扫登录岚舟账号");
            emit qrStateChanged();
            interval = std::clamp(interval, 1, 5);
            pollTimer_.setInterval(interval * 1000);
            pollTimer_.start();
            return;
        }
        qrActive_ = false;
        qrStatus_ = QStringLiteral("服务端未返回有效二维码，请稍后重试");
        emit qrStateChanged();
        emit loginError(qrStatus_);
    });
}

void CloudAccountClient::cancelWechatLogin() {
    ++qrAttempt_;
    pollTimer_.stop();
    const QString token = pollToken_;
    const QString verifier = codeVerifier_;
    const bool wasActive = qrActive_;
    qrActive_ = false;
    qrImage_.clear();
    qrStatus_.clear();
    pollToken_.clear();
    codeVerifier_.clear();
    pollInFlight_ = false;
    if (wasActive) emit qrStateChanged();
    postQrCancel(token, verifier);
}

void CloudAccountClient::postQrCancel(const QString& pollToken, const QString& verifier) {
    if (pollToken.isEmpty() || verifier.isEmpty()) return;
    const QJsonObject body{{QStringLiteral("client_id"), kClientId},
                           {QStringLiteral("poll_token"), pollToken},
                           {QStringLiteral("code_verifier"), verifier}};
    QNetworkReply* reply = networkManager_.post(
        jsonRequest(QStringLiteral("/api/platform/desktop/wechat/cancel"), 0), compactJson(body));
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void CloudAccountClient::pollWechatLogin() {
    if (!qrActive_ || pollInFlight_ || pollToken_.isEmpty()) return;
    pollInFlight_ = true;
    const QJsonObject body{{QStringLiteral("client_id"), kClientId},
                           {QStringLiteral("poll_token"), pollToken_},
                           {QStringLiteral("code_verifier"), codeVerifier_}};
    QNetworkReply* reply = networkManager_.post(
        jsonRequest(QStringLiteral("/api/platform/desktop/wechat/poll"), 12000), compactJson(body));
    const quint64 attempt = qrAttempt_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, attempt] {
        const ReplyData r = takeReply(reply);
        // A poll of an attempt since cancelled or replaced says nothing about the current one.
        if (attempt != qrAttempt_) return;
        pollInFlight_ = false;
        if (!qrActive_ || r.error != QNetworkReply::NoError) return;
        // A page answered in the service's place (a hotel network's sign-in page) says nothing
        // of the attempt: read as an empty status it would end a code the designer may just have
        // confirmed as expired. Like a failed poll, the next tick asks again.
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        if (!doc.isObject()) return;
        const QJsonObject o = doc.object();
        const QString status = o.value(QStringLiteral("status")).toString();
        if (status == QStringLiteral("pending")) return;
        if (status == QStringLiteral("scanned")) {
            qrStatus_ = QStringLiteral("已扫码，请在手机微信中点击确认登录");
            emit qrStateChanged();
            return;
        }
        pollTimer_.stop();
        qrActive_ = false;
        qrImage_.clear();
        pollToken_.clear();
        if (status == QStringLiteral("ok")) {
            codeVerifier_.clear();
            qrStatus_ = QStringLiteral("登录成功");
            // Signing in while another login is still held replaces it: that session ends here
            // as a logout ends it, so none of its tokens, account figures or late replies carry
            // over into the new one.
            if (!refreshToken_.isEmpty() || !userId_.isEmpty()) logout();
            applyTokenResponse(o);
            // A reply without a usable user id (or token) leaves no login behind; saying
            // "success" then would leave the designer signed out without knowing why.
            if (!isLoggedIn()) {
                qrStatus_ = QStringLiteral("登录失败：服务端返回的账号信息无效，请点击刷新重新扫码");
                // The reply's tokens were stored already: the refused login keeps none of them,
                // in memory or in the session file, and its session is ended on the service too.
                logout();
                emit qrStateChanged();
                emit loginError(qrStatus_);
                return;
            }
            emit qrStateChanged();
            QPointer<CloudAccountClient> self(this);
            fetchProfile([self](bool ok, const QString& notice) {
                if (self) emit self->loginSucceeded(ok ? notice : QStringLiteral("微信登录成功"));
            });
            return;
        }
        qrStatus_ = QStringLiteral("二维码已过期，请点击刷新重新扫码");
        emit qrStateChanged();
    });
}

void CloudAccountClient::logout() {
    const QString token = refreshToken_;
    clearSession();
    if (token.isEmpty()) return;
    const QJsonObject body{{QStringLiteral("client_id"), kClientId},
                           {QStringLiteral("refresh_token"), token}};
    QNetworkReply* reply = networkManager_.post(
        jsonRequest(QStringLiteral("/api/platform/desktop/logout"), 0), compactJson(body));
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void CloudAccountClient::createWebHandoffUrl(const QString& target,
                                             std::function<void(const QString&)> done) {
    if (!done) return;
    const QString path = target.startsWith(QLatin1Char('/')) ? target : QStringLiteral("/") + target;
    const QString plainUrl = baseUrl_ + path;
    if (!isLoggedIn()) {
        done(plainUrl);
        return;
    }
    QPointer<CloudAccountClient> self(this);
    withAccessToken([self, path, plainUrl, done](bool ok, const QString& token,
                                                 const RefusedFunction& refused) {
        if (!self) return;
        if (!ok) {
            done(plainUrl);
            return;
        }
        QNetworkRequest request =
            self->jsonRequest(QStringLiteral("/api/platform/desktop/web-handoff"), 5000);
        request.setRawHeader("Authorization", QByteArray("Bearer ") + token.toUtf8());
        const QJsonObject body{{QStringLiteral("client_id"), kClientId}, {QStringLiteral("target"), path}};
        QNetworkReply* reply = self->networkManager_.post(request, compactJson(body));
        connect(reply, &QNetworkReply::finished, self, [self, reply, plainUrl, refused, done] {
            const ReplyData r = takeReply(reply);
            if (r.error != QNetworkReply::NoError) {
                if (r.httpStatus == 401 && refused()) return;
                qWarning().noquote()
                    << "[CloudAccountClient] web-handoff failed, falling back to plain URL. status="
                    << r.httpStatus;
                done(plainUrl);
                return;
            }
            const QString url =
                QJsonDocument::fromJson(r.body).object().value(QStringLiteral("url")).toString().trimmed();
            if (url.startsWith(QStringLiteral("https://")) || url.startsWith(QStringLiteral("http://")))
                done(url);
            else
                done(plainUrl);
        });
    });
}

} // namespace tesk::desktop
