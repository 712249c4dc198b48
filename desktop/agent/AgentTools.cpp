/*
 * Keeps one constant table of tools and answers every query by scanning it from the top, so names,
 * flags and order have a single source. Lookups run both ways, from the model's text to a row and
 * from an enumerator to its name. Nothing is written after start-up, so the calls need no set
 * order.
 */
#include "agent/AgentTools.h"

#include <QByteArray>

#include <cstring>

namespace tesk::desktop {

namespace {

using T = AgentTool;

// name, label, needs a host, streamed, plain
const AgentToolInfo kTools[] = {
    {T::InspectContext, "inspect_context", "探测文档", true, true, true},
    {T::CaptureVisual, "capture_visual", "截取画布", true, true, true},
    {T::PreviewOverlay, "preview_overlay", "画布预览", true, true, true},
    {T::SearchCapsules, "search_capsules", "检索胶囊库", false, true, true},
    {T::RunCapsule, "run_capsule", "调用胶囊", true, true, true},
    {T::ExecuteScript, "execute_script", "执行脚本", true, true, true},
    {T::RollbackLast, "rollback_last", "撤销上步", false, true, true},
    {T::InspectPdf, "inspect_pdf", "解析 PDF", true, false, true},
    {T::RecognizeOutlinedText, "recognize_outlined_text", "识别转曲文字", true, true, true},
    {T::ReplaceOutlinedText, "replace_outlined_text", "反转曲改字", true, true, true},
    {T::UpdatePlan, "update_plan", "制定计划", false, true, false},
    {T::ManagePreferences, "manage_preferences", "记忆规范", false, true, false},
    {T::ReadLocalFile, "read_local_file", "读取数据表", false, true, false},
    {T::ListLocalDir, "list_local_dir", "浏览目录", false, true, false},
    {T::LoadSkill, "load_skill", "载入规范", false, true, false},
    {T::RollbackToCheckpoint, "rollback_to_checkpoint", "回滚起点", false, true, false},
    {T::InspectDocument, "inspect_document", "探测文档", true, true, false},
    {T::SampleEdgeColors, "sample_edge_colors", "边缘采样", true, true, false},
    {T::VerifyVisualDiff, "verify_visual_diff", "视觉单测", true, true, false},
    {T::AiOutpaintBleed, "ai_outpaint_bleed", "AI 补出血", true, true, false},
    {T::AiEditSelection, "ai_edit_selection", "AI 改图", true, true, false},
    {T::AiGenerateImage, "ai_generate_image", "AI 生图", true, true, false},
    {T::AskUser, "ask_user", "等待确认", false, true, false},
};

} // namespace

// The span views the static table itself, so it and pointers to its rows stay valid for the whole
// run.
std::span<const AgentToolInfo> agentTools() {
    return kTools;
}

const AgentToolInfo* findAgentTool(const QString& name) {
    // Converted once and held in a local, because constData() points into this array during the
    // scan.
    const QByteArray utf8 = name.toUtf8();
    for (const AgentToolInfo& info : kTools)
        if (std::strcmp(info.name, utf8.constData()) == 0) return &info;
    // An empty name ends here too, since no row has one.
    return nullptr;
}

// Latin-1 decoding suits the names because they are plain ASCII; the Chinese labels would come out
// garbled.
QString agentToolName(AgentTool tool) {
    for (const AgentToolInfo& info : kTools)
        if (info.tool == tool) return QString::fromLatin1(info.name);
    // Reached only by an enumerator without a row, which the compiler does not check for.
    return {};
}

QStringList plainPathToolNames() {
    QStringList names;
    for (const AgentToolInfo& info : kTools)
        if (info.plain) names << QString::fromLatin1(info.name);
    return names;
}

} // namespace tesk::desktop
