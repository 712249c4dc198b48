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
    // The kind of the current selection ("none", "text", "image", "group", "path", "mixed"),
    // told after every selection analysis.
    void setSelectionKind(const std::string& kind) { selectionKind_ = kind; }
    const std::string& selectionKind() const { return selectionKind_; }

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
    std::string selectionKind_ = "none";
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
};

} // namespace tesk::ui
