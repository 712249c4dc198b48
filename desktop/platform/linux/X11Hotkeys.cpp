/*
 * Turns a Windows-style shortcut into X key grabs on the root window and turns the resulting key
 * events back into the caller's hotkey id. Registration goes from virtual key to keysym to
 * keycode, then grabs the key once for each lock-key state. The grabs_ map joins both halves:
 * registering fills it, and the event handler searches it and keeps each key's press state there
 * to recognise auto-repeat. Events must be passed in from the connection that made the grabs.
 */
#include "platform/linux/X11Hotkeys.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>

namespace tesk::platform::linux_impl {

namespace {

// Lock and NumLock change the state of every key event; a grab must cover each combination of
// them or the hotkey dies whenever Caps Lock or Num Lock is on.
constexpr std::uint16_t kIgnoredStates[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                            XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Masking an event with this drops the lock bits: Ctrl+Shift with Caps Lock on arrives as 7 and
// becomes 5, equal to the stored modifiers.
constexpr std::uint16_t kRelevantStates =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Alt is taken as Mod1 and the Windows key as Mod4, the usual X layout. kModNoRepeat has no X bit
// and is handled when events arrive.
std::uint16_t xModifiersFor(std::uint32_t modifiers) {
    std::uint16_t x = 0;
    if (modifiers & kModShift) x |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kModControl) x |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModAlt) x |= XCB_MOD_MASK_1;
    if (modifiers & kModWin) x |= XCB_MOD_MASK_4;
    return x;
}

} // namespace

// Only the first screen's root is used. Without a connection or screen root_ stays 0, and
// registerHotkey then refuses everything.
X11GlobalHotkeys::X11GlobalHotkeys(xcb_connection_t* connection) : connection_(connection) {
    if (connection_ == nullptr) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (it.rem > 0) root_ = it.data->root;
}

// The connection may already be closed here (a process-wide instance outlives the application);
// its grabs end with the connection, and the tracker releases its own before that.
X11GlobalHotkeys::~X11GlobalHotkeys() = default;

// Xwayland announces itself through an extension of this name. The length sent is 8, without the
// closing zero. A failed query gives a null reply, which counts as not present and which free
// accepts.
bool X11GlobalHotkeys::serverIsXwayland(xcb_connection_t* connection) {
    if (connection == nullptr) return false;
    static constexpr char kName[] = "XWAYLAND";
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof kName - 1, kName), nullptr);
    const bool present = reply != nullptr && reply->present != 0;
    std::free(reply);
    return present;
}

// Letters map to the lowercase keysym, the one a key carries without Shift: 'C' is XK_a + 2, or
// XK_c. Function keys go by offset too, so 115 gives XK_F4. Punctuation codes follow the US
// layout.
std::uint32_t X11GlobalHotkeys::keysymForVirtualKey(std::uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 112 && vk <= 123) return XK_F1 + (vk - 112);
    switch (vk) {
    case 32:
        return XK_space;
    case 13:
        return XK_Return;
    case 9:
        return XK_Tab;
    case 8:
        return XK_BackSpace;
    case 46:
        return XK_Delete;
    case 45:
        return XK_Insert;
    case 36:
        return XK_Home;
    case 35:
        return XK_End;
    case 33:
        return XK_Prior;
    case 34:
        return XK_Next;
    case 38:
        return XK_Up;
    case 40:
        return XK_Down;
    case 37:
        return XK_Left;
    case 39:
        return XK_Right;
    case 192:
        return XK_grave;
    case 222:
        return XK_apostrophe;
    case 188:
        return XK_comma;
    case 189:
        return XK_minus;
    case 190:
        return XK_period;
    case 191:
        return XK_slash;
    case 186:
        return XK_semicolon;
    case 187:
        return XK_equal;
    case 219:
        return XK_bracketleft;
    case 220:
        return XK_backslash;
    case 221:
        return XK_bracketright;
    default:
        return 0;
    }
}

// Searches the server's current keyboard mapping, and the lowest matching keycode wins. 0 can
// stand for "not found" because X keycodes start at 8.
std::uint8_t X11GlobalHotkeys::keycodeFor(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const std::uint8_t first = setup->min_keycode;
    // Both ends are included: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr);
    if (reply == nullptr) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    std::uint8_t found = 0;
    for (int code = 0; code < count && found == 0; ++code) {
        // The table holds perCode keysyms for each keycode in a row. Only the first two columns,
        // plain and shifted, are looked at; with 7 per code, the shifted symbol of the third key
        // is syms[15].
        for (int column = 0; column < perCode && column < 2; ++column) {
            if (syms[code * perCode + column] == keysym) {
                found = static_cast<std::uint8_t>(first + code);
                break;
            }
        }
    }
    std::free(reply);
    return found;
}

// Must cover the same four lock states as registerHotkey. X ignores an ungrab for a combination
// this client does not hold, so this also cleans up a partly refused registration.
void X11GlobalHotkeys::ungrab(const Grab& grab) {
    if (connection_ == nullptr) return;
    for (std::uint16_t extra : kIgnoredStates)
        xcb_ungrab_key(connection_, grab.keycode, root_, static_cast<std::uint16_t>(grab.xModifiers | extra));
}

// An id already in use is refused, so changing a shortcut means unregistering it first. The grab
// is stored only when all four lock states were granted.
bool X11GlobalHotkeys::registerHotkey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) {
    if (connection_ == nullptr || root_ == 0 || grabs_.count(id) != 0) return false;
    const std::uint32_t keysym = keysymForVirtualKey(virtualKey);
    const std::uint8_t keycode = keysym == 0 ? 0 : keycodeFor(keysym);
    if (keycode == 0) return false; // this keyboard has no such key

    Grab grab;
    grab.keycode = keycode;
    grab.xModifiers = xModifiersFor(modifiers);
    grab.noRepeat = (modifiers & kModNoRepeat) != 0;
    bool refused = false;
    for (std::uint16_t extra : kIgnoredStates) {
        // Ctrl alone (4) is grabbed as 4, 6, 20 and 22. The checked form lets the error be
        // collected right here instead of turning up later among the events.
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(connection_, 1, root_, static_cast<std::uint16_t>(grab.xModifiers | extra),
                                 keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            refused = true; // BadAccess: another client holds it
            std::free(error);
        }
    }
    if (refused) {
        ungrab(grab);
        // The ungrabs are only queued until a flush, and nothing after this would send them.
        xcb_flush(connection_);
        return false;
    }
    xcb_flush(connection_);
    grabs_[id] = grab;
    return true;
}

// An unknown id is ignored. The flush frees the combination for other clients without waiting for
// later traffic.
void X11GlobalHotkeys::unregisterHotkey(int id) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    ungrab(it->second);
    xcb_flush(connection_);
    grabs_.erase(it);
}

std::optional<int> X11GlobalHotkeys::hotkeyIdFromNativeEvent(std::string_view eventType, void* message) {
    if (message == nullptr || eventType != "xcb_generic_event_t") return std::nullopt;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is cleared before the type is
    // compared.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return std::nullopt;
    // Press and release events share one layout, so this cast serves both.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const std::uint16_t state = key->state & kRelevantStates;
    for (auto& [id, grab] : grabs_) {
        if (grab.keycode != key->detail) continue;
        // Releases match by keycode alone, since the modifiers may be let go before the key. The
        // loop goes on because several hotkeys can share one key, and each needs its state
        // cleared.
        if (type == XCB_KEY_RELEASE) {
            grab.down = false;
            // A release at time 5000 followed by a press at 5000 is auto-repeat, though down was
            // cleared in between; a press at 5120 is a new one.
            grab.lastReleaseTime = key->time;
            continue;
        }
        if (state != grab.xModifiers) continue;
        // Auto-repeat sends press after press (or release and press with one time stamp).
        const bool repeat = grab.down || (grab.lastReleaseTime != 0 && grab.lastReleaseTime == key->time);
        grab.down = true;
        // Without kModNoRepeat, a held key reports its id again on each repeat.
        if (repeat && grab.noRepeat) return std::nullopt;
        return id;
    }
    return std::nullopt;
}

} // namespace tesk::platform::linux_impl
