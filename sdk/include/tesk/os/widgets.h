#ifndef TESK_OS_WIDGETS_H
#define TESK_OS_WIDGETS_H
/*
 * The simulated host's child windows and standard controls, for the plug-in's Linux layer of
 * the Win32 window calls (CreateWindowExW with a parent, MoveWindow, ShowWindow, EnableWindow,
 * SendMessageW, SetWindowTextW / GetWindowTextW, GetClientRect / GetWindowRect, the comctl32
 * subclass calls, TrackPopupMenu, GetDeviceCaps(LOGPIXELSX)). Windows of this API share the
 * handle space of <tesk/os/message_window.h>; messages and notification codes have the Windows
 * numbers; texts are UTF-16.
 *
 * Standard classes, as in user32: "BUTTON" (a click gives WM_COMMAND with BN_CLICKED to the
 * parent), "EDIT" (WM_CHAR edits the text; losing the focus sends EN_KILLFOCUS), "STATIC",
 * "COMBOBOX" (CB_ADDSTRING, CB_SETCURSEL and CB_GETCURSEL; only a user's choice sends
 * CBN_SELCHANGE), "tooltips_class32" (tools registered with TTM_ADDTOOLW are kept by window).
 * Every other class must have been registered with tesk_os_register_window_class.
 */

#include <stdint.h>

#include "tesk/os/message_window.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t (*tesk_os_subclass_proc)(tesk_os_window window, uint32_t message, uintptr_t wparam,
                                          intptr_t lparam, uintptr_t id, uintptr_t ref);

/* A child (or, without parent, top-level) window; WM_NCCREATE and WM_CREATE get a
 * tesk_os_create_params. Null for an unknown class or a parent that does not exist. */
tesk_os_window tesk_os_create_window(const char* class_name, const char16_t* text, uint32_t style, int x,
                                     int y, int width, int height, tesk_os_window parent, intptr_t control_id,
                                     void* create_param);
int tesk_os_move_window(tesk_os_window window, int x, int y, int width, int height, int repaint);
int tesk_os_show_window(tesk_os_window window, int visible);
int tesk_os_enable_window(tesk_os_window window, int enabled);
int tesk_os_is_window_enabled(tesk_os_window window);
/* Client size, and the window's rectangle in screen coordinates (x, y, right, bottom). */
int tesk_os_get_client_size(tesk_os_window window, int* width, int* height);
int tesk_os_get_window_rect(tesk_os_window window, int* left, int* top, int* right, int* bottom);
intptr_t tesk_os_send_message(tesk_os_window window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int tesk_os_set_window_text(tesk_os_window window, const char16_t* text);
/* Copies at most capacity - 1 units and a terminating zero; returns the units copied. */
int tesk_os_get_window_text(tesk_os_window window, char16_t* buffer, int capacity);
intptr_t tesk_os_get_control_id(tesk_os_window window);
tesk_os_window tesk_os_get_focus(void);
/* Dots per inch of the window's screen (set per top-level window by the host; 96 by default). */
int tesk_os_window_dpi(tesk_os_window window);

/* Subclasses (SetWindowSubclass, RemoveWindowSubclass, DefSubclassProc): the last installed
 * runs first; DefSubclassProc goes on to the next one and finally to the class procedure. */
int tesk_os_set_subclass(tesk_os_window window, tesk_os_subclass_proc proc, uintptr_t id, uintptr_t ref);
int tesk_os_remove_subclass(tesk_os_window window, tesk_os_subclass_proc proc, uintptr_t id);
intptr_t tesk_os_def_subclass_proc(tesk_os_window window, uint32_t message, uintptr_t wparam,
                                   intptr_t lparam);

/* A popup menu tracked with TPM_RETURNCMD | TPM_NONOTIFY: the user's choice is returned (0 when
 * dismissed), nothing is posted. `right_align` is TPM_RIGHTALIGN. */
typedef struct tesk_os_menu_entry_s {
    uint32_t command;
    const char16_t* text;
} tesk_os_menu_entry;
uint32_t tesk_os_track_popup_menu(const tesk_os_menu_entry* entries, int count, int x, int y, int right_align,
                                  tesk_os_window owner);

/* ---- Painting (GetDC, InvalidateRect, the GDI objects and device contexts of WM_ERASEBKGND,
 * WM_DRAWITEM and WM_CTLCOLOR*). Each top-level window owns an image; the host paints what was
 * invalidated when it paints (tesk::sim::WindowSystem::paint): a window of a registered class
 * gets WM_ERASEBKGND with a device context, a standard control paints itself as user32's would
 * (an owner-drawn button sends WM_DRAWITEM to its parent, a static or an edit first asks its
 * parent with WM_CTLCOLORSTATIC / WM_CTLCOLOREDIT and fills with the brush answered, drawing
 * its text in the device context's text colour and background mode), then its children.
 * The GDI objects and device contexts are plain records that both sides read: the plug-in's
 * layer makes the objects and draws with cairo into the context's cairo_t. */
typedef struct tesk_os_rect_s {
    int32_t left, top, right, bottom;
} tesk_os_rect;

#define TESK_OS_GDI_BRUSH 1u
#define TESK_OS_GDI_PEN 2u
#define TESK_OS_GDI_FONT 3u

typedef struct tesk_os_gdi_object_s {
    uint32_t kind;      /* TESK_OS_GDI_* */
    int stock;          /* a stock object: never deleted */
    int hollow;         /* NULL_BRUSH or NULL_PEN: draws nothing */
    uint32_t color;     /* brush and pen: 0x00BBGGRR */
    int width;          /* pen */
    int height, weight; /* font, as given to CreateFontW (a negative height is the em height) */
    char face[64];      /* font: UTF-8 */
} tesk_os_gdi_object;

typedef struct tesk_os_dc_s {
    /* cairo_t*, with its origin at the window's client top-left and clipped to what is being
     * painted; null for a context that only measures (GetDC). */
    void* cairo;
    tesk_os_window window;
    uint32_t text_color; /* black at first */
    uint32_t bk_color;   /* white at first */
    int bk_mode;         /* 1 TRANSPARENT, 2 OPAQUE (at first) */
    /* Selected objects; null stands for the stock default (black pen, white brush, system font). */
    tesk_os_gdi_object* font;
    tesk_os_gdi_object* pen;
    tesk_os_gdi_object* brush;
    int32_t pen_x, pen_y; /* MoveToEx */
} tesk_os_dc;

/* DRAWITEMSTRUCT, with its Windows member names. */
typedef struct tesk_os_drawitem_s {
    uint32_t CtlType, CtlID, itemID, itemAction, itemState;
    tesk_os_window hwndItem;
    tesk_os_dc* hDC;
    tesk_os_rect rcItem;
    uintptr_t itemData;
} tesk_os_drawitem;

/* InvalidateRect: the window's rectangle (client coordinates; null for all of it) is painted
 * at the next paint; `erase` asks for WM_ERASEBKGND there. */
int tesk_os_invalidate(tesk_os_window window, const tesk_os_rect* rect, int erase);
/* GetCursorPos: the pointer in screen coordinates. */
int tesk_os_get_cursor_pos(int32_t* x, int32_t* y);
/* TrackMouseEvent with TME_LEAVE: WM_MOUSELEAVE once the pointer leaves the window. */
int tesk_os_track_mouse_leave(tesk_os_window window);

#ifdef __cplusplus
}
#endif

#endif /* TESK_OS_WIDGETS_H */
