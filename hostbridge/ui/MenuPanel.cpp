/*
 * Keeps the plug-in's menu entries and side panel in step with what scripts register, and turns a
 * chosen entry or panel action into a posted script. startup() resets the state, installs the
 * fixed menu and loads the capsules from disk. Later changes go to memory first, then to the host,
 * then through a merge into the file. The panel is created only when something mounts or shows it,
 * and its content lives in memory alone. Both halves depend on the suite pointer that startup()
 * stores and shutdown() drops, so calls belong between the two.
 */
#include "ui/MenuPanel.h"

#include "ui/ItemKeys.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <tesk/sdk/command_suites.h>
#include <tesk/sdk/hostui_suites.h>
#include <tesk/sdk/plugin_main.h>

#include "core/Log.h"
#include "ui/ControlBar.h"
#include "ui/JsonHelpers.h"
#include "ui/ScopedSuite.h"
#include "ui/StateFile.h"

namespace tesk::ui {
namespace {

// The change works now but is lost when Illustrator restarts.
const char* const kNotSaved =
    "菜单已生效，但未能保存到 menus.json（磁盘已满或数据文件夹不可写），重启 Illustrator 后不会恢复";

using nlohmann::json;

// These keys name the fixed items to the host. registerMenuItem() refuses a new capsule that asks
// for the key of the root item or of either toggle.
constexpr const char* kRootKey = "TESK.RootMenu";
// Names the submenu group. It is also the group given with both toggles and every capsule, which
// is what places them in that submenu.
constexpr const char* kCapsuleGroup = "TESK.CapsuleMenuGroup";
constexpr const char* kToggleBarKey = "TESK.ToggleControlBar";
constexpr const char* kTogglePanelKey = "TESK.ToggleSidePanel";
// Enough for every capsule a designer could pin; a runaway script cannot fill Illustrator's
// menu or menus.json without bound.
constexpr std::size_t kMaxMenuItems = 500;
// Checked by mountPanel(): 256 items pass, 257 are refused.
constexpr std::size_t kMaxPanelItems = 256;
// 1 << 20 is 1,048,576 bytes. It bounds one capsule's code, and a whole panel spec measured as
// compact JSON.
constexpr std::size_t kMaxSpecBytes = 1 << 20;

std::string menusPath() {
    return dataFolderPath() + "\\menus.json";
}

// The suite may be absent, and so may a single function in it, so callers test the scope first and
// then the function pointer they are about to call.
struct MenuSuiteScope : ScopedSuite<sdk::MenuSuite> {
    explicit MenuSuiteScope(bridge::BasicSuitePtr basic)
        : ScopedSuite(basic, sdk::kMenuSuiteName, sdk::kMenuSuiteVersion) {}
};

} // namespace

// The one object is built at first use and outlives shutdown(), which is why startup() has to
// reset what an earlier start left behind.
MenuPanel& MenuPanel::instance() {
    static MenuPanel panel;
    return panel;
}

bool MenuPanel::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    // Needs basic_, which the theme query is given, so it comes after the pointers are stored.
    applyTheme();
    // What a previous start left in memory is replaced by the file, which holds every change;
    // the panel's window class is registered again by this load (a class the host still holds
    // is reused). The panel's content is kept in no file: it went with the load that mounted it.
    menuOrder_.clear();
    menuItems_.clear();
    unsavedIds_.clear();
    panelClassRegistered_ = false;
    panelTitle_ = kDefaultPanelTitle;
    panelItems_ = json::array();
    panelActions_ = json::object();
    panelValues_ = json::object();
    // The result is not needed here: addCapsuleMenuItems() calls installMenus() again, so a menu
    // that could not be installed now gets another chance at the next load or registration.
    installMenus();
    loadMenus();
    return true;
}

// Takes the panel down from the inside out: child widgets, host window, panel, then the flyout
// menu the panel was created with. basic_ is cleared near the end because destroying the panel and
// the flyout still needs suites. The handles are nulled on the way, so a second call skips the
// panel and flyout steps.
void MenuPanel::shutdown() {
    destroyPanelWidgets();
    destroyPanelHost();
    if (panel_) {
        ScopedSuite<sdk::PanelSuite> panels(basic_, sdk::kPanelSuiteName, sdk::kPanelSuiteVersion);
        if (panels && panels->Destroy) panels->Destroy(panel_);
    }
    panel_ = nullptr;
    if (flyout_) {
        ScopedSuite<sdk::PanelFlyoutMenuSuite> flyouts(basic_, sdk::kPanelFlyoutMenuSuiteName,
                                                       sdk::kPanelFlyoutMenuSuiteVersion);
        if (flyouts && flyouts->Destroy) flyouts->Destroy(flyout_);
    }
    flyout_ = nullptr;
    panelWindow_ = nullptr;
    // The menu handles belong to this start of the plug-in; a later start adds its items anew.
    rootItem_ = toggleBarItem_ = togglePanelItem_ = nullptr;
    capsuleGroup_ = nullptr;
    // The records stay in memory without their handles. A null handle means "not in the host's
    // menu", the state addCapsuleMenuItems() looks for.
    for (auto& entry : menuItems_)
        entry.second.menuItem = nullptr;
    basic_ = nullptr;
    plugin_ = nullptr;
}

// ---- Menus ------------------------------------------------------------------------------------------

bool MenuPanel::installMenus() {
    // The group handle doubles as the mark that the menu is installed. It is set only once the
    // root item and the submenu both exist, and shutdown() clears it so that the next start
    // installs again.
    if (capsuleGroup_) return true;
    if (!basic_ || !plugin_) return false;
    MenuSuiteScope menu(basic_);
    if (!menu || !menu->AddMenuItem || !menu->AddMenuGroupAsSubMenu) return false;
    const sdk::PlatformAddMenuItemData root{"Window Utilities", "TESK 原生工作台"};
    sdk::MenuItemHandle rootItem = nullptr;
    if (menu->AddMenuItem(plugin_, kRootKey, &root, 0, &rootItem) != sdk::err::none || !rootItem)
        return false;
    rootItem_ = rootItem;
    sdk::MenuGroup group = nullptr;
    // The submenu hangs from the root item, so the root's handle must be in hand first.
    if (menu->AddMenuGroupAsSubMenu(kCapsuleGroup, 1, rootItem_, &group) != sdk::err::none || !group)
        return false;
    capsuleGroup_ = group;
    const sdk::PlatformAddMenuItemData bar{kCapsuleGroup, "顶部原生控制条"};
    // A toggle that cannot be added does not fail the installation; while its handle is null, no
    // message matches it. The update option asks the host for the update message in which
    // handleMenuMessage() sets the check mark.
    menu->AddMenuItem(plugin_, kToggleBarKey, &bar, sdk::kMenuItemWantsUpdateOption, &toggleBarItem_);
    const sdk::PlatformAddMenuItemData side{kCapsuleGroup, "侧边原生面板"};
    menu->AddMenuItem(plugin_, kTogglePanelKey, &side, sdk::kMenuItemWantsUpdateOption, &togglePanelItem_);
    return true;
}

// Can be called repeatedly: it adds only records whose handle is still null. An item the host
// refuses keeps its null handle and is tried again at the next call.
void MenuPanel::addCapsuleMenuItems() {
    if (!basic_ || !plugin_ || !installMenus()) return;
    MenuSuiteScope menu(basic_);
    if (!menu || !menu->AddMenuItem) return;
    // The vector gives the order of the menu, which the unordered map cannot.
    for (const std::string& id : menuOrder_) {
        auto it = menuItems_.find(id);
        if (it == menuItems_.end() || it->second.menuItem) continue;
        const sdk::PlatformAddMenuItemData data{kCapsuleGroup, it->second.title.c_str()};
        sdk::MenuItemHandle item = nullptr;
        if (menu->AddMenuItem(plugin_, it->second.shortcutKey.c_str(), &data, sdk::kMenuItemWantsUpdateOption,
                              &item) == sdk::err::none &&
            item)
            it->second.menuItem = item;
    }
}

nlohmann::json MenuPanel::registerMenuItem(const json& spec) {
    // Adds a capsule, or updates the one with the same id. A spec that is not an object throws,
    // and so does a member of the wrong type; other refusals come back as {ok false} with a
    // message.
    if (!spec.is_object()) throw std::invalid_argument("ui.menu.register(spec) requires an object");
    const std::string id = spec.value("id", std::string());
    const std::string title = spec.value("title", id);
    const std::string code = spec.value("code", std::string());
    if (id.empty() || code.empty()) return {{"ok", false}, {"error", "ui.menu.register 需要 id 和 code"}};
    // Defaults build on the id: {id "box", code "..."} gets the title "box", the key
    // "TESK.Capsule.box" and the transaction name "box".
    const std::string shortcutKey = spec.value("shortcutKey", "TESK.Capsule." + id);
    const std::string transactionName = spec.value("transactionName", title);
    if (code.size() > kMaxSpecBytes)
        return {{"ok", false}, {"error", "胶囊代码过大，无法注册到菜单（上限 1 MB）"}};
    const auto known = menuItems_.find(id);
    // The count and key checks concern new ids only, so a capsule already held can still be
    // updated when 500 are registered.
    if (known == menuItems_.end()) {
        if (menuItems_.size() >= kMaxMenuItems)
            return {{"ok", false}, {"error", "原生菜单项过多：最多 500 个，请先移除不用的胶囊"}};
        // Illustrator holds one menu item per key: a second capsule under a key already taken
        // would be saved but never reach the menu.
        const bool keyTaken = shortcutKey == kRootKey || shortcutKey == kToggleBarKey ||
                              shortcutKey == kTogglePanelKey ||
                              std::any_of(menuItems_.begin(), menuItems_.end(),
                                          [&](const auto& e) { return e.second.shortcutKey == shortcutKey; });
        if (keyTaken)
            return {{"ok", false},
                    {"error", "菜单键 " + shortcutKey +
                                  " 已被另一个菜单项占用，请换一个 shortcutKey 或先移除原菜单项"}};
        // The id must be in both the vector and the map before the call below, which walks the
        // vector and skips ids without a record.
        menuOrder_.push_back(id);
        menuItems_[id] = {id, title, shortcutKey, code, transactionName, nullptr};
        addCapsuleMenuItems();
    } else {
        // Only the title has to be passed on to the host. Code and transaction name are looked up
        // when the item is chosen, so changing the record is enough.
        CapsuleMenuItem& r = known->second;
        r.title = title;
        r.code = code;
        r.transactionName = transactionName;
        if (r.menuItem) {
            MenuSuiteScope menu(basic_);
            if (menu && menu->SetItemText) menu->SetItemText(r.menuItem, title.c_str());
        }
    }
    // Must come before saveMenus(), which carries over only noted ids when it merges with the
    // file. If the save fails, the id stays noted and goes along with the next one.
    noteUnsaved(id);
    json result = {{"ok", true}, {"id", id}, {"shortcutKey", shortcutKey}, {"title", title}};
    if (!saveMenus()) result["warning"] = kNotSaved;
    return result;
}

nlohmann::json MenuPanel::removeMenuItem(const std::string& id) {
    const auto it = menuItems_.find(id);
    if (it == menuItems_.end()) return {{"ok", false}, {"error", "未找到该菜单项"}};
    // The handle lives in the record, so the host's item is removed before the record is erased.
    if (it->second.menuItem) {
        MenuSuiteScope menu(basic_);
        if (menu && menu->RemoveMenuItem) menu->RemoveMenuItem(it->second.menuItem);
    }
    menuItems_.erase(it);
    menuOrder_.erase(std::remove(menuOrder_.begin(), menuOrder_.end(), id), menuOrder_.end());
    // The id is noted although its record is gone: saveMenus() reads a noted id without a record
    // as a removal.
    noteUnsaved(id);
    json result = {{"ok", true}, {"remaining", menuItems_.size()}};
    if (!saveMenus()) result["warning"] = kNotSaved;
    return result;
}

nlohmann::json MenuPanel::listMenuItems() const {
    json list = json::array();
    for (const std::string& id : menuOrder_) {
        const auto it = menuItems_.find(id);
        if (it == menuItems_.end()) continue;
        list.push_back({{"id", id}, {"title", it->second.title}, {"shortcutKey", it->second.shortcutKey}});
    }
    return {{"ok", true}, {"items", std::move(list)}};
}

void MenuPanel::noteUnsaved(const std::string& id) {
    if (std::find(unsavedIds_.begin(), unsavedIds_.end(), id) == unsavedIds_.end()) unsavedIds_.push_back(id);
}

bool MenuPanel::saveMenus() {
    // loadMenus() sets this when the file could not be used at start. Every save is then refused
    // until a later load clears it, and the callers report a warning while the change stays
    // active.
    if (menusSaveBlocked_) return false;
    // Another Illustrator sharing the data folder may have pinned or removed capsules since this
    // one read the file: only this one's own changes are applied over the file as it is now. A
    // file gone or set aside takes the whole list held here.
    std::vector<std::string> order = menuOrder_;
    // The merge works on copies, so capsules another instance wrote reach the file but not this
    // instance's menu; they appear here after the next start.
    std::unordered_map<std::string, CapsuleMenuItem> items = menuItems_;
    json doc;
    switch (loadStateFile(menusPath(), "menus.json", doc)) {
    case StateLoad::Loaded:
        order.clear();
        items.clear();
        readMenuItems(doc, order, items);
        // Example: the file holds A, B, D; here B was removed and C added. B is dropped, C goes to
        // the end, and A, D, C are written.
        for (const std::string& id : unsavedIds_) {
            const auto mine = menuItems_.find(id);
            if (mine == menuItems_.end()) {
                items.erase(id);
                order.erase(std::remove(order.begin(), order.end(), id), order.end());
                continue;
            }
            // An id already in the file keeps its place there and only its record is replaced.
            if (!items.count(id)) order.push_back(id);
            items[id] = mine->second;
        }
        break;
    case StateLoad::Missing:
    case StateLoad::SetAside:
        break;
    case StateLoad::Blocked:
        return false;
    }
    json list = json::array();
    for (const std::string& id : order) {
        const auto it = items.find(id);
        if (it == items.end()) continue;
        const CapsuleMenuItem& r = it->second;
        // The menu handle is left out, since it means nothing beyond the current start.
        list.push_back({{"id", r.id},
                        {"title", r.title},
                        {"shortcutKey", r.shortcutKey},
                        {"code", r.code},
                        {"transactionName", r.transactionName}});
    }
    if (!saveJsonFile(menusPath(), {{"version", 1}, {"items", std::move(list)}})) return false;
    // Cleared only after a successful write; on the failure paths above, the noted changes remain
    // for the next attempt.
    unsavedIds_.clear();
    return true;
}

// Adds to the caller's containers without clearing them: loadMenus() relies on startup() having
// emptied them, and saveMenus() empties its copies itself.
void MenuPanel::readMenuItems(const json& doc, std::vector<std::string>& order,
                              std::unordered_map<std::string, CapsuleMenuItem>& items) {
    const json& list = memberOf(doc, "items");
    if (!list.is_array()) return;
    for (const json& e : list) {
        if (!e.is_object()) continue;
        // A member of the wrong type makes its element unusable: it is skipped, and start-up
        // goes on.
        try {
            // The record is completed in a local before either container is touched, so a member
            // that throws leaves no half-entered item.
            CapsuleMenuItem r;
            r.id = e.value("id", std::string());
            r.code = e.value("code", std::string());
            if (r.id.empty() || r.code.empty()) continue;
            r.title = e.value("title", r.id);
            r.shortcutKey = e.value("shortcutKey", "TESK.Capsule." + r.id);
            r.transactionName = e.value("transactionName", r.title);
            // An id written twice (a hand edit) is one entry: it keeps its first place and takes
            // the last record, so the menu, the list and the next save hold it once.
            const bool known = items.count(r.id) != 0;
            // Skips rather than stops: at the limit, a later element that repeats a known id still
            // updates that entry.
            if (!known && items.size() >= kMaxMenuItems) continue;
            if (!known) order.push_back(r.id);
            items[r.id] = std::move(r);
        } catch (const json::exception& ex) {
            bridge::logLine(std::string("WARN: menus.json: an item was skipped: ") + ex.what());
        }
    }
}

void MenuPanel::loadMenus() {
    json doc;
    const StateLoad outcome = loadStateFile(menusPath(), "menus.json", doc);
    menusSaveBlocked_ = outcome == StateLoad::Blocked;
    // With no file to read, the lists stay empty and saving remains possible, unless the outcome
    // was Blocked.
    if (outcome != StateLoad::Loaded) return;
    readMenuItems(doc, menuOrder_, menuItems_);
    addCapsuleMenuItems();
}

// Serves two selectors: the update message sets the toggles' check marks, and the go message
// carries out the chosen item. Any other selector, or an item that is not ours, changes nothing,
// and the answer is 0 in each case.
bridge::ErrorCode MenuPanel::handleMenuMessage(const char* selector, void* message) {
    if (!message || !selector || !basic_) return 0;
    const sdk::MenuItemHandle chosen = static_cast<sdk::MenuMessage*>(message)->menuItem;
    if (std::strcmp(selector, sdk::kSelectorMenuUpdate) == 0) {
        MenuSuiteScope menu(basic_);
        if (!menu || !menu->CheckItem) return 0;
        // The null test matters because a toggle that was never added also has a null handle and
        // would otherwise match a message without an item.
        if (chosen && chosen == toggleBarItem_) menu->CheckItem(chosen, ControlBar::instance().isShown());
        if (chosen && chosen == togglePanelItem_) menu->CheckItem(chosen, isPanelVisible());
        return 0;
    }
    if (std::strcmp(selector, sdk::kSelectorMenuGo) != 0 || !chosen) return 0;
    if (chosen == toggleBarItem_) {
        ControlBar::instance().show(!ControlBar::instance().isShown());
        return 0;
    }
    if (chosen == togglePanelItem_) {
        showPanel(!isPanelVisible());
        return 0;
    }
    for (const auto& [id, r] : menuItems_) {
        if (r.menuItem != chosen) continue;
        bridge::HostHooks* hooks = hostHooks();
        if (!hooks || !hooks->postTask || !hooks->runScript) return 0;
        // Code and name are copied into the task, since the capsule may be changed or removed
        // before it runs. The script gets 5000 ms and empty objects where a panel action passes
        // the panel's values.
        auto menuItemTask = [hooks, code = r.code, name = r.transactionName] {
            hooks->runScript(code, json::object(), name, 5000, json::object());
        };
        hooks->postTask(std::move(menuItemTask));
        return 0;
    }
    return 0;
}

// ---- The side panel ----------------------------------------------------------------------------------

void MenuPanel::applyTheme() {
    theme_ = queryThemeColors(basic_);
    applyPanelTheme();
}

// Works in stages, and each keeps what it achieved: if the platform window or the host window
// fails, panel_ stays set and the next call resumes there instead of creating a second panel.
bool MenuPanel::ensurePanel() {
    if (panel_ && panelHost_) return true;
    if (!basic_ || !plugin_) return false;
    ScopedSuite<sdk::PanelSuite> panels(basic_, sdk::kPanelSuiteName, sdk::kPanelSuiteVersion);
    ScopedSuite<sdk::PanelFlyoutMenuSuite> flyouts(basic_, sdk::kPanelFlyoutMenuSuiteName,
                                                   sdk::kPanelFlyoutMenuSuiteVersion);
    if (!panels || !panels->Create || !panels->GetPlatformWindow) return false;
    if (!panel_) {
        // The flyout is optional; without it the panel is created with a null menu. One left from
        // an attempt whose panel creation failed is used again.
        if (flyouts && flyouts->Create && !flyout_) {
            sdk::PanelFlyoutMenuRef menu = nullptr;
            if (flyouts->Create(&menu) == sdk::err::none && menu) {
                flyout_ = menu;
                if (flyouts->AppendItem) {
                    // The numbers 1 to 3 are the item ids that panelFlyoutMenuProc() compares, so
                    // the two places must change together.
                    flyouts->AppendItem(flyout_, 1, "刷新主题配色");
                    flyouts->AppendItem(flyout_, 2, "清空工作台控件");
                    flyouts->AppendItem(flyout_, 3, "隐藏侧边面板");
                }
            }
        }
        sdk::PanelRef panel = nullptr;
        if (panels->Create(plugin_, "TESK.SideWorkbench", panelTitle_.c_str(), 1, {220, 160}, true, flyout_,
                           this, &panel) != sdk::err::none ||
            !panel)
            return false;
        panel_ = panel;
        if (panels->SetVisibilityChangedNotifyProc)
            panels->SetVisibilityChangedNotifyProc(panel_, &MenuPanel::panelVisibilityChangedProc);
        if (panels->SetSizeChangedNotifyProc)
            panels->SetSizeChangedNotifyProc(panel_, &MenuPanel::panelSizeChangedProc);
        if (panels->SetFlyoutMenuProc) panels->SetFlyoutMenuProc(panel_, &MenuPanel::panelFlyoutMenuProc);
    }
    sdk::PlatformWindow window = nullptr;
    if (panels->GetPlatformWindow(panel_, &window) != sdk::err::none || !window) return false;
    panelWindow_ = window;
    if (!createPanelHostWindow()) return false;
    // Repeated here because the host window did not exist when startup() applied the theme.
    applyTheme();
    return true;
}

// The host calls back through plain function pointers, so these static procedures reach the object
// through instance().
void MenuPanel::panelFlyoutMenuProc(sdk::PanelOpaque*, std::uint32_t itemId) {
    MenuPanel& self = instance();
    if (itemId == 1) self.applyTheme();
    if (itemId == 2) self.clearPanel();
    if (itemId == 3) self.showPanel(false);
}

void MenuPanel::panelVisibilityChangedProc(sdk::PanelOpaque*, bool visible) {
    if (visible) instance().layoutPanel();
}

void MenuPanel::panelSizeChangedProc(sdk::PanelOpaque*) {
    instance().layoutPanel();
}

// Replaces the panel's title, items and actions, while the values of earlier mounts stay. The
// limits are checked before any state changes, so a refused spec leaves the mounted panel as it
// was.
nlohmann::json MenuPanel::mountPanel(const json& spec) {
    if (!spec.is_object()) throw std::invalid_argument("ui.panel.mount(spec) requires an object");
    if (spec.dump().size() > kMaxSpecBytes)
        return {{"ok", false}, {"error", "侧边面板内容过大（上限 1 MB）"}};
    const json& items = memberOf(spec, "items");
    if (items.is_array() && items.size() > kMaxPanelItems)
        return {{"ok", false}, {"error", "侧边面板控件过多：最多 256 个"}};
    // Title and visibility are read before the first assignment: a member of the wrong type throws
    // here, with the old content still intact.
    const std::string title = spec.value("title", std::string(kDefaultPanelTitle));
    const bool visible = spec.value("visible", true);
    panelTitle_ = title;
    panelItems_ = items.is_array() ? items : json::array();
    const json& actions = memberOf(spec, "actions");
    panelActions_ = actions.is_object() ? actions : json::object();
    if (!ensurePanel()) return {{"ok", false}, {"error", "AIPanelSuite 不可用或创建失败"}};
    {
        // ensurePanel() passes the title only when it creates the panel; one that already exists
        // has to be renamed.
        ScopedSuite<sdk::PanelSuite> panels(basic_, sdk::kPanelSuiteName, sdk::kPanelSuiteVersion);
        if (panels && panels->SetTitle) panels->SetTitle(panel_, panelTitle_.c_str());
    }
    buildPanelWidgets(); // seeds the values of items that have none yet
    // A false "visible" does not hide a panel that is already open; it only refrains from showing
    // it.
    if (visible) showPanel(true);
    return {{"ok", true},
            {"title", panelTitle_},
            {"itemCount", panelItems_.size()},
            {"visible", isPanelVisible()}};
}

// Showing creates the panel if needed; hiding never does, and succeeds when there is none. The
// reply reports what the host says afterwards, not what was requested.
nlohmann::json MenuPanel::showPanel(bool visible) {
    if (visible && !ensurePanel()) return {{"ok", false}, {"visible", false}};
    if (panel_) {
        ScopedSuite<sdk::PanelSuite> panels(basic_, sdk::kPanelSuiteName, sdk::kPanelSuiteVersion);
        if (panels && panels->Show) panels->Show(panel_, visible);
    }
    if (visible) layoutPanel();
    return {{"ok", true}, {"visible", isPanelVisible()}};
}

// Asks the host each time instead of keeping a flag, because the panel can also be opened or
// closed outside showPanel(). No panel, no suite or a failed query counts as hidden.
bool MenuPanel::isPanelVisible() const {
    if (!panel_) return false;
    ScopedSuite<sdk::PanelSuite> panels(basic_, sdk::kPanelSuiteName, sdk::kPanelSuiteVersion);
    bool shown = false;
    if (!panels || !panels->IsShown || panels->IsShown(panel_, &shown) != sdk::err::none) return false;
    return shown;
}

nlohmann::json MenuPanel::setPanelValues(const json& values) {
    // Merging {b: 3} into {a: 1, b: 2} gives {a: 1, b: 3}. A nested object is replaced whole, and
    // a null is stored as a value rather than removing its key.
    if (!values.is_object()) return {{"ok", false}};
    for (const auto& [key, value] : values.items())
        panelValues_[key] = value;
    // Only widgets whose id occurs in this call are refreshed, so the others keep what they show.
    for (std::size_t i = 0; i < panelWidgets_.size(); ++i)
        if (!panelWidgets_[i].id.empty() && values.contains(panelWidgets_[i].id)) updateWidgetDisplay(i);
    return {{"ok", true}, {"values", panelValues_}};
}

// Unlike a new mount, this also drops the values. The panel itself, its title and its visibility
// are untouched.
nlohmann::json MenuPanel::clearPanel() {
    panelItems_ = json::array();
    panelActions_ = json::object();
    panelValues_ = json::object();
    destroyPanelWidgets();
    repaintPanelHost();
    return {{"ok", true}};
}

nlohmann::json MenuPanel::panelInfo() const {
    return {{"ok", true},
            {"title", panelTitle_},
            {"visible", isPanelVisible()},
            {"itemCount", panelItems_.size()},
            {"values", panelValues_}};
}

void MenuPanel::runPanelAction(const std::string& action) {
    // Number and text fields are read first, so the values handed to the script include what was
    // typed last. This happens even when the action turns out to be empty or unknown.
    for (std::size_t i = 0; i < panelWidgets_.size(); ++i)
        if (panelWidgets_[i].type == "number" || panelWidgets_[i].type == "text") readWidgetValue(i);
    const auto entry = panelActions_.find(action);
    if (action.empty() || entry == panelActions_.end()) return;
    // The fallback name joins title and action with a middle dot, written as its two UTF-8 bytes.
    const ScriptAction script = readScriptAction(*entry, panelTitle_ + " \xC2\xB7 " + action, 4000);
    const std::string& code = script.code;
    const std::string& transactionName = script.transactionName;
    const std::uint32_t timeoutMs = script.timeoutMs;
    bridge::HostHooks* hooks = hostHooks();
    if (!hooks) return;
    if (hooks->focusHost) hooks->focusHost();
    if (code.empty() || !hooks->postTask || !hooks->runScript) return;
    // The task owns a copy of the values as they are now; edits made before it runs do not reach
    // the script.
    auto panelActionTask = [hooks, code, transactionName, timeoutMs, values = panelValues_] {
        hooks->runScript(code, values, transactionName, timeoutMs, values);
    };
    hooks->postTask(std::move(panelActionTask));
}

} // namespace tesk::ui
