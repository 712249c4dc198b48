// The frame around one tool call of the plain path: its loop step, the host check for the tools
// that need Illustrator, and the answer for a name that is not one of the plain path's ten.
// Every call ends in exactly one finished loop step and one further step of the loop; the
// tool's result reaches the model only as its entry in the loop trace of the next request.

#include "agent/AgentHarness.h"

#include "agent/AgentLoopSteps.h"
#include "agent/AgentTools.h"

#include <QStringList>

namespace tesk::desktop {

namespace {

QJsonObject toolError(const QString& tool, const QString& message) {
    return {{QStringLiteral("error"), message}, {QStringLiteral("tool"), tool}};
}

} // namespace

void AgentHarness::runPlainPathTool(std::uint64_t runId, int index, const QString& tool,
                                    const QJsonObject& args) {
    if (runLegacyTool(runId, index, tool, args)) return;
    // A plain-path tool whose family is not in this build says so to the model, which then
    // finishes with what it has.
    const QString message =
        QStringLiteral("当前版本尚未提供工具 %1，请改用其他工具，或直接返回 script/ask/chat。").arg(tool);
    finishLoopStep(index, false, 0, message, toolError(tool, message));
    stepLoop(runId);
}

void AgentHarness::dispatchToolCall(std::uint64_t runId, const QString& tool, const QJsonObject& args,
                                    const QString& thought) {
    if (!isCurrentRun(runId)) return;
    beginLoopStep(tool, toolDisplayLabel(tool), thought);
    const int index = int(run_.loopSteps.size()) - 1;

    // The shelf search needs no host; the undo makes its own check with its own message.
    const AgentToolInfo* info = findAgentTool(tool);
    if (info && !info->plain) info = nullptr;
    if (info && !info->needsHost) {
        runPlainPathTool(runId, index, tool, args);
        return;
    }

    // The host is checked before the name is known to be valid, so that a model without a host
    // is steered to answering in chat instead of trying other names; a reconnect under way is
    // waited for.
    whenHostUsable(runId, bool(hooks_.evalInHost), [this, runId, index, tool, args, info](bool usable) {
        if (!usable) {
            const QString message = QStringLiteral("未连接设计软件，无法执行宿主工具 %1").arg(tool);
            finishLoopStep(index, false, 0, message, toolError(tool, message));
            run_.plainHint = QStringLiteral(
                "宿主未连接，请勿再调用宿主工具，直接用 mode:\"chat\" 提示用户先连接 Illustrator。");
            stepLoop(runId);
            return;
        }
        if (info) {
            runPlainPathTool(runId, index, tool, args);
            return;
        }
        const QString message = QStringLiteral("未知工具：%1（可用工具：%2）")
                                    .arg(tool, plainPathToolNames().join(QStringLiteral("、")));
        finishLoopStep(index, false, 0, message, toolError(tool, message));
        ++run_.toolFailureCount;
        stepLoop(runId);
    });
}

} // namespace tesk::desktop
