// The tools of the streamed path, in the order their names are compared. The first eight run
// without a host; every later one, and any name not listed, needs a connected host first.
// A tool whose handler is not in this build answers the model that it is not available.

#include "agent/AgentHarness.h"

#include <QString>

#include <cstring>

namespace tesk::desktop {

const AgentHarness::StreamToolEntry* AgentHarness::findStreamTool(const QString& name) {
    static const StreamToolEntry table[] = {
        {"update_plan", false, nullptr},
        {"manage_preferences", false, nullptr},
        {"read_local_file", false, nullptr},
        {"list_local_dir", false, nullptr},
        {"load_skill", false, nullptr},
        {"search_capsules", false, nullptr},
        {"rollback_last", false, nullptr},
        {"rollback_to_checkpoint", false, nullptr},
        {"inspect_document", true, nullptr},
        {"inspect_context", true, nullptr}, // the older name of inspect_document: the same handler
        {"run_capsule", true, nullptr},
        {"capture_visual", true, nullptr},
        {"preview_overlay", true, nullptr},
        {"sample_edge_colors", true, nullptr},
        {"verify_visual_diff", true, nullptr},
        {"ai_outpaint_bleed", true, nullptr},
        {"ai_edit_selection", true, nullptr},
        {"ai_generate_image", true, nullptr},
        {"recognize_outlined_text", true, nullptr},
        {"replace_outlined_text", true, nullptr},
        {"execute_script", true, nullptr},
    };
    const QByteArray utf8 = name.toUtf8();
    for (const StreamToolEntry& entry : table)
        if (std::strcmp(entry.name, utf8.constData()) == 0) return &entry;
    return nullptr;
}

} // namespace tesk::desktop
