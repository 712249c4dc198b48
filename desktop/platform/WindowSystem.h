#pragma once
// What the host window tracker needs of the desktop's window system: which top-level window of
// which program comes to the foreground, its owner, its rectangle, and a way to hand the
// foreground back. Window ids are the system's native ids (HWND on Windows).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tesk::platform {

using WindowId = std::uint64_t;

// Edges in screen pixels, right and bottom exclusive (as the system reports them).
struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const WindowRect&) const = default;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Reports every window of another process that comes to the foreground; windows of this
    // process are never reported. Called on the GUI thread. False when the system refused, in
    // which case nothing is ever reported. Only one watcher at a time.
    virtual bool watchForeground(std::function<void(WindowId)> onForeground) = 0;
    virtual void stopWatchingForeground() = 0;

    // The top of the owner chain (dialogs and panels lead to their program's main window); the
    // window itself when it has no owner.
    virtual WindowId rootOwner(WindowId window) = 0;
    // Nothing when the rectangle cannot be read.
    virtual std::optional<WindowRect> windowRect(WindowId window) = 0;
    virtual bool isWindow(WindowId window) = 0;
    virtual bool isMinimized(WindowId window) = 0;
    // Full path of the executable of the window's process, UTF-8; empty when it cannot be read.
    virtual std::string processImagePath(WindowId window) = 0;
    // Asks for the window to become the foreground window; false when the system refused.
    virtual bool bringToForeground(WindowId window) = 0;
    // Rounded corners and the light frame for one of our own windows; systems without them
    // simply keep square corners.
    virtual void requestRoundedCorners(WindowId window) = 0;
};

// The window system of this platform (one per process).
WindowSystem& systemWindowSystem();

} // namespace tesk::platform
