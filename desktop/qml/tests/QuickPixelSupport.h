#pragma once
// Reading what painted items put on screen: the device pixel of a point of a grab (or of any
// picture that carries its device pixel ratio), and how many points of an item's area are
// inked. A grab holds device pixels, so a point of the scene is scaled first; how a point that
// falls between pixels is then settled belongs to what a test asserts, so the two ways are named
// and each test says which one it reads:
//
//   const QImage shot = ui_->window()->grabWindow();
//   shot.pixelColor(nearestDevicePixel(shot, item->mapToScene(QPointF(40, 15))));
//   countPixels(shot, item, {0, item->width(), 0, item->height()}, containingDevicePixel,
//               [](const QColor& c) { return c.lightness() < 200; });

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

namespace tesk::desktop::testing {

// The device pixel nearest to a point in the picture's own units (a window grab's are the
// scene's): scaled, then rounded.
inline QPoint nearestDevicePixel(const QImage& picture, QPointF point) {
    return (point * picture.devicePixelRatio()).toPoint();
}

// The device pixel a point in the picture's own units falls in: scaled, then cut to whole pixels
// (the points read are inside the picture, so toward its top left). A whole point names the pixel
// whose top-left corner it is.
inline QPoint containingDevicePixel(const QImage& picture, QPointF point) {
    const QPointF scaled = point * picture.devicePixelRatio();
    return QPoint(int(scaled.x()), int(scaled.y()));
}

// The colour on screen at a point of an item, in the item's own units: read from a fresh grab
// of its window, at the nearest device pixel.
inline QColor shownColorAt(const QQuickItem* item, qreal x, qreal y) {
    const QImage shot = item->window()->grabWindow();
    return shot.pixelColor(nearestDevicePixel(shot, item->mapToScene(QPointF(x, y))));
}

using DevicePixelOf = QPoint (*)(const QImage&, QPointF);

// The part of an item read: columns [x0, x1) and rows [y0, y1) in the item's own units.
struct ItemArea {
    qreal x0, x1, y0, y1;
};

// How many points of the area, one unit apart from its top-left corner, have a pixel that
// `counts`, each point mapped to the scene and read at the device pixel `pixelOf` gives.
inline int countPixels(const QImage& grab, const QQuickItem* item, const ItemArea& area,
                       DevicePixelOf pixelOf, const std::function<bool(const QColor&)>& counts) {
    int n = 0;
    for (qreal y = area.y0; y < area.y1; ++y)
        for (qreal x = area.x0; x < area.x1; ++x)
            if (counts(grab.pixelColor(pixelOf(grab, item->mapToScene(QPointF(x, y)))))) ++n;
    return n;
}

} // namespace tesk::desktop::testing
