#include "agent/AgentLoopSteps.h"

#include <QHash>

namespace tesk::desktop {

QString toolDisplayLabel(const QString& toolName) {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("load_skill"), QStringLiteral("载入规范")},
        {QStringLiteral("inspect_context"), QStringLiteral("探测文档")},
        {QStringLiteral("inspect_document"), QStringLiteral("探测文档")},
        {QStringLiteral("search_capsules"), QStringLiteral("检索胶囊库")},
        {QStringLiteral("run_capsule"), QStringLiteral("调用胶囊")},
        {QStringLiteral("execute_script"), QStringLiteral("执行脚本")},
        {QStringLiteral("rollback_last"), QStringLiteral("撤销上步")},
        {QStringLiteral("rollback_to_checkpoint"), QStringLiteral("回滚起点")},
        {QStringLiteral("inspect_pdf"), QStringLiteral("解析 PDF")},
        {QStringLiteral("capture_visual"), QStringLiteral("截取画布")},
        {QStringLiteral("preview_overlay"), QStringLiteral("画布预览")},
        {QStringLiteral("verify_visual_diff"), QStringLiteral("视觉单测")},
        {QStringLiteral("sample_edge_colors"), QStringLiteral("边缘采样")},
        {QStringLiteral("ai_outpaint_bleed"), QStringLiteral("AI 补出血")},
        {QStringLiteral("ai_edit_selection"), QStringLiteral("AI 改图")},
        {QStringLiteral("ai_generate_image"), QStringLiteral("AI 生图")},
        {QStringLiteral("recognize_outlined_text"), QStringLiteral("识别转曲文字")},
        {QStringLiteral("replace_outlined_text"), QStringLiteral("反转曲改字")},
        {QStringLiteral("update_plan"), QStringLiteral("制定计划")},
        {QStringLiteral("manage_preferences"), QStringLiteral("记忆规范")},
        {QStringLiteral("read_local_file"), QStringLiteral("读取数据表")},
        {QStringLiteral("list_local_dir"), QStringLiteral("浏览目录")},
        {QStringLiteral("auto_visual_verify"), QStringLiteral("视觉自检")},
        {QStringLiteral("post_result_verify"), QStringLiteral("结果校验")},
        {QStringLiteral("ask_user"), QStringLiteral("等待确认")},
    };
    return labels.value(toolName, toolName);
}

} // namespace tesk::desktop
