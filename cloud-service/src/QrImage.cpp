/*
 * Encodes text as a QR code and paints it module by module, either as a grayscale picture or as
 * that picture in a PNG data URL.
 */
#include "QrImage.h"

#include <QBuffer>

#include <qrencode.h>

namespace tesk::cloud {

QImage qrImage(const QString& text, int scale) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits the text.
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code) return {};
    const int quiet = 4;
    // A 21-module code gives 21 + 8 = 29 modules, so 232 pixels a side at scale 8.
    const int modules = code->width + 2 * quiet;
    QImage img(modules * scale, modules * scale, QImage::Format_Grayscale8);
    img.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit says dark or light; the higher ones are flags of the library.
            if (!(code->data[y * code->width + x] & 1)) continue;
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = img.scanLine((y + quiet) * scale + dy);
                std::fill(line + (x + quiet) * scale, line + (x + quiet + 1) * scale, uchar(0));
            }
        }
    }
    QRcode_free(code);
    return img;
}

QString qrDataUrl(const QString& text) {
    const QImage img = qrImage(text);
    if (img.isNull()) return {};
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace tesk::cloud
