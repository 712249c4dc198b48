#include "FacePainter.h"

#include "IconImageProvider.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace tesk::desktop::face {

void paintBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
              qreal borderWidth) {
    if (rect.isEmpty()) return;
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    const qreal bw =
        border.alpha() > 0 ? std::clamp(borderWidth, 0.0, std::min(rect.width(), rect.height()) / 2) : 0;
    const QRectF inner = rect.adjusted(bw, bw, -bw, -bw);
    const qreal innerRadius = std::max(0.0, r - bw);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (bw > 0) {
        // The ring alone, so a fill that is not opaque does not show the border under it.
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRoundedRect(rect, r, r);
        ring.addRoundedRect(inner, innerRadius, innerRadius);
        painter.fillPath(ring, border);
    }
    if (fill.alpha() > 0 && !inner.isEmpty()) {
        painter.setBrush(fill);
        painter.drawRoundedRect(inner, innerRadius, innerRadius);
    }
    painter.restore();
}

QFont font(const QString& family, int pixelSize, bool bold) {
    QFont f;
    f.setFamilies({family});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

namespace {

// The line laid out as a Text lays it out, so that glyphs from a fallback font (the Chinese of a
// name in a Latin family) set its height and baseline the same way.
struct Line {
    explicit Line(const QString& text, const QFont& font) : layout(text, font) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        if (line.isValid()) line.setLineWidth(1e6);
        layout.endLayout();
    }
    QSizeF size() const { return line.isValid() ? QSizeF(line.naturalTextWidth(), line.height()) : QSizeF(); }

    QTextLayout layout;
    QTextLine line;
};

} // namespace

QSizeF lineSize(const QFont& font, const QString& text) {
    return Line(text, font).size();
}

void paintLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
               const QColor& color, Qt::Alignment align, bool elide) {
    if (text.isEmpty() || color.alpha() == 0) return;
    Line line(elide ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()) : text, font);
    if (!line.line.isValid()) return;
    const QSizeF size = line.size();
    qreal x = box.left();
    if (align & Qt::AlignHCenter)
        x += (box.width() - size.width()) / 2;
    else if (align & Qt::AlignRight)
        x += box.width() - size.width();
    const qreal top = (align & Qt::AlignVCenter) ? box.top() + (box.height() - size.height()) / 2 : box.top();
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    line.layout.draw(&painter, QPointF(x, top));
    painter.restore();
}

void paintIcon(QPainter& painter, const QRectF& box, const QString& pathData, const QColor& color,
               qreal strokeWidth, const QColor& fill) {
    desktop::paintIcon(painter, box, iconShape(pathData), color, fill, strokeWidth);
}

} // namespace tesk::desktop::face
