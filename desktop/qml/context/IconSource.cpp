#include "IconSource.h"

#include "IconImageProvider.h"

#include <QByteArray>
#include <QLocale>

namespace tesk::desktop {
namespace {

QString hexOf(const QColor& c) {
    return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).mid(1);
}

} // namespace

QUrl IconSource::url(const QString& pathData, const QColor& color, const QColor& fill, double strokeWidth,
                     double size) const {
    if (!(size > 0)) return {};
    // Nothing to draw still keeps the icon's box: an image without a source has no implicit size
    // (and an image's implicit size cannot be bound), so a blank path asks for a transparent
    // raster of the icon's size.
    if (pathData.trimmed().isEmpty())
        return QUrl(QStringLiteral("image://") + QLatin1String(kIconImageProviderId) +
                    QStringLiteral("/blank"));
    // What encodeURIComponent leaves as it is besides letters, digits and "-._~".
    static const QByteArray kept = QByteArrayLiteral("!*'()");
    const QString text = QStringLiteral("image://") + QLatin1String(kIconImageProviderId) + QLatin1Char('/') +
                         hexOf(color) + QLatin1Char('/') + hexOf(fill) + QLatin1Char('/') +
                         QString::number(strokeWidth, 'g', QLocale::FloatingPointShortest) +
                         QLatin1Char('/') + QString::fromLatin1(pathData.toUtf8().toPercentEncoding(kept));
    return QUrl(text);
}

} // namespace tesk::desktop
