// The channel boxes' picture: how the row is shared out, which box a point falls on, and what
// the picture holds.

#include "qml/context/LetterBoxes.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

TEST(LetterBoxesTest, TheRowIsSharedOutAndPointsFallOnBoxes) {
    LetterBoxes boxes;
    boxes.setLetters({"C", "M", "Y", "K"});
    boxes.setSpacing(4);
    boxes.setSize(QSizeF(212, 24));
    EXPECT_EQ(boxes.boxWidth(), 50);
    const struct {
        qreal x;
        int box;
    } cases[] = {{0, 0}, {49.9, 0}, {50, -1}, {53.9, -1}, {54, 1}, {162, 3}, {211.9, 3}, {212, -1}, {-1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(boxes.boxAt(c.x), c.box) << c.x;
    boxes.setSize(QSizeF(8, 24));
    EXPECT_EQ(boxes.boxWidth(), 0) << "too narrow for the gaps";
    EXPECT_EQ(boxes.boxAt(1), -1);
}

TEST(LetterBoxesTest, ThePictureHoldsTheFramesAndTheLetters) {
    LetterBoxes boxes;
    boxes.setLetters({"C", "K"});
    boxes.setSpacing(4);
    boxes.setRadius(0);
    boxes.setFillColor(QColor("#F8FAFC"));
    boxes.setBorderColor(QColor("#CBD5E1"));
    boxes.setLetterColor(QColor("#000000"));
    boxes.setSize(QSizeF(104, 24));
    const QImage img = boxes.picture(1);
    EXPECT_EQ(img.size(), QSize(104, 24));
    EXPECT_EQ(img.pixelColor(40, 12), QColor("#F8FAFC"));
    EXPECT_EQ(img.pixelColor(40, 0), QColor("#CBD5E1"));
    EXPECT_EQ(img.pixelColor(51, 12).alpha(), 0) << "the gap is clear";
    // Each letter darkens some pixels near its box's left edge, none further right.
    const auto inked = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 2; y < 22; ++y)
                if (img.pixelColor(x, y).lightness() < 128) return true;
        return false;
    };
    EXPECT_TRUE(inked(3, 20));
    EXPECT_TRUE(inked(57, 74));
    EXPECT_FALSE(inked(25, 48));
}

} // namespace
} // namespace tesk::desktop
