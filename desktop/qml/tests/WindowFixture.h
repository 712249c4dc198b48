#pragma once
// The ways a view test holds a window: beside a controller with neither a host nor a cloud (its
// own small window, or the main window loaded before each test), beside such a controller made
// once the test laid its files, or beside the agent's real peers (tesk-cloud and the simulated
// Illustrator), where each test starts its peers first and then opens the window. Either way a
// test fails on any QML warning the window printed.

#include "ControllerTestSupport.h"
#include "MainWindowDriver.h"

#include <gtest/gtest.h>

#include <memory>

namespace tesk::desktop::testing {

// A driver beside a controller with neither a host nor a cloud, for a test that loads its own
// window (one view or widget in a small window).
class ViewTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        controller_ = makeController();
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
    }
    void TearDown() override {
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        ui_.reset();
        controller_.reset();
        ControllerTest::TearDown();
    }

    TeskController& c() { return *controller_; }
    std::unique_ptr<TeskController> controller_;
    std::unique_ptr<MainWindowDriver> ui_;
};

// The same with the main window loaded before each test.
class WindowTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(ui_->load()) << ui_->warnings().join('\n').toStdString();
    }
};

// A controller with neither a host nor a cloud, made when the test first asks for it: after the
// test laid what the controller reads when it is made (stored preferences, a stand-in machine).
class LateControllerTest : public ControllerTest {
protected:
    void TearDown() override {
        controller_.reset();
        ControllerTest::TearDown();
    }
    TeskController& controller() {
        if (!controller_) controller_ = makeController();
        return *controller_;
    }
    TeskController& c() { return controller(); }

    std::unique_ptr<TeskController> controller_;
};

// Checks the warnings of a window the test opened itself; base is the test's peer fixture (or
// LateControllerTest), whose controller() the window stands beside.
template <typename Base> class OpenedWindowTest : public Base {
protected:
    void TearDown() override {
        if (ui_) {
            EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        }
        ui_.reset();
        Base::TearDown();
    }
    // The main window beside the controller; a failure with the warnings when it does not load.
    bool openWindow() {
        ui_ = std::make_unique<MainWindowDriver>(this->controller());
        if (ui_->load()) return true;
        ADD_FAILURE() << ui_->warnings().join('\n').toStdString();
        return false;
    }
    // The main window, switched to the chat tab by a click on its tab as the designer does.
    bool openChat() {
        if (!openWindow() || !ui_->click(QStringLiteral("tabBtn0"))) return false;
        return ui_->waitShown(QStringLiteral("promptEdit")) != nullptr;
    }
    QString composerText() const { return ui_->property("promptEdit", "text").toString(); }

    std::unique_ptr<MainWindowDriver> ui_;
};

} // namespace tesk::desktop::testing
