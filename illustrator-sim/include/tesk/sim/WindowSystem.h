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
    };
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
