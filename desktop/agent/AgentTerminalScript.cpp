// The final script of a plain-path run ("script" mode): checked locally, run in Illustrator as
// one undo transaction, and then either the run's result, a repair step for the model (a
// bounded number of times), or an error that ends the run. A script that asks to replace the
// previous one undoes it first, but only when this run's thread holds an undoable change.

#include "agent/AgentHarness.h"

#include "agent/AgentIntent.h"
#include "agent/AgentStepContext.h"
#include "agent/tools/ToolArgs.h"
#include "agent/vision/InspectScript.h"
#include "agent/vision/SelectionGeometry.h"
#include "chat/ChatMessage.h"
#include "jsx/ScriptPrecheck.h"
#include "platform/HostScriptErrorText.h"
#include "platform/TextCut.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace tesk::desktop {

namespace {

const QString kScriptTool = QStringLiteral("execute_script");

// The first source that has something wins: the script's logs, then the model's reply, then the
// returned value. Only an object or an array is written out, so a script that returns 42 with no
// logs and no reply gives an empty text.
QString resultTextOf(const HostEvalOutcome& o, const QString& reply) {
    if (!o.logs.isEmpty()) return o.logs.join(QLatin1Char('\n'));
    if (!reply.isEmpty()) return reply;
    const QJsonValue value = QJsonValue::fromVariant(o.value);
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented));
    return {};
}

} // namespace

void AgentHarness::endTerminalRunWithError(const QString& toast, const QVariantMap& fields) {
    // The steps and the thread id are copied before the run is ended, so the message does not
    // depend on what ending it does to run_.
    const QVariantList loopSteps = run_.loopSteps;
    const QString threadId = run_.threadId;
    endRunCancellingWork();
    if (!toast.isEmpty()) emit toastRequested(toast, true);
    // The three keys set below replace those of the same name in the caller's fields. An empty
    // toast text means that no toast is shown.
    QVariantMap message = fields;
    message.insert(QStringLiteral("role"), QStringLiteral("error"));
    message.insert(QStringLiteral("loopSteps"), loopSteps);
    message.insert(QStringLiteral("canSolidify"), false);
    emit messageReady(message, threadId);
}

// Checks the script, waits for the host and sends the script out. The result comes back through a
// callback to finishTerminalScript, so returning from here does not mean that the script has run.
void AgentHarness::executeTerminalScript(std::uint64_t runId, const QString& title, const QString& reply,
                                         const QString& changeSummary, const QString& code,
                                         const QVariantMap& modelParams, const QVariantList& paramsSchema,
                                         int timeoutMs, bool undoPrevious, bool promptParamsOnClick,
                                         bool verifyVisual) {
    if (!isCurrentRun(runId)) return;
    const QVariantMap params = tools::modelScriptParams(modelParams);

    // Checked before waiting for the host, so a script that cannot run costs no round trip and
    // undoes nothing.
    const ScriptPrecheckResult precheck = precheckScript(code);
    if (!precheck.ok) {
        // The failure count is shared with failures in the host, so both draw on the same
        // allowance: failures found at counts 0 and 1 lead to a repair step, and one at 2 ends the
        // run. A script that succeeds sets it back to 0.
        if (run_.toolFailureCount < 2 && run_.step < run_.maxSteps) {
            ++run_.toolFailureCount;
            // The code and its error must be stored before stepLoop is called, so that the repair
            // step can refer to them.
            run_.plainLastCode = code;
            run_.plainLastError = precheck.message;
            beginLoopStep(kScriptTool, QStringLiteral("语法预检"), title);
            finishLoopStep(int(run_.loopSteps.size()) - 1, false, 0.2, precheck.message,
                           QJsonObject{{QStringLiteral("tool"), kScriptTool},
                                       {QStringLiteral("error"), precheck.message}});
            stepLoop(runId);
            return;
        }
        // A policy block has the same repair steps as a syntax error; the two differ only in the
        // title of the final card.
        endTerminalRunWithError(QString(), {{QStringLiteral("title"),
                                             precheck.blockedByPolicy ? QStringLiteral("安全策略已拦截")
                                                                      : QStringLiteral("脚本语法预检未通过")},
                                            {QStringLiteral("body"), precheck.message}});
        return;
    }

    // A reconnect under way is waited for before the script goes out.
    whenHostUsable(
        runId, bool(hooks_.evalInHost),
        [this, runId, title, reply, changeSummary, code, params, paramsSchema, timeoutMs, undoPrevious,
         promptParamsOnClick, verifyVisual](bool usable) {
            // A missing host ends the run without a repair step, since a different script would
            // not bring the host back.
            if (!usable) {
                endTerminalRunWithError(
                    QStringLiteral("未连接设计软件，请先点击「立即连接」"),
                    {{QStringLiteral("title"), QStringLiteral("未连接设计软件")},
                     {QStringLiteral("body"),
                      QStringLiteral("请先点击上方「立即连接」，或打开 Illustrator 后重试。")}});
                return;
            }
            // All three must hold: the script asks for it, a change is recorded, and that change
            // belongs to this thread. If the recorded change is from another thread, the script
            // runs on top of what is there.
            const bool undoMade = undoPrevious && hasAgentChange_ && agentTxThreadId_ == run_.threadId;
            SelectionSnapshot before;
            QString thought;
            if (undoMade) {
                // The previous script's change is taken back first, so what it did is not "before".
                before = run_.runStartSelection;
                thought = QStringLiteral("撤回上步并执行：%1").arg(title);
            } else {
                // Without an undo the comparison starts from the document as it is just before the
                // script. If the hook is not set, the snapshot stays default-constructed.
                if (hooks_.docSummary) before = selectionSnapshotFromSummary(hooks_.docSummary());
                thought = QStringLiteral("正在原生引擎执行：%1").arg(title);
            }
            beginLoopStep(kScriptTool, QStringLiteral("执行脚本"), thought);
            const int index = int(run_.loopSteps.size()) - 1;

            // The reply can arrive after the harness has been destroyed. QPointer is null by then,
            // and it is tested before a member is used.
            QPointer<AgentHarness> self(this);
            // The undo travels as a flag of the same request as the script, not as a request of
            // its own.
            hooks_.evalInHost(code, params, title, std::uint32_t(timeoutMs), undoMade,
                              [self, runId, index, title, reply, changeSummary, code, params, paramsSchema,
                               undoPrevious, undoMade, promptParamsOnClick, verifyVisual,
                               before](const HostEvalOutcome& o) {
                                  if (!self || !self->isCurrentRun(runId)) return;
                                  // The braces fill TerminalScript by position, so the order of
                                  // the values has to follow its declaration.
                                  self->finishTerminalScript(runId, index, o,
                                                             {title, reply, changeSummary, code, params,
                                                              paramsSchema, undoPrevious, undoMade,
                                                              promptParamsOnClick, verifyVisual, before});
                              });
        });
}

// The outcomes are tested in a fixed order: previous change kept, no reply, script error, success.
// Each of the first three returns, so the code after them can rely on a script that ran and
// succeeded.
void AgentHarness::finishTerminalScript(std::uint64_t runId, int index, const HostEvalOutcome& o,
                                        const TerminalScript& s) {
    // An outcome without a summary leaves the stored one in place, so a failure does not blank out
    // what is known of the document.
    if (hooks_.setDocSummary && !o.summary.isEmpty()) hooks_.setDocSummary(o.summary);
    emit hostActionExecuted(o.elapsedMs, o.roundTripMs);

    // A failure is reported with the step undone before it, if that could not be brought back.
    const auto withLostNote = [&o](const QString& text) {
        return previousStepLost(o) ? text + QLatin1Char('\n') + previousStepLostNote(o.redoFoundNothing)
                                   : text;
    };
    // With neither a reply nor a sign that the undo was made, the count stays, as the change may
    // still be there. Otherwise one change is taken off: a count of 2 becomes 1 and undo remains
    // possible, a count of 1 becomes 0 and clears the flag.
    if (s.undoMade && !o.ok && !o.previousRestored && (o.replied || o.undidPrevious)) {
        // The undo went through (or found the change already undone) before the script failed, and
        // the change could not be redone: it is gone.
        if (run_.agentTxCount > 0) --run_.agentTxCount;
        hasAgentChange_ = run_.agentTxCount > 0;
    }
    if (o.previousKept) {
        // Nothing ran: the previous result lies under other work. The model learns why and may
        // answer without the undo; a second refusal ends the run.
        finishLoopStep(
            index, false, 0, o.ipcError,
            QJsonObject{{QStringLiteral("tool"), kScriptTool}, {QStringLiteral("error"), o.ipcError}});
        if (run_.toolFailureCount > 1 || run_.step >= run_.maxSteps) {
            endTerminalRunWithError(s.title + QStringLiteral(" · ") + o.ipcError,
                                    {{QStringLiteral("title"), s.title + QStringLiteral(" · 已中止")},
                                     {QStringLiteral("body"), o.ipcError},
                                     {QStringLiteral("timestamp"),
                                      QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))}});
            return;
        }
        // The refusal counts as a failure like the others, which keeps the model from asking for
        // the same undo without end.
        ++run_.toolFailureCount;
        run_.plainLastCode = s.code;
        run_.plainLastError = o.ipcError;
        stepLoop(runId);
        return;
    }
    // Without a reply it is unknown whether the script changed the document. The run ends here
    // without a repair step, because a second script could add its change to that of the first.
    if (!o.replied) {
        finishLoopStep(
            index, false, o.elapsedMs, o.ipcError,
            QJsonObject{{QStringLiteral("tool"), kScriptTool}, {QStringLiteral("error"), o.ipcError}});
        endTerminalRunWithError(QStringLiteral("IPC 通信中断"),
                                {{QStringLiteral("title"), QStringLiteral("IPC 通信中断")},
                                 {QStringLiteral("body"), withLostNote(o.ipcError)}});
        return;
    }

    if (!o.ok) {
        // This wording goes to the trace and the model; the card and the toast further down use a
        // separate text.
        const QString error = hostScriptErrorText(o.error);
        finishLoopStep(index, false, o.elapsedMs, error,
                       QJsonObject{{QStringLiteral("tool"), kScriptTool},
                                   {QStringLiteral("title"), s.title},
                                   {QStringLiteral("error"), error},
                                   {QStringLiteral("timedOut"), o.timedOut},
                                   {QStringLiteral("rolledBack"), o.rolledBack}});
        // A timeout ends the run whatever allowance is left. Other script errors lead to a repair
        // step until the failures or the steps run out.
        if (o.timedOut || run_.toolFailureCount > 1 || run_.step >= run_.maxSteps) {
            // The card and the toast are the designer's; the model above keeps the plug-in's words.
            const QString text = withLostNote(
                hostScriptFailureText(o.timedOut, o.rolledBack, hostScriptErrorShownText(o.error)));
            endTerminalRunWithError(s.title + QStringLiteral(" · ") + text,
                                    {{QStringLiteral("title"), s.title + QStringLiteral(" · 已中止")},
                                     {QStringLiteral("body"), text},
                                     {QStringLiteral("meta"),
                                      QStringLiteral("耗时 %1 ms").arg(QString::number(o.elapsedMs, 'f', 1))},
                                     {QStringLiteral("timestamp"),
                                      QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))}});
            return;
        }
        ++run_.toolFailureCount;
        run_.plainLastCode = s.code;
        // The model has to know which state its next script will meet. After an undo that was
        // taken back it is told that the previous step is there again; otherwise the lost note is
        // added if it applies.
        run_.plainLastError = s.undoMade && o.previousRestored
                                  ? error + QLatin1Char('\n') + kPreviousStepRestoredText
                                  : withLostNote(error);
        stepLoop(runId);
        return;
    }

    // The count follows what is on the canvas. Starting from 1, a changing script without an undo
    // gives 2, one that replaces the previous change stays at 1, and a read-only script after an
    // undo gives 0, since it puts nothing in place of what was taken back.
    if (!isReadOnlyScript(s.code)) {
        if (!s.undoMade) ++run_.agentTxCount; // with the undo, this change replaces the one taken back
        hasAgentChange_ = true;
        agentTxThreadId_ = run_.threadId;
    } else if (s.undoMade) {
        if (run_.agentTxCount > 0) --run_.agentTxCount;
        hasAgentChange_ = run_.agentTxCount > 0;
    }

    // The result text becomes the closing card's body; the check and the trace read the outcome.
    const QString resultText = boundedResultBody(resultTextOf(o, s.reply));
    // Only a successful script gets this far, so these fields describe the last one that worked
    // and not a failed attempt.
    run_.lastScriptTitle = s.title;
    run_.lastScriptCode = s.code;
    run_.lastChangeSummary = s.changeSummary;
    run_.lastParamsSchema = s.paramsSchema;
    run_.lastRunParams = s.params;
    run_.lastPromptParamsOnClick = s.promptParamsOnClick;
    // Read before the reset below, because the result reports how many failures came first: two
    // failed attempts and then a success give 2.
    const int selfRepairs = run_.toolFailureCount;
    run_.toolFailureCount = 0;

    // Taken from this reply's own summary, so it shows the document after the script and can be
    // compared with the snapshot made before it.
    const SelectionSnapshot after = selectionSnapshotFromSummary(o.summary);
    QString anomalyText;
    const bool anomaly = geometryAnomalies(s.before, after, run_.prompt, &anomalyText);
    // At most two visual checks are made in a run, and one reason is enough: a geometry anomaly, a
    // pasted image, a layout request, or the script asking for it. A request judged non-visual
    // overrules only the last of these.
    const bool visual = run_.autoVisualCheckCount < 2 &&
                        (anomaly || !run_.pastedImageDataUrl.isEmpty() || isLayoutIntent(run_.prompt) ||
                         (s.verifyVisual && !isNonVisualRequest(run_.prompt, false)));
    const bool textEdit = isTextEditIntent(run_.prompt, s.code);

    // The meta's "undone" note tells what happened, not what was asked: with nothing undoable
    // recorded the previous change is still on the canvas.
    if (!llmClient_ || run_.executionReviewCount > 1) {
        finishLoopStep(
            index, true, o.elapsedMs, leftWholeCharacters(resultText, 80),
            QJsonObject{{QStringLiteral("tool"), kScriptTool}, {QStringLiteral("title"), s.title}});
        finishRunWithResult(s.title, resultText, s.changeSummary, s.code, s.params, s.paramsSchema,
                            s.undoMade, s.promptParamsOnClick, o.elapsedMs, selfRepairs);
        return;
    }
    // When a review follows, the step also keeps previews of the logs and the value, each bounded
    // by 2000.
    finishLoopStep(
        index, true, o.elapsedMs, leftWholeCharacters(resultText, 80),
        QJsonObject{{QStringLiteral("tool"), kScriptTool},
                    {QStringLiteral("title"), s.title},
                    {QStringLiteral("logs"), logsPreview(o.logs, 2000)},
                    {QStringLiteral("value"), jsonPreview(QJsonValue::fromVariant(o.value), 2000)}});
    // Both counts are raised before the check starts, so that a further script it may lead to
    // already meets the new values. The visual count rises only when a visual check is part of the
    // review.
    ++run_.executionReviewCount;
    if (visual) ++run_.autoVisualCheckCount;
    runPostExecutionVerify(runId, s.before, anomalyText, s.title, resultText, s.changeSummary, s.code,
                           s.params, s.paramsSchema, s.undoMade, s.promptParamsOnClick, visual, textEdit, o,
                           selfRepairs);
}

} // namespace tesk::desktop
