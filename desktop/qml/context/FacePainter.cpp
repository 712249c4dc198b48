#include "FacePainter.h"

#include "IconImageProvider.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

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

QSizeF lineSize(const QFont& font, const QString& text) {
    const QFontMetricsF m(font);
    return {m.horizontalAdvance(text), m.height()};
}

void paintLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
               const QColor& color, Qt::Alignment align, bool elide) {
    if (text.isEmpty() || color.alpha() == 0) return;
    const QFontMetricsF m(font);
    const QString shown = elide ? m.elidedText(text, Qt::ElideRight, box.width()) : text;
    const qreal width = m.horizontalAdvance(shown);
    qreal x = box.left();
    if (align & Qt::AlignHCenter)
        x += (box.width() - width) / 2;
    else if (align & Qt::AlignRight)
        x += box.width() - width;
    const qreal top = (align & Qt::AlignVCenter) ? box.top() + (box.height() - m.height()) / 2 : box.top();
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, top + m.ascent()), shown);
    painter.restore();
}

void paintIcon(QPainter& painter, const QRectF& box, const QString& pathData, const QColor& color,
               qreal strokeWidth, const QColor& fill) {
    desktop::paintIcon(painter, box, iconShape(pathData), color, fill, strokeWidth);
}

} // namespace tesk::desktop::face
