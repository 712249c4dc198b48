#pragma once
// What the control bar's and the side panel's native windows have in common: the host window
// of the plug-in's own class inside Illustrator's window, child controls, texts read from
// them, sizes by the window's screen density, the interface font, and the theme's brushes with
// the background and control-colour messages that use them.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Win32Ui.h"
#include "ui/ThemeColors.h"

namespace tesk::ui::native {

inline HWND hwnd(void* w) {
    return static_cast<HWND>(w);
}

// A host window of `className` (registered with `proc` the first time, when `*registered` is
// still false), a visible child of `parent` filling its client area but at least the minimum
// size, with `owner` kept for the procedure (see ownerOf).
HWND createHostWindow(const wchar_t* className, WNDPROC proc, bool* registered, const wchar_t* title,
                      void* parent, int minWidth, int minHeight, void* owner);
// In a host window's procedure: keeps the creation parameter at WM_NCCREATE (the procedure then
// answers TRUE) and returns it for every later message; null before.
void* ownerOf(HWND window, UINT message, LPARAM lparam);

HWND createChild(const wchar_t* className, const std::wstring& text, DWORD style, int width, int height,
                 void* parent, int controlId);
// A window's text as UTF-8, read in a buffer of `capacity` wide characters (so at most
// capacity - 1 of them).
std::string windowText(void* window, int capacity);

// A value shown as a window's text: a string as it is, anything else as compact JSON.
void showText(void* window, const nlohmann::json& value);
// A drop-down list gets one line per entry of the item's `options`.
void listOptions(void* list, const nlohmann::json& item);
// A drop-down list of the item's `options` chooses the first entry standing for the value (no
// match keeps the choice); the value of the chosen entry, false when nothing valid is chosen.
void chooseOption(void* list, const nlohmann::json& item, const nlohmann::json& value);
bool chosenOption(void* list, const nlohmann::json& item, nlohmann::json* value);

// A size at 96 dots per inch in pixels of the first window's screen (the fallback's while there
// is no first window, the screen's while there is neither; 96 without a device context).
int scaleForDpi(void* window, void* fallback, int value);
// "Microsoft YaHei UI" with a character height of `height` pixels.
HFONT createUiFont(int height, int weight);
void deleteObject(void** object);

// The solid brushes of the theme's background and input background, replacing the old ones.
void replaceThemeBrushes(const ThemeColors& theme, void** background, void** input);
// WM_ERASEBKGND (the background brush over the client area), WM_CTLCOLOREDIT (the input
// background behind the text colour) and WM_CTLCOLORSTATIC (transparent text on the
// background brush); false for every other message.
bool handleThemeMessage(const ThemeColors& theme, void* background, void* input, HWND window, UINT message,
                        WPARAM wparam, LRESULT* result);

} // namespace tesk::ui::native
