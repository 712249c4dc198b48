#pragma once
// The hotkeys of a session that has no system-wide hotkey facility (off-screen, Wayland): every
// registration is refused, so the shortcut shows its error instead of looking active while no
// key press can ever reach it.

#include "platform/GlobalHotkeys.h"

namespace tesk::platform {

class UnavailableHotkeys final : public GlobalHotkeys {
public:
    bool registerHotkey(int, std::uint32_t, std::uint32_t) override { return false; }
    void unregisterHotkey(int) override {}
    std::optional<int> hotkeyIdFromNativeEvent(std::string_view, void*) override { return std::nullopt; }
    void setPressListener(std::function<void(int)>) override {}
};

} // namespace tesk::platform
