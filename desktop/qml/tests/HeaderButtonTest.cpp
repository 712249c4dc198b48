// The header's button in a real window: its size for an icon alone and for an icon with a label,
// the hover box in its colour (red for the close button) under the mouse, and a click.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "ControlWindowTest.h"
#include "QuickPixelSupport.h"

namespace tesk::desktop::testing {
namespace {

class HeaderButtonTest : public ControlWindowTest {};

TEST_F(HeaderButtonTest, EachKindIsSizedAndLitAsTheHeaderShowsIt) {
    struct Case {
        const char* name;
        QByteArray props;
        bool square;
        QColor hover;
    };
    const Case cases[] = {
        {"an icon alone", "square: true", true, QColor(QStringLiteral("#F3F4F6"))},
        {"the close button", "square: true; danger: true", true, QColor(QStringLiteral("#FEF2F2"))},
        {"an icon and a label", "text: \"指令\"", false, QColor(QStringLiteral("#F3F4F6"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* b = show(200, "HeaderButton", "iconPath: \"M2 12L22 12\"; " + c.props);
        ASSERT_NE(b, nullptr);
        if (c.square) {
            EXPECT_EQ(b->width(), 26);
            EXPECT_EQ(b->height(), 26);
        } else {
            EXPECT_EQ(b->width(), b->property("contentWidth").toReal() + 15) << "7 px before, 8 after";
            EXPECT_EQ(b->height(), b->property("contentHeight").toReal() + 8);
        }
        moveAway();
        EXPECT_EQ(shownColorAt(b, 4, b->height() / 2), QColor(Qt::white));
        ASSERT_TRUE(ui_->hover(b));
        EXPECT_EQ(shownColorAt(b, 4, b->height() / 2), c.hover);
        ASSERT_TRUE(ui_->click(b));
        EXPECT_EQ(clicks(b), 1);
    }
}

} // namespace
} // namespace tesk::desktop::testing
