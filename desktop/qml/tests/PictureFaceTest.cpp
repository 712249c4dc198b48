// The face that draws a stored picture: its pixels are the program icon's PNG decoded, and it
// draws them as an Image of that PNG at the same size does, beside the name it shows.

#include "qml/context/PictureFace.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "QuickPixelSupport.h"
#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class PictureFaceTest : public ViewTest {};

TEST_F(PictureFaceTest, TheStoredIconIsThePngDecoded) {
    PictureFace face;
    face.setPictureSide(48);
    face.setSource(QStringLiteral(":/assets/tesk_icon_48.argb32"));
    const QImage png =
        QImage(QStringLiteral(":/assets/tesk_icon_48.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(png.isNull());
    ASSERT_FALSE(face.picture().isNull()) << "the stored pixels are 48 × 48";
    EXPECT_EQ(face.picture(), png);
    face.setPictureSide(47);
    EXPECT_TRUE(face.picture().isNull()) << "a side that does not fit the stored length draws nothing";
}

// An Image of the PNG and the face, both 24 px at whole pixels on white: the same pixels within
// a rounding step, and the name drawn after the icon.
TEST_F(PictureFaceTest, DrawsTheIconAsAnImageOfThePngDoes) {
    const QByteArray qml =
        "import QtQuick\nimport TeskDesktop\n"
        "Window { width: 200; height: 60; visible: true; color: \"#FFFFFF\"\n"
        "Image { objectName: \"image\"; x: 10; y: 10; width: 24; height: 24\n"
        "  source: \"qrc:/assets/tesk_icon_48.png\"; sourceSize.width: 48; sourceSize.height: 48\n"
        "  fillMode: Image.PreserveAspectFit; smooth: true; mipmap: true }\n"
        "PictureFace { objectName: \"face\"; x: 50; y: 10; source: \":/assets/tesk_icon_48.argb32\"\n"
        "  pictureSide: 48; iconSize: 24; spacing: 8; alignLeft: true; text: \"岚舟胶囊\"\n"
        "  textColor: \"#000000\"; bold: true; pixelSize: 13 }\n"
        "}\n";
    ASSERT_TRUE(ui_->loadQml(qml)) << ui_->warnings().join('\n').toStdString();
    QQuickItem* image = ui_->item(QStringLiteral("image"));
    QQuickItem* face = ui_->item(QStringLiteral("face"));
    ASSERT_TRUE(image && face);
    EXPECT_EQ(face->height(), 24);
    const QImage shot = ui_->window()->grabWindow();
    int worst = 0;
    int coloured = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const QColor a =
                shot.pixelColor(nearestDevicePixel(shot, image->mapToScene(QPointF(x + 0.5, y + 0.5))));
            const QColor b =
                shot.pixelColor(nearestDevicePixel(shot, face->mapToScene(QPointF(x + 0.5, y + 0.5))));
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
            if (a.saturation() > 60) ++coloured;
        }
    }
    EXPECT_GT(coloured, 100) << "the icon is drawn";
    EXPECT_LE(worst, 2) << "the face draws the icon as the image does";
    const int inked = countPixels(shot, face, {32, face->width(), 0, 24}, nearestDevicePixel,
                                  [](const QColor& c) { return c.lightness() < 128; });
    EXPECT_GT(inked, 20) << "the name follows the icon";
}

} // namespace
} // namespace tesk::desktop::testing
