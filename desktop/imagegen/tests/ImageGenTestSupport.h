#pragma once
// Helpers shared by the image generation tests: real pictures encoded by Qt, a PNG whose
// header declares a size it does not hold, and a history entry in the shape the service's
// replies leave behind.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariantMap>

namespace tesk::desktop::testing {

// A w × h picture in the given format ("PNG", "JPEG"), filled with colour.
QByteArray encodedImage(int w, int h, const char* format, QColor colour = QColor(200, 40, 30));
// A valid 1 × 1 PNG whose header then claims w × h pixels (checksum mended).
QByteArray pngDeclaring(quint32 w, quint32 h);
// A finished job of the history with one item stored at localPath.
QVariantMap finishedJob(const QString& id, const QString& kind, const QString& localPath);
bool writeBytes(const QString& path, const QByteArray& bytes);

// A scene of random colour blocks (16 across, 8 down over the artwork, centred on u = k / 16
// and v = k / 8, so that no block edge falls on the artwork's edge), seen through the
// artwork's coordinates: u and v are 0..1 across the artwork and go on beyond it.
QColor blockScene(double u, double v);
// A w × h picture of the scene with the artwork at `artwork` (in its pixels): what a service
// that extends the artwork faithfully returns, here or shifted and scaled.
QImage scenePicture(int w, int h, const QRectF& artwork);

} // namespace tesk::desktop::testing
