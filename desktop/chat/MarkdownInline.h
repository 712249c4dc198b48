#pragma once
// The inline layer of the chat's Markdown renderer: one line of text with emphasis, code,
// links and escapes, as the HTML subset of Qt's rich-text engine; and what the three layers
// share: the two palettes, the escaping and the link whitelist.
//
// Pure functions without state; any thread. Every rule scans forward only and remembers what
// it found, so a line costs time in proportion to its length whatever markers are left open.

#include <QString>
#include <QStringView>

namespace tesk::desktop {

struct RichTextPalette {
    QString textColor, strongColor, mutedColor, linkColor;
    QString codeSpanBg, codeSpanText;
    QString codeBlockBg, codeBlockHeaderBg, codeBlockBorder, codeBlockText;
    QString tableBorder, tableHeaderBg, tableHeaderText, tableStripeBg;
    QString quoteBar, quoteBg, quoteText, ruleColor;
    QString taskDoneColor, taskOpenColor;
};

const RichTextPalette& chatPalette();
const RichTextPalette& errorPalette();

// "&", "<", ">" and the double quote as entities; everything else, the apostrophe included, as is.
QString escapeHtml(const QString& text);

// http://, https:// and mailto: targets only (trimmed, any letter case).
bool isAllowedLinkUrl(const QString& target);

// The index of the marker (one to three characters) that closes an emphasis whose content
// starts at `start`, or -1. Escaped characters and inline code never close. With spaceTest the
// closer must come after the start and follow a non-space.
qsizetype findClosingMarker(const QString& text, qsizetype start, const QString& marker, bool spaceTest);

// One line (no line breaks). `compact` is set for table cells; `depth` is 0 at the top and
// nested markup is rendered at depth + 1, up to 7 levels.
QString renderMarkdownInline(const QString& text, const RichTextPalette& palette, bool compact = false,
                             int depth = 0);

// The same two, appended to `out` (the block layer writes a whole message into one buffer).
void appendMarkdownInline(QString& out, QStringView text, const RichTextPalette& palette, bool compact);
void appendEscapedHtml(QString& out, QStringView text);

} // namespace tesk::desktop
