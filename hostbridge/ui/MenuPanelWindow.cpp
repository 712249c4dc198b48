// The side panel's native windows: a host window of our own class filling Illustrator's panel,
// and one column of standard controls for the mounted items.
#include "platform/Win32Ui.h"

#include <algorithm>

#include "ui/ItemKeys.h"
#include "ui/MenuPanel.h"
#include "ui/NativeWidgets.h"

namespace tesk::ui {

using bridge::platform::utf8ToWide;
using bridge::platform::wideToUtf8;
using nlohmann::json;

namespace {

constexpr const wchar_t* kPanelClass = L"TESK_NativeDockPanelHost_v1";

using native::createChild;
using native::hwnd;
using native::windowText;

} // namespace

// A friend of MenuPanel, so that a plain static callback of the form Windows calls can reach the
// panel's private members.
struct DockPanelProcs {
    static LRESULT CALLBACK dockPanelHostWndProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
        // ownerOf answers null at WM_NCCREATE while it stores the pointer, so that message must be
        // tested before the null check; TRUE lets the creation go on.
        auto* panel = static_cast<MenuPanel*>(native::ownerOf(w, message, lparam));
        if (message == WM_NCCREATE) return TRUE;
        if (!panel) return DefWindowProcW(w, message, wparam, lparam);
        LRESULT themed = 0;
        if (native::handleThemeMessage(panel->theme_, panel->backgroundBrush_, panel->inputBrush_, w, message,
                                       wparam, &themed))
            return themed;
        switch (message) {
        case WM_SIZE:
            // WM_SIZE also arrives during CreateWindowExW, while panelHost_ is still null;
            // layoutPanel then returns without doing anything.
            panel->layoutPanel();
            return 0;
        case WM_COMMAND:
            // Controls send notifications synchronously while they are destroyed, created or
            // filled. They are dropped during a rebuild, when panelWidgets_ is incomplete.
            if (!panel->building_) panel->handlePanelCommand(LOWORD(wparam), HIWORD(wparam));
            return 0;
        default:
            return DefWindowProcW(w, message, wparam, lparam);
        }
    }
};

int MenuPanel::scaleForDpi(int value) const {
    return native::scaleForDpi(panelHost_, panelWindow_, value);
}

// The font is 12 units at 96 dpi, so 18 pixels at 144 dpi. Brushes and font are made even without
// a host window, so that a later buildPanelWidgets finds the font ready.
void MenuPanel::applyPanelTheme() {
    native::replaceThemeBrushes(theme_, &backgroundBrush_, &inputBrush_);
    native::deleteObject(&panelFont_);
    panelFont_ = native::createUiFont(scaleForDpi(12), FW_NORMAL);
    if (!panelHost_) return;
    for (const PanelWidget& w : panelWidgets_)
        for (void* win : {w.label, w.control})
            if (win) SendMessageW(hwnd(win), WM_SETFONT, reinterpret_cast<WPARAM>(panelFont_), TRUE);
    repaintPanelHost();
}

void MenuPanel::repaintPanelHost() const {
    if (panelHost_) InvalidateRect(hwnd(panelHost_), nullptr, TRUE);
}

// Does nothing when the host exists. panelWindow_ must be set before, as it becomes the parent,
// and this object must outlive the window, whose procedure keeps a pointer to it.
bool MenuPanel::createPanelHostWindow() {
    if (panelHost_) return true;
    panelHost_ =
        native::createHostWindow(kPanelClass, &DockPanelProcs::dockPanelHostWndProc, &panelClassRegistered_,
                                 L"TESK SidePanel", panelWindow_, 220, 160, this);
    return panelHost_ != nullptr;
}

void MenuPanel::destroyPanelHost() {
    // The window goes first, so that nothing still draws with the font and brushes deleted below.
    // Its child controls go with it, but their handles in panelWidgets_ are not cleared here.
    if (panelHost_) DestroyWindow(hwnd(panelHost_));
    panelHost_ = nullptr;
    for (void** o : {&panelFont_, &backgroundBrush_, &inputBrush_})
        native::deleteObject(o);
}

void MenuPanel::destroyPanelWidgets() {
    for (PanelWidget& w : panelWidgets_)
        for (void** win : {&w.label, &w.control})
            if (*win) {
                DestroyWindow(hwnd(*win));
                *win = nullptr;
            }
    panelWidgets_.clear();
}

// Makes the controls anew from panelItems_; the values survive in panelValues_ and are put back
// into the new controls one by one.
void MenuPanel::buildPanelWidgets() {
    if (!panelHost_) return;
    building_ = true;
    destroyPanelWidgets();
    // Ids start again at 6000 with each build, and entries that are not objects use none: an
    // object, a string and an object give 6000 and 6001.
    int nextId = 6000;
    void* host = panelHost_;
    for (const json& item : panelItems_) {
        if (!item.is_object()) continue;
        PanelWidget w{itemString(item, "id", ""), itemString(item, "type", "button"), item};
        w.controlId = nextId++;
        // The item's value is only a default. With a value of 5 in the item and 8 already stored,
        // the new control shows 8.
        if (!w.id.empty() && !panelValues_.contains(w.id) && item.contains("value"))
            panelValues_[w.id] = item["value"];
        const std::string label = itemString(item, "label", "");
        const DWORD base = WS_CHILD | WS_VISIBLE;
        if (w.type == "button" || w.type == "toggle") {
            w.control = createChild(L"BUTTON", utf8ToWide(label), base, 120, 28, host, w.controlId);
        } else if (w.type == "label") {
            // A stored string comes first, then the item's text, then its label. A stored value of
            // another type is shown by updateWidgetDisplay below.
            const json v = w.id.empty() ? json() : panelValues_.value(w.id, json());
            const std::string text = v.is_string() ? v.get<std::string>() : itemString(item, "text", label);
            w.control = createChild(L"STATIC", utf8ToWide(text), base, 180, 22, host, w.controlId);
        } else if (w.type == "number" || w.type == "text" || w.type == "select") {
            // The caption has id 0, outside the widgets' range, so handlePanelCommand never
            // matches it.
            if (!label.empty())
                w.label = createChild(L"STATIC", utf8ToWide(label), base | SS_CENTERIMAGE, 80, 22, host, 0);
            if (w.type == "select") {
                // For a combo box the height of 160 includes the dropped list, not just the closed
                // field.
                w.control = createChild(L"COMBOBOX", L"", base | WS_VSCROLL | CBS_DROPDOWNLIST, 110, 160,
                                        host, w.controlId);
                // The lines must be there before updateWidgetDisplay can choose one of them.
                native::listOptions(w.control, item);
            } else {
                w.control =
                    createChild(L"EDIT", L"", base | WS_BORDER | ES_AUTOHSCROLL, 110, 24, host, w.controlId);
            }
        }
        for (void* win : {w.label, w.control})
            if (win && panelFont_)
                SendMessageW(hwnd(win), WM_SETFONT, reinterpret_cast<WPARAM>(panelFont_), FALSE);
        // Added before the display is updated, because updateWidgetDisplay works by index. An
        // unknown type is added too, without a control, and takes up an empty row.
        panelWidgets_.push_back(w);
        updateWidgetDisplay(panelWidgets_.size() - 1);
    }
    building_ = false;
    // The controls were all created at 0,0 and get their places only here.
    layoutPanel();
    repaintPanelHost();
}

// Without a stored value the control stays as it was created. Buttons and toggles are left alone:
// a toggle's state lives only in panelValues_.
void MenuPanel::updateWidgetDisplay(std::size_t index) {
    if (index >= panelWidgets_.size()) return;
    const PanelWidget& w = panelWidgets_[index];
    if (!w.control || w.id.empty() || !panelValues_.contains(w.id)) return;
    const json& v = panelValues_[w.id];
    if (w.type == "number" || w.type == "text" || w.type == "label") {
        native::showText(w.control, v);
    } else if (w.type == "select") {
        native::chooseOption(w.control, w.item, v);
    }
}

void MenuPanel::readWidgetValue(std::size_t index) {
    if (index >= panelWidgets_.size()) return;
    const PanelWidget& w = panelWidgets_[index];
    if (!w.control || w.id.empty()) return;
    if (w.type == "number") {
        double v = 0;
        // When leadingNumber finds no number, the stored value stays and the field keeps its text.
        if (leadingNumber(windowText(w.control, 128), &v)) panelValues_[w.id] = v;
    } else if (w.type == "text") {
        panelValues_[w.id] = windowText(w.control, 512);
    } else if (w.type == "select") {
        json chosen;
        if (native::chosenOption(w.control, w.item, &chosen)) panelValues_[w.id] = chosen;
    }
}

void MenuPanel::layoutPanel() {
    if (!panelHost_ || !panelWindow_) return;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(panelWindow_), &client);
    // The minimum keeps the widths below positive in a very narrow panel; what does not fit is
    // clipped.
    const int W = std::max<int>(200, client.right - client.left);
    const int Hh = std::max<int>(140, client.bottom - client.top);
    MoveWindow(hwnd(panelHost_), 0, 0, W, Hh, TRUE);
    const int m = scaleForDpi(10), h = scaleForDpi(26), g = scaleForDpi(8);
    const int c = W - 2 * m;
    int y = m;
    for (const PanelWidget& w : panelWidgets_) {
        if (w.label && w.control) {
            // At 96 dpi and a width of 240, c is 220: the caption gets min(88, 84) = 84, and the
            // control starts at 100 with a width of 130.
            const int lw = std::min(c * 40 / 100, scaleForDpi(84));
            MoveWindow(hwnd(w.label), m, y, lw, h, TRUE);
            const int cw = std::max(scaleForDpi(60), c - lw - scaleForDpi(6));
            MoveWindow(hwnd(w.control), m + lw + scaleForDpi(6), y, cw,
                       w.type == "select" ? scaleForDpi(160) : h, TRUE);
        } else if (w.control) {
            MoveWindow(hwnd(w.control), m, y, std::max(c, scaleForDpi(80)), h, TRUE);
        }
        // Each entry moves down by one row, 34 pixels at 96 dpi, even a select, whose extra height
        // is its dropped list.
        y += h + g;
    }
}

void MenuPanel::handlePanelCommand(int controlId, int code) {
    for (std::size_t i = 0; i < panelWidgets_.size(); ++i) {
        // A copy, so that the entry stays valid even if the action run below leads to a rebuild of
        // panelWidgets_.
        const PanelWidget w = panelWidgets_[i];
        if (w.controlId != controlId) continue;
        if ((w.type == "button" || w.type == "toggle") && code == BN_CLICKED) {
            if (w.type == "toggle" && !w.id.empty()) {
                const json v = panelValues_.value(w.id, json());
                // A missing or non-boolean value counts as off, so the first click stores true. It
                // is stored before the action runs, which therefore sees the new state.
                panelValues_[w.id] = !(v.is_boolean() && v.get<bool>());
            }
            const std::string action = itemString(w.item, "action", itemString(w.item, "onChangeAction", ""));
            if (!action.empty()) runPanelAction(action);
        } else if (w.type == "select" && code == CBN_SELCHANGE) {
            readWidgetValue(i);
            const std::string action = itemString(w.item, "onChangeAction", "");
            if (!action.empty()) runPanelAction(action);
        } else if ((w.type == "number" || w.type == "text") && code == EN_KILLFOCUS) {
            // Typed text is stored when the field loses the focus, not at each key, and runs no
            // action. Clicking a button moves the focus first, so its action finds the new value.
            readWidgetValue(i);
        }
        return;
    }
}

} // namespace tesk::ui
