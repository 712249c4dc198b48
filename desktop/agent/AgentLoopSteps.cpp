/*
 * Turns a tool name into the label shown to the designer, asking the tool registry first, then a
 * small table, and finally falling back to the name itself.
 */
#include "agent/AgentLoopSteps.h"

#include "agent/AgentTools.h"

#include <QHash>

namespace tesk::desktop {

QString toolDisplayLabel(const QString& toolName) {
    if (const AgentToolInfo* tool = findAgentTool(toolName)) return QString::fromUtf8(tool->label);
    // The steps the loop adds itself.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("auto_visual_verify"), QStringLiteral("视觉自检")},
        {QStringLiteral("post_result_verify"), QStringLiteral("结果校验")},
    };
    return labels.value(toolName, toolName);
}

} // namespace tesk::desktop
