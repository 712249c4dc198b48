// The plain-text companions of the renderer: one line of text for measuring a long message and
// its collapsed preview, and that preview as one escaped paragraph.

#include "chat/ChatMarkdown.h"
#include "chat/MarkdownBlocks.h"

#include <QRegularExpression>

#include <vector>

namespace tesk::desktop {

namespace {

// Every "[label](target)" becomes its label, as the pattern \[([^\]]+)\]\([^)]+\) replaced
// left to right would do, in one pass: a run of unclosed brackets costs no rescans.
QString keepLinkLabels(const QString& s) {
    const qsizetype n = s.size();
    if (!s.contains(QLatin1String("]("))) return s;
    // nextSquare[p] is the index of the first "]" at or after p, nextRound[p] that of the first
    // ")", or -1 when none follows. The extra slot at n stays -1, so the backward fill can read p
    // + 1 on the last character.
    std::vector<qsizetype> nextSquare(static_cast<size_t>(n + 1), -1),
        nextRound(static_cast<size_t>(n + 1), -1);
    for (qsizetype p = n - 1; p >= 0; --p) {
        nextSquare[static_cast<size_t>(p)] =
            s[p] == QLatin1Char(']') ? p : nextSquare[static_cast<size_t>(p + 1)];
        nextRound[static_cast<size_t>(p)] =
            s[p] == QLatin1Char(')') ? p : nextRound[static_cast<size_t>(p + 1)];
    }
    QString out;
    out.reserve(n);
    qsizetype p = 0;
    while (p < n) {
        if (s[p] == QLatin1Char('[') && p + 1 < n) {
            const qsizetype close = nextSquare[static_cast<size_t>(p + 1)];
            // An empty label or target makes no link. In "[a](b)" the label closes at 2, the
            // target starts at 4 and ends at 5, so "a" is written and the scan resumes at 6.
            if (close > p + 1 && close + 2 < n && s[close + 1] == QLatin1Char('(')) {
                const qsizetype end = nextRound[static_cast<size_t>(close + 2)];
                if (end > close + 2) {
                    out += QStringView(s).mid(p + 1, close - p - 1);
                    p = end + 1;
                    continue;
                }
            }
        }
        out += s[p];
        ++p;
    }
    return out;
}

// The lead goes first, while it still opens the line; the single-star pattern goes last, as its
// content may hold no star and needs the double ones gone. "- [x] **b** [c](d)" comes out as "b
// c".
QString cleanLine(QString line) {
    static const QRegularExpression kLead(
        QStringLiteral("^(?:#{1,6}\\s+|>\\s*|[-*+•]\\s+(?:\\[[ xX]\\]\\s+)?|\\d{1,3}[.)]\\s+)"));
    // The neighbours are captured and put back, so "a__b__c" keeps its underscores. Chinese
    // characters count as \W here, so bold text right against them is still found.
    static const QRegularExpression kBoldUnderscore(QStringLiteral("(^|\\W)__([^_]+)__($|\\W)"));
    // Content may not begin or end with a space, which leaves "2 * 3 * 4" alone.
    static const QRegularExpression kItalic(QStringLiteral("\\*([^\\s*][^*]*[^\\s*]|[^\\s*])\\*"));
    line.replace(kLead, QString());
    if (line.contains(QLatin1Char('|'))) line.replace(QLatin1Char('|'), QLatin1Char(' '));
    line = keepLinkLabels(line);
    line.remove(QLatin1Char('`'));
    line.remove(QLatin1String("***"));
    line.remove(QLatin1String("**"));
    line.remove(QLatin1String("~~"));
    line.replace(kBoldUnderscore, QStringLiteral("\\1\\2\\3"));
    line.replace(kItalic, QStringLiteral("\\1"));
    return line.simplified();
}

} // namespace

QString stripMarkdown(const QString& markdown) {
    if (markdown.isEmpty()) return {};
    QString text = markdown;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList kept;
    bool code = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        // The fence line is dropped with its language name. A fence left open keeps the rest of
        // the text as code, markers included.
        if (line.startsWith(QLatin1String("```")) || line.startsWith(QLatin1String("~~~"))) {
            code = !code;
            continue;
        }
        if (code) {
            kept.append(line);
            continue;
        }
        // Tested before cleaning, because cleanLine would turn "|---|---|" into "--- ---" and keep
        // it as text.
        if (isHorizontalRule(line) || parseAlignmentRow(line)) continue;
        const QString cleaned = cleanLine(line);
        if (!cleaned.isEmpty()) kept.append(cleaned);
    }
    return kept.join(QLatin1Char(' ')).simplified();
}

QString renderPlainPreview(const QString& text, bool isError) {
    if (text.isEmpty()) return {};
    // Markers in the text show as they stand; escaping keeps a "<b>" from being read as a tag.
    return QLatin1String("<p style=\"margin:0; line-height:152%; font-size:13px; color:") +
           (isError ? errorPalette() : chatPalette()).textColor + QLatin1String(";\">") + escapeHtml(text) +
           QLatin1String("</p>");
}

} // namespace tesk::desktop
