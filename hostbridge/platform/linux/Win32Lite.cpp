/*
 * Carries the widgets' Win32 calls over to the host's window system and draws their GDI figures
 * with cairo. Window calls mostly convert their texts and forward; menus, pens, brushes, fonts and
 * the contexts from GetDC are heap objects made here, which the caller gives back through the
 * matching destroy call. Drawing goes through a device context: SelectObject and the colour
 * setters store state in it, and the drawing calls read that state back, with stock objects for
 * what was not selected. Forms of a call that the widgets do not use mostly abort instead of being
 * approximated.
 */
#include "platform/Win32Ui.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The subset of user32, comctl32 and gdi32 that the widgets use, over the simulated host's
// window system. Texts cross to the host as UTF-16. Fonts measure deterministically, so layouts
// are the same on every machine (a narrow character is 11/20 of the font's height wide, a CJK or
// other wide one the full height); drawing is cairo's, into the host's image of the window.

namespace {

// wchar_t holds a whole code point here, so one above 0xFFFF is split into a surrogate pair:
// 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00. Null gives an empty text.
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
        // A high surrogate joins with the unit after it into one character; one at the very end of
        // the text is copied as it is.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

// Entries keep the order in which they were appended, each with the id that a choice returns and
// its text already in the host's UTF-16.
struct Menu {
    std::vector<std::pair<UINT_PTR, std::u16string>> entries;
};

} // namespace

// Gives the opaque menu handle a body, so an HMENU points straight at its entries and needs no
// lookup table.
struct HMENU__ : Menu {};

namespace tesk::bridge::platform {

// One bad sequence empties the whole result instead of leaving a partial text.
std::wstring utf8ToWide(const std::string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the sequence; 0 marks a byte that cannot start one,
        // such as a stray continuation byte.
        const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (!n || i + static_cast<std::size_t>(n) > text.size()) return {};
        // The mask keeps the payload bits of the lead byte. For E2 82 AC, n is 3 and the mask
        // 0x0F, so c runs 0x2, 0x82, 0x20AC.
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

// Each wide character is taken as one code point and written in one to four bytes by its size;
// 0x20AC falls in the three-byte range and becomes E2 82 AC.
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

// Only the name and the window procedure reach the host; the other fields of the class are
// dropped. The result is 1 rather than a distinct atom, so windows must be created by class name.
WORD RegisterClassW(const WNDCLASSW* cls) {
    if (!cls || !cls->lpszClassName || !cls->lpfnWndProc) return 0;
    return tesk_os_register_window_class(wideToUtf8(cls->lpszClassName).c_str(), cls->lpfnWndProc) ? 1 : 0;
}

// The name is a number carried in a pointer, as the IDC_ constants are, and is never read as text.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    return reinterpret_cast<HCURSOR>(
        tesk_os_load_system_cursor(static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(name))));
}

// The extended style and the module instance are ignored.
HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU idOrMenu, HINSTANCE, void* param) {
    if (!className) return nullptr;
    // The host is given no default placement: each CW_USEDEFAULT becomes 0, so such a window needs
    // a MoveWindow before it has a size.
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = 0;
    if (height == CW_USEDEFAULT) height = 0;
    const std::u16string t = toHost(text);
    // As in Win32, the menu argument of a child window carries its control id, so it is passed on
    // as a number.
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
    // Every command except SW_HIDE simply shows the window; minimised or maximised states are not
    // told apart.
    return tesk_os_show_window(window, command != SW_HIDE);
}

BOOL EnableWindow(HWND window, BOOL enable) {
    // The old state is read before the change because the result tells whether the window was
    // disabled until now, not whether the call worked.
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
        // The converted text lives until the send has returned, so the receiver must copy what it
        // wants to keep.
        const std::u16string t = toHost(reinterpret_cast<const wchar_t*>(lparam));
        return tesk_os_send_message(window, message, wparam, reinterpret_cast<intptr_t>(t.c_str()));
    }
    case TTM_ADDTOOLW: {
        const auto* info = reinterpret_cast<const TTTOOLINFOW*>(lparam);
        if (!info) return 0;
        const std::u16string t = toHost(info->lpszText);
        // The tool description with the text pointer swapped for a UTF-16 one. The tool's
        // rectangle is not carried over; the host gets zeros.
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
    // Zero-filled, so the text is terminated and empty even if the host writes nothing.
    std::vector<char16_t> host(static_cast<std::size_t>(capacity) + 1);
    tesk_os_get_window_text(window, host.data(), capacity);
    std::wstring text = fromHost(host.data());
    // The capacity includes the final zero: with a capacity of 4 at most 3 characters are
    // returned. The count is in wide characters, so a surrogate pair of the host's text counts
    // once.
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
    // Ending here keeps a caller from storing a style or window procedure over the owner pointer.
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

// The caller owns the menu and must pass it to DestroyMenu; showing it does not free it.
HMENU CreatePopupMenu() {
    return new HMENU__();
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    // Separators, submenus and disabled entries carry other flags and are refused.
    if (!menu || flags != MF_STRING) return FALSE;
    menu->entries.emplace_back(id, toHost(text));
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    // Only the form that returns the choice without posting it exists here.
    if (!menu || !(flags & TPM_RETURNCMD) || !(flags & TPM_NONOTIFY)) std::abort();
    // These entries only borrow the texts stored in the menu, so the menu must stay unchanged
    // until the call returns.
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

// A context for measuring and for asking the resolution, with GDI's starting colours: black text
// on an opaque white background. No surface is attached here, so the drawing calls abort on it. It
// must go back through ReleaseDC.
HDC GetDC(HWND window) {
    auto* dc = new tesk_os_dc();
    dc->window = window;
    dc->text_color = 0;
    dc->bk_color = 0xFFFFFF;
    dc->bk_mode = OPAQUE;
    return dc;
}

int ReleaseDC(HWND, HDC dc) {
    // Frees the context only; objects selected into it still belong to the caller.
    delete dc;
    return 1;
}

int GetDeviceCaps(HDC dc, int index) {
    if (index != LOGPIXELSX) std::abort();
    // 96 dots per inch is the unscaled Windows resolution, used when the context has no window.
    return dc && dc->window ? tesk_os_window_dpi(dc->window) : 96;
}

// The product is formed in 64 bits, so it cannot overflow before the division. Adding half the
// divisor rounds: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3. A zero denominator
// yields -1.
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
                  DWORD, LPCWSTR face) {
    auto* f = new tesk_os_gdi_object();
    f->kind = TESK_OS_GDI_FONT;
    f->height = height;
    f->weight = weight;
    const std::string name = face ? wideToUtf8(face) : std::string();
    // The object starts zeroed and the copy leaves the last byte alone, so a long face name is cut
    // but stays terminated. Drawing does not use the name: selectFont goes by height, weight and
    // text.
    std::strncpy(f->face, name.c_str(), sizeof f->face - 1);
    return f;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new tesk_os_gdi_object();
    b->kind = TESK_OS_GDI_BRUSH;
    // The top byte of a COLORREF is no part of the colour and is masked off.
    b->color = color & 0xFFFFFF;
    return b;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID) std::abort(); // only solid pens exist here
    auto* p = new tesk_os_gdi_object();
    p->kind = TESK_OS_GDI_PEN;
    p->color = color & 0xFFFFFF;
    p->width = width;
    return p;
}

namespace {

// The stock objects a device context starts with, and the hollow brush.
tesk_os_gdi_object stockPen{TESK_OS_GDI_PEN, 1, 0, 0x000000, 1, 0, 0, {}};
tesk_os_gdi_object stockBrush{TESK_OS_GDI_BRUSH, 1, 0, 0xFFFFFF, 0, 0, 0, {}};
tesk_os_gdi_object stockFont{TESK_OS_GDI_FONT, 1, 0, 0, 0, -12, 400, "System"};
// The stock mark keeps DeleteObject from freeing this static object, and the hollow mark makes
// fills skip it.
tesk_os_gdi_object hollowBrush{TESK_OS_GDI_BRUSH, 1, 1, 0, 0, 0, 0, {}};

// A null field means that nothing was selected yet. Through these three helpers drawing has an
// object to read, and SelectObject has an old one to return.
tesk_os_gdi_object* penOf(HDC dc) {
    return dc->pen ? dc->pen : &stockPen;
}
tesk_os_gdi_object* brushOf(HDC dc) {
    return dc->brush ? dc->brush : &stockBrush;
}
tesk_os_gdi_object* fontOf(HDC dc) {
    return dc->font ? dc->font : &stockFont;
}

// The drawing surface of a context; a context that only measures has none, and drawing on it
// is a mistake this layer does not paper over.
cairo_t* canvas(HDC dc) {
    if (!dc || !dc->cairo) std::abort();
    return static_cast<cairo_t*>(dc->cairo);
}

// A COLORREF keeps red in its lowest byte and blue in the third: 0x0000FF is pure red.
void source(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// The outline with the selected pen: GDI's pen of width w is centred on the pixel centres of
// the figure's edge, which lie half a pixel inside its bounding box.
void strokeWithPen(HDC dc, cairo_t* cr) {
    const tesk_os_gdi_object* pen = penOf(dc);
    if (pen->hollow) {
        // The path is dropped here because no stroke will consume it; left in place, it would be
        // drawn with the next figure.
        cairo_new_path(cr);
        return;
    }
    source(cr, pen->color);
    // GDI draws a pen of width 0 one pixel wide, and so does this.
    cairo_set_line_width(cr, std::max(1, pen->width));
    cairo_stroke(cr);
}

void roundedPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry) {
    // A radius is at most half the side, so opposite corners meet at most and do not overlap.
    rx = std::min(rx, (r - l) / 2);
    ry = std::min(ry, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    cairo_new_sub_path(cr);
    // Centre and starting angle of each corner, clockwise from the top right. cairo_arc joins each
    // quarter to the previous one with a line, which makes the straight sides.
    const double corners[4][3] = {
        {r - rx, t + ry, -M_PI / 2}, {r - rx, b - ry, 0}, {l + rx, b - ry, M_PI / 2}, {l + rx, t + ry, M_PI}};
    for (const auto& c : corners) {
        cairo_save(cr);
        cairo_translate(cr, c[0], c[1]);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, c[2], c[2] + M_PI / 2);
        // The scale that turns the unit circle into an ellipse is undone before any stroke;
        // otherwise the pen would be stretched with it.
        cairo_restore(cr);
    }
    cairo_close_path(cr);
}

// The interface font of Windows is not on these machines: a CJK face with Latin letters stands
// in for it, and for texts without CJK characters (arrows, "»") a face that has those signs.
void selectFont(cairo_t* cr, const tesk_os_gdi_object* font, const std::wstring& text) {
    // The same limit by which GetTextExtentPoint32W counts a character as wide.
    const bool cjk = std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x2E80; });
    cairo_select_font_face(cr, cjk ? "Noto Sans CJK SC" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           font->weight >= FW_SEMIBOLD ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // A negative height is the character height itself, so -12 gives size 12. A positive one is
    // the height of the whole line, of which four fifths are taken: 20 gives 16. Zero falls back
    // to 12.
    cairo_set_font_size(cr, font->height < 0 ? -font->height : font->height > 0 ? font->height * 0.8 : 12);
}

} // namespace

HGDIOBJ GetStockObject(int which) {
    if (which != NULL_BRUSH) std::abort(); // the hollow brush is the only stock object asked for
    return &hollowBrush;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto* o = static_cast<tesk_os_gdi_object*>(object);
    if (!o) return FALSE;
    if (o->kind != TESK_OS_GDI_BRUSH && o->kind != TESK_OS_GDI_PEN && o->kind != TESK_OS_GDI_FONT)
        std::abort();
    // Stock objects report success and stay, so deleting whatever SelectObject returned does no
    // harm to them. The contexts hold plain pointers: an object must be selected out before it is
    // deleted.
    if (!o->stock) delete o;
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto* o = static_cast<tesk_os_gdi_object*>(object);
    if (!dc || !o) return nullptr;
    // The kind of the object decides which slot it replaces. The old object is returned so that
    // the caller can select it back; on a fresh context that is the stock one.
    tesk_os_gdi_object* old = nullptr;
    switch (o->kind) {
    case TESK_OS_GDI_FONT:
        old = fontOf(dc);
        dc->font = o;
        break;
    case TESK_OS_GDI_PEN:
        old = penOf(dc);
        dc->pen = o;
        break;
    case TESK_OS_GDI_BRUSH:
        old = brushOf(dc);
        dc->brush = o;
        break;
    default:
        std::abort();
    }
    return old;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    cairo_t* cr = canvas(dc);
    if (!rect || !brush || brush->kind != TESK_OS_GDI_BRUSH) return 0;
    if (brush->hollow) return 1;
    source(cr, brush->color);
    // The right and bottom edges are excluded: from 0 to 10 fills the pixels 0 to 9.
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
    return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    cairo_t* cr = canvas(dc);
    const tesk_os_gdi_object* brush = brushOf(dc);
    if (!brush->hollow) {
        source(cr, brush->color);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_fill(cr);
    }
    // For a square from 0 to 10 the outline runs from 0.5 to 9.5, so a pen of width 1 covers
    // exactly the outermost pixels of the filled area.
    cairo_rectangle(cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
    strokeWithPen(dc, cr);
    return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    cairo_t* cr = canvas(dc);
    const tesk_os_gdi_object* brush = brushOf(dc);
    // GDI passes the full width and height of the corner ellipse, and the path wants radii, hence
    // the halves.
    roundedPath(cr, left + 0.5, top + 0.5, right - 0.5, bottom - 0.5, ellipseWidth / 2.0,
                ellipseHeight / 2.0);
    if (!brush->hollow) {
        source(cr, brush->color);
        // The path is kept for the outline that follows.
        cairo_fill_preserve(cr);
    }
    strokeWithPen(dc, cr);
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    // Called for its check alone: a context without a surface stops here rather than at the later
    // LineTo.
    canvas(dc);
    if (previous) *previous = {dc->pen_x, dc->pen_y};
    dc->pen_x = x;
    dc->pen_y = y;
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    cairo_t* cr = canvas(dc);
    if (!points || count < 2) return FALSE;
    // GDI draws from the first pixel up to, not including, the last one: the path runs through
    // the pixel centres, starting half a pixel before the first and ending half a pixel short.
    const auto towards = [](POINT a, POINT b) {
        const double dx = b.x - a.x, dy = b.y - a.y, n = std::hypot(dx, dy);
        return n > 0 ? std::pair<double, double>{dx / n, dy / n} : std::pair<double, double>{0, 0};
    };
    const auto first = towards(points[0], points[1]);
    const auto last = towards(points[count - 2], points[count - 1]);
    // From (0,0) to (10,0) the path runs from x = 0 to x = 10 at y = 0.5, which covers the pixels
    // 0 to 9.
    cairo_move_to(cr, points[0].x + 0.5 - 0.5 * first.first, points[0].y + 0.5 - 0.5 * first.second);
    for (int i = 1; i < count - 1; ++i)
        cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    cairo_line_to(cr, points[count - 1].x + 0.5 - 0.5 * last.first,
                  points[count - 1].y + 0.5 - 0.5 * last.second);
    // A butt cap adds nothing beyond the ends, which the half-pixel shifts rely on.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    strokeWithPen(dc, cr);
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    const POINT line[2] = {{dc ? dc->pen_x : 0, dc ? dc->pen_y : 0}, {x, y}};
    Polyline(dc, line, 2);
    // The end point becomes the start of the next LineTo, so the pixel left out here is drawn by
    // the next segment.
    dc->pen_x = x;
    dc->pen_y = y;
    return TRUE;
}

// Returns the previous colour so that the caller can restore it; the context must not be null,
// here and in the two setters below.
COLORREF SetTextColor(HDC dc, COLORREF color) {
    const COLORREF old = dc->text_color;
    dc->text_color = color & 0xFFFFFF;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    const COLORREF old = dc->bk_color;
    dc->bk_color = color & 0xFFFFFF;
    return old;
}

int SetBkMode(HDC dc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) std::abort();
    const int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}

int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
    cairo_t* cr = canvas(dc);
    // One centred line, "&" shown as it is: the only form the widgets draw.
    if (format != (DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX) || !rect) std::abort();
    // A negative length means that the text ends at its zero character.
    std::wstring wide =
        text ? (length < 0 ? std::wstring(text) : std::wstring(text, static_cast<std::size_t>(length)))
             : std::wstring();
    const std::string utf8 = wideToUtf8(wide);
    selectFont(cr, fontOf(dc), wide);
    cairo_text_extents_t te;
    cairo_text_extents(cr, utf8.c_str(), &te);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Centred by cairo's own measure, not by GetTextExtentPoint32W, so the drawn width may differ
    // from the one used for layout.
    const double x = rect->left + (rect->right - rect->left - te.x_advance) / 2;
    const double top = rect->top + (rect->bottom - rect->top - (fe.ascent + fe.descent)) / 2;
    if (dc->bk_mode == OPAQUE) {
        source(cr, dc->bk_color);
        // Rounded outwards to whole pixels; only the line's own box is painted, not the whole
        // rectangle.
        cairo_rectangle(cr, std::floor(x), std::floor(top), std::ceil(te.x_advance),
                        std::ceil(fe.ascent + fe.descent));
        cairo_fill(cr);
    }
    source(cr, dc->text_color);
    // cairo places text by its baseline, which lies the ascent below the top of the line.
    cairo_move_to(cr, x, top + fe.ascent);
    cairo_show_text(cr, utf8.c_str());
    // Showing text leaves a current point behind it, which is cleared before the next figure.
    cairo_new_path(cr);
    return static_cast<int>(std::ceil(fe.ascent + fe.descent));
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    return tesk_os_invalidate(window, rect, erase);
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    return tesk_os_get_cursor_pos(&point->x, &point->y);
}

// The window's outer top left corner serves as the client origin, so no frame or title bar is
// allowed for.
BOOL ScreenToClient(HWND window, POINT* point) {
    int l = 0, t = 0, r = 0, b = 0;
    if (!point || !tesk_os_get_window_rect(window, &l, &t, &r, &b)) return FALSE;
    point->x -= l;
    point->y -= t;
    return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT p) {
    // Left and top belong to the rectangle, right and bottom do not, so a point on the shared edge
    // of two neighbours hits only one of them.
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->dwFlags != TME_LEAVE) std::abort(); // leave tracking is all the widgets ask
    return tesk_os_track_mouse_leave(track->hwndTrack);
}

// Needs no drawing surface, so it works on a context from GetDC. For a font of height -12 a narrow
// character is (132 + 19) / 20 = 7 wide, rounded up from 6.6, and a wide one 12; the line is 16
// high, so "AB" measures 14 by 16.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) {
    if (!dc || !size) return FALSE;
    const int h = std::abs(fontOf(dc)->height);
    LONG width = 0;
    for (int i = 0; i < length; ++i)
        width += static_cast<std::uint32_t>(text[i]) >= 0x2E80 ? h : (h * 11 + 19) / 20;
    *size = {width, h * 4 / 3};
    return TRUE;
}

HWND SetFocus(HWND window) {
    return tesk_os_set_focus(window);
}
