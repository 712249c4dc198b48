/*
 * Makes random tokens and their hashes, checks PKCE verifiers, and seals short byte strings under
 * a secret. seal() and open() mirror each other: both derive a cipher key and a tag key from the
 * secret, and both XOR the data with a keystream of HMAC blocks. A sealed blob is laid out as 16
 * bytes of nonce, 32 of tag, then the body. open() checks the tag before it decrypts, using the
 * same constant-time comparison as the PKCE check.
 */
#include "Crypto.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace tesk::cloud {

namespace {

QByteArray randomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    // Each draw yields 4 bytes, lowest first. The inner bound cuts the last draw short when `n` is
    // no multiple of 4: for 6 bytes the second draw gives two.
    for (int i = 0; i < n; i += 4) {
        const quint32 v = gen->generate();
        for (int k = 0; k < 4 && i + k < n; ++k)
            out[i + k] = static_cast<char>((v >> (8 * k)) & 0xff);
    }
    return out;
}

// Qt takes the message before the key, the reverse of this helper's order.
QByteArray hmac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// Each block is the HMAC of nonce and counter, 32 bytes long, so 40 bytes take two blocks and are
// cut to length. The same key and nonce always give the same stream, which is what lets open()
// undo seal().
QByteArray keystream(const QByteArray& key, const QByteArray& nonce, int n) {
    QByteArray out;
    for (quint32 counter = 0; out.size() < n; ++counter) {
        QByteArray block = nonce;
        block.append(reinterpret_cast<const char*>(&counter), sizeof counter);
        out.append(hmac(key, block));
    }
    out.truncate(n);
    return out;
}

} // namespace

QString base64UrlNoPad(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomToken(const QString& prefix) {
    return prefix + base64UrlNoPad(randomBytes(32));
}

QString tokenHash(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// True for an empty string, so callers check the length themselves.
static bool unreservedOnly(const QString& s) {
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                        u == '-' || u == '.' || u == '_' || u == '~';
        if (!ok) return false;
    }
    return true;
}

bool looksLikeChallenge(const QString& challenge) {
    // A SHA-256 digest has 256 bits; at 6 bits per character that makes 43 characters without
    // padding.
    return challenge.size() == 43 && unreservedOnly(challenge);
}

bool pkceMatches(const QString& verifier, const QString& challenge) {
    if (verifier.size() < 43 || verifier.size() > 128 || !unreservedOnly(verifier)) return false;
    const QString computed =
        base64UrlNoPad(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    return constantTimeEquals(computed.toLatin1(), challenge.toLatin1());
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    // Differences are gathered over the whole length with no early exit, so the time does not show
    // where the first one lies. Arrays of different length are told apart at once.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray seal(const QString& secret, const QByteArray& plain) {
    // The two labels give independent keys from one secret. open() must use the same labels, and
    // changing either makes existing blobs unreadable.
    const QByteArray key = hmac(secret.toUtf8(), "tesk-cloud seal cipher");
    const QByteArray macKey = hmac(secret.toUtf8(), "tesk-cloud seal tag");
    // A fresh nonce for each call keeps two blobs under one secret from sharing a keystream.
    const QByteArray nonce = randomBytes(16);
    const QByteArray ks = keystream(key, nonce, int(plain.size()));
    QByteArray body(plain.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < plain.size(); ++i)
        body[i] = static_cast<char>(plain[i] ^ ks[i]);
    // The tag covers the nonce as well as the body, so a change to either is noticed.
    const QByteArray tag = hmac(macKey, nonce + body);
    return nonce + tag + body;
}

QByteArray open(const QString& secret, const QByteArray& sealed) {
    // Nonce and tag alone take 16 + 32 = 48 bytes. A blob of exactly that size holds an empty
    // text, which opens to the same empty array as a failure.
    if (sealed.size() < 48) return {};
    const QByteArray key = hmac(secret.toUtf8(), "tesk-cloud seal cipher");
    const QByteArray macKey = hmac(secret.toUtf8(), "tesk-cloud seal tag");
    const QByteArray nonce = sealed.left(16), tag = sealed.mid(16, 32), body = sealed.mid(48);
    if (!constantTimeEquals(hmac(macKey, nonce + body), tag)) return {};
    // XOR with the same stream a second time restores the plain bytes.
    const QByteArray ks = keystream(key, nonce, int(body.size()));
    QByteArray plain(body.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        plain[i] = static_cast<char>(body[i] ^ ks[i]);
    return plain;
}

} // namespace tesk::cloud
