// Pictures for the model: decoding, the backdrop, the size and quality bounds, the numbered
// marks and their labels; the mark list and the JSON the model reads.

#include "VisionTestSupport.h"

#include "agent/vision/AnnotatedPreview.h"
#include "agent/vision/InspectScript.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Layer and name carry spaces around them so that a test can see them trimmed. The height is t − b
// because the vertical axis points up.
QVariantMap markMap(const QString& mark, double l, double t, double r, double b) {
    return {{"mark", mark},      {"id", "7"},           {"type", "path"},   {"leftMm", l},
            {"topMm", t},        {"rightMm", r},        {"bottomMm", b},    {"widthMm", r - l},
            {"heightMm", t - b}, {"layer", " 图层 1 "}, {"name", "  Logo "}};
}

TEST(PreviewTest, DataUrlsThatAreRefused) {
    // This one good URL is the base of the refusals below: each damaged variant differs in a
    // single respect, so the refusal can be put down to it.
    const QString bmp = dataUrl(filled(20, 20, Qt::red));
    EXPECT_TRUE(composeAnnotatedPreview(bmp, 768, 78, true).ok);
    QString upper = bmp;
    // Exactly the 11 characters of "data:image/" are replaced, which shows that the prefix is
    // matched without regard to case.
    upper.replace(0, 11, QStringLiteral("DATA:IMAGE/"));
    EXPECT_TRUE(composeAnnotatedPreview(upper, 768, 78, true).ok);
    EXPECT_FALSE(composeAnnotatedPreview(bmp.mid(5), 768, 78, true).ok) << "no scheme";
    EXPECT_FALSE(composeAnnotatedPreview(QStringLiteral("data:image/bmp;base64"), 768, 78, true).ok)
        << "no comma";
    EXPECT_FALSE(composeAnnotatedPreview(QStringLiteral("data:image/bmp;base64,AAAA"), 768, 78, true).ok);
    EXPECT_FALSE(composeAnnotatedPreview({}, 768, 78, true).ok);
    const AnnotatedPreview none = composeAnnotatedPreview({}, 768, 78, true);
    // A refused preview keeps an empty URL and a width of 0.
    EXPECT_TRUE(none.dataUrl.isEmpty());
    EXPECT_EQ(none.width, 0);
}

TEST(PreviewTest, SizesAreBounded) {
    // The requested side is held between 256 and 1536: 4000 becomes 1536 and gives 1000 × 1536 /
    // 3000 = 512, while 100 becomes 256 and gives 85.3, hence 85. A picture smaller than the bound
    // is not enlarged.
    struct Case {
        QSize in;
        int maxSide;
        QSize out;
    } cases[] = {
        {{3000, 1000}, 4000, {1536, 512}}, {{3000, 1000}, 100, {256, 85}}, {{500, 300}, 768, {500, 300}}};
    for (const Case& c : cases) {
        const AnnotatedPreview p = composeAnnotatedPreview(
            dataUrl(filled(c.in.width(), c.in.height(), Qt::white), "PNG"), c.maxSide, 78, false);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(QSize(p.width, p.height), c.out);
        const QImage jpeg = decodeDataUrl(p.dataUrl);
        EXPECT_EQ(jpeg.size(), c.out);
        EXPECT_TRUE(p.dataUrl.startsWith("data:image/jpeg;base64,"));
        // The prefix "data:image/jpeg;base64," is 23 characters long. The count is that of the
        // decoded JPEG, not of the longer base64 text.
        EXPECT_EQ(p.bytes, QByteArray::fromBase64(p.dataUrl.mid(23).toLatin1()).size());
        const QImage thumb = decodeDataUrl(p.thumbnailDataUrl);
        EXPECT_LE(thumb.width(), 240);
        EXPECT_LE(thumb.height(), 180);
    }
}

TEST(PreviewTest, QualityIsClamped) {
    // A noisy picture, so the JPEG size follows the quality.
    QImage noise(300, 300, QImage::Format_ARGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            noise.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * x + y) % 256, (y * y * 3 + x) % 256));
    const QString url = dataUrl(noise, "PNG");
    // The picture and its size stay the same from call to call, so a difference in bytes can come
    // from the quality alone.
    const auto bytes = [&](int q) { return composeAnnotatedPreview(url, 768, q, false).bytes; };
    EXPECT_EQ(bytes(95), bytes(92));
    EXPECT_EQ(bytes(10), bytes(60));
    // Without this check the two equalities above would also hold if the quality were ignored
    // altogether.
    EXPECT_NE(bytes(60), bytes(92));
}

TEST(PreviewTest, TransparentAreasShowTheBackdropAndTheFrame) {
    // A transparent margin of 20 pixels surrounds a white square. White artwork has to stand out
    // from the backdrop, which is why a pixel of each is probed.
    QImage capture = filled(60, 60, Qt::transparent);
    paintRect(capture, QRect(20, 20, 20, 20), Qt::white);
    const QList<AgentSceneItem> marks = buildSetOfMarks({markMap("#1", 0, 100, 50, 50)});
    const CaptureCropBox crop{true, 0, 100, 100, 0};
    const AnnotatedPreview p = composeAnnotatedPreview(dataUrl(capture, "PNG"), 768, 92, true, crop, marks);
    ASSERT_TRUE(p.ok);
    const QImage out = decodeDataUrl(p.dataUrl);
    // JPEG does not keep colours exactly, so up to 7 steps of difference per channel are accepted.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
               std::abs(a.blue() - b.blue()) < 8;
    };
    EXPECT_TRUE(near(out.pixelColor(10, 30), QColor("#E2E8F0"))) << "backdrop";
    EXPECT_TRUE(near(out.pixelColor(30, 30), Qt::white)) << "white artwork";
    EXPECT_TRUE(near(out.pixelColor(0, 30), QColor("#CBD5E1"))) << "frame";
    EXPECT_TRUE(near(out.pixelColor(5, 5), QColor("#E2E8F0"))) << "no marks on a 60 pixel canvas";

    const AnnotatedPreview white = composeAnnotatedPreview(dataUrl(capture, "PNG"), 768, 92, false);
    // The same capture with the flag off: the transparent margin now comes out white instead of
    // grey.
    EXPECT_TRUE(near(decodeDataUrl(white.dataUrl).pixelColor(10, 30), Qt::white));
    const AnnotatedPreview small =
        composeAnnotatedPreview(dataUrl(filled(15, 15, Qt::transparent), "PNG"), 768, 92, true);
    EXPECT_TRUE(near(decodeDataUrl(small.dataUrl).pixelColor(0, 7), QColor("#E2E8F0")))
        << "no frame at 15 pixels";
}

TEST(PreviewTest, MarksAreBoxedAndLabelled) {
    // A 500 × 500 capture of a 100 × 100 mm crop: 5 pixels per millimetre.
    const QString url = dataUrl(filled(500, 500, Qt::white), "PNG");
    // Columns are 5 × the millimetres and rows 5 × (100 − millimetres), so #1 runs from column 50
    // to 200 and from row (100 − 90) × 5 = 50 to 200. The others are a narrow box, one too thin to
    // draw at its true width, and one outside the crop.
    const QVariantList maps{markMap("#1", 10, 90, 40, 60), markMap("#2", 10, 90, 40, 60),
                            markMap("#3", 60, 40, 61, 20), markMap("#4", 80, 30, 80.4, 10),
                            markMap("#5", 200, 300, 250, 250)};
    QList<AgentSceneItem> marks = buildSetOfMarks(maps);
    // A text that is no colour must not lose the mark; it is drawn in the fallback colour.
    marks[2].colorHex = QStringLiteral("not a colour");
    const AnnotatedPreview p =
        composeAnnotatedPreview(url, 1024, 92, true, CaptureCropBox{true, 0, 100, 100, 0}, marks);
    ASSERT_TRUE(p.ok);
    const QImage out = decodeDataUrl(p.dataUrl);
    savePicture(out, "annotated_marks.png");
    // Whether a pixel within one of (x, y) carries the colour's hue (the thin outlines are blended
    // with their white halo and the JPEG, so their exact values vary).
    const auto drawnNear = [&out](int x, int y, QColor want) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = out.pixelColor(x + dx, y);
            // Hue is an angle, so 355 and 5 are 10 degrees apart and not 350.
            const int dh = std::abs(c.hsvHue() - want.hsvHue());
            // The saturation bound comes first because white and grey have no hue to compare.
            if (c.hsvSaturation() > 60 && std::min(dh, 360 - dh) < 15) return true;
        }
        return false;
    };
    // #1 and #2 share the box 50..200 × 50..200; #2 is drawn last, in the second colour.
    EXPECT_TRUE(drawnNear(200, 150, QColor("#E11D48")));
    EXPECT_TRUE(drawnNear(50, 150, QColor("#E11D48")));
    // #3 is 1 mm wide: a 5-pixel box from 300 to 305, in the fallback blue.
    EXPECT_TRUE(drawnNear(300, 350, QColor("#2563EB")));
    EXPECT_TRUE(drawnNear(305, 350, QColor("#2563EB")));
    // The probe looks at columns 301 to 303, between the two outlines at 300 and 305.
    EXPECT_FALSE(drawnNear(302, 350, QColor("#2563EB"))) << "only the outline, inside is white";
    // #4 is 0.4 mm wide: widened to 4 pixels around its centre (401), in the fourth colour.
    EXPECT_TRUE(drawnNear(399, 400, QColor("#D97706")));
    EXPECT_TRUE(drawnNear(403, 400, QColor("#D97706")));
    // #5 lies outside the crop: clamped to a sliver and dropped, so the corner stays white.
    EXPECT_FALSE(drawnNear(497, 497, QColor("#EA580C")));
    EXPECT_FALSE(drawnNear(497, 497, QColor("#7C3AED")));
    // The labels of #1 and #2 do not sit on each other: #1's capsule inside the top-left corner,
    // #2's above the box.
    EXPECT_TRUE(drawnNear(54, 60, QColor("#2563EB")));
    EXPECT_TRUE(drawnNear(54, 40, QColor("#E11D48")));
}

TEST(PreviewTest, LabelRectanglesStayInside) {
    // The arguments are the picture's size, the label's size and the wanted corner. A margin of 2
    // pixels is kept.
    EXPECT_EQ(clampLabelRect(100, 50, 30, 20, -10, -10), QRectF(2, 2, 30, 20));
    // The largest corner that fits is 100 − 30 − 2 = 68 across and 50 − 20 − 2 = 28 down.
    EXPECT_EQ(clampLabelRect(100, 50, 30, 20, 90, 40), QRectF(68, 28, 30, 20));
    // Here the right bound would be 20 − 30 − 2 = −12. The left margin wins, so the start of the
    // label stays visible.
    EXPECT_EQ(clampLabelRect(20, 50, 30, 20, 10, 10), QRectF(2, 10, 30, 20)) << "wider than the picture";
}

TEST(PreviewTest, SetOfMarksNumbersAndColours) {
    QVariantList maps;
    // Thirty maps with an empty one at index 2 leave 29 usable, more than the 24 that are kept.
    // The width is given as text to show that it is read as a number.
    for (int i = 0; i < 30; ++i)
        maps << (i == 2 ? QVariantMap{}
                        : QVariantMap{{"id", QString::number(i)}, {"leftMm", i}, {"widthMm", "2.5"}});
    // Replacing index 5 yields item 4, since the empty map before it makes no item. This map has
    // its own mark, padded with spaces, and an empty type.
    maps[5] = QVariantMap{{"mark", " #X "}, {"type", ""}, {"spotColor", " PANTONE 185 C "}};
    const QList<AgentSceneItem> items = buildSetOfMarks(maps);
    ASSERT_EQ(items.size(), 24);
    EXPECT_EQ(items[0].mark, "#1");
    EXPECT_EQ(items[2].id, "3") << "the empty map is skipped";
    // The missing map shifts ids and places apart: item 2 has id 3 and is still marked as the
    // third.
    EXPECT_EQ(items[2].mark, "#3") << "numbered by its place among the items made";
    EXPECT_EQ(items[4].mark, "#X");
    EXPECT_EQ(items[4].type, "") << "a present but empty type stays empty";
    EXPECT_EQ(items[4].spotColor, "PANTONE 185 C");
    EXPECT_EQ(items[0].type, "art");
    EXPECT_EQ(items[0].widthMm, 2.5);
    EXPECT_EQ(items[0].colorHex, "#2563EB");
    EXPECT_EQ(items[7].colorHex, "#EA580C");
    // The colours come round again after eight items, so the ninth has the colour of the first.
    EXPECT_EQ(items[8].colorHex, "#2563EB");
    // Ids 0 to 24 without the 2 are exactly 24 items, so the list was cut at its end.
    EXPECT_EQ(items.last().id, "24");
}

TEST(PreviewTest, SceneObjectsJsonLeavesOutIdsAndEmptyTexts) {
    const QList<AgentSceneItem> items = buildSetOfMarks({markMap("#1", 1, 4, 3, 2)});
    const QJsonArray json = sceneObjectsJson(items);
    ASSERT_EQ(json.size(), 1);
    // Qt keeps the keys of a JSON object sorted, which makes an exact comparison of the text
    // possible. The layer and name arrive trimmed, and neither the id 7 nor the empty spot colour
    // appears.
    EXPECT_EQ(
        QJsonDocument(json).toJson(QJsonDocument::Compact),
        QByteArray(R"([{"boundsMm":{"bottomMm":2,"leftMm":1,"rightMm":3,"topMm":4},"colorHex":"#2563EB",)"
                   R"("heightMm":2,"layer":"图层 1","mark":"#1","name":"Logo","type":"path","widthMm":2}])"));
}

TEST(PreviewTest, JsonPreviewCutsLongObjectsOnly) {
    const QJsonObject obj{{"a", "12345"}}; // {"a":"12345"} is 13 characters
    EXPECT_EQ(jsonPreview(obj, 13), QJsonValue(obj));
    const QJsonObject cut = jsonPreview(obj, 12).toObject();
    EXPECT_EQ(cut, (QJsonObject{{"preview", R"({"a":"12345")"
                                            "..."},
                                {"truncated", true},
                                {"originalChars", 13}}));
    const QJsonValue longText(QString(10000, QLatin1Char('x')));
    EXPECT_EQ(jsonPreview(longText, 10000), longText);
    EXPECT_EQ(jsonPreview(longText, 10), (QJsonObject{{"preview", QStringLiteral("xxxxxxxxxx...")},
                                                      {"truncated", true},
                                                      {"originalChars", 10000}}));
    EXPECT_EQ(jsonPreview(QJsonValue(5), 0), QJsonValue(5));
    EXPECT_EQ(jsonPreview(QJsonValue(), 0), QJsonValue());
    EXPECT_TRUE(jsonPreview(QJsonArray{1, 2, 3}, 3).toObject().value("truncated").toBool());
    // A cut that would split a character outside the basic plane stops before it.
    const QJsonArray emoji{QStringLiteral("\U0001F600")}; // ["😀"]: 2 + 2 + 2 code units
    EXPECT_EQ(jsonPreview(emoji, 3).toObject().value("preview").toString(), QStringLiteral("[\"..."));
}

TEST(PreviewTest, LogsPreviewKeepsTheFirstLinesAndSaysWhatWasLeftOut) {
    EXPECT_EQ(logsPreview({}, 10), QJsonArray());
    EXPECT_EQ(logsPreview({"abc", "de"}, 5), (QJsonArray{"abc", "de"}));
    const QJsonArray cut = logsPreview({"abc", "defg", "h"}, 5);
    ASSERT_EQ(cut.size(), 3);
    EXPECT_EQ(cut.at(0).toString(), QStringLiteral("abc"));
    EXPECT_EQ(cut.at(1).toString(), QStringLiteral("de..."));
    EXPECT_EQ(
        cut.at(2).toString(),
        QStringLiteral(
            "……日志过长，已省略其余内容（脚本共输出 3 行、8 字符；如需查看全部，请分批读取或只返回汇总）"));
    // A line that ends exactly at the limit is whole; the next one is left out.
    const QJsonArray exact = logsPreview({"abcde", "f"}, 5);
    ASSERT_EQ(exact.size(), 2);
    EXPECT_EQ(exact.at(0).toString(), QStringLiteral("abcde"));
    EXPECT_TRUE(exact.at(1).toString().contains(QStringLiteral("共输出 2 行、6 字符")));
}

TEST(PreviewTest, LogsPreviewBoundsManyEmptyLines) {
    // The empty names of ten thousand unnamed objects, one line each.
    const QJsonArray empty = logsPreview(QStringList(10000, QString()), 100);
    ASSERT_EQ(empty.size(), 101);
    EXPECT_EQ(empty.at(99).toString(), QString());
    EXPECT_TRUE(empty.last().toString().contains(QStringLiteral("共输出 10000 行、0 字符")))
        << empty.last().toString().toStdString();
    // Lines left out after a line that ends at the limit are told of even when they are empty.
    const QJsonArray tail = logsPreview({"abcde", ""}, 5);
    ASSERT_EQ(tail.size(), 2);
    EXPECT_TRUE(tail.at(1).toString().contains(QStringLiteral("共输出 2 行、5 字符")));
}

TEST(PreviewTest, ImageFromDataUrl) {
    // The pixels are never set, which does no harm because just the size and the format are
    // compared.
    const QImage rgb(8, 4, QImage::Format_RGB32);
    const QImage decoded = imageFromDataUrl(dataUrl(rgb));
    EXPECT_EQ(decoded.size(), QSize(8, 4));
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32);
    // Without a comma the whole text is the payload; stray characters are skipped.
    QString bare = dataUrl(filled(3, 3, Qt::red), "PNG");
    bare = bare.mid(bare.indexOf(',') + 1);
    // Qt's base64 decoder skips characters outside its alphabet by default, so the line break and
    // the star do not damage the payload.
    bare.insert(10, QStringLiteral("\n*"));
    EXPECT_EQ(imageFromDataUrl(bare).size(), QSize(3, 3));
    // With every character skipped no bytes are left, and the result is a null image.
    EXPECT_TRUE(imageFromDataUrl(QStringLiteral("data:image/png;base64,!!!!")).isNull());
}

} // namespace
