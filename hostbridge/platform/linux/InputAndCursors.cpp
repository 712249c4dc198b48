/*
 * Watches for the Escape key through a message hook of the host and turns the portable cursor
 * names into the host's cursors. The watch lives in two variables: installEscapeWatch fills them,
 * escapeHookProc reads them for each message it is handed, and removeEscapeWatch clears them. The
 * cursor calls keep no state here.
 */
#include "platform/Platform.h"

#include <tesk/os/message_window.h>

// Keys, hooks and cursors come from the simulated host's window system, bound at load time as
// user32 is for the Windows build.

namespace tesk::bridge::platform {
namespace {

EscapeCallback g_onEscape = nullptr;
// Null while no watch is installed, so there is at most one watch at a time.
tesk_os_hook g_hook = nullptr;

// Escape counts only when its message is taken off the queue, so a peek that leaves it there does
// not report the key twice. The message is passed on in either case.
intptr_t escapeHookProc(int code, uintptr_t wparam, intptr_t lparam) {
    if (code >= 0 && wparam == TESK_OS_PM_REMOVE && lparam) {
        const auto* msg = reinterpret_cast<const tesk_os_msg*>(lparam);
        if (msg->message == TESK_OS_WM_KEYDOWN && msg->wparam == TESK_OS_VK_ESCAPE && g_onEscape)
            g_onEscape();
    }
    return tesk_os_call_next_hook(g_hook, code, wparam, lparam);
}

} // namespace

WindowHandle activeWindow() {
    // The simulated host has one top-level window: Illustrator's own.
    return nullptr;
}

// A second call returns the running hook and ignores its own callback.
HookHandle installEscapeWatch(EscapeCallback onEscape) {
    if (g_hook) return g_hook;
    g_onEscape = onEscape;
    // The callback is stored first, so the hook finds it from its first message on.
    g_hook = tesk_os_set_getmessage_hook(&escapeHookProc);
    return g_hook;
}

void removeEscapeWatch(HookHandle hook) {
    if (!hook) return;
    tesk_os_unhook(static_cast<tesk_os_hook>(hook));
    // Another handle is unhooked without forgetting the current watch.
    if (hook == g_hook) {
        g_hook = nullptr;
        g_onEscape = nullptr;
    }
}

CursorHandle loadSystemCursor(SystemCursor cursor) {
    // A value outside the enumeration falls through the switch and gets the cross.
    std::uint32_t idc = TESK_OS_IDC_CROSS;
    switch (cursor) {
    case SystemCursor::Arrow:
        idc = TESK_OS_IDC_ARROW;
        break;
    case SystemCursor::Hand:
        idc = TESK_OS_IDC_HAND;
        break;
    case SystemCursor::IBeam:
        idc = TESK_OS_IDC_IBEAM;
        break;
    case SystemCursor::Wait:
        idc = TESK_OS_IDC_WAIT;
        break;
    case SystemCursor::SizeAll:
        idc = TESK_OS_IDC_SIZEALL;
        break;
    case SystemCursor::SizeNS:
        idc = TESK_OS_IDC_SIZENS;
        break;
    case SystemCursor::SizeWE:
        idc = TESK_OS_IDC_SIZEWE;
        break;
    case SystemCursor::SizeNESW:
        idc = TESK_OS_IDC_SIZENESW;
        break;
    case SystemCursor::SizeNWSE:
        idc = TESK_OS_IDC_SIZENWSE;
        break;
    case SystemCursor::No:
        idc = TESK_OS_IDC_NO;
        break;
    case SystemCursor::Cross:
        idc = TESK_OS_IDC_CROSS;
        break;
    }
    return tesk_os_load_system_cursor(idc);
}

CursorHandle createCursor(int size, int hotX, int hotY, const std::uint32_t* pixels) {
    return tesk_os_create_cursor(size, size, hotX, hotY, pixels);
}

void setCursor(CursorHandle cursor) {
    tesk_os_set_cursor(static_cast<tesk_os_cursor>(cursor));
}

void destroyCursor(CursorHandle cursor) {
    if (cursor) tesk_os_destroy_cursor(static_cast<tesk_os_cursor>(cursor));
}

} // namespace tesk::bridge::platform
