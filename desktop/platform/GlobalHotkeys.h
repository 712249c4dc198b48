#pragma once
// System-wide hotkeys that reach the program whichever window has the focus. Modifier flags and
// key codes use the Windows values (Alt 1, Control 2, Shift 4, Win 8, no-repeat 0x4000; virtual
// keys), which the shortcut parser produces on every platform.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tesk::platform {

class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;

    // Registers the combination under id for the calling (GUI) thread. False when the system
    // refused, typically because another program holds the combination.
    virtual bool registerHotkey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) = 0;
    virtual void unregisterHotkey(int id) = 0;

    // For back-ends whose presses arrive as native events of the GUI thread: the hotkey id when
    // the event is a press, else nothing.
    virtual std::optional<int> hotkeyIdFromNativeEvent(std::string_view eventType, void* message) = 0;
    // For back-ends that deliver presses themselves. Called on the GUI thread.
    virtual void setPressListener(std::function<void(int id)> onPress) = 0;
};

GlobalHotkeys& systemGlobalHotkeys();

// The identifier under which the spotlight hotkey is registered.
inline constexpr int kSpotlightHotkeyId = 0xFA10;
inline constexpr std::uint32_t kModAlt = 0x1, kModControl = 0x2, kModShift = 0x4, kModWin = 0x8,
                               kModNoRepeat = 0x4000;

} // namespace tesk::platform
