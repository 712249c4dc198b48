#include "app/WinWindowTracker.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/FakeDesktop.h"

namespace tesk::desktop {
namespace {

using platform::FakeDesktop;
using platform::WindowId;
using platform::WindowRect;

// Differs from the process ids the tests give to foreign windows, so a window counts as the
// program's own only when a test passes this value.
constexpr int kOwnPid = 4242;
// A full Windows path on whatever platform the test runs; the tracker is expected to cut it down
// to Illustrator.exe at the last backslash.
const std::string kIllustrator =
    "C:\\Program Files\\Adobe\\Adobe Illustrator 2025\\Support Files\\Contents\\Windows\\Illustrator.exe";

// The constructor leaves the tracker already watching, with no window created and no host seen.
class TrackerTest : public ::testing::Test {
protected:
    TrackerTest() {
        // Set before the tracker exists, so no activation can reach it while the own process is
        // still unknown.
        desktop.setOwnProcessId(kOwnPid);
        // The same fake fills both constructor parameters, so everything the tracker asks for or
        // registers can be read back from one object.
        tracker = std::make_unique<WinWindowTracker>(desktop, desktop);
    }

    // The rectangle is left, top, right, bottom, not a size: {10, 20, 1610, 1020} is 1600 x 1000
    // at (10, 20). The default is well above the 600 x 400 minimum, so tests that don't care about
    // size get an acceptable host window. Owner 0 means no owner.
    WindowId window(int pid, const std::string& image, WindowRect rect = {0, 0, 1600, 1000},
                    WindowId owner = 0) {
        FakeDesktop::WindowSpec spec;
        spec.processId = pid;
        spec.imagePath = image;
        spec.rect = rect;
        spec.owner = owner;
        return desktop.createWindow(spec);
    }

    // Declared before the tracker because members are destroyed in reverse order: the tracker
    // stops its watch and releases its hotkey on destruction, and the desktop must still be alive
    // then.
    FakeDesktop desktop;
    // Held by pointer so that a test can destroy the tracker early and go on checking the desktop.
    std::unique_ptr<WinWindowTracker> tracker;
};

// Construction alone starts the watch. The name is a placeholder at this point, so hostDetected or
// an empty exe tells that no host was seen, not an empty name.
TEST_F(TrackerTest, StartsWithoutAHost) {
    EXPECT_TRUE(desktop.isWatched());
    EXPECT_EQ(tracker->activeHostName(), QStringLiteral("Standalone / Mock Host"));
    EXPECT_TRUE(tracker->activeHostExe().isEmpty());
    EXPECT_FALSE(tracker->hostActive());
    EXPECT_FALSE(tracker->hostDetected());
    EXPECT_EQ(tracker->hostRect().width(), 0);
    EXPECT_EQ(tracker->hostRect().height(), 0);
}

TEST_F(TrackerTest, SwitchingBetweenIllustratorAndABrowserTogglesHostActive) {
    const WindowId ai = window(100, kIllustrator, {10, 20, 1610, 1020});
    const WindowId browser = window(200, "C:\\Program Files\\Browser\\browser.exe");
    // Both spies start before the first activation, so the counts below are running totals over
    // the whole test.
    QSignalSpy state(tracker.get(), &WinWindowTracker::hostStateChanged);
    QSignalSpy rect(tracker.get(), &WinWindowTracker::hostRectChanged);

    desktop.activate(ai);
    EXPECT_TRUE(tracker->hostActive());
    EXPECT_TRUE(tracker->hostDetected());
    EXPECT_EQ(tracker->activeHostName(), QStringLiteral("Adobe Illustrator"));
    EXPECT_EQ(tracker->activeHostExe(), QStringLiteral("Illustrator.exe"));
    // The edges become a size here: 1610 - 10 = 1600 and 1020 - 20 = 1000.
    EXPECT_EQ(tracker->hostRect(), QRect(10, 20, 1600, 1000));
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(rect.count(), 1);

    desktop.activate(browser);
    // Active and detected part ways: active follows the foreground, while detected, the name and
    // the exe keep describing the last host.
    EXPECT_FALSE(tracker->hostActive());
    EXPECT_TRUE(tracker->hostDetected()) << "the host once seen stays detected";
    EXPECT_EQ(tracker->activeHostName(), QStringLiteral("Adobe Illustrator"));
    EXPECT_EQ(state.count(), 2);

    desktop.activate(browser); // still not a host: nothing to report
    EXPECT_EQ(state.count(), 2);

    desktop.activate(ai);
    EXPECT_TRUE(tracker->hostActive());
    EXPECT_EQ(state.count(), 3);
    EXPECT_EQ(rect.count(), 1) << "same rectangle: no change signal";

    desktop.activate(ai); // the host again: reported again, even with nothing changed
    EXPECT_EQ(state.count(), 4);
}

// Covers two separate guards: the process id, which holds back any window of this program, and the
// registered main window id, which works even when the process id does not match.
TEST_F(TrackerTest, OurOwnWindowsNeverReachTheTracker) {
    const WindowId ai = window(100, kIllustrator);
    const WindowId ours = window(kOwnPid, "/opt/tesk/tesk-desktop");
    desktop.activate(ai);
    // Must hold first, or the later checks that the host stays active would say nothing.
    ASSERT_TRUE(tracker->hostActive());
    desktop.activate(ours);
    EXPECT_TRUE(tracker->hostActive()) << "clicking into the program leaves the host active";

    // Even when reported directly, the registered main window is ignored.
    const WindowId browser = window(200, "C:\\b\\browser.exe");
    // The browser belongs to process 200, so only the registration can stop it. The direct call
    // skips the desktop's own reporting; without the guard it would turn the host inactive.
    tracker->registerAppWindowId(browser);
    tracker->onForegroundChanged(browser);
    EXPECT_TRUE(tracker->hostActive());
}

TEST_F(TrackerTest, ADialogCountsAsItsOwnersProgram) {
    const WindowId ai = window(100, kIllustrator, {0, 0, 1400, 900});
    // The dialog belongs to a helper process whose image cannot be read; its root owner decides.
    const WindowId dialog = window(101, "", {400, 300, 700, 500}, ai);
    desktop.activate(dialog);
    EXPECT_TRUE(tracker->hostActive());
    // The rectangle is the owner's as well. The dialog itself is 300 x 200, which would be too
    // small to be accepted as a host.
    EXPECT_EQ(tracker->hostRect(), QRect(0, 0, 1400, 900));
}

TEST_F(TrackerTest, HostWindowsTooSmallChangeNothing) {
    const WindowId browser = window(200, "C:\\b\\browser.exe");
    // This window and the next each miss the minimum by one pixel in a single dimension, 599 of
    // 600 wide and 399 of 400 high, so both limits are tested on their own.
    const WindowId narrow = window(100, kIllustrator, {0, 0, 599, 800});
    const WindowId low = window(100, kIllustrator, {0, 0, 800, 399});
    const WindowId unreadable = window(100, kIllustrator);
    // Built by hand because the window() helper has no parameter for an unreadable rectangle.
    FakeDesktop::WindowSpec spec;
    spec.processId = 100;
    spec.imagePath = kIllustrator;
    spec.rectReadable = false;
    const WindowId noRect = desktop.createWindow(spec);
    (void)unreadable;
    QSignalSpy state(tracker.get(), &WinWindowTracker::hostStateChanged);
    // Each window has a host's executable, so its size or missing rectangle is what keeps it out.
    for (WindowId w : {narrow, low, noRect}) {
        desktop.activate(w);
        EXPECT_FALSE(tracker->hostDetected());
        EXPECT_FALSE(tracker->hostActive());
    }
    EXPECT_EQ(state.count(), 0);

    // 600 x 400 is enough.
    const WindowId exact = window(100, kIllustrator, {0, 0, 600, 400});
    // Both limits are inclusive.
    desktop.activate(exact);
    EXPECT_TRUE(tracker->hostActive());
    // A small host window in the foreground later keeps the active state and the old host.
    desktop.activate(browser);
    // The browser has just made the host inactive, so a tracker that ignored the size would switch
    // it back to active here.
    desktop.activate(narrow);
    EXPECT_FALSE(tracker->hostActive());
}

// The name is matched in any letter case, while the exe is reported just as the path spells it:
// ILLUSTRATOR.EXE stays in capitals.
TEST_F(TrackerTest, ExecutableNamesCompareWithoutCaseAndKeepTheirOwnCase) {
    const struct {
        std::string image;
        const char* hostName;
        const char* exe;
    } cases[] = {
        {"D:\\AI\\ILLUSTRATOR.EXE", "Adobe Illustrator", "ILLUSTRATOR.EXE"},
        {"C:\\PS\\Photoshop.exe", "Adobe Photoshop", "Photoshop.exe"},
        {"C:\\AE\\AfterFX.exe", "Adobe After Effects", "AfterFX.exe"},
        {"C:\\ID\\InDesign.exe", "Adobe InDesign", "InDesign.exe"},
        {"Illustrator.exe", "Adobe Illustrator", "Illustrator.exe"}, // no folder part at all
    };
    for (const auto& c : cases) {
        // A new desktop and tracker for each case, because a host once seen stays detected and
        // would hide a later case that fails. The desktop comes first so that it outlives the
        // tracker.
        FakeDesktop fresh;
        WinWindowTracker t(fresh, fresh);
        FakeDesktop::WindowSpec spec;
        spec.processId = 7;
        spec.imagePath = c.image;
        spec.rect = {0, 0, 1200, 800};
        fresh.activate(fresh.createWindow(spec));
        EXPECT_TRUE(t.hostActive()) << c.image;
        EXPECT_EQ(t.activeHostName().toStdString(), c.hostName);
        EXPECT_EQ(t.activeHostExe().toStdString(), c.exe);
    }
    // Near misses: text after .exe, no extension, the host's name as a folder only, and no path at
    // all. The whole last path component has to match.
    for (const char* notHost :
         {"C:\\x\\illustrator.exe.bak", "C:\\x\\Illustrator", "C:\\Illustrator.exe\\other.exe", ""}) {
        FakeDesktop fresh;
        WinWindowTracker t(fresh, fresh);
        FakeDesktop::WindowSpec spec;
        spec.processId = 7;
        spec.imagePath = notHost;
        spec.rect = {0, 0, 1200, 800};
        fresh.activate(fresh.createWindow(spec));
        EXPECT_FALSE(t.hostDetected()) << notHost;
    }
}

TEST_F(TrackerTest, TheRectangleIsKeptOnlyWhenLargeAndChanged) {
    const WindowId ai = window(100, kIllustrator, {0, 0, 1600, 1000});
    const WindowId browser = window(200, "C:\\b\\browser.exe");
    desktop.activate(ai);
    // Created after the first activation, so the single signal counted at the end belongs to the
    // move alone.
    QSignalSpy rect(tracker.get(), &WinWindowTracker::hostRectChanged);

    desktop.moveWindow(ai, {100, 50, 1700, 1050}); // moving while in front is not seen
    EXPECT_EQ(tracker->hostRect(), QRect(0, 0, 1600, 1000));
    // The tracker reads the rectangle when the foreground changes, so the host has to come to the
    // front again before its new position is seen.
    desktop.activate(browser);
    desktop.activate(ai);
    EXPECT_EQ(tracker->hostRect(), QRect(100, 50, 1600, 1000));
    EXPECT_EQ(rect.count(), 1);
}

TEST_F(TrackerTest, AFailedHookMeansNoTracking) {
    FakeDesktop locked;
    // Must come before the tracker is built, since the constructor is what asks for the watch.
    locked.refuseForegroundWatch(true);
    WinWindowTracker t(locked, locked);
    FakeDesktop::WindowSpec spec;
    spec.processId = 1;
    spec.imagePath = kIllustrator;
    spec.rect = {0, 0, 1600, 1000};
    // With a working watch this window would become the host, so the check below depends on the
    // refusal alone.
    locked.activate(locked.createWindow(spec));
    EXPECT_FALSE(t.hostDetected());
}

TEST_F(TrackerTest, DestructionStopsWatchingAndReleasesTheHotkey) {
    ASSERT_TRUE(tracker->setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
    // Proves that there is a registration to release; otherwise the checks after the reset would
    // pass on a hotkey that was never held.
    ASSERT_TRUE(desktop.registration(platform::kSpotlightHotkeyId).has_value());
    tracker.reset();
    EXPECT_FALSE(desktop.isWatched());
    EXPECT_FALSE(desktop.registration(platform::kSpotlightHotkeyId).has_value());
    // A callback left behind in the desktop would be called here on a destroyed object.
    desktop.activate(window(100, kIllustrator)); // must not reach the dead tracker
    // With the registration gone, the combination finds nobody to deliver to and press reports
    // false.
    EXPECT_FALSE(desktop.press(platform::kModControl | platform::kModAlt, 'K'));
}

TEST_F(TrackerTest, FocusGoesBackToTheHostAfterAShortDelay) {
    const WindowId ai = window(100, kIllustrator);
    const WindowId browser = window(200, "C:\\b\\browser.exe");
    desktop.activate(ai);
    // Puts another program in front, so the host has to be brought back rather than just found
    // there.
    desktop.activate(browser);
    tracker->returnFocusToHost();
    EXPECT_TRUE(desktop.foregroundRequests().empty()) << "not at once: our own click must finish first";
    // The wait runs the event loop, without which the delayed call could not fire. The 10000 ms
    // are an upper limit for slow machines, not the expected delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.foregroundRequests().empty(); }, 10000));
    EXPECT_EQ(desktop.foregroundRequests().front(), ai);
    EXPECT_EQ(desktop.foreground(), ai);
}

TEST_F(TrackerTest, FocusIsNotForcedOnAMinimisedOrClosedHost) {
    const WindowId ai = window(100, kIllustrator);
    desktop.activate(ai);

    // Minimised within the delay: stays minimised.
    tracker->returnFocusToHost();
    // Minimised after the request but before any event is processed, so the tracker has to look at
    // the window's state again when the delay ends.
    desktop.setMinimized(ai, true);
    const std::size_t queriesBefore = desktop.stateQueries().size();
    // An empty request list alone would prove nothing, as it is empty before the delay ends too.
    // Two further state queries show that the delayed part has looked at the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.stateQueries().size() > queriesBefore + 1; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(desktop.foregroundRequests().empty());

    // Closed: nothing is even scheduled.
    desktop.setMinimized(ai, false);
    desktop.closeWindow(ai);
    const std::size_t queries = desktop.stateQueries().size();
    tracker->returnFocusToHost();
    // The count is taken just before the call, so the one extra query was made synchronously,
    // inside returnFocusToHost.
    EXPECT_EQ(desktop.stateQueries().size(), queries + 1); // the one existence check
    // A return to a live host asked for afterwards is due later than anything the first call
    // could have scheduled, so once it has happened the closed host would have been touched.
    const WindowId next = window(101, kIllustrator);
    desktop.activate(next);
    tracker->returnFocusToHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.foregroundRequests().empty(); }, 10000));
    EXPECT_EQ(desktop.foregroundRequests(), std::vector<WindowId>{next});
    const auto& asked = desktop.stateQueries();
    // Counts queries about the closed window from that point on. Exactly one, the synchronous
    // check, means no delayed call came back to it.
    EXPECT_EQ(std::count(asked.begin() + static_cast<std::ptrdiff_t>(queries), asked.end(), ai), 1);

    // Without a host seen at all, nothing happens.
    FakeDesktop empty;
    // Needs its own tracker, since the fixture's has already seen hosts. Not even a state query is
    // expected.
    WinWindowTracker none(empty, empty);
    none.returnFocusToHost();
    EXPECT_TRUE(empty.stateQueries().empty());
}

// Id 0 stands for no window and must not be passed on. The other id belongs to no window created
// here: the tracker forwards it as it is.
TEST_F(TrackerTest, RoundedCornersAreAskedForOnlyForARealWindow) {
    tracker->applyWin11RoundedBackdrop(0);
    EXPECT_TRUE(desktop.roundedCornerRequests().empty());
    tracker->applyWin11RoundedBackdrop(0x5150);
    ASSERT_EQ(desktop.roundedCornerRequests().size(), 1u);
    EXPECT_EQ(desktop.roundedCornerRequests().front(), 0x5150u);
}

TEST_F(TrackerTest, SwitchesStoreAndSignalOnlyChanges) {
    QSignalSpy dock(tracker.get(), &WinWindowTracker::autoDockEnabledChanged);
    QSignalSpy hide(tracker.get(), &WinWindowTracker::autoHideEnabledChanged);
    // Both switches start off, so setting them to false is no change and must stay silent.
    tracker->setAutoDockEnabled(false);
    tracker->setAutoHideEnabled(false);
    EXPECT_EQ(dock.count() + hide.count(), 0);
    tracker->setAutoDockEnabled(true);
    tracker->setAutoDockEnabled(true);
    tracker->setAutoHideEnabled(true);
    EXPECT_EQ(dock.count(), 1);
    EXPECT_EQ(hide.count(), 1);
    // Read by property name, which also proves that the properties exist: an unknown name gives an
    // invalid QVariant, and that converts to false.
    EXPECT_TRUE(tracker->property("autoDockEnabled").toBool());
    EXPECT_TRUE(tracker->property("autoHideEnabled").toBool());
}

// Placement on the offscreen platform's screen.
class PlacementTest : public TrackerTest {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use the screen
    // without checking it again.
    void SetUp() override {
        screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        available = screen->availableGeometry();
    }
    QScreen* screen = nullptr;
    QRect available;
};

TEST_F(PlacementTest, CentreAndDockRightFollowTheAvailableArea) {
    // The offscreen platform's one screen: 800 x 800 without task bars.
    ASSERT_EQ(available, QRect(0, 0, 800, 800));
    // Centring gives (800 - 200) / 2 = 300 and (800 - 100) / 2 = 350. Docking gives x = 800 - 200
    // - 18 = 582 and keeps the centred y. Centring may go negative, (800 - 1100) / 2 = -150, while
    // docking stops at 0 in both directions.
    const struct {
        QSize size;
        int margin;
        QPoint centre;
        QPoint docked;
    } cases[] = {
        {{200, 100}, 18, {300, 350}, {582, 350}},
        {{201, 101}, -5, {299, 349}, {599, 349}}, // odd sizes: integer division; negative margin = 0
        {{1100, 100}, 18, {-150, 350}, {0, 350}}, // wider than the screen: docked at the left edge
        {{200, 1000}, 0, {300, -100}, {600, 0}},  // taller than the screen: docked at the top edge
    };
    for (const auto& c : cases) {
        // A new window for each case, so no position carries over from the one before.
        QWindow w;
        w.resize(c.size);
        tracker->centerWindowOnScreen(&w);
        EXPECT_EQ(w.position(), c.centre) << c.size.width() << "x" << c.size.height();
        tracker->dockWindowRightOnScreen(&w, c.margin);
        EXPECT_EQ(w.position(), c.docked)
            << c.size.width() << "x" << c.size.height() << " margin " << c.margin;
        EXPECT_EQ(w.size(), c.size) << "placement never resizes";
    }
}

TEST_F(PlacementTest, TheKnownEdgeCasesLandWhereExpected) {
    QWindow w;
    w.resize(300, 200);
    tracker->dockWindowRightOnScreen(&w, -5);
    // QRect::right() is left + width - 1, here 799, so the true edge is right() + 1 = 800.
    EXPECT_EQ(w.x() + w.width(), available.right() + 1) << "a negative margin docks flush";
    // Called by name with one argument, as QML can do. This works only while the method is known
    // to the meta-object system with its default margin; a plain C++ call would not show that.
    QMetaObject::invokeMethod(tracker.get(), "dockWindowRightOnScreen", Q_ARG(QObject*, &w));
    EXPECT_EQ(w.x() + w.width(), available.right() + 1 - 18) << "the default margin is 18";

    QWindow wide;
    wide.resize(available.width() + 50, available.height() + 50);
    tracker->dockWindowRightOnScreen(&wide, 18);
    // Too large in both directions at once, 850 x 850 on 800 x 800, so both coordinates are held
    // at the top left corner.
    EXPECT_EQ(wide.position(), available.topLeft());
}

// The placement methods take a QObject pointer, so they must check for null and for the real type
// before treating it as a window.
TEST_F(PlacementTest, ObjectsThatAreNotWindowsAreLeftAlone) {
    QObject notAWindow;
    tracker->centerWindowOnScreen(&notAWindow);
    tracker->dockWindowRightOnScreen(&notAWindow, 10);
    tracker->centerWindowOnScreen(nullptr);
    tracker->dockWindowRightOnScreen(nullptr, 10);
    EXPECT_FALSE(notAWindow.isWindowType());
    // The tracker still places real windows (the ASan run catches a bad cast of the others).
    QWindow w;
    w.resize(300, 200);
    tracker->centerWindowOnScreen(&w);
    EXPECT_TRUE(available.contains(QRect(w.position(), w.size())));
}

} // namespace
} // namespace tesk::desktop
