/*
 * Turns foreground changes into host state for the views. Each change is traced to its root
 * window, then to an executable name, and matched against the known Adobe programs; a match
 * updates the stored host and emits signals, while another program only clears the active flag.
 * The spotlight hotkey can arrive through the native event filter or the press listener, and both
 * end in the same signal. The constructor hooks into these sources and the destructor unhooks.
 */
#include "app/WinWindowTracker.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace tesk::desktop {

namespace {

// Smaller "host" windows are splash screens and tool palettes, not the document window.
constexpr int kMinHostWidth = 600;
constexpr int kMinHostHeight = 400;
// Rectangles of a minimised window (a thin caption strip) are not worth remembering.
constexpr int kMinRememberedExtent = 200;
constexpr int kFocusReturnDelayMs = 35;

} // namespace

WinWindowTracker::WinWindowTracker(QObject* parent)
    : WinWindowTracker(platform::systemWindowSystem(), platform::systemGlobalHotkeys(), parent) {}

WinWindowTracker::WinWindowTracker(platform::WindowSystem& windows, platform::GlobalHotkeys& hotkeys,
                                   QObject* parent)
    : HostWindowTracker(parent), windows_(windows), hotkeys_(hotkeys) {
    // A refused hook is not reported: the tracker then simply never sees a host.
    watching_ = windows_.watchForeground([this](platform::WindowId window) { onForegroundChanged(window); });
    // The callback captures this, so the destructor has to clear it before the object is gone.
    hotkeys_.setPressListener([this](int id) { onHotkeyPressed(id); });
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installNativeEventFilter(this);
}

WinWindowTracker::~WinWindowTracker() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
    // Only a hotkey that is currently registered is given back.
    if (hotkeyRegistered_) hotkeys_.unregisterHotkey(platform::kSpotlightHotkeyId);
    hotkeys_.setPressListener(nullptr);
    if (watching_) windows_.stopWatchingForeground();
}

QRect WinWindowTracker::hostRect() const {
    return QRect(hostRect_.left, hostRect_.top, hostRect_.width(), hostRect_.height());
}

void WinWindowTracker::setAutoDockEnabled(bool enabled) {
    // Setting the same value again emits nothing, so listeners hear only real changes.
    if (autoDockEnabled_ == enabled) return;
    autoDockEnabled_ = enabled;
    emit autoDockEnabledChanged();
}

void WinWindowTracker::setAutoHideEnabled(bool enabled) {
    if (autoHideEnabled_ == enabled) return;
    autoHideEnabled_ = enabled;
    emit autoHideEnabledChanged();
}

void WinWindowTracker::registerAppWindowId(quint64 wid) {
    // onForegroundChanged ignores this handle, so clicking our own window leaves the host active.
    appWindow_ = wid;
}

void WinWindowTracker::applyWin11RoundedBackdrop(quint64 wid) {
    if (wid == 0) return;
    windows_.requestRoundedCorners(wid);
}

// Compares exactly, so the caller must lower-case the name first.
QString WinWindowTracker::hostNameForExe(const QString& lowerExe) {
    if (lowerExe == QLatin1String("illustrator.exe")) return QStringLiteral("Adobe Illustrator");
    if (lowerExe == QLatin1String("photoshop.exe")) return QStringLiteral("Adobe Photoshop");
    if (lowerExe == QLatin1String("afterfx.exe")) return QStringLiteral("Adobe After Effects");
    if (lowerExe == QLatin1String("indesign.exe")) return QStringLiteral("Adobe InDesign");
    return {};
}

QString WinWindowTracker::processExeName(platform::WindowId window) {
    const QString path = QString::fromStdString(windows_.processImagePath(window));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    // "C:\Tools\Photoshop.exe" gives "Photoshop.exe". A path without a backslash is returned
    // whole, and an empty one stays empty.
    return slash < 0 ? path : path.mid(slash + 1);
}

void WinWindowTracker::onForegroundChanged(platform::WindowId window) {
    if (window == 0 || window == appWindow_) return;
    // Dialogs and floating panels count as their program's main window.
    platform::WindowId root = windows_.rootOwner(window);
    if (root == 0) root = window;

    const QString exe = processExeName(root);
    const QString hostName = exe.isEmpty() ? QString() : hostNameForExe(exe.toLower());
    if (!hostName.isEmpty()) {
        const auto rect = windows_.windowRect(root);
        // A host window that is too small, say 599 by 400, changes nothing: the earlier host and
        // the active flag both stay.
        if (!rect || rect->width() < kMinHostWidth || rect->height() < kMinHostHeight) return;
        hostWindow_ = root;
        activeHostExe_ = exe;
        activeHostName_ = hostName;
        hostActive_ = true;
        // Runs before the signal below, so its listeners already see the new rectangle.
        updateHostRect(root);
        emit hostStateChanged();
        return;
    }
    // The host's handle, names and rectangle stay: the views keep showing which host it was.
    if (hostActive_) {
        hostActive_ = false;
        emit hostStateChanged();
    }
}

void WinWindowTracker::updateHostRect(platform::WindowId window) {
    const auto rect = windows_.windowRect(window);
    // An unreadable or unchanged rectangle emits nothing and keeps the last one.
    if (!rect || *rect == hostRect_) return;
    if (rect->width() <= kMinRememberedExtent || rect->height() <= kMinRememberedExtent) return;
    hostRect_ = *rect;
    emit hostRectChanged();
}

void WinWindowTracker::returnFocusToHost() {
    if (hostWindow_ == 0 || !windows_.isWindow(hostWindow_)) return;
    // Copied so that a foreground change during the delay cannot redirect the focus to another
    // window.
    const platform::WindowId host = hostWindow_;
    // A short delay lets our own click finish first, or the system would hand the focus back.
    QTimer::singleShot(kFocusReturnDelayMs, this, [this, host] { focusHostWindow(host); });
}

void WinWindowTracker::focusHostWindow(platform::WindowId window) {
    // Checked again because the window may have closed or been minimised during the delay; a
    // minimised host is left as it is.
    if (!windows_.isWindow(window) || windows_.isMinimized(window)) return;
    windows_.bringToForeground(window);
}

namespace {

struct Placement {
    QWindow* window = nullptr;
    QRect available;
    QRect frame;
};

// Fills out only on success. Null, an object that is not a window, or a system without screens
// gives false, and the callers then move nothing.
bool placementFor(QObject* object, Placement& out) {
    auto* window = qobject_cast<QWindow*>(object);
    if (window == nullptr) return false;
    QScreen* screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return false;
    out.window = window;
    out.available = screen->availableGeometry();
    out.frame = window->geometry();
    return true;
}

} // namespace

void WinWindowTracker::centerWindowOnScreen(QObject* qmlWindow) {
    Placement p;
    if (!placementFor(qmlWindow, p)) return;
    // On a 1920 px wide area a 1200 px window starts 360 px in. Adding the area's own left edge
    // keeps it on the right monitor when that area does not begin at 0.
    const int left = p.available.left() + (p.available.width() - p.frame.width()) / 2;
    const int top = p.available.top() + (p.available.height() - p.frame.height()) / 2;
    p.window->setPosition(left, top);
}

void WinWindowTracker::dockWindowRightOnScreen(QObject* qmlWindow, int marginPx) {
    Placement p;
    if (!placementFor(qmlWindow, p)) return;
    const int margin = marginPx < 0 ? 0 : marginPx;
    // With an area from 0 to 1920, a 400 px window and a margin of 18, left is 1502. The max keeps
    // the left edge visible when the window is wider than the area.
    const int left =
        std::max(p.available.left(), p.available.left() + p.available.width() - p.frame.width() - margin);
    const int top =
        std::max(p.available.top(), p.available.top() + (p.available.height() - p.frame.height()) / 2);
    p.window->setPosition(left, top);
}

bool WinWindowTracker::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    const auto id =
        hotkeys_.hotkeyIdFromNativeEvent(std::string_view(eventType.constData(), eventType.size()), message);
    // Returning false passes the event on to Qt; true, below, marks the hotkey as handled and
    // stops it there.
    if (!id || *id != platform::kSpotlightHotkeyId) return false;
    emit spotlightHotkeyPressed();
    return true;
}

void WinWindowTracker::onHotkeyPressed(int id) {
    if (id == platform::kSpotlightHotkeyId) emit spotlightHotkeyPressed();
}

} // namespace tesk::desktop
