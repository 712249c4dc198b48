#include "imagegen/ImageProbe.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace tesk::desktop {

namespace {

// The decoder fills whatever a cut JPEG lacks with grey and calls it a picture; only the end
// marker after the compressed data tells a whole file from a cut one. The headers are walked by
// their lengths so that an embedded thumbnail's own end marker is not taken for the picture's.
bool jpegHasItsEnd(const QByteArray& bytes) {
    const auto at = [&](qsizetype i) { return uchar(bytes.at(i)); };
    qsizetype i = 2;
    while (i + 4 <= bytes.size()) {
        // Stray bytes before a marker, which some editors leave between segments, are skipped
        // as the decoder skips them: the picture is whole all the same.
        if (at(i) != 0xFF) {
            ++i;
            continue;
        }
        const uchar marker = at(i + 1);
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0x00) {
            i += 2;
            continue;
        }
        if (marker == 0xD9) return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const qsizetype length = (qsizetype(at(i + 2)) << 8) | at(i + 3);
        if (marker == 0xDA) return bytes.indexOf(QByteArrayView("\xFF\xD9", 2), i + 2 + length) >= 0;
        i += 2 + length;
    }
    return false;
}

} // namespace

ProbedImage probeAndDecodeImage(const QByteArray& bytes, const ImageProbeLimits& limits) {
    ProbedImage out;
    if (bytes.isEmpty()) {
        out.error = QStringLiteral("图片内容为空，请重新生成或换一张图片");
        return out;
    }
    if (bytes.size() > limits.maxBytes) {
        out.tooLarge = true;
        out.error = QStringLiteral("图片文件过大（超过 %1 MB），请换一张较小的图片")
                        .arg(limits.maxBytes / (1024 * 1024));
        return out;
    }
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A photo turned by its camera's orientation tag is taken upright, as every viewer shows it.
    reader.setAutoTransform(true);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "webp") {
        out.error =
            QStringLiteral("图片格式无法识别或文件已损坏（仅支持 PNG、JPG、WebP），请重新生成或换一张图片");
        return out;
    }
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) {
        out.error = QStringLiteral("图片文件已损坏，无法读取尺寸，请重新生成或换一张图片");
        return out;
    }
    if (declared.width() > limits.maxSide || declared.height() > limits.maxSide ||
        qint64(declared.width()) * declared.height() > limits.maxPixels) {
        out.tooLarge = true;
        out.error = QStringLiteral("图片尺寸过大（%1×%2 像素），已拒绝解码，请换一张较小的图片")
                        .arg(declared.width())
                        .arg(declared.height());
        return out;
    }
    const QSize expected = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
                               ? declared.transposed()
                               : declared;
    // The declared size passed; the decoder's own allocation limit backs it up (in megabytes).
    // It allows eight bytes a pixel: a 16-bit PNG decodes to that many, and a sound one within
    // the pixel limit is not to be called damaged.
    reader.setAllocationLimit(int(limits.maxPixels * 8 / (1024 * 1024)) + 1);
    QImage image = reader.read();
    if (image.isNull() || image.size() != expected ||
        ((format == "jpeg" || format == "jpg") && !jpegHasItsEnd(bytes))) {
        out.error = QStringLiteral("图片文件已损坏，无法解码，请重新生成或换一张图片");
        return out;
    }
    out.image = std::move(image);
    out.format = format == "jpg" ? QStringLiteral("jpeg") : QString::fromLatin1(format);
    return out;
}

ProbedImage probeAndDecodeImageFile(const QString& path, const ImageProbeLimits& limits) {
    ProbedImage out;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        out.error = QStringLiteral("图片文件不存在");
        return out;
    }
    if (info.size() > limits.maxBytes) {
        out.tooLarge = true;
        out.error = QStringLiteral("图片文件过大（超过 %1 MB），请换一张较小的图片")
                        .arg(limits.maxBytes / (1024 * 1024));
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("无法读取图片文件");
        return out;
    }
    return probeAndDecodeImage(file.readAll(), limits);
}

} // namespace tesk::desktop
