// The general authorised requests other parts of the program use (the shelf sync, the image
// service and its downloads): a token, one request, one answer with a result record.

#include "cloud/CloudAccountClient.h"

#include "cloud/CloudReplies.h"
#include "platform/NetworkErrorText.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tesk::desktop {

namespace {

// Builds the answer for a request that never went out because no token was obtained. The status
// and code depend on whether the client is still logged in at this moment, so call it from inside
// the token callback and not earlier.
SyncApiResponse tokenFailed(const CloudAccountClient& client, const QString& message) {
    const TokenStepFailure failure = tokenStepFailure(client.isLoggedIn());
    SyncApiResponse r;
    r.httpStatus = failure.httpStatus;
    r.code = failure.code;
    r.message = message;
    return r;
}

} // namespace

// The two JSON operations differ only in their time-out and their texts.
struct JsonRequestTexts {
    QString networkFallback;    // HTTP or network failure; empty: decided by the error
    QString notSuccessFallback; // 2xx without success
    // This flag, not an empty networkFallback, makes the reply handler word the failure from the
    // network error; when it is set, networkFallback is overwritten.
    bool imageService = false;
};

// Sends one request and turns its reply into a SyncApiResponse for done. Nothing is returned to
// the caller, since the result arrives later through the event loop.
static void sendAuthedJson(QNetworkAccessManager& manager, QObject* context, const QNetworkRequest& request,
                           const QString& method, const QJsonObject& body, JsonRequestTexts texts,
                           CloudAccountClient::RefusedFunction refused,
                           CloudAccountClient::SyncCallback done) {
    // Only GET, in any letter case, is sent as a GET, and body is then ignored. Every other method
    // string goes out as a POST with the compact JSON.
    QNetworkReply* reply = method.compare(QStringLiteral("GET"), Qt::CaseInsensitive) == 0
                               ? manager.get(request)
                               : manager.post(request, compactJson(body));
    // With context as the receiver, Qt drops this connection when that object is destroyed, so
    // done is not called after that.
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, texts, refused = std::move(refused), done = std::move(done)] {
                         const ReplyData r = takeReply(reply);
                         SyncApiResponse out;
                         out.httpStatus = r.httpStatus;
                         if (r.error != QNetworkReply::NoError) {
                             // Qt reports a 401 as an error, so it is caught here. When refused()
                             // returns true the handler ends without calling done; when false, the
                             // 401 is reported like other failures.
                             if (r.httpStatus == 401 && refused()) return;
                             QString fallback = texts.networkFallback;
                             // The 100-character cut applies to the error text alone, not to the
                             // prefix before it.
                             if (texts.imageService)
                                 fallback = isTimeoutOrCancel(r.error)
                                                ? QStringLiteral("云端生图服务响应超时，请稍后重试")
                                                : QStringLiteral("连接云端生图服务失败：") +
                                                      networkErrorText(r.error, r.httpStatus).left(100);
                             out.message = serverErrorText(r.body, fallback, &out.code);
                             done(out);
                             return;
                         }
                         // A body that is not a JSON object parses to an empty one, so success
                         // reads as false and the answer ends in the failure path below.
                         const QJsonObject o = QJsonDocument::fromJson(r.body).object();
                         if (jsonBool(o, QStringLiteral("success"), false)) {
                             out.ok = true;
                             out.json = o;
                             done(out);
                             return;
                         }
                         // The HTTP status stays as received: a 200 with success false yields
                         // httpStatus 200 without ok being set, so callers must test ok, not the
                         // status.
                         out.code = jsonString(o, QStringLiteral("code"));
                         out.message = jsonString(o, QStringLiteral("message"), texts.notSuccessFallback);
                         done(out);
                     });
}

void CloudAccountClient::postSyncEndpoint(const QString& method, const QString& path, const QJsonObject& body,
                                          SyncCallback done) {
    // The token may arrive after the client is destroyed; the QPointer is null by then, and the
    // callback returns without calling done.
    QPointer<CloudAccountClient> self(this);
    withAccessToken(
        [self, method, path, body, done](bool ok, const QString& token, const RefusedFunction& refused) {
            if (!self) return;
            if (!ok) {
                // When ok is false, the token argument carries the error message instead of a
                // token.
                done(tokenFailed(*self, token));
                return;
            }
            QNetworkRequest request = self->authedRequest(path, token, 25000);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            sendAuthedJson(self->networkManager_, self, request, method, body,
                           {QStringLiteral("云同步请求失败"), QStringLiteral("云同步失败"), false}, refused,
                           done);
        });
}

void CloudAccountClient::requestAuthedJson(const QString& method, const QString& path,
                                           const QJsonObject& body, int timeoutMs, SyncCallback done) {
    QPointer<CloudAccountClient> self(this);
    withAccessToken([self, method, path, body, timeoutMs, done](bool ok, const QString& token,
                                                                const RefusedFunction& refused) {
        if (!self) return;
        if (!ok) {
            done(tokenFailed(*self, token));
            return;
        }
        // Raises short time-outs to five seconds: 1000 becomes 5000, while 60000 stays. Zero and
        // negative values also become 5000.
        QNetworkRequest request = self->authedRequest(path, token, std::max(timeoutMs, 5000));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        sendAuthedJson(self->networkManager_, self, request, method, body,
                       {QString(), QStringLiteral("请求处理失败"), true}, refused, done);
    });
}

void CloudAccountClient::downloadAuthedBinary(const QString& path, int timeoutMs, DownloadCallback done) {
    QPointer<CloudAccountClient> self(this);
    withAccessToken(
        [self, path, timeoutMs, done](bool ok, const QString& token, const RefusedFunction& refused) {
            if (!self) return;
            if (!ok) {
                // No request was sent, so this status comes from the login state, not from a
                // server reply.
                done(false, tokenStepFailure(self->isLoggedIn()).httpStatus, {}, {}, token);
                return;
            }
            QNetworkReply* reply =
                self->networkManager_.get(self->authedRequest(path, token, std::max(timeoutMs, 10000)));
            connect(reply, &QNetworkReply::finished, self, [reply, refused, done] {
                const ReplyData r = takeReply(reply);
                // An empty body counts as a failed download even without a network error, so a 200
                // with no bytes reports false with status 200.
                if (r.error != QNetworkReply::NoError || r.body.isEmpty()) {
                    if (r.httpStatus == 401 && refused()) return;
                    done(false, r.httpStatus, {}, {},
                         serverErrorText(r.body, QStringLiteral("下载生成图片失败")));
                    return;
                }
                // The bytes are passed on unparsed with their content type, so a caller expecting
                // an image has to check the type itself.
                done(true, r.httpStatus, r.body, r.contentType, {});
            });
        });
}

} // namespace tesk::desktop
