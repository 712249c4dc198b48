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
    // A path the provider would refuse as too long draws nothing anyway: it takes no place in
    // the table either. Percent-encoding makes a character at most three, and the colours and
    // stroke before it stay under 64.
    if (pathData.trimmed().isEmpty() || pathData.size() * 3 + 64 > IconImageProvider::kMaxIdLength)
        return QUrl(QStringLiteral("image://") + QLatin1String(kIconImageProviderId) +
                    QStringLiteral("/blank"));
    // A window shows the same few icons many times over (every tile's badge, each group's
    // chevron): each address is built once for this engine, as reading it back into a QUrl
    // cost more than the icon's item.
    const Key key{pathData, color.rgba(), fill.rgba(), strokeWidth};
    if (const auto hit = built_.constFind(key); hit != built_.cend()) return hit.value();
    // What encodeURIComponent leaves as it is besides letters, digits and "-._~".
    static const QByteArray kept = QByteArrayLiteral("!*'()");
    const QString text = QStringLiteral("image://") + QLatin1String(kIconImageProviderId) + QLatin1Char('/') +
                         hexOf(color) + QLatin1Char('/') + hexOf(fill) + QLatin1Char('/') +
                         QString::number(strokeWidth, 'g', QLocale::FloatingPointShortest) +
                         QLatin1Char('/') + QString::fromLatin1(pathData.toUtf8().toPercentEncoding(kept));
    const QUrl url(text);
    // Capsules bring paths of their own: the table stays bounded however many a shelf holds.
    if (built_.size() >= kMaxBuilt) built_.clear();
    built_.insert(key, url);
    return url;
}

size_t qHash(const IconSource::Key& key, size_t seed) noexcept {
    return qHashMulti(seed, key.path, key.color, key.fill, key.strokeWidth);
}

} // namespace tesk::desktop
