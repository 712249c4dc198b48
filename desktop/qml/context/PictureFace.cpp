/*
 * Draws a square of raw pixels from a resource into the icon square of a control face. A change of
 * source or side reloads the pixels and asks for a repaint; paint() lets the base face draw first
 * and then lays the picture over it.
 */
#include "PictureFace.h"

#include "FacePainter.h"

#include <QPainter>
#include <QQuickWindow>
#include <QResource>

#include <cmath>

namespace tesk::desktop {

PictureFace::PictureFace(QQuickItem* parent) : ControlFace(parent) {
    setPointing(false);
}

void PictureFace::setSource(const QString& v) {
    if (source_ == v) return;
    source_ = v;
    load();
}

void PictureFace::setPictureSide(int v) {
    if (side_ == v) return;
    side_ = v;
    load();
}

void PictureFace::load() {
    // The image is only a view into pixels_ and copies nothing, so it is dropped before the buffer
    // is, and the buffer must live as long as it does.
    picture_ = QImage();
    pixels_.clear();
    // Four bytes a pixel: a side of 48 needs exactly 9216 bytes.
    const qsizetype bytes = qsizetype(side_) * side_ * 4;
    if (!source_.isEmpty() && side_ > 0) {
        QResource resource(source_);
        // The resource compiler may have packed it: the pixels are read as stored when it did not.
        pixels_ = resource.uncompressedData();
        if (pixels_.size() == bytes)
            picture_ = QImage(reinterpret_cast<const uchar*>(pixels_.constData()), side_, side_, side_ * 4,
                              QImage::Format_ARGB32);
    }
    update();
    emit pictureChanged();
}

QImage PictureFace::facePicture(const QSize& pixels, const QTransform& toPixels) {
    return PaintedFace::facePicture(pixels, toPixels);
}

void PictureFace::paint(QPainter* painter) {
    ControlFace::paint(painter);
    const qreal side = iconSize();
    // Rounded to a whole unit: a height of 33 with a side of 24 gives 4.5, so the top is 5.
    if (picture_.isNull() || side <= 0) return;
    // The icon's square, where the face leaves room for an icon (see ControlFace::paint).
    const QRectF square(contentLeft(), std::round((height() - side) / 2), side, side);
    QString key;
    key.reserve(32 + source_.size());
    key.append(u"picture-face/");
    for (const qreal v : {square.x(), square.y(), side})
        face::appendBits(key, v);
    key.append(source_);
    face::drawShared(*painter, window(), square, key, [&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(square, picture_);
    });
}

} // namespace tesk::desktop
