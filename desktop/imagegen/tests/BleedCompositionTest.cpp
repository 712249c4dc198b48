// The AI bleed's engine on real pictures: finding the artwork in what the service returned
// (in place, moved, rescaled, tinted, or not findable), and composing the full and ring
// pictures of the bleed from it (the worked example of a 100 × 50 mm artwork with 3 mm of
// bleed, the limits, the three outline modes, the seam).

#include "ImageGenTestSupport.h"

#include "imagegen/bleed/BleedComposition.h"
#include "imagegen/bleed/OutpaintAlignment.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tesk::desktop::testing {
namespace {

// The canvas the service gets for a 100 × 50 mm artwork and a margin of 8.5 mm on each side:
// 1536 × 1024 at 1536 / 117 pixels per mm, the artwork expected at about 1312.8 × 656.4 from
// (111.6, 183.8).
constexpr int kW = 1536, kH = 1024;
constexpr double kArtW = 100, kArtH = 50, kMargin = 8.5, kScale = 1536.0 / 117;
const QRectF kExpected((kW - kArtW * kScale) / 2, (kH - kArtH * kScale) / 2, kArtW* kScale, kArtH* kScale);

QImage artwork(int w = 400, int h = 200) {
    return scenePicture(w, h, QRectF(0, 0, w, h));
}

// Adds `delta` to every channel of the picture.
QImage offsetColours(QImage image, int delta) {
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width() * 4; ++x)
            if (x % 4 != 3) row[x] = uchar(std::clamp(row[x] + delta, 0, 255));
    }
    return image;
}

QImage flat(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(c);
    return image;
}

int alphaAt(const QImage& image, double x, double y) {
    return qAlpha(image.pixel(int(x), int(y)));
}

int colourDistance(QColor a, QColor b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(OutpaintAlignment, FindsTheArtworkWhereTheServicePutIt) {
    struct Case {
        const char* name;
        QRectF placed; // where the returned picture shows the artwork
        bool aligned;
    };
    const QPointF c = kExpected.center();
    auto around = [&](double dx, double dy, double scale) {
        const double w = kExpected.width() * scale, h = kExpected.height() * scale;
        return QRectF(c.x() + dx - w / 2, c.y() + dy - h / 2, w, h);
    };
    const Case cases[] = {
        {"in place", kExpected, true},
        {"moved right and up", around(60, -40, 1.0), true},
        {"moved left and down", around(-90, 70, 1.0), true},
        {"scaled up", around(0, 0, 1.1), true},
        {"scaled down and moved", around(25, 15, 0.9), true},
        {"scaled beyond the search", around(0, 0, 0.55), false},
        {"moved beyond the search", around(420, 0, 1.0), false},
    };
    const QImage art = artwork();
    const double pxPerThumb = kW / 160.0;
    for (const Case& k : cases) {
        const OutpaintPlacement p =
            estimateOutpaintPlacement(scenePicture(kW, kH, k.placed), art, kArtW, kArtH, kMargin);
        EXPECT_EQ(p.aligned, k.aligned) << k.name << " ncc " << p.ncc;
        const QRectF found(p.artworkXPx, p.artworkYPx, p.artworkWidthPx, p.artworkHeightPx);
        const QRectF want = k.aligned ? k.placed : kExpected;
        EXPECT_LT(std::abs(found.x() - want.x()), pxPerThumb) << k.name;
        EXPECT_LT(std::abs(found.y() - want.y()), pxPerThumb) << k.name;
        EXPECT_LT(std::abs(found.width() - want.width()), 2 * pxPerThumb) << k.name;
        EXPECT_LT(std::abs(found.height() - want.height()), 2 * pxPerThumb) << k.name;
        if (k.aligned) {
            EXPECT_GT(p.ncc, 0.9) << k.name;
        } else {
            EXPECT_LT(p.ncc, 0.55) << k.name;
        }
    }
}

TEST(OutpaintAlignment, AnArtworkThatCannotBeMatchedKeepsTheExpectedPlace) {
    QImage spot = flat(400, 200, Qt::transparent);
    for (int y = 90; y < 110; ++y)
        for (int x = 190; x < 210; ++x)
            spot.setPixelColor(x, y, Qt::red);
    struct Case {
        const char* name;
        QImage art;
    };
    const Case cases[] = {
        {"no artwork", QImage()},
        {"smaller than 8 pixels", artwork(7, 40)},
        {"one flat colour", flat(400, 200, QColor(120, 90, 60))},
        {"transparent but a small spot", spot},
    };
    const QImage returned = scenePicture(kW, kH, kExpected);
    for (const Case& k : cases) {
        const OutpaintPlacement p = estimateOutpaintPlacement(returned, k.art, kArtW, kArtH, kMargin);
        EXPECT_FALSE(p.aligned) << k.name;
        EXPECT_EQ(p.ncc, 0) << k.name;
        EXPECT_NEAR(p.artworkXPx, kExpected.x(), 1e-6) << k.name;
        EXPECT_NEAR(p.artworkYPx, kExpected.y(), 1e-6) << k.name;
        EXPECT_NEAR(p.artworkWidthPx, kExpected.width(), 1e-6) << k.name;
        EXPECT_EQ(p.shiftR, 0) << k.name;
    }
}

TEST(OutpaintAlignment, ATintOfTheReturnedPictureIsMeasuredAndHeldWithinTwelve) {
    struct Case {
        int tint; // added to the returned picture
        double shift;
    };
    const Case cases[] = {{-30, 12}, {-10, 7}, {10, -7}, {0, 0}};
    const QImage art = artwork();
    for (const Case& k : cases) {
        const OutpaintPlacement p = estimateOutpaintPlacement(
            offsetColours(scenePicture(kW, kH, kExpected), k.tint), art, kArtW, kArtH, kMargin);
        ASSERT_TRUE(p.aligned) << k.tint;
        // Resampling blurs the block edges a little: the offset is measured to about a level.
        EXPECT_NEAR(p.shiftR, k.shift, 1.0) << k.tint;
        EXPECT_NEAR(p.shiftG, k.shift, 1.0) << k.tint;
        EXPECT_NEAR(p.shiftB, k.shift, 1.0) << k.tint;
    }
}

// The worked example: the service shows the 100 × 50 mm artwork at 1000 × 500 pixels.
TEST(BleedComposition, TheWorkedExampleCoversTheArtworkAndItsBleedAt254Dpi) {
    const QRectF placed(85, 85, 1000, 500);
    const QImage returned = scenePicture(1170, 670, placed);
    // Where nothing is searched for, the artwork is where it was sent.
    const OutpaintAlignment r = alignOutpaintedBleed(returned, {}, 10, 200, kArtW, kArtH, 3, kMargin, {}, {});
    ASSERT_FALSE(r.fullImage.isNull());
    EXPECT_FALSE(r.aligned);
    EXPECT_EQ(r.fullImage.size(), QSize(1060, 560));
    EXPECT_EQ(r.ringImage.size(), QSize(1060, 560));
    EXPECT_NEAR(r.effectiveDpi, 254, 0.5);
    EXPECT_DOUBLE_EQ(r.bleedLeftMm, 7);
    EXPECT_DOUBLE_EQ(r.bleedTopMm, 203);
    EXPECT_DOUBLE_EQ(r.bleedWidthMm, 106);
    EXPECT_DOUBLE_EQ(r.bleedHeightMm, 56);
    EXPECT_FALSE(r.contoured);
    // The band is the scene: 1.5 mm outside the artwork the picture shows what the service
    // painted there.
    for (double v : {0.25, 0.5, 0.75})
        EXPECT_LE(colourDistance(r.fullImage.pixelColor(15, int(30 + v * 500)), blockScene(-0.015, v)), 3)
            << v;
    // The full picture is opaque to its edges; the ring is open in the artwork's middle.
    EXPECT_EQ(alphaAt(r.fullImage, 0, 0), 255);
    EXPECT_EQ(alphaAt(r.fullImage, 1059, 559), 255);
    EXPECT_EQ(alphaAt(r.ringImage, 530, 280), 0);
    // With the artwork the search finds it there, its size to within two pixels of its thumbnail.
    const OutpaintAlignment found =
        alignOutpaintedBleed(returned, artwork(), 10, 200, kArtW, kArtH, 3, kMargin, {}, {});
    EXPECT_TRUE(found.aligned);
    EXPECT_GE(found.ncc, 0.9);
    EXPECT_NEAR(found.fullImage.width(), 1060, 2 * 1060 * 1170 / 160.0 / 1000);
    EXPECT_NEAR(found.effectiveDpi, 254, 2 * 254 * 1170 / 160.0 / 1000);
}

// What the service moved, the composition puts back: the band outside the artwork is the
// scene as painted around the artwork where it really is.
TEST(BleedComposition, AMovedAndRescaledResultIsPutBackBeforeItIsCut) {
    const QRectF moved(kExpected.x() + 70, kExpected.y() - 45, kExpected.width() * 1.06,
                       kExpected.height() * 1.06);
    const OutpaintAlignment r = alignOutpaintedBleed(scenePicture(kW, kH, moved), artwork(), 10, 200, kArtW,
                                                     kArtH, 3, kMargin, {}, {});
    ASSERT_TRUE(r.aligned);
    EXPECT_GE(r.ncc, 0.9);
    const double pxPerMm = r.fullImage.width() / 106.0;
    EXPECT_NEAR(pxPerMm, moved.width() / kArtW, 0.3);
    int checked = 0;
    for (int bu = 1; bu < 16; ++bu) {
        // 1.5 mm above the artwork's top edge, in the middle of each block column.
        const double u = bu / 16.0, v = -1.5 / kArtH;
        const QColor got = r.fullImage.pixelColor(int((3 + u * kArtW) * pxPerMm), int(1.5 * pxPerMm));
        EXPECT_LE(colourDistance(got, blockScene(u, v)), 4) << bu;
        ++checked;
    }
    EXPECT_EQ(checked, 15);
}

TEST(BleedComposition, RefusesWhatCannotBeComposedAndHoldsTheCanvasWithinItsLimits) {
    const QImage returned = scenePicture(1170, 670, QRectF(85, 85, 1000, 500));
    struct Case {
        const char* name;
        QImage returned;
        double widthMm, heightMm, bleedMm;
        bool composed;
    };
    const Case cases[] = {
        {"no picture", QImage(), kArtW, kArtH, 3, false},
        {"a bleed of 0.01 mm", returned, kArtW, kArtH, 0.01, false},
        {"a bleed of 0.02 mm", returned, kArtW, kArtH, 0.02, true},
        {"an artwork 0.1 mm wide", returned, 0.1, kArtH, 3, false},
        {"an artwork 0.1 mm high", returned, kArtW, 0.1, 3, false},
    };
    for (const Case& k : cases) {
        const OutpaintAlignment r = alignOutpaintedBleed(k.returned, artwork(), 10, 200, k.widthMm,
                                                         k.heightMm, k.bleedMm, kMargin, {}, {});
        EXPECT_EQ(!r.fullImage.isNull(), k.composed) << k.name;
        EXPECT_EQ(!r.ringImage.isNull(), k.composed) << k.name;
    }
    // A tiny returned picture still gives a canvas of at least 32 pixels a side.
    const OutpaintAlignment tiny =
        alignOutpaintedBleed(flat(24, 16, Qt::blue), {}, 0, 50, kArtW, kArtH, 3, kMargin, {}, {});
    EXPECT_EQ(tiny.fullImage.size(), QSize(32, 32));
    // An outline point far beyond any int of pixels (or at infinity) still holds the canvas at
    // its largest, 4096 pixels, rather than wrapping round to its smallest.
    for (double far : {1e15, std::numeric_limits<double>::infinity()}) {
        const QVariantList outline{QVariantList{QVariantList{far, 190.0}, QVariantList{50.0, 160.0}}};
        const OutpaintAlignment wide =
            alignOutpaintedBleed(returned, artwork(), 10, 200, kArtW, kArtH, 3, kMargin, {}, outline);
        EXPECT_EQ(wide.fullImage.width(), 4096) << far;
        EXPECT_EQ(wide.ringImage.width(), 4096) << far;
    }
}

TEST(BleedComposition, TheGrownOutlineWidensTheCoveredRectangle) {
    const QImage returned = scenePicture(1170, 670, QRectF(85, 85, 1000, 500));
    const QVariantList beyond{
        QVariantList{QVariantList{2.0, 210.0}, QVariantList{50.0, 140.0}, QVariantList{80.0, 205.0}}};
    const QVariantList inside{
        QVariantList{QVariantList{20.0, 190.0}, QVariantList{50.0, 160.0}, QVariantList{80.0, 195.0}}};
    const OutpaintAlignment wide =
        alignOutpaintedBleed(returned, {}, 10, 200, kArtW, kArtH, 3, kMargin, {}, beyond);
    EXPECT_DOUBLE_EQ(wide.bleedLeftMm, 2);
    EXPECT_DOUBLE_EQ(wide.bleedTopMm, 210);
    EXPECT_DOUBLE_EQ(wide.bleedWidthMm, 111);
    EXPECT_DOUBLE_EQ(wide.bleedHeightMm, 70);
    const OutpaintAlignment same =
        alignOutpaintedBleed(returned, {}, 10, 200, kArtW, kArtH, 3, kMargin, {}, inside);
    EXPECT_DOUBLE_EQ(same.bleedLeftMm, 7);
    EXPECT_DOUBLE_EQ(same.bleedWidthMm, 106);
    EXPECT_DOUBLE_EQ(same.bleedHeightMm, 56);
    // Without the artwork nothing is pasted and the outline stays the rectangle.
    EXPECT_FALSE(wide.contoured);
    EXPECT_EQ(wide.ncc, 0);
    EXPECT_FALSE(wide.aligned);
}

// An opaque rectangle: the ring is the band around it with an overlap of f (1.1 mm here) that
// is whole for its first half and fades out over the second.
TEST(BleedComposition, TheRingOfARectangleOverlapsTheArtworkByItsFadeBand) {
    const OutpaintAlignment r = alignOutpaintedBleed(scenePicture(1170, 670, QRectF(85, 85, 1000, 500)), {},
                                                     10, 200, kArtW, kArtH, 3, kMargin, {}, {});
    ASSERT_EQ(r.ringImage.size(), QSize(1060, 560));
    const int midY = 280;
    // Columns from the left: outside, inside by 0.3 mm (within start = 0.65), by 0.9 mm
    // (fading), by 1.2 mm and deep inside (gone).
    EXPECT_EQ(alphaAt(r.ringImage, 15, midY), 255);
    EXPECT_EQ(alphaAt(r.ringImage, 33, midY), 255);
    const int fading = alphaAt(r.ringImage, 39, midY);
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 255);
    EXPECT_EQ(alphaAt(r.ringImage, 42, midY), 0);
    EXPECT_EQ(alphaAt(r.ringImage, 500, midY), 0);
    for (int x : {15, 39, 500})
        EXPECT_EQ(alphaAt(r.fullImage, x, midY), 255);
}

// An artwork whose right tenth is transparent is cut to its opaque shape grown by the bleed.
TEST(BleedComposition, AnArtworkWithTransparencyIsCutToItsShapeGrownByTheBleed) {
    QImage art = artwork();
    for (int y = 0; y < art.height(); ++y)
        for (int x = 360; x < art.width(); ++x)
            art.setPixelColor(x, y, Qt::transparent);
    const OutpaintAlignment r = alignOutpaintedBleed(scenePicture(1170, 670, QRectF(85, 85, 1000, 500)), art,
                                                     10, 200, kArtW, kArtH, 3, kMargin, {}, {});
    ASSERT_FALSE(r.fullImage.isNull());
    EXPECT_TRUE(r.contoured);
    // The opaque shape ends 93 mm from the canvas's left edge; the bleed ends 3 mm further,
    // softly over about 0.15 mm.
    const double px = r.fullImage.width() / 106.0;
    EXPECT_EQ(alphaAt(r.fullImage, (93 + 2.5) * px, 280), 255);
    EXPECT_EQ(alphaAt(r.fullImage, (93 + 3.5) * px, 280), 0);
    EXPECT_EQ(alphaAt(r.fullImage, 105 * px, 280), 0);
    EXPECT_EQ(alphaAt(r.fullImage, 1 * px, 280), 255);
    EXPECT_EQ(alphaAt(r.ringImage, 50 * px, 280), 0);
}

// The artwork's own pixels go back into the middle, and the service's tint fades out from the
// seam: next to the artwork the band has the artwork's colour, far out the service's.
TEST(BleedComposition, TheSeamMeetsTheArtworkWithoutAColourStep) {
    const QImage tinted = offsetColours(scenePicture(1170, 670, QRectF(85, 85, 1000, 500)), 8);
    const QImage art = artwork();
    const OutpaintAlignment r = alignOutpaintedBleed(tinted, art, 10, 200, kArtW, kArtH, 3, kMargin, {}, {});
    ASSERT_FALSE(r.fullImage.isNull());
    // Inside: the artwork's own colour, not the tinted one.
    const double px = r.fullImage.width() / 106.0, py = r.fullImage.height() / 56.0;
    EXPECT_LE(colourDistance(r.fullImage.pixelColor(int(53 * px), int(28 * py)), blockScene(0.5, 0.5)), 2);
    // Across the left edge (in the middle of one block of the scene): the band next to the
    // artwork has the artwork's colour, within a level or two.
    const int edge = int(std::round(3 * px)), row = int(28 * py);
    const QColor inside = r.fullImage.pixelColor(edge + 2, row);
    for (int x = edge - 3; x < edge + 2; ++x)
        EXPECT_LE(colourDistance(r.fullImage.pixelColor(x, row), inside), 3) << x - edge;
    // Far out the service's tint is kept, less the measured offset (0.7 of it).
    const QColor far = r.fullImage.pixelColor(int(1.2 * px), row);
    EXPECT_NEAR(far.red() - blockScene(-0.018, 0.5).red(), 8 - 5.6, 1.5);
}

// An artwork of 3 × 3 pixels is not pasted: the canvas shows the service's picture only.
TEST(BleedComposition, ATinyArtworkIsNotPasted) {
    const OutpaintAlignment r = alignOutpaintedBleed(flat(1170, 670, QColor(0, 200, 0)), flat(3, 3, Qt::red),
                                                     10, 200, kArtW, kArtH, 3, kMargin, {}, {});
    ASSERT_FALSE(r.fullImage.isNull());
    EXPECT_EQ(r.fullImage.pixelColor(530, 280), QColor(0, 200, 0));
}

} // namespace
} // namespace tesk::desktop::testing
