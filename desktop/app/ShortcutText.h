#pragma once
// The spotlight shortcut as text: the parser that turns what the user recorded into a system
// hotkey (Windows modifier flags and virtual-key codes on every platform), and the helpers
// that turn Qt key events into the same text for the recorder.

#include <QString>

#include <cstdint>

namespace tesk::desktop {

struct ParsedShortcut {
    bool ok = false;
    std::uint32_t modifiers = 0;  // Alt 1, Control 2, Shift 4, Win 8
    std::uint32_t virtualKey = 0; // 0 when there is no key (the empty text)
    QString canonical;            // e.g. "Ctrl+Alt+K"
    QString error;                // Chinese reason when !ok
};

ParsedShortcut parseSpotlightShortcut(const QString& text);

bool isModifierOnlyQtKey(int qtKey);
// "Ctrl + Alt + Shift + Win" for the Qt modifier bits set, in that order; empty for none.
QString modifiersPreviewText(int qtModifiers);
// "Ctrl+Shift+1" for a key event; empty when the key cannot be a hotkey's main key.
QString keyEventText(int qtKey, int qtModifiers);

} // namespace tesk::desktop
