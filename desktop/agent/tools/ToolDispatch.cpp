// The map from a tool name to its family's branch, for both dispatchers. The frames (repeat
// guard, loop step, host check, unknown names) belong to the dispatchers; each branch here ends
// in exactly one tool result (streamed) or one continuation of the loop (plain path).

#include "agent/AgentHarness.h"

namespace tesk::desktop {

bool AgentHarness::runHostlessStreamTool(std::uint64_t runId, int stepIndex,
                                         const AgentStreamToolCall& call) {
    const QString& n = call.name;
    if (n == QLatin1String("update_plan"))
        runUpdatePlanTool(runId, stepIndex, call);
    else if (n == QLatin1String("manage_preferences"))
        runManagePreferencesTool(runId, stepIndex, call);
    else if (n == QLatin1String("read_local_file"))
        runReadLocalFileTool(runId, stepIndex, call);
    else if (n == QLatin1String("list_local_dir"))
        runListLocalDirTool(runId, stepIndex, call);
    else if (n == QLatin1String("load_skill"))
        runLoadSkillTool(runId, stepIndex, call);
    else if (n == QLatin1String("search_capsules"))
        runSearchCapsulesTool(runId, stepIndex, call);
    else if (n == QLatin1String("rollback_last"))
        runRollbackLastTool(runId, stepIndex, call.name, call.id, false);
    else if (n == QLatin1String("rollback_to_checkpoint"))
        runRollbackToCheckpointTool(runId, stepIndex, call);
    else
        return false;
    return true;
}

bool AgentHarness::runHostStreamTool(std::uint64_t runId, int stepIndex, const AgentStreamToolCall& call) {
    const QString& n = call.name;
    if (n == QLatin1String("inspect_document") || n == QLatin1String("inspect_context"))
        runInspectDocumentTool(runId, stepIndex, call);
    else if (n == QLatin1String("run_capsule"))
        runRunCapsuleTool(runId, stepIndex, call);
    else if (n == QLatin1String("capture_visual"))
        runCaptureVisualTool(runId, stepIndex, call.name, call.arguments, call.id, false);
    else if (n == QLatin1String("preview_overlay"))
        runPreviewOverlayTool(runId, stepIndex, call.name, call.arguments, call.id, false);
    else if (n == QLatin1String("sample_edge_colors"))
        runSampleEdgeColorsTool(runId, stepIndex, call);
    else if (n == QLatin1String("verify_visual_diff"))
        runVerifyVisualDiffTool(runId, stepIndex, call);
    else if (n == QLatin1String("ai_outpaint_bleed") || n == QLatin1String("ai_edit_selection") ||
             n == QLatin1String("ai_generate_image"))
        runImageTool(runId, stepIndex, call);
    else if (n == QLatin1String("recognize_outlined_text"))
        runRecognizeOutlinedTextTool(runId, stepIndex, call.name, call.arguments, call.id, false);
    else if (n == QLatin1String("replace_outlined_text"))
        runReplaceOutlinedTextTool(runId, stepIndex, call.name, call.arguments, call.id, false);
    else if (n == QLatin1String("execute_script"))
        runExecuteScriptTool(runId, stepIndex, call);
    else
        return false;
    return true;
}

bool AgentHarness::runLegacyTool(std::uint64_t runId, int stepIndex, const QString& tool,
                                 const QJsonObject& args) {
    if (tool == QLatin1String("search_capsules"))
        runSearchCapsulesToolLegacy(runId, stepIndex, tool, args);
    else if (tool == QLatin1String("rollback_last"))
        runRollbackLastTool(runId, stepIndex, tool, {}, true);
    else if (tool == QLatin1String("inspect_context"))
        runInspectContextToolLegacy(runId, stepIndex, tool, args);
    else if (tool == QLatin1String("inspect_pdf"))
        runInspectPdfToolLegacy(runId, stepIndex, tool, args);
    else if (tool == QLatin1String("run_capsule"))
        runRunCapsuleToolLegacy(runId, stepIndex, tool, args);
    else if (tool == QLatin1String("capture_visual"))
        runCaptureVisualTool(runId, stepIndex, tool, args, {}, true);
    else if (tool == QLatin1String("execute_script"))
        runExecuteScriptToolLegacy(runId, stepIndex, tool, args);
    else if (tool == QLatin1String("preview_overlay"))
        runPreviewOverlayTool(runId, stepIndex, tool, args, {}, true);
    else if (tool == QLatin1String("recognize_outlined_text"))
        runRecognizeOutlinedTextTool(runId, stepIndex, tool, args, {}, true);
    else if (tool == QLatin1String("replace_outlined_text"))
        runReplaceOutlinedTextTool(runId, stepIndex, tool, args, {}, true);
    else
        return false;
    return true;
}

} // namespace tesk::desktop

namespace tesk::desktop {

void AgentHarness::setLoopStepPreview(int stepIndex, const QString& dataUrl) {
    if (stepIndex < 0 || stepIndex >= loopSteps_.size()) return;
    QVariantMap step = loopSteps_.at(stepIndex).toMap();
    step.insert(QStringLiteral("previewImage"), dataUrl);
    loopSteps_[stepIndex] = step;
    emit stateChanged();
}

} // namespace tesk::desktop
