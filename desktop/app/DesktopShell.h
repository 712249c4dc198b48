#pragma once
// The life of the desktop program's process after the file mode: application identity, single
// instance, crash dumps, log, tracker and controller, the UI module, the main window, the
// activation server and the tray, then the event loop.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlError>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <QWindow>

#include "app/SingleInstance.h"

namespace tesk::desktop {

struct ShellOptions {
    // The root component; tests load others to reach the "not a window" and "no root" exits.
    QString moduleUri = QStringLiteral("TeskDesktop");
    QString rootComponent = QStringLiteral("Main");
};

// Sets the Qt Quick Controls style the program runs with (the benchmarks and view tests load the
// same). Controls read it when an engine first imports them, so it is set before the first engine
// of the process; later calls change nothing.
void applyProgramStyle();

// Runs the program: returns the process exit code. The smoke test ("--smoke-test") skips the
// single-instance check, never shows the window and returns 0 (main window created), 2 (root
// object that is not a window) or -1 (no root object).
int runDesktopShell(int argc, char** argv, const ShellOptions& options = {});

// The text of the box shown when the user interface failed to load.
QString startupFailureText(const QStringList& qmlWarnings, const QString& logPathNative);

// The handlers main connects to the tray, the activation server and the updater. Every window
// step is skipped when there is no root window.
class ShellHandlers : public QObject {
    Q_OBJECT
public:
    explicit ShellHandlers(QObject* parent = nullptr);

    void setRootWindow(QWindow* window) { window_ = window; }
    void setTrayIcon(QSystemTrayIcon* tray) { tray_ = tray; }
    void setActivationServer(ActivationServer* server) { activation_ = server; }

    // Lets the window close for real, hides the tray icon, stops answering later starts and quits.
    void quitApplication();
    // Brings the window back from the tray, a minimised state or behind other windows.
    void showMainWindow();
    // A single or double click shows the window; other reasons (the context menu) do nothing.
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onQmlWarnings(const QList<QQmlError>& warnings);
    void onQmlObjectCreationFailed();

    const QStringList& qmlWarnings() const { return warnings_; }

private:
    QPointer<QWindow> window_;
    QPointer<QSystemTrayIcon> tray_;
    QPointer<ActivationServer> activation_;
    QStringList warnings_;
};

} // namespace tesk::desktop
