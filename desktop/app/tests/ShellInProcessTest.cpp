// The shell's exits that need a root component other than the program's own: run in this
// process, one application object at a time.

#include "app/DesktopShell.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "PlatformTestSupport.h"

namespace tesk::desktop {
namespace {

class ShellInProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("TESK_DATA_DIR", QByteArray::fromStdString(data.path()));
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(data.path()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(data.path() + "/config"));
    }
    int run(const ShellOptions& options) {
        char program[] = "tesk-desktop";
        char smoke[] = "--smoke-test";
        char* argv[] = {program, smoke, nullptr};
        return runDesktopShell(2, argv, options);
    }
    tesk::testing::ScratchDir data;
};

TEST_F(ShellInProcessTest, ARootThatIsNotAWindowExitsWith2) {
    EXPECT_EQ(run({QStringLiteral("QtQuick"), QStringLiteral("Item")}), 2);
    const std::string log = tesk::testing::readFile(data.path() + "/logs/tesk-desktop.log");
    EXPECT_NE(log.find("TESK --smoke-test passed. mainWin= false"), std::string::npos) << log;
}

TEST_F(ShellInProcessTest, NoRootObjectExitsWithMinus1AndSaysSo) {
    EXPECT_EQ(run({QStringLiteral("TeskDesktop"), QStringLiteral("NoSuchComponent")}), -1);
    const std::string log = tesk::testing::readFile(data.path() + "/logs/tesk-desktop.log");
    EXPECT_NE(log.find("[CRT] No QML root objects created!"), std::string::npos) << log;
}

// Armed only by the test below: runs when the shell's application object is made, and notes
// every window that is shown from then on.
bool watchWindowsShown = false;
QStringList windowsShown;
class ShownWindows final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QWindow*>(watched) != nullptr)
            windowsShown.append(watched->objectName());
        return false;
    }
};
void noteWindowsShown() {
    if (watchWindowsShown)
        QCoreApplication::instance()->installEventFilter(new ShownWindows(QCoreApplication::instance()));
}

// The smoke test makes the program's own main window and ends without ever showing it.
TEST_F(ShellInProcessTest, TheSmokeTestMakesTheMainWindowWithoutShowingIt) {
    qAddPreRoutine(&noteWindowsShown);
    watchWindowsShown = true;
    windowsShown.clear();
    const int exitCode = run({});
    watchWindowsShown = false;
    EXPECT_EQ(exitCode, 0);
    const std::string log = tesk::testing::readFile(data.path() + "/logs/tesk-desktop.log");
    EXPECT_NE(log.find("TESK --smoke-test passed. mainWin= true"), std::string::npos) << log;
    EXPECT_TRUE(windowsShown.isEmpty()) << windowsShown.join(", ").toStdString();
}

// Armed only by the test below: runs when the shell's application object is made, and closes
// the main window as soon as the event loop runs, as the designer clicking its close button.
// Once the program is on its way out, a later start's request is tried: it must find nobody.
bool closeWindowOnStart = false;
bool answeredWhileEnding = false;
void closeTheMainWindowOnceRunning() {
    if (!closeWindowOnStart) return;
    answeredWhileEnding = false;
    QTimer::singleShot(0, [] {
        // Connected after the shell's own handlers, so it runs after them.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { answeredWhileEnding = sendActivationRequest(); });
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isVisible()) window->close();
    });
    // Only a guard against a hang should the close be swallowed; the test then fails on 99.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
}

TEST_F(ShellInProcessTest, WithoutATrayClosingTheMainWindowEndsTheProgram) {
    qAddPreRoutine(&closeTheMainWindowOnceRunning);
    closeWindowOnStart = true;
    char program[] = "tesk-desktop";
    char* argv[] = {program, nullptr};
    const int exitCode = runDesktopShell(1, argv, {});
    closeWindowOnStart = false;
    EXPECT_EQ(exitCode, 0);
    const std::string log = tesk::testing::readFile(data.path() + "/logs/tesk-desktop.log");
    EXPECT_NE(log.find("visible= true"), std::string::npos) << log;
    EXPECT_NE(
        log.find("[WRN] System tray is not available on this platform; enabling quitOnLastWindowClosed."),
        std::string::npos)
        << log;
    EXPECT_FALSE(answeredWhileEnding) << "a start while the program ends is told it was seen";
}

} // namespace
} // namespace tesk::desktop
