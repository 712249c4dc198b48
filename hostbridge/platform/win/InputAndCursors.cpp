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
    // The IDC_ numbers, taken as wide resource ids whatever the build's character set.
    WORD id = 32515; // IDC_CROSS
    switch (cursor) {
    case SystemCursor::Arrow:
        id = 32512;
        break; // IDC_ARROW
    case SystemCursor::Hand:
        id = 32649;
        break; // IDC_HAND
    case SystemCursor::IBeam:
        id = 32513;
        break; // IDC_IBEAM
    case SystemCursor::Wait:
        id = 32514;
        break; // IDC_WAIT
    case SystemCursor::SizeAll:
        id = 32646;
        break; // IDC_SIZEALL
    case SystemCursor::SizeNS:
        id = 32645;
        break; // IDC_SIZENS
    case SystemCursor::SizeWE:
        id = 32644;
        break; // IDC_SIZEWE
    case SystemCursor::SizeNESW:
        id = 32643;
        break; // IDC_SIZENESW
    case SystemCursor::SizeNWSE:
        id = 32642;
        break; // IDC_SIZENWSE
    case SystemCursor::No:
        id = 32648;
        break; // IDC_NO
    case SystemCursor::Cross:
        id = 32515;
        break; // IDC_CROSS
    }
    return LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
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
