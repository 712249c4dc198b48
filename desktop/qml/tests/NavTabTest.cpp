// A tab of the tab bar in a real window: its badge made, placed after the label, restyled and
// taken away as the badge changes; the name the screen reader hears; the hover box of an
// inactive tab under the mouse (none on the active one) and a click.

#include <QAccessible>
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

const QColor kBgSoft(QStringLiteral("#F7F8FA"));
const QColor kWhite(Qt::white);

class NavTabTest : public ControlWindowTest {
public:
    QQuickItem* show(const QByteArray& props) {
        return ControlWindowTest::show(
            200, "NavTab", "width: 120; height: 38; iconPath: \"M2 12L22 12\"; label: \"胶囊\"\n" + props);
    }
    QQuickItem* badge() const { return ui_->shownItem(QStringLiteral("badgeLbl")); }
    QString name(QQuickItem* tab) const {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(tab);
        return access != nullptr ? access->text(QAccessible::Name) : QStringLiteral("(none)");
    }
};

TEST_F(NavTabTest, TheBadgeFollowsWhatTheTabShows) {
    struct Case {
        const char* name;
        QByteArray props;
        QString badge;
        QColor fill;
        QString spoken;
    };
    const Case cases[] = {
        {"no badge", "", QString(), QColor(), QStringLiteral("胶囊")},
        {"a count", "badge: \"37\"", QStringLiteral("37"), QColor(QStringLiteral("#F3F4F6")),
         QStringLiteral("胶囊 37")},
        {"a count on the active tab", "badge: \"37\"; isActive: true", QStringLiteral("37"),
         QColor(QStringLiteral("#EFF5FF")), QStringLiteral("胶囊 37")},
        {"a warning", "badge: \"更新\"; isWarnBadge: true", QStringLiteral("更新"),
         QColor(QStringLiteral("#FFFBEB")), QStringLiteral("胶囊 更新")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* tab = show(c.props);
        ASSERT_NE(tab, nullptr) << ui_->warnings().join('\n').toStdString();
        EXPECT_EQ(name(tab), c.spoken);
        if (c.badge.isEmpty()) {
            EXPECT_EQ(badge(), nullptr);
            EXPECT_EQ(tab->property("trailing").toReal(), 0);
            continue;
        }
        QQuickItem* b = badge();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->parentItem(), tab);
        EXPECT_EQ(b->property("text").toString(), c.badge);
        EXPECT_EQ(b->property("fill").value<QColor>(), c.fill);
        EXPECT_EQ(b->height(), 16);
        EXPECT_GE(b->width(), 18);
        EXPECT_EQ(b->x(), tab->property("trailingX").toReal() + 5) << "5 px after the label";
        EXPECT_EQ(b->y(), 11) << "centred in the tab";
        EXPECT_EQ(tab->property("trailing").toReal(), b->width() + 5) << "room kept for it";
        EXPECT_EQ(shownColorAt(b, b->width() / 2, 1), c.fill) << "drawn";

        // A longer badge widens and stays after the label; none takes it away.
        tab->setProperty("badge", QStringLiteral("1234"));
        EXPECT_EQ(badge(), b);
        EXPECT_EQ(b->width(), b->implicitWidth() + 8);
        EXPECT_EQ(b->x(), tab->property("trailingX").toReal() + 5);
        EXPECT_EQ(name(tab), QStringLiteral("胶囊 1234"));
        tab->setProperty("badge", QString());
        EXPECT_EQ(badge(), nullptr);
        EXPECT_EQ(tab->property("trailing").toReal(), 0);
        EXPECT_EQ(name(tab), QStringLiteral("胶囊"));
    }
}

// Under the mouse an inactive tab shows its hover box and the active one none; a click clicks.
TEST_F(NavTabTest, AnInactiveTabLightsUnderTheMouseAndClicks) {
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        QQuickItem* tab = show(active ? "isActive: true" : "");
        ASSERT_NE(tab, nullptr) << ui_->warnings().join('\n').toStdString();
        moveAway();
        EXPECT_EQ(shownColorAt(tab, 10, 8), kWhite);
        ASSERT_TRUE(ui_->hover(tab));
        EXPECT_EQ(shownColorAt(tab, 10, 8), active ? kWhite : kBgSoft) << "inside the hover box";
        EXPECT_EQ(shownColorAt(tab, 3, 8), kWhite) << "the box is 6 px in from the side";
        ASSERT_TRUE(ui_->click(tab));
        EXPECT_EQ(clicks(tab), 1);
    }
}

} // namespace
} // namespace tesk::desktop::testing
