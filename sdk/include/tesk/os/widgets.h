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

#ifdef __cplusplus
}
#endif

#endif /* TESK_OS_WIDGETS_H */
