#include "platform/Platform.h"

#ifdef _WIN32
#include <windows.h>

#include <cstring>

namespace tesk::bridge::platform {
namespace {

EscapeCallback g_onEscape = nullptr;
HHOOK g_hook = nullptr;

// Sees every message the thread takes from its queue; Esc is noted and passed on.
LRESULT CALLBACK escapeHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && wParam == PM_REMOVE && lParam) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && g_onEscape) g_onEscape();
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

} // namespace

WindowHandle activeWindow() {
    return GetActiveWindow();
}

HookHandle installEscapeWatch(EscapeCallback onEscape) {
    if (g_hook) return g_hook;
    g_onEscape = onEscape;
    g_hook = SetWindowsHookExW(WH_GETMESSAGE, &escapeHookProc, nullptr, GetCurrentThreadId());
    return g_hook;
}

void removeEscapeWatch(HookHandle hook) {
    if (!hook) return;
    UnhookWindowsHookEx(static_cast<HHOOK>(hook));
    if (hook == g_hook) {
        g_hook = nullptr;
        g_onEscape = nullptr;
    }
}

CursorHandle loadSystemCursor(SystemCursor cursor) {
    LPCWSTR id = IDC_CROSS;
    switch (cursor) {
    case SystemCursor::Arrow:
        id = IDC_ARROW;
        break;
    case SystemCursor::Hand:
        id = IDC_HAND;
        break;
    case SystemCursor::IBeam:
        id = IDC_IBEAM;
        break;
    case SystemCursor::Wait:
        id = IDC_WAIT;
        break;
    case SystemCursor::SizeAll:
        id = IDC_SIZEALL;
        break;
    case SystemCursor::SizeNS:
        id = IDC_SIZENS;
        break;
    case SystemCursor::SizeWE:
        id = IDC_SIZEWE;
        break;
    case SystemCursor::SizeNESW:
        id = IDC_SIZENESW;
        break;
    case SystemCursor::SizeNWSE:
        id = IDC_SIZENWSE;
        break;
    case SystemCursor::No:
        id = IDC_NO;
        break;
    case SystemCursor::Cross:
        id = IDC_CROSS;
        break;
    }
    return LoadCursorW(nullptr, id);
}

// A 32-bit top-down DIB section with straight alpha and a monochrome mask, made into a cursor;
// both bitmaps go at once, the cursor keeps its own copy.
CursorHandle createCursor(int size, int hotX, int hotY, const std::uint32_t* pixels) {
    if (size <= 0 || !pixels) return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = size;
    header.bV5Height = -size;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP color =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HCURSOR cursor = nullptr;
    if (color && mask && bits) {
        std::memcpy(bits, pixels, static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
        ICONINFO info{};
        info.fIcon = FALSE;
        info.xHotspot = static_cast<DWORD>(hotX);
        info.yHotspot = static_cast<DWORD>(hotY);
        info.hbmMask = mask;
        info.hbmColor = color;
        cursor = CreateIconIndirect(&info);
    }
    if (color) DeleteObject(color);
    if (mask) DeleteObject(mask);
    if (screen) ReleaseDC(nullptr, screen);
    return cursor;
}

void setCursor(CursorHandle cursor) {
    SetCursor(static_cast<HCURSOR>(cursor));
}

void destroyCursor(CursorHandle cursor) {
    if (cursor) DestroyIcon(static_cast<HICON>(cursor));
}

} // namespace tesk::bridge::platform
#endif
