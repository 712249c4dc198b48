#include "IconImageProvider.h"

#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>
#include <QUrl>

#include <cctype>
#include <cmath>

namespace tesk::desktop {
namespace {

// Default raster side when a view gives no source size.
constexpr int kDefaultSide = 24;

QColor colorOf(QStringView hex) {
    if (hex.size() != 6 && hex.size() != 8) return {};
    for (QChar c : hex)
        if (c.unicode() > 0x7f || !isxdigit(c.unicode())) return {};
    return QColor::fromString(QLatin1Char('#') + hex.toString());
}

// Path data holds command letters, numbers, signs, separators and white space only; anything
// else (markup, quotes, entities) is not path data and draws nothing.
bool isPathData(const QString& path) {
    static const QByteArray allowed = QByteArrayLiteral("MmLlHhVvCcSsQqTtAaZzEe0123456789.,+- \t\r\n");
    for (QChar c : path)
        if (c.unicode() > 0x7f || !allowed.contains(char(c.unicode()))) return false;
    return true;
}

QString svgColor(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// One path element in a document of our own: the path data went through isPathData, so it holds
// nothing XML would read as markup; it is escaped all the same.
QByteArray svgOf(const QString& path, const QColor& stroke, const QColor& fill, double strokeWidth) {
    const QString doc =
        QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
            "preserveAspectRatio=\"none\"><path d=\"%1\" fill=\"%2\" fill-opacity=\"%3\" stroke=\"%4\" "
            "stroke-opacity=\"%5\" stroke-width=\"%6\" stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\"/></svg>")
            .arg(path.toHtmlEscaped(), svgColor(fill), QString::number(fill.alphaF()), svgColor(stroke),
                 QString::number(stroke.alphaF()), QString::number(strokeWidth));
    return doc.toUtf8();
}

QImage render(const QString& id, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (id.size() > IconImageProvider::kMaxIdLength) return image;
    const QList<QStringView> parts = QStringView(id).split(QLatin1Char('/'));
    if (parts.size() != 4) return image;
    const QColor stroke = colorOf(parts[0]);
    const QColor fill = colorOf(parts[1]);
    bool widthOk = false;
    const double strokeWidth = parts[2].toDouble(&widthOk);
    // The views hand the path once percent-encoded; the URL reading leaves "%25" as it is, so one
    // more decoding gives back exactly the path the view had.
    const QString path = QUrl::fromPercentEncoding(parts[3].toUtf8());
    if (!stroke.isValid() || !fill.isValid() || !widthOk || !std::isfinite(strokeWidth) || strokeWidth < 0 ||
        strokeWidth > 24 || path.trimmed().isEmpty() || !isPathData(path))
        return image;
    QSvgRenderer renderer(svgOf(path, stroke, fill, strokeWidth));
    if (!renderer.isValid()) return image;
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace

IconImageProvider::IconImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image), cache_(4 * 1024 * 1024) {}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // The asked size is the item's in device pixels; a missing side takes the other's.
    int w = requestedSize.width() > 0 ? requestedSize.width() : requestedSize.height();
    int h = requestedSize.height() > 0 ? requestedSize.height() : requestedSize.width();
    if (w <= 0 || h <= 0) w = h = kDefaultSide;
    const QSize pixels(std::min(w, kMaxSide), std::min(h, kMaxSide));
    if (size != nullptr) *size = pixels;
    if (id.size() > kMaxIdLength) {
        QImage blank(pixels, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }
    const QString key = QString::number(pixels.width()) + QLatin1Char('x') +
                        QString::number(pixels.height()) + QLatin1Char('/') + id;
    {
        QMutexLocker lock(&mutex_);
        if (const QImage* hit = cache_.object(key)) return *hit;
    }
    QImage image = render(id, pixels);
    QMutexLocker lock(&mutex_);
    cache_.insert(key, new QImage(image), pixels.width() * pixels.height());
    return image;
}

void addIconImageProvider(QQmlEngine& engine) {
    engine.addImageProvider(QString::fromLatin1(kIconImageProviderId), new IconImageProvider);
}

} // namespace tesk::desktop
