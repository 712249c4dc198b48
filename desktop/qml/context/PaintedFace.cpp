#include "PaintedFace.h"

#include "FacePainter.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

namespace tesk::desktop {

PaintedFace::PaintedFace(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void PaintedFace::paint(QPainter* painter) {
    Q_UNUSED(painter);
}

QImage PaintedFace::facePicture(const QSize& pixels, const QTransform& toPixels) {
    return face::paintFace(window(), pixels, toPixels, [this](QPainter& p) { paint(&p); });
}

QSGNode* PaintedFace::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    // The picture's size as a painted item takes it: the item's size in whole units, times the
    // pixel ratio, each side rounded; the face is painted through the scale between the two.
    const QSize units(qRound(width()), qRound(height()));
    const QSize pixels = units * window()->effectiveDevicePixelRatio();
    QImage image;
    if (!units.isEmpty() && !pixels.isEmpty())
        image = facePicture(pixels, QTransform::fromScale(qreal(pixels.width()) / units.width(),
                                                          qreal(pixels.height()) / units.height()));
    if (image.isNull()) {
        delete node;
        return nullptr;
    }
    if (node == nullptr) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
    }
    node->setTexture(window()->createTextureFromImage(image));
    // Over the item's whole units, as a painted item's picture is shown.
    node->setRect(QRectF(QPointF(), QSizeF(units)));
    node->setSourceRect(QRectF(QPointF(), QSizeF(image.size())));
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

void PaintedFace::itemChange(ItemChange change, const ItemChangeData& value) {
    // A window on another screen paints the face at that screen's pixel ratio.
    if (change == ItemDevicePixelRatioHasChanged) update();
    QQuickItem::itemChange(change, value);
}

} // namespace tesk::desktop
