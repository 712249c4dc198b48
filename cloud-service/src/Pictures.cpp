/*
 * Checks, encodes and generates pictures without any model. decodeDataUrl() turns untrusted data
 * URLs into images within given limits, and encodePng() and encodeJpeg() go the other way. The
 * drawing, editing and filling functions are deterministic: colours, shapes and grain come from a
 * seed hashed by seedOf() from a text and a variant number, so the same input gives the same
 * pixels. In masks, alpha of 128 or more means locked. The last functions build PNG data by hand,
 * one file broken and one declaring a size of the caller's choice.
 */
#include "Pictures.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtMath>

#include <algorithm>
#include <array>
#include <vector>

namespace tesk::cloud {

// The tests run from cheap to costly: prefix, text length, Base64, format, declared size, and only
// then the pixels. On failure the function sets *why and leaves *out and *bytes alone, so why and
// out must be valid pointers, while bytes may be null.
bool decodeDataUrl(const QString& dataUrl, const PictureLimits& limits, QImage* out, QByteArray* bytes,
                   QString* why) {
    const qsizetype comma = dataUrl.indexOf(',');
    const QString head = comma > 0 ? dataUrl.left(comma) : QString();
    if (!head.startsWith("data:image/", Qt::CaseInsensitive) ||
        !head.endsWith(";base64", Qt::CaseInsensitive)) {
        *why = QStringLiteral("图片必须是 data:image/…;base64 格式");
        return false;
    }
    // Base64 is four characters for three bytes: a text over the limit is refused unread.
    if ((dataUrl.size() - comma - 1) / 4 * 3 > limits.maxBytes) {
        *why = QStringLiteral("图片文件过大（上限 %1 MB）").arg(limits.maxBytes / (1024 * 1024));
        return false;
    }
    // Aborting on errors matters because the default decoding skips invalid characters and would
    // accept damaged text.
    const auto decoded = QByteArray::fromBase64Encoding(dataUrl.mid(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        *why = QStringLiteral("图片数据不是有效的 Base64");
        return false;
    }
    QByteArray data = decoded.decoded;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format comes from the bytes, not from the type named in the URL, so a JPEG labelled
    // "image/png" is read as the JPEG it is.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "webp") {
        *why = QStringLiteral("仅支持 PNG、JPEG 或 WebP 图片");
        return false;
    }
    // This size comes from the file header, so a huge picture can be refused before memory is
    // spent on its pixels.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) {
        *why = QStringLiteral("图片文件已损坏，无法读取尺寸");
        return false;
    }
    // The product needs 64 bits: 60000 × 60000 is 3,600,000,000, beyond a 32-bit int.
    if (declared.width() > limits.maxSide || declared.height() > limits.maxSide ||
        qint64(declared.width()) * declared.height() > limits.maxPixels) {
        *why = QStringLiteral("图片尺寸 %1×%2 超出上限（单边至多 %3 像素，可用像素 %4 万）")
                   .arg(declared.width())
                   .arg(declared.height())
                   .arg(limits.maxSide)
                   .arg(std::max<qint64>(0, limits.maxPixels) / 10000);
        return false;
    }
    // The pixel limit bounds the memory; the reader's own limit is set just above it.
    reader.setAllocationLimit(int(std::min<qint64>(4096, limits.maxPixels * 8 / (1024 * 1024) + 1)));
    // The limit just set is in megabytes, at 8 bytes per pixel: 16,777,216 pixels give 128 + 1 =
    // 129. The added 1 matters for small limits, since Qt takes 0 as no limit at all.
    QImage image = reader.read();
    if (image.isNull() || image.size() != declared) {
        *why = QStringLiteral("图片文件已损坏，无法解码");
        return false;
    }
    *out = std::move(image);
    if (bytes) *bytes = std::move(data);
    return true;
}

// An empty array means the encoder failed, so callers can test for that instead of an error text.
QByteArray encodePng(const QImage& image) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "png");
    if (!w.write(image)) return {};
    return out;
}

QByteArray encodeJpeg(const QImage& image) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(90);
    // JPEG has no alpha channel, so the picture is reduced to plain RGB first.
    if (!w.write(image.convertToFormat(QImage::Format_RGB888))) return {};
    return out;
}

// Picks one of three sizes by ratio: 1600 by 1000 is 1.6 and gives 1536×1024, 1000 by 900 is about
// 1.11 and stays square. Sides of 0.1 or less also give the square, which keeps the division away
// from zero.
QSize sizeForAspect(double w, double h) {
    if (w <= 0.1 || h <= 0.1) return {1024, 1024};
    const double r = w / h;
    if (r >= 1.25) return {1536, 1024};
    if (r <= 0.8) return {1024, 1536};
    return {1024, 1024};
}

namespace {

// Builds the number from the first four hash bytes, lowest byte first, so it does not depend on
// the machine's byte order.
quint32 seedOf(const QString& text, int variant) {
    const QByteArray h =
        QCryptographicHash::hash(text.toUtf8() + QByteArray::number(variant), QCryptographicHash::Sha256);
    return quint32(quint8(h[0])) | quint32(quint8(h[1])) << 8 | quint32(quint8(h[2])) << 16 |
           quint32(quint8(h[3])) << 24;
}

// Colours the prompt names, in the order they appear; the hash adds its own after them.
QList<QColor> paletteOf(const QString& prompt, quint32 seed) {
    static const std::array<std::pair<const char16_t*, QRgb>, 14> words{{
        {u"红", 0xd93636},
        {u"橙", 0xf08a24},
        {u"黄", 0xf2c12e},
        {u"绿", 0x3aa65a},
        {u"青", 0x21a6a6},
        {u"蓝", 0x2f6fd6},
        {u"紫", 0x8a4fc7},
        {u"粉", 0xf07aa8},
        {u"黑", 0x1f1f24},
        {u"白", 0xf4f4f0},
        {u"金", 0xd4a843},
        {u"棕", 0x8a5a36},
        {u"灰", 0x8c8f96},
        {u"银", 0xc4c8cf},
    }};
    // Pairs of position and colour. Only a word's first occurrence counts, so a repeated colour
    // word adds one entry.
    QList<std::pair<qsizetype, QColor>> found;
    for (const auto& [word, rgb] : words) {
        const qsizetype at = prompt.indexOf(QString::fromUtf16(word));
        if (at >= 0) found.append({at, QColor(rgb)});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QColor> out;
    for (const auto& f : found)
        out << f.second;
    // Four hashed colours are always added, so indices 0 to 3 exist even when the prompt names
    // none. Each uses other bits of the seed; saturation stays in 120..219 and value in 170..249.
    for (int i = 0; i < 4; ++i)
        out << QColor::fromHsv(int((seed >> (i * 7)) % 360), 120 + int((seed >> (i * 5)) % 100),
                               170 + int((seed >> (i * 3)) % 80));
    return out;
}

} // namespace

// Paints a disc, a star and a light rounded bar in the prompt's colours, over a scene unless
// transparent is set. The first named colour goes to the disc.
QImage drawFromPrompt(const QString& prompt, QSize size, bool transparent, int variant) {
    const quint32 seed = seedOf(prompt, variant);
    const QList<QColor> colours = paletteOf(prompt, seed);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    if (!transparent) {
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, colours[1].lighter(160));
        g.setColorAt(1, colours[2].lighter(120));
        p.fillRect(image.rect(), g);
        // A horizon band and sun: every picture reads as a scene, not as noise.
        p.setPen(Qt::NoPen);
        p.setBrush(colours[3].darker(120));
        p.drawRect(QRectF(0, h * 0.72, w, h * 0.28));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colours[0]);
    // The radius is 0.22, 0.28 or 0.34 of the shorter side, and the centre below sits at 42% or
    // 58% of the width, both chosen by the seed.
    const double r = std::min(w, h) * (0.22 + 0.06 * ((seed >> 9) % 3));
    const QPointF c(w * (0.42 + 0.16 * ((seed >> 4) % 2)), h * 0.46);
    p.drawEllipse(c, r, r);
    // A star of as many points as the prompt has words (3..9).
    const int points =
        std::clamp(int(prompt.split(QRegularExpression("[\\s，,。]+"), Qt::SkipEmptyParts).size()) + 4, 5, 9);
    // Points are the prompt's pieces plus 4, held within 5 to 9: two words give 6 points and 12
    // corners. Even corners lie on the full radius and odd ones at 0.45 of it; starting at minus a
    // quarter turn puts the first tip at the top.
    QPainterPath star;
    for (int i = 0; i < points * 2; ++i) {
        const double a = M_PI * i / points - M_PI / 2;
        const double rr = (i % 2 ? 0.45 : 1.0) * r * 0.8;
        const QPointF q(c.x() + r * 1.1 + rr * std::cos(a), c.y() + r * 0.7 + rr * std::sin(a));
        if (i == 0)
            star.moveTo(q);
        else
            star.lineTo(q);
    }
    star.closeSubpath();
    // More than four colours means the prompt named at least one, which moves the star to index 1.
    p.setBrush(colours[colours.size() > 4 ? 1 : 2].darker(110));
    p.drawPath(star);
    p.setBrush(QColor(255, 255, 255, transparent ? 230 : 160));
    p.drawRoundedRect(QRectF(c.x() - r * 0.9, c.y() - r * 1.25, r * 0.8, r * 0.35), r * 0.1, r * 0.1);
    // The painter has to let go of the image before it is converted and returned.
    p.end();
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Recolours the unlocked pixels by turning their hue and raising saturation, with brightness and
// alpha kept. A null mask leaves the whole picture open, and a mask of another size is stretched
// to fit.
QImage editPicture(const QImage& input, const QImage& mask, const QString& prompt, int variant) {
    const QImage src = input.convertToFormat(QImage::Format_RGBA8888);
    QImage m;
    if (!mask.isNull()) m = mask.convertToFormat(QImage::Format_RGBA8888).scaled(src.size());
    const quint32 seed = seedOf(prompt, variant);
    const int hueShift = 60 + int(seed % 180);
    QImage out = src.copy();
    for (int y = 0; y < out.height(); ++y) {
        uchar* row = out.scanLine(y);
        const uchar* mrow = m.isNull() ? nullptr : m.constScanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            if (mrow && mrow[x * 4 + 3] >= 128) continue; // locked
            uchar* px = row + x * 4;
            QColor col(px[0], px[1], px[2]);
            int hh, ss, vv;
            col.getHsv(&hh, &ss, &vv);
            // Greys have no hue and report -1, so they take the shift itself and become tinted.
            // Other hues wrap: 300 with a shift of 100 becomes 40.
            col = QColor::fromHsv(hh < 0 ? hueShift : (hh + hueShift) % 360, std::min(255, ss + 60), vv);
            px[0] = uchar(col.red());
            px[1] = uchar(col.green());
            px[2] = uchar(col.blue());
        }
    }
    return out;
}

QImage fillOpenPixels(const QImage& canvas, const QImage& mask, int variant) {
    const QImage src = canvas.convertToFormat(QImage::Format_RGBA8888);
    const QImage m = mask.convertToFormat(QImage::Format_RGBA8888).scaled(src.size());
    const int W = src.width(), H = src.height();
    // Pull-push: the locked artwork's colours are averaged up a pyramid and pushed back down
    // into the open pixels, so every open pixel gets the colour of the artwork nearest it,
    // blending smoothly where two colours meet.
    struct Level {
        int w, h;
        std::vector<float> c; // r, g, b premultiplied by the weight, then the weight
    };
    std::vector<Level> levels;
    Level base{W, H, std::vector<float>(size_t(W) * H * 4, 0.f)};
    for (int y = 0; y < H; ++y) {
        const uchar* s = src.constScanLine(y);
        for (int x = 0; x < W; ++x) {
            // Every painted pixel is a seed: the locked artwork, and what the canvas already
            // shows in the open part (a band painted by the client is continued, not replaced).
            if (s[x * 4 + 3] == 0) continue;
            // The index is computed in size_t so that large canvases do not overflow an int.
            float* d = &base.c[(size_t(y) * W + x) * 4];
            d[0] = s[x * 4];
            d[1] = s[x * 4 + 1];
            d[2] = s[x * 4 + 2];
            d[3] = 1.f;
        }
    }
    levels.push_back(std::move(base));
    // Halves the picture until one cell is left, so a width of 5 goes 5, 3, 2, 1. Rounding up
    // keeps x / 2 in range: column 4 of 5 lands in column 2 of 3.
    while (levels.back().w > 1 || levels.back().h > 1) {
        const Level& f = levels.back();
        Level c{std::max(1, (f.w + 1) / 2), std::max(1, (f.h + 1) / 2), {}};
        c.c.assign(size_t(c.w) * c.h * 4, 0.f);
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                const float* s = &f.c[(size_t(y) * f.w + x) * 4];
                float* d = &c.c[(size_t(y / 2) * c.w + x / 2) * 4];
                for (int i = 0; i < 4; ++i)
                    d[i] += s[i];
            }
        // Turns sums into means and caps the weight at 1. Two painted cells with reds 200 and 100
        // beside two empty ones sum to 300 with weight 2, which becomes 150 with weight 1; empty
        // cells do not darken the result.
        for (size_t i = 0; i < c.c.size(); i += 4)
            if (c.c[i + 3] > 1.f) {
                const float k = 1.f / c.c[i + 3];
                for (int j = 0; j < 4; ++j)
                    c.c[i + j] *= k;
            }
        // push_back may move the stored levels, so the reference f must not be used after this.
        levels.push_back(std::move(c));
    }
    // Starts one below the coarsest level and ends at 0: four levels are visited as 2, 1, 0. The
    // decrement inside the test avoids wrapping the unsigned index. Coarse levels must be filled
    // first, because each finer one reads its parent.
    for (size_t l = levels.size() - 1; l-- > 0;) {
        Level& f = levels[l];
        const Level& c = levels[l + 1];
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                float* d = &f.c[(size_t(y) * f.w + x) * 4];
                // Cells with full weight keep their own colour; only empty ones take the parent's.
                if (d[3] >= 1.f) continue;
                const float* s = &c.c[(size_t(y / 2) * c.w + x / 2) * 4];
                const float rest = 1.f - d[3];
                for (int i = 0; i < 4; ++i)
                    d[i] += rest * s[i];
            }
    }
    const Level& f = levels.front();
    QImage out = src.copy();
    const quint32 seed = seedOf(QString(), variant);
    for (int y = 0; y < H; ++y) {
        uchar* o = out.scanLine(y);
        const uchar* k = m.constScanLine(y);
        for (int x = 0; x < W; ++x) {
            // Locked pixels stay as they were; so do open ones the canvas already paints.
            if (k[x * 4 + 3] >= 128 || o[x * 4 + 3] > 0) continue;
            // The weight is 0 only when the canvas has no painted pixel at all. The fallback of 1
            // then avoids a division by zero, and the alpha set below stays 0.
            const float* d = &f.c[(size_t(y) * W + x) * 4];
            const float wgt = d[3] > 0 ? d[3] : 1.f;
            // A faint grain, different per variant, so the filled band is not a flat smear.
            const int grain = int(((quint32(x) * 73856093u) ^ (quint32(y) * 19349663u) ^ seed) % 7) - 3;
            for (int i = 0; i < 3; ++i)
                o[x * 4 + i] = uchar(std::clamp(int(d[i] / wgt + 0.5f) + grain, 0, 255));
            o[x * 4 + 3] = d[3] > 0 ? 255 : 0;
        }
    }
    return out;
}

namespace {

quint32 crc32(const QByteArray& data) {
    // The table is built once, on the first call, with one entry per byte value.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (const char ch : data)
        c = table[(c ^ quint8(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// PNG stores numbers with the highest byte first: 1000 is written as 00 00 03 e8.
void be32(QByteArray& out, quint32 v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// The length counts the data alone, while the checksum covers type and data, so the two are joined
// first. The type must have four characters.
void chunk(QByteArray& png, const char* type, const QByteArray& data) {
    be32(png, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    png += body;
    be32(png, crc32(body));
}

} // namespace

// A correct signature followed by 4000 patterned bytes that form no valid header chunk: it looks
// like a PNG at first but cannot be read as one.
QByteArray corruptPng() {
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 4000; ++i)
        out.append(char((i * 131 + 7) & 0xff));
    return out;
}

// The header claims side × side pixels whatever the data holds, so with a side over the limit
// decodeDataUrl() refuses it on the declared size, before decoding.
QByteArray oversizedPng(int side) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    be32(ihdr, quint32(side));
    be32(ihdr, quint32(side));
    // Eight bits per channel, RGBA colour, standard compression and filtering, no interlacing.
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    chunk(png, "IHDR", ihdr);
    // A few rows' worth of zeros: deflate makes megabytes of pixels out of a few hundred bytes.
    const QByteArray z = qCompress(QByteArray(1 << 20, '\0'), 9).mid(4);
    // The four bytes cut off above are the length prefix qCompress adds; IDAT needs the bare zlib
    // stream.
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

} // namespace tesk::cloud
