// The controller's side of the spotlight shortcut: the text saved in ui_prefs.json, handed to
// the window tracker, which owns the system hotkey and judges the text.

#include "controller/SpotlightHotkey.h"
#include "controller/TeskController.h"

namespace tesk::desktop {

namespace {

QString shortcutToast(const QString& shortcut) {
    return shortcut.isEmpty() ? QStringLiteral("已关闭快捷指令全局快捷键")
                              : QStringLiteral("已设置快捷指令快捷键：%1").arg(shortcut);
}

} // namespace

bool TeskController::spotlightShortcutActive() const {
    return windowTracker_ != nullptr && windowTracker_->spotlightHotkeyActive();
}

bool TeskController::setSpotlightShortcut(const QString& shortcut) {
    const QString text = shortcut.trimmed();
    if (windowTracker_ == nullptr) {
        const bool changed = text != spotlightShortcut_;
        spotlightShortcut_ = text;
        spotlightShortcutError_.clear();
        const bool saved = saveUiPrefs();
        emit spotlightShortcutChanged();
        if (changed && saved) showToast(shortcutToast(text), false);
        return true;
    }

    if (!windowTracker_->setSpotlightShortcut(text, false)) {
        // The previous shortcut and the file stay; the user sees why the new one was refused.
        spotlightShortcutError_ = windowTracker_->spotlightHotkeyError();
        emit spotlightShortcutChanged();
        return false;
    }
    const QString normalised = windowTracker_->spotlightShortcut();
    const bool changed = normalised != spotlightShortcut_;
    spotlightShortcut_ = normalised;
    spotlightShortcutError_.clear();
    const bool saved = saveUiPrefs();
    emit spotlightShortcutChanged();
    if (changed && saved) showToast(shortcutToast(normalised), false);
    return true;
}

void TeskController::clearSpotlightShortcutError() {
    if (spotlightShortcutError_.isEmpty()) return;
    spotlightShortcutError_.clear();
    emit spotlightShortcutChanged();
}

void TeskController::attachWindowTracker(SpotlightHotkey* tracker) {
    windowTracker_ = tracker;
    if (tracker == nullptr) return;
    tracker->onSpotlightShortcutChanged(this, [this, tracker] {
        spotlightShortcutError_ = tracker->spotlightHotkeyError();
        emit spotlightShortcutChanged();
    });
    if (spotlightShortcut_.isEmpty()) return;

    // The tracker's own change signal fires inside this call; the result below is what counts.
    if (tracker->setSpotlightShortcut(spotlightShortcut_, true)) {
        spotlightShortcut_ = tracker->spotlightShortcut();
        spotlightShortcutError_.clear();
    } else {
        spotlightShortcutError_ = tracker->spotlightHotkeyError(); // the saved text stays
    }
    emit spotlightShortcutChanged();
}

} // namespace tesk::desktop
