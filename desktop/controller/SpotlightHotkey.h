#pragma once
// What the controller needs of the global spotlight hotkey, which the window tracker above it
// owns: the controller keeps the text in ui_prefs.json and hands it down; the tracker
// registers it, judges it and tells when its state changed.

#include <QObject>
#include <QString>

#include <functional>

namespace tesk::desktop {

class SpotlightHotkey {
public:
    virtual ~SpotlightHotkey() = default;

    virtual QString spotlightShortcut() const = 0;
    virtual bool spotlightHotkeyActive() const = 0;
    virtual QString spotlightHotkeyError() const = 0;
    // Registers shortcut (empty: none). keepOnFailure leaves the previous text when refused.
    virtual bool setSpotlightShortcut(const QString& shortcut, bool keepOnFailure) = 0;
    // Calls fn, on the GUI thread and while context lives, whenever the three above change.
    virtual void onSpotlightShortcutChanged(QObject* context, std::function<void()> fn) = 0;
};

} // namespace tesk::desktop
