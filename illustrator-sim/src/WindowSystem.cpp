/*
 * Keeps the tables of window classes and windows, creates and destroys windows, and carries posted
 * messages to their procedures. post queues a message in the application's loop and deliver later
 * hands it to the procedure, while setFocus sends its messages at once. Lookups are made under
 * mutex_, which is released before a procedure or hook is called, since those may call back in.
 * Creating and destroying are refused off the main thread; post has no such check.
 */
#include "tesk/sim/WindowSystem.h"

#include "tesk/sim/Application.h"

namespace tesk::sim {

namespace {
// Accepts creation and ignores everything else. The 1 matters, as an answer of 0 to WM_NCCREATE
// makes create drop the window.
intptr_t defaultProc(tesk_os_window, uint32_t message, uintptr_t, intptr_t) {
    return message == TESK_OS_WM_NCCREATE ? 1 : 0;
}
} // namespace

WindowSystem::WindowSystem(Application& app) : app_(app) {
    // The host's main window, standing for Illustrator's frame window.
    classes_["Illustrator"] = &defaultProc;
    // Entered into the table directly rather than through create, so it gets no creation messages.
    // destroy refuses this id.
    mainWindow_ = newId();
    windows_[mainWindow_] = makeWindow("Illustrator", "Adobe Illustrator", &defaultProc);
}

// The first registration of a name stands and a second one fails. Registering the name of a
// built-in control has no effect on createWindow, which checks the built-in classes first.
bool WindowSystem::registerClass(const std::string& name, tesk_os_window_proc proc) {
    std::lock_guard lock(mutex_);
    if (name.empty() || !proc || classes_.count(name)) return false;
    classes_[name] = proc;
    return true;
}

// Makes a window without parent, style or size, for registered classes only. The procedure is
// called directly, as a window this new has had no chance to be subclassed. Returns 0 on any
// failure.
std::uint64_t WindowSystem::create(const std::string& className, const std::string& title, void* param) {
    if (!app_.isMainThread()) {
        app_.log("ERROR: window created off the main thread");
        return 0;
    }
    if (app_.faults().failWindowCreation) return 0;
    tesk_os_window_proc proc = nullptr;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = classes_.find(className);
        if (it == classes_.end()) return 0;
        proc = it->second;
        id = newId();
        windows_[id] = makeWindow(className, title, proc);
    }
    // Points into the caller's strings, so it is valid only during the two creation messages.
    tesk_os_create_params cp{param, className.c_str(), title.c_str()};
    // The creation messages arrive before the window is handed back, as on Windows.
    if (proc(handle(id), TESK_OS_WM_NCCREATE, 0, reinterpret_cast<intptr_t>(&cp)) == 0) {
        std::lock_guard lock(mutex_);
        // A refused window is simply taken out of the table, without the destroy messages that
        // createWindow's refusal path sends.
        windows_.erase(id);
        return 0;
    }
    proc(handle(id), TESK_OS_WM_CREATE, 0, reinterpret_cast<intptr_t>(&cp));
    return id;
}

// Checks under the lock but calls destroyTree after releasing it, because that takes the lock
// itself and runs window procedures. The main window and unknown ids are refused.
bool WindowSystem::destroy(std::uint64_t window) {
    if (!app_.isMainThread()) {
        app_.log("ERROR: window destroyed off the main thread");
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end() || window == mainWindow_) return false;
    }
    destroyTree(window);
    if (focus_ == window) focus_ = 0;
    return true;
}

// Returns the previous value. 0 is ambiguous: it can be the old value or mean that the window does
// not exist.
std::intptr_t WindowSystem::setUserData(std::uint64_t window, std::intptr_t value) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return 0;
    std::intptr_t old = it->second.userData;
    it->second.userData = value;
    return old;
}

std::intptr_t WindowSystem::userData(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.userData;
}

// Returns true once the message is queued, not when it has been handled. A post to an unknown
// window or under the simulated fault is refused and counted in postsRefused_.
bool WindowSystem::post(std::uint64_t window, std::uint32_t message, std::uintptr_t wparam,
                        std::intptr_t lparam) {
    {
        std::lock_guard lock(mutex_);
        if (!windows_.count(window) || app_.faults().refusePosts) {
            ++postsRefused_;
            return false;
        }
        // Queued under the window lock, so a concurrent destroy either sees it or refuses it.
        app_.loop().postWindowMessage({window, message, wparam, lparam});
    }
    return true;
}

// Returns the window that had the focus before, or 0. focus_ is changed before any message goes
// out, so a handler that asks for the focus already sees the new window. The call counter rises
// even when the window is unknown.
std::uint64_t WindowSystem::setFocus(std::uint64_t window) {
    std::uint64_t old = 0;
    {
        std::lock_guard lock(mutex_);
        app_.mutableCounters().focusCalls++;
        if (!windows_.count(window)) return 0;
        old = focus_;
        focus_ = window;
    }
    // As on Windows, the window losing the focus hears of it first (an edit then tells its
    // parent with EN_KILLFOCUS).
    if (old != window && app_.isMainThread()) {
        // The old window may be gone by now, so it is checked again before it is told.
        if (old && exists(old)) send(old, 0x0008, static_cast<std::uintptr_t>(window), 0);
        send(window, 0x0007, static_cast<std::uintptr_t>(old), 0);
    }
    return old;
}

void WindowSystem::deliver(const MainLoop::WindowMessage& m) {
    tesk_os_window_proc proc = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(m.window);
        if (it == windows_.end()) return; // destroyed meanwhile: the message is dropped
        proc = it->second.proc;
        ++delivered_;
    }
    // Taking the message from the queue is what the retrieval hooks watch, as GetMessage does.
    tesk_os_msg msg{handle(m.window), m.message, m.wparam, m.lparam};
    tesk_os_hook_proc hook = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Only the front hook is called, and it is copied out so that the lock is free while it
        // runs.
        if (!hooks_.empty()) hook = hooks_.front().second;
    }
    if (hook) hook(0, TESK_OS_PM_REMOVE, reinterpret_cast<std::intptr_t>(&msg));
    // Message and parameters are read back from msg, so a hook that rewrites them changes what the
    // procedure gets. The target stays the window the message was queued for.
    proc(handle(m.window), msg.message, msg.wparam, msg.lparam);
}

std::uint64_t WindowSystem::focused() const {
    std::lock_guard lock(mutex_);
    return focus_;
}

bool WindowSystem::exists(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    return windows_.count(window) > 0;
}

std::string WindowSystem::titleOf(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? std::string() : it->second.title;
}

std::size_t WindowSystem::windowCount() const {
    std::lock_guard lock(mutex_);
    return windows_.size();
}

} // namespace tesk::sim

// ---- The C functions the plug-in binds to -----------------------------------------------------------

using tesk::sim::Application;
using tesk::sim::WindowSystem;

extern "C" {

__attribute__((visibility("default"))) int tesk_os_register_window_class(const char* class_name,
                                                                         tesk_os_window_proc proc) {
    Application* a = Application::current();
    if (!a || !class_name) return 0;
    return a->windows().registerClass(class_name, proc) ? 1 : 0;
}

// A null class name fails, while a null title becomes an empty one.
__attribute__((visibility("default"))) tesk_os_window tesk_os_create_message_window(const char* class_name,
                                                                                    const char* title,
                                                                                    void* create_param) {
    Application* a = Application::current();
    if (!a || !class_name) return nullptr;
    return WindowSystem::handle(a->windows().create(class_name, title ? title : "", create_param));
}

__attribute__((visibility("default"))) int tesk_os_destroy_window(tesk_os_window window) {
    Application* a = Application::current();
    if (!a) return 0;
    return a->windows().destroy(WindowSystem::idOf(window)) ? 1 : 0;
}

__attribute__((visibility("default"))) intptr_t tesk_os_set_window_user_data(tesk_os_window window,
                                                                             intptr_t value) {
    Application* a = Application::current();
    return a ? a->windows().setUserData(WindowSystem::idOf(window), value) : 0;
}

__attribute__((visibility("default"))) intptr_t tesk_os_get_window_user_data(tesk_os_window window) {
    Application* a = Application::current();
    return a ? a->windows().userData(WindowSystem::idOf(window)) : 0;
}

__attribute__((visibility("default"))) intptr_t tesk_os_default_window_proc(tesk_os_window, uint32_t message,
                                                                            uintptr_t, intptr_t) {
    return message == TESK_OS_WM_NCCREATE ? 1 : 0;
}

// 1 means the message was queued; the procedure runs only when the loop delivers it.
__attribute__((visibility("default"))) int tesk_os_post_message(tesk_os_window window, uint32_t message,
                                                                uintptr_t wparam, intptr_t lparam) {
    Application* a = Application::current();
    if (!a) return 0;
    return a->windows().post(WindowSystem::idOf(window), message, wparam, lparam) ? 1 : 0;
}

// A null window is refused, so the focus cannot be cleared through this call.
__attribute__((visibility("default"))) tesk_os_window tesk_os_set_focus(tesk_os_window window) {
    Application* a = Application::current();
    if (!a || !window) return nullptr;
    return WindowSystem::handle(a->windows().setFocus(WindowSystem::idOf(window)));
}

// Also answers 0 when there is no current Application.
__attribute__((visibility("default"))) int tesk_os_is_main_thread(void) {
    Application* a = Application::current();
    return a && a->isMainThread() ? 1 : 0;
}

__attribute__((visibility("default"))) uint64_t tesk_os_tick_count_ms(void) {
    Application* a = Application::current();
    return a ? a->loop().nowMs() : 0;
}

} // extern "C"
