#include "platform/TextCut.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tesk::desktop {

QString leftWholeCharacters(const QString& text, qsizetype count) {
    if (count >= text.size()) return text;
    if (count < 1) return {};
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
