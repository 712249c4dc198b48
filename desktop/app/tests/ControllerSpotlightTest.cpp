// The controller's spotlight shortcut bound to a real tracker on a desktop the test drives:
// what is saved in ui_prefs.json, what the user is told, and what start-up does with a saved
// shortcut.

#include "ControllerTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "app/WinWindowTracker.h"
#include "platform/FakeDesktop.h"

namespace tesk::desktop::testing {
namespace {

using platform::kModAlt;
using platform::kModControl;
using platform::kModShift;
using platform::kSpotlightHotkeyId;

// The fake desktop lets a test take a key combination, ask what is registered and press keys. The
// tracker and the controller above it are the real classes, so each check covers the whole way
// from the text to the registration and the saved file.
class ControllerSpotlightTest : public ControllerTest {
protected:
    // Reads the file anew at each call, so it shows what was really saved and not what the
    // controller remembers. A missing key or unreadable JSON gives an empty string.
    QString savedShortcut() const {
        return QJsonDocument::fromJson(readFile(dataPath("ui_prefs.json")))
            .object()
            .value("spotlightShortcut")
            .toString();
    }
    // Has to run before makeController, so that the controller finds the shortcut at start-up as
    // if an earlier run had saved it.
    void saveShortcutFile(const QString& shortcut) const {
        QJsonObject o;
        o.insert("spotlightShortcut", shortcut);
        writeFile(dataPath("ui_prefs.json"), QJsonDocument(o).toJson());
    }

    // Declared before the tracker because the tracker is built from it: members are made in this
    // order and destroyed in reverse. The same object fills both constructor arguments.
    platform::FakeDesktop desktop;
    WinWindowTracker tracker{desktop, desktop};
};

// Without a tracker nothing parses the text, so even "whatever+x" is accepted. Only the outer
// blanks are removed, and the shortcut stays inactive because nobody registered it.
TEST_F(ControllerSpotlightTest, WithoutATrackerTheTextIsStoredAsGiven) {
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TeskController::spotlightShortcutChanged);
    EXPECT_TRUE(controller->setSpotlightShortcut(QStringLiteral("  whatever+x ")));
    EXPECT_EQ(controller->spotlightShortcut(), QStringLiteral("whatever+x"));
    EXPECT_EQ(savedShortcut(), QStringLiteral("whatever+x"));
    EXPECT_EQ(controller->lastToast(), QStringLiteral("已设置快捷指令快捷键：whatever+x"));
    EXPECT_FALSE(controller->spotlightShortcutActive());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ControllerSpotlightTest, ASavedShortcutIsRegisteredWhenTheTrackerIsAttached) {
    saveShortcutFile(QStringLiteral("  ctrl+alt+k "));
    auto controller = makeController();
    // Both spies exist before the attach, since the attach itself is what signals the change and
    // must not raise a toast.
    QSignalSpy changed(controller.get(), &TeskController::spotlightShortcutChanged);
    QSignalSpy toast(controller.get(), &TeskController::toastChanged);
    controller->attachWindowTracker(&tracker);
    EXPECT_EQ(controller->spotlightShortcut(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(controller->spotlightShortcutError().isEmpty());
    EXPECT_TRUE(controller->spotlightShortcutActive());
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(toast.count(), 0) << "start-up shows no toast";
    // The view shows the canonical "Ctrl+Alt+K" while the file keeps the blanks and lower case it
    // was written with. This difference proves that attaching did not save.
    EXPECT_EQ(savedShortcut(), QStringLiteral("  ctrl+alt+k ")) << "start-up saves nothing";
    EXPECT_TRUE(desktop.registration(kSpotlightHotkeyId).has_value());
}

TEST_F(ControllerSpotlightTest, ASavedShortcutHeldByAnotherProgramKeepsItsTextAndShowsWhy) {
    saveShortcutFile(QStringLiteral("Ctrl+Alt+K"));
    // Taken before the attach, so the very first registration is refused. There is no earlier
    // shortcut to return to, so the refused text stays visible beside its error.
    desktop.occupy(kModControl | kModAlt, 'K');
    auto controller = makeController();
    controller->attachWindowTracker(&tracker);
    EXPECT_EQ(controller->spotlightShortcut(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(controller->spotlightShortcutError(),
              QStringLiteral("快捷键 Ctrl+Alt+K 已被其他软件占用，请更换其他组合键"));
    EXPECT_FALSE(controller->spotlightShortcutActive());
    EXPECT_EQ(savedShortcut(), QStringLiteral("Ctrl+Alt+K"));
}

TEST_F(ControllerSpotlightTest, NoSavedShortcutAttachesSilently) {
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TeskController::spotlightShortcutChanged);
    controller->attachWindowTracker(&tracker);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(desktop.registration(kSpotlightHotkeyId).has_value());
    // Later tracker changes reach the controller's views.
    tracker.setSpotlightShortcut(QStringLiteral("Shift+Q"));
    // Shift alone is not enough of a modifier, so the tracker refuses "Shift+Q". It signals a
    // refusal too, and the controller passes on exactly one signal, which is how the views learn
    // of the error.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller->spotlightShortcutError(),
              QStringLiteral("请搭配 Ctrl / Alt / Win 组合键，或直接使用 F1–F12"));
}

TEST_F(ControllerSpotlightTest, RecordingANewShortcutSavesTheCanonicalTextAndToastsOnlyOnChange) {
    auto controller = makeController();
    controller->attachWindowTracker(&tracker);
    QSignalSpy toast(controller.get(), &TeskController::toastChanged);

    // Blanks around the plus signs and lower case are both accepted; what is shown, saved and
    // named in the toast is the canonical form.
    EXPECT_TRUE(controller->setSpotlightShortcut(QStringLiteral("ctrl + shift + k")));
    EXPECT_EQ(controller->spotlightShortcut(), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_EQ(savedShortcut(), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_EQ(controller->lastToast(), QStringLiteral("已设置快捷指令快捷键：Ctrl+Shift+K"));
    EXPECT_FALSE(controller->lastToastIsError());
    // The tracker adds the no-repeat flag when it registers, while a key press carries only the
    // held modifiers. The press must match all the same.
    EXPECT_TRUE(desktop.press(kModControl | kModShift, 'K'));
    EXPECT_EQ(toast.count(), 1);

    // The same shortcut again: saved and signalled, but no toast.
    QSignalSpy changed(controller.get(), &TeskController::spotlightShortcutChanged);
    // Empties the file first. Otherwise the old content would make the check below pass even if
    // the repeated call saved nothing.
    writeFile(dataPath("ui_prefs.json"), "{}");
    EXPECT_TRUE(controller->setSpotlightShortcut(QStringLiteral("Ctrl+Shift+K")));
    EXPECT_EQ(toast.count(), 1);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(savedShortcut(), QStringLiteral("Ctrl+Shift+K"));

    // Blank turns it off.
    EXPECT_TRUE(controller->setSpotlightShortcut(QStringLiteral("  ")));
    EXPECT_EQ(controller->lastToast(), QStringLiteral("已关闭快捷指令全局快捷键"));
    EXPECT_TRUE(controller->spotlightShortcut().isEmpty());
    EXPECT_FALSE(desktop.registration(kSpotlightHotkeyId).has_value());
}

// The tracker releases Ctrl+Alt+K before it tries Alt+J, and registers the old combination again
// when the new one is refused. The error therefore names Alt+J while the shortcut, the saved file
// and the active state still belong to Ctrl+Alt+K.
TEST_F(ControllerSpotlightTest, ARefusedShortcutKeepsThePreviousOneEverywhere) {
    auto controller = makeController();
    controller->attachWindowTracker(&tracker);
    ASSERT_TRUE(controller->setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
    desktop.occupy(kModAlt, 'J');
    EXPECT_FALSE(controller->setSpotlightShortcut(QStringLiteral("Alt+J")));
    EXPECT_EQ(controller->spotlightShortcutError(),
              QStringLiteral("快捷键 Alt+J 已被其他软件占用，请更换其他组合键"));
    EXPECT_EQ(controller->spotlightShortcut(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(savedShortcut(), QStringLiteral("Ctrl+Alt+K"));
    // Shows that the old combination was really registered again and is not merely still
    // displayed.
    EXPECT_TRUE(controller->spotlightShortcutActive());

    QSignalSpy changed(controller.get(), &TeskController::spotlightShortcutChanged);
    controller->clearSpotlightShortcutError();
    EXPECT_TRUE(controller->spotlightShortcutError().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    // The error is already empty, so a second signal would only make the views refresh for
    // nothing.
    controller->clearSpotlightShortcutError();
    EXPECT_EQ(changed.count(), 1) << "nothing to clear: no signal";
}

} // namespace
} // namespace tesk::desktop::testing
