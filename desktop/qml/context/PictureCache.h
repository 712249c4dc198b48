#pragma once
// Pictures kept by key under a lock and bounded by their pixels: what the icon provider and the
// items painting shared faces keep. A picture is painted outside the lock, so two threads asking
// for one that is missing may both paint it; the copies are the same.

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>

#include <algorithm>
#include <functional>

namespace tesk::desktop {

class PictureCache {
public:
    explicit PictureCache(qsizetype maxPixels) : cache_(maxPixels) {}

    // The picture kept for `key`, else the one `make` paints, kept from then on.
    QImage get(const QString& key, const std::function<QImage()>& make) {
        {
            QMutexLocker lock(&mutex_);
            if (const QImage* hit = cache_.object(key)) return *hit;
        }
        QImage image = make();
        QMutexLocker lock(&mutex_);
        cache_.insert(key, new QImage(image),
                      std::max<qsizetype>(1, qsizetype(image.width()) * image.height()));
        return image;
    }

private:
    QMutex mutex_;
    QCache<QString, QImage> cache_;
};

} // namespace tesk::desktop
