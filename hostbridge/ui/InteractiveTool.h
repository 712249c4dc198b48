#pragma once
#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>
#include <tesk/sdk/sdk.h>

#include "core/SdkTypes.h"
#include "platform/Platform.h"

namespace tesk::ui {

// The interactive canvas tool: a caller asks the designer to pick a point, two points or a
// rectangle, or to inspect what lies under the cursor. A session selects the plug-in's own
// tool, watches Esc and runs under a lease; the designer's gesture becomes a result that is
// stored, queued as an event and optionally handed to a script.
class InteractiveTool {
public:
    static constexpr const char* kToolName = "TESK Interactive Tool";

    static InteractiveTool& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handleToolMessage(const char* selector, void* message);

    nlohmann::json begin(const nlohmann::json& spec);
    nlohmann::json cancel(const std::string& reason);
    nlohmann::json status() const;

    void endSession(const std::string& state, const std::string& reason, bool restorePreviousTool);
    void checkLeaseAndEscape();
    void cancelForDocumentChange();

    // What lies under a point (document points) within a tolerance: an InteractHit or null.
    nlohmann::json hitTest(sdk::RealPoint point, double tolerance) const;
    void commit(const nlohmann::json& result);

    void applyCursor();
    bridge::platform::CursorHandle buildCustomCursor(const nlohmann::json& spec);
    void drawHud(sdk::RealPoint point, bool snapped, const nlohmann::json& hit);

private:
    InteractiveTool() = default;
    sdk::RealPoint snapPoint(sdk::RealPoint raw, const sdk::ToolEvent* event, bool* snapped) const;
    void press(sdk::RealPoint point);
    static void onEscape();

    bridge::BasicSuitePtr spBasic_ = nullptr;
    bridge::PluginRef pluginRef_ = nullptr;
    sdk::ToolHandle toolHandle_ = nullptr;
    bool active_ = false;
    bool restoringTool_ = false;
    std::string sessionId_;
    std::string mode_ = "pickPoint";
    std::string state_ = "idle";
    std::string reason_;
    std::string prompt_;
    std::string previousToolName_;
    std::string onCommitCode_;
    std::string transactionName_;
    nlohmann::json cursorSpec_ = "crosshair";
    bool snapEnabled_ = true;
    bool showFullCrosshair_ = true;
    bool showCoordsBadge_ = true;
    std::string guideColor_ = "#2563EB";
    std::uint64_t leaseDeadlineMs_ = 0;
    bool hasAnchor_ = false;
    bool dragging_ = false;
    sdk::RealPoint anchorPt_{0, 0};
    sdk::RealPoint cursorPt_{0, 0};
    bool snapped_ = false;
    nlohmann::json lastHit_ = nullptr;
    nlohmann::json lastResult_ = nullptr;
    bridge::platform::HookHandle escapeHook_ = nullptr;
    bool escapePressed_ = false;
    std::map<std::string, bridge::platform::CursorHandle> cursorCache_;
};

} // namespace tesk::ui
