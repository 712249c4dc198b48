/*
 * Holds one measured line and paints it, from the line's own glyphs where they may be used, else
 * from glyph runs kept here after the first draw.
 */
#include "ShownLine.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace tesk::desktop::face {

void ShownLine::lay(const QFont& font, const QString& text, qreal maxWidth) {
    show(font, LaidLine(font, text, maxWidth));
}

void ShownLine::show(const QFont& font, const LaidLine& laid) {
    // The kept glyphs are left alone: draw() compares their text and font with the new line's, so
    // showing the same line again shapes nothing.
    laid_ = laid;
    font_ = font;
}

void ShownLine::draw(QPainter& painter, const QPointF& topLeft) {
    if (laid_.isEmpty()) return;
    if (laid_.madeHere()) {
        laid_.draw(painter, topLeft);
        return;
    }
    const QString text = laid_.text();
    if (glyphsText_ != text || glyphsFont_ != font_) {
        // Laid out as the line was, so the glyphs fall where they were measured.
        QTextLayout layout(text, font_);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // No limit is applied here: the text goes on one line in full, whatever width lay() was
        // given.
        if (line.isValid()) line.setLineWidth(1e6);
        layout.endLayout();
        glyphs_ = layout.glyphRuns();
        glyphsText_ = text;
        glyphsFont_ = font_;
    }
    for (const QGlyphRun& run : std::as_const(glyphs_))
        painter.drawGlyphRun(topLeft, run);
}

} // namespace tesk::desktop::face
