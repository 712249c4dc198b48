// The tracker's spotlight hotkey in a Qt application on a real X11 display (a private Xvfb):
// the grab, Qt's delivery of the key event to the tracker's native filter, and the signal the
// main window listens to. Skipped where Xvfb or xdotool is not installed.

#include "app/WinWindowTracker.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tesk::desktop {
namespace {

using tesk::testing::ChildProcess;

TEST(X11Tracker, TheSpotlightHotkeyFiresThroughQtsEventLoop) {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"})
    if (!tesk::testing::fileExists(tool)) GTEST_SKIP() << tool << " not installed";
  std::string display;
  for (int n = 500 + (::getpid() % 400); n < 1000; ++n) {
    if (!tesk::testing::fileExists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !tesk::testing::fileExists("/tmp/.X" + std::to_string(n) + "-lock")) {
      display = ":" + std::to_string(n);
      break;
    }
  }
  ASSERT_FALSE(display.empty());
  ChildProcess server("/usr/bin/Xvfb", {display, "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  ASSERT_TRUE(tesk::testing::eventually(
      [&] { return tesk::testing::fileExists("/tmp/.X11-unix/X" + display.substr(1)) || !server.running(); }));
  ASSERT_TRUE(server.running());

  qputenv("DISPLAY", QByteArray::fromStdString(display));
  qputenv("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char name[] = "x11-tracker-test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

  WinWindowTracker tracker;  // this platform's own hotkeys
  ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
  EXPECT_TRUE(tracker.spotlightHotkeyActive());
  QSignalSpy pressed(&tracker, &WinWindowTracker::spotlightHotkeyPressed);

  ChildProcess keys("/usr/bin/xdotool", {"key", "ctrl+alt+k"}, {"DISPLAY=" + display});
  ASSERT_TRUE(keys.wait());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() >= 1; }, 30000));
  EXPECT_EQ(pressed.count(), 1);

  // Suspended for recording: the keys go to the recorder, not the hotkey.
  tracker.setSpotlightHotkeySuspended(true);
  ChildProcess again("/usr/bin/xdotool", {"key", "ctrl+alt+k"}, {"DISPLAY=" + display});
  ASSERT_TRUE(again.wait());
  QTest::qWait(200);
  EXPECT_EQ(pressed.count(), 1);
  server.terminate();
}

}  // namespace
}  // namespace tesk::desktop
