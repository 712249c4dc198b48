// The handler of each tool of the streamed path; which tools that path has, and which need a
// host, the tool table says. A tool without a handler answers the model that it is not
// available.

#include "agent/AgentHarness.h"

namespace tesk::desktop {

AgentHarness::StreamToolHandler AgentHarness::streamToolHandler(AgentTool tool) {
    switch (tool) {
    case AgentTool::UpdatePlan:
        return &AgentHarness::toolUpdatePlan;
    case AgentTool::ManagePreferences:
        return &AgentHarness::toolManagePreferences;
    case AgentTool::ReadLocalFile:
        return &AgentHarness::toolReadLocalFile;
    case AgentTool::ListLocalDir:
        return &AgentHarness::toolListLocalDir;
    case AgentTool::LoadSkill:
        return &AgentHarness::toolLoadSkill;
    case AgentTool::SearchCapsules:
        return &AgentHarness::toolSearchCapsules;
    case AgentTool::RollbackLast:
        return &AgentHarness::toolRollbackLast;
    case AgentTool::RollbackToCheckpoint:
        return &AgentHarness::toolRollbackToCheckpoint;
    case AgentTool::InspectDocument:
    case AgentTool::InspectContext:
        return &AgentHarness::toolInspectDocument;
    case AgentTool::RunCapsule:
        return &AgentHarness::toolRunCapsule;
    case AgentTool::CaptureVisual:
        return &AgentHarness::toolCaptureVisual;
    case AgentTool::PreviewOverlay:
        return &AgentHarness::toolPreviewOverlay;
    case AgentTool::SampleEdgeColors:
        return &AgentHarness::toolSampleEdgeColors;
    case AgentTool::VerifyVisualDiff:
        return &AgentHarness::toolVerifyVisualDiff;
    case AgentTool::AiOutpaintBleed:
        return &AgentHarness::toolOutpaintBleed;
    case AgentTool::AiEditSelection:
        return &AgentHarness::toolEditSelection;
    case AgentTool::AiGenerateImage:
        return &AgentHarness::toolGenerateImage;
    case AgentTool::RecognizeOutlinedText:
        return &AgentHarness::toolRecognizeOutlinedText;
    case AgentTool::ReplaceOutlinedText:
        return &AgentHarness::toolReplaceOutlinedText;
    case AgentTool::ExecuteScript:
        return &AgentHarness::toolExecuteScript;
    case AgentTool::InspectPdf: // plain path only
    case AgentTool::AskUser:    // the dispatcher shows the card itself
        return nullptr;
    }
    return nullptr;
}

} // namespace tesk::desktop
