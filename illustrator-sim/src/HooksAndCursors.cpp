// Message-retrieval hooks, the user's keys and cursors of the simulated window system.

#include <algorithm>

#include "tesk/sim/Application.h"
#include "tesk/sim/WindowSystem.h"

namespace tesk::sim {

// Returns 0 for a null procedure or a call off the main thread.
std::uint64_t WindowSystem::addHook(tesk_os_hook_proc proc) {
    if (!proc || !app_.isMainThread()) return 0;
    std::lock_guard lock(mutex_);
    const std::uint64_t id = newId();
    // The newest hook goes to the front, so moving along the list leads to older ones. After
    // installing A and then B the order is B, A.
    hooks_.insert(hooks_.begin(), {id, proc});
    return id;
}

// An unknown or already removed id gives false and leaves the chain alone.
bool WindowSystem::removeHook(std::uint64_t hook) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const auto& h) { return h.first == hook; });
    if (it == hooks_.end()) return false;
    hooks_.erase(it);
    return true;
}

// Runs the hook installed just before the given one. With the chain B, A, passing B calls A, while
// passing A returns 0 because nothing is older. An id no longer in the chain also returns 0.
std::intptr_t WindowSystem::callNextHook(std::uint64_t hook, int code, std::uintptr_t wparam,
                                         std::intptr_t lparam) {
    // The procedure is copied out under the lock and called after its release, so mutex_ is not
    // held while foreign code runs.
    tesk_os_hook_proc next = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const auto& h) { return h.first == hook; });
        if (it != hooks_.end() && ++it != hooks_.end()) next = it->second;
    }
    return next ? next(code, wparam, lparam) : 0;
}

std::size_t WindowSystem::hookCount() const {
    std::lock_guard lock(mutex_);
    return hooks_.size();
}

// The key is posted as a message, not handled here. If the focused window does not exist, the main
// window receives it.
void WindowSystem::userKeyDown(std::uint32_t virtualKey) {
    std::uint64_t target = focused();
    if (!exists(target)) target = mainWindow_;
    post(target, TESK_OS_WM_KEYDOWN, virtualKey, 0);
}

// Repeated loads of one system cursor return the same id; the cursor is registered on the first
// request. Identifiers outside the list give 0.
std::uint64_t WindowSystem::loadSystemCursor(std::uint32_t idc) {
    static const std::uint32_t kKnown[] = {TESK_OS_IDC_ARROW,  TESK_OS_IDC_IBEAM,    TESK_OS_IDC_WAIT,
                                           TESK_OS_IDC_CROSS,  TESK_OS_IDC_SIZENWSE, TESK_OS_IDC_SIZENESW,
                                           TESK_OS_IDC_SIZEWE, TESK_OS_IDC_SIZENS,   TESK_OS_IDC_SIZEALL,
                                           TESK_OS_IDC_NO,     TESK_OS_IDC_HAND};
    if (std::find(std::begin(kKnown), std::end(kKnown), idc) == std::end(kKnown)) return 0;
    std::lock_guard lock(mutex_);
    auto it = systemCursors_.find(idc);
    if (it != systemCursors_.end()) return it->second;
    const std::uint64_t id = newId();
    Cursor c;
    // A nonzero systemId marks the cursor as shared, which makes destroyCursor() refuse it and
    // keeps it out of liveCreatedCursors().
    c.systemId = idc;
    cursors_[id] = c;
    systemCursors_[idc] = id;
    return id;
}

std::uint64_t WindowSystem::createCursor(int width, int height, int hotX, int hotY,
                                         const std::uint32_t* pixels) {
    // Each side may be 1 to 256 pixels, which also keeps the pixel count at 65536 or below.
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !pixels) return 0;
    // The hot spot must lie inside the image: for a width of 32, hotX runs from 0 to 31.
    if (hotX < 0 || hotY < 0 || hotX >= width || hotY >= height) return 0;
    std::lock_guard lock(mutex_);
    Cursor c;
    c.width = width;
    c.height = height;
    c.hotX = hotX;
    c.hotY = hotY;
    // The pixels are copied, so the caller may release its buffer afterwards. It must hold width
    // times height values without row padding.
    c.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::uint64_t id = newId();
    cursors_[id] = std::move(c);
    // Counts creations over time; destroying a cursor does not lower it, unlike
    // liveCreatedCursors().
    ++cursorsCreated_;
    return id;
}

// Returns the previous cursor so that the caller can put it back. An unknown id leaves no current
// cursor, and the call is counted either way.
std::uint64_t WindowSystem::setCursor(std::uint64_t cursor) {
    std::lock_guard lock(mutex_);
    ++setCursorCalls_;
    const std::uint64_t old = currentCursor_;
    currentCursor_ = cursors_.count(cursor) ? cursor : 0;
    return old;
}

bool WindowSystem::destroyCursor(std::uint64_t cursor) {
    std::lock_guard lock(mutex_);
    auto it = cursors_.find(cursor);
    if (it == cursors_.end() || it->second.systemId != 0) return false;
    cursors_.erase(it);
    // Clearing the current cursor keeps it from naming an entry that has just been erased.
    if (currentCursor_ == cursor) currentCursor_ = 0;
    return true;
}

std::uint64_t WindowSystem::currentCursor() const {
    std::lock_guard lock(mutex_);
    return currentCursor_;
}

// The pointer leads into the stored cursor and is used after the lock is released, so it must not
// be kept past that cursor's destruction.
const WindowSystem::Cursor* WindowSystem::cursor(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = cursors_.find(id);
    return it == cursors_.end() ? nullptr : &it->second;
}

int WindowSystem::liveCreatedCursors() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(cursors_.begin(), cursors_.end(),
                                          [](const auto& c) { return c.second.systemId == 0; }));
}

} // namespace tesk::sim

using tesk::sim::Application;

namespace {
// A handle is an id in pointer form, not an address, and must not be dereferenced. Id 0 becomes
// the null handle, which is how failures reach C callers.
template <class H> H asHandle(std::uint64_t id) {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(id));
}
template <class H> std::uint64_t asId(H h) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h));
}
} // namespace

extern "C" {

// Like the other entry points below, this gives a null or zero result when there is no current
// application.
__attribute__((visibility("default"))) tesk_os_hook tesk_os_set_getmessage_hook(tesk_os_hook_proc proc) {
    Application* a = Application::current();
    return a ? asHandle<tesk_os_hook>(a->windows().addHook(proc)) : nullptr;
}

// The result is 1 only if the hook was still installed.
__attribute__((visibility("default"))) int tesk_os_unhook(tesk_os_hook hook) {
    Application* a = Application::current();
    return a && a->windows().removeHook(asId(hook)) ? 1 : 0;
}

__attribute__((visibility("default"))) intptr_t tesk_os_call_next_hook(tesk_os_hook hook, int code,
                                                                       uintptr_t wparam, intptr_t lparam) {
    Application* a = Application::current();
    return a ? a->windows().callNextHook(asId(hook), code, wparam, lparam) : 0;
}

__attribute__((visibility("default"))) tesk_os_cursor tesk_os_load_system_cursor(uint32_t idc) {
    Application* a = Application::current();
    return a ? asHandle<tesk_os_cursor>(a->windows().loadSystemCursor(idc)) : nullptr;
}

__attribute__((visibility("default"))) tesk_os_cursor tesk_os_create_cursor(int width, int height, int hot_x,
                                                                            int hot_y,
                                                                            const uint32_t* pixels) {
    Application* a = Application::current();
    return a ? asHandle<tesk_os_cursor>(a->windows().createCursor(width, height, hot_x, hot_y, pixels))
             : nullptr;
}

// A null handle becomes id 0 and leaves no current cursor. A null result can mean that none was
// set before or that there is no application.
__attribute__((visibility("default"))) tesk_os_cursor tesk_os_set_cursor(tesk_os_cursor cursor) {
    Application* a = Application::current();
    return a ? asHandle<tesk_os_cursor>(a->windows().setCursor(asId(cursor))) : nullptr;
}

// Gives 0 for a system cursor or an unknown handle, and the cursor table is then unchanged.
__attribute__((visibility("default"))) int tesk_os_destroy_cursor(tesk_os_cursor cursor) {
    Application* a = Application::current();
    return a && a->windows().destroyCursor(asId(cursor)) ? 1 : 0;
}

} // extern "C"
