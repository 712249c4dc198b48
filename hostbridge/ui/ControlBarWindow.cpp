// The control bar's native windows: the host window inside Illustrator's bar, one child window
// per item of the shown groups, their layout in one row by the screen's density, and the
// overflow button for what does not fit.
#include "platform/Win32Ui.h"

#include <algorithm>

#include "core/Log.h"
#include "ui/ControlBar.h"
#include "ui/ItemKeys.h"
#include "ui/JsonHelpers.h"
#include "ui/NativeWidgets.h"

namespace tesk::ui {

using bridge::platform::utf8ToWide;
using nlohmann::json;

namespace {

// Builds and arranges the Win32 windows behind a control bar. createHostWindows makes the parent
// window, the tooltip and the overflow button once; buildWidgetWindows then gives a widget up to
// three child windows (caption, control, arrow), and layout places or hides them again whenever
// the host gets WM_SIZE. The host's window procedure finds its ControlBar through native::ownerOf
// and hands drawing and commands back to it. Windows, fonts and brushes are held as untyped
// pointers where null means the piece does not exist, so most steps test for it. The host must
// exist before widgets are built, because it is their parent.
constexpr int kOverflowId = 1999;
constexpr const wchar_t* kHostClass = L"TESK_NativeControlBarHost_v1";

using native::createChild;
using native::hwnd;

} // namespace

struct ControlBarProcs {
    static LRESULT CALLBACK host(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
        // Runs before the WM_NCCREATE test so that ownerOf sees that message and its lparam too.
        auto* bar = static_cast<ControlBar*>(native::ownerOf(w, message, lparam));
        if (message == WM_NCCREATE) return TRUE;
        // With no owner there is no bar to ask, so default handling answers. Everything below may
        // use bar without a test.
        if (!bar) return DefWindowProcW(w, message, wparam, lparam);
        LRESULT themed = 0;
        if (native::handleThemeMessage(bar->theme_, bar->backgroundBrush_, bar->inputBrush_, w, message,
                                       wparam, &themed))
            return themed;
        switch (message) {
        case WM_SIZE:
            // The new size is not taken from lparam; layout reads the platform window's client
            // area instead.
            bar->layout();
            return 0;
        case WM_DRAWITEM:
            if (bar->drawItem(reinterpret_cast<const void*>(lparam))) return TRUE;
            return DefWindowProcW(w, message, wparam, lparam);
        case WM_COMMAND:
            bar->handleCommand(LOWORD(wparam), HIWORD(wparam));
            return 0;
        default:
            return DefWindowProcW(w, message, wparam, lparam);
        }
    }
};

int ControlBar::scale(int logical) const {
    return native::scaleForDpi(hostWindow_, platformWindow_, logical);
}

// The result is in device pixels already, so callers add scaled padding to it but must not scale
// it again. Empty text, a missing host or a missing DC gives scale(44), which keeps a usable
// width.
int ControlBar::measureText(const std::string& utf8) const {
    const std::wstring text = utf8ToWide(utf8);
    if (text.empty() || !hostWindow_) return scale(44);
    HDC dc = GetDC(hwnd(hostWindow_));
    if (!dc) return scale(44);
    // A fresh DC carries a default font, so the bar's own font has to be selected for the width to
    // match what is shown. The old one goes back before the DC is released.
    HGDIOBJ old = font_ ? SelectObject(dc, static_cast<HGDIOBJ>(font_)) : nullptr;
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (font_) SelectObject(dc, old);
    ReleaseDC(hwnd(hostWindow_), dc);
    return size.cx;
}

// The brushes and fonts of the theme in use; the windows that show them are repainted.
void ControlBar::applyFonts() {
    // A window keeps using the font handle it was last sent, so once the old fonts are replaced,
    // each existing caption, control and arrow must get the new one. Windows built later pick up
    // font_ in buildWidgetWindows.
    native::replaceThemeBrushes(theme_, &backgroundBrush_, &inputBrush_);
    native::deleteObject(&font_);
    native::deleteObject(&semiboldFont_);
    font_ = native::createUiFont(scale(12), FW_NORMAL);
    semiboldFont_ = native::createUiFont(scale(12), FW_SEMIBOLD);
    if (!hostWindow_) return;
    for (const ControlBarWidget& w : widgets_)
        for (void* win : {w.caption, w.control, w.arrow})
            if (win) SendMessageW(hwnd(win), WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    repaintHost();
}

void ControlBar::repaintHost() const {
    if (hostWindow_) InvalidateRect(hwnd(hostWindow_), nullptr, TRUE);
}

bool ControlBar::createHostWindows() {
    // A repeated call is harmless: the existing windows are kept and reported as success.
    if (hostWindow_) return true;
    HWND host = native::createHostWindow(kHostClass, &ControlBarProcs::host, &classRegistered_,
                                         L"TESK ControlBar", platformWindow_, 200, 32, this);
    if (!host) return false;
    hostWindow_ = host;
    // Only the host is essential. If the tooltip or the overflow button can't be created the
    // function still succeeds, and addTooltip and layout skip the missing piece.
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, L"tooltips_class32", L"", WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, host, nullptr,
                        bridge::platform::pluginInstance(), nullptr);
    // Setting a maximum width is what lets a Windows tooltip wrap onto several lines; here it
    // breaks at 320 pixels.
    if (tooltip_) SendMessageW(hwnd(tooltip_), TTM_SETMAXTIPWIDTH, 0, 320);
    // Created without WS_VISIBLE: it stays hidden until layout finds an item that doesn't fit.
    overflowButton_ = createChild(L"BUTTON", L"\u00BB", WS_CHILD | BS_OWNERDRAW, 24, 24, host, kOverflowId);
    if (overflowButton_) installHoverSubclass(overflowButton_);
    return true;
}

void ControlBar::addTooltip(void* window, const std::string& text) {
    if (!tooltip_ || !window || text.empty()) return;
    std::wstring wide = utf8ToWide(text);
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    // TTF_IDISHWND makes uId a window handle rather than a number, and TTF_SUBCLASS lets the
    // tooltip watch that window's mouse messages itself, so the host needn't relay them.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = hwnd(hostWindow_);
    info.uId = reinterpret_cast<UINT_PTR>(window);
    info.lpszText = wide.data();
    SendMessageW(hwnd(tooltip_), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void ControlBar::destroyWidgetWindows() {
    // Walks the addresses of the handles, so each one is nulled in the widget itself once its
    // window is gone. Clearing the list makes any index from widgetOfControl stale.
    for (ControlBarWidget& w : widgets_)
        for (void** win : {&w.caption, &w.control, &w.arrow})
            if (*win) {
                DestroyWindow(hwnd(*win));
                *win = nullptr;
            }
    widgets_.clear();
}

void ControlBar::buildWidgetWindows(ControlBarWidget& w, const std::string& label,
                                    const std::string& tooltip) {
    // The widget's type, item and ids must be filled in before this call. A type that matches no
    // branch gets no windows. The sizes passed below are provisional and unscaled; layout sets the
    // real ones.
    void* host = hostWindow_;
    const std::wstring wideLabel = utf8ToWide(label);
    const DWORD base = WS_CHILD | WS_VISIBLE;
    const std::string& t = w.type;
    if (t == "separator") {
        // A separator is an owner-drawn button too, so it is painted through WM_DRAWITEM, but it
        // gets no hover handling and no tooltip.
        w.control = createChild(L"BUTTON", L"", base | BS_OWNERDRAW, 8, 24, host, w.controlId);
    } else if (t == "button" || t == "iconButton" || t == "toggle") {
        w.control = createChild(L"BUTTON", wideLabel, base | BS_OWNERDRAW, 72, 24, host, w.controlId);
        if (w.control) installHoverSubclass(w.control);
        addTooltip(w.control, tooltip);
    } else if (t == "label") {
        // A label shows the current string value stored under its item id; without one it falls
        // back to the item's "text", then to its "label".
        const json& v = w.itemId.empty() ? json() : values_.value(w.itemId, json());
        const std::string text = v.is_string() ? v.get<std::string>()
                                               : itemString(w.item, "text", itemString(w.item, "label", ""));
        w.control = createChild(L"STATIC", utf8ToWide(text), base | SS_ENDELLIPSIS | SS_CENTERIMAGE, 96, 24,
                                host, w.controlId);
        addTooltip(w.control, tooltip);
    } else if (t == "number" || t == "text" || t == "select") {
        if (!label.empty())
            w.caption = createChild(L"STATIC", wideLabel, base | SS_CENTERIMAGE | SS_RIGHT, 44, 24, host, 0);
        if (t == "select") {
            // For a combo box the height covers the dropped-down list as well, hence 180 rather
            // than the row's 24.
            w.control = createChild(L"COMBOBOX", L"", base | WS_VSCROLL | CBS_DROPDOWNLIST, 96, 180, host,
                                    w.controlId);
            native::listOptions(w.control, w.item);
        } else {
            w.control =
                createChild(L"EDIT", L"", base | WS_BORDER | ES_AUTOHSCROLL, 70, 22, host, w.controlId);
            if (w.control) installEditSubclass(w.control);
            const auto presets = w.item.find("presets");
            // Only a number field with a non-empty presets array gets an arrow; layout adds the
            // arrow's width only when the window exists.
            if (t == "number" && presets != w.item.end() && presets->is_array() && !presets->empty())
                w.arrow = createChild(L"BUTTON", L"\u25BE", base | BS_OWNERDRAW, 18, 22, host, w.arrowId);
            if (w.arrow) installHoverSubclass(w.arrow);
        }
        addTooltip(w.control, tooltip);
    }
    for (void* win : {w.caption, w.control, w.arrow})
        if (win && font_) SendMessageW(hwnd(win), WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    // Only a boolean false disables the control. A missing key, or a value of another type, leaves
    // it enabled.
    const auto enabled = w.item.is_object() ? w.item.find("enabled") : w.item.end();
    // A disabled number field's presets arrow goes with it: a preset would change its value and
    // run its action.
    if (w.control && w.item.is_object() && enabled != w.item.end() && enabled->is_boolean() &&
        !enabled->get<bool>())
        for (void* win : {w.control, w.arrow})
            if (win) EnableWindow(hwnd(win), FALSE);
}

void ControlBar::layout() {
    if (!hostWindow_ || !platformWindow_) return;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(platformWindow_), &client);
    // The minimum of 160 by 30 device pixels keeps the arithmetic below sensible while the
    // platform window is tiny or has no size yet.
    const int W = std::max<int>(160, client.right - client.left);
    const int H = std::max<int>(30, client.bottom - client.top);
    // A size change here sends WM_SIZE to the host and so enters layout again; that inner call
    // finds the size already set, which ends the recursion.
    MoveWindow(hwnd(hostWindow_), 0, 0, W, H, TRUE);
    const int gap = scale(6), controlH = scale(24), editH = scale(22), overflowRoom = scale(30);
    // Centres the row but never closer to the top than scale(2). With H = 32 and a scale of 1,
    // controls start at 4 and the shorter edit fields at 5, so their middles line up.
    const int controlTop = std::max(scale(2), (H - controlH) / 2);
    const int editTop = std::max(scale(2), (H - editH) / 2);
    int x = scale(8);
    bool anyOverflow = false;
    for (ControlBarWidget& w : widgets_) {
        const json& item = w.item;
        const int captionW = w.caption ? measureText(itemString(item, "label", "")) + scale(6) : 0;
        const int lead = w.caption ? captionW + scale(4) : 0;
        const auto width = item.is_object() ? item.find("width") : item.end();
        // A width from the item is in logical pixels and wins over the type's default when
        // positive. It is cut to an integer first, so 0.5 becomes 0 and counts as not given.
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
            controlW = std::max(measureText(itemString(item, "label", w.itemId)) + scale(20), scale(54));
        else if (w.type == "number")
            controlW = scale(66);
        else if (w.type == "text")
            controlW = scale(110);
        else if (w.type == "select")
            controlW = scale(98);
        else if (w.type == "label")
            controlW = std::max(
                measureText(itemString(item, "text", itemString(item, "label", ""))) + scale(12), scale(60));
        const int arrowW = w.arrow ? scale(18) : 0;
        const int total = lead + controlW + arrowW;
        // Room for the overflow button is kept even when nothing overflows. At scale 1 with W =
        // 200 the limit is 170: at x = 140 a 98-wide select would end at 238 and is hidden. x does
        // not advance, so a later 8-wide separator, ending at 148, is still shown.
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
            // Edit fields use their own height and top, while a select gets the height of its open
            // list.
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
            // The button starts scale(26) from the right edge and is scale(22) wide, so it lies
            // inside the scale(30) kept free above.
            MoveWindow(hwnd(overflowButton_), W - scale(26), controlTop, scale(22), controlH, TRUE);
            ShowWindow(hwnd(overflowButton_), SW_SHOW);
        } else {
            ShowWindow(hwnd(overflowButton_), SW_HIDE);
        }
    }
}

void ControlBar::releaseFonts() {
    // Covers the two theme brushes as well as the fonts.
    for (void** o : {&font_, &semiboldFont_, &backgroundBrush_, &inputBrush_})
        native::deleteObject(o);
}

void ControlBar::destroyNativeWindow(void* w) {
    DestroyWindow(hwnd(w));
}

// Returns widgets_.size() when nothing matches, so compare before indexing. Captions and arrows
// are not searched, and a null argument would match a widget that has no control.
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
