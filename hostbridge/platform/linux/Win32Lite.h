/*
 * Declares a subset of the Win32 windowing and drawing interface; apart from four small inline
 * helpers that split or pack integers, no function bodies are here. A window starts with
 * RegisterClassW and CreateWindowExW; its procedure then receives messages, whose parameters the
 * helpers split, and passes what it does not handle to DefWindowProcW, or to DefSubclassProc from
 * a subclass. RECT, DRAWITEMSTRUCT and HDC are the host's own records under Windows names, so they
 * cross without conversion. The types and macros clash with those of windows.h, so one translation
 * unit cannot include both.
 */
#pragma once
// A small implementation of the Win32 calls the plug-in's widgets make, over the simulated
// host's window system (<tesk/os/widgets.h>). Only what the widget code uses exists here, with
// the Windows names, numbers and rules, so the same source builds against <windows.h> and
// against this; anything else fails to build. Wide text is wchar_t, converted to the host's
// UTF-16 at its boundary.
#include <cstdint>

#include <tesk/os/widgets.h>

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WCHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using HWND = tesk_os_window;
// The tag structs stay incomplete here, so these handles cannot be dereferenced and each is a
// pointer type of its own: passing an HICON for an HCURSOR fails to build, though windows.h makes
// the two one type.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HICON__;
using HICON = HICON__*;
// Device contexts and GDI objects are the window system's plain records, which its standard
// controls read too (the brush a WM_CTLCOLOR* answer names, the colours set in the context).
using HDC = tesk_os_dc*;
using HBRUSH = tesk_os_gdi_object*;
using HPEN = tesk_os_gdi_object*;
using HFONT = tesk_os_gdi_object*;
using HGDIOBJ = void*;
using COLORREF = DWORD;

#define TRUE 1
#define FALSE 0
#define CALLBACK
#define WINAPI

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using SUBCLASSPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

using RECT = tesk_os_rect;
using DRAWITEMSTRUCT = tesk_os_drawitem;
using LPDRAWITEMSTRUCT = tesk_os_drawitem*;
struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
// Cut down to its first member, which carries the last argument of CreateWindowExW to the creation
// messages; a procedure can store it under GWLP_USERDATA during WM_NCCREATE, ahead of WM_CREATE.
struct CREATESTRUCTW {
    void* lpCreateParams;
};
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
struct TTTOOLINFOW {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPWSTR lpszText;
    LPARAM lParam;
    void* lpReserved;
};

inline constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
// In a WM_COMMAND wparam the high half is the notification and the low half the control id:
// 0x02000007 splits into EN_KILLFOCUS (0x0200) and id 7. Bits above 31 of a 64-bit value are
// dropped.
inline constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
// The cast to short restores the sign: a wparam of 0xFF880000 has the high word 0xFF88, 65416
// unsigned, which becomes -120, one notch towards the user.
inline constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) {
    return static_cast<short>(HIWORD(w));
}
// Red sits in the lowest byte, so RGB(0x12, 0x34, 0x56) gives 0x00563412, the reverse of the usual
// web order. The masks make a component wrap: 256 counts as 0.
inline constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// Messages and notifications.
#define WM_CREATE 0x0001
#define WM_SIZE 0x0005
#define WM_SETFOCUS 0x0007
#define WM_PAINT 0x000F
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_ERASEBKGND 0x0014
#define WM_SETFONT 0x0030
#define WM_DRAWITEM 0x002B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_CHAR 0x0102
#define WM_COMMAND 0x0111
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELEAVE 0x02A3
#define BN_CLICKED 0
#define CBN_SELCHANGE 1
// Equal to WM_MOUSEMOVE in number, without clashing: this code arrives in the high word of a
// WM_COMMAND wparam, not as a message.
#define EN_KILLFOCUS 0x0200
#define CB_ADDSTRING 0x0143
#define CB_GETCURSEL 0x0147
#define CB_SETCURSEL 0x014E
#define TTM_ADDTOOLW 0x0432
#define TTM_SETMAXTIPWIDTH 0x0418
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_UP 0x26
#define VK_DOWN 0x28

// Styles.
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_BORDER 0x00800000u
#define WS_VSCROLL 0x00200000u
#define WS_POPUP 0x80000000u
#define WS_EX_TOPMOST 0x00000008u
#define BS_OWNERDRAW 0x0000000Bu
#define ES_AUTOHSCROLL 0x0080u
#define SS_RIGHT 0x0002u
#define SS_CENTERIMAGE 0x0200u
#define SS_ENDELLIPSIS 0x4000u
#define CBS_DROPDOWNLIST 0x0003u
#define TTS_ALWAYSTIP 0x01u
#define TTS_NOPREFIX 0x02u
#define TTF_IDISHWND 0x0001u
#define TTF_SUBCLASS 0x0010u
#define CW_USEDEFAULT (static_cast<int>(0x80000000u))
#define SW_HIDE 0
#define SW_SHOW 5
#define GWLP_USERDATA (-21)
#define LOGPIXELSX 88
#define MF_STRING 0x0000u
#define TPM_LEFTALIGN 0x0000u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
// Makes TrackPopupMenu return the chosen item's id, or 0 when nothing was chosen, so ids in such a
// menu must start above 0.
#define TPM_RETURNCMD 0x0100u
#define TPM_NONOTIFY 0x0080u
#define ICC_STANDARD_CLASSES 0x00004000u
#define ICC_WIN95_CLASSES 0x000000FFu
#define FW_NORMAL 400
#define FW_SEMIBOLD 600
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define CLEARTYPE_QUALITY 5
#define FF_SWISS 0x20
#define TRANSPARENT 1
#define OPAQUE 2
#define PS_SOLID 0
#define NULL_BRUSH 5
#define DT_CENTER 0x0001u
#define DT_VCENTER 0x0004u
#define DT_SINGLELINE 0x0020u
#define DT_NOPREFIX 0x0800u
#define ODT_BUTTON 4
#define ODS_SELECTED 0x0001u
#define ODS_DISABLED 0x0004u
#define TME_LEAVE 0x0002u
// An integer resource id dressed as a pointer; LoadCursorW tells it from a name by its value, and
// nothing may read through it.
#define IDC_ARROW (reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(32512)))

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
WORD RegisterClassW(const WNDCLASSW* cls);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU idOrMenu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND window, int command);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR ref);
// Procedure and id together name a subclass, so removal needs the same pair that SetWindowSubclass
// was given.
BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
HMENU CreatePopupMenu();
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL DestroyMenu(HMENU menu);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);
int MulDiv(int number, int numerator, int denominator);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
BOOL DeleteObject(HGDIOBJ object);
// Returns the object that was selected before; put it back before deleting the new one, since an
// object must not be deleted while a context holds it.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);
HWND SetFocus(HWND window);

// Painting. GetDC gives a context that measures only; the contexts of WM_ERASEBKGND,
// WM_DRAWITEM and WM_CTLCOLOR* draw, with cairo, into the window system's image of the window.
// Drawing on a measuring context aborts.
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
HGDIOBJ GetStockObject(int which);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL GetCursorPos(POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// The right and bottom edges lie outside: a rectangle from 0 to 10 holds 9 but not 10.
BOOL PtInRect(const RECT* rect, POINT point);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
