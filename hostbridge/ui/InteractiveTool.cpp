#include "ui/InteractiveTool.h"

#include "core/Log.h"

namespace tesk::ui {

namespace {
constexpr const char* kToolSuite = "AI Tool Suite";
constexpr int kToolSuiteVersion = 19;
} // namespace

InteractiveTool& InteractiveTool::instance() {
    static InteractiveTool tool;
    return tool;
}

bool InteractiveTool::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    toolSuiteAvailable_ = bridge::suiteAvailable(basic, kToolSuite, kToolSuiteVersion);
    // Adding the tool to Illustrator's toolbox is not done in this build; sessions report that
    // the tool is not registered instead of pretending to run.
    toolRegistered_ = false;
    if (!toolSuiteAvailable_) bridge::logLine("WARN: AIToolSuite unavailable; interactive tool disabled");
    return toolRegistered_;
}

void InteractiveTool::shutdown() {
    active_ = false;
    sessionId_.clear();
    state_ = "idle";
    basic_ = nullptr;
    plugin_ = nullptr;
}

bridge::ErrorCode InteractiveTool::handleToolMessage(const char*, void*) {
    return 0;
}

nlohmann::json InteractiveTool::begin(const nlohmann::json&) {
    if (!toolSuiteAvailable_) return {{"ok", false}, {"error", "AIToolSuite 不可用"}};
    return {{"ok", false}, {"error", "TESK 交互工具未成功注册"}};
}

nlohmann::json InteractiveTool::cancel(const std::string& reason) {
    const bool wasActive = active_;
    active_ = false;
    if (wasActive) {
        state_ = "cancelled";
        reason_ = reason;
    }
    return {{"ok", true}, {"wasActive", wasActive}, {"reason", reason}};
}

nlohmann::json InteractiveTool::status() const {
    return {{"ok", true},          {"active", active_},  {"sessionId", sessionId_},
            {"state", state_},     {"reason", reason_},  {"snapped", false},
            {"cursorMm", nullptr}, {"lastHit", nullptr}, {"lastResult", nullptr}};
}

} // namespace tesk::ui
