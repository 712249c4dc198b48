#include "ControlFace.h"

#include "FacePainter.h"

#include <QCursor>
#include <QPainter>
#include <QQuickWindow>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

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
    const QSizeF picture = face::pictureSize(size(), window()->effectiveDevicePixelRatio());
    const QRectF box = QRectF(QPointF(), picture).adjusted(boxLeft_, boxTop_, -boxRight_, -boxBottom_);
    const bool boxed = fill_.alpha() > 0 || (border_.alpha() > 0 && borderWidth_ > 0);
    const bool icon = iconSize_ > 0 && (dot_ || !iconPath_.isEmpty());
    const bool text = !shown_.isEmpty() && textColor_.alpha() > 0;
    const qreal left = contentLeft();
    const qreal h = height();
    const qreal textX = left + (iconSize_ > 0 ? iconSize_ + (text_.isEmpty() ? 0 : spacing_) : 0);
    const auto paintFace = [&](QPainter& p) {
        if (boxed) face::paintBox(p, box, radius_, fill_, border_, borderWidth_);
        if (icon) {
            const QRectF square(left, std::round((h - iconSize_) / 2), iconSize_, iconSize_);
            if (dot_) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(iconColor_);
                p.drawEllipse(square);
                p.restore();
            } else {
                face::paintIcon(p, square, iconPath_, iconColor_, iconStroke_);
            }
        }
        if (text) {
            if (glyphsText_ != shown_ || glyphsFont_ != font_) {
                QTextLayout layout(shown_, font_);
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                glyphs_ = layout.glyphRuns();
                glyphsText_ = shown_;
                glyphsFont_ = font_;
            }
            const QPointF origin(textX, std::round((h - textHeight_) / 2));
            p.save();
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(textColor_);
            for (const QGlyphRun& run : std::as_const(glyphs_))
                p.drawGlyphRun(origin, run);
            p.restore();
        }
    };
    if (!boxed && !icon && !text) return;
    // Faces of a window in the same state look the same (the save button on every card of the
    // feed, a row of frame buttons at rest): the face is painted once for the window and copied
    // onto each, from everything its painting reads.
    const QString key =
        u"control-face/"_s + QString::number(picture.width()) + u'x' + QString::number(picture.height()) +
        u'/' + QString::number(h) + u'/' +
        (boxed ? QString::number(box.left()) + u',' + QString::number(box.top()) + u',' +
                     QString::number(box.right()) + u',' + QString::number(box.bottom()) + u'/' +
                     QString::number(radius_) + u'/' + QString::number(fill_.rgba()) + u'/' +
                     QString::number(border_.rgba()) + u'/' + QString::number(borderWidth_)
               : QString()) +
        u'/' +
        (icon ? QString::number(left) + u'/' + QString::number(iconSize_) + u'/' +
                    QString::number(iconColor_.rgba()) + u'/' +
                    (dot_ ? u"dot"_s : QString::number(iconStroke_) + u'/' + iconPath_)
              : QString()) +
        u'/' +
        (text ? QString::number(textX) + u'/' + QString::number(textHeight_) + u'/' +
                    QString::number(textColor_.rgba()) + u'/' + font_.key() + u'/' + shown_
              : QString());
    face::drawShared(*painter, window(), QRectF(QPointF(), picture), key, paintFace);
}

} // namespace tesk::desktop
