#include "platform/Platform.h"

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace tesk::bridge::platform {
namespace {

DrainCallback g_onDrain = nullptr;
std::wstring g_className;

LRESULT CALLBACK bridgeWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return 1;
    }
    if (msg == kDrainMessage) {
        void* owner = reinterpret_cast<void*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (owner && g_onDrain) {
            g_onDrain(owner);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::wstring widen(const char* text) {
    std::wstring out;
    for (const char* p = text; p && *p; ++p)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}

} // namespace

void registerMessageWindowClass(const char* className, DrainCallback onDrain) {
    g_onDrain = onDrain;
    g_className = widen(className);
    WNDCLASSW wc{};
    wc.style = 0;
    wc.lpfnWndProc = bridgeWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    // The host executable's instance, not the plug-in's, so the class is found by name.
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = g_className.c_str();
    if (RegisterClassW(&wc) || GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    // A class of that name left by an earlier copy of the plug-in (one that ended without its
    // shut-down) points at that copy's window procedure, code that may no longer be loaded:
    // it is replaced. Should a window of it still exist, the class stays and is reused.
    if (UnregisterClassW(wc.lpszClassName, wc.hInstance)) RegisterClassW(&wc);
}

WindowHandle createMessageWindow(const char* className, const char* title, void* owner) {
    const std::wstring name = widen(className);
    const std::wstring caption = widen(title);
    HWND hwnd = CreateWindowExW(0, name.c_str(), caption.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), owner);
    return hwnd;
}

bool postDrainMessage(WindowHandle window) {
    return window && PostMessageW(static_cast<HWND>(window), kDrainMessage, 0, 0) != 0;
}

void destroyMessageWindow(WindowHandle window) {
    if (!window) return;
    DestroyWindow(static_cast<HWND>(window));
    // Windows does not unregister a DLL's classes when it is unloaded: the class goes with its
    // one window, so a later load of the plug-in (at another address) registers its own
    // window procedure instead of finding this one.
    if (!g_className.empty()) UnregisterClassW(g_className.c_str(), GetModuleHandleW(nullptr));
}

void focusWindow(WindowHandle window) {
    if (window) SetFocus(static_cast<HWND>(window));
}

} // namespace tesk::bridge::platform
#endif
