#pragma once
// The block layer of the chat's Markdown renderer: code blocks, rules, headings, tables, quotes,
// lists and paragraphs, each laid out with fixed pixel margins for Qt's rich-text engine, with
// the text inside handed to the inline layer. The line tests are shared with stripMarkdown.

#include "chat/MarkdownInline.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk::desktop {

// A zero-width space after every kLongRunLength characters of a run of the rendered HTML that
// has no place to wrap (ChatMarkdown.h); tags and entities are left whole. `markdown` is what
// the HTML was rendered from.
void giveLongRunsWrapPoints(QString& html, QStringView markdown);

struct HeadingLine {
    int level = 0;
    QString text;
};
struct FenceLine {
    QChar fence;
    qsizetype runLength = 0;
    QString language;
};
struct ListLine {
    int indent = 0;
    QString number; // the digits of an ordered item; empty for a bullet
    QString text;
};

bool isHorizontalRule(const QString& line);
std::optional<HeadingLine> parseHeadingLine(const QString& line);
std::optional<FenceLine> parseFenceLine(const QString& line);
std::optional<QString> parseQuoteLine(const QString& line);
std::optional<ListLine> parseBulletLine(const QString& line);
std::optional<ListLine> parseOrderedLine(const QString& line);
QStringList splitTableRow(const QString& line);
// "left", "center" or "right" per column.
std::optional<QStringList> parseAlignmentRow(const QString& line);
bool isBlockStart(const QStringList& lines, qsizetype index);

QString renderMarkdownBlocks(const QStringList& lines, const RichTextPalette& palette, int quoteDepth = 0);

} // namespace tesk::desktop
