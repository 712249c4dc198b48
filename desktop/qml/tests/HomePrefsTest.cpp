// The home tab's window preferences on a FakeDesktop: auto hide, centring, the quick chips and
// the layout of the capsule library, and the spotlight shortcut recorder driven by key events,
// with a combination another program holds.

#include "WindowFixture.h"

#include "app/WinWindowTracker.h"
#include "platform/FakeDesktop.h"

#include <QColor>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk::desktop::testing {
namespace {

using platform::kModAlt;
using platform::kModControl;

class HomePrefsTest : public OpenedWindowTest<LateControllerTest> {
protected:
    // The window on the home tab, its controller holding the driver's tracker; `taken` is a
    // combination another program holds before the program starts.
    bool open(std::uint32_t takenModifiers = 0, std::uint32_t takenKey = 0) {
        ui_ = std::make_unique<MainWindowDriver>(c());
        if (takenKey != 0) ui_->desktop().occupy(takenModifiers, takenKey);
        c().attachWindowTracker(&ui_->tracker());
        if (!ui_->load()) return false;
        return ui_->click(QStringLiteral("tabBtn3")) &&
               ui_->waitShown(QStringLiteral("spotlightShortcutRecorder"));
    }
    QString text(const QString& name) const { return ui_->property(name, "text").toString(); }
    bool recording() const { return ui_->root()->property("recordingSpotlightShortcut").toBool(); }
    QString label() const { return text("shortcutLbl"); }
    QString error() const { return ui_->shown("shortcutErrorLbl") ? text("shortcutErrorLbl") : QString(); }
    void startRecording() {
        ASSERT_FALSE(recording());
        ASSERT_TRUE(ui_->click("spotlightShortcutRecorder"));
        ASSERT_TRUE(recording());
    }
    void sendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) const {
        QKeyEvent event(type, key, modifiers);
        QGuiApplication::sendEvent(ui_->window(), &event);
    }
};

TEST_F(HomePrefsTest, EachRowWritesToItsOwner) {
    ASSERT_TRUE(open());
    ui_->screenshot("home-preferences");
    EXPECT_FALSE(ui_->tracker().autoHideEnabled());
    ASSERT_TRUE(ui_->click("autoHideSwitch"));
    EXPECT_TRUE(ui_->tracker().autoHideEnabled());
    ASSERT_TRUE(ui_->click("autoHideSwitch"));
    EXPECT_FALSE(ui_->tracker().autoHideEnabled());

    // Centring keeps the size and uses the available area of the window's screen.
    QQuickWindow* w = ui_->window();
    w->setPosition(0, 0);
    const QSize size = w->size();
    ASSERT_TRUE(ui_->click("centerBtn"));
    const QRect avail = (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    EXPECT_TRUE(MainWindowDriver::waitFor([&] {
        return w->x() == avail.left() + (avail.width() - size.width()) / 2 &&
               w->y() == avail.top() + (avail.height() - size.height()) / 2;
    })) << w->x()
        << "," << w->y();
    EXPECT_EQ(w->size(), size);

    // Quick chips: the count on the button, the modal, the switch stored in ui_prefs.json.
    EXPECT_EQ(text("homeEditChipsBtn"), QString::fromUtf8("自定义 (%1)").arg(c().quickChips().size()));
    ASSERT_TRUE(ui_->click("quickChipsSwitch"));
    EXPECT_FALSE(c().quickChipsVisible());
    const QJsonObject prefs = QJsonDocument::fromJson(readFile(dataPath("ui_prefs.json"))).object();
    EXPECT_EQ(prefs.value("quickChipsVisible").toBool(true), false)
        << readFile(dataPath("ui_prefs.json")).toStdString();
    c().saveQuickChipsConfig(false, {});
    EXPECT_EQ(text("homeEditChipsBtn"), QString::fromUtf8("自定义 (0)"));
    ASSERT_TRUE(ui_->click("homeEditChipsBtn"));
    EXPECT_TRUE(MainWindowDriver::waitFor(
        [&] { return ui_->property("quickChipsSettingsPopup", "opened").toBool(); }));
    ui_->key(Qt::Key_Escape);
    EXPECT_TRUE(MainWindowDriver::waitFor(
        [&] { return !ui_->property("quickChipsSettingsPopup", "opened").toBool(); }));

    // Layout: the active segment follows the stored mode; a click on it again shows nothing.
    auto segment = [&](int i) { return ui_->shownItem("layoutModeBtn", i); };
    EXPECT_EQ(segment(0)->property("text").toString(), QString::fromUtf8("上下滑动"));
    EXPECT_TRUE(segment(0)->property("active").toBool());
    ASSERT_TRUE(ui_->click(segment(1)));
    EXPECT_EQ(c().shelfLayoutMode(), "paged");
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("胶囊库已切换为左右翻页布局（支持滚轮翻页）"));
    EXPECT_TRUE(segment(1)->property("active").toBool());
    EXPECT_FALSE(segment(0)->property("active").toBool());
    c().clearToast();
    ASSERT_TRUE(ui_->click(segment(1)));
    EXPECT_TRUE(c().lastToast().isEmpty());
    ASSERT_TRUE(ui_->click(segment(0)));
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("胶囊库已切换为上下滑动布局"));
}

// Record, Escape, Backspace, Ctrl+Escape, Shift+K refused, modifiers held, a held combination
// and leaving the tab while recording.
TEST_F(HomePrefsTest, TheRecorderFollowsTheKeys) {
    ASSERT_TRUE(open());
    EXPECT_EQ(label(), QString::fromUtf8("未设置"));
    EXPECT_FALSE(ui_->shown("clearSpotlightShortcutBtn"));

    startRecording();
    EXPECT_EQ(label(), QString::fromUtf8("按下快捷键"));
    EXPECT_TRUE(ui_->shown("cancelShortcutRecordBtn"));
    // Held modifiers as the window system reports them: each event carries the state before
    // it, and the event's own key is added (press) or taken away (release).
    sendKey(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    sendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_EQ(label(), QString::fromUtf8("Ctrl + Shift + ..."));
    sendKey(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(label(), QString::fromUtf8("Ctrl + ..."));
    sendKey(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(label(), QString::fromUtf8("按下快捷键"));

    ui_->key(Qt::Key_K, Qt::ShiftModifier);
    EXPECT_TRUE(recording());
    EXPECT_EQ(error(), QString::fromUtf8("请搭配 Ctrl / Alt / Win 组合键，或直接使用 F1–F12"));
    ui_->key(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(recording()) << "Ctrl+Escape is no cancel";
    EXPECT_EQ(error(), QString::fromUtf8("不支持该按键，请使用字母、数字、空格或 F1–F12"));
    ui_->screenshot("home-shortcut-recording");
    ui_->key(Qt::Key_Escape);
    EXPECT_FALSE(recording());
    EXPECT_EQ(error(), QString());
    EXPECT_EQ(label(), QString::fromUtf8("未设置"));

    startRecording();
    ui_->key(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recording());
    EXPECT_EQ(c().spotlightShortcut(), "Ctrl+Alt+K");
    EXPECT_TRUE(c().spotlightShortcutActive());
    EXPECT_EQ(label(), "Ctrl+Alt+K");
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("已设置快捷指令快捷键：Ctrl+Alt+K"));
    EXPECT_TRUE(ui_->shown("clearSpotlightShortcutBtn"));
    // While recording the hotkey is released, so its press reaches the recorder.
    startRecording();
    EXPECT_FALSE(ui_->desktop().press(kModControl | kModAlt, 'K'));
    ui_->key(Qt::Key_Backspace);
    EXPECT_FALSE(recording());
    EXPECT_EQ(c().spotlightShortcut(), QString());
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("已关闭快捷指令全局快捷键"));

    // A combination another program holds: the error shows, recording goes on; the tab left
    // while recording ends it.
    ui_->desktop().occupy(kModAlt, 'J');
    startRecording();
    ui_->key(Qt::Key_J, Qt::AltModifier);
    EXPECT_TRUE(recording());
    EXPECT_EQ(error(), QString::fromUtf8("快捷键 Alt+J 已被其他软件占用，请更换其他组合键"));
    ui_->key(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_FALSE(recording());
    EXPECT_EQ(c().spotlightShortcut(), "Shift+F5");
    startRecording();
    ASSERT_TRUE(ui_->click("tabBtn0"));
    EXPECT_FALSE(recording());
    EXPECT_TRUE(c().spotlightShortcutActive()) << "the previous hotkey is registered again";
    EXPECT_TRUE(ui_->desktop().press(platform::kModShift, 0x74)) << "Shift+F5 reaches the program again";
}

TEST_F(HomePrefsTest, ASavedShortcutTakenAtStartShowsTheConflict) {
    QJsonObject o;
    o.insert("spotlightShortcut", "Ctrl+Alt+K");
    writeFile(dataPath("ui_prefs.json"), QJsonDocument(o).toJson());
    ASSERT_TRUE(open(kModControl | kModAlt, 'K'));
    EXPECT_EQ(label(), "Ctrl+Alt+K");
    EXPECT_EQ(ui_->item("shortcutLbl")->property("color").value<QColor>(), QColor("#B91C1C"));
    EXPECT_EQ(ui_->item("spotlightShortcutRecorder")
                  ->property("border")
                  .value<QObject*>()
                  ->property("color")
                  .value<QColor>(),
              QColor("#DC2626"));
    EXPECT_EQ(error(), QString::fromUtf8("快捷键 Ctrl+Alt+K 已被其他软件占用，请更换其他组合键"));
    ui_->screenshot("home-shortcut-conflict");
    // A click starts a new recording and clears the message; the clear button forgets it.
    startRecording();
    EXPECT_EQ(error(), QString());
    ASSERT_TRUE(ui_->click("cancelShortcutRecordBtn"));
    EXPECT_FALSE(recording());
    ASSERT_TRUE(ui_->click("clearSpotlightShortcutBtn"));
    EXPECT_EQ(label(), QString::fromUtf8("未设置"));
    EXPECT_EQ(error(), QString());
}

} // namespace
} // namespace tesk::desktop::testing
