/*
 * Follows the spotlight hotkey through `WinWindowTracker`: a text is parsed, registered on the
 * desktop under `kSpotlightHotkeyId`, and a matching press comes back as a signal. Most tests run
 * on a `FakeDesktop`, where combinations can be occupied by another program and register calls
 * counted. What they pin down is how the tracker's text, error, active flag and suspension move
 * together when a change succeeds, fails or arrives during recording. A failed change normally
 * keeps the old shortcut; with the second argument true, the new text is kept instead. The last
 * test builds the tracker without a fake, on the offscreen platform.
 */
#include "app/WinWindowTracker.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/FakeDesktop.h"

namespace tesk::desktop {
namespace {

using platform::FakeDesktop;
using platform::kModAlt;
using platform::kModControl;
using platform::kModNoRepeat;
using platform::kModShift;
using platform::kModWin;
using platform::kSpotlightHotkeyId;

const QString kNeedsModifier = QStringLiteral("请搭配 Ctrl / Alt / Win 组合键，或直接使用 F1–F12");

class HotkeyTest : public ::testing::Test {
protected:
    HotkeyTest() : tracker(desktop, desktop) {}

    // Empty when nothing is registered under the spotlight id, which lets the tests check the
    // desktop's view and not just what the tracker reports.
    std::optional<FakeDesktop::Registration> registered() const {
        return desktop.registration(kSpotlightHotkeyId);
    }
    // True only for exactly one signal, so a double report fails too. The spy is new for each
    // press, and no event loop runs in between: the signal has to arrive within `press()`.
    bool pressFires(std::uint32_t modifiers, std::uint32_t key) {
        QSignalSpy pressed(&tracker, &WinWindowTracker::spotlightHotkeyPressed);
        desktop.press(modifiers, key);
        return pressed.count() == 1;
    }

    // Declared before `tracker`, which is built on it. Members are destroyed in reverse order, so
    // the desktop also outlives the tracker.
    FakeDesktop desktop;
    WinWindowTracker tracker;
};

TEST_F(HotkeyTest, ARecordedShortcutIsRegisteredWithoutRepeatAndFires) {
    QSignalSpy changed(&tracker, &WinWindowTracker::spotlightShortcutChanged);
    EXPECT_TRUE(tracker.setSpotlightShortcut(QStringLiteral(" ctrl + shift + k ")));
    EXPECT_EQ(tracker.spotlightShortcut(), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_TRUE(tracker.spotlightHotkeyActive());
    EXPECT_TRUE(tracker.spotlightHotkeyError().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(registered());
    // The no-repeat flag belongs to the registration only. The press below is made without it and
    // still matches.
    EXPECT_EQ(registered()->modifiers, kModControl | kModShift | kModNoRepeat);
    EXPECT_EQ(registered()->virtualKey, std::uint32_t('K'));
    EXPECT_TRUE(pressFires(kModControl | kModShift, 'K'));
    EXPECT_FALSE(pressFires(kModControl, 'K'));
}

TEST_F(HotkeyTest, ReplacingTheShortcutMovesTheRegistration) {
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("win+space")));
    EXPECT_EQ(tracker.spotlightShortcut(), QStringLiteral("Win+Space"));
    EXPECT_FALSE(pressFires(kModControl | kModAlt, 'K'));
    EXPECT_TRUE(pressFires(kModWin, 32));
}

TEST_F(HotkeyTest, AnOccupiedCombinationLeavesThePreviousHotkeyWorking) {
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
    // Alt+Space now belongs to another program. The text parses, so this failure comes from the
    // registration and not from the parser.
    desktop.occupy(kModAlt, 32);
    QSignalSpy changed(&tracker, &WinWindowTracker::spotlightShortcutChanged);
    EXPECT_FALSE(tracker.setSpotlightShortcut(QStringLiteral("alt+space")));
    EXPECT_EQ(tracker.spotlightHotkeyError(),
              QStringLiteral("快捷键 Alt+Space 已被其他软件占用，请更换其他组合键"));
    EXPECT_EQ(tracker.spotlightShortcut(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(tracker.spotlightHotkeyActive());
    // The signal comes although the shortcut stayed the same, because the error text changed and
    // views have to show it.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(pressFires(kModControl | kModAlt, 'K'));
}

TEST_F(HotkeyTest, AnUnparsableTextLeavesEverythingAsItWas) {
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
    // Counted before the bad text to show that parsing comes first: a text that does not parse
    // never reaches the desktop, so the working hotkey has no gap.
    const int registrations = desktop.registerCalls();
    EXPECT_FALSE(tracker.setSpotlightShortcut(QStringLiteral("Shift+K")));
    EXPECT_EQ(tracker.spotlightHotkeyError(), kNeedsModifier);
    EXPECT_EQ(tracker.spotlightShortcut(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(tracker.spotlightHotkeyActive());
    EXPECT_EQ(desktop.registerCalls(), registrations) << "the working hotkey is not even touched";
    EXPECT_TRUE(pressFires(kModControl | kModAlt, 'K'));
}

TEST_F(HotkeyTest, KeepOnFailureKeepsTheTextAndDropsTheRegistration) {
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
    // With true as second argument the rejected text replaces the old shortcut, and the old hotkey
    // goes with it. Leaving Ctrl+Alt+K registered would make a key fire that is no longer the one
    // shown.
    EXPECT_FALSE(tracker.setSpotlightShortcut(QStringLiteral("  K  "), true));
    EXPECT_EQ(tracker.spotlightShortcut(), QStringLiteral("K")) << "the trimmed text as given";
    EXPECT_EQ(tracker.spotlightHotkeyError(), kNeedsModifier);
    EXPECT_FALSE(tracker.spotlightHotkeyActive());
    EXPECT_FALSE(registered());
    // Resuming has nothing to register: the text has no key.
    tracker.setSpotlightHotkeySuspended(true);
    tracker.setSpotlightHotkeySuspended(false);
    EXPECT_FALSE(registered());
}

TEST_F(HotkeyTest, AnOccupiedSavedShortcutIsRetriedOnResume) {
    desktop.occupy(kModControl | kModAlt, 'P');
    // The text parses and only the registration fails, so the canonical form is kept, unlike the
    // raw "K" in the test above. That leaves a valid key for a later resume to try again.
    EXPECT_FALSE(tracker.setSpotlightShortcut(QStringLiteral("ctrl+alt+p"), true));
    EXPECT_EQ(tracker.spotlightShortcut(), QStringLiteral("Ctrl+Alt+P"));
    EXPECT_EQ(tracker.spotlightHotkeyError(),
              QStringLiteral("快捷键 Ctrl+Alt+P 已被其他软件占用，请更换其他组合键"));
    EXPECT_FALSE(tracker.spotlightHotkeyActive());

    // Still held by the other program: the retry fails the same way, and says so again.
    QSignalSpy changed(&tracker, &WinWindowTracker::spotlightShortcutChanged);
    tracker.setSpotlightHotkeySuspended(true);
    tracker.setSpotlightHotkeySuspended(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(tracker.spotlightHotkeyActive());

    desktop.release(kModControl | kModAlt, 'P');
    // A resume acts only after a suspension, so each retry needs the pair of calls.
    tracker.setSpotlightHotkeySuspended(true);
    tracker.setSpotlightHotkeySuspended(false);
    EXPECT_TRUE(tracker.spotlightHotkeyActive());
    EXPECT_TRUE(tracker.spotlightHotkeyError().isEmpty());
    EXPECT_TRUE(pressFires(kModControl | kModAlt, 'P'));
}

TEST_F(HotkeyTest, SuspendingAndResumingActOnceEach) {
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("F5")));
    QSignalSpy changed(&tracker, &WinWindowTracker::spotlightShortcutChanged);
    // The counters are compared with a starting value, since setting the shortcut may already have
    // made calls of its own.
    const int unregisters = desktop.unregisterCalls();
    tracker.setSpotlightHotkeySuspended(true);
    // The repeated call must change nothing: one unregister in total, not two.
    tracker.setSpotlightHotkeySuspended(true);
    EXPECT_EQ(desktop.unregisterCalls(), unregisters + 1);
    EXPECT_FALSE(tracker.spotlightHotkeyActive());
    EXPECT_EQ(changed.count(), 0) << "suspending is silent";
    EXPECT_FALSE(pressFires(0, 116)) << "the recorder gets the keys while suspended";

    const int registers = desktop.registerCalls();
    tracker.setSpotlightHotkeySuspended(false);
    tracker.setSpotlightHotkeySuspended(false);
    EXPECT_EQ(desktop.registerCalls(), registers + 1);
    // Resuming is announced once, because the registration may fail this time and views need the
    // outcome. The second resume finds no suspension and stays silent.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(tracker.spotlightHotkeyActive());
    EXPECT_TRUE(pressFires(0, 116));
}

TEST_F(HotkeyTest, ANewShortcutWhileSuspendedEndsTheSuspension) {
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("F5")));
    tracker.setSpotlightHotkeySuspended(true);
    // A successful new shortcut is registered at once and clears the suspension itself, without
    // waiting for the resume call.
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+Alt+9")));
    EXPECT_FALSE(tracker.spotlightHotkeySuspended());
    EXPECT_TRUE(tracker.spotlightHotkeyActive());
    // The end of recording then resumes nothing more.
    const int registers = desktop.registerCalls();
    tracker.setSpotlightHotkeySuspended(false);
    EXPECT_EQ(desktop.registerCalls(), registers);
}

TEST_F(HotkeyTest, AFailedShortcutWhileSuspendedDoesNotRegisterTheOldOne) {
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("F5")));
    tracker.setSpotlightHotkeySuspended(true);
    desktop.occupy(kModControl, 'Q');
    // Outside a suspension a failed change leaves the old hotkey working. Here F5 stays the
    // shortcut but must remain unregistered, or pressing it during the recording would open the
    // spotlight. The suspension lasts until the resume below.
    EXPECT_FALSE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+Q")));
    EXPECT_FALSE(registered()) << "the recorder is still listening";
    // Abandoning the recording brings the old hotkey back.
    tracker.setSpotlightHotkeySuspended(false);
    EXPECT_TRUE(pressFires(0, 116));
    EXPECT_EQ(tracker.spotlightShortcut(), QStringLiteral("F5"));
}

TEST_F(HotkeyTest, ClearingTheShortcutWhileSuspendedEndsEverything) {
    ASSERT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
    tracker.setSpotlightHotkeySuspended(true);
    QSignalSpy changed(&tracker, &WinWindowTracker::spotlightShortcutChanged);
    // Clearing counts as success. It has to end the suspension as well, otherwise the later resume
    // would still have something pending.
    EXPECT_TRUE(tracker.setSpotlightShortcut(QStringLiteral("   ")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(tracker.spotlightHotkeySuspended());
    EXPECT_TRUE(tracker.spotlightShortcut().isEmpty());
    EXPECT_TRUE(tracker.spotlightHotkeyError().isEmpty());
    EXPECT_FALSE(tracker.spotlightHotkeyActive());
    tracker.setSpotlightHotkeySuspended(false); // nothing left to resume
    EXPECT_FALSE(registered());
}

TEST_F(HotkeyTest, ClearingAlsoClearsAnEarlierError) {
    // Nothing was set before, so the error is the only thing left for the clearing call to remove.
    EXPECT_FALSE(tracker.setSpotlightShortcut(QStringLiteral("Ctrl+A+B")));
    EXPECT_EQ(tracker.spotlightHotkeyError(), QStringLiteral("快捷键只能包含一个主键"));
    EXPECT_TRUE(tracker.setSpotlightShortcut(QString()));
    EXPECT_TRUE(tracker.spotlightHotkeyError().isEmpty());
}

TEST_F(HotkeyTest, OnlyTheSpotlightIdCountsAsAPress) {
    // Another hotkey of the process (some other id) must not open the spotlight window.
    ASSERT_TRUE(desktop.registerHotkey(7, kModControl, 'M'));
    EXPECT_FALSE(pressFires(kModControl, 'M'));
    // Native events this platform does not use pass through untouched.
    EXPECT_FALSE(tracker.nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), nullptr, nullptr));
}

TEST_F(HotkeyTest, TheRecorderHelpersAreReachableFromTheViews) {
    QString text;
    // Called by name, as a view would. If a method loses its invokable mark or is renamed, the C++
    // code may still compile, and only a call like this one fails.
    ASSERT_TRUE(QMetaObject::invokeMethod(&tracker, "formatKeyEvent", Q_RETURN_ARG(QString, text),
                                          Q_ARG(int, Qt::Key_Exclam),
                                          Q_ARG(int, int(Qt::ControlModifier | Qt::ShiftModifier))));
    EXPECT_EQ(text, QStringLiteral("Ctrl+Shift+1"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&tracker, "formatModifiersPreview", Q_RETURN_ARG(QString, text),
                                          Q_ARG(int, int(Qt::ControlModifier | Qt::MetaModifier))));
    EXPECT_EQ(text, QStringLiteral("Ctrl + Win"));
    bool modifierOnly = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(&tracker, "isModifierOnlyKey", Q_RETURN_ARG(bool, modifierOnly),
                                          Q_ARG(int, Qt::Key_Control)));
    EXPECT_TRUE(modifierOnly);
    bool ok = false;
    // Passes the text alone: the default for the second argument must be available to calls by
    // name too.
    ASSERT_TRUE(QMetaObject::invokeMethod(&tracker, "setSpotlightShortcut", Q_RETURN_ARG(bool, ok),
                                          Q_ARG(QString, QStringLiteral("F7"))));
    EXPECT_TRUE(ok);
    EXPECT_EQ(tracker.property("spotlightShortcut").toString(), QStringLiteral("F7"));
    EXPECT_TRUE(tracker.property("spotlightHotkeyActive").toBool());
}

// The program's own hotkeys in a session with no system-wide hotkey facility (this process runs
// off-screen): nothing may look registered, since no press could ever arrive.
TEST(SystemHotkeys, WithoutAHotkeyFacilityEveryShortcutFailsWithItsError) {
    // A precondition: on a platform with a hotkey facility the registration could succeed, and the
    // expectations below would not hold.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // With nothing set before, a failure leaves the shortcut empty unless the text is to be kept,
    // in which case it appears in canonical form.
    struct Case {
        bool keepOnFailure;
        QString expectedShortcut;
    };
    for (const Case& c : {Case{false, QString()}, Case{true, QStringLiteral("Ctrl+Shift+K")}}) {
        // A new tracker for each case, so that the text kept by one cannot leak into the other.
        WinWindowTracker tracker;
        QSignalSpy changed(&tracker, &WinWindowTracker::spotlightShortcutChanged);
        EXPECT_FALSE(tracker.setSpotlightShortcut(QStringLiteral("ctrl+shift+k"), c.keepOnFailure));
        EXPECT_FALSE(tracker.spotlightHotkeyActive());
        EXPECT_EQ(tracker.spotlightShortcut(), c.expectedShortcut);
        // The failure is reported with the same message as an occupied combination; there is no
        // separate text for a missing facility.
        EXPECT_EQ(tracker.spotlightHotkeyError(),
                  QStringLiteral("快捷键 Ctrl+Shift+K 已被其他软件占用，请更换其他组合键"));
        EXPECT_EQ(changed.count(), 1);
        // Nor does a resume pretend it worked.
        tracker.setSpotlightHotkeySuspended(true);
        tracker.setSpotlightHotkeySuspended(false);
        EXPECT_FALSE(tracker.spotlightHotkeyActive());
        EXPECT_FALSE(tracker.spotlightHotkeyError().isEmpty());
    }
    // The in-process keyboard of the window watch is not where the program's hotkey went.
    EXPECT_FALSE(platform::processFakeDesktop().registration(kSpotlightHotkeyId));
}

} // namespace
} // namespace tesk::desktop
