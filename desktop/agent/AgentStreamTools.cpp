// The tools of the streamed path, in the order their names are compared. The first eight run
// without a host; every later one, and any name not listed, needs a connected host first.
// A tool whose handler is not in this build answers the model that it is not available.

#include "agent/AgentHarness.h"

#include <QString>

#include <cstring>

namespace tesk::desktop {

const AgentHarness::StreamToolEntry* AgentHarness::findStreamTool(const QString& name) {
    static const StreamToolEntry table[] = {
        {"update_plan", false, &AgentHarness::toolUpdatePlan},
        {"manage_preferences", false, &AgentHarness::toolManagePreferences},
        {"read_local_file", false, &AgentHarness::toolReadLocalFile},
        {"list_local_dir", false, &AgentHarness::toolListLocalDir},
        {"load_skill", false, &AgentHarness::toolLoadSkill},
        {"search_capsules", false, &AgentHarness::toolSearchCapsules},
        {"rollback_last", false, &AgentHarness::toolRollbackLast},
        {"rollback_to_checkpoint", false, &AgentHarness::toolRollbackToCheckpoint},
        {"inspect_document", true, &AgentHarness::toolInspectDocument},
        {"inspect_context", true,
         &AgentHarness::toolInspectDocument}, // the older name of inspect_document: the same handler
        {"run_capsule", true, &AgentHarness::toolRunCapsule},
        {"capture_visual", true, &AgentHarness::toolCaptureVisual},
        {"preview_overlay", true, &AgentHarness::toolPreviewOverlay},
        {"sample_edge_colors", true, &AgentHarness::toolSampleEdgeColors},
        {"verify_visual_diff", true, &AgentHarness::toolVerifyVisualDiff},
        {"ai_outpaint_bleed", true, &AgentHarness::toolOutpaintBleed},
        {"ai_edit_selection", true, &AgentHarness::toolEditSelection},
        {"ai_generate_image", true, &AgentHarness::toolGenerateImage},
        {"recognize_outlined_text", true, &AgentHarness::toolRecognizeOutlinedText},
        {"replace_outlined_text", true, &AgentHarness::toolReplaceOutlinedText},
        {"execute_script", true, &AgentHarness::toolExecuteScript},
    };
    const QByteArray utf8 = name.toUtf8();
    for (const StreamToolEntry& entry : table)
        if (std::strcmp(entry.name, utf8.constData()) == 0) return &entry;
    return nullptr;
}

} // namespace tesk::desktop
