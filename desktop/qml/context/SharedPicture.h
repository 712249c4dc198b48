#pragma once
// An item drawn as one painted picture shared by every item with the same parameters: a row of
// framed boxes or chips that a form shows in every field costs one painting and one texture
// instead of an item, a node and a painting per shape. A subclass names what its picture
// depends on, its size and how to paint it; this class keeps the pictures and the node.

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class SharedPicture : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit SharedPicture(QQuickItem* parent = nullptr);

    // The picture at a device pixel ratio; the same parameters give the same shared image.
    QImage picture(qreal dpr) const;

protected:
    // Everything the picture depends on but the pixel ratio, as one text.
    virtual QString pictureKey() const { return {}; }
    // The picture's size in the item's units (drawn from the item's top left corner).
    virtual QSizeF pictureSize() const { return {}; }
    // Paints the picture at the item's units on a cleared image.
    virtual void paintPicture(QPainter& painter) const { Q_UNUSED(painter); }

    // The parameters changed: the picture is made again at the next frame.
    void markDirty();

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& next, const QRectF& old) override;

private:
    // The pixel ratio the node's picture was made at; 0 (no ratio) while there is no picture or
    // the parameters changed since it was made.
    qreal madeAt_ = 0;
};

} // namespace tesk::desktop
