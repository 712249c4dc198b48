// Sessions of the interactive tool: begin, cancel, status, their ending, the Esc watch, the
// lease, and the tool's registration with Illustrator.
#include "ui/InteractiveTool.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "core/WholeNumber.h"
#include "ui/JsonHelpers.h"
#include "ui/Overlay.h"
#include "ui/ScopedSuite.h"

namespace tesk::ui {

namespace {

constexpr double kPointsPerMm = 2.83464567;
// The tool to return to when no earlier tool is known or the earlier one cannot be selected.
constexpr const char* kSelectTool = "Adobe Select Tool";
constexpr std::uint64_t kMinLeaseMs = 5000;
constexpr std::uint64_t kMaxLeaseMs = 600000;

double mm2(double points) {
    return std::round(points / kPointsPerMm * 100.0) / 100.0;
}

} // namespace

InteractiveTool& InteractiveTool::instance() {
    static InteractiveTool tool;
    return tool;
}

bool InteractiveTool::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    // The host may unload the plug-in and load it again while the module stays mapped, so that
    // this object outlives the load. A new load starts as a fresh one: no session, no earlier
    // session's state, result or cursor point.
    if (escapeHook_) bridge::platform::removeEscapeWatch(escapeHook_);
    for (auto& [key, cursor] : cursorCache_)
        bridge::platform::destroyCursor(cursor);
    *this = InteractiveTool();
    spBasic_ = basic;
    pluginRef_ = plugin;
    ScopedSuite<sdk::ToolSuite> tools(basic, sdk::kToolSuiteName, sdk::kToolSuiteVersion);
    if (!tools || !tools->AddTool) return false;
    const sdk::ToolData data{"TESK 交互工具", "TESK 动态画布交互工具 (按 Esc 退出)"};
    sdk::ToolHandle handle = nullptr;
    const sdk::Err err = tools->AddTool(plugin, kToolName, &data, sdk::tool_option::tracks_cursor, &handle);
    if (err != 0) {
        bridge::logLine("WARN: AIToolSuite::AddTool returned " + std::to_string(err));
        toolHandle_ = nullptr;
        return false;
    }
    toolHandle_ = handle;
    return toolHandle_ != nullptr;
}

// The session ends without choosing another tool, then the Esc watch and the cursors are given
// back, and last the host pointers are dropped. With all members cleared, a second call finds
// nothing to release.
void InteractiveTool::shutdown() {
    if (active_) endSession("cancelled", "shutdown", false);
    if (escapeHook_) {
        bridge::platform::removeEscapeWatch(escapeHook_);
        escapeHook_ = nullptr;
    }
    escapePressed_ = false;
    for (auto& [key, cursor] : cursorCache_)
        bridge::platform::destroyCursor(cursor);
    cursorCache_.clear();
    toolHandle_ = nullptr;
    spBasic_ = nullptr;
    pluginRef_ = nullptr;
}

void InteractiveTool::onEscape() {
    InteractiveTool& tool = instance();
    // Only leaves a note: ending the session here would change tools and remove the watch from
    // inside its own callback. checkLeaseAndEscape does that work later.
    if (tool.active_) tool.escapePressed_ = true;
}

nlohmann::json InteractiveTool::begin(const nlohmann::json& spec) {
    if (!spBasic_ || !toolHandle_) return {{"ok", false}, {"error", "TESK 交互工具未成功注册"}};

    // Each key is read with its type before anything changes: a wrongly typed key fails the call
    // and leaves a running session, and the tool the designer sees, as they were.
    std::string sessionId =
        spec.value("sessionId", "tesk_ix_" + std::to_string(bridge::platform::tickCountMs()));
    std::string mode = spec.value("mode", std::string("pickPoint"));
    std::string prompt = spec.value("prompt", std::string("请在画布上操作"));
    std::string onCommitCode = spec.value("onCommitCode", std::string());
    std::string transactionName = spec.value("transactionName", std::string("TESK 画布交互"));
    nlohmann::json cursorSpec = spec.contains("cursor") ? spec["cursor"] : nlohmann::json("crosshair");
    bool snapEnabled = true;
    if (const auto snap = spec.find("snap"); snap != spec.end() && snap->is_object())
        snapEnabled = snap->value("enabled", true);
    bool showFullCrosshair = true;
    bool showCoordsBadge = true;
    std::string guideColor = "#2563EB";
    if (const auto style = spec.find("guideStyle"); style != spec.end() && style->is_object()) {
        showFullCrosshair = style->value("showFullCrosshair", true);
        showCoordsBadge = style->value("showCoordsBadge", true);
        guideColor = style->value("color", std::string("#2563EB"));
    }
    const auto leaseKey = spec.find("leaseMs");
    const std::uint64_t lease = std::clamp(
        leaseKey == spec.end() ? std::uint64_t{60000} : bridge::wholeNumber<std::uint64_t>(*leaseKey),
        kMinLeaseMs, kMaxLeaseMs);

    if (active_) endSession("cancelled", "superseded", false);

    ScopedSuite<sdk::ToolSuite> tools(spBasic_, sdk::kToolSuiteName, sdk::kToolSuiteVersion);
    if (!tools || !tools->SetSelectedTool) return {{"ok", false}, {"error", "AIToolSuite 不可用"}};

    previousToolName_ = kSelectTool;
    const char* current = nullptr;
    if (tools->GetCurrentToolName && tools->GetCurrentToolName(&current) == 0 && current &&
        std::string(current) != kToolName)
        previousToolName_ = current;

    sessionId_ = std::move(sessionId);
    mode_ = std::move(mode);
    prompt_ = std::move(prompt);
    onCommitCode_ = std::move(onCommitCode);
    transactionName_ = std::move(transactionName);
    cursorSpec_ = std::move(cursorSpec);
    snapEnabled_ = snapEnabled;
    showFullCrosshair_ = showFullCrosshair;
    showCoordsBadge_ = showCoordsBadge;
    guideColor_ = std::move(guideColor);
    leaseDeadlineMs_ = bridge::platform::tickCountMs() + lease;

    active_ = true;
    hasAnchor_ = false;
    dragging_ = false;
    state_ = "active";
    reason_.clear();
    escapePressed_ = false;
    if (!escapeHook_) escapeHook_ = bridge::platform::installEscapeWatch(&InteractiveTool::onEscape);

    tools->SetSelectedTool(toolHandle_);
    if (bridge::HostHooks* hooks = hostHooks(); hooks && hooks->focusHost) hooks->focusHost();
    return {{"ok", true}, {"sessionId", sessionId_}, {"mode", mode_}, {"active", true}};
}

// Calling this without a session is not an error; `wasActive` tells the two cases apart.
nlohmann::json InteractiveTool::cancel(const std::string& reason) {
    if (!active_) return {{"ok", true}, {"wasActive", false}};
    endSession("cancelled", reason, true);
    return {{"ok", true}, {"wasActive", true}, {"reason", reason}};
}

// Readable at any time. State, reason and last result outlast the session, so a script can poll
// for the outcome; since begin() does not reset `lastResult_`, the `sessionId` inside it tells
// which session it came from.
nlohmann::json InteractiveTool::status() const {
    return {{"active", active_},
            {"sessionId", sessionId_},
            {"mode", mode_},
            {"state", state_},
            {"reason", reason_},
            {"snapped", snapped_},
            {"cursorMm", {{"xMm", mm2(cursorPt_.h)}, {"yMm", mm2(cursorPt_.v)}}},
            {"lastHit", lastHit_},
            {"lastResult", lastResult_}};
}

// The single way out of a session, shared by commit, cancel, Esc, lease and shutdown. The state is
// cleared before the tool changes, so messages sent during that change find no active session.
void InteractiveTool::endSession(const std::string& state, const std::string& reason,
                                 bool restorePreviousTool) {
    active_ = false;
    hasAnchor_ = false;
    dragging_ = false;
    state_ = state;
    reason_ = reason;
    if (escapeHook_) {
        bridge::platform::removeEscapeWatch(escapeHook_);
        escapeHook_ = nullptr;
    }
    escapePressed_ = false;
    Overlay::instance().clearLayer(Overlay::kInteractLayer);
    if (restorePreviousTool && spBasic_ && !previousToolName_.empty()) {
        // The tool change tells this tool "AI Deselect" before it returns; the flag makes that
        // message one of ours, not the designer's.
        restoringTool_ = true;
        ScopedSuite<sdk::ToolSuite> tools(spBasic_, sdk::kToolSuiteName, sdk::kToolSuiteVersion);
        if (tools && tools->SetSelectedToolByName) {
            // The stored tool may no longer be selectable; the select tool then takes its place,
            // so the designer is not left in this one.
            if (tools->SetSelectedToolByName(previousToolName_.c_str()) != 0)
                tools->SetSelectedToolByName(kSelectTool);
        }
        restoringTool_ = false;
    }
}

// Has to be called repeatedly while a session runs, because neither Esc nor the deadline ends it
// by itself. Esc is looked at first, so if both are due the session is reported as cancelled, not
// expired.
void InteractiveTool::checkLeaseAndEscape() {
    if (!active_) return;
    if (escapePressed_) {
        endSession("cancelled", "escape", true);
        return;
    }
    if (leaseDeadlineMs_ != 0 && bridge::platform::tickCountMs() >= leaseDeadlineMs_)
        endSession("expired", "timeout", true);
}

// Ends a running session because its anchor and last hit refer to the document that was in front;
// without a session it does nothing.
void InteractiveTool::cancelForDocumentChange() {
    if (active_) endSession("cancelled", "documentChanged", true);
}

} // namespace tesk::ui
