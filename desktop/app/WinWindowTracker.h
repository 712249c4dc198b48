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
#include "platform/WindowSystem.h"

namespace tesk::desktop {

class WinWindowTracker : public QObject, public QAbstractNativeEventFilter, public SpotlightHotkey {
    Q_OBJECT
    Q_PROPERTY(QString activeHostName READ activeHostName NOTIFY hostStateChanged)
    Q_PROPERTY(QString activeHostExe READ activeHostExe NOTIFY hostStateChanged)
    Q_PROPERTY(bool hostActive READ hostActive NOTIFY hostStateChanged)
    Q_PROPERTY(bool hostDetected READ hostDetected NOTIFY hostStateChanged)
    Q_PROPERTY(QRect hostRect READ hostRect NOTIFY hostRectChanged)
    Q_PROPERTY(
        bool autoDockEnabled READ autoDockEnabled WRITE setAutoDockEnabled NOTIFY autoDockEnabledChanged)
    Q_PROPERTY(
        bool autoHideEnabled READ autoHideEnabled WRITE setAutoHideEnabled NOTIFY autoHideEnabledChanged)
    Q_PROPERTY(QString spotlightShortcut READ spotlightShortcut NOTIFY spotlightShortcutChanged)
    Q_PROPERTY(bool spotlightHotkeyActive READ spotlightHotkeyActive NOTIFY spotlightShortcutChanged)
    Q_PROPERTY(QString spotlightHotkeyError READ spotlightHotkeyError NOTIFY spotlightShortcutChanged)

public:
    // On this platform's window system and hotkeys.
    explicit WinWindowTracker(QObject* parent = nullptr);
    // On the given ones (tests hand in a desktop they drive).
    WinWindowTracker(platform::WindowSystem& windows, platform::GlobalHotkeys& hotkeys,
                     QObject* parent = nullptr);
    ~WinWindowTracker() override;

    WinWindowTracker(const WinWindowTracker&) = delete;
    WinWindowTracker& operator=(const WinWindowTracker&) = delete;

    QString activeHostName() const { return activeHostName_; }
    QString activeHostExe() const { return activeHostExe_; }
    bool hostActive() const { return hostActive_; }
    bool hostDetected() const { return hostWindow_ != 0; }
    QRect hostRect() const;
    bool autoDockEnabled() const { return autoDockEnabled_; }
    void setAutoDockEnabled(bool enabled);
    bool autoHideEnabled() const { return autoHideEnabled_; }
    void setAutoHideEnabled(bool enabled);

    Q_INVOKABLE void registerAppWindowId(quint64 wid);
    Q_INVOKABLE void applyWin11RoundedBackdrop(quint64 wid);
    Q_INVOKABLE void returnFocusToHost();
    Q_INVOKABLE void centerWindowOnScreen(QObject* qmlWindow);
    Q_INVOKABLE void dockWindowRightOnScreen(QObject* qmlWindow, int marginPx = 18);

    // ---- spotlight hotkey ----
    QString spotlightShortcut() const override { return spotlightShortcut_; }
    bool spotlightHotkeyActive() const override { return hotkeyRegistered_; }
    QString spotlightHotkeyError() const override { return spotlightHotkeyError_; }
    Q_INVOKABLE bool setSpotlightShortcut(const QString& shortcut, bool keepOnFailure = false) override;
    void onSpotlightShortcutChanged(QObject* context, std::function<void()> fn) override {
        connect(this, &WinWindowTracker::spotlightShortcutChanged, context, std::move(fn));
    }
    Q_INVOKABLE void setSpotlightHotkeySuspended(bool suspended);
    Q_INVOKABLE bool isModifierOnlyKey(int qtKey) const;
    Q_INVOKABLE QString formatModifiersPreview(int qtModifiers) const;
    Q_INVOKABLE QString formatKeyEvent(int qtKey, int qtModifiers) const;
    bool spotlightHotkeySuspended() const { return hotkeySuspended_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // A window of another program came to the foreground.
    void onForegroundChanged(platform::WindowId window);

    // The host name for a lower-case executable file name; empty when it is not a host.
    static QString hostNameForExe(const QString& lowerExe);

signals:
    void hostStateChanged();
    void hostRectChanged();
    void autoDockEnabledChanged();
    void autoHideEnabledChanged();
    void spotlightShortcutChanged();
    void spotlightHotkeyPressed();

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
