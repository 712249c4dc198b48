#pragma once
// Global hotkeys on an X11 display: a passive key grab on the root window, so the combination
// reaches us whichever window has the focus, and another client's grab of the same
// combination is refused as on Windows. Presses arrive as key events of the connection.

#include "platform/GlobalHotkeys.h"

#include <map>

struct xcb_connection_t;

namespace tesk::platform::linux_impl {

class X11GlobalHotkeys final : public GlobalHotkeys {
public:
    // The connection stays owned by the caller (Qt's own, in the program); grabs still held when
    // this object goes are released by the connection's end.
    explicit X11GlobalHotkeys(xcb_connection_t* connection);
    ~X11GlobalHotkeys() override;

    bool registerHotkey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override;
    void unregisterHotkey(int id) override;
    std::optional<int> hotkeyIdFromNativeEvent(std::string_view eventType, void* message) override;
    void setPressListener(std::function<void(int)>) override {} // presses come as native events

    xcb_connection_t* connection() const { return connection_; }

    // Whether the server is Xwayland, whose grabs never see keys typed into Wayland clients.
    static bool serverIsXwayland(xcb_connection_t* connection);

    // The X keysym for a Windows virtual-key code of the shortcut parser; 0 when there is none.
    static std::uint32_t keysymForVirtualKey(std::uint32_t virtualKey);

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t xModifiers = 0;
        bool noRepeat = false;
        bool down = false;
        std::uint32_t lastReleaseTime = 0;
    };
    std::uint8_t keycodeFor(std::uint32_t keysym);
    void ungrab(const Grab& grab);

    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    std::map<int, Grab> grabs_;
};

} // namespace tesk::platform::linux_impl
