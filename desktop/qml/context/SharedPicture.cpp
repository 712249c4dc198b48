#include "SharedPicture.h"

#include <QCache>
#include <QMutex>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace tesk::desktop {

namespace {

// Pictures by their parameters and class: a few rows (one per preset set, chosen chip, width
// and screen) are all a window shows.
QMutex cacheMutex;
QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> c(96);
    return c;
}

} // namespace

SharedPicture::SharedPicture(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void SharedPicture::markDirty() {
    dirty_ = true;
    update();
}

QImage SharedPicture::picture(qreal dpr) const {
    const QSizeF size = pictureSize();
    const QString key = QLatin1String(metaObject()->className()) + u'/' + QString::number(dpr) + u'/' +
                        QString::number(size.width()) + u'x' + QString::number(size.height()) + u'/' +
                        pictureKey();
    {
        QMutexLocker lock(&cacheMutex);
        if (const QImage* hit = cache().object(key)) return *hit;
    }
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
    QMutexLocker lock(&cacheMutex);
    cache().insert(key, new QImage(image));
    return image;
}

void SharedPicture::itemChange(ItemChange change, const ItemChangeData& value) {
    // A window on another screen draws the picture at that screen's pixel ratio.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) dirty_ = true;
    QQuickItem::itemChange(change, value);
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
        dirty_ = true;
    }
    if (dirty_) {
        node->setTexture(window()->createTextureFromImage(picture(window()->effectiveDevicePixelRatio())));
        dirty_ = false;
    }
    node->setRect(QRectF(QPointF(), size));
    node->setFiltering(QSGTexture::Linear);
    return node;
}

} // namespace tesk::desktop
