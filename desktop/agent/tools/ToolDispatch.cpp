// The plain path's branch of each of its tools (which tools it has, the tool table says), and the loop-step
// thumbnail the picture tools set. The frame (loop step, host check, unknown names) belongs to the
// dispatcher; each branch ends in exactly one continuation of the loop.

#include "agent/AgentHarness.h"

namespace tesk::desktop {

bool AgentHarness::runLegacyTool(std::uint64_t runId, int stepIndex, const QString& tool,
                                 const QJsonObject& args) {
    const AgentToolInfo* info = findAgentTool(tool);
    if (!info || !info->plain) return false;
    switch (info->tool) {
    case AgentTool::SearchCapsules:
        runSearchCapsulesToolLegacy(runId, stepIndex, tool, args);
        break;
    case AgentTool::RollbackLast:
        runRollbackLastTool(runId, stepIndex, tool, {}, true);
        break;
    case AgentTool::InspectContext:
        runInspectContextToolLegacy(runId, stepIndex, tool, args);
        break;
    case AgentTool::InspectPdf:
        runInspectPdfToolLegacy(runId, stepIndex, tool, args);
        break;
    case AgentTool::RunCapsule:
        runRunCapsuleToolLegacy(runId, stepIndex, tool, args);
        break;
    case AgentTool::CaptureVisual:
        runCaptureVisualTool(runId, stepIndex, tool, args, {}, true);
        break;
    case AgentTool::ExecuteScript:
        runExecuteScriptToolLegacy(runId, stepIndex, tool, args);
        break;
    case AgentTool::PreviewOverlay:
        runPreviewOverlayTool(runId, stepIndex, tool, args, {}, true);
        break;
    case AgentTool::RecognizeOutlinedText:
        runRecognizeOutlinedTextTool(runId, stepIndex, tool, args, {}, true);
        break;
    case AgentTool::ReplaceOutlinedText:
        runReplaceOutlinedTextTool(runId, stepIndex, tool, args, {}, true);
        break;
    default:
        return false;
    }
    return true;
}

} // namespace tesk::desktop

namespace tesk::desktop {

void AgentHarness::setLoopStepPreview(int stepIndex, const QString& dataUrl) {
    if (stepIndex < 0 || stepIndex >= run_.loopSteps.size()) return;
    QVariantMap step = run_.loopSteps.at(stepIndex).toMap();
    step.insert(QStringLiteral("previewImage"), dataUrl);
    run_.loopSteps[stepIndex] = step;
    emit stateChanged();
}

} // namespace tesk::desktop
