/*
 * Holds the menu items, menu groups, control bars, panels and flyout menus that plugins add to the
 * simulated host, and plays the user's part on them. A user action finds its entry by key or id,
 * stores the new state and then calls the plugin back, through the application for menus and
 * through the entry's own procedure for bars and panels. Menu items, bars, panels and flyouts draw
 * their ids from one counter, so no two of them share an id. Lookups hand out pointers into the
 * stored lists, so a pointer must not be kept across an add or a removal.
 */
#include "tesk/sim/HostUi.h"

#include <algorithm>
#include <memory>
#include <set>

#include "tesk/sim/Application.h"
#include "tesk/sim/WindowSystem.h"

namespace tesk::sim {
namespace {

// The interface belongs to one Application: a new application starts with a fresh one.
struct Slot {
    // Compared by address with the current application to tell whether ui is stale; it owns
    // nothing.
    Application* owner = nullptr;
    std::unique_ptr<HostUi> ui;
};

Slot& slot() {
    static Slot s;
    return s;
}

Application& app() {
    // There is no null check, so an application must be current before a method that needs
    // plugins, windows or notifiers runs.
    return *Application::current();
}

LoadedPlugin* pluginById(Id id) {
    for (const auto& p : app().plugins())
        if (p->id() == id) return p.get();
    // Null means the plugin is no longer loaded; the menu methods then send nothing.
    return nullptr;
}

} // namespace

HostUi& HostUi::current() {
    Slot& s = slot();
    // A change of application destroys the old interface with its entries, so a reference kept
    // from an earlier call dangles afterwards.
    if (!s.ui || s.owner != Application::current()) {
        s.ui = std::make_unique<HostUi>();
        s.owner = Application::current();
    }
    return *s.ui;
}

const SimMenuItem* HostUi::menuItemByKey(const std::string& key) const {
    for (const auto& i : items_)
        if (i.key == key) return &i;
    return nullptr;
}

std::vector<const SimMenuItem*> HostUi::itemsOfGroup(const std::string& group) const {
    std::vector<const SimMenuItem*> out;
    for (const auto& i : items_)
        if (i.group == group) out.push_back(&i);
    return out;
}

void HostUi::openMenus() {
    // A copy, because a plugin may add or remove items while it handles the update, which would
    // break a walk over items_. An item added during the pass gets no update until the menus open
    // again.
    const std::vector<SimMenuItem> snapshot = items_;
    for (const auto& i : snapshot) {
        if (!(i.options & sdk::kMenuItemWantsUpdateOption)) continue;
        LoadedPlugin* p = pluginById(i.plugin);
        if (!p || !p->started()) continue;
        // The handle carries the item's id and not its address, so it still names the item after
        // items_ has moved its elements.
        sdk::MenuMessage msg{app().messageData(*p), reinterpret_cast<sdk::MenuItemHandle>(i.id)};
        app().callPlugin(*p, sdk::kCallerMenu, sdk::kSelectorMenuUpdate, &msg);
    }
}

// True means that the message was sent, not that the plugin succeeded, as the result of the call
// is dropped. An unknown key, or a plugin that is not loaded or not started, gives false.
bool HostUi::chooseMenuItem(const std::string& key) {
    const SimMenuItem* item = menuItemByKey(key);
    if (!item) return false;
    LoadedPlugin* p = pluginById(item->plugin);
    if (!p || !p->started()) return false;
    sdk::MenuMessage msg{app().messageData(*p), reinterpret_cast<sdk::MenuItemHandle>(item->id)};
    app().callPlugin(*p, sdk::kCallerMenu, sdk::kSelectorMenuGo, &msg);
    return true;
}

SimControlBar* HostUi::bar(Id id) {
    for (auto& b : bars_)
        if (b.id == id) return &b;
    return nullptr;
}

void HostUi::resizeBar(Id id, std::int32_t width, std::int32_t height) {
    SimControlBar* b = bar(id);
    if (!b) return;
    // std::clamp needs a lower bound no greater than the upper one, hence the inner max. With
    // limits 100 to 300 a width of 500 becomes 300; with a minimum of 100 and a maximum of 0 both
    // bounds are 100. The height has no limits.
    b->size.width = std::clamp(width, b->minWidth, std::max(b->minWidth, b->maxWidth));
    b->size.height = height;
    if (b->window) {
        const std::uint64_t w = WindowSystem::idOf(static_cast<tesk_os_window>(b->window));
        // The position is read back so that the move changes only the size.
        const WindowSystem::Rect at = app().windows().rect(w);
        app().windows().moveWindow(w, at.x, at.y, b->size.width, b->size.height);
    }
    // Called last, so a plugin that asks for the size from here gets the new one.
    if (b->sizeProc) b->sizeProc(reinterpret_cast<sdk::ControlBarRef>(b->id));
}

void HostUi::userShowBar(Id id, bool visible) {
    SimControlBar* b = bar(id);
    // Asking for the state the bar already has does nothing, so the plugin hears of real changes
    // only.
    if (!b || b->shown == visible) return;
    b->shown = visible;
    if (b->showHideProc) b->showHideProc(reinterpret_cast<sdk::ControlBarRef>(b->id), visible);
}

SimPanel* HostUi::panel(Id id) {
    for (auto& p : panels_)
        if (p.id == id) return &p;
    return nullptr;
}

const SimFlyoutMenu* HostUi::flyout(Id id) const {
    for (const auto& f : flyouts_)
        if (f.id == id) return &f;
    return nullptr;
}

// The item must be listed in the flyout that the panel refers to by id. A panel without a flyout
// procedure still gives true, because the choice itself was valid.
bool HostUi::chooseFlyoutItem(Id panelId, std::uint32_t itemId) {
    SimPanel* p = panel(panelId);
    if (!p) return false;
    const SimFlyoutMenu* f = flyout(p->flyout);
    if (!f) return false;
    const bool known =
        std::any_of(f->entries.begin(), f->entries.end(), [&](const auto& e) { return e.first == itemId; });
    if (!known) return false;
    if (p->flyoutProc) p->flyoutProc(reinterpret_cast<sdk::PanelRef>(p->id), itemId);
    return true;
}

void HostUi::userShowPanel(Id id, bool visible) {
    SimPanel* p = panel(id);
    if (!p || p->shown == visible) return;
    // Stored before the call, so code reached from the procedure already reads the new state.
    p->shown = visible;
    if (p->visibilityProc) p->visibilityProc(reinterpret_cast<sdk::PanelRef>(p->id), visible);
}

void HostUi::resizePanel(Id id, std::int32_t width, std::int32_t height) {
    SimPanel* p = panel(id);
    if (!p) return;
    // Unlike a bar, a panel takes the requested size as it is, with no clamping.
    p->size = {width, height};
    if (p->window) {
        const std::uint64_t w = WindowSystem::idOf(static_cast<tesk_os_window>(p->window));
        const WindowSystem::Rect at = app().windows().rect(w);
        app().windows().moveWindow(w, at.x, at.y, width, height);
    }
    if (p->sizeProc) p->sizeProc(reinterpret_cast<sdk::PanelRef>(p->id));
}

void HostUi::setTheme(bool dark, std::map<std::pair<int, int>, sdk::UiColor> colors) {
    dark_ = dark;
    colors_ = std::move(colors);
    // Queued and not sent at once; the new colours are in place before any plugin can react.
    app().queueNotifier(sdk::kNotifierUiBrightnessChanged);
}

// An empty result tells a pair that the theme does not define from a colour that happens to be
// black.
std::optional<sdk::UiColor> HostUi::themeColor(int component, int kind) const {
    const auto it = colors_.find({component, kind});
    if (it == colors_.end()) return std::nullopt;
    return it->second;
}

void HostUi::forgetPlugin(Id plugin) {
    // Collected while the items still exist, because a group is tied to the plugin only through
    // its parent item. If the plugin owns item 7, a group with parentItem 7 goes, whoever added
    // it.
    std::set<std::string> groupsGone;
    for (const auto& g : groups_)
        for (const auto& i : items_)
            if (i.plugin == plugin && g.parentItem == i.id) groupsGone.insert(g.name);
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const SimMenuItem& i) { return i.plugin == plugin; }),
                 items_.end());
    groups_.erase(std::remove_if(groups_.begin(), groups_.end(),
                                 [&](const SimMenuGroup& g) { return groupsGone.count(g.name) > 0; }),
                  groups_.end());
    // The windows go before the records, which hold the handles needed to destroy them.
    for (const auto& b : bars_)
        if (b.plugin == plugin && b.window)
            app().windows().destroy(WindowSystem::idOf(static_cast<tesk_os_window>(b.window)));
    for (const auto& p : panels_)
        if (p.plugin == plugin && p.window)
            app().windows().destroy(WindowSystem::idOf(static_cast<tesk_os_window>(p.window)));
    bars_.erase(std::remove_if(bars_.begin(), bars_.end(),
                               [&](const SimControlBar& b) { return b.plugin == plugin; }),
                bars_.end());
    panels_.erase(
        std::remove_if(panels_.begin(), panels_.end(), [&](const SimPanel& p) { return p.plugin == plugin; }),
        panels_.end());
}

Id HostUi::addMenuItem(SimMenuItem item) {
    // Overwrites any id the caller filled in.
    item.id = nextId_++;
    items_.push_back(std::move(item));
    // Read from the stored element, since item has been moved from.
    return items_.back().id;
}

SimMenuItem* HostUi::menuItem(Id id) {
    for (auto& i : items_)
        if (i.id == id) return &i;
    return nullptr;
}

bool HostUi::removeMenuItem(Id id) {
    const auto before = items_.size();
    items_.erase(
        std::remove_if(items_.begin(), items_.end(), [&](const SimMenuItem& i) { return i.id == id; }),
        items_.end());
    // The size changes only if the id was found, so an unknown id gives false.
    return items_.size() != before;
}

bool HostUi::hasGroup(const std::string& name) const {
    return std::any_of(groups_.begin(), groups_.end(), [&](const SimMenuGroup& g) { return g.name == name; });
}

Id HostUi::addBar(SimControlBar b) {
    b.id = nextId_++;
    bars_.push_back(b);
    return b.id;
}

// Removes the record only; a window belonging to the bar is not touched here.
bool HostUi::destroyBar(Id id) {
    const auto before = bars_.size();
    bars_.erase(
        std::remove_if(bars_.begin(), bars_.end(), [&](const SimControlBar& b) { return b.id == id; }),
        bars_.end());
    return bars_.size() != before;
}

Id HostUi::addPanel(SimPanel p) {
    p.id = nextId_++;
    panels_.push_back(p);
    return p.id;
}

bool HostUi::destroyPanel(Id id) {
    const auto before = panels_.size();
    panels_.erase(
        std::remove_if(panels_.begin(), panels_.end(), [&](const SimPanel& p) { return p.id == id; }),
        panels_.end());
    return panels_.size() != before;
}

// Starts without entries; they are added through flyoutMenu, and a panel refers to the menu by the
// returned id.
Id HostUi::addFlyout() {
    flyouts_.push_back({nextId_++, {}});
    return flyouts_.back().id;
}

SimFlyoutMenu* HostUi::flyoutMenu(Id id) {
    for (auto& f : flyouts_)
        if (f.id == id) return &f;
    return nullptr;
}

// A panel may still hold the id afterwards; flyout then finds nothing and chooseFlyoutItem returns
// false.
bool HostUi::destroyFlyout(Id id) {
    const auto before = flyouts_.size();
    flyouts_.erase(
        std::remove_if(flyouts_.begin(), flyouts_.end(), [&](const SimFlyoutMenu& f) { return f.id == id; }),
        flyouts_.end());
    return flyouts_.size() != before;
}

} // namespace tesk::sim
