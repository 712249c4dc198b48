/*
 * Makes plain test images, paints on them and turns them into data URLs and back, the form in
 * which the scripts hand over their pictures. savePicture writes to the folder named by the
 * TESK_VISION_PICTURES macro, which the build has to define.
 */
#pragma once
// Small pictures for the tests, and a place in the build tree to leave the ones worth a look.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

namespace tesk::desktop::testing {

inline QImage filled(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

inline void paintRect(QImage& image, const QRect& r, QColor color) {
    QPainter p(&image);
    // Source mode replaces the pixels together with their alpha, so a transparent colour clears
    // the area where blending would leave it unchanged.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(r, color);
}

inline QString dataUrl(const QImage& image, const char* format = "BMP") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return QStringLiteral("data:image/%1;base64,").arg(QString::fromLatin1(format).toLower()) +
           QString::fromLatin1(bytes.toBase64());
}

inline QString savePicture(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(TESK_VISION_PICTURES));
    const QString path = QStringLiteral(TESK_VISION_PICTURES "/") + name;
    image.save(path);
    return path;
}

inline QImage decodeDataUrl(const QString& url) {
    QImage image;
    // The base64 part begins after the first comma. Data that is not a picture gives a null image.
    image.loadFromData(QByteArray::fromBase64(url.mid(url.indexOf(QLatin1Char(',')) + 1).toLatin1()));
    return image;
}

} // namespace tesk::desktop::testing
