// rollback_last and rollback_to_checkpoint: the model takes back what it did through the host's
// own undo history, one transaction per agent action. The run's change count says how far the
// canvas still is from the state at the start of the run.

#include "agent/AgentHarness.h"
#include "agent/tools/ToolArgs.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

using namespace tools;

// The streamed entry passes legacy as false, so the answer goes back under the model's call id.
// The plain path enters runRollbackLastTool itself, with an empty call id and legacy set.
void AgentHarness::toolRollbackLast(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                    int stepIndex) {
    runRollbackLastTool(runId, stepIndex, call.name, call.id, false);
}

void AgentHarness::runRollbackLastTool(std::uint64_t runId, int stepIndex, const QString& tool,
                                       const QString& callId, bool legacy) {
    // undoLastAgentStep calls the undo hook without testing it, so it may be entered only from the
    // usable branch. The ids and the tool name are captured by value because the answer can come
    // after this method has returned.
    whenHostUsable(runId, bool(hooks_.undoInHost),
                   [this, runId, stepIndex, tool, callId, legacy](bool usable) {
                       if (usable)
                           undoLastAgentStep(runId, stepIndex, tool, callId, legacy);
                       else
                           refuseRollbackWithoutHost(runId, stepIndex, tool, callId, legacy);
                   });
}

// Nothing was undone here, so the change count stays as it is. One of the two continuations must
// run, stepLoop for the plain path or a tool result for the streamed one, or the run would wait
// without end.
void AgentHarness::refuseRollbackWithoutHost(std::uint64_t runId, int stepIndex, const QString& tool,
                                             const QString& callId, bool legacy) {
    const QString msg = QStringLiteral("未连接设计软件，无法执行撤销");
    failToolStep(stepIndex, 0, tool, msg);
    if (legacy)
        stepLoop(runId);
    else
        submitStreamToolResult(runId, callId,
                               QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), msg}});
}

void AgentHarness::undoLastAgentStep(std::uint64_t runId, int stepIndex, const QString& tool,
                                     const QString& callId, bool legacy) {
    QPointer<AgentHarness> self(this);
    hooks_.undoInHost([=](const HostUndoOutcome& outcome) {
        // The host answers later, when the harness may be gone or another run may have begun. The
        // pointer is tested first, since isCurrentRun needs a living object, and a late answer
        // must not touch the new run's count or trace.
        if (!self || !self->isCurrentRun(runId)) return;
        AgentHarness& h = *self;
        // An empty summary leaves the known one in place instead of wiping it.
        if (h.hooks_.setDocSummary && !outcome.summary.isEmpty()) h.hooks_.setDocSummary(outcome.summary);
        // Three cases: success names the undone transaction, or a general phrase if the host gave
        // no name; a refusal is shown in the host's own words; otherwise the text says that there
        // was no history to undo.
        const QString summary =
            outcome.ok ? QStringLiteral("已撤销：%1")
                             .arg(outcome.undoneTransaction.isEmpty() ? QStringLiteral("上一步操作")
                                                                      : outcome.undoneTransaction)
            : !outcome.refusal.isEmpty() ? outcome.refusal
                                         : QStringLiteral("没有可撤销的历史记录");
        QJsonObject record{{QStringLiteral("tool"), tool}};
        if (legacy) record.insert(QStringLiteral("undoneTransaction"), outcome.undoneTransaction);
        h.finishLoopStep(stepIndex, outcome.ok, 2, summary, record);
        if (outcome.ok) {
            // The count stops at zero, because the host may undo something this run did not count.
            // Going from 1 to 0 also clears hasAgentChange_, and with that a later execute_script
            // no longer honours undoPrevious.
            if (h.run_.agentTxCount > 0) --h.run_.agentTxCount;
            h.hasAgentChange_ = h.run_.agentTxCount > 0;
            h.run_.toolFailureCount = 0;
        } else {
            ++h.run_.toolFailureCount;
        }
        if (legacy) {
            // The run is checked once more after the step was closed, so that a run which has
            // ended meanwhile is not continued.
            if (h.isCurrentRun(runId)) h.stepLoop(runId);
            return;
        }
        // Built after the count was lowered, so the model reads what is left now: with three
        // changes before a successful undo it gets 2.
        QJsonObject result{{QStringLiteral("ok"), outcome.ok},
                           {QStringLiteral("undoneTransaction"), outcome.undoneTransaction},
                           {QStringLiteral("remainingTxSinceCheckpoint"), h.run_.agentTxCount}};
        if (!outcome.refusal.isEmpty()) result.insert(QStringLiteral("error"), outcome.refusal);
        h.submitStreamToolResult(runId, callId, result);
    });
}

void AgentHarness::toolRollbackToCheckpoint(std::uint64_t runId, const AgentStreamToolCall& call,
                                            const QString&, int stepIndex) {
    const QString tool = call.name;
    const QString callId = call.id;
    // A count the model wrote but that is no whole number ("2", 2.5) is not read as "every
    // change of the run": that would take back far more than the model asked for.
    const QJsonValue given = call.arguments.value(QStringLiteral("steps"));
    // A missing steps and an explicit null both count as absent and pass. A string "2" is neither
    // absent nor a number, and 2.5 differs from its floor, so both are refused before the host is
    // asked.
    const bool absent = given.isUndefined() || given.isNull();
    const bool whole = given.isDouble() && std::floor(given.toDouble()) == given.toDouble();
    if (!absent && !whole) {
        const QString msg = QStringLiteral("rollback_to_checkpoint 的 steps 需为整数（要撤回的步数），"
                                           "或省略 steps 以撤回本轮全部写入；本次未回滚任何内容。");
        failToolStep(stepIndex, 0, tool, msg);
        submitStreamToolResult(runId, callId,
                               QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), msg}});
        return;
    }
    // An absent steps turns into 0 here, which rollbackToCheckpoint takes as every change the run
    // has counted.
    const int steps = argWholeInt(call.arguments, QStringLiteral("steps"), 0);
    whenHostUsable(
        runId, bool(hooks_.undoInHost), [this, runId, stepIndex, tool, callId, steps](bool usable) {
            if (!usable) {
                const QString msg = QStringLiteral("未连接设计软件，无法执行检查点回滚");
                finishLoopStep(stepIndex, false, 0, msg,
                               QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), msg}});
                submitStreamToolResult(
                    runId, callId,
                    QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), msg}});
                return;
            }
            rollbackToCheckpoint(runId, stepIndex, tool, callId, steps);
        });
}

void AgentHarness::rollbackToCheckpoint(std::uint64_t runId, int stepIndex, const QString& tool,
                                        const QString& callId, int steps) {
    // An explicit number is capped at 15, so 20 becomes 15, while the run's own count is used
    // uncapped: steps 0 with four counted changes gives 4. Zero is left only when no steps were
    // given and the run has changed nothing.
    const int n = steps > 0 ? std::min(steps, 15) : run_.agentTxCount;
    if (n <= 0) {
        // Having nothing to take back is a success with zero undone steps, not an error, so the
        // model is not led to try again.
        const QString note = QStringLiteral("当前画布尚未写入变更，无需回滚");
        finishLoopStep(stepIndex, true, 0.5, note, QJsonObject{{QStringLiteral("tool"), tool}});
        submitStreamToolResult(runId, callId,
                               QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("undoneSteps"), 0},
                                           {QStringLiteral("note"), note}});
        return;
    }
    QPointer<AgentHarness> self(this);
    rollbackSequential(runId, n, 0, [=](int undone, const QString& warning) {
        if (!self || !self->isCurrentRun(runId)) return;
        AgentHarness& h = *self;
        // The trace step counts as done only if at least one undo went through. The model's result
        // carries the number itself and any warning, so a rollback that stopped early can be told
        // from a full one.
        h.finishLoopStep(
            stepIndex, undone > 0, 5, QStringLiteral("已回滚 %1 步至检查点起点").arg(undone),
            QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("undoneSteps"), undone}});
        h.run_.toolFailureCount = 0;
        QJsonObject result{{QStringLiteral("ok"), true},
                           {QStringLiteral("undoneSteps"), undone},
                           {QStringLiteral("remainingTxSinceCheckpoint"), h.run_.agentTxCount}};
        if (!warning.isEmpty()) result.insert(QStringLiteral("warning"), warning);
        h.submitStreamToolResult(runId, callId, result);
    });
}

} // namespace tesk::desktop
