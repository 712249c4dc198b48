// Pictures that are not sound are refused before anything is decoded whole or reserved, and a
// wallet that cannot pay for every picture of a job starts nothing.
#include "ImageTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

// Builds damaged and oversized pictures, sends them as image jobs and checks that a refused job
// leaves the balance as it was. The bomb is put together chunk by chunk with correct lengths and
// checksums, so its declared size is what stands out and not broken framing. A small valid PNG
// serves as the accepted counterpart and as the source of the cut file. Each test starts its own
// service, so its wallet is untouched by the others.
quint32 crc(const QByteArray& data) {
    quint32 c = 0xffffffffu;
    for (const char ch : data) {
        // The cast keeps a byte of 0x80 or more from being sign-extended, which would flip the
        // upper bits of the sum where char is signed.
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

QByteArray be32(quint32 v) {
    // PNG stores numbers with the highest byte first: 50000 is 0xC350 and becomes 00 00 C3 50.
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray chunk(const char* type, const QByteArray& data) {
    // The checksum covers the type and the data but not the length in front, so those two are
    // joined first.
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + body + be32(crc(body));
}

// A decompression bomb: a few kilobytes whose header declares 50000 × 50000 RGBA pixels.
QByteArray bombPng() {
    // The length of 5 is given because the literal contains zero bytes, at which a plain C string
    // would end. With the two sizes this makes the 13 bytes of an IHDR.
    const QByteArray ihdr = be32(50000) + be32(50000) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // qCompress puts a four-byte length before the zlib stream; mid(4) removes it, since IDAT
    // holds the bare stream. Four megabytes of zeros pack very small, far short of the 10 GB that
    // 50000 × 50000 pixels of four bytes would need.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", qCompress(QByteArray(4 << 20, '\0'), 9).mid(4)) + chunk("IEND", {});
}

QByteArray soundPng() {
    QImage image(40, 40, QImage::Format_RGBA8888);
    image.fill(QColor(10, 120, 200));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

} // namespace

TEST(ImageInput, CorruptFilesAndBombsAreRefusedAndCostNothing) {
    auto r = startImageService("demo");
    const ImageClient c = clientOf(*r);
    const qint64 before = c.balance();
    const QByteArray sound = soundPng();
    struct Case {
        const char* name;
        QString image;
    };
    const QList<Case> cases{
        {"decompression bomb", dataUrl(bombPng())},
        {"cut file", dataUrl(sound.left(sound.size() / 2))},
        {"garbage after the signature", dataUrl(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(500, 'x'))},
        {"not a picture", dataUrl("hello world, not an image")},
        {"not base64", "data:image/png;base64,***"},
        {"not a data url", "https://example.com/a.png"},
    };
    for (const Case& k : cases) {
        // Each picture is tried as a second input and as a mask, next to a sound first picture, so
        // only the bad one can explain the refusal.
        for (const bool asMask : {false, true}) {
            QJsonObject body{{"prompt", "改成蓝色"}, {"count", 1}};
            if (asMask) {
                body["images"] = QJsonArray{dataUrl(sound)};
                body["mask"] = k.image;
                body["mode"] = "edit";
            } else {
                body["images"] = QJsonArray{dataUrl(sound), k.image};
            }
            const HttpReply reply = c.post("/image/jobs", body);
            EXPECT_EQ(reply.status, 400) << k.name << (asMask ? " (mask)" : "");
            EXPECT_EQ(reply.json.value("code").toString(), "INVALID_IMAGE") << k.name;
            EXPECT_FALSE(reply.json.value("message").toString().isEmpty()) << k.name;
        }
    }
    // One comparison covers all twelve refusals, six pictures in two roles.
    EXPECT_EQ(c.balance(), before);
    // The sound picture alone goes through.
    int status = 0;
    c.submit({{"prompt", "改成蓝色"}, {"count", 1}, {"images", QJsonArray{dataUrl(sound)}}}, &status);
    EXPECT_EQ(status, 200);
}

TEST(ImageInput, ARequestsPicturesShareOnePixelBudget) {
    auto r = startImageService("demo");
    const ImageClient c = clientOf(*r);
    QImage large(5000, 5000, QImage::Format_RGB32); // 25 megapixels, a small file
    large.fill(QColor(90, 90, 90));
    // Three copies come to 75 megapixels. The refusal names the third picture, so 50 still fit,
    // and no single picture is too large by itself.
    const QString url = pngDataUrl(large);
    const HttpReply three =
        c.post("/image/jobs", {{"prompt", "参考"}, {"count", 1}, {"images", QJsonArray{url, url, url}}});
    EXPECT_EQ(three.status, 400);
    EXPECT_EQ(three.json.value("code").toString(), "INVALID_IMAGE");
    EXPECT_TRUE(three.json.value("message").toString().startsWith("第 3 张"))
        << three.json.value("message").toString().toStdString();
}

TEST(ImageInput, AJobTheWalletCannotPayWhollyStartsNothing) {
    // The welcome bonus of 2000 pays for two pictures at 800, not three.
    auto r = startImageService("demo", {}, {"--image-price", "800"});
    const ImageClient c = clientOf(*r);
    const qint64 before = c.balance();
    ASSERT_EQ(before, 2000);
    const HttpReply refused = c.post("/image/jobs", {{"prompt", "三张海报"}, {"count", 3}});
    // Three pictures would cost 2400; the job is refused whole and not cut down to the two that
    // 2000 could pay for.
    EXPECT_EQ(refused.status, 402);
    EXPECT_EQ(refused.json.value("code").toString(), "INSUFFICIENT_BALANCE");
    EXPECT_EQ(c.balance(), before);
    const QJsonObject job = c.submit({{"prompt", "两张海报"}, {"count", 2}}).value("job").toObject();
    // Both pictures are paid for at submission: 2000 less 1600 leaves 400 before the job has
    // ended.
    EXPECT_EQ(job.value("balanceMilliYuan").toInteger(), 400);
    EXPECT_EQ(c.pollUntilEnded(job.value("id").toString()).value("status").toString(), "done");
    // Finishing the job takes nothing further, and the 400 left is too little for one more picture
    // at 800.
    EXPECT_EQ(c.balance(), 400);
    EXPECT_EQ(c.post("/image/jobs", {{"prompt", "再来一张"}, {"count", 1}}).status, 402);
}
