#pragma once
// The chat's rich text (what renderChatMarkdown and renderPlainPreview write) read straight into
// a document, without Qt's HTML parser and its style-sheet engine: the feed lays a message out
// each time its row is made, and the general parser spends most of that on the style attributes
// of a handful of paragraphs and spans.
//
//   readChatRichText(doc, html)   true when the text was read into the document; false, with the
//                                 document left as it was, when it holds anything the reader does
//                                 not know (tables, code blocks, other tags or styles, white space
//                                 that HTML would fold), which the caller gives to setHtml.
//
// What it makes is the document setHtml makes of the same text, block for block and format for
// format (the tests hold the two side by side); it only ever reads a subset, never guesses.

#include <QString>

class QTextDocument;

namespace tesk::desktop {

bool readChatRichText(QTextDocument& doc, const QString& html);

} // namespace tesk::desktop
