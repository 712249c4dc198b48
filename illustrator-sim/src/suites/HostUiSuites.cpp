// Menu items, control bars, panels with flyout menus, and the interface theme. The bars' and
// panels' native windows are windows of the host's window system that plug-ins parent their
// own windows to.

#include <tesk/os/message_window.h>

#include "SuiteCommon.h"
#include "tesk/sim/HostUi.h"
#include "tesk/sim/WindowSystem.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Implements the entries through which plug-ins add menu items, control bars, panels and flyout
// menus and read the interface theme. An entry names itself by suite index and entry number,
// checks its handles and pointers, then reads or changes a record held by the current HostUi. Bars
// and panels also own a native window made by newPane, which their destroy entries take down. The
// indexes start at -1; registerHostUiSuites fills them from SuiteHost, except kMenu, which arrives
// through setMenuSuiteIndex. Both must therefore run before a plug-in calls in.
int kMenu = -1, kBar = -1, kTheme = -1, kPanel = -1, kFlyout = -1;
constexpr const char* kPaneClass = "TESK_SIM_HostPane";

// Looked up again on each use rather than cached, so the entries follow whichever HostUi is
// current at the time of the call.
HostUi& ui() {
    return HostUi::current();
}

// A top-level pane of Illustrator's interface that plug-ins parent their windows to. Panes sit
// apart on the screen, so that the pointer is over one of them at a time.
void* newPane(const char* title, sdk::Size size) {
    // Widens the title byte by byte. The cast through unsigned char matters where char is signed:
    // byte 0xE9 becomes U+00E9, while a plain char would be sign-extended to 0xFFE9.
    std::u16string text;
    for (const char* c = title; *c; ++c)
        text.push_back(static_cast<unsigned char>(*c));
    // The counter is shared by bars and panels and is not lowered when a pane is destroyed. The
    // first pane gets y 0, the second 1000, the sixteenth 15000, and then the cycle starts again
    // at 0.
    static int panes = 0;
    const int y = 1000 * (panes++ % 16);
    const std::uint64_t pane = app().windows().createWindow(kPaneClass, text, 0x10000000u, 0, y, size.width,
                                                            size.height, 0, 0, nullptr);
    // The pane takes the DPI of the HostUi's screen before its handle is given out, so a plug-in
    // that asks for the window finds the value already set.
    app().windows().setDpi(pane, ui().screenDpi());
    return WindowSystem::handle(pane);
}

// ---- Menu ----------------------------------------------------------------------------------------

Err addMenuItem(sdk::PluginRef plugin, const char* key, const sdk::PlatformAddMenuItemData* data,
                std::int32_t options, sdk::MenuItemHandle* out) {
    TESK_SIM_ENTRY(kMenu, 1);
    // The output pointer is checked first and cleared before the other checks, so a later refusal
    // leaves the caller with a null handle instead of a stale one.
    if (!out) return err::bad_parameter;
    *out = nullptr;
    LoadedPlugin* p = app().pluginByRef(plugin);
    // The group has to exist already, so a submenu group must be made with addGroupAsSubMenu
    // before items can go into it. A null text is allowed and becomes an empty one; a null or
    // empty key is not.
    if (!p || !key || !*key || !data || !data->groupName || !ui().hasGroup(data->groupName))
        return err::bad_parameter;
    if (ui().menuItemByKey(key)) return err::bad_parameter; // keys are unique
    *out = handleOf<sdk::MenuItemHandle>(
        ui().addMenuItem({0, p->id(), key, data->groupName, data->text ? data->text : "", options, false}));
    return err::none;
}

// Hangs a new, named group under an existing menu item. The unnamed integer argument is accepted
// and ignored.
Err addGroupAsSubMenu(const char* name, std::int32_t, sdk::MenuItemHandle parent, sdk::MenuGroup* out) {
    TESK_SIM_ENTRY(kMenu, 2);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    // An unknown parent item, an empty name and a name that is already taken give the same error.
    // Names have to stay unique because addMenuItem finds its group by name.
    if (!name || !*name || !ui().menuItem(idOf(parent)) || ui().hasGroup(name)) return err::bad_parameter;
    // The handle returned is the number of groups after the addition, cast to a pointer: the sixth
    // group gets the value 6. The group must be added before the count is read. The entries here
    // look groups up by name and do not turn this value back into a group.
    ui().addGroup({name, idOf(parent)});
    *out = reinterpret_cast<sdk::MenuGroup>(static_cast<std::uintptr_t>(ui().menuGroups().size()));
    return err::none;
}

// An empty string is accepted and blanks the text; a null pointer is refused and leaves the old
// text in place.
Err setItemText(sdk::MenuItemHandle item, const char* text) {
    TESK_SIM_ENTRY(kMenu, 3);
    SimMenuItem* i = ui().menuItem(idOf(item));
    if (!i || !text) return err::bad_parameter;
    i->text = text;
    return err::none;
}

// HostUi tells whether it removed something, and a false answer is reported to the plug-in as
// bad_parameter.
Err removeMenuItem(sdk::MenuItemHandle item) {
    TESK_SIM_ENTRY(kMenu, 4);
    return ui().removeMenuItem(idOf(item)) ? err::none : err::bad_parameter;
}

Err checkItem(sdk::MenuItemHandle item, bool checked) {
    TESK_SIM_ENTRY(kMenu, 5);
    SimMenuItem* i = ui().menuItem(idOf(item));
    if (!i) return err::bad_parameter;
    i->checked = checked;
    return err::none;
}

// ---- Control bar ------------------------------------------------------------------------------------

Err barCreate(sdk::PluginRef plugin, sdk::Size initial, std::int32_t minWidth, std::int32_t maxWidth,
              void* userData, sdk::ControlBarRef* out) {
    TESK_SIM_ENTRY(kBar, 0);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    LoadedPlugin* p = app().pluginByRef(plugin);
    // The width limits may be equal, and both may be 0, but they may not be negative or reversed:
    // 100 to 50 is refused. The initial size is taken as given and is not compared with them.
    if (!p || minWidth < 0 || maxWidth < minWidth) return err::bad_parameter;
    SimControlBar b;
    b.plugin = p->id();
    b.size = initial;
    b.minWidth = minWidth;
    b.maxWidth = maxWidth;
    // An opaque pointer of the plug-in's. It is kept only to be handed back by barUserData and is
    // not dereferenced here.
    b.userData = userData;
    // The window is made before the record is stored, so a bar already has its pane when the
    // plug-in receives the handle.
    b.window = newPane("Control Bar", initial);
    *out = handleOf<sdk::ControlBarRef>(ui().addBar(b));
    return err::none;
}

// The record holds the only handle to the pane used here, so the window is destroyed first and the
// record after it. In the other order, b would be read after its bar had been removed. The
// show/hide callback is not called.
Err barDestroy(sdk::ControlBarRef bar) {
    TESK_SIM_ENTRY(kBar, 1);
    SimControlBar* b = ui().bar(idOf(bar));
    if (!b) return err::bad_parameter;
    if (b->window) app().windows().destroy(WindowSystem::idOf(static_cast<tesk_os_window>(b->window)));
    ui().destroyBar(idOf(bar));
    return err::none;
}

// Lends the pane to the plug-in as a parent for its own windows. The pane still belongs to the bar
// and goes away in barDestroy.
Err barWindow(sdk::ControlBarRef bar, sdk::PlatformWindow* window) {
    TESK_SIM_ENTRY(kBar, 2);
    SimControlBar* b = ui().bar(idOf(bar));
    if (!b || !window) return err::bad_parameter;
    *window = static_cast<sdk::PlatformWindow>(b->window);
    return err::none;
}

Err barShow(sdk::ControlBarRef bar, bool visible) {
    TESK_SIM_ENTRY(kBar, 3);
    SimControlBar* b = ui().bar(idOf(bar));
    if (!b) return err::bad_parameter;
    // Compared before the flag is overwritten, so the callback runs only on a real change: showing
    // a hidden bar twice in a row calls it once.
    const bool changed = b->shown != visible;
    b->shown = visible;
    // The new state is stored before the call, so a callback that asks barIsShown gets the new
    // answer. Nothing reads b afterwards; keep it so, since the callback may destroy the bar.
    if (changed && b->showHideProc) b->showHideProc(bar, visible);
    return err::none;
}

Err barIsShown(sdk::ControlBarRef bar, bool* shown) {
    TESK_SIM_ENTRY(kBar, 4);
    SimControlBar* b = ui().bar(idOf(bar));
    if (!b || !shown) return err::bad_parameter;
    *shown = b->shown;
    return err::none;
}

// A null callback is accepted and turns the notices off, because barShow tests for it. Installing
// one does not report the current state.
Err barSetShowHide(sdk::ControlBarRef bar, sdk::ControlBarShowHideProc proc) {
    TESK_SIM_ENTRY(kBar, 5);
    SimControlBar* b = ui().bar(idOf(bar));
    if (!b) return err::bad_parameter;
    b->showHideProc = proc;
    return err::none;
}

Err barSetSize(sdk::ControlBarRef bar, sdk::ControlBarSizeProc proc) {
    TESK_SIM_ENTRY(kBar, 6);
    SimControlBar* b = ui().bar(idOf(bar));
    if (!b) return err::bad_parameter;
    b->sizeProc = proc;
    return err::none;
}

Err barUserData(sdk::ControlBarRef bar, void** userData) {
    TESK_SIM_ENTRY(kBar, 7);
    SimControlBar* b = ui().bar(idOf(bar));
    if (!b || !userData) return err::bad_parameter;
    *userData = b->userData;
    return err::none;
}

// ---- Theme ----------------------------------------------------------------------------------------

Err themeColor(std::int32_t component, std::int32_t kind, sdk::UiColor* color) {
    TESK_SIM_ENTRY(kTheme, 0);
    if (!color) return err::bad_parameter;
    // There may be no colour for a pair of component and kind. That gives not_found and leaves the
    // caller's colour untouched, unlike a null pointer, which is bad_parameter.
    const auto c = ui().themeColor(component, kind);
    if (!c) return err::not_found;
    *color = *c;
    return err::none;
}

// Returns a plain integer, so it calls enter itself and has no way to pass on an error. A nonzero
// result from enter gives 1, the same answer as a dark theme.
std::int32_t themeIsDark() {
    if (app().suiteHost().enter(kTheme, 1)) return 1;
    return ui().dark() ? 1 : 0;
}

// ---- Panels -------------------------------------------------------------------------------------------

Err panelCreate(sdk::PluginRef plugin, const char* id, const char* title, std::int32_t state,
                sdk::Size minimum, bool, sdk::PanelFlyoutMenuRef flyout, void* userData, sdk::PanelRef* out) {
    TESK_SIM_ENTRY(kPanel, 0);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    LoadedPlugin* p = app().pluginByRef(plugin);
    if (!p || !id || !*id) return err::bad_parameter;
    // The flyout menu is optional. When one is given it must already exist, so flyoutCreate has to
    // come before panelCreate.
    if (flyout && !ui().flyoutMenu(idOf(flyout))) return err::bad_parameter;
    SimPanel panel;
    panel.plugin = p->id();
    panel.panelId = id;
    // A null title is read as an empty one here, whereas panelSetTitle refuses null.
    panel.title = title ? title : "";
    panel.state = state;
    panel.minimum = minimum;
    // A panel starts at 240 by 320 whatever minimum was passed, and its pane is created with the
    // same size.
    panel.size = {240, 320};
    panel.flyout = idOf(flyout);
    panel.userData = userData;
    panel.window = newPane("Panel", panel.size);
    *out = handleOf<sdk::PanelRef>(ui().addPanel(panel));
    return err::none;
}

// Gives null for a handle HostUi does not know, which the panel entries turn into bad_parameter.
SimPanel* panelOf(sdk::PanelRef p) {
    return ui().panel(idOf(p));
}

// Takes down the pane while the record with its handle still exists, then the record. It makes no
// call to destroy the attached flyout menu; the plug-in does that through flyoutDestroy.
Err panelDestroy(sdk::PanelRef p) {
    TESK_SIM_ENTRY(kPanel, 1);
    SimPanel* panel = panelOf(p);
    if (!panel) return err::bad_parameter;
    if (panel->window)
        app().windows().destroy(WindowSystem::idOf(static_cast<tesk_os_window>(panel->window)));
    ui().destroyPanel(idOf(p));
    return err::none;
}

Err panelWindow(sdk::PanelRef p, sdk::PlatformWindow* window) {
    TESK_SIM_ENTRY(kPanel, 2);
    SimPanel* panel = panelOf(p);
    if (!panel || !window) return err::bad_parameter;
    *window = static_cast<sdk::PlatformWindow>(panel->window);
    return err::none;
}

// Works like barShow: the state is stored first, the callback runs only when the state changed,
// and panel is not read after it.
Err panelShow(sdk::PanelRef p, bool visible) {
    TESK_SIM_ENTRY(kPanel, 3);
    SimPanel* panel = panelOf(p);
    if (!panel) return err::bad_parameter;
    const bool changed = panel->shown != visible;
    panel->shown = visible;
    if (changed && panel->visibilityProc) panel->visibilityProc(p, visible);
    return err::none;
}

Err panelIsShown(sdk::PanelRef p, bool* shown) {
    TESK_SIM_ENTRY(kPanel, 4);
    SimPanel* panel = panelOf(p);
    if (!panel || !shown) return err::bad_parameter;
    *shown = panel->shown;
    return err::none;
}

// Changes the title in the panel's record only. The native pane keeps the window text it was
// created with.
Err panelSetTitle(sdk::PanelRef p, const char* title) {
    TESK_SIM_ENTRY(kPanel, 5);
    SimPanel* panel = panelOf(p);
    if (!panel || !title) return err::bad_parameter;
    panel->title = title;
    return err::none;
}

// Null removes the callback, as panelShow tests for it before calling.
Err panelSetVisibilityProc(sdk::PanelRef p, sdk::PanelVisibilityChangedProc proc) {
    TESK_SIM_ENTRY(kPanel, 6);
    SimPanel* panel = panelOf(p);
    if (!panel) return err::bad_parameter;
    panel->visibilityProc = proc;
    return err::none;
}

Err panelSetSizeProc(sdk::PanelRef p, sdk::PanelSizeChangedProc proc) {
    TESK_SIM_ENTRY(kPanel, 7);
    SimPanel* panel = panelOf(p);
    if (!panel) return err::bad_parameter;
    panel->sizeProc = proc;
    return err::none;
}

Err panelSetFlyoutProc(sdk::PanelRef p, sdk::PanelFlyoutMenuProc proc) {
    TESK_SIM_ENTRY(kPanel, 8);
    SimPanel* panel = panelOf(p);
    if (!panel) return err::bad_parameter;
    panel->flyoutProc = proc;
    return err::none;
}

Err panelUserData(sdk::PanelRef p, void** userData) {
    TESK_SIM_ENTRY(kPanel, 9);
    SimPanel* panel = panelOf(p);
    if (!panel || !userData) return err::bad_parameter;
    *userData = panel->userData;
    return err::none;
}

// The new menu belongs to no panel yet. The plug-in fills it with flyoutAppend and attaches it by
// passing the handle to panelCreate.
Err flyoutCreate(sdk::PanelFlyoutMenuRef* out) {
    TESK_SIM_ENTRY(kFlyout, 0);
    if (!out) return err::bad_parameter;
    *out = handleOf<sdk::PanelFlyoutMenuRef>(ui().addFlyout());
    return err::none;
}

Err flyoutDestroy(sdk::PanelFlyoutMenuRef menu) {
    TESK_SIM_ENTRY(kFlyout, 1);
    return ui().destroyFlyout(idOf(menu)) ? err::none : err::bad_parameter;
}

// Adds the entry at the end, so the order of calls is the order of the entries. Item ids are not
// checked for duplicates.
Err flyoutAppend(sdk::PanelFlyoutMenuRef menu, std::uint32_t itemId, const char* text) {
    TESK_SIM_ENTRY(kFlyout, 2);
    SimFlyoutMenu* f = ui().flyoutMenu(idOf(menu));
    if (!f || !text) return err::bad_parameter;
    f->entries.emplace_back(itemId, text);
    return err::none;
}

} // namespace

// A table is filled completely before it is added, and the index that add returns is what the
// entry functions pass on when they are called. A new entry needs both its assignment here and a
// number of its own within its suite.
void registerHostUiSuites(SuiteHost& host) {
    sdk::ControlBarSuite b{};
    b.Create = &barCreate;
    b.Destroy = &barDestroy;
    b.GetPlatformWindow = &barWindow;
    b.Show = &barShow;
    b.IsShown = &barIsShown;
    b.SetShowHideProc = &barSetShowHide;
    b.SetSizeProc = &barSetSize;
    b.GetUserData = &barUserData;
    kBar = host.add(sdk::kControlBarSuiteName, {sdk::kControlBarSuiteVersion}, b);

    sdk::UserInterfaceThemeSuite t{};
    t.GetUIComponentColor = &themeColor;
    t.IsDarkTheme = &themeIsDark;
    kTheme = host.add(sdk::kUserInterfaceThemeSuiteName, {sdk::kUserInterfaceThemeSuiteVersion}, t);

    sdk::PanelSuite p{};
    p.Create = &panelCreate;
    p.Destroy = &panelDestroy;
    p.GetPlatformWindow = &panelWindow;
    p.Show = &panelShow;
    p.IsShown = &panelIsShown;
    p.SetTitle = &panelSetTitle;
    p.SetVisibilityChangedNotifyProc = &panelSetVisibilityProc;
    p.SetSizeChangedNotifyProc = &panelSetSizeProc;
    p.SetFlyoutMenuProc = &panelSetFlyoutProc;
    p.GetUserData = &panelUserData;
    kPanel = host.add(sdk::kPanelSuiteName, {sdk::kPanelSuiteVersion}, p);

    sdk::PanelFlyoutMenuSuite f{};
    f.Create = &flyoutCreate;
    f.Destroy = &flyoutDestroy;
    f.AppendItem = &flyoutAppend;
    kFlyout = host.add(sdk::kPanelFlyoutMenuSuiteName, {sdk::kPanelFlyoutMenuSuiteVersion}, f);
}

// The Menu suite's item entries; the suite itself (with its command entry) is registered with the
// commands, which hand its index over.
void fillMenuItemEntries(sdk::MenuSuite& m) {
    // Writes these five fields and leaves the rest of the table as the caller set it.
    m.AddMenuItem = &addMenuItem;
    m.AddMenuGroupAsSubMenu = &addGroupAsSubMenu;
    m.SetItemText = &setItemText;
    m.RemoveMenuItem = &removeMenuItem;
    m.CheckItem = &checkItem;
}

// Until this is called kMenu stays -1, and the menu entries would name a suite index that does not
// exist.
void setMenuSuiteIndex(int index) {
    kMenu = index;
}

} // namespace tesk::sim
