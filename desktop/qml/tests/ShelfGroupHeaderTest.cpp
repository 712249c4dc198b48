// The group headers the shelf's rows make themselves, in a real window of the module driven by the
// mouse: what each shows for its group and place (title with count, chevron, the line between
// cards, where its parts sit), how its toggle and its menu button answer the pointer, and what the
// screen reader is told.

#include "qml/context/ShelfGroupHeader.h"
#include "InlineWindowTest.h"
#include "qml/context/ControlFace.h"
#include "qml/context/ShelfGridRow.h"
#include "qml/context/ShelfTileHost.h"
#include "qml/context/Theme.h"
#include "shelf/ShelfRowsModel.h"

#include <QAccessible>
#include <QJSValue>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tesk::desktop {
namespace {

// Shows two shelf groups in a real window and checks the group headers that the list's rows make
// for them. The fixture opens the QML below, finds the host and the kit by object name and
// publishes groups into the host's rows model; the list then lays out its rows, and the tests read
// the visible headers from those rows. Each test gets a window with both groups open and two
// capsules in each. Some publish again, after which header pointers must be fetched anew unless
// the row order is known to stay the same. Clicks come back through the kit's toggle signal or the
// host's active group target.
const char* const kWindow = R"(import QtQuick
import TeskDesktop
Window {
    width: 426; height: 500; color: "white"; visible: true
    ShelfTileHost {
        id: host
        objectName: "host"
        anchors.fill: parent
        ShelfGridKit {
            id: gridKit
            objectName: "kit"
            shelf: host
            expandedIcon: "M6 9l6 6 6-6"
            collapsedIcon: "M9 6l6 6-6 6"
            menuIcon: "M5 12h.01M12 12h.01M19 12h.01"
            hint: Component {
                Item {
                    required property ShelfGridRow row
                    visible: row.kind === "hint"
                    implicitHeight: 20
                }
            }
        }
        ListView {
            id: list
            objectName: "list"
            anchors.fill: parent
            model: host.shelfRows
            delegate: ShelfGridRow {
                width: list.width
                kit: gridKit
            }
        }
    }
}
)";

// Two groups, g0 and g1, with `count` capsules each. The first is open whatever the flag says, so
// `secondExpanded` folds only g1; with a count of 0 both have an empty script list.
QVariantList groups(int count, bool secondExpanded, const QString& firstName = QStringLiteral("常用")) {
    QVariantList out;
    for (int g = 0; g < 2; ++g) {
        QVariantList scripts;
        for (int i = 0; i < count; ++i)
            scripts.append(QVariantMap{{"id", QStringLiteral("g%1-%2").arg(g).arg(i)},
                                       {"name", QStringLiteral("胶囊 %1").arg(i)}});
        out.append(QVariantMap{{"id", QStringLiteral("g%1").arg(g)},
                               {"name", g == 0 ? firstName : QStringLiteral("刀版")},
                               {"expanded", g == 0 || secondExpanded},
                               {"scripts", scripts}});
    }
    return out;
}

// The host and kit pointers belong to the window's object tree, so they are valid only while the
// window is open.
class ShelfGroupHeaderTest : public testing::InlineWindowTest {
protected:
    void SetUp() override {
        // An ASSERT in a helper returns from that helper alone; the wrapper stops SetUp too,
        // before it searches a window that did not open.
        ASSERT_NO_FATAL_FAILURE(open(kWindow, QStringLiteral("qrc:/ShelfGroupHeaderTest.qml")));
        host_ = window_->findChild<ShelfTileHost*>(QStringLiteral("host"));
        kit_ = window_->findChild<ShelfGridKit*>(QStringLiteral("kit"));
        ASSERT_NE(host_, nullptr);
        ASSERT_NE(kit_, nullptr);
        ASSERT_NO_FATAL_FAILURE(publish(groups(2, true)));
    }
    // Hands the groups to the model and waits for the polish in which the list lays out its rows.
    // Headers read before that could still show the previous groups.
    void publish(const QVariantList& g) {
        host_->shelfRows()->setGroups(g);
        if (QQuickTest::qIsPolishScheduled(window_.get())) {
            ASSERT_TRUE(QQuickTest::qWaitForPolish(window_.get()));
        }
    }
    std::vector<ShelfGridRow*> rows() const { return listRows<ShelfGridRow>(); }
    // The shown headers, top to bottom.
    std::vector<ShelfGroupHeader*> headers() const {
        // A row that turns into another kind keeps its header and hides it, so having a header is
        // not enough: only visible ones count. The cast gives null for a row that has made none.
        std::vector<ShelfGroupHeader*> out;
        for (ShelfGridRow* r : rows())
            if (auto* h = qobject_cast<ShelfGroupHeader*>(r->header()); h != nullptr && h->isVisible())
                out.push_back(h);
        return out;
    }
    // Searches the whole subtree by object name and gives null when nothing matches, so callers
    // assert before using the result.
    static QQuickItem* part(QQuickItem* header, const char* name) {
        return header->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // Rounded to whole scene units, which are the window coordinates the simulated mouse takes.
    QPoint at(QQuickItem* item, qreal x, qreal y) const { return item->mapToScene(QPointF(x, y)).toPoint(); }
    QPoint centre(QQuickItem* item) const { return at(item, item->width() / 2, item->height() / 2); }

    ShelfTileHost* host_ = nullptr;
    ShelfGridKit* kit_ = nullptr;
};

// What each header shows for its group and its place in the list.
TEST_F(ShelfGroupHeaderTest, ShowsItsGroupAndPlace) {
    // `header` is the index among the visible headers, and `barY` is the gap above the 24 high
    // bar: 2 for the list's first header, 21 for a later one.
    struct Case {
        const char* name;
        int capsules;
        bool secondExpanded;
        const char* firstName;
        int header;
        const char* id;
        const char* title;
        bool expanded;
        bool line;
        qreal barY;
    };
    // Title counts come from the capsules, not from the tiles shown: the folded group still reads
    // 3. Folding also makes that header its group's last row, which adds 10 below the bar and
    // leaves `barY` at 21.
    const Case cases[] = {
        {"the first group, open", 2, true, "常用", 0, "g0", "常用 (2)", true, false, 2},
        {"a later group, open", 2, true, "常用", 1, "g1", "刀版 (2)", true, true, 21},
        {"a later group, folded", 3, false, "常用", 1, "g1", "刀版 (3)", false, true, 21},
        {"an empty group", 0, true, "空组", 0, "g0", "空组 (0)", true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(
            publish(groups(c.capsules, c.secondExpanded, QString::fromUtf8(c.firstName))));
        const std::vector<ShelfGroupHeader*> shown = headers();
        // Both groups have a header in every case, folded or empty, and the index below relies on
        // it.
        ASSERT_EQ(shown.size(), 2u);
        ShelfGroupHeader* h = shown[size_t(c.header)];
        auto* row = qobject_cast<ShelfGridRow*>(h->parentItem());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(h->groupId(), QString::fromLatin1(c.id));
        EXPECT_DOUBLE_EQ(h->x(), 10);
        EXPECT_DOUBLE_EQ(h->width(), 406);
        // The header fills its row, including the gap above the bar, since the line between cards
        // is drawn in that gap. Sideways it stays 10 in from each edge: 426 - 20 = 406.
        EXPECT_DOUBLE_EQ(h->height(), row->height());
        auto* title = qobject_cast<ControlFace*>(part(h, "groupTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(title->iconPath(), c.expanded ? kit_->expandedIcon() : kit_->collapsedIcon());
        EXPECT_TRUE(title->bold());
        EXPECT_EQ(title->pixelSize(), 12);
        EXPECT_EQ(title->textColor(), Theme::textPrimary());
        // The 406 less the 24 wide button, a gap of 4 and another 18 leaves 360 for the text; the
        // toggle below takes 378, as it does not give up the 18.
        EXPECT_DOUBLE_EQ(title->maxTextWidth(), 406 - 24 - 4 - 18);
        QQuickItem* bar = part(h, "groupHeader");
        ASSERT_NE(bar, nullptr);
        EXPECT_DOUBLE_EQ(bar->y(), c.barY);
        EXPECT_DOUBLE_EQ(bar->height(), 24);
        QQuickItem* toggle = part(h, "groupHeaderToggle");
        ASSERT_NE(toggle, nullptr);
        EXPECT_DOUBLE_EQ(toggle->width(), 406 - 24 - 4);
        EXPECT_EQ(toggle->cursor().shape(), Qt::PointingHandCursor);
        QQuickItem* more = part(h, "grpMoreBtn");
        ASSERT_NE(more, nullptr);
        // Positions are relative to the parent, so the rectangle checked below means what it says
        // only if the button sits directly in the bar and the bar directly in the header.
        EXPECT_EQ(more->parentItem(), bar);
        EXPECT_EQ(more->parentItem()->parentItem(), h);
        // At x 382 the button ends flush with the header's right edge, and 22 high at y 1 it is
        // centred in the 24 high bar.
        EXPECT_EQ(QRectF(more->position(), more->size()), QRectF(406 - 24, 1, 24, 22));
        EXPECT_EQ(more->property("iconPath").toString(), kit_->menuIcon());
        // The line between cards: drawn after the first group only.
        const QImage shot = window_->grabWindow();
        // Ten below the header's top falls in the 21 high gap of a later header, but inside the
        // bar of the first one, which starts at 2.
        const QPointF lineAt = h->mapToScene(QPointF(h->width() / 2, 10));
        const QPoint line(int(lineAt.x()), int(lineAt.y()));
        EXPECT_EQ(shot.pixelColor(line) == Theme::divider(), c.line)
            << shot.pixelColor(line).name().toStdString();
    }
}

// A long name is cut before the menu button.
TEST_F(ShelfGroupHeaderTest, ALongNameIsCutBeforeTheButton) {
    // Sixty full-width characters at 12 px need about 720, twice the 360 allowed, so the text has
    // to be shortened and end in an ellipsis.
    ASSERT_NO_FATAL_FAILURE(publish(groups(1, true, QString(60, QChar(0x7EC4)))));
    auto* title = qobject_cast<ControlFace*>(part(headers().front(), "groupTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026)));
    EXPECT_LE(title->contentWidth(), 406 - 24 - 4);
}

// The pointer on the toggle and the menu button.
TEST_F(ShelfGroupHeaderTest, TheToggleAndTheButtonAnswerThePointer) {
    QSignalSpy toggled(kit_, &ShelfGridKit::groupToggleRequested);
    // `part` is the object name of the item pressed, `toggles` the number of toggle requests
    // expected, and `menu` whether the click must set the active group target and open the group's
    // menu.
    struct Case {
        const char* name;
        const char* part;
        Qt::MouseButton button;
        bool releaseOutside;
        int toggles;
        bool menu;
    };
    const Case cases[] = {
        {"a click on the toggle", "groupHeaderToggle", Qt::LeftButton, false, 1, false},
        {"a click on the title's far end", "groupTitle", Qt::LeftButton, false, 1, false},
        {"a press released elsewhere", "groupHeaderToggle", Qt::LeftButton, true, 0, false},
        {"the right button", "groupHeaderToggle", Qt::RightButton, false, 0, false},
        {"a click on the menu button", "grpMoreBtn", Qt::LeftButton, false, 0, true},
    };
    // Runs on across the cases; its remainder by 3 moves the click 0, 3 or 6 to the left. On the
    // 378 wide toggle the first case clicks at 374 and the third at 368, near the far end, which
    // shows that its whole width answers.
    int clicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toggled.clear();
        // Clears what an earlier case may have set; otherwise an old target would pass for one set
        // by this click.
        host_->setActiveGroupTarget(QJSValue(QJSValue::NullValue));
        ShelfGroupHeader* h = headers().at(1);
        QQuickItem* target = part(h, c.part);
        ASSERT_NE(target, nullptr);
        // Each click at a point of its own, as two on one spot count as a double click.
        const QPoint on = at(target, target->width() - 4 - 3 * (clicks++ % 3), target->height() / 2);
        QTest::mouseMove(window_.get(), on);
        QTest::mousePress(window_.get(), c.button, {}, on);
        const QPoint off = c.releaseOutside ? at(h, h->width() / 2, h->height() + 40) : on;
        // The pointer leaves before the button is let go, as in a real drag, so the toggle can
        // drop the press.
        if (c.releaseOutside) QTest::mouseMove(window_.get(), off);
        QTest::mouseRelease(window_.get(), c.button, {}, off);
        EXPECT_EQ(toggled.size(), c.toggles);
        if (c.toggles > 0) {
            // The first argument of the first emission is the group's id. Nothing in this window's
            // QML handles the request, so the groups stay as published.
            EXPECT_EQ(toggled.front().front().toString(), QStringLiteral("g1"));
        }
        // A null target converts to an empty map, which is how the next check tells that no menu
        // was asked for.
        const QVariantMap target2 = host_->activeGroupTarget().toVariant().toMap();
        EXPECT_EQ(!target2.isEmpty(), c.menu);
        if (c.menu) {
            EXPECT_EQ(target2.value("id").toString(), QStringLiteral("g1"));
            EXPECT_EQ(target2.value("name").toString(), QStringLiteral("刀版"));
            EXPECT_EQ(target2.value("expanded").toBool(), true);
            EXPECT_EQ(target2.value("count").toInt(), 2);
            // The group's menu, opened under the button's right edge.
            auto* menu = host_->popup(QStringLiteral("groupCtxMenu")).value<QObject*>();
            ASSERT_NE(menu, nullptr);
            // The place is read only once the menu has fully opened, when its width and position
            // have settled.
            EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
            // The menu lines up with the button by its right edge, so its x plus its width is
            // compared, 4 below the button and within 1 for rounding.
            const QPointF right = target->mapToScene(QPointF(target->width(), target->height() + 4));
            EXPECT_NEAR(menu->property("x").toReal() + menu->property("width").toReal(), right.x(), 1);
            EXPECT_NEAR(menu->property("y").toReal(), right.y(), 1);
            QMetaObject::invokeMethod(menu, "close");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
            // The menu reads the controller's groups, which this window has none of.
            for (const QString& w : takeWarnings())
                EXPECT_TRUE(w.contains(QStringLiteral("of null"))) << w.toStdString();
        }
    }
}

// The menu button lights while the pointer is over it, as the toolbar's buttons do.
TEST_F(ShelfGroupHeaderTest, TheMenuButtonLightsUnderThePointer) {
    ShelfGroupHeader* h = headers().at(0);
    auto* more = qobject_cast<ControlFace*>(part(h, "grpMoreBtn"));
    ASSERT_NE(more, nullptr);
    struct Step {
        const char* name;
        bool over;
        QColor fill;
        QColor icon;
    };
    // The order matters: the last step shows that the hover colours go away again, which the first
    // alone could not.
    const Step steps[] = {
        {"at rest", false, Qt::transparent, Theme::textMuted()},
        {"hovered", true, Theme::bgSubtle(), Theme::textPrimary()},
        {"left again", false, Qt::transparent, Theme::textMuted()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The point away from the button is 60 below the header, over the group's tiles, so the
        // pointer leaves the header altogether.
        QTest::mouseMove(window_.get(), s.over ? centre(more) : at(h, 40, h->height() + 60));
        EXPECT_EQ(more->fill(), s.fill);
        EXPECT_EQ(more->iconColor(), s.icon);
        EXPECT_FALSE(more->pointing());
    }
}

// The title is read out as its words, and follows a new count.
TEST_F(ShelfGroupHeaderTest, TheTitleIsReadOutAsItsWords) {
    QAccessible::setActive(true);
    auto* title = qobject_cast<QQuickItem*>(part(headers().at(1), "groupTitle"));
    ASSERT_NE(title, nullptr);
    // The interface is kept across the publication below, so the second reading shows that the
    // same title item reports the new text.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(title);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::StaticText);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("刀版 (2)"));
    // Three capsules still fit in one row of four, so the second header stays in the third row and
    // `title` remains that group's. Five would add a tile row and turn that row into tiles.
    ASSERT_NO_FATAL_FAILURE(publish(groups(3, true)));
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("刀版 (3)"));
    // The setting is process-wide, so it is switched off again for the tests that follow.
    QAccessible::setActive(false);
}

} // namespace
} // namespace tesk::desktop
