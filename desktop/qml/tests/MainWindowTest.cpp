// The main window as start-up loads it, beside the real controller (no host, no cloud): its
// frame, tabs, header, banners, toast and the chat tab's frame, driven by mouse and keys.

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "MainWindowDriver.h"

namespace tesk::desktop::testing {
namespace {

class MainWindowTest : public ControllerTest {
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

    QVariant call(const char* function, const QVariant& arg) const {
        QVariant result;
        QMetaObject::invokeMethod(ui_->root(), function, Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, arg));
        return result;
    }
    int currentTab() const { return ui_->root()->property("currentTab").toInt(); }

    TeskController& c() { return *controller_; }
    std::unique_ptr<TeskController> controller_;
    std::unique_ptr<MainWindowDriver> ui_;
};

TEST_F(MainWindowTest, OpensOnTheShelfAsAFramelessTopmostPanel) {
    QQuickWindow* w = ui_->window();
    EXPECT_TRUE(w->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->width(), 404);
    EXPECT_EQ(w->height(), 740);
    EXPECT_EQ(w->minimumWidth(), 350);
    EXPECT_EQ(w->minimumHeight(), 540);
    EXPECT_EQ(w->title(), QStringLiteral("岚舟胶囊"));
    EXPECT_EQ(currentTab(), 2);
    EXPECT_TRUE(ui_->shown(QStringLiteral("offlineShelfView")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("chatTabRoot")));
    ui_->screenshot(QStringLiteral("main-shelf-tab"));
}

// A close request hides the window to the tray until start-up allows quitting.
TEST_F(MainWindowTest, CloseHidesToTheTrayUntilQuittingIsAllowed) {
    QQuickWindow* w = ui_->window();
    ASSERT_TRUE(ui_->click(QStringLiteral("closeBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !w->isVisible(); }));
    EXPECT_TRUE(ui_->root()->property("hiddenToTray").toBool());
    w->close();
    EXPECT_FALSE(w->isVisible());

    w->setProperty("hiddenToTray", false);
    w->show();
    w->setProperty("allowQuit", true);
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(ui_->root()->property("hiddenToTray").toBool()) << "a real close is not a hide to the tray";
}

TEST_F(MainWindowTest, TabsSwitchOnClicksAndTheBannerStaysOffTheHomePage) {
    QQuickItem* banner = ui_->item(QStringLiteral("disconnectedBanner"));
    QQuickItem* chatTab = ui_->item(QStringLiteral("tabBtn0"));
    QQuickItem* homeTab = ui_->item(QStringLiteral("tabBtn3"));
    ASSERT_TRUE(banner && chatTab && homeTab);
    // On screen, not merely visible: laid out 38 px high under the tab bar.
    EXPECT_TRUE(MainWindowDriver::shown(banner));
    EXPECT_EQ(banner->height(), 38);
    ui_->click(chatTab);
    EXPECT_EQ(currentTab(), 0);
    EXPECT_TRUE(ui_->shown(QStringLiteral("chatTabRoot")));
    EXPECT_TRUE(ui_->shown(QStringLiteral("chatHero")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("chatList")));
    ui_->screenshot(QStringLiteral("main-chat-empty"));
    ui_->click(homeTab);
    EXPECT_EQ(currentTab(), 3);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !banner->isVisible(); })) << "never on the home page";
    ui_->screenshot(QStringLiteral("main-home-tab"));
    ui_->click(chatTab);
    EXPECT_EQ(currentTab(), 0);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(banner); }));
    EXPECT_EQ(banner->height(), 38);
    ui_->screenshot(QStringLiteral("main-chat-disconnected"));
}

TEST_F(MainWindowTest, MetaCleaningAndExecutionRecordsFollowTheirRules) {
    const std::pair<QString, QString> metas[] = {
        {QStringLiteral("gpt-4o · 1.2k tok · 耗时 12.5 ms · 已选中 3 个对象 · 可撤销"),
         QStringLiteral("已选中 3 个对象")},
        {QStringLiteral(" ·  · "), QString()},
        {QStringLiteral("Stepwise · 2 步 · 自愈 1 次 · 余额 ¥3.20 · ¥0.02"), QString()},
        {QStringLiteral("TESK 云端 · 外扩完成"), QStringLiteral("外扩完成")},
    };
    for (const auto& [raw, cleaned] : metas)
        EXPECT_EQ(call("cleanMetaText", raw).toString(), cleaned) << raw.toStdString();
    EXPECT_TRUE(call("isExecutionRecord", QVariantMap{{"role", "system"}}).toBool());
    EXPECT_TRUE(call("isExecutionRecord", QVariantMap{{"role", "user"}, {"meta", "耗时 3 ms · 离线原生执行"}})
                    .toBool());
    EXPECT_TRUE(call("isExecutionRecord", QVariantMap{{"isExecutionLog", true}}).toBool());
    EXPECT_FALSE(call("isExecutionRecord", QVariant()).toBool());
    EXPECT_FALSE(call("isExecutionRecord", QVariantMap{{"role", "assistant"}, {"body", "好的"}}).toBool());
    EXPECT_EQ(call("rechargeLevelBg", 7).toString(), QStringLiteral("#18181B"));
    EXPECT_EQ(call("rechargeLevelBg", 0).toString(), QStringLiteral("#F1F5F9"));
    EXPECT_EQ(call("rechargeLevelBg", 2.5).toString(), QStringLiteral("#F1F5F9"));
    EXPECT_EQ(call("rechargeLevelText", 4).toString(), QStringLiteral("#6D28D9"));
}

// The controller's toast floats above the tabs; the close button clears it in the controller.
TEST_F(MainWindowTest, TheToastShowsTheControllersMessageAndClosesOnItsButton) {
    ui_->root()->setProperty("currentTab", 0);
    c().clearCurrentThreadChat(); // reports through the toast
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("globalToastBar")); }));
    EXPECT_EQ(ui_->property("globalToastLbl", "text").toString(), c().lastToast());
    EXPECT_GE(ui_->item(QStringLiteral("globalToastBar"))->height(), 34);
    EXPECT_TRUE(ui_->property("globalToastTimer", "running").toBool());
    ui_->screenshot(QStringLiteral("main-toast"));
    ASSERT_TRUE(ui_->click(QStringLiteral("toastCloseBtn")));
    EXPECT_TRUE(c().lastToast().isEmpty());
    EXPECT_FALSE(ui_->shown(QStringLiteral("globalToastBar")));
}

} // namespace
} // namespace tesk::desktop::testing
