#pragma once
// Helpers shared by the image generation tests: real pictures encoded by Qt, a PNG whose
// header declares a size it does not hold, a history entry in the shape the service's replies
// leave behind, the history file a manager reads when it is made, and the script of
// tesk-cloud's scripted image model.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop::testing {

// A w × h picture in the given format ("PNG", "JPEG"), filled with colour.
QByteArray encodedImage(int w, int h, const char* format, QColor colour = QColor(200, 40, 30));
// A valid 1 × 1 PNG whose header then claims w × h pixels (checksum mended).
QByteArray pngDeclaring(quint32 w, quint32 h);
// A finished job of the history with one item stored at localPath.
QVariantMap finishedJob(const QString& id, const QString& kind, const QString& localPath);
bool writeBytes(const QString& path, const QByteArray& bytes);
// The history a manager on storageDir reads when it is made: these jobs, in this order.
bool writeHistory(const QString& storageDir, const QVariantList& jobs);
// Writes the scripted image model's script (these rules; an empty item for any other request)
// at scriptPath and returns the arguments that start tesk-cloud with it; empty when it could not
// be written.
QStringList scriptedImageModel(const QString& scriptPath, const QJsonArray& rules);

// A scene of random colour blocks (16 across, 8 down over the artwork, centred on u = k / 16
// and v = k / 8, so that no block edge falls on the artwork's edge), seen through the
// artwork's coordinates: u and v are 0..1 across the artwork and go on beyond it.
QColor blockScene(double u, double v);
// A w × h picture of the scene with the artwork at `artwork` (in its pixels): what a service
// that extends the artwork faithfully returns, here or shifted and scaled.
QImage scenePicture(int w, int h, const QRectF& artwork);

} // namespace tesk::desktop::testing
