// The header's pill in a real window, linked and not: its box and dot in their colours, the box
// lit under the mouse, the size around the dot and the name, a long name cut, and a click.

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

class StatusPillTest : public ControlWindowTest {};

TEST_F(StatusPillTest, ShowsTheLinkInItsColoursAndClicks) {
    struct Case {
        const char* name;
        QByteArray props;
        QColor rest, hover, dot;
    };
    const Case cases[] = {
        {"linked", "linked: true; text: \"Adobe Illustrator\"", QColor(QStringLiteral("#F3F4F6")),
         QColor(QStringLiteral("#EBEEF2")), QColor(QStringLiteral("#16A34A"))},
        {"not linked", "text: \"未连接\"", QColor(QStringLiteral("#FFFBEB")),
         QColor(QStringLiteral("#FEF3C7")), QColor(QStringLiteral("#D97706"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* p = show(240, "StatusPill", c.props);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->width(), p->property("contentWidth").toReal() + 16)
            << "8 px before the dot, 8 after the name";
        EXPECT_EQ(p->height(), p->property("contentHeight").toReal() + 6);
        EXPECT_EQ(p->property("iconColor").value<QColor>(), c.dot);
        moveAway();
        const qreal mid = p->height() / 2;
        EXPECT_EQ(shownColorAt(p, 11, mid), c.dot) << "the dot 8 px in";
        EXPECT_EQ(shownColorAt(p, p->width() - 4, mid), c.rest);
        ASSERT_TRUE(ui_->hover(p));
        EXPECT_EQ(shownColorAt(p, p->width() - 4, mid), c.hover);
        ASSERT_TRUE(ui_->click(p));
        EXPECT_EQ(clicks(p), 1);

        p->setProperty("text", QStringLiteral("一个非常非常非常非常非常非常非常长的宿主软件名字"));
        EXPECT_LE(p->width(), 6 + 5 + 132 + 16) << "a long name is cut at 132 px";
    }
}

} // namespace
} // namespace tesk::desktop::testing
