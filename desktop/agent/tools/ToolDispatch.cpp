// The plain path's map from a tool name to its family's branch (the streamed path's table is
// the dispatcher's own), and the loop-step thumbnail the picture tools set. The frame (loop
// step, host check, unknown names) belongs to the dispatcher; each branch ends in exactly one
// continuation of the loop.

#include "agent/AgentHarness.h"

namespace tesk::desktop {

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
