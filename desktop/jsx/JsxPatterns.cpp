/*
 * Readies script text for pattern matching in two separate passes: one repairs broken UTF-16 unit
 * for unit, the other writes Unicode escapes as characters and so can shorten the text. The second
 * can produce lone surrogates, so its result goes through the first before it is matched.
 * Positions in the resolved text therefore need not match the source.
 */
#include "jsx/JsxPatterns.h"

namespace tesk::desktop {

QString jsxPatternText(const QString& text) {
    if (text.isValidUtf16()) return text;
    QString out = text;
    QChar* c = out.data();
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A valid pair is stepped over whole; otherwise its low half would be met alone next round
        // and replaced. D83D D83D DE00 becomes FFFD D83D DE00.
        if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c[i].isSurrogate()) {
            c[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
}

namespace {

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The code point of the escape whose 'u' stands at `at`, and the index just past it; -1 when
// the text there is no complete escape (the engine would refuse it, so it names nothing).
char32_t readEscape(const QString& text, qsizetype at, qsizetype* end) {
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    char32_t value = 0;
    if (i < n && text.at(i) == QLatin1Char('{')) {
        ++i;
        qsizetype digits = 0;
        for (; i < n && hexValue(text.at(i)) >= 0; ++i, ++digits) {
            value = value * 16 + char32_t(hexValue(text.at(i)));
            // Checked after each digit, so value cannot wrap however long the digit run is, and
            // leading zeros stay harmless.
            if (value > 0x10FFFF) return char32_t(-1);
        }
        if (digits == 0 || i >= n || text.at(i) != QLatin1Char('}')) return char32_t(-1);
        *end = i + 1;
        return value;
    }
    for (int k = 0; k < 4; ++k, ++i) {
        if (i >= n || hexValue(text.at(i)) < 0) return char32_t(-1);
        value = value * 16 + char32_t(hexValue(text.at(i)));
    }
    *end = i;
    return value;
}

} // namespace

QString jsxEscapesResolved(const QString& text) {
    if (!text.contains(QLatin1String("\\u"))) return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        // Both are consumed together, or the second would pair with a following u.
        if (text.at(i + 1) == QLatin1Char('\\')) { // an escaped backslash starts nothing
            out += c;
            out += c;
            i += 2;
            continue;
        }
        qsizetype end = 0;
        const char32_t value =
            text.at(i + 1) == QLatin1Char('u') ? readEscape(text, i + 1, &end) : char32_t(-1);
        if (value == char32_t(-1)) {
            out += c;
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(value)) {
            out += QChar(QChar::highSurrogate(value));
            out += QChar(QChar::lowSurrogate(value));
        } else {
            out += QChar(char16_t(value));
        }
        i = end;
    }
    return out;
}

} // namespace tesk::desktop
