// The control bar's native windows: the host window inside Illustrator's bar, one child window
// per item of the shown groups, their layout in one row by the screen's density, and the
// overflow button for what does not fit.
#include "platform/Win32Ui.h"

#include <algorithm>

#include "core/Log.h"
#include "ui/ControlBar.h"
#include "ui/JsonHelpers.h"

namespace tesk::ui {

using bridge::platform::utf8ToWide;
using nlohmann::json;

namespace {

constexpr int kOverflowId = 1999;
constexpr const wchar_t* kHostClass = L"TESK_NativeControlBarHost_v1";

HWND hwnd(void* w) {
    return static_cast<HWND>(w);
}

HWND child(const wchar_t* cls, const std::wstring& text, DWORD style, int w, int h, HWND parent, int id) {
    return CreateWindowExW(0, cls, text.c_str(), style, 0, 0, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)),
                           bridge::platform::pluginInstance(), nullptr);
}

std::string optionText(const json& option) {
    if (option.is_object()) {
        const auto it = option.find("label");
        return it != option.end() && it->is_string() ? it->get<std::string>() : std::string();
    }
    return option.dump();
}

} // namespace

struct ControlBarProcs {
    static LRESULT CALLBACK host(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(cs ? cs->lpCreateParams : nullptr));
            return TRUE;
        }
        auto* bar = reinterpret_cast<ControlBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!bar) return DefWindowProcW(window, message, wparam, lparam);
        switch (message) {
        case WM_SIZE:
            bar->layout();
            return 0;
        case WM_COMMAND:
            bar->handleCommand(LOWORD(wparam), HIWORD(wparam));
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
        }
    }

    static LRESULT CALLBACK edit(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                 DWORD_PTR ref) {
        auto* bar = reinterpret_cast<ControlBar*>(ref);
        if (message == WM_NCDESTROY) {
            RemoveWindowSubclass(window, &ControlBarProcs::edit, id);
            return DefSubclassProc(window, message, wparam, lparam);
        }
        const std::size_t index = bar->widgetOfControl(window);
        if (index >= bar->widgets_.size()) return DefSubclassProc(window, message, wparam, lparam);
        const bool number = bar->widgets_[index].type == "number";
        if (message == WM_KEYDOWN && wparam == VK_RETURN) {
            const ControlBar::Widget w = bar->widgets_[index];
            bar->commitWidget(index);
            std::string action =
                ControlBar::itemText(w.item, "onEnterAction", ControlBar::itemText(w.item, "action", ""));
            if (!action.empty())
                bar->runItemAction(w.groupId, action, w.itemId);
            else
                bar->focusHost();
            return 0;
        }
        if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
            bar->showValue(index);
            bar->focusHost();
            return 0;
        }
        if (message == WM_KEYDOWN && number && (wparam == VK_UP || wparam == VK_DOWN)) {
            bar->stepNumber(index, wparam == VK_UP ? 1 : -1);
            return 0;
        }
        if (message == WM_MOUSEWHEEL && number) {
            bar->stepNumber(index, GET_WHEEL_DELTA_WPARAM(wparam) > 0 ? 1 : -1);
            return 0;
        }
        if (message == WM_CHAR && (wparam == VK_RETURN || wparam == VK_ESCAPE)) return 0;
        return DefSubclassProc(window, message, wparam, lparam);
    }
};

int ControlBar::scale(int logical) const {
    HWND w = hostWindow_ ? hwnd(hostWindow_) : hwnd(platformWindow_);
    HDC dc = GetDC(w);
    int dpi = 96;
    if (dc) {
        dpi = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(w, dc);
    }
    return MulDiv(logical, dpi > 0 ? dpi : 96, 96);
}

int ControlBar::measureText(const std::string& utf8) const {
    const std::wstring text = utf8ToWide(utf8);
    if (text.empty() || !hostWindow_) return scale(44);
    HDC dc = GetDC(hwnd(hostWindow_));
    if (!dc) return scale(44);
    HGDIOBJ old = font_ ? SelectObject(dc, static_cast<HGDIOBJ>(font_)) : nullptr;
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (font_) SelectObject(dc, old);
    ReleaseDC(hwnd(hostWindow_), dc);
    return size.cx;
}

void ControlBar::applyFonts() {
    if (font_) DeleteObject(static_cast<HGDIOBJ>(font_));
    if (semiboldFont_) DeleteObject(static_cast<HGDIOBJ>(semiboldFont_));
    const int height = -scale(12);
    font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS, L"Microsoft YaHei UI");
    semiboldFont_ =
        CreateFontW(height, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS, L"Microsoft YaHei UI");
    if (!hostWindow_) return;
    for (const Widget& w : widgets_)
        for (void* win : {w.caption, w.control, w.arrow})
            if (win) SendMessageW(hwnd(win), WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

bool ControlBar::createHostWindows() {
    if (hostWindow_) return true;
    if (!classRegistered_) {
        const INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSW cls{};
        cls.lpfnWndProc = &ControlBarProcs::host;
        cls.hInstance = bridge::platform::pluginInstance();
        cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        cls.lpszClassName = kHostClass;
        RegisterClassW(&cls); // an existing class (an earlier start) is reused
        classRegistered_ = true;
    }
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(platformWindow_), &client);
    HWND host = CreateWindowExW(0, kHostClass, L"TESK ControlBar",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                std::max<LONG>(200, client.right), std::max<LONG>(32, client.bottom),
                                hwnd(platformWindow_), nullptr, bridge::platform::pluginInstance(), this);
    if (!host) return false;
    hostWindow_ = host;
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, L"tooltips_class32", L"", WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, host, nullptr,
                        bridge::platform::pluginInstance(), nullptr);
    if (tooltip_) SendMessageW(hwnd(tooltip_), TTM_SETMAXTIPWIDTH, 0, 320);
    overflowButton_ = child(L"BUTTON", L"\u00BB", WS_CHILD | BS_OWNERDRAW, 24, 24, host, kOverflowId);
    return true;
}

void ControlBar::addTooltip(void* window, const std::string& text) {
    if (!tooltip_ || !window || text.empty()) return;
    std::wstring wide = utf8ToWide(text);
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = hwnd(hostWindow_);
    info.uId = reinterpret_cast<UINT_PTR>(window);
    info.lpszText = wide.data();
    SendMessageW(hwnd(tooltip_), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void ControlBar::destroyWidgetWindows() {
    for (Widget& w : widgets_)
        for (void** win : {&w.caption, &w.control, &w.arrow})
            if (*win) {
                DestroyWindow(hwnd(*win));
                *win = nullptr;
            }
    widgets_.clear();
}

void ControlBar::buildWidgetWindows(Widget& w, const std::string& label, const std::string& tooltip) {
    HWND host = hwnd(hostWindow_);
    const std::wstring wideLabel = utf8ToWide(label);
    const DWORD base = WS_CHILD | WS_VISIBLE;
    const std::string& t = w.type;
    if (t == "separator") {
        w.control = child(L"BUTTON", L"", base | BS_OWNERDRAW, 8, 24, host, w.controlId);
    } else if (t == "button" || t == "iconButton" || t == "toggle") {
        w.control = child(L"BUTTON", wideLabel, base | BS_OWNERDRAW, 72, 24, host, w.controlId);
        addTooltip(w.control, tooltip);
    } else if (t == "label") {
        const json& v = w.itemId.empty() ? json() : values_.value(w.itemId, json());
        const std::string text =
            v.is_string() ? v.get<std::string>()
                          : ControlBar::itemText(w.item, "text", ControlBar::itemText(w.item, "label", ""));
        w.control = child(L"STATIC", utf8ToWide(text), base | SS_ENDELLIPSIS | SS_CENTERIMAGE, 96, 24, host,
                          w.controlId);
        addTooltip(w.control, tooltip);
    } else if (t == "number" || t == "text" || t == "select") {
        if (!label.empty())
            w.caption = child(L"STATIC", wideLabel, base | SS_CENTERIMAGE | SS_RIGHT, 44, 24, host, 0);
        if (t == "select") {
            w.control =
                child(L"COMBOBOX", L"", base | WS_VSCROLL | CBS_DROPDOWNLIST, 96, 180, host, w.controlId);
            const auto options = w.item.find("options");
            if (w.control && options != w.item.end() && options->is_array())
                for (const json& o : *options) {
                    const std::wstring text = utf8ToWide(optionText(o));
                    SendMessageW(hwnd(w.control), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                }
        } else {
            w.control = child(L"EDIT", L"", base | WS_BORDER | ES_AUTOHSCROLL, 70, 22, host, w.controlId);
            if (w.control)
                SetWindowSubclass(hwnd(w.control), &ControlBarProcs::edit, 1,
                                  reinterpret_cast<DWORD_PTR>(this));
            const auto presets = w.item.find("presets");
            if (t == "number" && presets != w.item.end() && presets->is_array() && !presets->empty())
                w.arrow = child(L"BUTTON", L"\u25BE", base | BS_OWNERDRAW, 18, 22, host, w.arrowId);
        }
        addTooltip(w.control, tooltip);
    }
    for (void* win : {w.caption, w.control, w.arrow})
        if (win && font_) SendMessageW(hwnd(win), WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    const auto enabled = w.item.is_object() ? w.item.find("enabled") : w.item.end();
    if (w.control && w.item.is_object() && enabled != w.item.end() && enabled->is_boolean() &&
        !enabled->get<bool>())
        EnableWindow(hwnd(w.control), FALSE);
}

void ControlBar::layout() {
    if (!hostWindow_ || !platformWindow_) return;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(platformWindow_), &client);
    const int W = std::max<int>(160, client.right - client.left);
    const int H = std::max<int>(30, client.bottom - client.top);
    MoveWindow(hwnd(hostWindow_), 0, 0, W, H, TRUE);
    const int gap = scale(6), controlH = scale(24), editH = scale(22), overflowRoom = scale(30);
    const int controlTop = std::max(scale(2), (H - controlH) / 2);
    const int editTop = std::max(scale(2), (H - editH) / 2);
    int x = scale(8);
    bool anyOverflow = false;
    for (Widget& w : widgets_) {
        const json& item = w.item;
        const int captionW = w.caption ? measureText(itemText(item, "label", "")) + scale(6) : 0;
        const int lead = w.caption ? captionW + scale(4) : 0;
        const auto width = item.is_object() ? item.find("width") : item.end();
        const int given =
            item.is_object() && width != item.end() && width->is_number() ? width->get<int>() : 0;
        int controlW = 0;
        if (given > 0)
            controlW = scale(given);
        else if (w.type == "separator")
            controlW = scale(8);
        else if (w.type == "iconButton")
            controlW = scale(28);
        else if (w.type == "button" || w.type == "toggle")
            controlW = std::max(measureText(itemText(item, "label", w.itemId)) + scale(20), scale(54));
        else if (w.type == "number")
            controlW = scale(66);
        else if (w.type == "text")
            controlW = scale(110);
        else if (w.type == "select")
            controlW = scale(98);
        else if (w.type == "label")
            controlW = std::max(measureText(itemText(item, "text", itemText(item, "label", ""))) + scale(12),
                                scale(60));
        const int arrowW = w.arrow ? scale(18) : 0;
        const int total = lead + controlW + arrowW;
        if (W - overflowRoom < x + total) {
            w.overflowed = true;
            anyOverflow = true;
            for (void* win : {w.caption, w.control, w.arrow})
                if (win) ShowWindow(hwnd(win), SW_HIDE);
            continue;
        }
        w.overflowed = false;
        if (w.caption) {
            MoveWindow(hwnd(w.caption), x, controlTop, captionW, controlH, TRUE);
            ShowWindow(hwnd(w.caption), SW_SHOW);
        }
        if (w.control) {
            if (w.type == "number" || w.type == "text")
                MoveWindow(hwnd(w.control), x + lead, editTop, controlW, editH, TRUE);
            else if (w.type == "select")
                MoveWindow(hwnd(w.control), x + lead, controlTop, controlW, scale(180), TRUE);
            else
                MoveWindow(hwnd(w.control), x + lead, controlTop, controlW, controlH, TRUE);
            ShowWindow(hwnd(w.control), SW_SHOW);
        }
        if (w.arrow) {
            MoveWindow(hwnd(w.arrow), x + lead + controlW, editTop, arrowW, editH, TRUE);
            ShowWindow(hwnd(w.arrow), SW_SHOW);
        }
        x += total + gap;
    }
    if (overflowButton_) {
        if (anyOverflow) {
            MoveWindow(hwnd(overflowButton_), W - scale(26), controlTop, scale(22), controlH, TRUE);
            ShowWindow(hwnd(overflowButton_), SW_SHOW);
        } else {
            ShowWindow(hwnd(overflowButton_), SW_HIDE);
        }
    }
}

void ControlBar::releaseFonts() {
    for (void** f : {&font_, &semiboldFont_})
        if (*f) {
            DeleteObject(static_cast<HGDIOBJ>(*f));
            *f = nullptr;
        }
}

void ControlBar::destroyNativeWindow(void* window) {
    DestroyWindow(hwnd(window));
}

std::size_t ControlBar::widgetOfControl(void* window) const {
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (widgets_[i].control == window) return i;
    return widgets_.size();
}

void ControlBar::focusHost() const {
    bridge::HostHooks* hooks = hostHooks();
    if (hooks && hooks->focusHost) hooks->focusHost();
}

} // namespace tesk::ui
