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

} // namespace
} // namespace tesk::desktop::testing
