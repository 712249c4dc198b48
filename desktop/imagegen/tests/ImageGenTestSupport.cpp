/*
 * Builds fixtures in memory and on disk for the image tests. Encoded pictures come from Qt, and
 * the PNG with a false size is one of them with its header bytes patched. Scene pictures are
 * computed pixel by pixel from a hash of the block position, so equal coordinates give equal
 * colours in any picture. The history and model script writers both go through writeBytes, which
 * makes the folder first and reports failure as false.
 */
#include "ImageGenTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

namespace tesk::desktop::testing {

namespace {

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four existing bytes, highest first: 300 becomes 00 00 01 2C. The array must already
// reach at + 4.
void putBigEndian(QByteArray& bytes, int at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

} // namespace

QByteArray encodedImage(int w, int h, const char* format, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file extension to infer the type from, so the format must be passed.
    image.save(&buffer, format);
    return bytes;
}

QByteArray pngDeclaring(quint32 w, quint32 h) {
    QByteArray png = encodedImage(1, 1, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height; the chunk's checksum
    // covers the type and the 13 data bytes.
    putBigEndian(png, 16, w);
    putBigEndian(png, 20, h);
    // Comes after both size writes, since it sums bytes 12 to 28, which include them; the result
    // goes right behind, at 29.
    putBigEndian(png, 29, crc32(png.mid(12, 17)));
    return png;
}

QVariantMap finishedJob(const QString& id, const QString& kind, const QString& localPath) {
    QVariantMap item{{QStringLiteral("id"), id + QStringLiteral("-0")},
                     {QStringLiteral("index"), 0},
                     {QStringLiteral("status"), QStringLiteral("done")},
                     {QStringLiteral("localPath"), localPath},
                     {QStringLiteral("fileUrl"), QUrl::fromLocalFile(localPath).toString()},
                     {QStringLiteral("rawLocalPath"), localPath}};
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("jobKind"), kind},
                       {QStringLiteral("prompt"), QStringLiteral("蓝色渐变背景")},
                       {QStringLiteral("status"), QStringLiteral("done")},
                       {QStringLiteral("items"), QVariantList{item}}};
}

QColor blockScene(double u, double v) {
    // Adding 0.5 before floor centres the blocks: u from -1/32 up to 1/32 is block 0. The 1000
    // keeps indices positive for points moderately left of or above the artwork.
    const auto bu = quint32(qint32(std::floor(u * 16 + 0.5)) + 1000),
               bv = quint32(qint32(std::floor(v * 8 + 0.5)) + 1000);
    quint32 h = bu * 73856093u ^ bv * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Maps each hash byte to 30..225: 0 gives 30, 255 gives 225.
    return QColor(30 + int(h & 0xFF) * 195 / 255, 30 + int((h >> 8) & 0xFF) * 195 / 255,
                  30 + int((h >> 16) & 0xFF) * 195 / 255);
}

// Samples at pixel centres; artwork needs a non-zero width and height, as both are divisors.
QImage scenePicture(int w, int h, const QRectF& artwork) {
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y,
                                blockScene((x + 0.5 - artwork.x()) / artwork.width(),
                                           (y + 0.5 - artwork.y()) / artwork.height()));
    return image;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as failure too.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool writeHistory(const QString& storageDir, const QVariantList& jobs) {
    return writeBytes(storageDir + QStringLiteral("/history.json"),
                      QJsonDocument(QJsonArray::fromVariantList(jobs)).toJson());
}

QStringList scriptedImageModel(const QString& scriptPath, const QJsonArray& rules) {
    const QJsonObject script{{"model", "scripted-image"},
                             {"rules", rules},
                             {"fallback", QJsonObject{{"items", QJsonArray{QJsonObject{}}}}}};
    if (!writeBytes(scriptPath, QJsonDocument(script).toJson())) return {};
    return {QStringLiteral("--image-model"), QStringLiteral("script:") + scriptPath};
}

} // namespace tesk::desktop::testing
