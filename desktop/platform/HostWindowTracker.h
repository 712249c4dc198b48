#pragma once
// What the views read and ask of the host window tracker (which host window is in front, the
// docking and hiding of the program's window beside it, the spotlight hotkey), as a QML type of
// its own: the tracker lives above the views' module, which knows it through this face alone.

#include <QObject>
#include <QRect>
#include <QString>

namespace tesk::desktop {

class HostWindowTracker : public QObject {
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
    using QObject::QObject;

    virtual QString activeHostName() const = 0;
    virtual QString activeHostExe() const = 0;
    virtual bool hostActive() const = 0;
    virtual bool hostDetected() const = 0;
    virtual QRect hostRect() const = 0;
    virtual bool autoDockEnabled() const = 0;
    virtual void setAutoDockEnabled(bool enabled) = 0;
    virtual bool autoHideEnabled() const = 0;
    virtual void setAutoHideEnabled(bool enabled) = 0;
    virtual QString spotlightShortcut() const = 0;
    virtual bool spotlightHotkeyActive() const = 0;
    virtual QString spotlightHotkeyError() const = 0;

    Q_INVOKABLE virtual void registerAppWindowId(quint64 wid) = 0;
    Q_INVOKABLE virtual void applyWin11RoundedBackdrop(quint64 wid) = 0;
    Q_INVOKABLE virtual void returnFocusToHost() = 0;
    Q_INVOKABLE virtual void centerWindowOnScreen(QObject* qmlWindow) = 0;
    Q_INVOKABLE virtual void dockWindowRightOnScreen(QObject* qmlWindow, int marginPx = 18) = 0;
    // Registers shortcut (empty: none). keepOnFailure leaves the previous text when refused.
    Q_INVOKABLE virtual bool setSpotlightShortcut(const QString& shortcut, bool keepOnFailure = false) = 0;
    Q_INVOKABLE virtual void setSpotlightHotkeySuspended(bool suspended) = 0;
    Q_INVOKABLE virtual bool isModifierOnlyKey(int qtKey) const = 0;
    Q_INVOKABLE virtual QString formatModifiersPreview(int qtModifiers) const = 0;
    Q_INVOKABLE virtual QString formatKeyEvent(int qtKey, int qtModifiers) const = 0;

signals:
    void hostStateChanged();
    void hostRectChanged();
    void autoDockEnabledChanged();
    void autoHideEnabledChanged();
    void spotlightShortcutChanged();
    void spotlightHotkeyPressed();
};

} // namespace tesk::desktop
