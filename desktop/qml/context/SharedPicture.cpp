#include "SharedPicture.h"

#include "PictureCache.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace tesk::desktop {

namespace {

// Pictures by their parameters and class: a few rows (one per preset set, chosen chip, width
// and screen) are all a window shows.
PictureCache& cache() {
    static PictureCache c(4 * 1024 * 1024);
    return c;
}

} // namespace

SharedPicture::SharedPicture(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void SharedPicture::markDirty() {
    madeAt_ = 0;
    update();
}

QImage SharedPicture::picture(qreal dpr) const {
    const QSizeF size = pictureSize();
    const QString key = QLatin1String(metaObject()->className()) + u'/' + QString::number(dpr) + u'/' +
                        QString::number(size.width()) + u'x' + QString::number(size.height()) + u'/' +
                        pictureKey();
    return cache().get(key, [&] {
        QImage image(QSize(std::max(1, int(std::ceil(size.width() * dpr))),
                           std::max(1, int(std::ceil(size.height() * dpr)))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintPicture(p);
        p.end();
        return image;
    });
}

void SharedPicture::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickItem::geometryChange(next, old);
    // The picture is placed on the device pixel nearest to where the item now is.
    if (next.topLeft() != old.topLeft()) update();
}

void SharedPicture::itemChange(ItemChange change, const ItemChangeData& value) {
    // A window on another screen draws the picture at that screen's pixel ratio.
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) markDirty();
}

QSGNode* SharedPicture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    const QSizeF size = pictureSize();
    if (size.isEmpty() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (node == nullptr) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        madeAt_ = 0;
    }
    const qreal dpr = window()->effectiveDevicePixelRatio();
    if (madeAt_ != dpr) {
        node->setTexture(window()->createTextureFromImage(picture(dpr)));
        madeAt_ = dpr;
    }
    // The picture one texel per device pixel, its whole pixels wide, from the device pixel
    // nearest to the item's corner: a graphics card that stretched it over the fractional size,
    // or sampled it smoothly at a fractional place, would blur its lines and letters, and texels
    // whose edges fall on pixel centres are picked by rounding (a border may be skipped).
    const QPointF corner = mapToScene(QPointF()) * madeAt_;
    const QPointF snap = (QPointF(std::round(corner.x()), std::round(corner.y())) - corner) / madeAt_;
    node->setRect(QRectF(snap, QSizeF(node->texture()->textureSize()) / madeAt_));
    node->setFiltering(QSGTexture::Nearest);
    return node;
}

} // namespace tesk::desktop
