#pragma once
// The simulated window system behind <tesk/os/message_window.h>: window classes, message-only
// windows bound to the main thread, user data, posted messages (through the main loop) and the
// keyboard focus. The host's own main window is one of its windows.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tesk/os/message_window.h"
#include "tesk/os/widgets.h"
#include "tesk/sim/MainLoop.h"

namespace tesk::sim {

class Application;

class WindowSystem {
public:
    explicit WindowSystem(Application& app);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    bool registerClass(const std::string& name, tesk_os_window_proc proc);
    std::uint64_t create(const std::string& className, const std::string& title, void* createParam);
    bool destroy(std::uint64_t window);
    std::intptr_t setUserData(std::uint64_t window, std::intptr_t value);
    std::intptr_t userData(std::uint64_t window) const;
    // Any thread.
    bool post(std::uint64_t window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
    std::uint64_t setFocus(std::uint64_t window);

    // Main loop delivery of one posted message.
    void deliver(const MainLoop::WindowMessage& m);

    std::uint64_t mainWindow() const { return mainWindow_; }
    std::uint64_t focused() const;
    bool exists(std::uint64_t window) const;
    std::string titleOf(std::uint64_t window) const;
    std::size_t windowCount() const;
    int postsRefused() const { return postsRefused_; }
    int messagesDelivered() const { return delivered_; }

    // ---- Message-retrieval hooks and the keyboard -------------------------------------------
    std::uint64_t addHook(tesk_os_hook_proc proc);
    bool removeHook(std::uint64_t hook);
    std::intptr_t callNextHook(std::uint64_t hook, int code, std::uintptr_t wparam, std::intptr_t lparam);
    std::size_t hookCount() const;
    // The user presses a key: TESK_OS_WM_KEYDOWN posted to the focused window (else the main
    // window), seen by the hooks when the loop takes it from the queue.
    void userKeyDown(std::uint32_t virtualKey);

    // ---- Cursors ------------------------------------------------------------------------------
    struct Cursor {
        std::uint32_t systemId = 0; // IDC number of a system cursor, 0 for a created one
        int width = 0, height = 0, hotX = 0, hotY = 0;
        std::vector<std::uint32_t> pixels; // 0xAARRGGBB, top-down
    };
    std::uint64_t loadSystemCursor(std::uint32_t idc);
    std::uint64_t createCursor(int width, int height, int hotX, int hotY, const std::uint32_t* pixels);
    std::uint64_t setCursor(std::uint64_t cursor);
    bool destroyCursor(std::uint64_t cursor);
    // The current cursor (0 before any was set) and its description (null when unknown).
    std::uint64_t currentCursor() const;
    const Cursor* cursor(std::uint64_t id) const;
    int cursorsCreated() const { return cursorsCreated_; }
    int liveCreatedCursors() const;
    int setCursorCalls() const { return setCursorCalls_; }

    // ---- Child windows and standard controls (Widgets.cpp) -------------------------------------
    std::uint64_t createWindow(const std::string& className, const std::u16string& text, std::uint32_t style,
                               int x, int y, int w, int h, std::uint64_t parent, std::intptr_t controlId,
                               void* param);
    bool moveWindow(std::uint64_t window, int x, int y, int w, int h);
    bool showWindow(std::uint64_t window, bool visible);
    bool enableWindow(std::uint64_t window, bool enabled);
    std::intptr_t send(std::uint64_t window, std::uint32_t message, std::uintptr_t wparam,
                       std::intptr_t lparam);
    std::intptr_t defSubclass(std::uint64_t window, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam);
    bool setSubclass(std::uint64_t window, tesk_os_subclass_proc proc, std::uintptr_t id, std::uintptr_t ref);
    bool removeSubclass(std::uint64_t window, tesk_os_subclass_proc proc, std::uintptr_t id);
    bool setText(std::uint64_t window, const std::u16string& text);
    std::u16string text(std::uint64_t window) const;
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // In the parent's client coordinates; screen coordinates add up the parents.
    Rect rect(std::uint64_t window) const;
    Rect screenRect(std::uint64_t window) const;
    std::intptr_t controlId(std::uint64_t window) const;
    std::string className(std::uint64_t window) const;
    std::uint64_t parentOf(std::uint64_t window) const;
    std::vector<std::uint64_t> childrenOf(std::uint64_t window) const;
    bool visible(std::uint64_t window) const; // itself and every parent
    bool enabled(std::uint64_t window) const;
    std::uint32_t style(std::uint64_t window) const;
    int dpi(std::uint64_t window) const; // of its top-level window
    void setDpi(std::uint64_t topLevel, int dpi);
    std::vector<std::u16string> comboEntries(std::uint64_t window) const;
    int comboSelection(std::uint64_t window) const;
    // The tooltip text registered for a window by any tooltip control (empty when none).
    std::u16string tooltipOf(std::uint64_t window) const;

    // The user, on native widgets: a click (focus moves to the window first), typed text
    // (WM_CHAR per UTF-16 unit), a key, the wheel, a choice in a drop-down list.
    bool click(std::uint64_t window);
    bool type(std::uint64_t window, const std::u16string& text);
    bool key(std::uint64_t window, std::uint32_t virtualKey);
    bool wheel(std::uint64_t window, int delta);
    bool chooseComboEntry(std::uint64_t window, int index);

    // Popup menus: the test's chooser answers with a command (0 dismisses); the last menu shown.
    struct PopupMenu {
        std::vector<std::pair<std::uint32_t, std::u16string>> entries;
        int x = 0, y = 0;
        bool rightAligned = false;
        std::uint64_t owner = 0;
    };
    std::function<std::uint32_t(const PopupMenu&)> popupChooser;
    std::optional<PopupMenu> lastPopup;
    std::uint32_t trackPopup(PopupMenu menu);

    // ---- Painting and the pointer (Painting.cpp) ---------------------------------------------
    // InvalidateRect: a rectangle of the window's client area (all of it when null) is painted
    // at the next paint. Moving, showing, hiding, enabling, retexting and destroying windows
    // invalidate what they change, as user32 does.
    void invalidate(std::uint64_t window, const tesk_os_rect* rect, bool erase);
    // Paints what is invalid in every top-level window, as Windows does once the queue is
    // empty: the test's paint pump. Returns the number of windows painted.
    int paint();
    // What a window shows (after painting what is pending): pixels 0x00RRGGBB, row by row.
    struct Image {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        std::uint32_t at(int x, int y) const {
            return x >= 0 && y >= 0 && x < width && y < height
                       ? pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)]
                       : 0xFF000000u;
        }
    };
    Image capture(std::uint64_t window);
    // The same as a PNG file, for a person to look at.
    bool savePng(std::uint64_t window, const std::string& path);
    // The pointer: at a client point of a window (WM_MOUSEMOVE to the enabled window under it,
    // WM_MOUSELEAVE to one that tracked its leaving), or away from every window.
    void pointAt(std::uint64_t window, int x, int y);
    void pointAtCentre(std::uint64_t window);
    void pointAway();
    std::pair<int, int> cursorPos() const { return cursor_; }
    // The left button pressed and released over a window (a button shows itself pressed
    // between the two; the release over it clicks).
    bool press(std::uint64_t window);
    bool release(std::uint64_t window);
    int paintsOf(std::uint64_t window) const; // how often the window was painted
    bool trackMouseLeave(std::uint64_t window);

    static tesk_os_window handle(std::uint64_t id) {
        return reinterpret_cast<tesk_os_window>(static_cast<std::uintptr_t>(id));
    }
    static std::uint64_t idOf(tesk_os_window w) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(w));
    }

private:
    struct Window {
        std::string className;
        std::string title;
        tesk_os_window_proc proc = nullptr;
        std::intptr_t userData = 0;
        // Child windows and controls.
        std::uint64_t parent = 0;
        std::vector<std::uint64_t> children;
        std::uint32_t style = 0;
        Rect rect;
        bool visible = true, enabled = true;
        std::intptr_t controlId = 0;
        std::u16string text;
        struct Subclass {
            tesk_os_subclass_proc proc;
            std::uintptr_t id, ref;
        };
        std::vector<Subclass> subclasses; // newest first
        std::vector<std::u16string> comboEntries;
        int comboSelection = -1;
        int dpi = 96;
        std::map<std::uint64_t, std::u16string> tools; // tooltip control: window -> text
        tesk_os_gdi_object* font = nullptr;            // WM_SETFONT (the plug-in's object)
        bool pressed = false;                          // a button under the pressed left button
        bool tracksLeave = false;                      // TrackMouseEvent(TME_LEAVE)
        int paints = 0;
    };
    // The image of a top-level window and what of it is to be painted (its own coordinates).
    struct Surface {
        void* image = nullptr;   // cairo_surface_t*
        void* invalid = nullptr; // cairo_region_t*
        int width = 0, height = 0;
    };
    std::map<std::uint64_t, Surface> surfaces_; // main thread only
    std::pair<int, int> cursor_{-100000, -100000};
    std::uint64_t underPointer_ = 0;
    std::uint64_t topLevelOf(std::uint64_t window) const;
    Rect rectInTopLevel(std::uint64_t window) const;
    Surface& surfaceOf(std::uint64_t topLevel);
    void invalidateInParent(std::uint64_t window);
    void paintTree(std::uint64_t window, void* cairo, void* region, int ox, int oy);
    void paintControl(std::uint64_t window, void* dc, int w, int h);
    std::uint64_t windowAt(std::uint64_t topLevel, int x, int y) const;
    void movePointerTo(std::uint64_t under);
    // A drop-down list reaches down over its list; closed, only its field shows.
    int comboFieldHeight(std::uint64_t window) const;
    void releaseSurfaces();
    static Window makeWindow(std::string className, std::string title, tesk_os_window_proc proc) {
        Window w;
        w.className = std::move(className);
        w.title = std::move(title);
        w.proc = proc;
        return w;
    }
    std::intptr_t dispatch(std::uint64_t window, std::size_t from, std::uint32_t message,
                           std::uintptr_t wparam, std::intptr_t lparam);
    std::intptr_t builtinProc(std::uint64_t window, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam);
    void destroyTree(std::uint64_t window);
    std::vector<std::size_t> subclassDepth_; // DefSubclassProc's position, per nested dispatch
    Application& app_;
    mutable std::mutex mutex_;
    std::map<std::string, tesk_os_window_proc> classes_;
    std::map<std::uint64_t, Window> windows_;
    std::uint64_t mainWindow_ = 0;
    std::uint64_t focus_ = 0;
    int postsRefused_ = 0;
    int delivered_ = 0;
    std::vector<std::pair<std::uint64_t, tesk_os_hook_proc>> hooks_; // newest first
    std::map<std::uint64_t, Cursor> cursors_;
    std::map<std::uint32_t, std::uint64_t> systemCursors_;
    std::uint64_t currentCursor_ = 0;
    int cursorsCreated_ = 0;
    int setCursorCalls_ = 0;
};

} // namespace tesk::sim
