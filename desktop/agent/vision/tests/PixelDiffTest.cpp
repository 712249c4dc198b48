// The pixel test and the heat map on 200 × 200 pictures of a 100 × 100 mm area (2 pixels per
// millimetre) whose trim is the square from 20 to 80 mm, so every expected number can be
// worked out by hand.

#include "VisionTestSupport.h"

#include "agent/vision/PixelDiff.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

const QColor kInk(30, 60, 200);
// The trim in pixels: columns and rows 40 up to 160.
const QRect kTrimPx(40, 40, 120, 120);
// The inset trim the test compares: 0.35 mm in, columns and rows 41 up to 159.
constexpr int kInnerPixels = 118 * 118;

// Areas are given as left, top, right, bottom in millimetres with the vertical axis pointing up.
// 50.8 dpi are 50.8 / 25.4 = 2 pixels per millimetre, so the trim's top at 80 mm falls on row (100
// − 80) × 2 = 40. Keep the resolution, the area and the 200-pixel pictures in step, or the pixel
// constants above no longer fit.
DiffBaseline baselineOf(const QImage& image) {
    DiffBaseline b;
    b.captured = true;
    b.image = image;
    b.roi = {0, 100, 100, 0};
    b.trim = {20, 80, 80, 20};
    b.dpi = 50.8;
    return b;
}

// The artwork fills the trim exactly, nothing outside.
QImage artworkToTheTrim() {
    QImage image = filled(200, 200, Qt::transparent);
    paintRect(image, kTrimPx, kInk);
    return image;
}

// The order of the report is kept, and the tests rely on it when they compare whole lists or look
// at the first and last entry.
QStringList failures(const QJsonObject& r) {
    QStringList out;
    for (const QJsonValue& v : r.value("failures").toArray())
        out << v.toString();
    return out;
}

// Changes the first n pixels of the inset trim, row by row.
QImage withChangedPixels(QImage image, int n) {
    // The index wraps after 118 columns: pixel 117 is the last of row 41 and pixel 118 starts row
    // 42. n must not exceed kInnerPixels, or the changes run below the inset trim and are not
    // counted.
    for (int i = 0; i < n; ++i)
        image.setPixelColor(41 + i % 118, 41 + i / 118, QColor(250, 250, 0));
    return image;
}

TEST(PixelDiffTest, IdenticalPicturesPassTheFidelityTest) {
    const QImage art = artworkToTheTrim();
    const QJsonObject r = runPixelDiffUnitTest(baselineOf(art), art, "fidelity", 3);
    EXPECT_TRUE(r.value("ok").toBool());
    EXPECT_TRUE(r.value("passed").toBool());
    EXPECT_EQ(r.value("trimFidelityPct").toDouble(), 100);
    EXPECT_EQ(r.value("trimChangedPct").toDouble(), 0);
    EXPECT_EQ(r.value("summary").toString(), QStringLiteral("设计单元测试通过（原成品保真 100.0%）"));
    // A bleed of 3 mm was passed in, but the fidelity mode does not measure it.
    EXPECT_FALSE(r.contains("bleedCoverage"));
}

TEST(PixelDiffTest, ArtworkThatStopsAtTheTrimFailsEveryBleedSide) {
    const QImage art = artworkToTheTrim();
    const QJsonObject r = runPixelDiffUnitTest(baselineOf(art), art, "bleed", 3);
    EXPECT_FALSE(r.value("passed").toBool());
    // The list is compared as a whole, which also fixes the order of the sides and shows that an
    // empty bleed brings no seam failures on top of the missing coverage.
    EXPECT_EQ(failures(r), (QStringList{QStringLiteral("左侧 3.0mm 出血带覆盖率仅 0.0%（存在明显露白）"),
                                        QStringLiteral("右侧 3.0mm 出血带覆盖率仅 0.0%（存在明显露白）"),
                                        QStringLiteral("顶部 3.0mm 出血带覆盖率仅 0.0%（存在明显露白）"),
                                        QStringLiteral("底部 3.0mm 出血带覆盖率仅 0.0%（存在明显露白）"),
                                        QStringLiteral("四个外角出血覆盖率仅 0.0%（角部缺失）")}));
    EXPECT_EQ(r.value("expectedBleedMm").toDouble(), 3);
    EXPECT_EQ(r.value("bleedCoverage").toObject().value("corners").toDouble(), 0);
    EXPECT_EQ(r.value("summary").toString(),
              QStringLiteral("单元测试未通过：") + failures(r).join(QStringLiteral("；")));

    const QImage map = composeBeforeAfterHeatmap(baselineOf(art), art, r, 3);
    // Two panels of 200 pixels with a gap of 10 make 410, and a strip of 26 above them makes 226.
    // A pixel (x, y) of the after picture is therefore found at (210 + x, 26 + y), and one of the
    // before picture at (x, 26 + y).
    ASSERT_EQ(map.size(), QSize(410, 226));
    savePicture(map, "heatmap_bleed_missing.png");
    // The left band (columns 34..40 of the after panel) is framed and tinted red; the trim itself
    // carries no red layer, since nothing in it changed.
    const QColor band = map.pixelColor(210 + 36, 26 + 60);
    EXPECT_GT(band.red(), band.blue()) << "a red frame over the grey backdrop";
    EXPECT_EQ(map.pixelColor(210 + 100, 26 + 100), kInk);
}

TEST(PixelDiffTest, AFilledBleedOfTheSameColourPasses) {
    const QImage before = artworkToTheTrim();
    QImage after = filled(200, 200, Qt::transparent);
    // Six pixels are the 3 mm of bleed. Growing the rectangle on all sides at once fills the four
    // corners too, which are measured separately.
    paintRect(after, kTrimPx.adjusted(-6, -6, 6, 6), kInk);
    const QJsonObject r = runPixelDiffUnitTest(baselineOf(before), after, "bleed", 3);
    EXPECT_TRUE(r.value("passed").toBool()) << failures(r).join("\n").toStdString();
    const QJsonObject cover = r.value("bleedCoverage").toObject();
    for (const char* side : {"left", "right", "top", "bottom", "corners"})
        EXPECT_EQ(cover.value(side).toDouble(), 100) << side;
    EXPECT_EQ(r.value("seamDelta").toObject().value("left").toDouble(), 0);
}

TEST(PixelDiffTest, ABleedOfAnotherColourShowsItsSeams) {
    const QImage before = artworkToTheTrim();
    QImage after = filled(200, 200, Qt::transparent);
    paintRect(after, kTrimPx.adjusted(-6, -6, 6, 6), QColor(250, 250, 250));
    // The trim is painted last, over the near-white, so the artwork itself is unchanged and just
    // the ring around it differs.
    paintRect(after, kTrimPx, kInk);
    const QJsonObject r = runPixelDiffUnitTest(baselineOf(before), after, "bleed", 3);
    EXPECT_FALSE(r.value("passed").toBool());
    const QStringList f = failures(r);
    // One failure per side and none for coverage or corners: the bleed is completely filled,
    // merely in the wrong colour.
    ASSERT_EQ(f.size(), 4);
    // sqrt(220² + 190² + 50²) ≈ 294.97 between the ink and the near-white bleed.
    EXPECT_EQ(f.first(), QStringLiteral("左侧接缝色差过大（Δ=295.0），疑似补色错误或未贴合"));
    EXPECT_TRUE(f.last().startsWith(QStringLiteral("底部接缝色差过大")));
    const QImage map = composeBeforeAfterHeatmap(baselineOf(before), after, r, 3);
    savePicture(map, "heatmap_bleed_seams.png");
}

TEST(PixelDiffTest, TheTrimChangeLimitIsTwoAndAHalfPercent) {
    const QImage art = artworkToTheTrim();
    // Integer division cuts 13924 × 25 / 1000 = 348.1 down to 348, just inside the limit. The line
    // below adds 1 to its 362 to be clearly outside.
    const int atLimit = kInnerPixels * 25 / 1000;       // 348 pixels: 2.499 %
    const int overLimit = kInnerPixels * 26 / 1000 + 1; // 363 pixels: 2.607 %
    const QJsonObject pass =
        runPixelDiffUnitTest(baselineOf(art), withChangedPixels(art, atLimit), "fidelity", 0);
    EXPECT_TRUE(pass.value("passed").toBool());
    // The report rounds to one decimal, so the 2.499 % of this case reads as 2.5.
    EXPECT_EQ(pass.value("trimChangedPct").toDouble(), 2.5);
    const QJsonObject fail =
        runPixelDiffUnitTest(baselineOf(art), withChangedPixels(art, overLimit), "fidelity", 0);
    EXPECT_FALSE(fail.value("passed").toBool());
    EXPECT_EQ(failures(fail),
              QStringList{QStringLiteral("原成品区（TrimBox）内有 2.6% 像素发生变动（保真率 97.4% < "
                                         "97.5%），疑似原图被缩放变形、偏移或前景文字被出血遮挡")});
    // Any other mode reports the numbers and passes.
    const QJsonObject other =
        runPixelDiffUnitTest(baselineOf(art), withChangedPixels(art, 5000), "layout", 3);
    // 5000 of 13924 pixels are about 35.9 %, far over the limit, and still the verdict is a pass
    // because of the mode.
    EXPECT_TRUE(other.value("passed").toBool());
    EXPECT_GT(other.value("trimChangedPct").toDouble(), 30);
    EXPECT_FALSE(other.contains("bleedCoverage"));
}

TEST(PixelDiffTest, AChangedSquareIsPaintedRedOnTheAfterPanel) {
    const QImage before = artworkToTheTrim();
    QImage after = before;
    // The square covers columns and rows 80 to 109, well inside the inset trim, so its full 900
    // pixels count. The probe at (95, 95) below is near its centre.
    paintRect(after, QRect(80, 80, 30, 30), QColor(255, 255, 255));
    const QJsonObject r = runPixelDiffUnitTest(baselineOf(before), after, "fidelity", 0);
    EXPECT_FALSE(r.value("passed").toBool());
    EXPECT_EQ(r.value("trimChangedPct").toDouble(), 6.5); // 900 of 13924 pixels
    const QImage map = composeBeforeAfterHeatmap(baselineOf(before), after, r, 0);
    savePicture(map, "heatmap_changed_square.png");
    const QColor changed = map.pixelColor(210 + 95, 26 + 95);
    EXPECT_GT(changed.red(), 240);
    EXPECT_LT(changed.green(), 160) << "white under the red layer turns pink-red";
    EXPECT_EQ(map.pixelColor(210 + 60, 26 + 60), kInk) << "unchanged pixels stay as they are";
    EXPECT_EQ(map.pixelColor(95, 26 + 95), kInk) << "the before panel has no red";
}

TEST(PixelDiffTest, AMovedObjectAndAnAfterPictureOfAnotherSize) {
    QImage before = filled(200, 200, Qt::white);
    paintRect(before, QRect(60, 60, 40, 40), Qt::black);
    QImage moved = filled(200, 200, Qt::white);
    // Moved by 20 columns and 10 rows, the two squares of 1600 pixels share 20 × 30 = 600. That
    // leaves 1000 changed pixels in each, 2000 of 13924 or about 14.4 %, which is enough to fail
    // without the bleed check.
    paintRect(moved, QRect(80, 70, 40, 40), Qt::black);
    const QJsonObject r = runPixelDiffUnitTest(baselineOf(before), moved, "bleed", 0.1);
    EXPECT_FALSE(r.value("passed").toBool());
    EXPECT_FALSE(r.contains("expectedBleedMm")) << "a bleed of 0.1 mm or less is not checked";
    savePicture(composeBeforeAfterHeatmap(baselineOf(before), moved, r, 0.1), "heatmap_moved_object.png");

    // Half the size, same drawing: scaled up to the baseline's size before comparing.
    QImage plain = filled(200, 200, Qt::white);
    // The square lies on even coordinates, and Qt's default scaling picks pixels without blending.
    // Halving therefore keeps its edges sharp, and scaling up again brings the same drawing back.
    paintRect(plain, QRect(80, 80, 20, 20), Qt::black);
    const QImage half = plain.scaled(100, 100);
    const QJsonObject same = runPixelDiffUnitTest(baselineOf(plain), half, "fidelity", 0);
    EXPECT_TRUE(same.value("passed").toBool()) << same.value("trimChangedPct").toDouble();
}

TEST(PixelDiffTest, NothingToCompare) {
    const QImage art = artworkToTheTrim();
    DiffBaseline none;
    const QJsonObject r = runPixelDiffUnitTest(none, art, "bleed", 3);
    // Comparing the whole object also proves that a refused run carries no numbers.
    EXPECT_EQ(
        r, (QJsonObject{{"ok", false},
                        {"passed", false},
                        {"error", QStringLiteral("缺少基准快照或执行后快照，无法运行像素 Diff 单元测试")}}));
    EXPECT_FALSE(runPixelDiffUnitTest(baselineOf(art), QImage(), "bleed", 3).value("ok").toBool());
    // The empty report is no obstacle here; it is the missing picture on either side that makes
    // the result null.
    EXPECT_TRUE(composeBeforeAfterHeatmap(none, art, {}, 3).isNull());
    EXPECT_TRUE(composeBeforeAfterHeatmap(baselineOf(art), QImage(), {}, 3).isNull());
}

TEST(PixelDiffTest, BaselineArtworkThatMissesAnEdgeIsNotJudgedThere) {
    // The baseline's artwork leaves 40 % of the left 1 mm strip empty: that side is not judged.
    QImage before = artworkToTheTrim();
    // The two columns are the 1 mm strip, and 48 of its 120 rows are 40 %. This needs paintRect to
    // overwrite pixels: blended, a transparent colour would change nothing.
    paintRect(before, QRect(40, 40, 2, 48), Qt::transparent);
    const QJsonObject r = runPixelDiffUnitTest(baselineOf(before), before, "bleed", 3);
    const QStringList f = failures(r);
    EXPECT_FALSE(f.join("|").contains(QStringLiteral("左侧"))) << f.join("\n").toStdString();
    EXPECT_TRUE(f.join("|").contains(QStringLiteral("右侧")));
    // The left strip is 60 % filled. One edge below 85 % is enough to leave the corners unjudged,
    // even though the other three are complete.
    EXPECT_FALSE(f.join("|").contains(QStringLiteral("四个外角"))) << "not every edge is above 85 %";
}

} // namespace
