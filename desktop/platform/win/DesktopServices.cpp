// The tracker's window system and the global hotkey on Windows: an out-of-context WinEvent hook
// for foreground changes, window queries, DWM attributes and RegisterHotKey without a window.

#include "platform/GlobalHotkeys.h"
#include "platform/WindowSystem.h"

#ifdef _WIN32
#include "platform/win/WideText.h"

#include <dwmapi.h>
#include <windows.h>

#include <cstring>

namespace tesk::platform {

namespace {

// WindowId carries the handle's bits as an integer; going through uintptr_t keeps the conversion
// explicit in both directions.
HWND toHwnd(WindowId id) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
}
WindowId toId(HWND hwnd) {
    return static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(hwnd));
}

// Windows passes no user data to a WinEvent callback, so the static current_ leads from the
// callback back to the object. Only the instance that last called watchForeground receives events.
class WinWindowSystem final : public WindowSystem {
public:
    bool watchForeground(std::function<void(WindowId)> onForeground) override {
        // Removes an earlier hook first; otherwise its handle would be lost and it would go on
        // reporting.
        stopWatchingForeground();
        callback_ = std::move(onForeground);
        current_ = this;
        // Out-of-context events are delivered through the message loop of the thread that sets the
        // hook, so that thread must pump messages. Changes to this process's own windows are
        // skipped.
        hook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, &winEventCallback,
                                0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
        if (hook_ == nullptr) {
            callback_ = nullptr;
            return false;
        }
        return true;
    }

    void stopWatchingForeground() override {
        if (hook_ != nullptr) UnhookWinEvent(hook_);
        hook_ = nullptr;
        // current_ keeps pointing here, so the emptied callback_ is what makes winEventCallback
        // ignore an event after the stop.
        callback_ = nullptr;
    }

    // Climbs parents and owners, so a dialog resolves to the main window that owns it. If Windows
    // gives no answer, the window passed in is returned unchanged.
    WindowId rootOwner(WindowId window) override {
        HWND root = GetAncestor(toHwnd(window), GA_ROOTOWNER);
        return root != nullptr ? toId(root) : window;
    }

    std::optional<WindowRect> windowRect(WindowId window) override {
        RECT r{};
        if (!GetWindowRect(toHwnd(window), &r)) return std::nullopt;
        return WindowRect{r.left, r.top, r.right, r.bottom};
    }

    bool isWindow(WindowId window) override { return IsWindow(toHwnd(window)) != 0; }
    bool isMinimized(WindowId window) override { return IsIconic(toHwnd(window)) != 0; }

    // Goes from window to process id to image path. A vanished window leaves pid at 0, and that, a
    // process that cannot be opened or a failed query gives an empty string.
    std::string processImagePath(WindowId window) override {
        DWORD pid = 0;
        GetWindowThreadProcessId(toHwnd(window), &pid);
        if (pid == 0) return {};
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (process == nullptr) return {};
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
        CloseHandle(process);
        if (!ok) return {};
        // On success size holds the number of characters written, without the null.
        return win_impl::narrow(path, static_cast<int>(size));
    }

    bool bringToForeground(WindowId window) override { return SetForegroundWindow(toHwnd(window)) != 0; }

    void requestRoundedCorners(WindowId window) override {
        HWND hwnd = toHwnd(window);
        // Attribute 33 = window corner preference, value 2 = round; attribute 20 = immersive dark
        // mode, turned off. Older systems reject both and keep square corners.
        const DWORD corner = 2;
        // The results are ignored because the look is optional and a refusal changes nothing else.
        DwmSetWindowAttribute(hwnd, 33, &corner, sizeof corner);
        const BOOL dark = FALSE;
        DwmSetWindowAttribute(hwnd, 20, &dark, sizeof dark);
    }

private:
    static void CALLBACK winEventCallback(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG, DWORD,
                                          DWORD) {
        // Only events about the window itself pass; the hook can also report its child objects.
        if (current_ == nullptr || hwnd == nullptr || idObject != OBJID_WINDOW) return;
        if (event == EVENT_SYSTEM_FOREGROUND && current_->callback_) current_->callback_(toId(hwnd));
    }

    static inline WinWindowSystem* current_ = nullptr;
    HWINEVENTHOOK hook_ = nullptr;
    std::function<void(WindowId)> callback_;
};

// Hotkeys belong to the thread that registers them, so registering, unregistering and reading the
// messages must happen on the same thread.
class WinGlobalHotkeys final : public GlobalHotkeys {
public:
    // Returns false when the combination is already taken, for instance by another program.
    bool registerHotkey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override {
        // No window: the press arrives as a WM_HOTKEY thread message on the GUI thread.
        return RegisterHotKey(nullptr, id, modifiers, virtualKey) != 0;
    }
    void unregisterHotkey(int id) override { UnregisterHotKey(nullptr, id); }

    std::optional<int> hotkeyIdFromNativeEvent(std::string_view eventType, void* message) override {
        if (message == nullptr) return std::nullopt;
        // These are the names Qt gives its native Windows events; only with them is message known
        // to point to a MSG.
        if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG") return std::nullopt;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_HOTKEY) return std::nullopt;
        // For WM_HOTKEY, wParam is the id given to registerHotkey.
        return static_cast<int>(msg->wParam);
    }

    void setPressListener(std::function<void(int)>) override {} // presses come as native events
};

} // namespace

// One instance for the whole program, built on first use, which suits the single current_ pointer.
WindowSystem& systemWindowSystem() {
    static WinWindowSystem system;
    return system;
}

GlobalHotkeys& systemGlobalHotkeys() {
    static WinGlobalHotkeys hotkeys;
    return hotkeys;
}

} // namespace tesk::platform
#endif
