#pragma once
// Helpers for items that paint their whole face in one go instead of showing a handful of
// Rectangle, Text and icon items: each draws what the item it stands for would, so a face
// painted by hand keeps the look of the items it replaced. Items made by the dozen at a
// window's first frame (tiles, buttons) cost an item, bindings and a node per shape otherwise.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

class QObject;
class QPainter;
class QTransform;

namespace tesk::desktop::face {

// What a painted face covers, in the item's units: its picture (and the quad it is drawn on) is
// made, as a painted item's, from the item's size rounded to whole units, and at a scale such as
// 1.25 that quad may end within a device pixel while the picture takes the rounded number of
// pixels, one more than shows; a face drawn to its own fractional width would lose its right and
// bottom edge. The faces also show that picture one texel per device pixel (smooth off): a
// graphics card sampling it smoothly at a fractional place (a tile of a column of fractional
// width, a button in a scrolled view, a scale of 1.25) blurs every line and glyph of it.
inline QSizeF pictureSize(const QSizeF& itemSize, qreal devicePixelRatio) {
    const auto fit = [devicePixelRatio](qreal length) {
        return std::floor(qRound(length) * devicePixelRatio + 1e-6) / devicePixelRatio;
    };
    return QSizeF(fit(itemSize.width()), fit(itemSize.height()));
}

// A rounded box as a Rectangle draws it: the radius clamped to half the shorter side, the
// border inside the box and the fill inside the border.
void paintBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
              const QColor& border = Qt::transparent, qreal borderWidth = 0);

// The font a Text with font.family, font.pixelSize and font.bold set shows, its glyphs placed
// without hinting so that a line measures the same at every screen scale.
QFont font(const QString& family, int pixelSize, bool bold = false);

// One line's width and height as a Text of that font takes them (its implicit size).
QSizeF lineSize(const QFont& font, const QString& text);

// One line as a Text at most `maxWidth` wide shows it (no limit when negative): the text shown,
// cut at the right with "…" only when it does not fit, and its size.
struct FittedLine {
    QString text;
    QSizeF size;
};
FittedLine fitLine(const QFont& font, const QString& text, qreal maxWidth);

// The same line laid out once and kept: measured where it is made, and drawn from its glyphs
// without shaping it again. Its glyphs hold the fonts of the thread that laid it out, so it is
// drawn on that thread only (madeHere); a face painted on a render thread of its own lays its
// line out there.
class LaidLine {
public:
    LaidLine() = default;
    LaidLine(const QFont& font, const QString& text, qreal maxWidth);

    bool isEmpty() const;
    QString text() const;
    QSizeF size() const;
    bool madeHere() const;
    // Draws the glyphs with the line's top left corner at `topLeft`, in the painter's pen.
    void draw(QPainter& painter, const QPointF& topLeft) const;

private:
    struct Laid;
    std::shared_ptr<const Laid> laid_;
};

// One line of plain text placed in a box as a Text of the box's width (and height, for
// Qt::AlignVCenter) places it: horizontally by `align`, from the box's top unless centred.
// Wider than the box, it is cut at the right with "…" when `elide` is set.
void paintLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
               const QColor& color, Qt::Alignment align = Qt::AlignLeft, bool elide = false);

// An icon from path data on the 24 × 24 grid stretched over the box, as UiIcon draws it.
void paintIcon(QPainter& painter, const QRectF& box, const QString& pathData, const QColor& color,
               qreal strokeWidth = 1.75, const QColor& fill = Qt::transparent);

// The picture a face `pixels` large paints (`paint`, through `transform`) on a cleared picture of
// that size, as a painted item paints its own: painted on a canvas the faces of `owner` (the
// window) share, with its painter kept open, and copied out.
QImage paintFace(const QObject* owner, const QSize& pixels, const QTransform& transform,
                 const std::function<void(QPainter&)>& paint);

// What drawShared draws for `rect` through `transform` (a painter's device transform): the
// shared picture and the device pixel its top left corner goes to. Null where drawShared
// paints directly.
struct SharedImage {
    QImage image;
    QPoint origin;
};
SharedImage sharedImage(const QObject* owner, const QTransform& transform, const QRectF& rect,
                        const QString& key, const std::function<void(QPainter&)>& paint);

// A number's bits as text, for a key of drawShared: exact, and far cheaper to make than its
// decimal digits.
template <typename T> void appendBits(QString& key, T v) {
    char16_t units[sizeof(T) / sizeof(char16_t)];
    std::memcpy(units, &v, sizeof v);
    key.append(QStringView(units, std::size(units)));
}

// Paints `rect` of an item as `paint` would (in the item's units, through the painter's own
// transform), from a picture the faces of one window share: painted once per key, screen scale
// and placement within the device pixel, kept until `owner` (the window) goes, and copied pixel
// for pixel. Parts most faces of a window have in common (a box in its state, a badge, the same
// icon in the same colour) cost a copy instead of a painting. Faces paint on the render thread
// of a window that has one, so the pictures are kept under a lock. A painter that rotates or
// shears draws directly. `paint` draws itself, never through drawShared. With `overClear` (the
// first part drawn on a cleared picture) the copy replaces the pixels under it instead of being
// blended over them: over nothing a blend leaves the picture itself.
void drawShared(QPainter& painter, const QObject* owner, const QRectF& rect, const QString& key,
                const std::function<void(QPainter&)>& paint, bool overClear = false);

// Paints in `color` what `paint` draws in the colour it is given with a single fill (a box
// without a frame, an icon's strokes without a fill of its own), from the shape's coverage the
// faces of one window share: painted once per key, screen scale and placement within the device
// pixel, in opaque white, and for each colour tinted pixel for pixel as the fill would blend it.
// The same shape in several colours (an icon on tiles of different accents, the disc under
// every tile's icon) costs one painting. Anywhere the copy would not blend as the fill does (not
// on a premultiplied image, through a clip or opacity, a rotation) it paints directly.
void fillShared(QPainter& painter, const QObject* owner, const QRectF& rect, const QString& key,
                const QColor& color, const std::function<void(QPainter&, const QColor&)>& paint);

// An icon's strokes in `color`, as paintIcon draws them without a fill, through fillShared: the
// faces of a window share its coverage, and a built-in icon at a size, stroke, scale and place
// the window draws it at comes from the coverages made with the program (IconCoverage.h).
// Strokes at most a device pixel wide are shared (and built in) as pictures in their colour,
// where they go over pixels still clear. The strokes show within `area` (by default the box and
// a unit around it, which holds an icon kept to its grid).
void fillIcon(QPainter& painter, const QObject* owner, const QRectF& box, const QString& pathData,
              const QColor& color, qreal strokeWidth = 1.75, const QRectF& area = QRectF());

// Told of each coverage a window's faces take for fillShared, and of each thin icon's picture
// fillIcon takes: its key, the picture painted and the built-in table's (null where the table
// has none). While it listens, every coverage is
// painted, so that what makes and checks the table sees both. Set before any face paints; null
// stops it.
void setCoverageListener(
    std::function<void(const QString& key, const QImage& painted, const QImage& builtIn)> listener);

} // namespace tesk::desktop::face
