#include "platform/Win32Ui.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The subset of user32, comctl32 and gdi32 that the widgets use, over the simulated host's
// window system. Texts cross to the host as UTF-16; fonts only measure (deterministically, so
// layouts are the same on every machine): a narrow character is 11/20 of the font's height
// wide, a CJK or other wide one the full height.

namespace {

std::u16string toHost(const wchar_t* text) {
    std::u16string out;
    if (!text) return out;
    for (; *text; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::wstring fromHost(const std::u16string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

struct Font {
    int height;
    int weight;
};
struct Dc {
    HWND window;
    Font* font;
};
struct Menu {
    std::vector<std::pair<UINT_PTR, std::u16string>> entries;
};

} // namespace

struct HMENU__ : Menu {};
struct HDC__ : Dc {};
struct HFONT__ : Font {};

namespace tesk::bridge::platform {

std::wstring utf8ToWide(const std::string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (!n || i + static_cast<std::size_t>(n) > text.size()) return {};
        std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((t >> 6) != 2) return {};
            c = (c << 6) | (t & 0x3F);
        }
        out.push_back(static_cast<wchar_t>(c));
        i += static_cast<std::size_t>(n);
    }
    return out;
}

std::string wideToUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

HINSTANCE pluginInstance() {
    return nullptr; // the host's window system has no modules
}

} // namespace tesk::bridge::platform

using tesk::bridge::platform::wideToUtf8;

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    return init ? TRUE : FALSE; // the standard controls are always there
}

WORD RegisterClassW(const WNDCLASSW* cls) {
    if (!cls || !cls->lpszClassName || !cls->lpfnWndProc) return 0;
    return tesk_os_register_window_class(wideToUtf8(cls->lpszClassName).c_str(), cls->lpfnWndProc) ? 1 : 0;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    return reinterpret_cast<HCURSOR>(
        tesk_os_load_system_cursor(static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(name))));
}

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU idOrMenu, HINSTANCE, void* param) {
    if (!className) return nullptr;
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = 0;
    if (height == CW_USEDEFAULT) height = 0;
    const std::u16string t = toHost(text);
    return tesk_os_create_window(wideToUtf8(className).c_str(), t.c_str(), style, x, y, width, height, parent,
                                 static_cast<intptr_t>(reinterpret_cast<std::uintptr_t>(idOrMenu)), param);
}

BOOL DestroyWindow(HWND window) {
    return tesk_os_destroy_window(window);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return tesk_os_move_window(window, x, y, width, height, repaint);
}

BOOL ShowWindow(HWND window, int command) {
    return tesk_os_show_window(window, command != SW_HIDE);
}

BOOL EnableWindow(HWND window, BOOL enable) {
    const BOOL was = tesk_os_is_window_enabled(window);
    tesk_os_enable_window(window, enable);
    return was ? FALSE : TRUE;
}

BOOL IsWindowEnabled(HWND window) {
    return tesk_os_is_window_enabled(window);
}

BOOL GetClientRect(HWND window, RECT* rect) {
    int w = 0, h = 0;
    if (!rect || !tesk_os_get_client_size(window, &w, &h)) return FALSE;
    *rect = {0, 0, w, h};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    int l = 0, t = 0, r = 0, b = 0;
    if (!rect || !tesk_os_get_window_rect(window, &l, &t, &r, &b)) return FALSE;
    *rect = {l, t, r, b};
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages that carry text carry it in the host's UTF-16.
    switch (message) {
    case WM_SETTEXT:
    case CB_ADDSTRING: {
        const std::u16string t = toHost(reinterpret_cast<const wchar_t*>(lparam));
        return tesk_os_send_message(window, message, wparam, reinterpret_cast<intptr_t>(t.c_str()));
    }
    case TTM_ADDTOOLW: {
        const auto* info = reinterpret_cast<const TTTOOLINFOW*>(lparam);
        if (!info) return 0;
        const std::u16string t = toHost(info->lpszText);
        struct {
            UINT cbSize, uFlags;
            HWND hwnd;
            UINT_PTR uId;
            int rect[4];
            HINSTANCE hinst;
            const char16_t* text;
        } host{info->cbSize, info->uFlags, info->hwnd, info->uId, {0, 0, 0, 0}, info->hinst, t.c_str()};
        return tesk_os_send_message(window, message, wparam, reinterpret_cast<intptr_t>(&host));
    }
    case WM_GETTEXT:
        std::abort(); // read texts with GetWindowTextW
    default:
        return tesk_os_send_message(window, message, wparam, lparam);
    }
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    const std::u16string t = toHost(text);
    return tesk_os_set_window_text(window, t.c_str());
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    std::vector<char16_t> host(static_cast<std::size_t>(capacity) + 1);
    tesk_os_get_window_text(window, host.data(), capacity);
    std::wstring text = fromHost(host.data());
    if (text.size() >= static_cast<std::size_t>(capacity))
        text.resize(static_cast<std::size_t>(capacity) - 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<int>(text.size());
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return tesk_os_default_window_proc(window, message, wparam, lparam);
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    if (index != GWLP_USERDATA) std::abort(); // only the user data slot exists here
    return tesk_os_set_window_user_data(window, value);
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    if (index != GWLP_USERDATA) std::abort();
    return tesk_os_get_window_user_data(window);
}

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR ref) {
    return tesk_os_set_subclass(window, proc, id, ref);
}

BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
    return tesk_os_remove_subclass(window, proc, id);
}

LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return tesk_os_def_subclass_proc(window, message, wparam, lparam);
}

HMENU CreatePopupMenu() {
    return new HMENU__();
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    if (!menu || flags != MF_STRING) return FALSE;
    menu->entries.emplace_back(id, toHost(text));
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    // Only the form that returns the choice without posting it exists here.
    if (!menu || !(flags & TPM_RETURNCMD) || !(flags & TPM_NONOTIFY)) std::abort();
    std::vector<tesk_os_menu_entry> entries;
    for (const auto& [id, text] : menu->entries)
        entries.push_back({static_cast<uint32_t>(id), text.c_str()});
    return static_cast<BOOL>(tesk_os_track_popup_menu(entries.data(), static_cast<int>(entries.size()), x, y,
                                                      (flags & TPM_RIGHTALIGN) ? 1 : 0, owner));
}

BOOL DestroyMenu(HMENU menu) {
    delete menu;
    return TRUE;
}

HDC GetDC(HWND window) {
    auto* dc = new HDC__();
    dc->window = window;
    dc->font = nullptr;
    return dc;
}

int ReleaseDC(HWND, HDC dc) {
    delete dc;
    return 1;
}

int GetDeviceCaps(HDC dc, int index) {
    if (index != LOGPIXELSX) std::abort();
    return dc && dc->window ? tesk_os_window_dpi(dc->window) : 96;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const long long p = static_cast<long long>(number) * numerator;
    // Rounded half away from zero, as Windows does.
    const long long q = (p >= 0) == (denominator > 0)
                            ? (std::llabs(p) + std::llabs(denominator) / 2) / std::llabs(denominator)
                            : -((std::llabs(p) + std::llabs(denominator) / 2) / std::llabs(denominator));
    return static_cast<int>(q);
}

HFONT CreateFontW(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, LPCWSTR) {
    auto* f = new HFONT__();
    f->height = height;
    f->weight = weight;
    return f;
}

BOOL DeleteObject(HGDIOBJ object) {
    delete static_cast<HFONT__*>(object); // fonts are the only objects made here
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc) return nullptr;
    HGDIOBJ old = dc->font;
    dc->font = static_cast<HFONT__*>(object);
    return old;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) {
    if (!dc || !size) return FALSE;
    const int h = dc->font ? std::abs(dc->font->height) : 12;
    LONG width = 0;
    for (int i = 0; i < length; ++i)
        width += static_cast<std::uint32_t>(text[i]) >= 0x2E80 ? h : (h * 11 + 19) / 20;
    *size = {width, h * 4 / 3};
    return TRUE;
}

HWND SetFocus(HWND window) {
    return tesk_os_set_focus(window);
}
