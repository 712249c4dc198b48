// The tracker's spotlight hotkey in a Qt application on a real X11 display (a private Xvfb):
// the grab, Qt's delivery of the key event to the tracker's native filter, and the signal the
// main window listens to. Skipped where Xvfb or xdotool is not installed.

#include "app/WinWindowTracker.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "PlatformTestSupport.h"

namespace tesk::desktop {
namespace {

using tesk::testing::ChildProcess;

// A focused window that counts the spotlight combination reaching it as an ordinary key: the
// place a shortcut recorder gets its keys once the grab is gone.
class KeyWindow : public QWindow {
public:
    int combinationPresses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_K && event->modifiers() == (Qt::ControlModifier | Qt::AltModifier))
            ++combinationPresses;
    }
};

TEST(X11Tracker, TheSpotlightHotkeyFiresThroughQtsEventLoop) {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"})
        if (!tesk::testing::fileExists(tool)) GTEST_SKIP() << tool << " not installed";
    tesk::testing::PrivateXServer xserver = tesk::testing::startPrivateXServer();
    ASSERT_FALSE(xserver.display.empty()) << "Xvfb did not start";
    const std::string display = xserver.display;

    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "x11-tracker-test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    WinWindowTracker tracker; // this platform's own hotkeys
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_TRUE(tracker.spotlightHotkeyActive());
    QSignalSpy pressed(&tracker, &WinWindowTracker::spotlightHotkeyPressed);

    ChildProcess keys("/usr/bin/xdotool", {"key", "ctrl+alt+k"}, {"DISPLAY=" + display});
    ASSERT_TRUE(keys.wait());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() >= 1; }, 30000));
    EXPECT_EQ(pressed.count(), 1);

    // Suspended for recording: the keys go to the focused window (the recorder), not the hotkey.
    // A held grab would take them from the window, and the server delivers in order, so once the
    // window has the press the hotkey has had its chance to fire.
    KeyWindow recorder;
    recorder.resize(200, 100);
    recorder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recorder));
    recorder.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&recorder));
    tracker.setSpotlightHotkeySuspended(true);
    ChildProcess again("/usr/bin/xdotool", {"key", "ctrl+alt+k"}, {"DISPLAY=" + display});
    ASSERT_TRUE(again.wait());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.combinationPresses >= 1; }, 30000));
    EXPECT_EQ(pressed.count(), 1);

    // Resumed: the combination is the hotkey again and no longer reaches the window.
    tracker.setSpotlightHotkeySuspended(false);
    ChildProcess resumed("/usr/bin/xdotool", {"key", "ctrl+alt+k"}, {"DISPLAY=" + display});
    ASSERT_TRUE(resumed.wait());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() >= 2; }, 30000));
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_EQ(recorder.combinationPresses, 1);
    // The application closes its display connection first (it is destroyed first); the server
    // goes after it, so Qt never has to tear down a connection the server has already dropped.
}

} // namespace
} // namespace tesk::desktop
