/*
 * Compares what a replacement request demanded with what can be read after the script. The prompt
 * is split at its first replacement marker: the text before it, together with certain script
 * parameters, yields the old values, and the text after it yields the new ones. Codes are looked
 * for in the canvas texts or, without those, in the script's result and parameters; quoted texts
 * are looked for on the canvas alone. A prompt without a marker, or with nothing after it, gives
 * no warnings.
 */
#include "agent/vision/TextVerification.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace tesk::desktop {

QStringList verifyTextReplacement(const QString& prompt, const QVariantMap& scriptParams,
                                  const QStringList& canvasTexts, const QVariant& scriptResult, bool* found) {
    static const QRegularExpression marker(
        QStringLiteral("(?:分别)?(?:改为|改成|替换为|替换成|换成|变成|改写为|->|→)"));
    // Matches runs of at least four characters that start with a letter or digit, so AB-1234 is
    // taken whole.
    static const QRegularExpression codePattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]{3,}"));
    static const QRegularExpression unitPattern(
        QStringLiteral("^\\d+(?:\\.\\d+)?(?:mm|cm|pt|px|dpi|kg|ml|mg|db|ms|sec)$"),
        QRegularExpression::CaseInsensitiveOption);
    // A size or a resolution (90x54mm, 1920x1080, 300ppi) is, like a number with its unit, a
    // setting that no canvas text need show: demanded as a code, it would fail a correct change
    // and send it back to be undone.
    static const QRegularExpression measurePattern(
        QStringLiteral("^(?:\\d+(?:\\.\\d+)?(?:mm|cm|in|pt|px)?(?:x\\d+(?:\\.\\d+)?(?:mm|cm|in|pt|px)?)+"
                       "|\\d+(?:\\.\\d+)?ppi)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quotePattern(
        QStringLiteral("[「『\"“]([^」』\"”\\r\\n]{2,40})[」』\"”]"));

    // Cleared before the early returns, so the caller never reads a stale true.
    if (found) *found = false;
    QStringList warnings;
    if (prompt.trimmed().isEmpty()) return warnings;
    const QRegularExpressionMatch m = marker.match(prompt);
    if (!m.hasMatch()) return warnings;
    const QString before = prompt.left(m.capturedStart());
    const QString after = prompt.mid(m.capturedEnd());
    if (after.trimmed().isEmpty()) return warnings;

    // Values being replaced. One that is mentioned again after the marker must not be demanded as
    // a new text.
    QSet<QString> old;
    for (auto it = scriptParams.cbegin(); it != scriptParams.cend(); ++it) {
        const QString key = it.key().toLower();
        // The key is matched by substring and in lower case, so oldCode and findText both count as
        // naming an old value.
        if (key.contains(QLatin1String("from")) || key.contains(QLatin1String("find")) ||
            key.contains(QLatin1String("old")) || key.contains(QLatin1String("src")) ||
            key.contains(QLatin1String("source"))) {
            const QString v = it.value().toString().trimmed();
            if (!v.isEmpty()) old.insert(v);
        }
    }
    for (auto it = codePattern.globalMatch(before); it.hasNext();)
        old.insert(it.next().captured(0));

    QString haystack;
    if (!canvasTexts.isEmpty()) {
        haystack = canvasTexts.join(QLatin1Char('\n'));
    } else {
        // Without canvas texts, the compact JSON of the result and parameters stands in, and a
        // code that appears in either one counts as found.
        haystack =
            QString::fromUtf8(QJsonDocument::fromVariant(scriptResult).toJson(QJsonDocument::Compact)) +
            QLatin1Char('\n') +
            QString::fromUtf8(
                QJsonDocument(QJsonObject::fromVariantMap(scriptParams)).toJson(QJsonDocument::Compact));
    }

    QSet<QString> seen;
    QStringList missingCodes;
    for (auto it = codePattern.globalMatch(after); it.hasNext();) {
        const QString code = it.next().captured(0);
        // The cheap exclusions come first: codes under five characters, old values, and settings
        // such as 150mm or 1920x1080.
        if (code.size() < 5 || old.contains(code) || unitPattern.match(code).hasMatch() ||
            measurePattern.match(code).hasMatch())
            continue;
        int digits = 0;
        for (QChar c : code)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ++digits;
        // Three digits separate a code from an ordinary word: AB-1234 has four and is checked,
        // while Logo12 has two and is passed over. The seen set keeps a repeated code from being
        // listed twice.
        if (digits < 3 || seen.contains(code)) continue;
        seen.insert(code);
        if (!haystack.contains(code)) missingCodes << code;
    }
    if (!missingCodes.isEmpty()) {
        warnings << QStringLiteral(
                        "程序级逐字比对发现：用户原始要求中指定的新编号/编码未在实际执行结果中找到：%1")
                        .arg(missingCodes.join(QStringLiteral("、")));
        if (found) *found = true;
    }

    // Quoted texts are compared with real canvas texts or not at all; an empty list skips this
    // check rather than failing it.
    if (!canvasTexts.isEmpty()) {
        QStringList missingTexts;
        for (auto it = quotePattern.globalMatch(after); it.hasNext();) {
            const QString text = it.next().captured(1).trimmed();
            if (text.isEmpty() || old.contains(text)) continue;
            // The search is for a case-sensitive substring, so a new text inside a longer canvas
            // text is enough.
            if (!haystack.contains(text) && !missingTexts.contains(text)) missingTexts << text;
        }
        if (!missingTexts.isEmpty()) {
            warnings << QStringLiteral("程序级比对发现：用户指定的新文案未在执行后的画布文字中出现：%1")
                            .arg(missingTexts.join(QStringLiteral("、")));
            if (found) *found = true;
        }
    }
    return warnings;
}

} // namespace tesk::desktop
