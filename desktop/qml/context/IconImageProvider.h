#pragma once
// The rasters behind UiIcon: one stroked path on the 24 × 24 icon grid, drawn once per path,
// device size, colours and stroke width and kept for every icon that shows the same. An item
// per icon that only shows a texture is far cheaper to make and draw than a shape per icon.

#include "PictureCache.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QQuickImageProvider>
#include <QRectF>
#include <QString>

class QPainter;
class QQmlEngine;

namespace tesk::desktop {

// The provider's name in "image://teskicon/…".
inline constexpr const char* kIconImageProviderId = "teskicon";

// Reads ids "COLOR/FILL/STROKE/PATH": colours as hex without '#' (RRGGBB or AARRGGBB), the
// stroke width in grid units and the path data percent-encoded. The id comes from views that
// may pass a capsule's own path, so anything malformed or too long draws nothing (a
// transparent image of the asked size) instead of failing.
class IconImageProvider : public QQuickImageProvider {
public:
    IconImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static constexpr int kMaxIdLength = 16 * 1024;
    static constexpr int kMaxSide = 1024;

private:
    PictureCache cache_;
};

// One icon's path data read onto the 24 × 24 grid as the provider reads it; empty for anything
// that is not plain path data or is too long.
QPainterPath iconShape(const QString& pathData);

// Draws an icon over a box of the painter's coordinates, the 24-unit grid stretched over it,
// stroke included: what the provider's rasters hold, for items that paint their icons
// themselves. The painter keeps its state; a negative or oversized stroke draws nothing.
void paintIcon(QPainter& painter, const QRectF& box, const QPainterPath& shape, const QColor& stroke,
               const QColor& fill = Qt::transparent, qreal strokeWidth = 1.75);

// Every engine that loads the views gets its own provider (the engine owns it).
void addIconImageProvider(QQmlEngine& engine);

} // namespace tesk::desktop
