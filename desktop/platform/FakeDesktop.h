#pragma once
// A small in-process window system: windows with an owning process, an executable, an owner,
// a rectangle and a minimised state, a foreground window, and a keyboard whose global hotkeys
// can be registered, taken by "other programs" and pressed (tests select it explicitly; the
// program's own hotkeys are never this keyboard). On Linux it is the window system
// the tracker runs on (no foreign program's windows exist there, so no host is ever seen unless
// someone drives it); tests drive it to play the designer switching between programs.
// Everything happens on the calling thread, synchronously.

#include "platform/GlobalHotkeys.h"
#include "platform/WindowSystem.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tesk::platform {

class FakeDesktop : public WindowSystem, public GlobalHotkeys {
public:
    struct WindowSpec {
        int processId = 0;
        std::string imagePath; // "" = the process's image cannot be read
        WindowId owner = 0;    // 0 = top-level without owner
        WindowRect rect{};
        bool minimized = false;
        bool rectReadable = true;
    };

    FakeDesktop();

    // --- driving the desktop ---
    WindowId createWindow(const WindowSpec& spec);
    void closeWindow(WindowId window);
    void moveWindow(WindowId window, const WindowRect& rect);
    void setMinimized(WindowId window, bool minimized);
    // The window comes to the foreground, as when the designer clicks it; the foreground watcher
    // hears of it unless it belongs to this process.
    void activate(WindowId window);
    WindowId foreground() const { return foreground_; }
    // The process id treated as "this program" (none until set); its windows are never reported.
    void setOwnProcessId(int pid) { ownPid_ = pid; }
    int ownProcessId() const { return ownPid_; }
    // Lets the foreground hook fail, as a locked-down system would.
    void refuseForegroundWatch(bool refuse) { refuseWatch_ = refuse; }
    bool isWatched() const { return static_cast<bool>(watcher_); }

    // What the program asked for.
    const std::vector<WindowId>& foregroundRequests() const { return foregroundRequests_; }
    const std::vector<WindowId>& roundedCornerRequests() const { return roundedCornerRequests_; }
    // Every window the program asked about through isWindow / isMinimized, in order.
    const std::vector<WindowId>& stateQueries() const { return stateQueries_; }

    // --- the keyboard ---
    // Another program holds this combination (modifiers without the no-repeat flag).
    void occupy(std::uint32_t modifiers, std::uint32_t virtualKey);
    void release(std::uint32_t modifiers, std::uint32_t virtualKey);
    // The designer presses a combination; delivers the press of the hotkey registered for it, if
    // any. Returns whether a registered hotkey received it.
    bool press(std::uint32_t modifiers, std::uint32_t virtualKey);
    struct Registration {
        std::uint32_t modifiers = 0; // as registered, no-repeat flag included
        std::uint32_t virtualKey = 0;
    };
    std::optional<Registration> registration(int id) const;
    int registerCalls() const { return registerCalls_; }
    int unregisterCalls() const { return unregisterCalls_; }

    // --- WindowSystem ---
    bool watchForeground(std::function<void(WindowId)> onForeground) override;
    void stopWatchingForeground() override;
    WindowId rootOwner(WindowId window) override;
    std::optional<WindowRect> windowRect(WindowId window) override;
    bool isWindow(WindowId window) override;
    bool isMinimized(WindowId window) override;
    std::string processImagePath(WindowId window) override;
    bool bringToForeground(WindowId window) override;
    void requestRoundedCorners(WindowId window) override;

    // --- GlobalHotkeys ---
    bool registerHotkey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override;
    void unregisterHotkey(int id) override;
    std::optional<int> hotkeyIdFromNativeEvent(std::string_view eventType, void* message) override;
    void setPressListener(std::function<void(int id)> onPress) override;

private:
    static std::uint32_t plain(std::uint32_t modifiers) { return modifiers & 0xF; }

    std::map<WindowId, WindowSpec> windows_;
    WindowId nextId_ = 0x10010;
    WindowId foreground_ = 0;
    int ownPid_ = -1;
    bool refuseWatch_ = false;
    std::function<void(WindowId)> watcher_;
    std::vector<WindowId> foregroundRequests_;
    std::vector<WindowId> roundedCornerRequests_;
    std::vector<WindowId> stateQueries_;

    std::set<std::pair<std::uint32_t, std::uint32_t>> occupied_;
    std::map<int, Registration> registrations_;
    std::function<void(int)> pressListener_;
    int registerCalls_ = 0;
    int unregisterCalls_ = 0;
};

// The process-wide fake behind systemWindowSystem() on platforms without a native window
// watch. Its keyboard is never the system's hotkeys: only tests that construct a tracker on a
// FakeDesktop press keys on it.
FakeDesktop& processFakeDesktop();

} // namespace tesk::platform
