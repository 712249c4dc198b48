#pragma once
// Secrets of the service: random tokens, their stored hashes, the PKCE check and the small
// sealing used to hand a just-rotated token pair out again during the refresh grace.

#include <QByteArray>
#include <QString>

namespace tesk::cloud {

// A fresh random token: `prefix` followed by 32 bytes (256 bits) from the system's random
// source in URL-safe Base64 without padding, so it stays within [A-Za-z0-9._-].
QString randomToken(const QString& prefix);

// What the store keeps instead of a token: SHA-256 of its UTF-8 bytes as lower-case hex.
QString tokenHash(const QString& token);

QString base64UrlNoPad(const QByteArray& bytes);

// RFC 7636, method S256: base64url(SHA-256(verifier)) == challenge. Verifiers outside
// 43..128 characters of the unreserved alphabet never match.
bool pkceMatches(const QString& verifier, const QString& challenge);
bool looksLikeChallenge(const QString& challenge);

// Seals `plain` with a key derived from `secret` (HMAC-SHA256 keystream and a tag); open()
// returns an empty array when the secret is wrong or the blob was changed.
QByteArray seal(const QString& secret, const QByteArray& plain);
QByteArray open(const QString& secret, const QByteArray& sealed);

// Comparison that takes the same time whatever the bytes.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace tesk::cloud
