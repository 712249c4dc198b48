#include "platform/TextCut.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tesk::desktop {

namespace {

// A printable ASCII letter, a common CJK ideograph or a full-width form: none joins the one
// before or after it into a single character, whatever stands around them.
bool standsAlone(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x20 && u <= 0x7e) || (u >= 0x4e00 && u <= 0x9fff) || (u >= 0xff01 && u <= 0xff5e);
}

} // namespace

QString leftWholeCharacters(const QString& text, qsizetype count) {
    if (count >= text.size()) return text;
    if (count < 1) return {};
    // Most cuts fall between two such letters, where the character finder would only confirm
    // the cut; asking it costs a pass over the whole head.
    if (standsAlone(text.at(count - 1)) && standsAlone(text.at(count))) return text.left(count);
    // Whether the cut falls between two characters depends on the text before it and the one
    // code point after it alone, so a long text is not scanned past its cut.
    const QString head = text.left(count + 2);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
    characters.setPosition(count);
    qsizetype end = count;
    if (!characters.isAtBoundary()) end = characters.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, end));
}

QString leftCharacters(const QString& text, qsizetype n) {
    if (n < 1) return {};
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n && end >= 0 && end < text.size(); ++i)
        end = characters.toNextBoundary();
    return end < 0 ? text : text.left(end);
}

} // namespace tesk::desktop
