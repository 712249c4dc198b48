#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/SdkTypes.h"

namespace tesk::ui {

// Capsule menu items and the side panel. The items and the panel's content are kept here; the
// native menu entries and panel window that present them belong to the host UI layer.
class MenuPanel {
public:
    static MenuPanel& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handleMenuMessage(const char* selector, void* message);

    nlohmann::json registerMenuItem(const nlohmann::json& item);
    nlohmann::json removeMenuItem(const std::string& id);
    nlohmann::json listMenuItems() const;

    nlohmann::json mountPanel(const nlohmann::json& params);
    nlohmann::json showPanel(bool visible);
    // Shallow merge into the panel's values; {ok false} for anything but an object.
    nlohmann::json setPanelValues(const nlohmann::json& values);
    nlohmann::json panelValues() const { return panelValues_; }
    nlohmann::json clearPanel();
    nlohmann::json panelInfo() const;

private:
    MenuPanel() = default;
    struct MenuItem {
        std::string id, title, code, shortcutKey, transactionName;
    };
    std::vector<MenuItem> items_;
    std::string panelTitle_ = "TESK 工作台";
    nlohmann::json panelItems_ = nlohmann::json::array();
    nlohmann::json panelActions_ = nlohmann::json::object();
    // Kept across mounts: what the panel's widgets and scripts wrote.
    nlohmann::json panelValues_ = nlohmann::json::object();
    bool panelVisible_ = false;
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
};

} // namespace tesk::ui
