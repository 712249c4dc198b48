#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "core/SdkTypes.h"

namespace tesk::ui {

// The interactive canvas tool. Sessions can only begin once the tool is registered with
// Illustrator's tool suite; until then every begin reports why it cannot start.
class InteractiveTool {
public:
    static InteractiveTool& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handleToolMessage(const char* selector, void* message);

    nlohmann::json begin(const nlohmann::json& params);
    nlohmann::json cancel(const std::string& reason);
    nlohmann::json status() const;

private:
    InteractiveTool() = default;
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
    bool toolSuiteAvailable_ = false;
    bool toolRegistered_ = false;
    bool active_ = false;
    std::string sessionId_;
    std::string state_ = "idle";
    std::string reason_;
};

} // namespace tesk::ui
