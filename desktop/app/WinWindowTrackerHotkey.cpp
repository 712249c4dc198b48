// The tracker's global spotlight hotkey: registration from the recorded text, suspension while
// the recorder listens, and the recorder's key formatting.

#include "app/ShortcutText.h"
#include "app/WinWindowTracker.h"

namespace tesk::desktop {

QString WinWindowTracker::occupiedText(const QString& shortcut) const {
    return QStringLiteral("快捷键 %1 已被其他软件占用，请更换其他组合键").arg(shortcut);
}

bool WinWindowTracker::registerHotkey(std::uint32_t modifiers, std::uint32_t virtualKey) {
    // No auto-repeat: holding the keys must not toggle the spotlight window on and off.
    return hotkeys_.registerHotkey(platform::kSpotlightHotkeyId, modifiers | platform::kModNoRepeat,
                                   virtualKey);
}

void WinWindowTracker::releaseHotkey() {
    if (!hotkeyRegistered_) return;
    hotkeys_.unregisterHotkey(platform::kSpotlightHotkeyId);
    hotkeyRegistered_ = false;
}

bool WinWindowTracker::setSpotlightShortcut(const QString& shortcut, bool keepOnFailure) {
    const QString text = shortcut.trimmed();
    if (text.isEmpty()) {
        releaseHotkey();
        hotkeySuspended_ = false;
        hotkeyModifiers_ = 0;
        hotkeyVirtualKey_ = 0;
        spotlightShortcut_.clear();
        spotlightHotkeyError_.clear();
        emit spotlightShortcutChanged();
        return true;
    }

    const ParsedShortcut parsed = parseSpotlightShortcut(text);
    if (!parsed.ok) {
        spotlightHotkeyError_ = parsed.error;
        if (keepOnFailure) {
            // At start-up the saved text stays visible together with the reason it does not work.
            releaseHotkey();
            spotlightShortcut_ = text;
            hotkeyModifiers_ = 0;
            hotkeyVirtualKey_ = 0;
            hotkeySuspended_ = false;
        }
        emit spotlightShortcutChanged();
        return false;
    }

    const bool wasRegistered = hotkeyRegistered_;
    const std::uint32_t oldModifiers = hotkeyModifiers_;
    const std::uint32_t oldKey = hotkeyVirtualKey_;
    releaseHotkey();

    if (registerHotkey(parsed.modifiers, parsed.virtualKey)) {
        hotkeyRegistered_ = true;
        hotkeySuspended_ = false;
        hotkeyModifiers_ = parsed.modifiers;
        hotkeyVirtualKey_ = parsed.virtualKey;
        spotlightShortcut_ = parsed.canonical;
        spotlightHotkeyError_.clear();
        emit spotlightShortcutChanged();
        return true;
    }

    if (keepOnFailure) {
        // Remembered unregistered, so a later suspend and resume tries it again.
        hotkeyModifiers_ = parsed.modifiers;
        hotkeyVirtualKey_ = parsed.virtualKey;
        spotlightShortcut_ = parsed.canonical;
        hotkeyRegistered_ = false;
        hotkeySuspended_ = false;
    } else if (wasRegistered && oldKey != 0 && !hotkeySuspended_) {
        // A refused new combination must not cost the user the one that worked.
        hotkeyRegistered_ = registerHotkey(oldModifiers, oldKey);
    }
    spotlightHotkeyError_ = occupiedText(parsed.canonical);
    emit spotlightShortcutChanged();
    return false;
}

void WinWindowTracker::setSpotlightHotkeySuspended(bool suspended) {
    if (hotkeySuspended_ == suspended) return;
    hotkeySuspended_ = suspended;
    if (suspended) {
        // While recording, the old combination must reach the recorder instead of firing.
        releaseHotkey();
        return;
    }
    if (spotlightShortcut_.isEmpty() || hotkeyRegistered_ || hotkeyVirtualKey_ == 0) return;
    if (registerHotkey(hotkeyModifiers_, hotkeyVirtualKey_)) {
        hotkeyRegistered_ = true;
        spotlightHotkeyError_.clear();
    } else {
        spotlightHotkeyError_ = occupiedText(spotlightShortcut_);
    }
    emit spotlightShortcutChanged();
}

bool WinWindowTracker::isModifierOnlyKey(int qtKey) const {
    return isModifierOnlyQtKey(qtKey);
}

QString WinWindowTracker::formatModifiersPreview(int qtModifiers) const {
    return modifiersPreviewText(qtModifiers);
}

QString WinWindowTracker::formatKeyEvent(int qtKey, int qtModifiers) const {
    return keyEventText(qtKey, qtModifiers);
}

} // namespace tesk::desktop
