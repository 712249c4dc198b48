#pragma once
// The address UiIcon asks the icon provider for, built in one call: windows make icons by the
// hundred at their first frame, and the same text built in each icon's binding cost more than
// the icon's item.

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class IconSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "image://teskicon/COLOR/FILL/STROKE/PATH" as IconImageProvider reads it: colours as hex
    // without '#' (RRGGBB, or AARRGGBB when not opaque), the stroke width as the shortest
    // number, the path percent-encoded as encodeURIComponent does. A blank path asks for
    // "image://teskicon/blank", a transparent raster that keeps the icon's box; no size gives
    // an empty address, which draws nothing.
    Q_INVOKABLE QUrl url(const QString& pathData, const QColor& color, const QColor& fill, double strokeWidth,
                         double size) const;

    // What an address is built from (the size only decides whether there is one).
    struct Key {
        QString path;
        QRgb color;
        QRgb fill;
        double strokeWidth;
        bool operator==(const Key&) const = default;
    };

private:
    static constexpr qsizetype kMaxBuilt = 4096;
    // The addresses built for this engine's icons (the singleton is one per engine).
    mutable QHash<Key, QUrl> built_;
};

size_t qHash(const IconSource::Key& key, size_t seed = 0) noexcept;

} // namespace tesk::desktop
