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
    if (!(size > 0) || pathData.trimmed().isEmpty()) return {};
    // What encodeURIComponent leaves as it is besides letters, digits and "-._~".
    static const QByteArray kept = QByteArrayLiteral("!*'()");
    const QString text = QStringLiteral("image://") + QLatin1String(kIconImageProviderId) + QLatin1Char('/') +
                         hexOf(color) + QLatin1Char('/') + hexOf(fill) + QLatin1Char('/') +
                         QString::number(strokeWidth, 'g', QLocale::FloatingPointShortest) +
                         QLatin1Char('/') + QString::fromLatin1(pathData.toUtf8().toPercentEncoding(kept));
    return QUrl(text);
}

} // namespace tesk::desktop
