// WeChat QR login (start, poll, cancel and the confirmation page a phone opens), token
// refresh with rotation and grace, logout and the web hand-off.
#include "Crypto.h"
#include "QrImage.h"
#include "Service.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

#include <cstdio>

namespace tesk::cloud {

namespace {

const QString kClientId = QStringLiteral("tesk-desktop");

QString htmlEscape(const QString& s) {
    return s.toHtmlEscaped();
}

QString page(const QString& title, const QString& body) {
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%1</title><style>body{font-family:sans-serif;max-width:28em;margin:3em auto;"
               "padding:0 1em;color:#1f2937}button{font-size:1.1em;padding:.6em 2.4em;border:0;"
               "border-radius:6px;background:#07c160;color:#fff}input{font-size:1em;padding:.4em;"
               "width:100%%;box-sizing:border-box;margin:.3em 0 1em}</style></head><body>%2</body></html>")
        .arg(htmlEscape(title), body);
}

QJsonObject userJson(const User& u) {
    return QJsonObject{{"id", u.id}, {"displayName", u.displayName}, {"avatarUrl", u.avatarUrl}};
}

QString newInviteCode() {
    // Eight characters without look-alikes (0/O, 1/I).
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const QByteArray raw = QUuid::createUuid().toRfc4122();
    QString code;
    for (int i = 0; i < 8; ++i)
        code += QChar(alphabet[static_cast<unsigned char>(raw[i]) % 32]);
    return code;
}

} // namespace

bool Service::checkClient(Call& c) {
    if (c.body.value("client_id").toString() == kClientId) return true;
    replyFailure(c.responder, 400, "INVALID_CLIENT",
                 QStringLiteral("未知的客户端，请使用岚舟胶囊桌面端登录"));
    return false;
}

void Service::wechatStart(Call& c) {
    if (!checkClient(c)) return;
    if (!options_.loginClosedMessage.isEmpty()) {
        replyFailure(c.responder, 503, "LOGIN_CLOSED", options_.loginClosedMessage);
        return;
    }
    if (c.body.value("code_challenge_method").toString() != "S256") {
        replyFailure(c.responder, 400, "PKCE_METHOD_UNSUPPORTED",
                     QStringLiteral("登录校验方式不受支持（需要 S256）"));
        return;
    }
    const QString challenge = c.body.value("code_challenge").toString();
    if (!looksLikeChallenge(challenge)) {
        replyFailure(c.responder, 400, "INVALID_CODE_CHALLENGE", QStringLiteral("登录校验参数格式不正确"));
        return;
    }
    const QString pollToken = randomToken("pt.");
    const QString confirmToken = randomToken("");
    LoginAttempt a;
    a.id = QUuid::createUuid().toString(QUuid::Id128);
    a.pollHash = tokenHash(pollToken);
    a.confirmHash = tokenHash(confirmToken);
    a.challenge = challenge;
    a.status = "pending";
    a.expiresAtMs = nowMs() + qint64(options_.qrTtlSeconds) * 1000;
    if (!store_->createAttempt(a)) {
        replyFailure(c.responder, 500, "STORE_ERROR", QStringLiteral("服务暂时不可用，请稍后重试"));
        return;
    }
    const QString confirmUrl = baseUrl() + "/wechat/confirm/" + confirmToken;
    if (options_.announceLogins) {
        std::printf("tesk-cloud login pending: %s\n", confirmUrl.toUtf8().constData());
        std::fflush(stdout);
    }
    replyJson(c.responder, QJsonObject{{"success", true},
                                       {"pollToken", pollToken},
                                       {"qrImage", qrDataUrl(confirmUrl)},
                                       {"interval", options_.qrIntervalSeconds},
                                       {"expiresIn", options_.qrTtlSeconds}});
}

void Service::wechatPoll(Call& c) {
    if (!checkClient(c)) return;
    const auto a = store_->attemptByPoll(tokenHash(c.body.value("poll_token").toString()));
    if (!a || a->expiresAtMs < nowMs()) {
        replyJson(c.responder, QJsonObject{{"success", true}, {"status", "expired"}});
        return;
    }
    if (!pkceMatches(c.body.value("code_verifier").toString(), a->challenge)) {
        replyFailure(c.responder, 400, "PKCE_MISMATCH", QStringLiteral("登录校验失败，请重新扫码"));
        return;
    }
    if (a->status != "approved") {
        replyJson(c.responder, QJsonObject{{"success", true}, {"status", a->status}});
        return;
    }
    const auto user = store_->userById(a->userId);
    // Deleting is the claim: of two polls racing for one approval only one gets the tokens.
    if (!user || !store_->deleteAttempt(a->id)) {
        replyJson(c.responder, QJsonObject{{"success", true}, {"status", "expired"}});
        return;
    }
    QJsonObject reply = issueSession(*user, {});
    if (reply.isEmpty()) {
        replyFailure(c.responder, 500, "STORE_ERROR", QStringLiteral("服务暂时不可用，请稍后重试"));
        return;
    }
    reply["success"] = true;
    reply["status"] = "ok";
    if (options_.numericLoginId) { // an answer this service never gives on its own, for client tests
        QJsonObject user = reply.value("user").toObject();
        user["id"] = 42;
        reply["user"] = user;
    }
    replyJson(c.responder, reply);
}

void Service::wechatCancel(Call& c) {
    if (!checkClient(c)) return;
    const auto a = store_->attemptByPoll(tokenHash(c.body.value("poll_token").toString()));
    if (a && pkceMatches(c.body.value("code_verifier").toString(), a->challenge))
        store_->deleteAttempt(a->id);
    replyJson(c.responder, QJsonObject{{"success", true}});
}

void Service::wechatConfirm(Call& c) {
    const QString token = c.path.mid(QStringLiteral("/wechat/confirm/").size());
    const auto a = token.isEmpty() ? std::nullopt : store_->attemptByConfirm(tokenHash(token));
    if (!a || a->expiresAtMs < nowMs()) {
        replyHtml(
            c.responder,
            page("二维码已过期", "<h2>二维码已过期</h2><p>请在电脑上的岚舟胶囊中刷新二维码后重新扫码。</p>"),
            404);
        return;
    }
    if (c.request.method() == QHttpServerRequest::Method::Get) {
        if (a->status == "pending") store_->advanceAttempt(a->id, "pending", "scanned", {});
        if (a->status == "approved") {
            replyHtml(c.responder,
                      page("已确认登录", "<h2>已确认登录</h2><p>请回到电脑上继续使用岚舟胶囊。</p>"));
            return;
        }
        replyHtml(
            c.responder,
            page("确认登录岚舟胶囊",
                 "<h2>确认登录岚舟胶囊</h2><p>电脑上的岚舟胶囊桌面端正在请求登录你的账号。</p>"
                 "<form method=\"post\"><label>微信号<input name=\"account\" value=\"designer\"></label>"
                 "<label>昵称<input name=\"name\" value=\"岚舟设计师\"></label>"
                 "<button type=\"submit\">确认登录</button></form>"));
        return;
    }
    // POST: the confirm button. The form names the WeChat identity; each identity is one account.
    const QUrlQuery form(QString::fromUtf8(c.request.body()).replace('+', ' '));
    QString account = form.queryItemValue("account", QUrl::FullyDecoded).trimmed();
    QString name = form.queryItemValue("name", QUrl::FullyDecoded).trimmed();
    static const QRegularExpression accountChars(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    if (account.isEmpty()) account = "designer";
    if (!accountChars.match(account).hasMatch()) {
        replyHtml(
            c.responder,
            page("无法登录", "<h2>微信号格式不正确</h2><p>只能使用字母、数字、下划线、点和短横线。</p>"),
            400);
        return;
    }
    if (name.isEmpty()) name = QStringLiteral("岚舟设计师");
    name = name.left(32);
    auto user = store_->userByWechat("wx:" + account);
    if (!user) {
        User u;
        u.id = "u_" + QUuid::createUuid().toString(QUuid::Id128).left(20);
        u.wechatId = "wx:" + account;
        u.displayName = name;
        u.createdAtMs = nowMs();
        bool created = false;
        for (int attempt = 0; attempt < 5 && !created; ++attempt) {
            u.inviteCode = newInviteCode();
            created = store_->createUser(u);
        }
        user = created ? std::optional<User>(u) : store_->userByWechat("wx:" + account);
    }
    if (!user) {
        replyHtml(c.responder, page("无法登录", "<h2>服务暂时不可用</h2><p>请稍后重试。</p>"), 500);
        return;
    }
    const bool approved = store_->advanceAttempt(a->id, "scanned", "approved", user->id) ||
                          store_->advanceAttempt(a->id, "pending", "approved", user->id);
    if (!approved && a->status != "approved") {
        replyHtml(c.responder, page("二维码已过期", "<h2>二维码已过期</h2><p>请在电脑上刷新二维码。</p>"),
                  409);
        return;
    }
    replyHtml(c.responder, page("已确认登录", "<h2>已确认登录</h2><p>请回到电脑上继续使用岚舟胶囊。</p>"));
}

QJsonObject Service::issueSession(const User& user, const QString& deviceHash) {
    const QString access = randomToken("at.");
    const QString refreshToken = randomToken("rt.");
    Session s;
    s.id = QUuid::createUuid().toString(QUuid::Id128);
    s.userId = user.id;
    s.accessHash = tokenHash(access);
    s.accessExpiresAtMs = nowMs() + qint64(options_.accessTtlSeconds) * 1000;
    s.refreshHash = tokenHash(refreshToken);
    s.refreshExpiresAtMs = nowMs() + qint64(options_.refreshTtlDays) * 86400 * 1000;
    s.deviceHash = deviceHash;
    if (!store_->createSession(s)) return {};
    return QJsonObject{{"accessToken", access},
                       {"expiresIn", options_.accessTtlSeconds},
                       {"refreshToken", refreshToken},
                       {"user", userJson(user)}};
}

void Service::refresh(Call& c) {
    if (!checkClient(c)) return;
    // Answers this service never gives on its own, so a client's handling of them can be tested.
    if (options_.refreshAnswer == QLatin1String("forbidden"))
        return replyFailure(c.responder, 403, QStringLiteral("REFRESH_FORBIDDEN"),
                            QStringLiteral("此设备的登录已被停用，请重新微信扫码"));
    if (options_.refreshAnswer == QLatin1String("no-token"))
        return replyJson(c.responder,
                         QJsonObject{{"success", true}, {"expiresIn", options_.accessTtlSeconds}});
    const QString token = c.body.value("refresh_token").toString();
    auto expired = [&](const QString& code = QStringLiteral("REFRESH_INVALID")) {
        replyFailure(c.responder, 401, code, QStringLiteral("登录已过期，请重新微信扫码"));
    };
    if (token.isEmpty()) return expired();
    const QString hash = tokenHash(token);
    auto s = store_->sessionByRefresh(hash);
    const qint64 now = nowMs();
    if (!s || s->revoked || s->refreshExpiresAtMs < now) return expired();
    if (s->refreshHash != hash && s->previousRefreshHash != hash) {
        // The refresh token of a pair replaced as lost: its answer did arrive, so the token that
        // got the replacement is held by someone else as well. Both copies end here.
        store_->revokeSession(s->id);
        return expired("REFRESH_REUSED");
    }
    const auto user = store_->userById(s->userId);
    if (!user) return expired();
    const auto answeredUser = [&] {
        QJsonObject u = userJson(*user);
        if (options_.refreshAnswer == QLatin1String("numeric-id")) u["id"] = 42;
        return u;
    };

    // Hands out a new pair in place of the one whose refresh token hashes to `replacedHash`; the
    // presented token stays valid for the grace and answers with that pair.
    const auto rotate = [&](const QString& replacedHash, bool onlyWhileUnused) {
        const QString access = randomToken("at.");
        const QString next = randomToken("rt.");
        Session updated = *s;
        updated.accessHash = tokenHash(access);
        updated.accessExpiresAtMs = now + qint64(options_.accessTtlSeconds) * 1000;
        updated.refreshHash = tokenHash(next);
        updated.refreshExpiresAtMs = now + qint64(options_.refreshTtlDays) * 86400 * 1000;
        updated.previousRefreshHash = hash;
        updated.rotatedAtMs = now;
        updated.graceSealed = QString::fromLatin1(seal(token, (access + '\n' + next).toUtf8()).toBase64());
        updated.pairUsed = false;
        if (onlyWhileUnused) {
            updated.displacedRefreshHash = replacedHash;
            updated.displacedAccessHash = s->accessHash;
        }
        if (!store_->rotateSession(updated, replacedHash, onlyWhileUnused)) return false;
        replyJson(c.responder, QJsonObject{{"success", true},
                                           {"accessToken", access},
                                           {"expiresIn", options_.accessTtlSeconds},
                                           {"refreshToken", next},
                                           {"user", answeredUser()}});
        return true;
    };
    const auto withinGrace = [&] {
        // Half-open, so that a grace of 0 means none at all, however fast the reuse.
        return now - s->rotatedAtMs < qint64(options_.refreshGraceSeconds) * 1000;
    };

    if (s->refreshHash == hash) {
        if (rotate(hash, false)) return;
        // Another refresh of the same token won the race: answer as its twin below.
        s = store_->sessionByRefresh(hash);
        if (!s || s->revoked) return expired();
    }
    if (s->previousRefreshHash != hash) return expired();
    if (!withinGrace()) {
        // A replaced token coming back after the grace means it leaked: end the session. Unless
        // the pair that replaced it was never used: then its answer never reached the client
        // (lost on the way), which still holds only this token and gets a new pair instead. The
        // replacement holds only while that pair stays unused, so a first use racing it makes
        // this a leak after all. Only one pair is ever replaced as lost: a second replacement
        // would forget the token displaced by the first, whose holder would then be refused as
        // unknown while the session lives on with whoever keeps bringing the replaced token back.
        bool twin = false;
        if (!s->pairUsed && s->displacedRefreshHash.isEmpty()) {
            if (rotate(s->refreshHash, true)) return;
            s = store_->sessionByRefresh(hash);
            if (!s || s->revoked || s->previousRefreshHash != hash) return expired();
            // Another lost answer's refresh of this token won the race: answer as its twin.
            twin = !s->pairUsed && withinGrace();
        }
        if (!twin) {
            store_->revokeSession(s->id);
            return expired("REFRESH_REUSED");
        }
    }
    const QByteArray pair = open(token, QByteArray::fromBase64(s->graceSealed.toLatin1()));
    const QList<QByteArray> parts = pair.split('\n');
    if (parts.size() != 2) return expired();
    replyJson(c.responder,
              QJsonObject{{"success", true},
                          {"accessToken", QString::fromUtf8(parts[0])},
                          {"expiresIn", int(std::max<qint64>(60, (s->accessExpiresAtMs - now) / 1000))},
                          {"refreshToken", QString::fromUtf8(parts[1])},
                          {"user", answeredUser()}});
}

void Service::logout(Call& c) {
    if (!checkClient(c)) return;
    const QString token = c.body.value("refresh_token").toString();
    if (!token.isEmpty())
        if (const auto s = store_->sessionByRefresh(tokenHash(token))) store_->revokeSession(s->id);
    replyJson(c.responder, QJsonObject{{"success", true}});
}

void Service::webHandoff(Call& c) {
    if (!checkClient(c)) return;
    const QString target = c.body.value("target").toString();
    // Only paths of this site: no scheme, no "//host", no backslashes.
    if (!target.startsWith('/') || target.startsWith("//") || target.contains('\\') || target.size() > 512 ||
        target.contains('\n') || target.contains('\r')) {
        replyFailure(c.responder, 400, "INVALID_TARGET", QStringLiteral("无效的页面地址"));
        return;
    }
    const QString code = randomToken("wh.");
    if (!store_->createHandoff(tokenHash(code), c.user.id, target, nowMs() + 60000)) {
        replyFailure(c.responder, 500, "STORE_ERROR", QStringLiteral("服务暂时不可用，请稍后重试"));
        return;
    }
    replyJson(c.responder, QJsonObject{{"success", true}, {"url", baseUrl() + "/web/handoff?code=" + code}});
}

} // namespace tesk::cloud
