// Rules of the main window's views that a designer sees at a glance (sizes, placement, what a
// control shows in each state), checked on the real window beside the real controller.

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class ViewRulesTest : public WindowTest {
protected:
    // Waits until the window has drawn a frame after this call.
    bool nextFrame() const {
        bool drawn = false;
        const QMetaObject::Connection c = QObject::connect(
            ui_->window(), &QQuickWindow::frameSwapped, ui_->window(), [&drawn] { drawn = true; },
            Qt::DirectConnection);
        ui_->window()->update();
        const bool ok = MainWindowDriver::waitFor([&drawn] { return drawn; });
        QObject::disconnect(c);
        return ok;
    }
    // The item's top edge in window coordinates.
    static qreal windowY(const QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); }
};

// Without a host the banner stands under the tab bar at its full height, and the toast moves
// down by exactly that height; on the home page both give the room back.
TEST_F(ViewRulesTest, TheDisconnectedBannerTakesItsHeightAndPushesTheToastDown) {
    QQuickItem* banner = ui_->item(QStringLiteral("disconnectedBanner"));
    QQuickItem* toast = ui_->item(QStringLiteral("globalToastBar"));
    ASSERT_TRUE(banner && toast);
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    c().clearCurrentThreadChat(); // reports through the toast
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("globalToastBar")); }));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("disconnectedBanner")); }));
    EXPECT_EQ(banner->height(), 38);
    ui_->screenshot(QStringLiteral("rules-disconnected-banner"));
    const qreal withBanner = windowY(toast);
    const qreal tabStackTop = windowY(ui_->item(QStringLiteral("tabStack")));

    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn3")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !banner->isVisible(); }));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return windowY(toast) != withBanner; }));
    EXPECT_EQ(withBanner - windowY(toast), 38);
    QQuickItem* tabStack = ui_->item(QStringLiteral("tabStack"));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return tabStackTop - windowY(tabStack) == 38; }))
        << "the hidden banner leaves no gap: " << tabStackTop - windowY(tabStack);
}

// A long conversation of answers opens by a click on its tab (the pointer then rests over the
// window), scrolled to its end; a card under the pointer shows its copy button without growing;
// while another tab is shown the rows keep their size, so the feed comes back as it was left.
TEST_F(ViewRulesTest, TheFeedOpensAtItsEndAndKeepsItsRowsWhileHidden) {
    for (int i = 0; i < 40; ++i) {
        c().appendThreadMessage(
            {{"role", "user"}, {"title", "我"}, {"body", QStringLiteral("第 %1 个问题").arg(i)}},
            QStringLiteral("__active__"));
        c().appendThreadMessage(
            {{"role", "assistant"},
             {"title", "AI 助手"},
             {"body", QStringLiteral("**第 %1 步**\n\n- 外扩刀线\n- 替换专色\n- 统计路径").arg(i)}},
            QStringLiteral("__active__"));
    }
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    QQuickItem* list = ui_->item(QStringLiteral("chatList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(list); }));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return list->property("atYEnd").toBool(); }));

    // The pointer rests on an answer card: its copy button fades in, the card keeps its height.
    QQuickItem* card = nullptr;
    QQuickItem* bubble = nullptr;
    for (QObject* o : ui_->objects(QStringLiteral("cardBubble"))) {
        auto* item = qobject_cast<QQuickItem*>(o);
        const QPointF top = item->mapToItem(list, QPointF(0, 0));
        if (MainWindowDriver::shown(item) && top.y() > 0 && top.y() + item->height() < list->height())
            card = item;
    }
    for (QObject* o : ui_->objects(QStringLiteral("userBubble"))) {
        auto* item = qobject_cast<QQuickItem*>(o);
        if (MainWindowDriver::shown(item)) bubble = item;
    }
    ASSERT_TRUE(card && bubble);
    const qreal cardHeight = card->height();
    const qreal rowHeight = bubble->parentItem()->height();
    ui_->hover(card);
    QQuickItem* copy = nullptr;
    for (QObject* o : ui_->objects(QStringLiteral("assistantCopyBtn"))) {
        auto* item = qobject_cast<QQuickItem*>(o);
        if (card->isAncestorOf(item)) copy = item;
    }
    ASSERT_TRUE(copy);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return copy->opacity() == 1.0; }));
    EXPECT_EQ(card->height(), cardHeight);
    ui_->screenshot(QStringLiteral("rules-feed-hovered-card"));

    const qreal cardTop = card->mapToItem(list, QPointF(0, 0)).y();
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn2")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("offlineShelfView")); }));
    ASSERT_TRUE(nextFrame());
    EXPECT_EQ(card->height(), cardHeight) << "an answer card keeps its size while the tab is hidden";
    EXPECT_EQ(bubble->parentItem()->height(), rowHeight) << "so does the designer's bubble";
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(list); }));
    ASSERT_TRUE(nextFrame());
    EXPECT_EQ(card->mapToItem(list, QPointF(0, 0)).y(), cardTop) << "the card stands where it was left";
    ui_->screenshot(QStringLiteral("rules-feed-back-from-shelf"));
}

// A conversation shorter than the chat area starts at its top, oldest message first: 16 px
// above the first row, 18 px between rows, and the feed no taller than its rows.
TEST_F(ViewRulesTest, AShortConversationStartsAtTheTopOfTheArea) {
    c().appendThreadMessage({{"role", "user"}, {"title", "我"}, {"body", "外扩 3mm 刀线"}},
                            QStringLiteral("__active__"));
    c().appendThreadMessage({{"role", "assistant"}, {"title", "AI 助手"}, {"body", "已把刀线外扩 3mm。"}},
                            QStringLiteral("__active__"));
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    QQuickItem* list = ui_->item(QStringLiteral("chatList"));
    QQuickItem* area = ui_->item(QStringLiteral("chatArea"));
    ASSERT_TRUE(list && area);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(list); }));
    QQuickItem* bubble = nullptr;
    QQuickItem* card = nullptr;
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        bubble = ui_->item(QStringLiteral("userBubble"));
        card = ui_->item(QStringLiteral("cardBubble"));
        return bubble && card && MainWindowDriver::shown(bubble) && MainWindowDriver::shown(card);
    }));
    ASSERT_TRUE(nextFrame());
    EXPECT_EQ(windowY(list), windowY(area));
    EXPECT_EQ(windowY(bubble) - windowY(area), 16) << "the first message sits at the top";
    EXPECT_EQ(windowY(card) - (windowY(bubble) + bubble->height()), 18) << "the answer follows it";
    EXPECT_EQ(windowY(list) + list->height() - (windowY(card) + card->height()), 14)
        << "the feed ends 14 px below its last row";
    EXPECT_LT(list->height(), area->height());
    ui_->screenshot(QStringLiteral("rules-feed-short"));
}

// A script saved as a capsule reads "已存胶囊" with its way on to the capsule's thread 5 px
// after it.
TEST_F(ViewRulesTest, ASavedScriptCardLeadsOnToItsCapsule) {
    c().appendThreadMessage({{"role", "assistant"},
                             {"title", "外扩刀线"},
                             {"body", "已外扩 3mm。"},
                             {"capsuleCode", "doc.selection();"},
                             {"solidified", true},
                             {"solidifiedCapsuleId", "cap-1"}},
                            QStringLiteral("__active__"));
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("contIterBtn")); }));
    QQuickItem* label = ui_->item(QStringLiteral("savedLbl"));
    QQuickItem* button = ui_->item(QStringLiteral("contIterBtn"));
    ASSERT_TRUE(label && button);
    const qreal labelRight = label->mapToScene(QPointF(label->width(), 0)).x();
    EXPECT_EQ(button->mapToScene(QPointF(0, 0)).x() - labelRight, 5);
    EXPECT_FALSE(ui_->shown(QStringLiteral("saveCapBtn")));
    ui_->screenshot(QStringLiteral("rules-saved-script-card"));
}

} // namespace
} // namespace tesk::desktop::testing
