// The side panel's native windows: a host window of our own class filling Illustrator's panel,
// and one column of standard controls for the mounted items.
#include "platform/Win32Ui.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <sstream>

#include "ui/MenuPanel.h"

namespace tesk::ui {

using bridge::platform::utf8ToWide;
using bridge::platform::wideToUtf8;
using nlohmann::json;

namespace {

constexpr const wchar_t* kPanelClass = L"TESK_NativeDockPanelHost_v1";

HWND hwnd(void* w) {
    return static_cast<HWND>(w);
}

std::string textKey(const json& o, const char* key, const std::string& fallback) {
    if (!o.is_object()) return fallback;
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

json optionValue(const json& option) {
    if (option.is_object()) {
        const auto it = option.find("value");
        return it == option.end() ? json() : *it;
    }
    return option;
}

bool sameValue(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    return a == b;
}

HWND child(const wchar_t* cls, const std::wstring& text, DWORD style, int w, int h, HWND parent, int id) {
    return CreateWindowExW(0, cls, text.c_str(), style, 0, 0, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)),
                           bridge::platform::pluginInstance(), nullptr);
}

std::string windowText(void* window, int capacity) {
    std::wstring buffer(static_cast<std::size_t>(capacity), L'\0');
    const int n = GetWindowTextW(hwnd(window), buffer.data(), capacity);
    buffer.resize(static_cast<std::size_t>(std::max(0, n)));
    return wideToUtf8(buffer);
}

} // namespace

struct DockPanelProcs {
    static LRESULT CALLBACK host(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(cs ? cs->lpCreateParams : nullptr));
            return TRUE;
        }
        auto* panel = reinterpret_cast<MenuPanel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!panel) return DefWindowProcW(window, message, wparam, lparam);
        switch (message) {
        case WM_SIZE:
            panel->layoutPanel();
            return 0;
        case WM_COMMAND:
            if (!panel->building_) panel->handlePanelCommand(LOWORD(wparam), HIWORD(wparam));
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
        }
    }
};

int MenuPanel::scaleForDpi(int value) const {
    HWND w = panelHost_ ? hwnd(panelHost_) : hwnd(panelWindow_);
    HDC dc = GetDC(w);
    int dpi = 96;
    if (dc) {
        dpi = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(w, dc);
    }
    return MulDiv(value, dpi > 0 ? dpi : 96, 96);
}

void MenuPanel::applyPanelFont() {
    if (panelFont_) DeleteObject(static_cast<HGDIOBJ>(panelFont_));
    panelFont_ = CreateFontW(-scaleForDpi(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS,
                             L"Microsoft YaHei UI");
    for (const PanelWidget& w : panelWidgets_)
        for (void* win : {w.label, w.control})
            if (win) SendMessageW(hwnd(win), WM_SETFONT, reinterpret_cast<WPARAM>(panelFont_), TRUE);
}

bool MenuPanel::createPanelHostWindow() {
    if (panelHost_) return true;
    if (!panelClassRegistered_) {
        WNDCLASSW cls{};
        cls.lpfnWndProc = &DockPanelProcs::host;
        cls.hInstance = bridge::platform::pluginInstance();
        cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        cls.lpszClassName = kPanelClass;
        RegisterClassW(&cls);
        panelClassRegistered_ = true;
    }
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(panelWindow_), &client);
    panelHost_ = CreateWindowExW(0, kPanelClass, L"TESK SidePanel",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                 std::max<LONG>(220, client.right), std::max<LONG>(160, client.bottom),
                                 hwnd(panelWindow_), nullptr, bridge::platform::pluginInstance(), this);
    return panelHost_ != nullptr;
}

void MenuPanel::destroyPanelHost() {
    if (panelHost_) DestroyWindow(hwnd(panelHost_));
    panelHost_ = nullptr;
    if (panelFont_) DeleteObject(static_cast<HGDIOBJ>(panelFont_));
    panelFont_ = nullptr;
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

void MenuPanel::buildPanelWidgets() {
    if (!panelHost_) return;
    building_ = true;
    destroyPanelWidgets();
    int nextId = 6000;
    HWND host = hwnd(panelHost_);
    for (const json& item : panelItems_) {
        if (!item.is_object()) continue;
        PanelWidget w{textKey(item, "id", ""), textKey(item, "type", "button"), item};
        w.controlId = nextId++;
        if (!w.id.empty() && !panelValues_.contains(w.id) && item.contains("value"))
            panelValues_[w.id] = item["value"];
        const std::string label = textKey(item, "label", "");
        const DWORD base = WS_CHILD | WS_VISIBLE;
        if (w.type == "button" || w.type == "toggle") {
            w.control = child(L"BUTTON", utf8ToWide(label), base, 120, 28, host, w.controlId);
        } else if (w.type == "label") {
            const json v = w.id.empty() ? json() : panelValues_.value(w.id, json());
            const std::string text = v.is_string() ? v.get<std::string>() : textKey(item, "text", label);
            w.control = child(L"STATIC", utf8ToWide(text), base, 180, 22, host, w.controlId);
        } else if (w.type == "number" || w.type == "text" || w.type == "select") {
            if (!label.empty())
                w.label = child(L"STATIC", utf8ToWide(label), base | SS_CENTERIMAGE, 80, 22, host, 0);
            if (w.type == "select") {
                w.control = child(L"COMBOBOX", L"", base | WS_VSCROLL | CBS_DROPDOWNLIST, 110, 160, host,
                                  w.controlId);
                const auto options = item.find("options");
                if (w.control && options != item.end() && options->is_array())
                    for (const json& o : *options) {
                        const std::wstring t = utf8ToWide(o.is_object() ? textKey(o, "label", "") : o.dump());
                        SendMessageW(hwnd(w.control), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
                    }
            } else {
                w.control =
                    child(L"EDIT", L"", base | WS_BORDER | ES_AUTOHSCROLL, 110, 24, host, w.controlId);
            }
        }
        for (void* win : {w.label, w.control})
            if (win && panelFont_)
                SendMessageW(hwnd(win), WM_SETFONT, reinterpret_cast<WPARAM>(panelFont_), FALSE);
        panelWidgets_.push_back(w);
        updateWidgetDisplay(panelWidgets_.size() - 1);
    }
    building_ = false;
    layoutPanel();
}

void MenuPanel::updateWidgetDisplay(std::size_t index) {
    if (index >= panelWidgets_.size()) return;
    const PanelWidget& w = panelWidgets_[index];
    if (!w.control || w.id.empty() || !panelValues_.contains(w.id)) return;
    const json& v = panelValues_[w.id];
    if (w.type == "number" || w.type == "text" || w.type == "label") {
        SetWindowTextW(hwnd(w.control), utf8ToWide(v.is_string() ? v.get<std::string>() : v.dump()).c_str());
    } else if (w.type == "select") {
        const auto options = w.item.find("options");
        if (options == w.item.end() || !options->is_array()) return;
        for (std::size_t i = 0; i < options->size(); ++i)
            if (sameValue(optionValue((*options)[i]), v)) {
                SendMessageW(hwnd(w.control), CB_SETCURSEL, i, 0);
                return;
            }
    }
}

void MenuPanel::readWidgetValue(std::size_t index) {
    if (index >= panelWidgets_.size()) return;
    const PanelWidget& w = panelWidgets_[index];
    if (!w.control || w.id.empty()) return;
    if (w.type == "number") {
        std::istringstream in(windowText(w.control, 128));
        in.imbue(std::locale::classic());
        double v = 0;
        if (in >> v && std::isfinite(v)) panelValues_[w.id] = v;
    } else if (w.type == "text") {
        panelValues_[w.id] = windowText(w.control, 512);
    } else if (w.type == "select") {
        const auto options = w.item.find("options");
        if (options == w.item.end() || !options->is_array()) return;
        const LRESULT chosen = SendMessageW(hwnd(w.control), CB_GETCURSEL, 0, 0);
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < options->size())
            panelValues_[w.id] = optionValue((*options)[static_cast<std::size_t>(chosen)]);
    }
}

void MenuPanel::layoutPanel() {
    if (!panelHost_ || !panelWindow_) return;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(panelWindow_), &client);
    const int W = std::max<int>(200, client.right - client.left);
    const int Hh = std::max<int>(140, client.bottom - client.top);
    MoveWindow(hwnd(panelHost_), 0, 0, W, Hh, TRUE);
    const int m = scaleForDpi(10), h = scaleForDpi(26), g = scaleForDpi(8);
    const int c = W - 2 * m;
    int y = m;
    for (const PanelWidget& w : panelWidgets_) {
        if (w.label && w.control) {
            const int lw = std::min(c * 40 / 100, scaleForDpi(84));
            MoveWindow(hwnd(w.label), m, y, lw, h, TRUE);
            const int cw = std::max(scaleForDpi(60), c - lw - scaleForDpi(6));
            MoveWindow(hwnd(w.control), m + lw + scaleForDpi(6), y, cw,
                       w.type == "select" ? scaleForDpi(160) : h, TRUE);
        } else if (w.control) {
            MoveWindow(hwnd(w.control), m, y, std::max(c, scaleForDpi(80)), h, TRUE);
        }
        y += h + g;
    }
}

void MenuPanel::handlePanelCommand(int controlId, int code) {
    for (std::size_t i = 0; i < panelWidgets_.size(); ++i) {
        const PanelWidget w = panelWidgets_[i];
        if (w.controlId != controlId) continue;
        if ((w.type == "button" || w.type == "toggle") && code == BN_CLICKED) {
            if (w.type == "toggle" && !w.id.empty()) {
                const json v = panelValues_.value(w.id, json());
                panelValues_[w.id] = !(v.is_boolean() && v.get<bool>());
            }
            const std::string action = textKey(w.item, "action", textKey(w.item, "onChangeAction", ""));
            if (!action.empty()) runPanelAction(action);
        } else if (w.type == "select" && code == CBN_SELCHANGE) {
            readWidgetValue(i);
            const std::string action = textKey(w.item, "onChangeAction", "");
            if (!action.empty()) runPanelAction(action);
        } else if ((w.type == "number" || w.type == "text") && code == EN_KILLFOCUS) {
            readWidgetValue(i);
        }
        return;
    }
}

} // namespace tesk::ui
