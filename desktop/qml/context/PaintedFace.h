#pragma once
// An item that paints its whole face as one picture, as a QQuickPaintedItem does, and shows it
// one texel per device pixel: the same picture at the same place. A painted item gives every
// face an image and a painter of its own, begun anew at each painting, and hands the scene
// graph a copy of that image (the next painting would write into the one it shows); a window's
// first frame paints some forty faces, and those three steps cost more than most faces'
// painting. This item paints on the canvas its window's faces share, with its painter kept
// open, and hands the copy it takes from there to the scene graph as it is; a face that is
// one picture its window's faces share (ControlFace) hands over that picture without painting
// at all.

#include <QImage>
#include <QQuickItem>
#include <QSize>
#include <QTransform>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace tesk::desktop {

class PaintedFace : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit PaintedFace(QQuickItem* parent = nullptr);

    // Paints the face in the item's units on a cleared picture, as QQuickPaintedItem::paint
    // does: through a scale from the item's size in whole units to the picture's pixels.
    virtual void paint(QPainter* painter);

protected:
    // The face's picture, `pixels` large, painted through `toPixels`. By default what paint()
    // draws on the window's canvas; a face whose picture is already made may return that (of
    // exactly `pixels`).
    virtual QImage facePicture(const QSize& pixels, const QTransform& toPixels);

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
};

} // namespace tesk::desktop
