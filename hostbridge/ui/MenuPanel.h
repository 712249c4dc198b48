#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/SdkTypes.h"
#include "ui/ThemeColors.h"

namespace tesk::sdk {
struct PanelOpaque;
struct PanelFlyoutMenuOpaque;
struct MenuGroupOpaque;
} // namespace tesk::sdk

namespace tesk::ui {

// The plug-in's menu under "Window Utilities" (the two toggles and one item per pinned
// capsule, kept in menus.json) and the side panel, whose widgets scripts mount.
class MenuPanel {
public:
    static MenuPanel& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handleMenuMessage(const char* selector, void* message);

    nlohmann::json registerMenuItem(const nlohmann::json& spec);
    nlohmann::json removeMenuItem(const std::string& id);
    nlohmann::json listMenuItems() const;

    nlohmann::json mountPanel(const nlohmann::json& spec);
    nlohmann::json showPanel(bool visible);
    bool isPanelVisible() const;
    // Shallow merge into the panel's values; {ok false} for anything but an object.
    nlohmann::json setPanelValues(const nlohmann::json& values);
    nlohmann::json panelValues() const { return panelValues_; }
    nlohmann::json clearPanel();
    nlohmann::json panelInfo() const;
    void applyTheme();
    const ThemeColors& theme() const { return theme_; }
    // Posts a panel action as one undo transaction with the panel's values.
    void runPanelAction(const std::string& action);

private:
    MenuPanel() = default;
    struct CapsuleMenuItem {
        std::string id, title, shortcutKey, code, transactionName;
        sdk::MenuItemHandle menuItem = nullptr;
    };

    bool installMenus();
    void addCapsuleMenuItems();
    // False when menus.json could not be written (the previous file is kept).
    bool saveMenus();
    void noteUnsaved(const std::string& id);
    static void readMenuItems(const nlohmann::json& doc, std::vector<std::string>& order,
                              std::unordered_map<std::string, CapsuleMenuItem>& items);
    void loadMenus();
    bool ensurePanel();
    // The panel's native windows (MenuPanelWindow.cpp).
    struct PanelWidget {
        std::string id;
        std::string type;
        nlohmann::json item;
        void* label = nullptr;   // HWND
        void* control = nullptr; // HWND
        int controlId = 0;
    };
    bool createPanelHostWindow();
    void buildPanelWidgets();
    void destroyPanelWidgets();
    void updateWidgetDisplay(std::size_t index);
    void readWidgetValue(std::size_t index);
    void layoutPanel();
    int scaleForDpi(int value) const;
    // The theme's brushes and the widget font; the windows that show them are repainted.
    void applyPanelTheme();
    void repaintPanelHost() const;
    void destroyPanelHost();
    void handlePanelCommand(int controlId, int code);
    friend struct DockPanelProcs;
    static void panelFlyoutMenuProc(sdk::PanelOpaque* panel, std::uint32_t itemId);
    static void panelVisibilityChangedProc(sdk::PanelOpaque* panel, bool visible);
    static void panelSizeChangedProc(sdk::PanelOpaque* panel);

    // Menus.
    sdk::MenuItemHandle rootItem_ = nullptr;
    sdk::MenuGroupOpaque* capsuleGroup_ = nullptr;
    sdk::MenuItemHandle toggleBarItem_ = nullptr;
    sdk::MenuItemHandle togglePanelItem_ = nullptr;
    std::vector<std::string> menuOrder_;
    std::unordered_map<std::string, CapsuleMenuItem> menuItems_;
    bool menusSaveBlocked_ = false;
    // Ids pinned, changed or removed here since the last save, in the order first touched.
    std::vector<std::string> unsavedIds_;

    // The panel, titled kDefaultPanelTitle until a script gives its own title.
    static constexpr const char* kDefaultPanelTitle = "TESK 工作台";
    std::string panelTitle_ = kDefaultPanelTitle;
    nlohmann::json panelItems_ = nlohmann::json::array();
    nlohmann::json panelActions_ = nlohmann::json::object();
    // Kept across mounts: what the panel's widgets and scripts wrote.
    nlohmann::json panelValues_ = nlohmann::json::object();
    sdk::PanelOpaque* panel_ = nullptr;
    sdk::PanelFlyoutMenuOpaque* flyout_ = nullptr;
    void* panelWindow_ = nullptr;
    void* panelHost_ = nullptr;
    void* panelFont_ = nullptr;
    void* backgroundBrush_ = nullptr;
    void* inputBrush_ = nullptr;
    bool panelClassRegistered_ = false;
    bool building_ = false;
    std::vector<PanelWidget> panelWidgets_;
    ThemeColors theme_;

    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
};

} // namespace tesk::ui
