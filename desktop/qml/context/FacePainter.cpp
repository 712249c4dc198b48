#include "FacePainter.h"

#include "IconCoverage.h"
#include "IconImageProvider.h"
#include "PictureCache.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QRgba64>
#include <QTextLayout>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace tesk::desktop::face {

void paintBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
              qreal borderWidth) {
    if (rect.isEmpty()) return;
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    const qreal bw =
        border.alpha() > 0 ? std::clamp(borderWidth, 0.0, std::min(rect.width(), rect.height()) / 2) : 0;
    const QRectF inner = rect.adjusted(bw, bw, -bw, -bw);
    const qreal innerRadius = std::max(0.0, r - bw);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (bw > 0) {
        // The ring alone, so a fill that is not opaque does not show the border under it.
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRoundedRect(rect, r, r);
        ring.addRoundedRect(inner, innerRadius, innerRadius);
        painter.fillPath(ring, border);
    }
    if (fill.alpha() > 0 && !inner.isEmpty()) {
        painter.setBrush(fill);
        painter.drawRoundedRect(inner, innerRadius, innerRadius);
    }
    painter.restore();
}

QFont font(const QString& family, int pixelSize, bool bold) {
    QFont f;
    f.setFamilies({family});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

namespace {

// The line laid out as a Text lays it out, so that glyphs from a fallback font (the Chinese of a
// name in a Latin family) set its height and baseline the same way.
struct Line {
    explicit Line(const QString& text, const QFont& font) : layout(text, font) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        if (line.isValid()) line.setLineWidth(1e6);
        layout.endLayout();
    }
    QSizeF size() const { return line.isValid() ? QSizeF(line.naturalTextWidth(), line.height()) : QSizeF(); }

    QTextLayout layout;
    QTextLine line;
};

// The line as a Text of at most `maxWidth` shows it (no limit when negative). Cut only what does
// not fit: most lines do, and the cut costs another layout.
std::unique_ptr<Line> fitted(const QFont& font, const QString& text, qreal maxWidth) {
    auto laid = std::make_unique<Line>(text, font);
    if (maxWidth >= 0 && laid->line.isValid() && laid->size().width() > maxWidth)
        laid = std::make_unique<Line>(QFontMetricsF(font).elidedText(text, Qt::ElideRight, maxWidth), font);
    return laid;
}

} // namespace

struct LaidLine::Laid {
    Laid(const QFont& font, const QString& text, qreal maxWidth)
        : line(fitted(font, text, maxWidth)), thread(QThread::currentThread()) {}
    std::unique_ptr<Line> line;
    const QThread* thread;
};

LaidLine::LaidLine(const QFont& font, const QString& text, qreal maxWidth)
    : laid_(std::make_shared<const Laid>(font, text, maxWidth)) {}

bool LaidLine::isEmpty() const {
    return !laid_ || !laid_->line->line.isValid() || laid_->line->layout.text().isEmpty();
}

QString LaidLine::text() const {
    return laid_ ? laid_->line->layout.text() : QString();
}

QSizeF LaidLine::size() const {
    return laid_ ? laid_->line->size() : QSizeF();
}

bool LaidLine::madeHere() const {
    return laid_ && laid_->thread == QThread::currentThread();
}

void LaidLine::draw(QPainter& painter, const QPointF& topLeft) const {
    if (isEmpty()) return;
    // The line draws its laid-out glyphs itself: taking them out as glyph runs first (a run,
    // a raw font and the positions made for each) cost a fifth of their drawing.
    laid_->line->line.draw(&painter, topLeft);
}

QSizeF lineSize(const QFont& font, const QString& text) {
    return Line(text, font).size();
}

FittedLine fitLine(const QFont& font, const QString& text, qreal maxWidth) {
    const std::unique_ptr<Line> line = fitted(font, text, maxWidth);
    return {line->layout.text(), line->size()};
}

void paintLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
               const QColor& color, Qt::Alignment align, bool elide) {
    if (text.isEmpty() || color.alpha() == 0) return;
    const LaidLine line(font, text, elide ? box.width() : -1);
    if (line.isEmpty()) return;
    const QSizeF size = line.size();
    qreal x = box.left();
    if (align & Qt::AlignHCenter)
        x += (box.width() - size.width()) / 2;
    else if (align & Qt::AlignRight)
        x += box.width() - size.width();
    const qreal top = (align & Qt::AlignVCenter) ? box.top() + (box.height() - size.height()) / 2 : box.top();
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    line.draw(painter, QPointF(x, top));
    painter.restore();
}

void paintIcon(QPainter& painter, const QRectF& box, const QString& pathData, const QColor& color,
               qreal strokeWidth, const QColor& fill) {
    desktop::paintIcon(painter, box, iconShape(pathData), color, fill, strokeWidth);
}

namespace {

// Each window's pictures, bounded by their pixels: a window shows a few states of a few sizes.
constexpr qsizetype kLayerPixels = 2 * 1024 * 1024;
// The largest picture painted on the window's canvas; a larger one gets an image of its own.
constexpr int kCanvasSide = 1024;

// An image kept with its painter open from one picture to the next: a painter begun on a new
// image for each picture cost more than most pictures' painting (its engine, state and buffers
// made anew and grown again).
struct Canvas {
    // `paint` drawn over a cleared `pixels` at `at` on the canvas (its top left by default),
    // through `transform`, as it would on a new transparent image: the same pixels, copied out.
    // A picture reaching past kCanvasSide is painted on a new image.
    QImage paint(const QSize& pixels, const QTransform& transform, const std::function<void(QPainter&)>& draw,
                 const QPoint& at = QPoint()) {
        const QRect area(at, pixels);
        if (area.right() >= kCanvasSide || area.bottom() >= kCanvasSide) {
            QImage made(area.right() + 1, area.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
            made.fill(Qt::transparent);
            QPainter p(&made);
            p.setTransform(transform);
            draw(p);
            p.end();
            return at.isNull() ? made : made.copy(area);
        }
        QMutexLocker lock(&mutex);
        if (image.width() <= area.right() || image.height() <= area.bottom()) {
            painter.reset();
            // A little room to spare, so a window's few sizes seldom grow it again.
            image = QImage(std::max(image.width(), (area.right() + 64) / 64 * 64),
                           std::max(image.height(), (area.bottom() + 64) / 64 * 64),
                           QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            painter = std::make_unique<QPainter>(&image);
        }
        QPainter& p = *painter;
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(area, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setTransform(transform);
        draw(p);
        p.restore();
        return image.copy(area);
    }

    QMutex mutex;
    QImage image;
    // Destroyed before the image it paints on.
    std::unique_ptr<QPainter> painter;
};

// What a window's faces share: the pictures, and the canvases they are painted on (the
// coverage of a shape on a canvas of its own, as it is asked for while a picture is painted).
struct WindowPictures {
    WindowPictures() : pictures(kLayerPixels) {}

    PictureCache pictures;
    // Whole faces; the shared pictures a face draws; the coverages a shared picture fills.
    Canvas frames;
    Canvas faces;
    Canvas coverage;
};

QMutex layersMutex;
QHash<const QObject*, std::shared_ptr<WindowPictures>>& layers() {
    static QHash<const QObject*, std::shared_ptr<WindowPictures>> byOwner;
    return byOwner;
}

std::shared_ptr<WindowPictures> picturesOf(const QObject* owner) {
    QMutexLocker lock(&layersMutex);
    auto& slot = layers()[owner];
    if (!slot) {
        slot = std::make_shared<WindowPictures>();
        QObject::connect(owner, &QObject::destroyed, [owner] {
            QMutexLocker lock(&layersMutex);
            layers().remove(owner);
        });
    }
    return slot;
}

// A rect's pixels on the device: whole pixels from `origin`, the rect starting a fraction into
// the first one, so that a copy lands where a direct painting would; `key` names the scale,
// that fraction and the size, for the picture's own key to follow.
struct Placement {
    Placement(const QTransform& t, const QRectF& rect) {
        const QRectF device = t.mapRect(rect);
        origin = QPoint(int(std::floor(device.left())), int(std::floor(device.top())));
        pixels = QSize(std::max(1, int(std::ceil(device.right())) - origin.x()),
                       std::max(1, int(std::ceil(device.bottom())) - origin.y()));
        const QPointF phase = device.topLeft() - QPointF(origin);
        key.reserve(2 * 4 + 4 * 2 + 64);
        appendBits(key, t.m11());
        appendBits(key, t.m22());
        // Placements a millionth of a pixel apart (the same place reached by different sums)
        // share one picture.
        appendBits(key, qint32(std::lround(phase.x() * 1e6)));
        appendBits(key, qint32(std::lround(phase.y() * 1e6)));
        appendBits(key, qint32(pixels.width()));
        appendBits(key, qint32(pixels.height()));
        onPicture = t * QTransform::fromTranslate(-origin.x(), -origin.y());
    }
    QPoint origin;
    QSize pixels;
    QString key;
    QTransform onPicture;
};

// Qt's own blend of a premultiplied colour by a coverage (or an alpha) of 0 to 255.
inline QRgb byteMul(QRgb x, uint a) {
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return QRgb(t) | QRgb(t >> 24);
}

// Draws `image` with its top left corner at the device pixel `origin`, as drawing it there through
// a reset transform would (replacing the pixels under it with `replace`): the world transform is
// switched off for the drawing instead of the painter's whole state being saved and restored.
void drawOnDevice(QPainter& painter, const QPoint& origin, const QImage& image, bool replace = false) {
    if (painter.viewTransformEnabled()) {
        painter.save();
        painter.resetTransform();
        if (replace) painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(origin, image);
        painter.restore();
        return;
    }
    const bool world = painter.worldMatrixEnabled();
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setWorldMatrixEnabled(false);
    if (replace) painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(origin, image);
    if (replace) painter.setCompositionMode(mode);
    painter.setWorldMatrixEnabled(world);
}

std::function<void(const QString&, const QImage&, const QImage&)>& coverageListener() {
    static std::function<void(const QString&, const QImage&, const QImage&)> listener;
    return listener;
}

// Whether the device pixels of `pixels` from `origin` are all clear on `image` (those outside
// it count as clear: nothing is drawn there).
bool clearOn(const QImage& image, const QPoint& origin, const QSize& pixels) {
    const QRect area = QRect(origin, pixels) & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + area.left();
        for (int x = 0; x < area.width(); ++x)
            if (row[x] != 0) return false;
    }
    return true;
}

// Paints `paint` (drawn within `rect`) as it is where it would blend over anything, and from a
// picture the faces of `owner` share (built in under `key` and the device pixel it starts at,
// where the table has it) where every pixel of `rect` is still clear: source over nothing leaves
// the source, pixel for pixel.
void paintOverClear(QPainter& painter, const QObject* owner, const QRectF& rect, const QString& key,
                    const std::function<void(QPainter&)>& paint) {
    const QTransform t = painter.deviceTransform();
    const auto* image = dynamic_cast<const QImage*>(painter.device());
    if (owner == nullptr || t.type() > QTransform::TxScale || rect.isEmpty() || image == nullptr ||
        image->format() != QImage::Format_ARGB32_Premultiplied || painter.opacity() < 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.hasClipping()) {
        paint(painter);
        return;
    }
    Placement place(t, rect);
    // Painted where it is drawn: a thin stroke's pixels follow the digits of its device
    // coordinates, which a move by whole pixels changes. Of an area reaching past the device's
    // top or left edge, what lies on it (the device's edge clips both paintings alike).
    const QRect whole(place.origin, place.pixels);
    const QRect area(QPoint(std::max(0, whole.left()), std::max(0, whole.top())), whole.bottomRight());
    if (area.isEmpty() || !clearOn(*image, area.topLeft(), area.size())) {
        paint(painter);
        return;
    }
    appendBits(place.key, qint32(place.origin.x()));
    appendBits(place.key, qint32(place.origin.y()));
    place.key.append(u"painted/");
    place.key.append(key);
    const std::shared_ptr<WindowPictures> shared = picturesOf(owner);
    const QImage picture = shared->pictures.get(place.key, [&] {
        QImage builtIn;
        if (const BakedCoverage baked = bakedCoverage(place.key); baked && baked.size == area.size()) {
            builtIn = baked.image();
            if (!coverageListener()) return builtIn;
        }
        const QImage made = shared->coverage.paint(area.size(), t, paint, area.topLeft());
        if (coverageListener()) coverageListener()(place.key, made, builtIn);
        return made;
    });
    drawOnDevice(painter, area.topLeft(), picture);
}

} // namespace

void setCoverageListener(
    std::function<void(const QString& key, const QImage& painted, const QImage& builtIn)> listener) {
    coverageListener() = std::move(listener);
}

void fillIcon(QPainter& painter, const QObject* owner, const QRectF& box, const QString& pathData,
              const QColor& color, qreal strokeWidth, const QRectF& area) {
    if (color.alpha() == 0 || box.isEmpty()) return;
    const QTransform t = painter.deviceTransform();
    const qreal devicePen =
        strokeWidth * std::max(std::abs(t.m11()) * box.width(), std::abs(t.m22()) * box.height()) / 24;
    // The strokes reach past the box by half their width (on the grid's scale); a whole unit
    // around it holds them at the sizes faces draw.
    const qreal margin =
        std::max<qreal>(1, std::ceil(strokeWidth * std::max(box.width(), box.height()) / 48));
    const QRectF shown = area.isEmpty() ? box.adjusted(-margin, -margin, margin, margin) : area;
    QString key;
    key.reserve(5 + 3 * 4 + 2 * 2 + 4 + pathData.size());
    key.append(u"icon/");
    for (const qreal v : {box.width(), box.height(), strokeWidth})
        appendBits(key, v);
    // Where the box stands in the area, to a millionth of a unit as the placement is.
    appendBits(key, qint32(std::lround((box.left() - shown.left()) * 1e6)));
    appendBits(key, qint32(std::lround((box.top() - shown.top()) * 1e6)));
    const auto paint = [&](QPainter& p, const QColor& c) { paintIcon(p, box, pathData, c, strokeWidth); };
    if (!(devicePen > 1.001)) {
        // Strokes at most a device pixel wide Qt draws with a stroker of its own that blends each
        // segment by itself (where two meet, twice): they leave no single coverage to tint, and
        // are painted in their colour. Over pixels still clear that picture is what they leave
        // (blended over nothing, a picture is itself), so the window's faces share it there,
        // and the window's own icons are built in.
        appendBits(key, quint64(color.rgba64()));
        key.append(pathData);
        paintOverClear(painter, owner, shown, key, [&](QPainter& p) { paint(p, color); });
        return;
    }
    key.append(pathData);
    fillShared(painter, owner, shown, key, color, paint);
}

QImage paintFace(const QObject* owner, const QSize& pixels, const QTransform& transform,
                 const std::function<void(QPainter&)>& paint) {
    if (owner == nullptr) {
        QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::transparent);
        QPainter p(&made);
        p.setTransform(transform);
        paint(p);
        p.end();
        return made;
    }
    return picturesOf(owner)->frames.paint(pixels, transform, paint);
}

SharedImage sharedImage(const QObject* owner, const QTransform& transform, const QRectF& rect,
                        const QString& key, const std::function<void(QPainter&)>& paint) {
    if (owner == nullptr || transform.type() > QTransform::TxScale || rect.isEmpty()) return {};
    Placement place(transform, rect);
    place.key.append(key);
    const std::shared_ptr<WindowPictures> shared = picturesOf(owner);
    return {shared->pictures.get(place.key,
                                 [&] { return shared->faces.paint(place.pixels, place.onPicture, paint); }),
            place.origin};
}

void drawShared(QPainter& painter, const QObject* owner, const QRectF& rect, const QString& key,
                const std::function<void(QPainter&)>& paint, bool overClear) {
    const SharedImage shared = sharedImage(owner, painter.deviceTransform(), rect, key, paint);
    if (shared.image.isNull()) {
        paint(painter);
        return;
    }
    drawOnDevice(painter, shared.origin, shared.image, overClear);
}

void fillShared(QPainter& painter, const QObject* owner, const QRectF& rect, const QString& key,
                const QColor& color, const std::function<void(QPainter&, const QColor&)>& paint) {
    const QTransform t = painter.deviceTransform();
    const auto* image = dynamic_cast<const QImage*>(painter.device());
    // The copy blends as the fill itself would only where a fill would blend source over the
    // pixels of a premultiplied image, at full opacity.
    if (owner == nullptr || t.type() > QTransform::TxScale || rect.isEmpty() || image == nullptr ||
        image->format() != QImage::Format_ARGB32_Premultiplied || painter.opacity() < 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.hasClipping()) {
        paint(painter, color);
        return;
    }
    Placement place(t, rect);
    place.key.append(u"coverage/");
    place.key.append(key);
    // The coverage as the fill of opaque white leaves it on a transparent image: each pixel's
    // coverage in all four channels, or (from the built-in table) a byte a pixel, read in place.
    const std::shared_ptr<WindowPictures> shared = picturesOf(owner);
    const QImage coverage = shared->pictures.get(place.key, [&] {
        QImage builtIn;
        if (const BakedCoverage baked = bakedCoverage(place.key); baked && baked.size == place.pixels) {
            if (!coverageListener() && baked.depth == 1)
                return QImage(baked.pixels, baked.size.width(), baked.size.height(), baked.size.width(),
                              QImage::Format_Alpha8);
            builtIn = baked.image();
            if (!coverageListener()) return builtIn;
        }
        const auto white = [&](QPainter& p) { paint(p, QColor(Qt::white)); };
        const QImage made = shared->coverage.paint(place.pixels, place.onPicture, white);
        if (coverageListener()) coverageListener()(place.key, made, builtIn);
        // Kept as its alpha alone (all a white coverage holds), as the table's are: the blend
        // below passes over runs of clear or whole coverage a word at a time.
        return made.convertToFormat(QImage::Format_Alpha8);
    });
    // The colour as the raster engine premultiplies a solid brush, scaled by each pixel's
    // coverage as the fill scales it, then blended as the fill blends it over what is there
    // (as an image of those pixels drawn there would: source over, at full opacity), straight
    // into the painter's image: a tinted copy drawn by the painter cost two passes over the
    // pixels, an image and the painter's state. Only where the painter's image is its own (a
    // shared one would be detached from under the painter) and counts device pixels as its
    // own; elsewhere the tinted copy is drawn.
    const QRgb premultiplied = qPremultiply(color.rgba64()).toArgb32();
    const auto tint = [premultiplied](uint a) {
        return a == 255 ? premultiplied : byteMul(premultiplied, a);
    };
    // Each row's coverages, from its first pixel: a byte a pixel or a word's alpha.
    const bool alpha8 = coverage.format() == QImage::Format_Alpha8;
    const auto forRows = [&](int top, int bottom, const auto& visit) {
        for (int y = top; y < bottom; ++y) {
            const uchar* row = coverage.constScanLine(y);
            if (alpha8)
                visit(y, [row](int x) { return uint(row[x]); });
            else
                visit(y, [row](int x) { return uint(qAlpha(reinterpret_cast<const QRgb*>(row)[x])); });
        }
    };
    if (!image->isDetached() || image->devicePixelRatio() != 1) {
        QImage tinted(place.pixels, QImage::Format_ARGB32_Premultiplied);
        forRows(0, place.pixels.height(), [&](int y, const auto& at) {
            auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
            for (int x = 0; x < place.pixels.width(); ++x)
                out[x] = tint(at(x));
        });
        drawOnDevice(painter, place.origin, tinted);
        return;
    }
    // What a drawing there would touch: the device's pixels only.
    const QRect area = QRect(place.origin, place.pixels) & image->rect();
    if (area.isEmpty()) return;
    // The painter's image was detached when it began; its bits are written as the painter's own.
    uchar* const bits = const_cast<uchar*>(image->constBits());
    const qsizetype stride = image->bytesPerLine();
    const QPoint from = area.topLeft() - place.origin;
    // Qt's own blend of a premultiplied image over a premultiplied image (over a clear pixel, the
    // source itself).
    const auto blend = [&](QRgb* dst, uint a) {
        const QRgb s = tint(a);
        const QRgb d = *dst;
        if (s >= 0xff000000 || d == 0)
            *dst = s;
        else if (s != 0)
            *dst = s + byteMul(d, qAlpha(~s));
    };
    const bool opaque = premultiplied >= 0xff000000;
    const int left = from.x(), right = from.x() + area.width();
    for (int y = from.y(); y < from.y() + area.height(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(bits + (y + place.origin.y()) * stride) + place.origin.x();
        const uchar* row = coverage.constScanLine(y);
        if (!alpha8) {
            const auto* words = reinterpret_cast<const QRgb*>(row);
            for (int x = left; x < right; ++x)
                if (const uint a = qAlpha(words[x])) blend(dst + x, a);
            continue;
        }
        // Eight pixels at a time where they are all clear of the shape (nothing to do) or all
        // inside it over pixels still clear (or in an opaque colour): the colour itself.
        int x = left;
        for (; right - x >= 8; x += 8) {
            quint64 run;
            std::memcpy(&run, row + x, sizeof run);
            if (run == 0) continue;
            if (run == ~quint64(0)) {
                bool replace = opaque;
                if (!replace) {
                    quint64 under[4];
                    std::memcpy(under, dst + x, sizeof under);
                    replace = (under[0] | under[1] | under[2] | under[3]) == 0;
                }
                if (replace) {
                    std::fill_n(dst + x, 8, premultiplied);
                    continue;
                }
            }
            for (int i = x; i < x + 8; ++i)
                if (const uint a = row[i]) blend(dst + i, a);
        }
        if (right - x >= 4) {
            quint32 run;
            std::memcpy(&run, row + x, sizeof run);
            if (run == 0) x += 4;
        }
        for (; x < right; ++x)
            if (const uint a = row[x]) blend(dst + x, a);
    }
}

} // namespace tesk::desktop::face
