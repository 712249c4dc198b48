// Rules of the main window's views that a designer sees at a glance (sizes, placement, what a
// control shows in each state), checked on the real window beside the real controller.

#include <QQuickItem>
#include <QQuickWindow>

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

} // namespace
} // namespace tesk::desktop::testing
