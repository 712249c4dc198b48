#pragma once
// Illustrator's own interface as plug-ins extend it: menu items (and the user choosing them),
// bars in the control bar area, dockable panels with their flyout menus, and the interface
// theme. Tests play the user here and read back what the plug-in put on screen.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tesk/sdk/sdk.h"
#include "tesk/sim/Document.h"

namespace tesk::sim {

struct SimMenuItem {
    Id id = 0;
    Id plugin = 0;
    std::string key;
    std::string group;
    std::string text;
    std::int32_t options = 0;
    bool checked = false;
};

struct SimMenuGroup {
    std::string name;
    Id parentItem = 0; // 0 for the host's own groups
};

struct SimControlBar {
    Id id = 0;
    Id plugin = 0;
    sdk::Size size{};
    std::int32_t minWidth = 0, maxWidth = 0;
    void* userData = nullptr;
    bool shown = false;
    void* window = nullptr; // tesk_os_window
    sdk::ControlBarShowHideProc showHideProc = nullptr;
    sdk::ControlBarSizeProc sizeProc = nullptr;
};

struct SimPanel {
    Id id = 0;
    Id plugin = 0;
    std::string panelId;
    std::string title;
    std::int32_t state = 0;
    sdk::Size minimum{};
    sdk::Size size{};
    Id flyout = 0;
    void* userData = nullptr;
    bool shown = false;
    void* window = nullptr;
    sdk::PanelVisibilityChangedProc visibilityProc = nullptr;
    sdk::PanelSizeChangedProc sizeProc = nullptr;
    sdk::PanelFlyoutMenuProc flyoutProc = nullptr;
};

struct SimFlyoutMenu {
    Id id = 0;
    std::vector<std::pair<std::uint32_t, std::string>> entries;
};

class HostUi {
public:
    // The interface of the current Application (a new one starts empty).
    static HostUi& current();

    // ---- Menus -------------------------------------------------------------------------------
    const std::vector<SimMenuItem>& menuItems() const { return items_; }
    const SimMenuItem* menuItemByKey(const std::string& key) const;
    // The items of a group, in the order added.
    std::vector<const SimMenuItem*> itemsOfGroup(const std::string& group) const;
    const std::vector<SimMenuGroup>& menuGroups() const { return groups_; }
    // The user opens the menus: "AI Update" to every item that asked for it.
    void openMenus();
    // The user chooses an item ("AI Go" to its plug-in); false for an unknown key.
    bool chooseMenuItem(const std::string& key);

    // ---- Control bars --------------------------------------------------------------------------
    const std::vector<SimControlBar>& controlBars() const { return bars_; }
    SimControlBar* bar(Id id);
    // The user (or Illustrator's layout) resizes a bar: its width is clamped to its limits and
    // the plug-in's size proc is called.
    void resizeBar(Id id, std::int32_t width, std::int32_t height);
    // The user hides or shows a bar from Illustrator's own interface.
    void userShowBar(Id id, bool visible);

    // ---- Panels ------------------------------------------------------------------------------------
    const std::vector<SimPanel>& panels() const { return panels_; }
    SimPanel* panel(Id id);
    const SimFlyoutMenu* flyout(Id id) const;
    // The user chooses a flyout entry of a panel; false when the panel has no such entry.
    bool chooseFlyoutItem(Id panel, std::uint32_t itemId);
    void userShowPanel(Id id, bool visible);
    void resizePanel(Id id, std::int32_t width, std::int32_t height);

    // The density of the screen new bars and panels open on (96 by default).
    void setScreenDpi(int dpi) { screenDpi_ = dpi; }
    int screenDpi() const { return screenDpi_; }

    // ---- Theme -------------------------------------------------------------------------------------
    // The theme the suite answers: the dark flag and colours by (component, colour kind); a kind
    // without a colour fails with an error. A change is announced with the brightness notifier.
    void setTheme(bool dark, std::map<std::pair<int, int>, sdk::UiColor> colors);
    bool dark() const { return dark_; }
    std::optional<sdk::UiColor> themeColor(int component, int kind) const;

    // A plug-in left: its menu items, bars and panels go with it.
    void forgetPlugin(Id plugin);

    // ---- For the suites (internal) -----------------------------------------------------------------
    Id addMenuItem(SimMenuItem item);
    SimMenuItem* menuItem(Id id);
    bool removeMenuItem(Id id);
    bool hasGroup(const std::string& name) const;
    void addGroup(SimMenuGroup group) { groups_.push_back(std::move(group)); }
    Id addBar(SimControlBar bar);
    bool destroyBar(Id id);
    Id addPanel(SimPanel panel);
    bool destroyPanel(Id id);
    Id addFlyout();
    SimFlyoutMenu* flyoutMenu(Id id);
    bool destroyFlyout(Id id);

private:
    Id nextId_ = 1;
    std::vector<SimMenuItem> items_;
    std::vector<SimMenuGroup> groups_{{"Window Utilities", 0}};
    std::vector<SimControlBar> bars_;
    std::vector<SimPanel> panels_;
    std::vector<SimFlyoutMenu> flyouts_;
    bool dark_ = true;
    int screenDpi_ = 96;
    std::map<std::pair<int, int>, sdk::UiColor> colors_{
        {{1, 0}, {1, 0x32 / 255.0, 0x32 / 255.0, 0x32 / 255.0}},
        {{1, 1}, {1, 0xEC / 255.0, 0xEC / 255.0, 0xEC / 255.0}},
        {{1, 4}, {1, 0x26 / 255.0, 0x26 / 255.0, 0x26 / 255.0}}};
};

} // namespace tesk::sim
