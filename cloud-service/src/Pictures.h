#pragma once
// Pictures of the image service: input data URLs probed before they are decoded, encoded
// results, and the pictures the demo model draws (create, edit, bleed) and the scripted model
// makes (solid, a file, the input echoed).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace tesk::cloud {

struct PictureLimits {
    qint64 maxBytes = 12 * 1024 * 1024; // of one decoded data URL
    int maxSide = 8192;
    qint64 maxPixels = 40LL * 1000 * 1000;
};

// Decodes a "data:image/…;base64," URL into a picture. The header is probed first (format
// PNG, JPEG or WebP, declared size within the limits) so that a file that claims a huge size
// is refused before any pixel memory is taken; a file that then fails to decode is refused
// too. False with a Chinese reason.
bool decodeDataUrl(const QString& dataUrl, const PictureLimits& limits, QImage* out, QByteArray* bytes,
                   QString* why);

QByteArray encodePng(const QImage& image);
QByteArray encodeJpeg(const QImage& image);

// The output size for an aspect (width and height in any unit; 0 when free).
QSize sizeForAspect(double aspectWidth, double aspectHeight);

// The demo's pictures.
QImage drawFromPrompt(const QString& prompt, QSize size, bool transparent, int variant);
QImage editPicture(const QImage& input, const QImage& mask, const QString& prompt, int variant);
// Fills the mask's open (transparent) pixels that the canvas leaves empty from the painted
// pixels around them; locked pixels, and open ones the canvas paints, keep the canvas's own.
QImage fillOpenPixels(const QImage& canvas, const QImage& mask, int variant);

// The bytes of the asset faults.
QByteArray corruptPng();                   // a PNG signature followed by garbage
QByteArray oversizedPng(int side = 60000); // a valid header declaring side × side pixels

} // namespace tesk::cloud
