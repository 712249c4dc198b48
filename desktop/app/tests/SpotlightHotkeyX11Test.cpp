// The spotlight bar on the real global hotkey: a private Xvfb, the real window tracker and
// main window on the xcb platform beside the real controller, keys and clicks sent by xdotool
// as the designer's keyboard and mouse would. Skipped where Xvfb or xdotool is not installed.

#include "app/DesktopShell.h"
#include "app/WinWindowTracker.h"
#include "controller/TeskController.h"
#include "deploy/AppUpdater.h"
#include "imagegen/ImageGenManager.h"
#include "qml/context/AppObjects.h"

#include "ControllerTestSupport.h"
#include "PlatformTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::desktop::testing {
namespace {

using tesk::testing::ChildProcess;

// Counts the V keys let go in a window, so a step can wait until the window has handled its key.
class VKeyReleases : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            count += key->key() == Qt::Key_V && !key->isAutoRepeat();
        }
        return false;
    }
};

class SpotlightHotkeyOnX11 : public ControllerTest {
protected:
    // The display, the application on it, the tracker and the main window; false when the tools
    // are missing (the test is then skipped) or something did not come up.
    bool start(const std::string& screen) {
        for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"})
            if (!tesk::testing::fileExists(tool)) return false;
        xserver_ = tesk::testing::startPrivateXServer(screen);
        if (xserver_.display.empty()) return false;
        qputenv("DISPLAY", QByteArray::fromStdString(xserver_.display));
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "spotlight-x11-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        applyProgramStyle();
        tracker_ = std::make_unique<WinWindowTracker>();
        controller_ = makeController();
        controller_->attachWindowTracker(tracker_.get());
        if (!controller_->setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K"))) return false;
        engine_ = std::make_unique<QQmlApplicationEngine>();
        provideAppObjects(*engine_, controller_.get(), tracker_.get(), controller_->imageGenManager(),
                          controller_->updater());
        engine_->loadFromModule("TeskDesktop", "Main");
        if (engine_->rootObjects().isEmpty()) return false;
        main_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        return main_ && QTest::qWaitForWindowExposed(main_);
    }
    void TearDown() override {
        engine_.reset();
        controller_.reset();
        tracker_.reset();
        app_.reset(); // the display connection closes before the server goes
        xserver_ = {};
        ControllerTest::TearDown();
    }
    bool xdotool(std::vector<std::string> args) {
        ChildProcess p("/usr/bin/xdotool", args, {"DISPLAY=" + xserver_.display});
        return p.wait();
    }
    QQuickWindow* spotlight() const {
        return main_ ? main_->findChild<QQuickWindow*>(QStringLiteral("spotlight")) : nullptr;
    }
    bool spotlightShown(bool shown) {
        return QTest::qWaitFor([&] { return spotlight() && spotlight()->isVisible() == shown; }, 20000);
    }
    // Shown and holding the keyboard in its field. No window manager runs on the private server,
    // so the input focus is handed to the bar the way one would on its request for activation.
    bool opened() {
        if (!spotlightShown(true)) return false;
        if (!xdotool({"windowfocus", "--sync", std::to_string(spotlight()->winId())})) return false;
        return QTest::qWaitFor(
            [&] {
                return spotlight()->isVisible() && spotlight()->isActive() &&
                       spotlight()->activeFocusItem() == field();
            },
            20000);
    }
    // Hidden, and its loss of the keyboard delivered. On X11 the platform reports a window's
    // deactivation only a moment after its input focus left; a bar opened again before that report
    // arrives takes it for another window coming to the foreground and hides at once. The bar
    // reads as active while the main window is (its transient parent, which a prompt that asks for
    // the login brings forward), so the window holding the keyboard is what tells.
    bool closed() {
        return spotlightShown(false) &&
               QTest::qWaitFor([&] { return QGuiApplication::focusWindow() != spotlight(); }, 20000);
    }
    QObject* field() const {
        return spotlight() ? spotlight()->findChild<QObject*>(QStringLiteral("inputField")) : nullptr;
    }
    QString fieldText() const { return field() ? field()->property("text").toString() : QString(); }
    int userPrompts(const QString& text) const {
        int n = 0;
        for (const QVariant& m : controller_->messages())
            n += m.toMap().value("role").toString() == QLatin1String("user") &&
                 m.toMap().value("body").toString() == text;
        return n;
    }

    tesk::testing::PrivateXServer xserver_;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<WinWindowTracker> tracker_;
    std::unique_ptr<TeskController> controller_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* main_ = nullptr;
};

TEST_F(SpotlightHotkeyOnX11, OpensSendsHidesAndPastesOnAFullHdScreen) {
    if (!start("1920x1080x24")) GTEST_SKIP() << "no private X server with xdotool here";
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(opened());
    EXPECT_EQ(spotlight()->geometry(), QRect(652, 691, 616, 140));

    // Typed text and Enter reach the active chat thread; the bar hides.
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "hello bar"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldText() == QStringLiteral("hello bar"); }, 20000));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(closed());
    EXPECT_EQ(userPrompts(QStringLiteral("hello bar")), 1);

    // Escape hides; the combination toggles, the bar opening at the same place.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(opened());
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(closed());
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(opened());
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(closed());
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(opened());
    EXPECT_EQ(spotlight()->position(), QPoint(652, 691));

    // Ctrl+Shift+V pastes text; Ctrl+Alt+V is the field's and attaches nothing.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("abc"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->text() == QStringLiteral("abc"); }, 5000));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+v"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldText() == QStringLiteral("abc"); }, 20000));
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 40));
    clipboard->setImage(picture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard->image().isNull(); }, 5000));
    VKeyReleases vKeys;
    spotlight()->installEventFilter(&vKeys);
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+v"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vKeys.count == 1; }, 20000));
    EXPECT_TRUE(controller_->pastedImageDataUrl().isEmpty());
    // Ctrl+V: the image grows the bar to 202 px, and the main composer holds the same image.
    ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller_->pastedImageDataUrl().isEmpty(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return spotlight()->height() == 202; }, 20000));
    EXPECT_EQ(spotlight()->position(), QPoint(652, 691));
    EXPECT_EQ(fieldText(), QStringLiteral("abc"));
    main_->setProperty("currentTab", 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* strip = main_->findChild<QQuickItem*>(QStringLiteral("pastedImageStrip"));
            return strip && strip->isVisible();
        },
        20000));

    // A click in another X window takes the foreground: the bar hides, its text kept.
    QWindow other;
    other.setGeometry(40, 40, 300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(xdotool({"mousemove", "120", "120", "click", "1"}));
    ASSERT_TRUE(xdotool({"windowfocus", std::to_string(other.winId())}));
    ASSERT_TRUE(spotlightShown(false));
    EXPECT_EQ(fieldText(), QStringLiteral("abc"));
}

TEST_F(SpotlightHotkeyOnX11, OpensAtItsPlaceOnASmallScreen) {
    if (!start("1366x768x24")) GTEST_SKIP() << "no private X server with xdotool here";
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(spotlightShown(true));
    EXPECT_EQ(spotlight()->geometry(), QRect(375, 492, 616, 140));
}

} // namespace
} // namespace tesk::desktop::testing

// The application is made by each test on its own display, so this main makes none.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
