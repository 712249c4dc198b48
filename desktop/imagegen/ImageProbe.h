#pragma once
// Pictures that come from the network, from files or from the clipboard are looked at before
// they are decoded: their format and declared size are read from the header, and bytes and
// pixels are held to limits, so a corrupt file or a decompression bomb ends in a clear message
// instead of a frozen window or an exhausted memory.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tesk::desktop {

struct ImageProbeLimits {
    qint64 maxBytes = 64ll * 1024 * 1024;
    int maxSide = 16384;
    qint64 maxPixels = 80ll * 1000 * 1000;
};

struct ProbedImage {
    QImage image;          // null when refused
    QString format;        // "png", "jpeg" or "webp"
    QString error;         // the Chinese reason when refused
    bool tooLarge = false; // refused for its size alone, not for what it holds
};

// Decodes the bytes when they hold a PNG, JPEG or WebP picture within the limits.
ProbedImage probeAndDecodeImage(const QByteArray& bytes, const ImageProbeLimits& limits = {});
// The same for a file on disk (its size is checked before it is read).
ProbedImage probeAndDecodeImageFile(const QString& path, const ImageProbeLimits& limits = {});

} // namespace tesk::desktop
