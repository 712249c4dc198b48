#pragma once
// The address UiIcon asks the icon provider for, built in one call: windows make icons by the
// hundred at their first frame, and the same text built in each icon's binding cost more than
// the icon's item.

#include <QColor>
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
};

} // namespace tesk::desktop
