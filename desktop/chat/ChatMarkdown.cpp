/*
 * Turns a chat message into paragraph HTML, into one paragraph of preview HTML, or into text with
 * some of its marks removed. Both HTML paths escape the text before adding tags of their own and
 * end in wrapError, which colours the finished markup.
 */
#include "chat/ChatMarkdown.h"

#include <QRegularExpression>
#include <QStringList>

namespace tesk::desktop {

namespace {

QString wrapError(const QString& html, bool isError) {
    if (!isError) return html;
    return QStringLiteral("<div style=\"color:#B91C1C;\">") + html + QStringLiteral("</div>");
}

} // namespace

QString renderChatMarkdown(const QString& markdown, bool isError) {
    QStringList paragraphs;
    const QStringList blocks =
        markdown.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        QString escaped = block.trimmed().toHtmlEscaped();
        // Must follow the escaping, or the break tag would itself be escaped and show as text.
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        paragraphs.append(QStringLiteral("<p>") + escaped + QStringLiteral("</p>"));
    }
    return wrapError(paragraphs.join(QString()), isError);
}

QString renderPlainPreview(const QString& text, bool isError) {
    QString oneLine = text.simplified().toHtmlEscaped();
    return wrapError(QStringLiteral("<p>") + oneLine + QStringLiteral("</p>"), isError);
}

QString stripMarkdown(const QString& markdown) {
    QString text = markdown;
    text.remove(QRegularExpression(QStringLiteral("^#{1,6}\\s+"), QRegularExpression::MultilineOption));
    // Runs before single backticks are removed: otherwise "```cpp" would lose its backticks and
    // leave "cpp" behind.
    text.remove(QRegularExpression(QStringLiteral("```[^\\n]*")));
    text.replace(QRegularExpression(QStringLiteral("\\*\\*|__|`")), QString());
    return text.trimmed();
}

} // namespace tesk::desktop
