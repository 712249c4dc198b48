#pragma once
// Follows which program's window is in the foreground, so the views know whether the designer
// works in an Adobe host (Illustrator above all) and which; places our windows on the screen;
// hands the focus back to the host; owns the global spotlight hotkey. GUI thread only.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>

#include "controller/SpotlightHotkey.h"
#include "platform/GlobalHotkeys.h"
#include "platform/HostWindowTracker.h"
#include "platform/WindowSystem.h"

namespace tesk::desktop {

// The views' properties, invokables and signals are HostWindowTracker's.
class WinWindowTracker : public HostWindowTracker, public QAbstractNativeEventFilter, public SpotlightHotkey {
    Q_OBJECT

public:
    // On this platform's window system and hotkeys.
    explicit WinWindowTracker(QObject* parent = nullptr);
    // On the given ones (tests hand in a desktop they drive).
    WinWindowTracker(platform::WindowSystem& windows, platform::GlobalHotkeys& hotkeys,
                     QObject* parent = nullptr);
    ~WinWindowTracker() override;

    WinWindowTracker(const WinWindowTracker&) = delete;
    WinWindowTracker& operator=(const WinWindowTracker&) = delete;

    QString activeHostName() const override { return activeHostName_; }
    QString activeHostExe() const override { return activeHostExe_; }
    bool hostActive() const override { return hostActive_; }
    bool hostDetected() const override { return hostWindow_ != 0; }
    QRect hostRect() const override;
    bool autoDockEnabled() const override { return autoDockEnabled_; }
    void setAutoDockEnabled(bool enabled) override;
    bool autoHideEnabled() const override { return autoHideEnabled_; }
    void setAutoHideEnabled(bool enabled) override;

    void registerAppWindowId(quint64 wid) override;
    void applyWin11RoundedBackdrop(quint64 wid) override;
    void returnFocusToHost() override;
    void centerWindowOnScreen(QObject* qmlWindow) override;
    void dockWindowRightOnScreen(QObject* qmlWindow, int marginPx = 18) override;

    // ---- spotlight hotkey ----
    QString spotlightShortcut() const override { return spotlightShortcut_; }
    bool spotlightHotkeyActive() const override { return hotkeyRegistered_; }
    QString spotlightHotkeyError() const override { return spotlightHotkeyError_; }
    bool setSpotlightShortcut(const QString& shortcut, bool keepOnFailure = false) override;
    void onSpotlightShortcutChanged(QObject* context, std::function<void()> fn) override {
        connect(this, &WinWindowTracker::spotlightShortcutChanged, context, std::move(fn));
    }
    void setSpotlightHotkeySuspended(bool suspended) override;
    bool isModifierOnlyKey(int qtKey) const override;
    QString formatModifiersPreview(int qtModifiers) const override;
    QString formatKeyEvent(int qtKey, int qtModifiers) const override;
    bool spotlightHotkeySuspended() const { return hotkeySuspended_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // A window of another program came to the foreground.
    void onForegroundChanged(platform::WindowId window);

    // The host name for a lower-case executable file name; empty when it is not a host.
    static QString hostNameForExe(const QString& lowerExe);

private:
    QString processExeName(platform::WindowId window);
    void updateHostRect(platform::WindowId window);
    void focusHostWindow(platform::WindowId window);
    void onHotkeyPressed(int id);
    bool registerHotkey(std::uint32_t modifiers, std::uint32_t virtualKey);
    void releaseHotkey();
    QString occupiedText(const QString& shortcut) const;

    platform::WindowSystem& windows_;
    platform::GlobalHotkeys& hotkeys_;
    bool watching_ = false;
    platform::WindowId hostWindow_ = 0;
    platform::WindowId appWindow_ = 0;
    QString activeHostName_ = QStringLiteral("Standalone / Mock Host");
    QString activeHostExe_;
    bool hostActive_ = false;
    platform::WindowRect hostRect_{};
    bool autoDockEnabled_ = false;
    bool autoHideEnabled_ = false;

    QString spotlightShortcut_;
    QString spotlightHotkeyError_;
    bool hotkeyRegistered_ = false;
    bool hotkeySuspended_ = false;
    std::uint32_t hotkeyModifiers_ = 0;
    std::uint32_t hotkeyVirtualKey_ = 0;
};

} // namespace tesk::desktop
