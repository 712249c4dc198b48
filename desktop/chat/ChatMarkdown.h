#pragma once
// The chat's Markdown as rich text for the views (the feed model's card text and the controller's
// renderers that views call by name).
//
//   renderChatMarkdown(body, isError)   the whole message as one HTML string ("" for blank text);
//   stripMarkdown(body)                 one line of plain text, for measuring and previews;
//   renderPlainPreview(text, isError)   that text as one escaped paragraph ("" for empty text);
//   withoutWrapPoints(shown)            text copied from what renderChatMarkdown wrote, without
//                                       the invisible places to wrap it gives a run of more than
//                                       kLongRunLength characters that has none (a hex dump, a
//                                       key); the layout of such a run costs time in the square
//                                       of its length. A zero-width space of the message itself
//                                       goes too: the two cannot be told apart.
//
// The grammar is a compact dialect of its own (blocks: MarkdownBlocks.h, inline:
// MarkdownInline.h). Text that is not markup is escaped, so a message never injects HTML; time
// grows linearly with the text. Pure functions, any thread.

#include <QString>

namespace tesk::desktop {

inline constexpr qsizetype kLongRunLength = 500;

QString renderChatMarkdown(const QString& markdown, bool isError);
QString stripMarkdown(const QString& markdown);
QString renderPlainPreview(const QString& text, bool isError);
QString withoutWrapPoints(const QString& shownText);

} // namespace tesk::desktop
