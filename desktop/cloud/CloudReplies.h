#pragma once
// Internal helpers of the cloud client's request handlers: what every finished reply is read
// into, and the reading rules for the service's JSON keys.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkReply>
#include <QString>

#include <cmath>
#include <limits>

namespace tesk::desktop {

inline const QString kClientId = QStringLiteral("tesk-desktop");
inline const QString kSignInFirst = QStringLiteral("请先微信扫码登录岚舟账号");
// The answer to a request whose session ended while it ran, when another account has signed in
// since: that account is signed in, so asking for a login would send the designer astray.
inline const QString kAccountSwitched = QStringLiteral("已切换为另一个岚舟账号，本次请求未完成，请重试");

inline QByteArray compactJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A finished reply, read whole; the reply itself is deleted later by the event loop. The
// network layer's own error string is not kept: the designer is told networkErrorText.
struct ReplyData {
    int httpStatus = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QString contentType;
};

inline ReplyData takeReply(QNetworkReply* reply) {
    ReplyData r;
    r.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->error();
    r.body = reply->readAll();
    r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    reply->deleteLater();
    return r;
}

// How a request reports a token step that failed. Only a failure that left no login behind is
// "NOT_LOGGED_IN" with 401 and sends the designer to the QR login; a refresh that never reached
// the service (or came back without a token) keeps the login, so its caller reports a failed
// transfer with the refresh's own Chinese text and the next request tries again.
struct TokenStepFailure {
    int httpStatus = 401;
    QString code = QStringLiteral("NOT_LOGGED_IN");
};

inline TokenStepFailure tokenStepFailure(bool stillSignedIn) {
    if (stillSignedIn) return {0, QString()};
    return {};
}

// The error kinds that a transfer time-out and an abort end a request with.
inline bool isTimeoutOrCancel(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError;
}

// An integer key: a whole number within int range, else the default.
inline int jsonInt(const QJsonObject& o, const QString& key, int fallback) {
    const QJsonValue v = o.value(key);
    if (!v.isDouble()) return fallback;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(d);
}

inline double jsonNumber(const QJsonObject& o, const QString& key, double fallback) {
    const QJsonValue v = o.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

inline bool jsonBool(const QJsonObject& o, const QString& key, bool fallback) {
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

inline QString jsonString(const QJsonObject& o, const QString& key, const QString& fallback = {}) {
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : fallback;
}

} // namespace tesk::desktop
