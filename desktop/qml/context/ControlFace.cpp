#include "ControlFace.h"

#include "FacePainter.h"

#include <QCursor>
#include <QPainter>
#include <QQuickWindow>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

ControlFace::ControlFace(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // One texel per device pixel (see face::pictureSize).
    setSmooth(false);
#if QT_CONFIG(cursor)
    setCursor(Qt::PointingHandCursor);
#endif
}

void ControlFace::setPointing(bool v) {
    if (pointing_ == v) return;
    pointing_ = v;
#if QT_CONFIG(cursor)
    if (v)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
#endif
    emit changed();
}

void ControlFace::componentComplete() {
    QQuickPaintedItem::componentComplete();
    completed_ = true;
    measure();
}

void ControlFace::measure() {
    // The font lookup and the text's measure wait for the last property the view sets.
    if (!completed_) return;
    font_ = face::font(fontFamily_, pixelSize_, bold_);
    shown_ = text_;
    textWidth_ = 0;
    textHeight_ = 0;
    if (!text_.isEmpty()) {
        const face::FittedLine line = face::fitLine(font_, text_, maxTextWidth_);
        shown_ = line.text;
        textWidth_ = maxTextWidth_ >= 0 ? std::min(line.size.width(), maxTextWidth_) : line.size.width();
        textHeight_ = line.size.height();
    }
    const qreal icon = std::max<qreal>(0, iconSize_);
    const qreal gap = icon > 0 && !text_.isEmpty() ? spacing_ : 0;
    const qreal width = icon + gap + textWidth_ + std::max<qreal>(0, trailing_);
    const qreal height = std::max(icon, textHeight_);
    if (width != contentWidth_ || height != contentHeight_) {
        contentWidth_ = width;
        contentHeight_ = height;
        emit contentChanged();
    }
    setImplicitSize(contentWidth_ + (alignLeft_ ? leftPadding_ : 0), contentHeight_);
    followTrailingX();
}

void ControlFace::followTrailingX() {
    const qreal tx = trailingX();
    if (tx == trailingX_) return;
    trailingX_ = tx;
    emit trailingXChanged();
}

qreal ControlFace::contentLeft() const {
    // Whole pixels, as a centred Row of items is placed, so icons and text stay sharp.
    return alignLeft_ ? leftPadding_ : std::round((width() - contentWidth_) / 2);
}

qreal ControlFace::trailingX() const {
    return contentLeft() + contentWidth_ - std::max<qreal>(0, trailing_);
}

void ControlFace::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    followTrailingX();
}

void ControlFace::paint(QPainter* painter) {
    const QRectF box = QRectF(QPointF(), face::pictureSize(size(), window()->effectiveDevicePixelRatio()))
                           .adjusted(boxLeft_, boxTop_, -boxRight_, -boxBottom_);
    if (fill_.alpha() > 0 || (border_.alpha() > 0 && borderWidth_ > 0))
        face::paintBox(*painter, box, radius_, fill_, border_, borderWidth_);

    qreal x = contentLeft();
    const qreal h = height();
    if (iconSize_ > 0) {
        const QRectF square(x, std::round((h - iconSize_) / 2), iconSize_, iconSize_);
        if (dot_) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(iconColor_);
            painter->drawEllipse(square);
            painter->restore();
        } else if (!iconPath_.isEmpty()) {
            face::paintIcon(*painter, square, iconPath_, iconColor_, iconStroke_);
        }
        x += iconSize_ + (text_.isEmpty() ? 0 : spacing_);
    }
    if (!shown_.isEmpty() && textColor_.alpha() > 0) {
        if (glyphsText_ != shown_ || glyphsFont_ != font_) {
            QTextLayout layout(shown_, font_);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            glyphs_ = layout.glyphRuns();
            glyphsText_ = shown_;
            glyphsFont_ = font_;
        }
        const QPointF origin(x, std::round((h - textHeight_) / 2));
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(textColor_);
        for (const QGlyphRun& run : std::as_const(glyphs_))
            painter->drawGlyphRun(origin, run);
        painter->restore();
    }
}

} // namespace tesk::desktop
