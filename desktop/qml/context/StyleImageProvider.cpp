#include "StyleImageProvider.h"

#include <QFile>
#include <QQmlEngine>
#include <QString>

namespace tesk::desktop {
namespace {

// The program runs with the Basic style; its images ship inside Qt's own resources.
constexpr const char* kStyleImages = ":/qt-project.org/imports/QtQuick/Controls/Basic/images/";
constexpr const char* kNames[] = {"double-arrow"};

} // namespace

StyleImageProvider::StyleImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage StyleImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image;
    for (const char* name : kNames) {
        if (id != QLatin1String(name)) continue;
        const QString base = QLatin1String(kStyleImages) + id;
        image = QImage(base + QLatin1String(".png"));
        // The smallest copy at least as wide as asked for, else the largest there is.
        for (int scale = 2; scale <= 4 && !image.isNull() && requestedSize.width() > image.width(); ++scale) {
            const QString larger = base + QLatin1Char('@') + QString::number(scale) + QLatin1String("x.png");
            if (QFile::exists(larger)) image = QImage(larger);
        }
    }
    if (size) *size = image.size();
    return image;
}

void addStyleImageProvider(QQmlEngine& engine) {
    engine.addImageProvider(QString::fromLatin1(kStyleImageProviderId), new StyleImageProvider);
}

} // namespace tesk::desktop
