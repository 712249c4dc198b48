#pragma once
// The chat's Markdown text as rich-text HTML for the views. The full renderer comes with the
// chat front; this one already keeps every text safe to show: it escapes HTML and keeps the
// paragraphs and line breaks.

#include <QString>

namespace tesk::desktop {

QString renderChatMarkdown(const QString& markdown, bool isError);
QString renderPlainPreview(const QString& text, bool isError);
QString stripMarkdown(const QString& markdown);

} // namespace tesk::desktop
