// The real Main component of the UI module, loaded as start-up loads it.

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app/WinWindowTracker.h"
#include "platform/FakeDesktop.h"

namespace tesk::desktop {
namespace {

// The window sees the real tracker on a desktop the test drives, and null for the other three
// context objects. Its bindings have to cope with those nulls without a warning.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Context properties are set before loading because the bindings are first evaluated
        // during the load; a name set later would be reported as undefined.
        engine.rootContext()->setContextProperty(QStringLiteral("windowTracker"), &tracker);
        engine.rootContext()->setContextProperty(QStringLiteral("tesk"), nullptr);
        engine.rootContext()->setContextProperty(QStringLiteral("imageGen"), nullptr);
        engine.rootContext()->setContextProperty(QStringLiteral("appUpdater"), nullptr);
        // Connected before the load, so that warnings from the load itself are collected too.
        QObject::connect(&engine, &QQmlApplicationEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const auto& e : list)
                warnings << e.toString();
        });
        engine.loadFromModule("TeskDesktop", "Main");
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
    }

    // The desktop and the tracker are declared before the engine, so the engine and its bindings
    // are destroyed first and never see a dead tracker.
    platform::FakeDesktop desktop;
    WinWindowTracker tracker{desktop, desktop};
    QQmlApplicationEngine engine;
    // Points into the engine's root objects. The engine owns the window, so the test must not
    // delete it.
    QQuickWindow* window = nullptr;
    QStringList warnings;
};

TEST_F(MainWindowTest, IsAFramelessTopmostWindowWithTheStartUpProperties) {
    EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->isVisible()) << "start-up decides when to show it";
    EXPECT_FALSE(window->property("allowQuit").toBool());
    EXPECT_FALSE(window->property("hiddenToTray").toBool());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(MainWindowTest, ClosingHidesToTheTrayUntilQuittingIsAllowed) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->property("hiddenToTray").toBool());

    // Reset by hand, so that a true after the second close could only come from that close.
    window->setProperty("hiddenToTray", false);
    window->show();
    window->setProperty("allowQuit", true);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->property("hiddenToTray").toBool()) << "a real close is not a hide to the tray";
}

TEST_F(MainWindowTest, ShowsTheHostTheTrackerSees) {
    auto* status = window->findChild<QObject*>(QStringLiteral("hostStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("未连接"));
    platform::FakeDesktop::WindowSpec spec;
    spec.processId = 9;
    spec.imagePath = "C:\\Adobe\\Illustrator.exe";
    spec.rect = {0, 0, 1600, 1000};
    desktop.activate(desktop.createWindow(spec));
    // Read without running the event loop: activating the window has to reach the text directly.
    // The name comes from Illustrator.exe, and the part in brackets says that the host is seen but
    // not connected.
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Adobe Illustrator（未连接）"));
}

} // namespace
} // namespace tesk::desktop
