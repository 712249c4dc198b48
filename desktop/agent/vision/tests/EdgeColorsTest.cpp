// Edge bands of small pictures whose colours are known.

#include "VisionTestSupport.h"

#include "agent/vision/EdgeColors.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// A key that is not there gives an empty object, so a missing side reads as 0 or as an empty text
// in the checks.
QJsonObject side(const QJsonObject& r, const char* name) {
    return r.value("sides").toObject().value(name).toObject();
}

TEST(EdgeColorsTest, TooSmallOrNull) {
    const QJsonObject refused{{"ok", false}, {"error", QStringLiteral("图像为空或尺寸过小")}};
    EXPECT_EQ(sampleEdgeColors(QImage()), refused);
    EXPECT_EQ(sampleEdgeColors(filled(3, 100, Qt::red)), refused);
    // On a 4 × 4 picture nothing is left of the bands after the corners go.
    const QJsonObject tiny = sampleEdgeColors(filled(4, 4, Qt::red));
    EXPECT_TRUE(tiny.value("ok").toBool());
    EXPECT_FALSE(tiny.value("allEdgesSolidColor").toBool());
    EXPECT_EQ(side(tiny, "left").value("hex").toString(), "#FFFFFF");
    // A missing ratio would read as 0 too; the colour checked just before shows that the side was
    // really reported.
    EXPECT_EQ(side(tiny, "left").value("opaqueRatio").toDouble(), 0);
}

TEST(EdgeColorsTest, AUniformPictureIsASolidEdge) {
    const QJsonObject r = sampleEdgeColors(filled(300, 200, QColor(10, 128, 255)));
    EXPECT_TRUE(r.value("allEdgesSolidColor").toBool());
    EXPECT_EQ(r.value("minUniformity").toDouble(), 1);
    EXPECT_EQ(r.value("recommendedSolidFillRgb").toArray(), (QJsonArray{10, 128, 255}));
    const QJsonObject left = side(r, "left");
    EXPECT_EQ(left.value("hex").toString(), "#0A80FF");
    EXPECT_EQ(left.value("rgb").toArray(), (QJsonArray{10, 128, 255}));
    // K = 0, C = 1 − 10/255, M = 1 − 128/255, Y = 0.
    EXPECT_EQ(left.value("cmykApprox").toArray(), (QJsonArray{96, 50, 0, 0}));
    EXPECT_EQ(left.value("opaqueRatio").toDouble(), 1);
}

TEST(EdgeColorsTest, BlackAndWhiteInCmyk) {
    // Pure black has K = 1, where the usual (1 − r − K) / (1 − K) would divide by zero. The
    // expected result keeps the three inks at 0 and puts everything into K.
    EXPECT_EQ(imageColorStats({0, 0, 0, 1, 1}).value("cmykApprox").toArray(), (QJsonArray{0, 0, 0, 100}));
    EXPECT_EQ(imageColorStats({255, 255, 255, 1, 1}).value("cmykApprox").toArray(), (QJsonArray{0, 0, 0, 0}));
}

TEST(EdgeColorsTest, BandWidthFollowsTheShorterSide) {
    // A red line just inside the band depth shows whether it is scanned.
    struct Case {
        int shorter;
        // The expected widths agree with the shorter side divided by 60 and rounded down: 179
        // gives 2, 180 gives 3 and 600 gives 10.
        int band;
    } cases[] = {{179, 2}, {180, 3}, {600, 10}};
    for (const Case& c : cases) {
        // The picture is 50 pixels wider than high, so the height is the shorter side that sets
        // the depth of the left band.
        QImage image = filled(c.shorter + 50, c.shorter, Qt::white);
        // Columns 1..band belong to the left band; paint column `band` red and column band + 1 blue.
        paintRect(image, QRect(c.band, 0, 1, c.shorter), Qt::red);
        paintRect(image, QRect(c.band + 1, 0, 1, c.shorter), Qt::blue);
        const QJsonObject left = side(sampleEdgeColors(image), "left");
        const QJsonArray rgb = left.value("rgb").toArray();
        // White has three equal channels and red lowers green and blue alike. Red above blue
        // therefore proves that the red column was read, and green equal to blue that no blue
        // pixel was.
        EXPECT_GT(rgb[0].toInt(), rgb[2].toInt()) << c.shorter << ": the red column is in the band";
        EXPECT_EQ(rgb[2].toInt(), rgb[1].toInt()) << c.shorter << ": the blue column is not";
    }
}

TEST(EdgeColorsTest, HalfTransparentEdgesAreNeverSolid) {
    // Alpha 127 lies just under half. These rows must not count as opaque, so half the band
    // remains, and its colour is that of the painted rows alone: 40 is 28 in hexadecimal.
    QImage image = filled(200, 200, QColor(0, 0, 0, 127));
    for (int y = 0; y < 200; y += 2)
        paintRect(image, QRect(0, y, 200, 1), QColor(40, 40, 40));
    const QJsonObject r = sampleEdgeColors(image);
    EXPECT_FALSE(r.value("allEdgesSolidColor").toBool());
    EXPECT_NEAR(side(r, "left").value("opaqueRatio").toDouble(), 0.5, 0.01);
    EXPECT_EQ(side(r, "left").value("hex").toString(), "#282828");
}

TEST(EdgeColorsTest, TwoWhiteAndTwoGreySides) {
    // The fill is the mean of the four sides without its fraction: grey 250 gives (255 + 255 + 250
    // + 250) / 4 = 252.5, hence 252. The verdict turns between a difference from white of 15 (grey
    // 240) and one of 17 (grey 238).
    struct Case {
        int grey;
        int fill;
        bool solid;
    } cases[] = {{250, 252, true}, {240, 247, true}, {238, 246, false}};
    for (const Case& c : cases) {
        QImage image = filled(200, 200, Qt::white);
        const QColor grey(c.grey, c.grey, c.grey);
        // The top and bottom bands (3 rows, columns 3..196); the side bands stay white.
        paintRect(image, QRect(4, 0, 192, 4), grey);
        paintRect(image, QRect(4, 196, 192, 4), grey);
        const QJsonObject r = sampleEdgeColors(image);
        EXPECT_EQ(r.value("recommendedSolidFillRgb").toArray(), (QJsonArray{c.fill, c.fill, c.fill}))
            << c.grey;
        EXPECT_EQ(r.value("allEdgesSolidColor").toBool(), c.solid) << c.grey;
    }
}

} // namespace
