/*
 * Starts the desktop program, runs its event loop and takes it down in a fixed order. A start
 * first looks for a running instance and may end there; otherwise it sets up dumps and log,
 * creates the tracker and controller, hands them to the QML engine and loads the root window.
 * ShellHandlers is where the tray, a later start, the updater and a termination request meet: they
 * either show the window or leave through quitApplication. The smoke test takes the same path up
 * to the loaded window and returns before any server or tray exists.
 */
#include "app/DesktopShell.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QMenu>
#include <QNetworkProxyFactory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QScreen>
#include <QSocketNotifier>
#include <QVariantMap>
#include <QWindow>

#include <memory>

#include "app/LogFile.h"
#include "app/SingleInstance.h"
#include "app/WinWindowTracker.h"
#include "controller/TeskController.h"
#include "deploy/AppUpdater.h"
#include "deploy/AppVersion.h"
#include "imagegen/ImageGenManager.h"
#include "platform/AppPaths.h"
#include "platform/CrashDumps.h"
#include "platform/MessageBox.h"
#include "platform/Termination.h"
#include "qml/context/AppObjects.h"

namespace tesk::desktop {

namespace {

const QString kIconResource = QStringLiteral(":/assets/tesk_icon.png");
const QString kTrayTooltip = QStringLiteral("岚舟胶囊 v%1 — AI 原生设计胶囊");
const QString kUiFontFamily = QStringLiteral("Microsoft YaHei UI");

// Reads the raw arguments and is called before QApplication is built, which removes the switches
// it knows itself. The program name at index 0 is skipped and the match is exact.
bool hasSmokeTestSwitch(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && QByteArray(argv[i]) == "--smoke-test") return true;
    }
    return false;
}

void installCrashDumps() {
    const QString base = appDataDir();
    if (base.isEmpty()) return; // no data folder: no dumps
    const QString folder = QDir::toNativeSeparators(QDir(base).absoluteFilePath(QStringLiteral("crashes")));
    QDir().mkpath(folder);
    platform::installCrashDumpHandler(folder.toStdString());
}

// Centres within the area the taskbar leaves free: a window of 400 by 600 in 1920 by 1040 goes to
// 760, 220. Without a screen the position stays as it is.
void centreOnPrimaryScreen(QWindow* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect available = screen->availableGeometry();
    const int left = available.left() + (available.width() - window->width()) / 2;
    const int top = available.top() + (available.height() - window->height()) / 2;
    window->setPosition(left, top);
}

} // namespace

// Builds the text of the startup error box. At most the first four warnings are quoted, to keep
// the box readable, and a part without content is left out together with its heading.
QString startupFailureText(const QStringList& qmlWarnings, const QString& logPathNative) {
    QString text = QStringLiteral("岚舟胶囊启动失败：界面组件加载异常。\n\n");
    if (!qmlWarnings.isEmpty())
        text += QStringLiteral("错误详情：\n%1\n\n").arg(qmlWarnings.mid(0, 4).join(QLatin1Char('\n')));
    if (!logPathNative.isEmpty())
        text += QStringLiteral("请将日志文件反馈给技术支持：\n%1").arg(logPathNative);
    return text;
}

ShellHandlers::ShellHandlers(QObject* parent) : QObject(parent) {}

// The one way out for the tray menu, the updater and a termination request. Each pointer is tested
// because the program can run without a tray and with a root that is not a window.
void ShellHandlers::quitApplication() {
    // Must come before quit(): Qt 6 first asks the open windows to close and gives up quitting
    // when one refuses.
    if (window_) window_->setProperty("allowQuit", true);
    if (tray_) tray_->hide();
    // The server would otherwise listen until the event loop has returned: a start in that moment
    // would be told it was seen and end, and this instance ends too.
    if (activation_) activation_->stop();
    QCoreApplication::quit();
}

void ShellHandlers::showMainWindow() {
    if (!window_) return;
    window_->setProperty("hiddenToTray", false);
    // A plain show() would leave a minimised window minimised.
    if (window_->windowStates() & Qt::WindowMinimized)
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->requestActivate();
}

// A single click is enough; a double click may report both reasons, and showing the window twice
// does no harm. A right click is left to the context menu.
void ShellHandlers::onTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) showMainWindow();
}

// Keeps each warning for the startup error box and also writes it to the log.
void ShellHandlers::onQmlWarnings(const QList<QQmlError>& warnings) {
    for (const QQmlError& error : warnings) {
        warnings_ << error.toString();
        qWarning() << "QML warning:" << error.toString();
    }
}

// Connected as queued, so it runs inside the event loop, where exit() has an effect. A root that
// failed to load is already caught before that by the check of the root objects.
void ShellHandlers::onQmlObjectCreationFailed() {
    qCritical() << "QML objectCreationFailed!";
    QCoreApplication::exit(-1);
}

void applyProgramStyle() {
    // The static value makes the style be set once per process, however often this is called. It
    // has to happen before any QML with Qt Quick Controls is loaded.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        return true;
    }();
    Q_UNUSED(styled);
}

int runDesktopShell(int argc, char** argv, const ShellOptions& options) {
    const bool smokeTest = hasSmokeTestSwitch(argc, argv);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // closing the window hides it to the tray
    QCoreApplication::setOrganizationName(QStringLiteral("TESK"));
    QCoreApplication::setApplicationName(QStringLiteral("TESK Studio"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("岚舟胶囊"));
    QCoreApplication::setApplicationVersion(kAppVersion);
    QGuiApplication::setWindowIcon(QIcon(kIconResource));
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // Declared outside the branch because it holds the instance mutex, which must last until this
    // function returns.
    SingleInstanceCheck instance;
    // The smoke test leaves this out, so it can run beside an open program without waking or
    // replacing it.
    if (!smokeTest) {
        instance = checkSingleInstance();
        // Asked to come forward, or silent for good: either way this start has done its job.
        if (instance.anotherInstanceRuns &&
            activateOrTakeOver(instance, runningInstanceWaitMs()) != LaterStart::TookOver)
            return 0;
    }

    // Only a start that goes on gets here, so one that merely woke the running instance sets up
    // neither dumps nor log.
    installCrashDumps();
    setupLogFile();

    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    applyProgramStyle();
    QApplication::setFont(QFont(kUiFontFamily, 9));

    // Both are created before the engine and so outlive it; the QML objects are given pointers to
    // them.
    WinWindowTracker tracker;
    TeskController controller;
    controller.attachWindowTracker(&tracker);

    ShellHandlers handlers;
    auto engine = std::make_unique<QQmlApplicationEngine>();
    const QString besideProgram =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("qml"));
    if (QFileInfo(besideProgram).isDir()) engine->addImportPath(besideProgram);
    qInfo() << "Qt runtime paths | plugins=" << QLibraryInfo::path(QLibraryInfo::PluginsPath)
            << "qml=" << QLibraryInfo::path(QLibraryInfo::QmlImportsPath)
            << "importPaths=" << engine->importPathList();

    // Connected before loading, or the warnings that explain a failed load would be missing from
    // the error box.
    QObject::connect(engine.get(), &QQmlApplicationEngine::warnings, &handlers,
                     &ShellHandlers::onQmlWarnings);
    provideAppObjects(*engine, &controller, &tracker, controller.imageGenManager(), controller.updater());
    QObject::connect(engine.get(), &QQmlApplicationEngine::objectCreationFailed, &handlers,
                     &ShellHandlers::onQmlObjectCreationFailed, Qt::QueuedConnection);
    // The window is visible at creation; the smoke test only proves that it can be made, so
    // there it is made hidden and never appears on the user's screen.
    if (smokeTest) engine->setInitialProperties({{QStringLiteral("visible"), false}});
    // The objects are provided before this call, since the root's bindings are evaluated while it
    // loads. The result is inspected straight after it.
    engine->loadFromModule(options.moduleUri, options.rootComponent);

    const QList<QObject*> roots = engine->rootObjects();
    if (roots.isEmpty() || roots.first() == nullptr) {
        qCritical() << "No QML root objects created!";
        // A message box would wait for a click, so the smoke test reports through the log and the
        // exit code alone: -1 without a root, 2 when the root is not a window, 0 on success.
        if (!smokeTest) {
            platform::showStartupErrorBox(
                "岚舟胶囊启动失败",
                startupFailureText(handlers.qmlWarnings(), logFilePathNative()).toStdString());
        }
        return -1;
    }

    QWindow* mainWindow = qobject_cast<QWindow*>(roots.first());
    if (smokeTest) {
        qInfo() << "TESK --smoke-test passed. mainWin=" << (mainWindow != nullptr);
        if (mainWindow == nullptr) return 2;
        mainWindow->close();
        return 0;
    }

    if (mainWindow == nullptr) {
        qWarning() << "Root object is not a QWindow!";
    } else {
        handlers.setRootWindow(mainWindow);
        mainWindow->setIcon(QGuiApplication::windowIcon());
        // Placed before it is shown, so the window does not appear elsewhere and jump.
        centreOnPrimaryScreen(mainWindow);
        mainWindow->show();
        mainWindow->raise();
        mainWindow->requestActivate();
        tracker.registerAppWindowId(static_cast<quint64>(mainWindow->winId()));
        tracker.applyWin11RoundedBackdrop(static_cast<quint64>(mainWindow->winId()));
        qInfo() << "TESK window ready. winId=" << mainWindow->winId() << "geometry=" << mainWindow->geometry()
                << "visible=" << mainWindow->isVisible();
    }

    auto activation = std::make_unique<ActivationServer>();
    // If the server cannot start, the program goes on; a later start then simply cannot bring this
    // window forward through it.
    if (activation->start())
        QObject::connect(activation.get(), &ActivationServer::activationRequested, &handlers,
                         &ShellHandlers::showMainWindow);
    // stop() can be called twice, by quitApplication and again by aboutToQuit, and also after a
    // failed start, so it has to bear both.
    handlers.setActivationServer(activation.get());
    // The ways out that do not pass quitApplication (the last window closed without a tray).
    QObject::connect(&app, &QCoreApplication::aboutToQuit, activation.get(), &ActivationServer::stop);

    // Both stay empty when there is no tray. The icon does not own its menu, which is why each has
    // its own pointer.
    std::unique_ptr<QMenu> trayMenu;
    std::unique_ptr<QSystemTrayIcon> tray;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayMenu = std::make_unique<QMenu>();
        trayMenu->setFont(QFont(kUiFontFamily, 9));
        QAction* showAction = trayMenu->addAction(QStringLiteral("显示 岚舟胶囊"));
        trayMenu->addSeparator();
        QAction* quitAction = trayMenu->addAction(QStringLiteral("退出"));
        tray = std::make_unique<QSystemTrayIcon>(QGuiApplication::windowIcon());
        tray->setToolTip(kTrayTooltip.arg(kAppVersion));
        tray->setContextMenu(trayMenu.get());
        handlers.setTrayIcon(tray.get());
        QObject::connect(showAction, &QAction::triggered, &handlers, &ShellHandlers::showMainWindow);
        QObject::connect(quitAction, &QAction::triggered, &handlers, &ShellHandlers::quitApplication);
        QObject::connect(tray.get(), &QSystemTrayIcon::activated, &handlers, &ShellHandlers::onTrayActivated);
        QSystemTrayIcon* trayIcon = tray.get();
        // The icon is also the context of the connection, so the lambda cannot run after the icon
        // is gone.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, trayIcon, [trayIcon] { trayIcon->hide(); });
        tray->show();
        qInfo() << "TESK system tray icon initialized.";
    } else {
        // Without a tray a hidden window could never be brought back: closing it must end the program.
        qWarning() << "System tray is not available on this platform; enabling quitOnLastWindowClosed.";
        QApplication::setQuitOnLastWindowClosed(true);
        if (mainWindow != nullptr) mainWindow->setProperty("allowQuit", true);
    }

    if (AppUpdater* updater = controller.updater())
        QObject::connect(updater, &AppUpdater::requestQuitForUpdate, &handlers,
                         &ShellHandlers::quitApplication);

    // A request of the system to end the program takes the same way out as the tray's "退出".
    std::unique_ptr<QSocketNotifier> termination;
    // A negative descriptor means there is nothing to watch.
    if (const int fd = platform::terminationRequestDescriptor(); fd >= 0) {
        termination = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(termination.get(), &QSocketNotifier::activated, &handlers, [&handlers] {
            // Read first: with data left in the descriptor the notifier would fire again for the
            // same request.
            platform::drainTerminationRequests();
            handlers.quitApplication();
        });
    }

    const int exitCode = QApplication::exec();

    // Taken down by hand, because the order matters: first the sources of events, the icon before
    // the menu it shows, and the engine while the controller and tracker its objects use still
    // exist.
    termination.reset();
    tray.reset();
    trayMenu.reset();
    activation.reset();
    engine.reset();
    return exitCode;
    // The controller and the tracker go next (reverse order of creation), then the mutex and the
    // application object.
}

} // namespace tesk::desktop
