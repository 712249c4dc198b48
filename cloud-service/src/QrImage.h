#pragma once

#include <QImage>
#include <QString>

namespace tesk::cloud {

// A QR code of `text` (error correction M, 4-module quiet zone), `scale` pixels per module.
QImage qrImage(const QString& text, int scale = 8);
// The same as a "data:image/png;base64,…" URL, the form the login view shows as it is.
QString qrDataUrl(const QString& text);

} // namespace tesk::cloud
