#include "ControlFace.h"

#include "FacePainter.h"
#include "IconTable.h"

#include <QCursor>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

ControlFace::ControlFace(QQuickItem* parent) : PaintedFace(parent) {
    // One texel per device pixel (see face::pictureSize).
    setSmooth(false);
#if QT_CONFIG(cursor)
    setCursor(Qt::PointingHandCursor);
#endif
}

void ControlFace::setIconName(const QString& v) {
    if (iconName_ == v) return;
    iconName_ = v;
    const QString path = icons::builtInPath(v);
    if (iconPath_ == path)
        emit changed();
    else
        setIconPath(path);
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
    PaintedFace::componentComplete();
    completed_ = true;
    measure();
}

void ControlFace::measure() {
    // The font lookup and the text's measure wait for the last property the view sets.
    if (!completed_) return;
    const QFont laidIn = font_;
    font_ = face::font(fontFamily_, pixelSize_, bold_);
    // A line laid out whole in the same font stays as it is while it still fits: laid out again
    // it would be the same line (a width given after the face was made, as a banner's message
    // is, measured it twice).
    const bool kept = !text_.isEmpty() && line_.text() == text_ && laidIn == font_ &&
                      (maxTextWidth_ < 0 || line_.size().width() <= maxTextWidth_);
    shown_ = text_;
    if (!kept) line_.clear();
    textWidth_ = 0;
    textHeight_ = 0;
    if (!text_.isEmpty()) {
        if (!kept) line_.lay(font_, text_, maxTextWidth_);
        shown_ = line_.text();
        const QSizeF size = line_.size();
        textWidth_ = maxTextWidth_ >= 0 ? std::min(size.width(), maxTextWidth_) : size.width();
        textHeight_ = size.height();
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
    applyImplicitSize();
    followTrailingX();
}

void ControlFace::applyImplicitSize() {
    setImplicitSize(contentWidth_ + (alignLeft_ ? leftPadding_ : 0) + padWidth_, contentHeight_ + padHeight_);
}

void ControlFace::setImplicitPads(qreal width, qreal height) {
    if (width == padWidth_ && height == padHeight_) return;
    padWidth_ = width;
    padHeight_ = height;
    // Before the face is complete its measure sets the size with them.
    if (completed_) applyImplicitSize();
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
    PaintedFace::geometryChange(newGeometry, oldGeometry);
    followTrailingX();
}

bool ControlFace::face(qreal devicePixelRatio, Face& out) {
    const QSizeF picture = face::pictureSize(size(), devicePixelRatio);
    const QRectF box = QRectF(QPointF(), picture).adjusted(boxLeft_, boxTop_, -boxRight_, -boxBottom_);
    const bool boxed = fill_.alpha() > 0 || (border_.alpha() > 0 && borderWidth_ > 0);
    const bool icon = iconSize_ > 0 && (dot_ || !iconPath_.isEmpty());
    const bool text = !shown_.isEmpty() && textColor_.alpha() > 0;
    if (!boxed && !icon && !text) return false;
    const qreal left = contentLeft();
    const qreal h = height();
    const qreal textX = left + (iconSize_ > 0 ? iconSize_ + (text_.isEmpty() ? 0 : spacing_) : 0);
    out.rect = QRectF(QPointF(), picture);
    out.paint = [this, box, boxed, icon, text, left, h, textX](QPainter& p) {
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
                // Its coverage is shared by the window's faces with the same icon in other
                // colours, and built in for the window's own icons.
                face::fillIcon(p, window(), square, iconPath_, iconColor_, iconStroke_);
            }
        }
        if (text) {
            const QPointF origin(textX, std::round((h - textHeight_) / 2));
            p.save();
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(textColor_);
            line_.draw(p, origin);
            p.restore();
        }
    };
    // Faces of a window in the same state look the same (the save button on every card of the
    // feed, a row of frame buttons at rest): the face is painted once for the window and copied
    // onto each, from everything its painting reads.
    QString& key = out.key;
    key.clear();
    key.reserve(64 + iconPath_.size() + fontFamily_.size() + shown_.size());
    key.append(u"control-face/");
    for (const qreal v : {picture.width(), picture.height(), h})
        face::appendBits(key, v);
    key.append(u'/');
    if (boxed) {
        for (const qreal v : {box.left(), box.top(), box.right(), box.bottom(), radius_, borderWidth_})
            face::appendBits(key, v);
        face::appendBits(key, fill_.rgba());
        face::appendBits(key, border_.rgba());
    }
    key.append(u'/');
    if (icon) {
        for (const qreal v : {left, iconSize_, iconStroke_})
            face::appendBits(key, v);
        face::appendBits(key, iconColor_.rgba());
        // Lengths first, so that no two faces' texts run into the same key.
        face::appendBits(key, qint32(dot_ ? -1 : iconPath_.size()));
        if (!dot_) key.append(iconPath_);
    }
    key.append(u'/');
    if (text) {
        // The font is made from these three alone (see measure()).
        for (const qreal v : {textX, textHeight_})
            face::appendBits(key, v);
        face::appendBits(key, textColor_.rgba());
        face::appendBits(key, qint32(pixelSize_));
        key.append(bold_ ? u'b' : u'r');
        face::appendBits(key, qint32(fontFamily_.size()));
        key.append(fontFamily_);
        key.append(shown_);
    }
    return true;
}

void ControlFace::paint(QPainter* painter) {
    Face f;
    if (face(window()->effectiveDevicePixelRatio(), f))
        face::drawShared(*painter, window(), f.rect, f.key, f.paint);
}

QImage ControlFace::facePicture(const QSize& pixels, const QTransform& toPixels) {
    // The window's shared picture of the face is the face's whole picture where it covers it
    // exactly: shown as it is, it is what copying it onto a cleared picture would give.
    // A face that draws nothing shows nothing: no picture.
    Face f;
    if (!face(window()->effectiveDevicePixelRatio(), f)) return {};
    const face::SharedImage shared = face::sharedImage(window(), toPixels, f.rect, f.key, f.paint);
    if (!shared.image.isNull() && shared.origin == QPoint() && shared.image.size() == pixels)
        return shared.image;
    return PaintedFace::facePicture(pixels, toPixels);
}

} // namespace tesk::desktop
