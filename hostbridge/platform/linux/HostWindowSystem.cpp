#include "platform/Platform.h"

#include <tesk/os/message_window.h>

// The simulated host exports the window-system calls; the plug-in leaves them undefined and
// they are bound when the host loads it, just as Windows binds user32 for the real plug-in.

namespace tesk::bridge::platform {
namespace {

DrainCallback g_onDrain = nullptr;

intptr_t bridgeWndProc(tesk_os_window window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == TESK_OS_WM_NCCREATE) {
        const auto* params = reinterpret_cast<const tesk_os_create_params*>(lparam);
        tesk_os_set_window_user_data(window,
                                     reinterpret_cast<intptr_t>(params ? params->create_param : nullptr));
        return 1;
    }
    if (message == kDrainMessage) {
        void* owner = reinterpret_cast<void*>(tesk_os_get_window_user_data(window));
        if (owner && g_onDrain) {
            g_onDrain(owner);
            return 0;
        }
    }
    return tesk_os_default_window_proc(window, message, wparam, lparam);
}

} // namespace

void registerMessageWindowClass(const char* className, DrainCallback onDrain) {
    g_onDrain = onDrain;
    tesk_os_register_window_class(className, &bridgeWndProc);
}

WindowHandle createMessageWindow(const char* className, const char* title, void* owner) {
    return tesk_os_create_message_window(className, title, owner);
}

bool postDrainMessage(WindowHandle window) {
    return window && tesk_os_post_message(static_cast<tesk_os_window>(window), kDrainMessage, 0, 0) != 0;
}

void destroyMessageWindow(WindowHandle window) {
    if (window) tesk_os_destroy_window(static_cast<tesk_os_window>(window));
}

void focusWindow(WindowHandle window) {
    if (window) tesk_os_set_focus(static_cast<tesk_os_window>(window));
}

// The host's clock, so that tests running the host on a virtual clock see consistent stamps.
std::uint64_t tickCountMs() {
    return tesk_os_tick_count_ms();
}

} // namespace tesk::bridge::platform
