#ifndef TESK_OS_MESSAGE_WINDOW_H
#define TESK_OS_MESSAGE_WINDOW_H
/*
 * The window-system services of the simulated host, for the plug-in's Linux platform layer.
 *
 * On Windows the plug-in reaches Illustrator's main thread through a hidden message-only window
 * and messages posted to it (RegisterClassW, CreateWindowExW with HWND_MESSAGE, PostMessageW,
 * SetWindowLongPtrW / GetWindowLongPtrW with GWLP_USERDATA, DefWindowProcW, DestroyWindow,
 * SetFocus, GetTickCount64). Linux has neither Windows nor Illustrator, so the simulated host
 * (the shared library tesk_illustrator_sim) exports these C functions with the same meaning;
 * the plug-in leaves them undefined and they are bound when the host loads it. The Windows
 * build of the plug-in calls the real functions instead and never includes this header.
 *
 * Rules, as on Windows:
 *  - A window belongs to the thread that created it, which must be the host's main thread;
 *    its procedure runs only there, from the host's main loop (or synchronously for the
 *    creation and destruction messages).
 *  - tesk_os_post_message may be called from any thread; messages to one window are delivered
 *    in the order posted. Nothing is delivered while the host holds dispatch (a modal state).
 *  - Destroying a window drops the messages still queued for it; later posts fail.
 *  - Registering a class whose name is taken fails and leaves the existing class unchanged.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque window; null means none. On Linux the host's main window returned by the Context
 * suite's main-window entry is such a window as well. */
typedef struct tesk_os_window_s* tesk_os_window;

/* The window procedure: (window, message, wParam, lParam) -> result. */
typedef intptr_t (*tesk_os_window_proc)(tesk_os_window window, uint32_t message, uintptr_t wparam,
                                        intptr_t lparam);

/* Messages the host sends synchronously, with the Windows numbers. */
#define TESK_OS_WM_CREATE 0x0001u
#define TESK_OS_WM_DESTROY 0x0002u
#define TESK_OS_WM_NCCREATE 0x0081u
#define TESK_OS_WM_NCDESTROY 0x0082u

/* lParam of TESK_OS_WM_NCCREATE and TESK_OS_WM_CREATE points to this record; like
 * CREATESTRUCTW, its first member is the creation parameter. */
typedef struct tesk_os_create_params_s {
    void* create_param;
    const char* class_name;
    const char* title;
} tesk_os_create_params;

/* Registers a window class (RegisterClassW). Returns non-zero when registered, 0 when the
 * name is taken (the existing class stays as it was) or the arguments are invalid. */
int tesk_os_register_window_class(const char* class_name, tesk_os_window_proc proc);

/* Creates a message-only window of a registered class on the calling thread
 * (CreateWindowExW with HWND_MESSAGE). TESK_OS_WM_NCCREATE is sent before this returns; when
 * the procedure answers 0 the window is not created. TESK_OS_WM_CREATE follows. Returns null
 * on failure (unknown class, not the main thread, or a creation failure the host injects). */
tesk_os_window tesk_os_create_message_window(const char* class_name, const char* title, void* create_param);

/* Destroys a window (DestroyWindow): sends TESK_OS_WM_DESTROY and TESK_OS_WM_NCDESTROY, drops
 * the queued messages. Returns non-zero on success, 0 for an unknown window. */
int tesk_os_destroy_window(tesk_os_window window);

/* The window's user data slot (GWLP_USERDATA). The setter returns the previous value. */
intptr_t tesk_os_set_window_user_data(tesk_os_window window, intptr_t value);
intptr_t tesk_os_get_window_user_data(tesk_os_window window);

/* The default procedure (DefWindowProcW): answers 1 to TESK_OS_WM_NCCREATE, 0 otherwise. */
intptr_t tesk_os_default_window_proc(tesk_os_window window, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);

/* Queues a message for the window (PostMessageW); any thread. Returns non-zero when queued,
 * 0 when the window does not exist or the post was refused (the host can be told to refuse). */
int tesk_os_post_message(tesk_os_window window, uint32_t message, uintptr_t wparam, intptr_t lparam);

/* Gives the keyboard focus to a window (SetFocus). Returns the window that had it before, or
 * null; a null or unknown window changes nothing. */
tesk_os_window tesk_os_set_focus(tesk_os_window window);

/* Non-zero when the calling thread is the host's main thread (the only one allowed to call
 * suites, create windows or receive messages). */
int tesk_os_is_main_thread(void);

/* Milliseconds since a fixed point of the host's clock, never decreasing (GetTickCount64).
 * Tests may run the host on a virtual clock, which this follows. */
uint64_t tesk_os_tick_count_ms(void);

/* ---- Keyboard messages and the message-retrieval hook (SetWindowsHookExW with WH_GETMESSAGE
 * for the calling thread, CallNextHookEx, UnhookWindowsHookEx). The hook procedure is called on
 * the main thread each time the host's loop takes a posted message from its queue, before the
 * message is dispatched, with code 0, wParam TESK_OS_PM_REMOVE and lParam pointing to a
 * tesk_os_msg. The user's keys reach the queue as TESK_OS_WM_KEYDOWN posted to the focused (or
 * main) window. */
#define TESK_OS_WM_KEYDOWN 0x0100u
#define TESK_OS_VK_ESCAPE 0x1Bu
#define TESK_OS_PM_NOREMOVE 0x0000u
#define TESK_OS_PM_REMOVE 0x0001u

typedef struct tesk_os_msg_s {
    tesk_os_window window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
} tesk_os_msg;

typedef struct tesk_os_hook_s* tesk_os_hook;
typedef intptr_t (*tesk_os_hook_proc)(int code, uintptr_t wparam, intptr_t lparam);

/* Installs a message-retrieval hook for the calling (main) thread; null off the main thread. */
tesk_os_hook tesk_os_set_getmessage_hook(tesk_os_hook_proc proc);
/* Removes a hook; non-zero when it was installed. */
int tesk_os_unhook(tesk_os_hook hook);
/* Passes the message on to the next hook of the chain; returns its answer (0 at the end). */
intptr_t tesk_os_call_next_hook(tesk_os_hook hook, int code, uintptr_t wparam, intptr_t lparam);

/* ---- Cursors (LoadCursorW with no module, CreateIconIndirect, SetCursor, DestroyIcon). */
#define TESK_OS_IDC_ARROW 32512u
#define TESK_OS_IDC_IBEAM 32513u
#define TESK_OS_IDC_WAIT 32514u
#define TESK_OS_IDC_CROSS 32515u
#define TESK_OS_IDC_SIZENWSE 32642u
#define TESK_OS_IDC_SIZENESW 32643u
#define TESK_OS_IDC_SIZEWE 32644u
#define TESK_OS_IDC_SIZENS 32645u
#define TESK_OS_IDC_SIZEALL 32646u
#define TESK_OS_IDC_NO 32648u
#define TESK_OS_IDC_HAND 32649u

typedef struct tesk_os_cursor_s* tesk_os_cursor;

/* The system cursor of an IDC number (one handle per number); null for an unknown number. */
tesk_os_cursor tesk_os_load_system_cursor(uint32_t idc);
/* A cursor from a top-down image of width x height pixels 0xAARRGGBB (straight alpha) and a hot
 * spot; the pixels are copied. Null for a bad size or a hot spot outside the image. */
tesk_os_cursor tesk_os_create_cursor(int width, int height, int hot_x, int hot_y, const uint32_t* pixels);
/* Makes a cursor current; returns the previous one. */
tesk_os_cursor tesk_os_set_cursor(tesk_os_cursor cursor);
/* Destroys a created cursor; non-zero on success, 0 for system cursors and unknown handles. */
int tesk_os_destroy_cursor(tesk_os_cursor cursor);

#ifdef __cplusplus
}
#endif

#endif /* TESK_OS_MESSAGE_WINDOW_H */
