// execute_script: the tool through which the model changes the document. The streamed branch
// pre-checks the code locally, notes the selection before the change, captures the pixel
// baseline of the first visual change of the run, runs the script (undoing the agent's previous
// change first when asked and possible), keeps the change count for the rollback tools and hands
// the successful outcome to the post-execution checks. The plain branch screens, runs and
// records the outcome in the loop trace.

#include "agent/AgentAskCardFormat.h"
#include "agent/AgentHarness.h"
#include "agent/AgentIntent.h"
#include "agent/tools/ToolArgs.h"
#include "agent/vision/InspectScript.h"
#include "agent/vision/SelectionGeometry.h"
#include "jsx/ScriptPrecheck.h"

#include <QPointer>

#include <algorithm>

namespace tesk::desktop {

using namespace tools;

namespace {

// Keeps the model's wish between 1 and 15 seconds: 500 becomes 1000 and 60000 becomes 15000. A
// missing value, or one that is no whole number such as "3000" in quotes, gives 5000.
std::uint32_t clampScriptTimeout(const QJsonObject& args) {
    const int t = argWholeInt(args, QStringLiteral("timeoutMs"), 5000);
    return std::uint32_t(std::clamp(t, 1000, 15000));
}

} // namespace

// Keeps agentTxCount equal to the changes a rollback still has to take back. Starting from 3, a
// changing script gives 4; with undoFirst it stays 3, as one change went and one came; a read-only
// script with undoFirst gives 2, and without it nothing moves. Call it only after a successful
// run, since failures are counted in handleScriptOutcome.
void AgentHarness::applyScriptChangeBookkeeping(const QString& code, bool undoFirst) {
    if (isReadOnlyScript(code)) {
        if (undoFirst) {
            run_.agentTxCount = std::max(0, run_.agentTxCount - 1);
            hasAgentChange_ = run_.agentTxCount > 0;
        }
        return;
    }
    if (!undoFirst) ++run_.agentTxCount;
    hasAgentChange_ = true;
    // Remembers the thread the latest change belongs to; a read-only script returns above and
    // leaves it alone.
    agentTxThreadId_ = run_.threadId;
}

void AgentHarness::toolExecuteScript(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                     int stepIndex) {
    const QJsonObject& args = call.arguments;
    // The context holds copies of all that the callback needs, because the host's answer can
    // arrive after call and its arguments are gone.
    ScriptCallContext ctx;
    ctx.runId = runId;
    ctx.stepIndex = stepIndex;
    ctx.callId = call.id;
    ctx.toolName = call.name;
    ctx.code = argString(args, QStringLiteral("code"));
    ctx.title = argString(args, QStringLiteral("title"), QStringLiteral("执行脚本"));
    ctx.changeSummary = argString(args, QStringLiteral("changeSummary"));
    // The model's parameters pass through modelScriptParams, so it cannot set the read-only marker
    // for its own script.
    ctx.params = modelScriptParams(argObject(args, QStringLiteral("params")).toVariantMap());
    ctx.paramsSchema = argArray(args, QStringLiteral("paramsSchema")).toVariantList();
    ctx.undoPrevious = argBool(args, QStringLiteral("undoPrevious"), false);
    ctx.verifyVisual = argBool(args, QStringLiteral("verifyVisual"), false);
    ctx.promptParamsOnClick = argBool(args, QStringLiteral("promptParamsOnClick"), false);
    ctx.timeoutMs = clampScriptTimeout(args);

    // Runs before anything is sent to the host, so a rejected script leaves the document, the
    // change count and the previous change untouched, even with undoPrevious set. The
    // precheckFailed flag lets the model tell this from a failure in the host.
    const ScriptPrecheckResult pre = precheckScript(ctx.code);
    if (!pre.ok) {
        finishLoopStep(
            stepIndex, false, 0.2, pre.message,
            QJsonObject{{QStringLiteral("tool"), call.name}, {QStringLiteral("error"), pre.message}});
        ++run_.toolFailureCount;
        submitStreamToolResult(runId, call.id,
                               QJsonObject{{QStringLiteral("ok"), false},
                                           {QStringLiteral("error"), pre.message},
                                           {QStringLiteral("precheckFailed"), true}});
        return;
    }

    // With an undo first, the selection as it is now still shows the change about to be taken
    // back, so the one from the start of the run serves as the state before. If the agent has no
    // change to undo, undoPrevious is ignored and the script runs as a plain one.
    if (ctx.undoPrevious && hasAgentChange_) {
        ctx.before = run_.runStartSelection;
        ctx.undoFirst = true;
    } else if (hooks_.docSummary) {
        ctx.before = selectionSnapshotFromSummary(hooks_.docSummary());
    }

    deferHostEval(runId, ctx.code, ctx.params, ctx.title, ctx.timeoutMs, ctx.undoFirst,
                  [this, ctx](const HostEvalOutcome& outcome) { handleScriptOutcome(ctx, outcome); });
}

// Continues toolExecuteScript once the host has answered. A late answer for another run is dropped
// first; the summary and the timing are then passed on for failures too, before the outcome is
// judged.
void AgentHarness::handleScriptOutcome(const ScriptCallContext& ctx, const HostEvalOutcome& outcome) {
    if (!isCurrentRun(ctx.runId)) return;
    if (hooks_.setDocSummary && !outcome.summary.isEmpty()) hooks_.setDocSummary(outcome.summary);
    emit hostActionExecuted(outcome.elapsedMs, outcome.roundTripMs);

    if (!outcomeSucceeded(outcome)) {
        // The count drops only when there is a sign that the host got as far as the undo: a reply,
        // or undidPrevious. With neither, it is left alone. So with a count of 2, a failed script
        // whose undo was not reversed gives 1, and one whose previous change was restored keeps 2.
        if (ctx.undoFirst && !outcome.previousRestored && (outcome.replied || outcome.undidPrevious)) {
            // The previous change was undone before the failed script (or found already undone) and
            // could not be redone.
            run_.agentTxCount = std::max(0, run_.agentTxCount - 1);
            hasAgentChange_ = run_.agentTxCount > 0;
        }
        QString error = outcomeErrorText(outcome);
        // The model has to know what state the canvas is in before it tries again, so the error
        // also says whether its previous step is lost or back in place. At most one of the two
        // notes is added.
        if (previousStepLost(outcome))
            error += QLatin1Char('\n') + previousStepLostNote(outcome.redoFoundNothing);
        else if (ctx.undoFirst && outcome.previousRestored)
            error += QLatin1Char('\n') + kPreviousStepRestoredText;
        failToolStep(ctx.stepIndex, outcome.elapsedMs, ctx.toolName, error);
        submitStreamToolResult(ctx.runId, ctx.callId,
                               QJsonObject{{QStringLiteral("ok"), false},
                                           {QStringLiteral("error"), error},
                                           {QStringLiteral("rolledBack"), outcome.rolledBack},
                                           {QStringLiteral("timedOut"), outcome.timedOut}});
        return;
    }

    // The count is settled before the checks start, so whatever they lead to already sees this
    // change.
    applyScriptChangeBookkeeping(ctx.code, ctx.undoFirst);
    if (hooks_.clearOverlayLayer) hooks_.clearOverlayLayer(kAgentPreviewLayer);
    // The run remembers the last script that succeeded, with its title and parameters; a failed
    // one returned above and does not replace it.
    run_.lastScriptTitle = ctx.title;
    run_.lastScriptCode = ctx.code;
    run_.lastChangeSummary = ctx.changeSummary.isEmpty() ? ctx.title : ctx.changeSummary;
    run_.lastRunParams = ctx.params;
    // A script without a schema keeps the earlier one, whereas lastRunParams is replaced each
    // time, even by an empty map.
    if (!ctx.paramsSchema.isEmpty()) run_.lastParamsSchema = ctx.paramsSchema;
    run_.lastPromptParamsOnClick = ctx.promptParamsOnClick;
    run_.toolFailureCount = 0;
    finishLoopStep(ctx.stepIndex, true, outcome.elapsedMs, joinedLogText(outcome.logs, ctx.title),
                   QJsonObject{{QStringLiteral("tool"), ctx.toolName}});

    QJsonObject result{{QStringLiteral("ok"), true},
                       {QStringLiteral("elapsedMs"), outcome.elapsedMs},
                       {QStringLiteral("logs"), logsPreview(outcome.logs, 3200)},
                       {QStringLiteral("title"), ctx.title},
                       {QStringLiteral("value"), jsonPreview(valueToJson(outcome.value), 3200)}};
    // No tool result is submitted on this path. The result goes on to the checks together with the
    // context and the outcome, so submitting it here as well could answer one call twice.
    beginPostExecutionChecks(ctx, outcome, result);
}

// Unlike the streamed branch, this one never asks the host to undo first, notes no selection and
// starts no checks afterwards. It continues the loop on each way out, unless the run is no longer
// the current one.
void AgentHarness::runExecuteScriptToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                              const QJsonObject& args) {
    const QString code = argString(args, QStringLiteral("code")).trimmed();
    const QString title = argString(args, QStringLiteral("title"), QStringLiteral("执行脚本")).trimmed();
    const QVariantMap params = modelScriptParams(argObject(args, QStringLiteral("params")).toVariantMap());
    const QVariantList schema = argArray(args, QStringLiteral("paramsSchema")).toVariantList();
    const std::uint32_t timeoutMs = clampScriptTimeout(args);

    if (code.isEmpty()) {
        const QString msg = QStringLiteral("execute_script 缺少 code 参数");
        finishLoopStep(stepIndex, false, 0, msg,
                       QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), msg}});
        stepLoop(runId);
        return;
    }
    // Screened before the host is asked. The code and the message are kept in plainLastCode and
    // plainLastError, as they are for a failure in the host further down.
    if (findForbiddenScriptApi(code)) {
        const QString msg = QStringLiteral("安全策略拦截：严禁使用 eval/Function/require/网络/外部对象调用");
        finishLoopStep(stepIndex, false, 0, msg,
                       QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), msg}});
        run_.plainLastCode = code;
        run_.plainLastError = msg;
        ++run_.toolFailureCount;
        stepLoop(runId);
        return;
    }
    if (!hooks_.evalInHost) { // the dispatcher's host check answers first; never leave the run hanging
        stepLoop(runId);
        return;
    }
    QPointer<AgentHarness> self(this);
    hooks_.evalInHost(
        code, params, title, timeoutMs, false,
        [self, runId, stepIndex, tool, code, title, params, schema](const HostEvalOutcome& outcome) {
            // The harness may have been destroyed or the run replaced while the script ran, so
            // nothing of the object is touched before this test.
            if (!self || !self->isCurrentRun(runId)) return;
            AgentHarness& h = *self;
            if (h.hooks_.setDocSummary && !outcome.summary.isEmpty()) h.hooks_.setDocSummary(outcome.summary);
            emit h.hostActionExecuted(outcome.elapsedMs, outcome.roundTripMs);
            if (outcomeSucceeded(outcome)) {
                // The host was asked for no undo, so a changing script adds one to the count and a
                // read-only one leaves it.
                h.applyScriptChangeBookkeeping(code, false);
                if (h.hooks_.clearOverlayLayer) h.hooks_.clearOverlayLayer(kAgentPreviewLayer);
                h.run_.lastScriptTitle = title;
                h.run_.lastScriptCode = code;
                h.run_.lastRunParams = params;
                if (!schema.isEmpty()) h.run_.lastParamsSchema = schema;
                h.finishLoopStep(
                    stepIndex, true, outcome.elapsedMs, joinedLogText(outcome.logs, title),
                    QJsonObject{{QStringLiteral("tool"), tool},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("logs"), logsPreview(outcome.logs, 2400)},
                                {QStringLiteral("value"), jsonPreview(valueToJson(outcome.value), 2400)}});
                h.run_.toolFailureCount = 0;
            } else {
                const QString error = outcomeErrorText(outcome);
                h.run_.plainLastCode = code;
                h.run_.plainLastError = error;
                h.finishLoopStep(stepIndex, false, outcome.elapsedMs, error,
                                 QJsonObject{{QStringLiteral("tool"), tool},
                                             {QStringLiteral("error"), error},
                                             {QStringLiteral("timedOut"), outcome.timedOut},
                                             {QStringLiteral("rolledBack"), outcome.rolledBack}});
                ++h.run_.toolFailureCount;
            }
            // Closing the step and emitting the signal may have run other code, so the run is
            // checked again before the next round is started on the endpoint in use.
            if (!h.isCurrentRun(runId)) return;
            if (h.useLegacyEndpoint_)
                h.stepLoopLegacy(runId);
            else
                h.stepLoopStream(runId);
        });
}

} // namespace tesk::desktop
