#pragma once
// The simulated window system behind <tesk/os/message_window.h>: window classes, message-only
// windows bound to the main thread, user data, posted messages (through the main loop) and the
// keyboard focus. The host's own main window is one of its windows.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tesk/os/message_window.h"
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
    };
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
