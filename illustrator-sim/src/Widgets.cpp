// Child windows and the standard controls of the simulated window system, with the Windows
// rules the plug-in's widget code relies on: creation messages before the handle is returned,
// children destroyed first, subclasses run newest first, WM_SIZE only on a real size change,
// no notification for a programmatic selection, EN_KILLFOCUS when an edit loses the focus.

#include <cairo.h>

#include <algorithm>

#include "tesk/sim/Application.h"
#include "tesk/sim/WindowSystem.h"

namespace tesk::sim {
namespace {

// Simulates a tree of windows: it creates and destroys them, routes messages down a chain of
// subclasses to a window procedure or to the built-in control behaviour, and plays user input such
// as clicks and typing. A message enters through send, dispatch picks the handler by its position
// in the chain, and defSubclass moves the message one step on. Window state sits in windows_,
// looked up by id under mutex_, which is released before a procedure or subclass runs because
// those may call back in. The C functions at the end turn handles into ids and forward to the
// current Application's WindowSystem.
constexpr std::uint32_t kWmSize = 0x0005, kWmSetFocus = 0x0007, kWmEnable = 0x000A, kWmPaint = 0x000F,
                        kWmGetFont = 0x0031, kWmKillFocus = 0x0008, kWmSetText = 0x000C, kWmGetText = 0x000D,
                        kWmGetTextLength = 0x000E, kWmSetFont = 0x0030, kWmCommand = 0x0111,
                        kWmKeyDown = 0x0100, kWmChar = 0x0102, kWmMouseWheel = 0x020A,
                        kWmLButtonDown = 0x0201, kWmLButtonUp = 0x0202, kCbAddString = 0x0143,
                        kCbGetCount = 0x0146, kCbGetCurSel = 0x0147, kCbResetContent = 0x014B,
                        kCbSetCurSel = 0x014E, kTtmAddTool = 0x0432, kTtmSetMaxTipWidth = 0x0418;
// Notification codes, not messages: they travel in the high word of WM_COMMAND's wparam, packed by
// commandParam.
constexpr std::uint32_t kBnClicked = 0, kCbnSelChange = 1, kEnKillFocus = 0x0200;

// These classes need no registration. createWindow stores a null procedure for them, and dispatch
// takes that null as the sign to call builtinProc. The comparison is case sensitive, so "Button"
// does not match.
bool builtinClass(const std::string& c) {
    return c == "BUTTON" || c == "EDIT" || c == "STATIC" || c == "COMBOBOX" || c == "tooltips_class32" ||
           c == "TESK_SIM_HostPane";
}

// Packs the wparam of WM_COMMAND with the control id in the low word and the notification code in
// the high word. Id 5 with kEnKillFocus (0x0200) gives 0x02000005. An id wider than 16 bits is
// cut: 0x12345 arrives as 0x2345.
std::uintptr_t commandParam(std::intptr_t id, std::uint32_t code) {
    return (static_cast<std::uintptr_t>(id) & 0xFFFF) | (static_cast<std::uintptr_t>(code & 0xFFFF) << 16);
}

// The layout of TTTOOLINFOW as far as the tooltip control reads it (the tool is its window).
struct ToolInfo {
    // Field order and types must match what the sender fills in, because kTtmAddTool casts its
    // lparam straight to this struct. It reads uFlags, uId or hwnd, and lpszText; the other fields
    // only hold the layout in place.
    std::uint32_t cbSize;
    std::uint32_t uFlags;
    void* hwnd;
    std::uintptr_t uId;
    int rect[4];
    void* hinst;
    const char16_t* lpszText;
};

} // namespace

// Enters the window into the table first and then sends the creation messages through dispatch.
// Returns 0 off the main thread, under the simulated creation fault, for an unknown parent or
// class, or when WM_NCCREATE is refused.
std::uint64_t WindowSystem::createWindow(const std::string& className, const std::u16string& text,
                                         std::uint32_t style, int x, int y, int w, int h,
                                         std::uint64_t parent, std::intptr_t controlId, void* param) {
    if (!app_.isMainThread() || app_.faults().failWindowCreation) return 0;
    tesk_os_window_proc proc = nullptr;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        // Parent 0 asks for a top-level window; a nonzero parent must already exist.
        if (parent && !windows_.count(parent)) return 0;
        const bool builtin = builtinClass(className);
        auto it = classes_.find(className);
        if (!builtin && it == classes_.end()) return 0;
        proc = builtin ? nullptr : it->second;
        id = newId();
        Window win = makeWindow(className, {}, proc);
        win.parent = parent;
        win.style = style;
        // Negative sizes become zero here and in moveWindow, so a stored rectangle never has a
        // negative extent.
        win.rect = {x, y, std::max(0, w), std::max(0, h)};
        // A window without a parent starts visible whatever its style says; a child needs the
        // style bit.
        win.visible = (style & 0x10000000u) != 0 || !parent; // WS_VISIBLE
        win.enabled = (style & 0x08000000u) == 0;            // WS_DISABLED
        win.controlId = controlId;
        win.text = text;
        // The entry must be in the table before the messages go out: dispatch finds the window by
        // id, and a handler may already query it through its handle.
        windows_[id] = std::move(win);
        if (parent) windows_[parent].children.push_back(id);
    }
    // Each UTF-16 unit is narrowed to one char for the creation parameters, while the full text
    // stays in the window entry. cp points into these local strings, so a handler may use it only
    // during the two creation messages.
    const std::string title(text.begin(), text.end());
    tesk_os_create_params cp{param, className.c_str(), title.c_str()};
    // Zero refuses the window. Undoing it through destroyTree also unlinks it from its parent and
    // sends the destroy messages.
    if (dispatch(id, 0, TESK_OS_WM_NCCREATE, 0, reinterpret_cast<intptr_t>(&cp)) == 0) {
        destroyTree(id);
        return 0;
    }
    dispatch(id, 0, TESK_OS_WM_CREATE, 0, reinterpret_cast<intptr_t>(&cp));
    // The WM_CREATE handler may have destroyed the window again, hence the check before
    // repainting.
    if (exists(id) && visible(id)) invalidateInParent(id);
    return id;
}

// Works from the leaves up and keeps each entry in windows_ until its two destroy messages have
// been handled, so a handler can still read the window's text or user data. The bookkeeping that
// refers to the id is cleared afterwards.
void WindowSystem::destroyTree(std::uint64_t window) {
    // A copy is needed, because each destroyed child erases itself from this window's own list.
    std::vector<std::uint64_t> children = childrenOf(window);
    for (std::uint64_t c : children)
        destroyTree(c);
    app_.loop().dropWindowMessages(window);
    // Has to come before the entry is erased, since visible answers false for a window that is no
    // longer in the table.
    if (visible(window)) invalidateInParent(window);
    if (underPointer_ == window) underPointer_ = 0;
    dispatch(window, 0, TESK_OS_WM_DESTROY, 0, 0);
    dispatch(window, 0, TESK_OS_WM_NCDESTROY, 0, 0);
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    // A handler may have destroyed this window itself during the messages; the nested call has
    // then done the cleanup.
    if (it == windows_.end()) return;
    const std::uint64_t parent = it->second.parent;
    windows_.erase(it);
    if (auto p = windows_.find(parent); p != windows_.end())
        p->second.children.erase(std::remove(p->second.children.begin(), p->second.children.end(), window),
                                 p->second.children.end());
    // Tooltip controls keep their texts keyed by the tool's window id, so the id is removed from
    // every window's map.
    for (auto& [wid, w] : windows_)
        w.tools.erase(window);
    if (focus_ == window) focus_ = 0;
    // surfaces_ holds raw cairo pointers, so the image and the region must be released before the
    // entry goes, or they would leak.
    if (auto sf = surfaces_.find(window); sf != surfaces_.end()) {
        if (sf->second.image) cairo_surface_destroy(static_cast<cairo_surface_t*>(sf->second.image));
        if (sf->second.invalid) cairo_region_destroy(static_cast<cairo_region_t*>(sf->second.invalid));
        surfaces_.erase(sf);
    }
}

// The from argument is a position in the subclass chain, with 0 the newest. With two subclasses, 0
// and 1 reach them and 2 reaches the window's own procedure, or builtinProc when that is null. An
// unknown window answers 0.
std::intptr_t WindowSystem::dispatch(std::uint64_t window, std::size_t from, std::uint32_t message,
                                     std::uintptr_t wparam, std::intptr_t lparam) {
    // The handler is copied out under the lock and called after it is released, so a subclass can
    // remove itself or destroy the window without pulling the record away from the running call.
    Window::Subclass sub{nullptr, 0, 0};
    tesk_os_window_proc proc = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return 0;
        if (from < it->second.subclasses.size()) sub = it->second.subclasses[from];
        proc = it->second.proc;
    }
    if (sub.proc) {
        // Remembers which subclass is running so that defSubclass can go on from the next one. It
        // is a stack because a subclass may send further messages before it returns.
        subclassDepth_.push_back(from);
        const std::intptr_t r = sub.proc(handle(window), message, wparam, lparam, sub.id, sub.ref);
        subclassDepth_.pop_back();
        return r;
    }
    if (proc) return proc(handle(window), message, wparam, lparam);
    return builtinProc(window, message, wparam, lparam);
}

// Delivers at once and returns the handler's answer; off the main thread nothing is delivered and
// the answer is 0. The -1 on subclassDepth_ marks a new message with no subclass running yet, so
// the position of an outer message is not mistaken for this one's.
std::intptr_t WindowSystem::send(std::uint64_t window, std::uint32_t message, std::uintptr_t wparam,
                                 std::intptr_t lparam) {
    if (!app_.isMainThread()) return 0;
    subclassDepth_.push_back(static_cast<std::size_t>(-1));
    const std::intptr_t r = dispatch(window, 0, message, wparam, lparam);
    subclassDepth_.pop_back();
    return r;
}

// Passes the message on from the running subclass, whose position is on top of subclassDepth_. The
// subclass at 0 hands over to 1, and the last one hands over to the window's procedure. With the
// -1 marker or an empty stack the chain starts at 0.
std::intptr_t WindowSystem::defSubclass(std::uint64_t window, std::uint32_t message, std::uintptr_t wparam,
                                        std::intptr_t lparam) {
    const std::size_t at = subclassDepth_.empty() ? 0 : subclassDepth_.back();
    return dispatch(window, at == static_cast<std::size_t>(-1) ? 0 : at + 1, message, wparam, lparam);
}

// A subclass is identified by procedure and id together. Setting the same pair again only replaces
// ref and keeps its place in the chain; a new pair goes to the front and so sees messages first.
bool WindowSystem::setSubclass(std::uint64_t window, tesk_os_subclass_proc proc, std::uintptr_t id,
                               std::uintptr_t ref) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end() || !proc) return false;
    auto& subs = it->second.subclasses;
    for (auto& s : subs)
        if (s.proc == proc && s.id == id) {
            s.ref = ref;
            return true;
        }
    subs.insert(subs.begin(), {proc, id, ref});
    return true;
}

// Both the procedure and the id must match. Returns false when the window is unknown or the pair
// was not set on it.
bool WindowSystem::removeSubclass(std::uint64_t window, tesk_os_subclass_proc proc, std::uintptr_t id) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return false;
    auto& subs = it->second.subclasses;
    const auto before = subs.size();
    subs.erase(std::remove_if(subs.begin(), subs.end(),
                              [&](const Window::Subclass& s) { return s.proc == proc && s.id == id; }),
               subs.end());
    return subs.size() != before;
}

// One switch serves all built-in classes, and the class name is checked only where behaviour
// depends on it. dispatch comes here when a window has no procedure of its own; a message without
// a case answers 0.
std::intptr_t WindowSystem::builtinProc(std::uint64_t window, std::uint32_t message, std::uintptr_t wparam,
                                        std::intptr_t lparam) {
    const std::string cls = className(window);
    const std::uint64_t parent = parentOf(window);
    const std::intptr_t id = controlId(window);
    switch (message) {
    case TESK_OS_WM_NCCREATE:
        // Nonzero lets createWindow carry on; the default answer of 0 would make it destroy every
        // built-in control.
        return 1;
    case kWmSetText:
        setText(window,
                lparam ? std::u16string(reinterpret_cast<const char16_t*>(lparam)) : std::u16string());
        return 1;
    case kWmGetTextLength:
        return static_cast<std::intptr_t>(text(window).size());
    case kWmGetText: {
        const std::u16string t = text(window);
        // The capacity in wparam counts characters including the terminator. "hello" with a
        // capacity of 4 is copied as "hel" plus the zero, and 3 is returned.
        const std::size_t cap = wparam;
        if (!cap || !lparam) return 0;
        const std::size_t n = std::min(t.size(), cap - 1);
        auto* out = reinterpret_cast<char16_t*>(lparam);
        std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), out);
        out[n] = 0;
        return static_cast<std::intptr_t>(n);
    }
    case kWmSetFont: {
        {
            std::lock_guard lock(mutex_);
            // Only the pointer is kept, and nothing here frees the font, so it has to outlive its
            // use by the control.
            windows_[window].font = reinterpret_cast<tesk_os_gdi_object*>(wparam);
        }
        // For WM_SETFONT lparam is the redraw flag; without it the new font shows at the next
        // repaint.
        if (lparam) invalidate(window, nullptr, true);
        return 0;
    }
    case kWmGetFont: {
        std::lock_guard lock(mutex_);
        return reinterpret_cast<std::intptr_t>(windows_[window].font);
    }
    case kWmEnable:
        invalidate(window, nullptr, true);
        return 0;
    case kWmPaint: {
        const Rect r = rect(window);
        // wparam carries the drawing target. Without one there is nothing to paint on and the
        // message is ignored.
        if (wparam) paintControl(window, reinterpret_cast<void*>(wparam), r.w, r.h);
        return 0;
    }
    case kWmLButtonDown:
        if (cls == "BUTTON" && enabled(window)) {
            {
                std::lock_guard lock(mutex_);
                // Pressing only sets the flag; whether it becomes a click is decided when the
                // button is released.
                windows_[window].pressed = true;
            }
            invalidate(window, nullptr, false);
        }
        return 0;
    case kWmLButtonUp: {
        if (cls != "BUTTON") return 0;
        bool was = false;
        {
            std::lock_guard lock(mutex_);
            // The flag is read and cleared before the parent is told, so a handler of the click
            // finds the button already released, and a release without a press does nothing.
            was = windows_[window].pressed;
            windows_[window].pressed = false;
        }
        invalidate(window, nullptr, false);
        // As in user32, releasing the button elsewhere does not click.
        if (was && enabled(window) && underPointer_ == window)
            send(parent, kWmCommand, commandParam(id, kBnClicked), static_cast<std::intptr_t>(window));
        return 0;
    }
    case kWmChar:
        if (cls == "EDIT") {
            std::u16string t = text(window);
            // 8 is backspace and removes the last UTF-16 unit. Other codes below 0x20, such as the
            // Enter and Escape that key sends, leave the text unchanged.
            if (wparam == 8) {
                if (!t.empty()) t.pop_back();
            } else if (wparam >= 0x20) {
                t.push_back(static_cast<char16_t>(wparam));
            }
            setText(window, t);
        }
        return 0;
    case kWmKillFocus:
        if (cls == "EDIT")
            send(parent, kWmCommand, commandParam(id, kEnKillFocus), static_cast<std::intptr_t>(window));
        return 0;
    case kCbAddString: {
        std::lock_guard lock(mutex_);
        auto& w = windows_[window];
        w.comboEntries.push_back(lparam ? reinterpret_cast<const char16_t*>(lparam) : u"");
        // The answer is the index of the new entry: the third string added returns 2.
        return static_cast<std::intptr_t>(w.comboEntries.size() - 1);
    }
    case kCbResetContent: {
        std::lock_guard lock(mutex_);
        windows_[window].comboEntries.clear();
        // -1 means no selection. It is reset together with the entries so that the index cannot
        // point past the emptied list.
        windows_[window].comboSelection = -1;
        return 0;
    }
    case kCbGetCount:
        return static_cast<std::intptr_t>(comboEntries(window).size());
    case kCbGetCurSel:
        return comboSelection(window);
    case kCbSetCurSel: {
        int chosen = -1;
        {
            std::lock_guard lock(mutex_);
            auto& w = windows_[window];
            const auto i = static_cast<std::intptr_t>(wparam);
            // An index outside the list clears the selection. With three entries, 2 selects the
            // last one, while 3 or -1 both store and return -1.
            w.comboSelection =
                (i >= 0 && i < static_cast<std::intptr_t>(w.comboEntries.size())) ? static_cast<int>(i) : -1;
            chosen = w.comboSelection;
        }
        invalidate(window, nullptr, true);
        return chosen;
    }
    case kTtmAddTool: {
        const auto* info = reinterpret_cast<const ToolInfo*>(lparam);
        if (!info) return 0;
        std::lock_guard lock(mutex_);
        // With TTF_IDISHWND the tool is the window named by uId.
        const std::uint64_t tool = (info->uFlags & 1u)
                                       ? static_cast<std::uint64_t>(info->uId)
                                       : WindowSystem::idOf(static_cast<tesk_os_window>(info->hwnd));
        // Adding the same tool again replaces its text, and a null text becomes an empty one.
        windows_[window].tools[tool] = info->lpszText ? info->lpszText : u"";
        return 1;
    }
    case kTtmSetMaxTipWidth:
        return 0;
    default:
        return 0;
    }
}

// Returns false only for an unknown window. Setting the rectangle it already has succeeds without
// a repaint or WM_SIZE.
bool WindowSystem::moveWindow(std::uint64_t window, int x, int y, int w, int h) {
    bool sized = false, moved = false;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return false;
        Rect& r = it->second.rect;
        // Compares with the clamped size, as that is what gets stored: a width of -5 on a window
        // of width 0 is no change.
        sized = r.w != std::max(0, w) || r.h != std::max(0, h);
        moved = sized || r.x != x || r.y != y;
    }
    // What it covered and what it covers now are painted again.
    if (moved && visible(window)) invalidateInParent(window);
    {
        std::lock_guard lock(mutex_);
        // The new rectangle is stored between the two invalidations, so the first works on the old
        // area and the second on the new one.
        windows_[window].rect = {x, y, std::max(0, w), std::max(0, h)};
    }
    if (moved && visible(window)) invalidateInParent(window);
    // WM_SIZE packs the height in the high word and the width in the low word: 200 by 100 gives
    // 0x006400C8. It goes out after the rectangle is stored, so a handler that asks for the size
    // gets the new one.
    if (sized) send(window, kWmSize, 0, (static_cast<std::intptr_t>(std::max(0, h)) << 16) | std::max(0, w));
    return true;
}

// Changes only this window's own flag. Children keep theirs and disappear with it because visible
// checks the ancestors. The result says whether the window exists, not whether it was visible
// before.
bool WindowSystem::showWindow(std::uint64_t window, bool visible) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return false;
        changed = it->second.visible != visible;
        it->second.visible = visible;
    }
    if (changed) invalidateInParent(window);
    return true;
}

// WM_ENABLE goes out only when the state really changes, after the flag is stored; the built-in
// controls repaint on it.
bool WindowSystem::enableWindow(std::uint64_t window, bool on) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return false;
        changed = it->second.enabled != on;
        it->second.enabled = on;
    }
    if (changed) send(window, kWmEnable, on ? 1 : 0, 0);
    return true;
}

// Stores the text directly and sends no WM_SETTEXT, so subclasses do not see a change made this
// way. builtinProc relies on that when it calls this from its own WM_SETTEXT case.
bool WindowSystem::setText(std::uint64_t window, const std::u16string& t) {
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return false;
        it->second.text = t;
    }
    invalidate(window, nullptr, true);
    return true;
}

std::u16string WindowSystem::text(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? std::u16string() : it->second.text;
}

WindowSystem::Rect WindowSystem::rect(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? Rect{} : it->second.rect;
}

// Child rectangles are relative to the parent, so the origins of all ancestors are added. A child
// at 10,20 in a top-level window at 100,50 lands at 110,70. The size is unchanged.
WindowSystem::Rect WindowSystem::screenRect(std::uint64_t window) const {
    Rect r = rect(window);
    for (std::uint64_t p = parentOf(window); p; p = parentOf(p)) {
        const Rect pr = rect(p);
        r.x += pr.x;
        r.y += pr.y;
    }
    return r;
}

std::intptr_t WindowSystem::controlId(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.controlId;
}

std::string WindowSystem::className(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? std::string() : it->second.className;
}

std::uint64_t WindowSystem::parentOf(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.parent;
}

std::vector<std::uint64_t> WindowSystem::childrenOf(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? std::vector<std::uint64_t>{} : it->second.children;
}

// A window counts as visible only if it and every ancestor have the flag set; the walk ends at
// parent 0.
bool WindowSystem::visible(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    for (std::uint64_t w = window; w;) {
        auto it = windows_.find(w);
        if (it == windows_.end() || !it->second.visible) return false;
        w = it->second.parent;
    }
    return true;
}

// Looks at the window's own flag only: unlike visible, it ignores a disabled parent. An unknown
// window counts as disabled.
bool WindowSystem::enabled(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it != windows_.end() && it->second.enabled;
}

std::uint32_t WindowSystem::style(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.style;
}

// The value of the top-level window applies to its whole tree. The climb is done before the lock
// is taken, as parentOf locks for itself. 96 is the fallback for an unknown window.
int WindowSystem::dpi(std::uint64_t window) const {
    std::uint64_t top = window;
    while (parentOf(top))
        top = parentOf(top);
    std::lock_guard lock(mutex_);
    auto it = windows_.find(top);
    return it == windows_.end() ? 96 : it->second.dpi;
}

// Must be given a top-level window to have an effect, since dpi never reads the value of a child.
void WindowSystem::setDpi(std::uint64_t topLevel, int value) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(topLevel);
    if (it != windows_.end()) it->second.dpi = value;
}

std::vector<std::u16string> WindowSystem::comboEntries(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? std::vector<std::u16string>{} : it->second.comboEntries;
}

// -1 stands both for no selection and for an unknown window.
int WindowSystem::comboSelection(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? -1 : it->second.comboSelection;
}

// The text belongs to the tooltip control, not to the tool, so all windows are searched for one
// that lists this id. The first match wins, and an empty result means no tip or an empty one.
std::u16string WindowSystem::tooltipOf(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, w] : windows_)
        if (auto t = w.tools.find(window); t != w.tools.end()) return t->second;
    return {};
}

// Plays a full click. The pointer has to be placed first, because a button counts the release as a
// click only while underPointer_ names it.
bool WindowSystem::click(std::uint64_t window) {
    if (!exists(window) || !visible(window) || !enabled(window)) return false;
    pointAtCentre(window);
    return press(window) && release(window);
}

// Moves the focus first, so an edit that had it reports EN_KILLFOCUS before the first character
// arrives. One WM_CHAR is sent per UTF-16 unit, so a character outside the basic plane takes two.
bool WindowSystem::type(std::uint64_t window, const std::u16string& t) {
    if (!exists(window) || !visible(window) || !enabled(window)) return false;
    setFocus(window);
    for (char16_t c : t)
        send(window, kWmChar, c, 1);
    return true;
}

// Needs only an existing window, not a visible or enabled one. Enter (0x0D) and Escape (0x1B) are
// followed by a WM_CHAR; for other keys only WM_KEYDOWN is sent, and text input goes through type.
bool WindowSystem::key(std::uint64_t window, std::uint32_t virtualKey) {
    if (!exists(window)) return false;
    setFocus(window);
    send(window, kWmKeyDown, virtualKey, 1);
    if (virtualKey == 0x0D || virtualKey == 0x1B) send(window, kWmChar, virtualKey, 1);
    return true;
}

// The signed delta travels as 16 bits in the high word: -120 becomes 0xFF88, so wparam is
// 0xFF880000. The focus stays where it is.
bool WindowSystem::wheel(std::uint64_t window, int delta) {
    if (!exists(window)) return false;
    send(window, kWmMouseWheel, static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16, 0);
    return true;
}

// Plays a choice made by the user, so unlike kCbSetCurSel it notifies the parent, even if the same
// entry is chosen again. The selection is stored first, so the parent's handler already reads the
// new index.
bool WindowSystem::chooseComboEntry(std::uint64_t window, int index) {
    if (className(window) != "COMBOBOX" || index < 0 ||
        index >= static_cast<int>(comboEntries(window).size()) || !enabled(window))
        return false;
    {
        std::lock_guard lock(mutex_);
        windows_[window].comboSelection = index;
    }
    invalidate(window, nullptr, true);
    send(parentOf(window), kWmCommand, commandParam(controlId(window), kCbnSelChange),
         static_cast<std::intptr_t>(window));
    return true;
}

// popupChooser plays the user. Its answer counts only if the menu contains that command;
// otherwise, or without a chooser, the result is 0 for nothing chosen. lastPopup records the menu
// in either case.
std::uint32_t WindowSystem::trackPopup(PopupMenu menu) {
    lastPopup = menu;
    if (!popupChooser) return 0;
    const std::uint32_t chosen = popupChooser(menu);
    for (const auto& e : menu.entries)
        if (e.first == chosen) return chosen;
    return 0;
}

} // namespace tesk::sim

// ---- The C functions the plug-in binds to -----------------------------------------------------------

using tesk::sim::Application;
using tesk::sim::WindowSystem;

namespace {
// Looked up anew on each call, so the functions below follow whichever Application is current;
// null means there is none.
WindowSystem* ws() {
    Application* a = Application::current();
    return a ? &a->windows() : nullptr;
}
std::uint64_t idOf(tesk_os_window w) {
    return WindowSystem::idOf(w);
}
} // namespace

extern "C" {

#define TESK_EXPORT __attribute__((visibility("default")))

// A null class name is refused because no std::string can be built from it, while a null text
// simply means an empty one.
TESK_EXPORT tesk_os_window tesk_os_create_window(const char* class_name, const char16_t* text, uint32_t style,
                                                 int x, int y, int width, int height, tesk_os_window parent,
                                                 intptr_t control_id, void* create_param) {
    if (!ws() || !class_name) return nullptr;
    return WindowSystem::handle(ws()->createWindow(class_name, text ? text : u"", style, x, y, width, height,
                                                   idOf(parent), control_id, create_param));
}
// The unnamed last argument is ignored: moveWindow decides for itself what to repaint.
TESK_EXPORT int tesk_os_move_window(tesk_os_window window, int x, int y, int width, int height, int) {
    return ws() && ws()->moveWindow(idOf(window), x, y, width, height) ? 1 : 0;
}
TESK_EXPORT int tesk_os_show_window(tesk_os_window window, int visible) {
    return ws() && ws()->showWindow(idOf(window), visible != 0) ? 1 : 0;
}
TESK_EXPORT int tesk_os_enable_window(tesk_os_window window, int enabled) {
    return ws() && ws()->enableWindow(idOf(window), enabled != 0) ? 1 : 0;
}
TESK_EXPORT int tesk_os_is_window_enabled(tesk_os_window window) {
    return ws() && ws()->enabled(idOf(window)) ? 1 : 0;
}
// The simulated windows have no frame, so the client size is the full rectangle. Either pointer
// may be null if that value is not wanted.
TESK_EXPORT int tesk_os_get_client_size(tesk_os_window window, int* width, int* height) {
    if (!ws() || !ws()->exists(idOf(window))) return 0;
    const auto r = ws()->rect(idOf(window));
    if (width) *width = r.w;
    if (height) *height = r.h;
    return 1;
}
// Right and bottom lie just past the window: left 10 with width 50 gives right 60. All four
// pointers must be valid, unlike in tesk_os_get_client_size.
TESK_EXPORT int tesk_os_get_window_rect(tesk_os_window window, int* left, int* top, int* right, int* bottom) {
    if (!ws() || !ws()->exists(idOf(window))) return 0;
    const auto r = ws()->screenRect(idOf(window));
    *left = r.x;
    *top = r.y;
    *right = r.x + r.w;
    *bottom = r.y + r.h;
    return 1;
}
TESK_EXPORT intptr_t tesk_os_send_message(tesk_os_window window, uint32_t message, uintptr_t wparam,
                                          intptr_t lparam) {
    return ws() ? ws()->send(idOf(window), message, wparam, lparam) : 0;
}
TESK_EXPORT int tesk_os_set_window_text(tesk_os_window window, const char16_t* text) {
    return ws() && ws()->setText(idOf(window), text ? text : u"") ? 1 : 0;
}
// The capacity includes the terminator, so a capacity of 1 yields an empty string and 0. The text
// is read directly, without a WM_GETTEXT that a subclass could answer.
TESK_EXPORT int tesk_os_get_window_text(tesk_os_window window, char16_t* buffer, int capacity) {
    if (!ws() || !buffer || capacity <= 0) return 0;
    const std::u16string t = ws()->text(idOf(window));
    const std::size_t n = std::min(t.size(), static_cast<std::size_t>(capacity - 1));
    std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}
TESK_EXPORT intptr_t tesk_os_get_control_id(tesk_os_window window) {
    return ws() ? ws()->controlId(idOf(window)) : 0;
}
TESK_EXPORT tesk_os_window tesk_os_get_focus(void) {
    return ws() ? WindowSystem::handle(ws()->focused()) : nullptr;
}
TESK_EXPORT int tesk_os_window_dpi(tesk_os_window window) {
    return ws() ? ws()->dpi(idOf(window)) : 96;
}
TESK_EXPORT int tesk_os_set_subclass(tesk_os_window window, tesk_os_subclass_proc proc, uintptr_t id,
                                     uintptr_t ref) {
    return ws() && ws()->setSubclass(idOf(window), proc, id, ref) ? 1 : 0;
}
TESK_EXPORT int tesk_os_remove_subclass(tesk_os_window window, tesk_os_subclass_proc proc, uintptr_t id) {
    return ws() && ws()->removeSubclass(idOf(window), proc, id) ? 1 : 0;
}
// Meant to be called from inside a running subclass, since the next handler is worked out from the
// top of subclassDepth_.
TESK_EXPORT intptr_t tesk_os_def_subclass_proc(tesk_os_window window, uint32_t message, uintptr_t wparam,
                                               intptr_t lparam) {
    return ws() ? ws()->defSubclass(idOf(window), message, wparam, lparam) : 0;
}
// Position, alignment and owner are only recorded in the menu for popupChooser and lastPopup to
// look at. A count of 0 gives an empty menu, for which trackPopup returns 0.
TESK_EXPORT uint32_t tesk_os_track_popup_menu(const tesk_os_menu_entry* entries, int count, int x, int y,
                                              int right_align, tesk_os_window owner) {
    if (!ws()) return 0;
    WindowSystem::PopupMenu menu;
    for (int i = 0; i < count; ++i)
        menu.entries.emplace_back(entries[i].command, entries[i].text ? entries[i].text : u"");
    menu.x = x;
    menu.y = y;
    menu.rightAligned = right_align != 0;
    menu.owner = idOf(owner);
    return ws()->trackPopup(std::move(menu));
}

} // extern "C"
