// The first instance's side of single instance, in this process, against the real program
// started as the second instance.

#include "app/DesktopShell.h"
#include "app/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include <sys/inotify.h>
#include <unistd.h>

#include "PlatformTestSupport.h"

namespace tesk::desktop {
namespace {

// The path is a macro set by the build. QStringLiteral accepts only a string literal, so the macro
// must expand to quoted text.
const QString kProgram = QStringLiteral(TESK_DESKTOP_EXE);

// Tells when anyone has closed the single-instance lock file since the watch began: a start that
// found the mutex held has let it go again, and is now waiting for the instance or ending. (Its
// open says less: the start may not have tried the lock yet.)
class LetGoWatch {
public:
    explicit LetGoWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, path.c_str(), IN_CLOSE);
    }
    ~LetGoWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    LetGoWatch(const LetGoWatch&) = delete;
    LetGoWatch& operator=(const LetGoWatch&) = delete;
    bool letGo() {
        alignas(inotify_event) char events[4096];
        while (fd_ >= 0 && ::read(fd_, events, sizeof events) > 0)
            seen_ = true;
        return seen_;
    }

private:
    int fd_;
    bool seen_ = false;
};

class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These must be set before a test calls checkSingleInstance or starts a server, which is
        // why they are in SetUp and not in the tests.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        qputenv("TESK_DATA_DIR", QByteArray::fromStdString(data.path()));
    }

    // Starts the real program as a second instance on this test's folders; waitMs, when given,
    // is the limit of its wait for a silent first instance.
    void startSecondInstance(QProcess& second, const QString& dataDir, std::optional<int> waitMs = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path()));
        env.insert(QStringLiteral("TESK_DATA_DIR"), dataDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (waitMs) env.insert(QString::fromLatin1(kRunningInstanceWaitEnv), QString::number(*waitMs));
        second.setProcessEnvironment(env);
        second.start(kProgram, {});
    }

    std::string lockPath() const { return runtime.path() + "/TESK_Desktop_SingleInstance_Mutex.lock"; }

    // Starts the real program as a second instance and waits for its exit code.
    int runSecondInstance() {
        QProcess second;
        startSecondInstance(second, QString::fromStdString(data.path() + "/second"));
        if (!second.waitForStarted(30000)) return -100;
        // The event loop keeps running meanwhile, so this process can answer the activation.
        if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000)) return -101;
        if (second.exitStatus() != QProcess::NormalExit) return -102;
        return second.exitCode();
    }

    tesk::testing::ScratchDir runtime;
    tesk::testing::ScratchDir data;
};

TEST_F(ActivationTest, ASecondStartBringsTheHiddenWindowBackAndExitsWith0) {
    SingleInstanceCheck first = checkSingleInstance();
    // The check result stays in scope to the end of the test, so this process still counts as the
    // first instance whenever the second one starts.
    ASSERT_NE(first.mutex, nullptr);
    ASSERT_FALSE(first.anotherInstanceRuns);
    ActivationServer server;
    ASSERT_TRUE(server.start());

    QWindow window;
    window.resize(300, 200);
    // The window starts unshown and marked as hidden to the tray; the activation has to undo both.
    window.setProperty("hiddenToTray", true);
    ShellHandlers handlers;
    handlers.setRootWindow(&window);
    QObject::connect(&server, &ActivationServer::activationRequested, &handlers,
                     &ShellHandlers::showMainWindow);
    // Created after the handler is connected, and Qt calls slots in the order of their connection.
    // Once the spy has counted a request, showMainWindow has already run and the window can be
    // checked without another wait.
    QSignalSpy requests(&server, &ActivationServer::activationRequested);

    EXPECT_EQ(runSecondInstance(), 0);
    // The second process may be gone before this one has handled its connection, so the exit code
    // alone does not prove that the request arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() >= 1; }, 30000));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.property("hiddenToTray").toBool());

    // A second time works the same (the server keeps listening, each socket is closed unread).
    window.hide();
    window.setProperty("hiddenToTray", true);
    EXPECT_EQ(runSecondInstance(), 0);
    // The spy is never cleared, so the second start is proved by a total of two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() >= 2; }, 30000));
    EXPECT_TRUE(window.isVisible());
}

// The wait's limit comes from the environment: told to wait no time, the start gives up at its
// first silence, so the first letting the mutex go once the start has looked changes nothing.
TEST_F(ActivationTest, ASecondStartExitsWith0EvenWhenNobodyAnswers) {
    auto first = std::make_unique<SingleInstanceCheck>(checkSingleInstance());
    ASSERT_NE(first->mutex, nullptr);
    LetGoWatch secondLetGo(lockPath());
    const QString secondData = QString::fromStdString(data.path() + "/second");
    QProcess second;
    startSecondInstance(second, secondData, 0);
    ASSERT_TRUE(second.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning || secondLetGo.letGo(); },
                                60000));
    first.reset();

    const bool ended = QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
        second.terminate();
        second.waitForFinished(60000);
    }
    ASSERT_TRUE(ended) << "the start went on waiting and took the instance over";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(secondData + QStringLiteral("/logs/tesk-desktop.log")));
    EXPECT_FALSE(sendActivationRequest());
}

// A waiting start goes on as the only instance only on a mutex it holds: a look at the mutex
// that could not make it says nothing about the running instance, and the start waits on.
TEST_F(ActivationTest, AWaitingStartTakesOverOnlyAMutexItHolds) {
    enum class Lock { Free, Held, CannotBeMade };
    struct Case {
        const char* name;
        Lock lock;
        LaterStart outcome;
    } cases[] = {{"free", Lock::Free, LaterStart::TookOver},
                 {"held", Lock::Held, LaterStart::NoAnswer},
                 {"cannot be made", Lock::CannotBeMade, LaterStart::NoAnswer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(lockPath());
        SingleInstanceCheck running;
        if (c.lock == Lock::Held) running = checkSingleInstance();
        if (c.lock == Lock::CannotBeMade) std::filesystem::create_directory(lockPath());

        SingleInstanceCheck later; // as its first look left it: the mutex held by another
        later.anotherInstanceRuns = true;
        EXPECT_EQ(activateOrTakeOver(later, 2 * kRunningInstanceRetryPauseMs), c.outcome);
        EXPECT_EQ(later.mutex != nullptr, c.outcome == LaterStart::TookOver);
    }
    std::filesystem::remove_all(lockPath());
}

TEST(RunningInstanceWait, TheEnvironmentSetsTheLimitOnlyWithACountOfMilliseconds) {
    struct Case {
        const char* value; // nullptr: not set
        int ms;
    } cases[] = {{nullptr, kRunningInstanceWaitMs},
                 {"0", 0},
                 {"250", 250},
                 {"-1", kRunningInstanceWaitMs},
                 {"soon", kRunningInstanceWaitMs},
                 {"", kRunningInstanceWaitMs}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            qputenv(kRunningInstanceWaitEnv, c.value);
        else
            qunsetenv(kRunningInstanceWaitEnv);
        EXPECT_EQ(runningInstanceWaitMs(), c.ms);
    }
    qunsetenv(kRunningInstanceWaitEnv);
}

// A first instance listens only once its window is made, and stops listening before it lets the
// mutex go: a start in either moment still ends with a window in front of the designer.
TEST_F(ActivationTest, ASecondStartWhileTheFirstIsStartingOrEndingIsNotLost) {
    struct Case {
        const char* name;
        bool firstEnds; // else the first reaches its activation server
    } cases[] = {{"firstStarting", false}, {"firstEnding", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = std::make_unique<SingleInstanceCheck>(checkSingleInstance());
        ASSERT_TRUE(first->mutex != nullptr && !first->anotherInstanceRuns);
        LetGoWatch secondLetGo(lockPath());

        const QString secondData = QString::fromStdString(data.path() + "/" + c.name);
        QProcess second;
        startSecondInstance(second, secondData);
        ASSERT_TRUE(second.waitForStarted(30000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return second.state() == QProcess::NotRunning || secondLetGo.letGo(); }, 60000));

        if (c.firstEnds) {
            first.reset();
            const std::string log = secondData.toStdString() + "/logs/tesk-desktop.log";
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return second.state() == QProcess::NotRunning ||
                           tesk::testing::readFile(log).find("TESK window ready.") != std::string::npos;
                },
                60000))
                << "the start goes on as the only instance";
            EXPECT_EQ(second.state(), QProcess::Running) << "exited without a window";
            if (second.state() != QProcess::NotRunning) {
                second.terminate();
                ASSERT_TRUE(second.waitForFinished(60000));
            }
        } else {
            ActivationServer server;
            QSignalSpy requests(&server, &ActivationServer::activationRequested);
            ASSERT_TRUE(server.start());
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return requests.count() >= 1 || second.state() == QProcess::NotRunning; }, 60000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
            EXPECT_EQ(requests.count(), 1) << "the first comes forward once it listens";
            EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(second.exitCode(), 0);
            EXPECT_FALSE(QFileInfo::exists(secondData + QStringLiteral("/logs/tesk-desktop.log")))
                << "the second start exits before logging";
        }
    }
}

TEST_F(ActivationTest, TheServerClosesWhateverAPeerSendsWithoutReadingIt) {
    ActivationServer server;
    ASSERT_TRUE(server.start());
    QSignalSpy requests(&server, &ActivationServer::activationRequested);
    QLocalSocket peer;
    // A plain socket takes the place of sendActivationRequest, so that the peer can send data of
    // its own choice.
    peer.connectToServer(activationServerName());
    ASSERT_TRUE(peer.waitForConnected(30000));
    // 65536 bytes that nobody asked for. They must neither hold up the one activation signal nor
    // keep the connection open.
    peer.write(QByteArray(64 * 1024, 'z'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 30000));
}

TEST_F(ActivationTest, AStaleSocketFileDoesNotStopTheServer) {
    // A local socket cannot be bound to a path that already exists, so start has to get this
    // ordinary file out of the way before it can listen.
    tesk::testing::writeFile(runtime.path() + "/TESK_Desktop_Activate_v1", "left over by a crash");
    ActivationServer server;
    EXPECT_TRUE(server.start());
    EXPECT_TRUE(server.isListening());
}

TEST(ShellHandlers, TrayClicksShowTheWindowAndOtherReasonsDoNot) {
    const struct {
        QSystemTrayIcon::ActivationReason reason;
        bool shows;
    } cases[] = {{QSystemTrayIcon::Trigger, true},
                 {QSystemTrayIcon::DoubleClick, true},
                 {QSystemTrayIcon::Context, false},
                 {QSystemTrayIcon::MiddleClick, false},
                 {QSystemTrayIcon::Unknown, false}};
    for (const auto& c : cases) {
        QWindow window;
        window.setProperty("hiddenToTray", true);
        ShellHandlers handlers;
        handlers.setRootWindow(&window);
        handlers.onTrayActivated(c.reason);
        EXPECT_EQ(window.isVisible(), c.shows) << c.reason;
        // The flag is the reverse of visibility: a click that shows the window clears it, and any
        // other reason leaves the true set above untouched.
        EXPECT_EQ(window.property("hiddenToTray").toBool(), !c.shows) << c.reason;
    }
}

// Once the instance is on its way out a later start must find nobody listening (it then waits
// for the mutex): a request taken now would be answered by a window about to go.
TEST_F(ActivationTest, QuittingStopsAnsweringLaterStartsAtOnce) {
    ActivationServer server;
    ASSERT_TRUE(server.start());
    ShellHandlers handlers;
    handlers.setActivationServer(&server);
    ASSERT_TRUE(sendActivationRequest());

    handlers.quitApplication();
    EXPECT_FALSE(server.isListening());
    EXPECT_FALSE(sendActivationRequest()) << "a later start is told it was seen by an ending instance";
}

TEST(ShellHandlers, ShowingRestoresAMinimisedWindow) {
    QWindow window;
    window.show();
    window.setWindowStates(Qt::WindowMinimized);
    ShellHandlers handlers;
    handlers.setRootWindow(&window);
    handlers.showMainWindow();
    // Only the minimised bit is tested, so whichever other state the window is restored to is
    // accepted.
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
}

TEST(ShellHandlers, WithoutAWindowEveryWindowStepIsSkipped) {
    ShellHandlers handlers;
    // Called before setRootWindow, so there is no window yet. These two calls pass simply by
    // returning.
    handlers.showMainWindow();
    handlers.onTrayActivated(QSystemTrayIcon::Trigger);
    auto* window = new QWindow;
    handlers.setRootWindow(window);
    delete window; // a window that went away must not be touched (the ASan run catches a touch)
    handlers.showMainWindow();
    // The handlers still serve the next window.
    QWindow next;
    handlers.setRootWindow(&next);
    handlers.showMainWindow();
    EXPECT_TRUE(next.isVisible());
}

TEST(StartupFailureText, NamesTheFirstFourWarningsAndTheLogFile) {
    // One warning more than the text may name: w5 must be missing from the expected message.
    const QStringList warnings = {"w1", "w2", "w3", "w4", "w5"};
    EXPECT_EQ(startupFailureText(warnings, QStringLiteral("C:\\Users\\d\\logs\\tesk-desktop.log")),
              QStringLiteral("岚舟胶囊启动失败：界面组件加载异常。\n\n错误详情：\nw1\nw2\nw3\nw4\n\n"
                             "请将日志文件反馈给技术支持：\nC:\\Users\\d\\logs\\tesk-desktop.log"));
    // With no warnings and no log path both later sections disappear together with their headings,
    // and the text ends after the blank line.
    EXPECT_EQ(startupFailureText({}, {}), QStringLiteral("岚舟胶囊启动失败：界面组件加载异常。\n\n"));
}

} // namespace
} // namespace tesk::desktop
