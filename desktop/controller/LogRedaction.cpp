#include "controller/LogRedaction.h"

#include <QRegularExpression>

namespace tesk::desktop {

namespace {
// The JSON members that hold a secret of the cloud login: the tokens, the QR login's poll token
// and PKCE verifier, and API keys.
const QString kSecretKeys = QStringLiteral(
    "refreshToken|accessToken|refresh_token|access_token|pollToken|poll_token|codeVerifier|code_verifier|"
    "apiKey|api_key");
} // namespace

QString redactLogText(const QString& text) {
    // The whole token as HTTP defines it (RFC 6750 b64token), so a token in standard Base64 does
    // not keep its tail after a "+", "/" or "=".
    static const QRegularExpression bearer(QStringLiteral("Bearer\\s+[A-Za-z0-9._~+/-]+=*"));
    static const QRegularExpression member(QStringLiteral("\"(") + kSecretKeys +
                                           QStringLiteral(")\"\\s*:\\s*\"[^\"]*\""));
    // The same member inside a logged JSON string, where its quotes are escaped; without this a
    // request body quoted in a log line would keep its token.
    static const QRegularExpression escapedMember(QStringLiteral("\\\\\"(") + kSecretKeys +
                                                  QStringLiteral(")\\\\\"\\s*:\\s*\\\\\"[^\"\\\\]*\\\\\""));
    QString out = text;
    out.replace(bearer, QStringLiteral("Bearer [REDACTED]"));
    out.replace(member, QStringLiteral("\"\\1\":\"[REDACTED]\""));
    out.replace(escapedMember, QStringLiteral("\\\"\\1\\\":\\\"[REDACTED]\\\""));
    return out;
}

QString withCrLfLineEnds(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return out;
}

} // namespace tesk::desktop
