// Rules of the main window's views that a designer sees at a glance (sizes, placement, what a
// control shows in each state), checked on the real window beside the real controller.

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "MainWindowDriver.h"

namespace tesk::desktop::testing {
namespace {

class ViewRulesTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        controller_ = makeController();
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        ASSERT_TRUE(ui_->load()) << ui_->warnings().join('\n').toStdString();
    }
    void TearDown() override {
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        ui_.reset();
        controller_.reset();
        ControllerTest::TearDown();
    }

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
    // The row at the top of the feed's visible area (the first one below the top edge).
    static int topRowOf(QQuickItem* list) {
        const qreal top = list->property("contentY").toReal();
        for (qreal y = top + 1; y < top + list->height(); y += 4) {
            int index = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 20.0),
                                      Q_ARG(qreal, y));
            if (index >= 0) return index;
        }
        return -1;
    }

    // The item's top edge in window coordinates.
    static qreal windowY(const QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); }

    TeskController& c() { return *controller_; }
    std::unique_ptr<TeskController> controller_;
    std::unique_ptr<MainWindowDriver> ui_;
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
// window), scrolled to its end; scrolled half way it keeps its place while another tab is shown,
// and a card under the pointer shows its copy button without growing.
TEST_F(ViewRulesTest, TheFeedOpensAtItsEndAndKeepsItsPlaceAcrossATabSwitch) {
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

    // Scroll up with the wheel, as the designer does, until the feed stands well above its end.
    const QPoint centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
    for (int i = 0; i < 12; ++i) {
        QWheelEvent wheel(centre, ui_->window()->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(ui_->window(), &wheel);
    }
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !list->property("moving").toBool(); }));
    ASSERT_TRUE(nextFrame());
    const qreal contentY = list->property("contentY").toReal();
    const int topRow = topRowOf(list);
    ASSERT_GT(topRow, 0);
    ASSERT_FALSE(list->property("atYEnd").toBool());

    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn2")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("offlineShelfView")); }));
    ASSERT_TRUE(nextFrame());
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(list); }));
    ASSERT_TRUE(nextFrame());
    ASSERT_TRUE(nextFrame());
    EXPECT_EQ(list->property("contentY").toReal(), contentY);
    EXPECT_EQ(topRowOf(list), topRow);
    ui_->screenshot(QStringLiteral("rules-feed-scrolled"));

    // The pointer rests on an answer card: its copy button fades in, the card keeps its height.
    QQuickItem* card = nullptr;
    for (QObject* o : ui_->objects(QStringLiteral("cardBubble"))) {
        auto* item = qobject_cast<QQuickItem*>(o);
        const QPointF top = item->mapToItem(list, QPointF(0, 0));
        if (MainWindowDriver::shown(item) && top.y() > 0 && top.y() + item->height() < list->height())
            card = item;
    }
    ASSERT_TRUE(card);
    const qreal cardHeight = card->height();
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
}

} // namespace
} // namespace tesk::desktop::testing
