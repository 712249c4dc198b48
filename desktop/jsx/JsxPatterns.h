#pragma once
// The text the script import's patterns and the pre-check's screens read, and how they match
// it. PCRE checks that its subject is valid UTF-16 at each match call, a pass over all of the
// text every time (a dozen passes over a large script), and refuses to match text that is not:
// one lone surrogate, which a UTF-16 file, pasted text or a model's JSON reply can hold, left
// every pattern blind to the whole script (a forbidden call got past the screen). The text is
// made valid once instead, each lone surrogate becoming U+FFFD (one unit for one, so every
// position stays), and then matched without the check.

#include <QRegularExpression>
#include <QString>

namespace tesk::desktop {

constexpr QRegularExpression::MatchOptions kJsxMatchOptions =
    QRegularExpression::DontCheckSubjectStringMatchOption;

// The text itself when it is valid UTF-16, else a copy with its lone surrogates replaced.
QString jsxPatternText(const QString& text);

// The text with every Unicode escape (\uXXXX, \u{X…}) written as the character it stands for.
// The engine reads `\u0065val` as the name eval, so a screen that looks for names in the raw
// text must look at this one too; escapes in strings and comments are resolved alike, since the
// screens read those as well. A backslash escaped by another ("\\u0065") starts no escape. The
// result may hold lone surrogates: make it a jsxPatternText before matching.
QString jsxEscapesResolved(const QString& text);

// The first match of `rx` in `text`, a jsxPatternText: unchecked matching of anything else is
// undefined.
inline QRegularExpressionMatch jsxMatch(const QRegularExpression& rx, const QString& text) {
    Q_ASSERT(text.isValidUtf16());
    return rx.match(text, 0, QRegularExpression::NormalMatch, kJsxMatchOptions);
}

} // namespace tesk::desktop
