#pragma once
// Reading the one-shot model reply: one JSON object that is a text answer, an ask card or a
// script. Every text is read as a JSON string and trimmed; a key that is missing or of another
// JSON type reads as its default. Pure.

#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

struct OneShotReply {
    QString mode;  // lower case; "chat" when missing
    QString title; // "AI 助手" only when the key is missing or not text
    QString reply;
    QString changeSummary;
    QString code;
    QVariantMap params;
    QVariantList paramsSchema;
    bool undoPrevious = false; // read on the first attempt only
    bool promptParamsOnClick = false;
    unsigned timeoutMs = 5000; // within 1000..15000
};

OneShotReply readOneShotReply(const QJsonObject& json, int attempt);

// The ask card of an "ask" reply, with meta = tokenMeta.
QVariantMap buildOneShotAskCard(const QJsonObject& json, const QString& tokenMeta);

// The code names a call the sandbox forbids (whole words: eval, Function, require, BridgeTalk,
// ExternalObject, Socket, XMLHttpRequest, fetch).
bool scriptUsesForbiddenCall(const QString& code);

// The cloud cut the answer short (its code or message says so).
bool isTruncatedFailure(const QString& code, const QString& message);

} // namespace tesk::desktop
