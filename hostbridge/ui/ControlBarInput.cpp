// What the control bar's widgets and its values exchange: numbers shown and read, commands of
// buttons, toggles and lists, the three popup menus, stepping with the arrow keys and the wheel.
#include "platform/Win32Ui.h"

#include <cmath>
#include <cstdio>

#include "ui/ControlBar.h"
#include "ui/ItemKeys.h"
#include "ui/NativeWidgets.h"

namespace tesk::ui {

using bridge::platform::utf8ToWide;
using bridge::platform::wideToUtf8;
using nlohmann::json;

namespace {

// ControlBarDraw.cpp draws the overflow button under this same number; keep the two equal.
constexpr int kOverflowId = 1999;
// Menu entries are numbered from 1000 so that none is 0, which is what TrackPopupMenu returns when
// the menu is dismissed. The third entry comes back as 1002 and becomes index 2.
constexpr UINT kFirstEntry = 1000;

using native::hwnd;
using native::windowText;

std::string trimWhitespace(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    // Text made of whitespace only has no first character to keep and gives an empty string.
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

double roundHalfAway(double v) {
    return std::round(v);
}

// A popup menu of texts; the chosen entry's index, or -1 when dismissed.
int popup(const std::vector<std::string>& texts, int x, int y, bool rightAligned, void* owner) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return -1;
    for (std::size_t i = 0; i < texts.size(); ++i)
        AppendMenuW(menu, MF_STRING, kFirstEntry + i, utf8ToWide(texts[i]).c_str());
    // TPM_RETURNCMD hands the choice back as the return value, and TPM_NONOTIFY keeps the owner
    // window from being told as well, so an entry's number never reaches handleCommand as if it
    // were a control id.
    const UINT flags =
        (rightAligned ? TPM_RIGHTALIGN : TPM_LEFTALIGN) | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY;
    // The call returns only once the menu is closed and messages are dispatched meanwhile, so the
    // bar's widgets may change under it. For that reason the callers below work on copies.
    const int chosen = TrackPopupMenu(menu, flags, x, y, 0, hwnd(owner), nullptr);
    DestroyMenu(menu);
    if (chosen < static_cast<int>(kFirstEntry) || chosen >= static_cast<int>(kFirstEntry + texts.size()))
        return -1;
    return chosen - static_cast<int>(kFirstEntry);
}

} // namespace

// Enter, Escape, the arrow keys and the wheel in a number or text field.
struct ControlBarEdit {
    // Keys handled here return 0 and never reach the field; everything else goes on to
    // DefSubclassProc. The bar arrives through the reference data set by installEditSubclass.
    static LRESULT CALLBACK editSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                             UINT_PTR id, DWORD_PTR ref) {
        auto* bar = reinterpret_cast<ControlBar*>(ref);
        // Comes before the widget lookup, so that the subclass is removed even when the window is
        // no longer in the bar's list.
        if (message == WM_NCDESTROY) {
            RemoveWindowSubclass(window, &ControlBarEdit::editSubclassProc, id);
            return DefSubclassProc(window, message, wparam, lparam);
        }
        const std::size_t index = bar->widgetOfControl(window);
        // An index past the end means no widget owns this window; the field then behaves as an
        // ordinary one.
        if (index >= bar->widgets_.size()) return DefSubclassProc(window, message, wparam, lparam);
        const bool number = bar->widgets_[index].type == "number";
        if (message == WM_KEYDOWN && wparam == VK_RETURN) {
            // A copy, so that the action below does not depend on the list staying as it is during
            // the commit.
            const ControlBar::ControlBarWidget w = bar->widgets_[index];
            bar->commitWidget(index);
            // onEnterAction wins over action. With neither, Enter only stores the value and gives
            // the focus back.
            std::string action = itemString(w.item, "onEnterAction", itemString(w.item, "action", ""));
            if (!action.empty())
                bar->runItemAction(w.groupId, action, w.itemId);
            else
                bar->focusHost();
            return 0;
        }
        if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
            // The stored value has to be shown before the focus moves: losing the focus commits
            // the field (EN_KILLFOCUS in handleCommand), which would otherwise store the very text
            // Escape is meant to discard.
            bar->showValue(index);
            bar->focusHost();
            return 0;
        }
        if (message == WM_KEYDOWN && number && (wparam == VK_UP || wparam == VK_DOWN)) {
            bar->stepNumber(index, wparam == VK_UP ? 1 : -1);
            return 0;
        }
        if (message == WM_MOUSEWHEEL && number) {
            // Only the sign of the wheel movement counts: a delta of 120 and one of 360 are both a
            // single step up.
            bar->stepNumber(index, GET_WHEEL_DELTA_WPARAM(wparam) > 0 ? 1 : -1);
            return 0;
        }
        // The character message that follows the key press is swallowed too, since a single-line
        // field answers it with a beep.
        if (message == WM_CHAR && (wparam == VK_RETURN || wparam == VK_ESCAPE)) return 0;
        return DefSubclassProc(window, message, wparam, lparam);
    }
};

void ControlBar::installEditSubclass(void* w) {
    // The bar's address is stored with the window, so the bar has to outlive every field it is
    // installed on.
    SetWindowSubclass(hwnd(w), &ControlBarEdit::editSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

std::string ControlBar::formatNumber(double value, const std::string& unit, bool integer) {
    // "%.3f" writes every digit before the point: up to 309 of them for the largest double.
    char buffer[400];
    if (integer) {
        // Written as a double, not a long long: a whole number past 2^63 has no long long, and
        // the field would show (and the next commit store) a wrapped one. -0 is shown as 0.
        const double whole = std::nearbyint(value);
        std::snprintf(buffer, sizeof buffer, "%.0f", whole == 0 ? 0.0 : whole);
    } else {
        // Three decimals, then the zeros at the end go, then a point left bare: 12.5 with unit
        // "mm" runs "12.500", "12.5", "12.5 mm". The point stops the loop, so 100 goes from
        // "100.000" to "100." to "100" and keeps its own zeros.
        std::snprintf(buffer, sizeof buffer, "%.3f", value);
        std::string s = buffer;
        // The "C" locale's point: the plug-in never sets another numeric locale.
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return unit.empty() ? s : s + " " + unit;
    }
    return unit.empty() ? std::string(buffer) : std::string(buffer) + " " + unit;
}

bool ControlBar::parseNumber(const std::string& text, const std::string& unit, double min, double max,
                             bool integer, double* out) {
    // The unit is optional in what is typed, but has to match exactly to be cut off: " 12.5 mm "
    // with unit "mm" is trimmed, loses "mm" and is trimmed again to "12.5". On failure *out is
    // left untouched.
    std::string t = trimWhitespace(text);
    if (!unit.empty() && t.size() >= unit.size() && t.compare(t.size() - unit.size(), unit.size(), unit) == 0)
        t = trimWhitespace(t.substr(0, t.size() - unit.size()));
    double v = 0;
    if (!leadingNumber(t, &v)) return false;
    // A number out of range is accepted and moved to the nearer bound: 150 with a max of 100 gives
    // 100.
    if (v > max)
        v = max;
    else if (v < min)
        v = min;
    if (integer) v = roundHalfAway(v);
    *out = v;
    return true;
}

// Carries a value from values_ to the window, the opposite way of commitWidget, and changes no
// value. A widget whose id has no value yet is left as it is.
void ControlBar::showValue(std::size_t index) {
    if (index >= widgets_.size()) return;
    const ControlBarWidget& w = widgets_[index];
    if (!w.control || w.itemId.empty() || !values_.contains(w.itemId)) return;
    const json& v = values_[w.itemId];
    if (w.type == "number") {
        const std::string text =
            formatNumber(v.is_number() ? v.get<double>() : 0.0, itemString(w.item, "unit", ""),
                         itemFlag(w.item, "integer", false));
        // Setting the text raises a change notification, but handleCommand reacts to a field only
        // when it loses the focus, so showing a value does not start a commit.
        SetWindowTextW(hwnd(w.control), utf8ToWide(text).c_str());
    } else if (w.type == "text" || w.type == "label") {
        native::showText(w.control, v);
    } else if (w.type == "toggle") {
        InvalidateRect(hwnd(w.control), nullptr, FALSE); // the drawing shows the state
    } else if (w.type == "select") {
        native::chooseOption(w.control, w.item, v);
    }
}

void ControlBar::showValueElsewhere(const std::string& itemId, std::size_t except) {
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (i != except && widgets_[i].itemId == itemId) showValue(i);
}

void ControlBar::commitWidget(std::size_t index) {
    if (index >= widgets_.size()) return;
    const ControlBarWidget& w = widgets_[index];
    if (!w.control || w.itemId.empty()) return;
    // When the value changes the other widgets of the id follow at once; left stale, their old
    // text would be read back over it by the commit of every field before an action. An
    // unchanged value leaves them alone, so that what is being typed into one of them counts.
    if (w.type == "number") {
        const std::string unit = itemString(w.item, "unit", "");
        const bool integer = itemFlag(w.item, "integer", false);
        const double min = itemNumber(w.item, "min", -1000000), max = itemNumber(w.item, "max", 1000000);
        const std::string text = windowText(w.control, 128);
        // The field shows three decimals: its untouched text read back would round the stored
        // value (a point, 0.35277… mm, would become 0.353 mm) at every action. Only a value the
        // field can hold is kept so: one past the bounds, or with a fraction in a whole-number
        // field, is read from its text, so that the action gets the number the field shows.
        const json* stored = values_.contains(w.itemId) ? &values_[w.itemId] : nullptr;
        const bool holdable = stored && stored->is_number() && stored->get<double>() >= min &&
                              stored->get<double>() <= max &&
                              (!integer || stored->get<double>() == std::trunc(stored->get<double>()));
        const bool untouched = holdable && text == formatNumber(stored->get<double>(), unit, integer);
        double v = 0;
        if (!untouched && parseNumber(text, unit, min, max, integer, &v)) {
            const bool changed = !values_.contains(w.itemId) || !sameValue(values_[w.itemId], v);
            values_[w.itemId] = v;
            if (changed) showValueElsewhere(w.itemId, index);
        }
        showValue(index);
    } else if (w.type == "text") {
        const std::string text = windowText(w.control, 512);
        const bool changed = !values_.contains(w.itemId) || values_[w.itemId] != text;
        values_[w.itemId] = text;
        if (changed) showValueElsewhere(w.itemId, index);
    } else if (w.type == "select") {
        json chosen;
        if (native::chosenOption(w.control, w.item, &chosen)) {
            values_[w.itemId] = chosen;
            showValueElsewhere(w.itemId, index);
        }
    }
}

// Lists and toggles store their value as soon as they are used, so only typed fields can hold
// something not yet stored. With 5 stored and two fields of one id showing "5" and "9", the first
// commit changes nothing and the second stores 9. Had the first shown "7", 7 would be stored and
// the second field overwritten with it.
void ControlBar::commitFields() {
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (widgets_[i].type == "number" || widgets_[i].type == "text") commitWidget(i);
}

void ControlBar::stepNumber(std::size_t index, int direction) {
    // What is typed but not yet stored counts as the starting point: with 10 stored, "12" typed
    // and a step of 5, the up arrow gives 17. The index has to be a valid one, as it is used
    // unchecked below.
    commitWidget(index);
    const ControlBarWidget& w = widgets_[index];
    if (w.itemId.empty()) return;
    // A missing or non-numeric value counts as 0, so the first step up from nothing gives the step
    // itself.
    const json& current = values_.contains(w.itemId) ? values_[w.itemId] : json();
    double v =
        (current.is_number() ? current.get<double>() : 0.0) + direction * itemNumber(w.item, "step", 1);
    // The default bounds are those of commitWidget. If they differed, a step could reach a value
    // that the next commit would pull back.
    const double max = itemNumber(w.item, "max", 1000000), min = itemNumber(w.item, "min", -1000000);
    if (v > max)
        v = max;
    else if (v < min)
        v = min;
    if (itemFlag(w.item, "integer", false)) v = roundHalfAway(v);
    values_[w.itemId] = v;
    showValue(index);
    showValueElsewhere(w.itemId, index);
}

void ControlBar::handleCommand(int controlId, int code) {
    // Controls can send notifications while building_ is set; acting on them would write
    // half-built fields into values_.
    if (building_) return;
    if (controlId == kOverflowId) {
        if (code == BN_CLICKED) showOverflowMenu();
        return;
    }
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        const ControlBarWidget& w = widgets_[i];
        if (w.arrowId != 0 && w.arrowId == controlId) {
            if (code == BN_CLICKED) showPresetsMenu(i);
            return;
        }
        if (w.controlId != controlId) continue;
        const ControlBarWidget copy = w; // an action may rebuild the list
        // After a toggle or a choice: its change action runs, or the focus goes back.
        const auto changed = [&] {
            const std::string action =
                itemString(copy.item, "onChangeAction", itemString(copy.item, "action", ""));
            if (!action.empty())
                runItemAction(copy.groupId, action, copy.itemId);
            else
                focusHost();
        };
        if ((copy.type == "button" || copy.type == "iconButton") && code == BN_CLICKED) {
            // A button with a non-empty menu only opens it; its own action is then not run.
            const auto menu = copy.item.find("menu");
            if (menu != copy.item.end() && menu->is_array() && !menu->empty())
                showItemMenu(i);
            else
                runItemAction(copy.groupId, itemString(copy.item, "action", ""), copy.itemId);
        } else if (copy.type == "toggle" && code == BN_CLICKED) {
            if (!copy.itemId.empty()) {
                const json& v = values_.contains(copy.itemId) ? values_[copy.itemId] : json();
                // Anything other than a stored true counts as off, so the first click on a toggle
                // without a value turns it on.
                values_[copy.itemId] = !(v.is_boolean() && v.get<bool>());
                // Every toggle of that id shows the new state.
                for (std::size_t k = 0; k < widgets_.size(); ++k)
                    if (widgets_[k].itemId == copy.itemId) showValue(k);
            }
            // The value is stored before the action is asked for, here and for lists below, so
            // that the action finds the new state.
            changed();
        } else if (copy.type == "select" && code == CBN_SELCHANGE) {
            commitWidget(i);
            changed();
        } else if ((copy.type == "number" || copy.type == "text") && code == EN_KILLFOCUS) {
            // Leaving a field stores its value but runs no action; that takes Enter or a preset.
            commitWidget(i);
        }
        // The loop ends at the widget that matched: an action may have rebuilt the list, and i
        // would then point at something else.
        return;
    }
}

void ControlBar::showItemMenu(std::size_t index) {
    const ControlBarWidget w = widgets_[index];
    if (!w.control) return;
    // The item must have a "menu" array, which handleCommand checks before calling; reading a
    // missing key of a const object is not allowed.
    const json menu = w.item["menu"];
    std::vector<std::string> texts;
    // Each entry adds a text, even one without a label, so that the index chosen in the popup is
    // also the entry's index in the menu array.
    for (const json& e : menu)
        texts.push_back(itemString(e, "label", "Item"));
    RECT r{0, 0, 0, 0};
    GetWindowRect(hwnd(w.control), &r);
    const int chosen = popup(texts, r.left, r.bottom, false, hostWindow_);
    if (chosen < 0) return;
    const std::string action = itemString(menu[static_cast<std::size_t>(chosen)], "action", "");
    if (!action.empty()) runItemAction(w.groupId, action, w.itemId);
}

void ControlBar::showOverflowMenu() {
    struct Entry {
        std::string groupId, action, itemId;
    };
    // Filled in step with texts: a widget that is skipped is skipped for both, so one index serves
    // the two lists. The ids are copied because the widgets may be rebuilt while the menu is open.
    std::vector<Entry> entries;
    std::vector<std::string> texts;
    for (const ControlBarWidget& w : widgets_) {
        // Number fields, text fields and lists need their window to be used, so only widgets that
        // can be reduced to one click are offered.
        if (!w.overflowed || (w.type != "button" && w.type != "iconButton" && w.type != "toggle")) continue;
        if (!itemFlag(w.item, "enabled", true)) continue; // greyed out on the bar: not usable here either
        const std::string action = w.item.contains("action") ? itemString(w.item, "action", "")
                                                             : itemString(w.item, "onChangeAction", "");
        if (action.empty()) continue;
        entries.push_back({w.groupId, action, w.itemId});
        texts.push_back(itemString(w.item, "label", w.itemId));
    }
    if (entries.empty() || !overflowButton_) return;
    RECT r{0, 0, 0, 0};
    GetWindowRect(hwnd(overflowButton_), &r);
    const int chosen = popup(texts, r.right, r.bottom, true, hostWindow_);
    if (chosen < 0) return;
    const Entry e = entries[static_cast<std::size_t>(chosen)];
    runItemAction(e.groupId, e.action, e.itemId);
}

void ControlBar::showPresetsMenu(std::size_t index) {
    const ControlBarWidget w = widgets_[index];
    const auto presets = w.item.find("presets");
    if (presets == w.item.end() || !presets->is_array() || !w.arrow) return;
    const std::string unit = itemString(w.item, "unit", "");
    const bool integer = itemFlag(w.item, "integer", false);
    const std::string action = itemString(w.item, "onEnterAction", itemString(w.item, "action", ""));
    std::vector<std::string> texts;
    // One text per preset, in order, to keep the indexes equal. A plain 12 with unit "pt" reads
    // "12 pt", an object shows its label, and anything else its JSON text.
    for (const json& p : *presets)
        texts.push_back(p.is_number()   ? formatNumber(p.get<double>(), unit, integer)
                        : p.is_object() ? itemString(p, "label", "")
                                        : p.dump());
    RECT r{0, 0, 0, 0};
    GetWindowRect(hwnd(w.arrow), &r);
    const int chosen = popup(texts, r.right, r.bottom, true, hostWindow_);
    if (chosen < 0) return;
    const json& p = (*presets)[static_cast<std::size_t>(chosen)];
    if (!w.itemId.empty()) {
        values_[w.itemId] = p.is_object() ? optionValue(p) : p;
        // The field that owns the arrow is refreshed along with the others. Its old text would
        // otherwise be read back over the preset when the fields are committed before an action.
        for (std::size_t i = 0; i < widgets_.size(); ++i)
            if (widgets_[i].itemId == w.itemId) showValue(i);
    }
    if (!action.empty())
        runItemAction(w.groupId, action, w.itemId);
    else
        focusHost();
}

} // namespace tesk::ui
