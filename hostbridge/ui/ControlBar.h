#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/SdkTypes.h"

namespace tesk::ui {

// The capsule control bar: groups of widgets mounted by the desktop program, and the current
// widget values that every script run sees as `ui.controlBar.values`.
class ControlBar {
public:
    static ControlBar& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();

    nlohmann::json mount(const nlohmann::json& params);
    nlohmann::json show(bool visible);
    nlohmann::json remove(const std::string& groupId);
    nlohmann::json list() const;
    nlohmann::json currentValues() const;
    void setValues(const nlohmann::json& values);

private:
    ControlBar() = default;
    struct Group {
        std::string id;
        std::string title;
        std::string whenSelection;
        bool persist = true;
        nlohmann::json items = nlohmann::json::array();
        nlohmann::json actions = nlohmann::json::object();
    };
    std::vector<Group> groups_;
    nlohmann::json values_ = nlohmann::json::object();
    bool visible_ = false;
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
};

} // namespace tesk::ui
