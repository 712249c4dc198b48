// The control bar's owner-drawn buttons in the colours of Illustrator's theme: plain, primary
// and toggle buttons with their hovered and pressed fills, icon buttons drawn from polylines,
// separators, the drop-down arrows of number fields and the overflow button.
#include "platform/Win32Ui.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "ui/ControlBar.h"
#include "ui/ItemKeys.h"
#include "ui/NativeWidgets.h"

namespace tesk::ui {

using bridge::platform::utf8ToWide;
using native::hwnd;
using nlohmann::json;

namespace {

// ControlBarInput.cpp defines the same number for the click on this button; the two must change
// together, or the button would be drawn under one id and answer to another.
constexpr int kOverflowId = 1999;
constexpr Rgb kWhite = 0xFFFFFF, kBlack = 0x000000;

// Hovered: the pointer, in the window's client coordinates, lies inside the rectangle drawn.
bool hovered(HWND w, const RECT& r) {
    // The pointer is read at drawing time instead of being remembered, so no hover state has to be
    // kept per button. A failed call counts as not hovered, and a pointer exactly on the right or
    // bottom edge is outside.
    POINT p{0, 0};
    if (!GetCursorPos(&p) || !ScreenToClient(w, &p)) return false;
    return PtInRect(&r, p) != FALSE;
}

void fillRect(HDC dc, const RECT& r, Rgb color) {
    // The brush lives for this one call, so callers pass a colour and own nothing afterwards.
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// One centred line, "&" shown as it is, in the given font (the context's own when none).
void drawLabel(HDC dc, RECT r, const std::wstring& text, Rgb color, void* font) {
    // Without a font nothing is selected, oldFont stays null and the restore at the end is
    // skipped.
    HGDIOBJ oldFont = font ? SelectObject(dc, static_cast<HGDIOBJ>(font)) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (oldFont) SelectObject(dc, oldFont);
}

// An item's `accentColor`: six hexadecimal digits after at most one "#"; anything else keeps
// the theme's accent.
Rgb accentOf(const json& item, Rgb fallback) {
    std::string hex = itemString(item, "accentColor", "#2563EB");
    // Only one "#" is taken off: "##12345" leaves "#12345", which has six characters but fails the
    // digit check below.
    if (!hex.empty() && hex.front() == '#') hex.erase(0, 1);
    if (hex.size() != 6) return fallback;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return fallback;
    // The checks above keep std::stoul from throwing and the result within 24 bits: "#10B981"
    // becomes 0x10B981.
    const auto rrggbb = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    return hexRgb(rrggbb);
}

// Rounded half away from zero.
LONG roundAway(double v) {
    // Offsets on both sides of an icon's centre stay mirrored: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<LONG>(std::round(v));
}

// Adds repaints only: each message still goes on to DefSubclassProc, so the button keeps its own
// handling of clicks and focus. The colours are chosen later, in drawItem.
LRESULT CALLBACK hoverSubclassProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                   DWORD_PTR) {
    switch (message) {
    case WM_MOUSEMOVE: {
        // A tracking request is used up by the one WM_MOUSELEAVE it yields, so it is renewed at
        // each move. Without it the button would keep its hovered fill after the pointer has left.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, w, 0};
        TrackMouseEvent(&track);
        InvalidateRect(w, nullptr, FALSE);
        break;
    }
    case WM_MOUSELEAVE:
    case WM_ENABLE:
        InvalidateRect(w, nullptr, FALSE);
        break;
    case WM_NCDESTROY:
        // A subclass has to be taken off before its window is gone; the message is still passed on
        // below.
        RemoveWindowSubclass(w, &hoverSubclassProc, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(w, message, wparam, lparam);
}

} // namespace

void ControlBar::installHoverSubclass(void* w) {
    // Windows identifies a subclass by procedure and id together, so a second call for the same
    // window does not stack another one. The reference data is 0 because the procedure needs no
    // bar.
    SetWindowSubclass(hwnd(w), &hoverSubclassProc, 2, 0);
}

// Finds what to draw by control id: first the overflow button, then the preset arrows, then the
// widgets themselves. It reads values_ but stores nothing, so a repaint can happen at any moment.
bool ControlBar::drawItem(const void* record) {
    const auto* dis = static_cast<const DRAWITEMSTRUCT*>(record);
    if (!dis) return false;
    HDC dc = dis->hDC;
    const RECT r = dis->rcItem;
    const int id = static_cast<int>(dis->CtlID);

    if (id == kOverflowId) {
        fillRect(dc, r,
                 hovered(dis->hwndItem, r) ? blendColor(theme_.background, theme_.text, 16)
                                           : theme_.background);
        drawLabel(dc, r, L"\u00BB", theme_.text, semiboldFont_ ? semiboldFont_ : font_);
        return true;
    }
    // An arrowId of 0 means the widget has no arrow; the test keeps such widgets from matching a
    // control whose id is 0.
    for (const ControlBarWidget& w : widgets_)
        if (w.arrowId != 0 && w.arrowId == id) {
            fillRect(dc, r,
                     blendColor(theme_.inputBackground, theme_.text, hovered(dis->hwndItem, r) ? 18 : 6));
            HPEN pen = CreatePen(PS_SOLID, 1, theme_.border);
            HGDIOBJ oldPen = SelectObject(dc, pen);
            // Rectangle also fills its inside with the current brush; the empty stock brush leaves
            // the fill made above visible.
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            // The old objects go back first because a pen still selected into a context must not
            // be deleted. The stock brush is not ours to delete.
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
            drawLabel(dc, r, L"\u25BE", theme_.text, font_);
            return true;
        }
    const ControlBarWidget* found = nullptr;
    for (const ControlBarWidget& w : widgets_)
        if (w.controlId == id) {
            found = &w;
            break;
        }
    if (!found) return false;
    const ControlBarWidget& w = *found;
    const bool disabled = (dis->itemState & ODS_DISABLED) != 0 || !IsWindowEnabled(dis->hwndItem);
    // A disabled button does not light up under the pointer.
    const bool hover = !disabled && hovered(dis->hwndItem, r);

    if (w.type == "separator") {
        fillRect(dc, r, theme_.background);
        HPEN pen = CreatePen(PS_SOLID, 1, theme_.border);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // A vertical line in the middle, kept 4 scaled units away from the top and bottom edges.
        const int x = (r.left + r.right) / 2;
        MoveToEx(dc, x, r.top + scale(4), nullptr);
        LineTo(dc, x, r.bottom - scale(4));
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        return true;
    }

    const bool primary = itemFlag(w.item, "primary", false);
    // The id is looked up with contains first, because operator[] would insert a null entry for a
    // missing one and merely painting would change the shared values.
    const json& value = w.itemId.empty() || !values_.contains(w.itemId) ? json() : values_[w.itemId];
    // Only a stored boolean true counts as on; a missing value, a 1 or the text "true" draws the
    // toggle as off.
    const bool on = w.type == "toggle" && !w.itemId.empty() && value.is_boolean() && value.get<bool>();
    const bool pressed = (dis->itemState & ODS_SELECTED) != 0;
    Rgb fill = 0, border = 0, text = 0;
    if (primary || on) {
        fill = accentOf(w.item, theme_.accent);
        // Pressed is tested before hover, since a button being clicked normally has the pointer
        // over it as well.
        if (pressed)
            fill = blendColor(fill, kBlack, 22);
        else if (hover)
            fill = blendColor(fill, kWhite, 14);
        border = fill;
        text = kWhite;
    } else {
        fill = blendColor(theme_.background, theme_.text, pressed ? 22 : hover ? 12 : 5);
        border = theme_.border;
        text = disabled ? theme_.mutedText : theme_.text;
    }
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, border);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, scale(6), scale(6));
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);

    const auto paths = w.item.find("iconPaths");
    if (w.type == "iconButton" && paths != w.item.end() && paths->is_array()) {
        HPEN iconPen = CreatePen(PS_SOLID, std::max(1, scale(1)), text);
        HGDIOBJ oldIconPen = SelectObject(dc, iconPen);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // Icon coordinates lie on a 24-unit grid whose middle, 12, falls on the button's centre.
        // Where scale(18) is 18 the factor is 0.75, so an x of 4 lands at cx - 6 and an x of 24 at
        // cx + 9.
        const double factor = scale(18) / 24.0;
        for (const json& path : *paths) {
            if (!path.is_array() || path.size() < 4) continue;
            std::vector<POINT> points;
            bool numbers = true;
            // Numbers are read in x, y pairs, and an odd one at the end is ignored: five numbers
            // give two points.
            for (std::size_t i = 0; i + 1 < path.size(); i += 2) {
                if (!path[i].is_number() || !path[i + 1].is_number()) {
                    numbers = false; // a path with something else than numbers is left out
                    break;
                }
                points.push_back({cx + roundAway((path[i].get<double>() - 12) * factor),
                                  cy + roundAway((path[i + 1].get<double>() - 12) * factor)});
            }
            // Polyline does not join the last point to the first, so a closed shape has to repeat
            // its starting point.
            if (numbers && points.size() >= 2) Polyline(dc, points.data(), static_cast<int>(points.size()));
        }
        SelectObject(dc, oldIconPen);
        DeleteObject(iconPen);
        return true;
    }
    // Reached by buttons, toggles and icon buttons without an iconPaths array; an item without a
    // label shows its id.
    drawLabel(dc, r, utf8ToWide(itemString(w.item, "label", w.itemId)), text,
              primary || on ? semiboldFont_ : font_);
    return true;
}

} // namespace tesk::ui
