// The preset chips' picture: which chip a point falls on, and what the picture holds.

#include "qml/context/PresetStrip.h"

#include <QImage>

#include <gtest/gtest.h>

#include "QuickPixelSupport.h"

namespace tesk::desktop {
namespace {

TEST(PresetStripTest, PointsFallOnChipsAndGapsOnNone) {
    PresetStrip strip;
    strip.setColors({Qt::red, Qt::green, Qt::blue});
    // Chips are 20 wide with gaps of 5, so chip i covers x from 25i up to but not including 25i +
    // 20: 60 falls on chip 2 (50 to 70), while 20 and 70 fall on none.
    const struct {
        qreal x, y;
        int chip;
    } cases[] = {{0, 0, 0},    {19.9, 19.9, 0}, {20, 10, -1}, {24.9, 10, -1}, {25, 10, 1}, {60, 5, 2},
                 {69.9, 5, 2}, {70, 5, -1},     {10, -1, -1}, {10, 20, -1},   {-1, 5, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(strip.chipAt(c.x, c.y), c.chip) << c.x << "," << c.y;
}

TEST(PresetStripTest, ThePictureHoldsEachChipTheBorderAndTheRing) {
    PresetStrip strip;
    strip.setColors({QColor("#FF00FF"), QColor("#000000")});
    strip.setBorderColor(QColor("#E2E8F0"));
    strip.setRingColor(QColor("#2563EB"));
    strip.setSelected(1);
    for (const qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QImage img = strip.picture(dpr);
        // Two chips and one gap make 20 + 5 + 20 = 45 by 20, which is 90 by 40 device pixels at a
        // ratio of 2.
        EXPECT_EQ(img.size(), QSize(int(45 * dpr), int(20 * dpr)));
        // Takes logical coordinates, so the same points serve both ratios.
        const auto at = [&](qreal x, qreal y) {
            return img.pixelColor(testing::containingDevicePixel(img, QPointF(x, y)));
        };
        EXPECT_EQ(at(10, 10), QColor("#FF00FF"));
        EXPECT_EQ(at(35, 10), QColor("#000000"));
        EXPECT_EQ(at(22, 10).alpha(), 0) << "the gap is clear";
        EXPECT_EQ(at(10, 0.5), QColor("#E2E8F0")) << "the first chip's border";
        EXPECT_EQ(at(35, 1.5), QColor("#2563EB")) << "the ring of the chosen chip";
        // A QImage painted anew would carry another cache key, so equal keys show that the second
        // call returned the same image data.
        EXPECT_EQ(strip.picture(dpr).cacheKey(), img.cacheKey()) << "the same parameters share a picture";
    }
}

} // namespace
} // namespace tesk::desktop
