/*
 * Wraps the Win32 and GDI calls behind the plug-in's native windows and keeps no state: handles,
 * brushes and the registration flag belong to the callers. The owner given to createHostWindow
 * travels as the creation parameter to ownerOf, which stores it in the window and returns it for
 * later messages. The caller's procedure can then offer messages to handleThemeMessage, with the
 * brushes made by replaceThemeBrushes. The option functions link list lines and JSON entries by
 * index alone, so the list must keep the order of the options.
 */
#include "ui/NativeWidgets.h"

#include <algorithm>

#include "ui/ItemKeys.h"

namespace tesk::ui::native {

using bridge::platform::pluginInstance;
using bridge::platform::utf8ToWide;
using bridge::platform::wideToUtf8;

HWND createHostWindow(const wchar_t* className, WNDPROC proc, bool* registered, const wchar_t* title,
                      void* parent, int minWidth, int minHeight, void* owner) {
    if (!*registered) {
        const INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        // No background brush is set, so the background is painted only by the handling of
        // WM_ERASEBKGND.
        WNDCLASSW cls{};
        cls.lpfnWndProc = proc;
        // Windows finds a class by name and module, so this must be the same instance that is
        // given to CreateWindowExW below.
        cls.hInstance = pluginInstance();
        cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        cls.lpszClassName = className;
        RegisterClassW(&cls); // a class left by an earlier start is reused
        *registered = true;
    }
    // Left and top of a client area are 0, so right and bottom are its size. A parent of 150 by
    // 400 with a minimum of 220 by 160 gives 220 by 400.
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(parent), &client);
    // WM_NCCREATE is sent inside this call, so the procedure has its owner before the handle is
    // returned. WS_CLIPCHILDREN keeps the erasing from painting over the controls.
    return CreateWindowExW(0, className, title, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                           0, std::max<LONG>(minWidth, client.right),
                           std::max<LONG>(minHeight, client.bottom), hwnd(parent), nullptr, pluginInstance(),
                           owner);
}

void* ownerOf(HWND w, UINT message, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs ? cs->lpCreateParams : nullptr));
        return nullptr;
    }
    return reinterpret_cast<void*>(GetWindowLongPtrW(w, GWLP_USERDATA));
}

HWND createChild(const wchar_t* className, const std::wstring& text, DWORD style, int width, int height,
                 void* parent, int controlId) {
    // For a child window the menu argument carries the control id, which comes back in the low
    // word of WM_COMMAND. The style must therefore contain WS_CHILD.
    return CreateWindowExW(0, className, text.c_str(), style, 0, 0, width, height, hwnd(parent),
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(controlId)), pluginInstance(),
                           nullptr);
}

std::string windowText(void* w, int capacity) {
    std::wstring buffer(static_cast<std::size_t>(capacity), L'\0');
    const int n = GetWindowTextW(hwnd(w), buffer.data(), capacity);
    // Cuts off the unused zeros; an empty text and a failed read both give an empty string.
    buffer.resize(static_cast<std::size_t>(std::max(0, n)));
    return wideToUtf8(buffer);
}

void showText(void* w, const nlohmann::json& value) {
    // Null is shown as the word null, and the double 5.0 as 5.0.
    SetWindowTextW(hwnd(w), utf8ToWide(value.is_string() ? value.get<std::string>() : value.dump()).c_str());
}

void listOptions(void* list, const nlohmann::json& item) {
    const auto options = item.is_object() ? item.find("options") : item.end();
    if (!list || !item.is_object() || options == item.end() || !options->is_array()) return;
    for (const nlohmann::json& o : *options) {
        const std::wstring text = utf8ToWide(optionText(o));
        // The list keeps its own copy of the text, so the temporary string may go.
        SendMessageW(hwnd(list), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void chooseOption(void* list, const nlohmann::json& item, const nlohmann::json& value) {
    const auto options = item.is_object() ? item.find("options") : item.end();
    if (!item.is_object() || options == item.end() || !options->is_array()) return;
    for (std::size_t i = 0; i < options->size(); ++i)
        if (sameValue(optionValue((*options)[i]), value)) {
            // Choosing by message sends no CBN_SELCHANGE, so showing a stored value runs no
            // action.
            SendMessageW(hwnd(list), CB_SETCURSEL, i, 0);
            return;
        }
}

bool chosenOption(void* list, const nlohmann::json& item, nlohmann::json* value) {
    const auto options = item.is_object() ? item.find("options") : item.end();
    if (!item.is_object() || options == item.end() || !options->is_array()) return false;
    const LRESULT chosen = SendMessageW(hwnd(list), CB_GETCURSEL, 0, 0);
    // Without a choice the list answers CB_ERR, which is -1.
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= options->size()) return false;
    *value = optionValue((*options)[static_cast<std::size_t>(chosen)]);
    return true;
}

int scaleForDpi(void* first, void* fallback, int value) {
    HWND w = first ? hwnd(first) : hwnd(fallback);
    HDC dc = GetDC(w);
    int dpi = 96;
    if (dc) {
        dpi = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(w, dc);
    }
    // MulDiv rounds to the nearest pixel: 26 at 120 dpi is 32.5 and becomes 33.
    return MulDiv(value, dpi > 0 ? dpi : 96, 96);
}

HFONT createUiFont(int height, int weight) {
    // A negative height asks for the character height; a positive one would mean the whole cell
    // with its internal leading.
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS, L"Microsoft YaHei UI");
}

// Clears the caller's handle, so a second call does nothing.
void deleteObject(void** object) {
    if (*object) DeleteObject(static_cast<HGDIOBJ>(*object));
    *object = nullptr;
}

// Windows already painted keep the old colours until they are invalidated, which is left to the
// caller.
void replaceThemeBrushes(const ThemeColors& theme, void** background, void** input) {
    deleteObject(background);
    deleteObject(input);
    *background = CreateSolidBrush(theme.background);
    *input = CreateSolidBrush(theme.inputBackground);
}

bool handleThemeMessage(const ThemeColors& theme, void* background, void* input, HWND w, UINT message,
                        WPARAM wparam, LRESULT* result) {
    HDC dc = reinterpret_cast<HDC>(wparam);
    switch (message) {
    // Answers 1, meaning erased, even when there is no brush yet.
    case WM_ERASEBKGND: {
        if (background) {
            RECT client{0, 0, 0, 0};
            GetClientRect(w, &client);
            FillRect(dc, &client, static_cast<HBRUSH>(background));
        }
        *result = 1;
        return true;
    }
    // The background colour fills behind the characters and the returned brush fills the rest of
    // the field, so both use the input background.
    case WM_CTLCOLOREDIT:
        SetBkColor(dc, theme.inputBackground);
        SetTextColor(dc, theme.text);
        *result = reinterpret_cast<LRESULT>(input);
        return true;
    // Read-only and disabled edit fields send this message too.
    case WM_CTLCOLORSTATIC:
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, theme.text);
        *result = reinterpret_cast<LRESULT>(background);
        return true;
    default:
        return false;
    }
}

} // namespace tesk::ui::native
