/*
 * Keeps the state of one agent run in run_ and reports its progress and its end through signals.
 * beginLoopStep appends a running step and finishLoopStep closes it by index; both then announce
 * the message that a stop at that moment would post. A result, a model failure and a manual stop
 * all pass through endRun, which aborts the stream, clears the transient fields and withdraws the
 * announcement, before the final message is emitted. run_ keeps its steps, counts and thread id
 * after the end, and the closing messages are built from them. A stop also advances runId_, so
 * that late answers can be told from current ones.
 */
#include "agent/AgentHarness.h"

#include "agent/AgentAskCardFormat.h"
#include "agent/AgentReplyClassifiers.h"
#include "agent/AgentStepContext.h"
#include "platform/HostScriptErrorText.h"

#include <QDateTime>

#include <utility>

namespace tesk::desktop {

namespace {

QString localTimeText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

AgentHarness::AgentHarness(LlmClient* llmClient, AgentHostHooks hooks, QObject* parent)
    : QObject(parent), llmClient_(llmClient), hooks_(std::move(hooks)) {
    // The engine gets this object as its Qt parent, so it is deleted along with the harness.
    outlinedTextEngine_ = new OutlinedTextEngine(this);
}

AgentHarness::~AgentHarness() = default;

// An id such as "free:7" or an empty one is not a capsule thread; any other id is. closingMessage
// uses this to choose between saving a new capsule and updating an existing one.
bool AgentHarness::isCapsuleThread() const {
    return !run_.threadId.isEmpty() && !run_.threadId.startsWith(QStringLiteral("free:"));
}

// The common last stage of a run, harmless when called twice: the abort and the announcement flag
// are each used up by the first call. Steps, plan, token counts, prompt and threadId are left
// alone, because callers read them afterwards for their message.
void AgentHarness::endRun() {
    if (streamAbort_) {
        // The member is emptied before the abort is called, so an abort that leads back into
        // endRun does not run a second time.
        auto abort = std::exchange(streamAbort_, {});
        abort();
    }
    // Cleared before the signals below, so a listener sees an idle harness and announceOpenRun
    // does nothing from here on.
    running_ = false;
    run_.progressText.clear();
    run_.streamingThinking.clear();
    run_.streamingContent.clear();
    run_.streamingToolName.clear();
    run_.pendingToolCalls.clear();
    run_.stepImages.clear();
    // An empty message tells listeners that the announced run is closed. It is sent only if one
    // was announced.
    if (std::exchange(openRunAnnounced_, false)) emit openRunChanged({}, QString());
    emit stateChanged();
}

void AgentHarness::announceOpenRun() {
    // A stop before the first loop step posts nothing, and so leaves nothing to close.
    if (!running_ || run_.loopSteps.isEmpty()) return;
    // Set before the signal: if a listener ends the run while handling it, endRun already knows
    // there is an announcement to withdraw.
    openRunAnnounced_ = true;
    emit openRunChanged(stoppedRunMessage(), run_.threadId);
}

// Stops the image request and the text engine as well as the stream. It does not touch the preview
// layer, so boxes drawn there outlive a run that ends normally.
void AgentHarness::endRunCancellingWork() {
    if (hooks_.cancelImageRequest) hooks_.cancelImageRequest();
    if (outlinedTextEngine_) outlinedTextEngine_->cancel();
    endRun();
}

// For runs that break off, by a stop or a model failure: the preview layer is cleared too, since
// no result or card follows to which its boxes belong.
void AgentHarness::endRunCutShort() {
    endRunCancellingWork();
    clearAgentPreview();
}

void AgentHarness::clearAgentPreview() {
    if (hooks_.clearOverlayLayer) hooks_.clearOverlayLayer(kAgentPreviewLayer);
}

// run_.step and run_.maxSteps must be set beforehand. An empty thought is stored empty, while the
// label takes its place in the summary and the progress text.
void AgentHarness::beginLoopStep(const QString& tool, const QString& label, const QString& thought) {
    const QString shown = thought.isEmpty() ? label : thought;
    QVariantMap loopStep;
    loopStep.insert(QStringLiteral("step"), run_.step);
    loopStep.insert(QStringLiteral("tool"), tool);
    loopStep.insert(QStringLiteral("label"), label);
    loopStep.insert(QStringLiteral("thought"), thought);
    loopStep.insert(QStringLiteral("status"), QStringLiteral("running"));
    loopStep.insert(QStringLiteral("elapsedMs"), 0.0);
    loopStep.insert(QStringLiteral("summary"), shown);
    run_.loopSteps.append(loopStep);
    // The free text is filled in last, so a "%1" inside it is not taken for a placeholder. Step 1
    // of 3 reads "第 1/3 步 · " followed by that text.
    run_.progressText = QStringLiteral("第 %1/%2 步 · %3").arg(run_.step).arg(run_.maxSteps).arg(shown);
    announceOpenRun();
    emit stateChanged();
}

// Call it before run_.step moves on, because the trace record takes the current number, not that
// of the indexed step. An index out of range skips the step but still adds the record, and an
// empty summary keeps the text set by beginLoopStep.
void AgentHarness::finishLoopStep(int index, bool ok, double elapsedMs, const QString& summary,
                                  const QJsonObject& result) {
    if (index >= 0 && index < run_.loopSteps.size()) {
        QVariantMap loopStep = run_.loopSteps.at(index).toMap();
        loopStep.insert(QStringLiteral("status"), ok ? QStringLiteral("done") : QStringLiteral("error"));
        loopStep.insert(QStringLiteral("elapsedMs"), elapsedMs);
        // The step is the designer's to read; the trace below is the model's and keeps the
        // plug-in's own words.
        if (!summary.isEmpty())
            loopStep.insert(QStringLiteral("summary"), ok ? summary : hostScriptErrorShownText(summary));
        run_.loopSteps[index] = loopStep;
    }
    // Works on a copy of the result; "step", "ok" and "elapsedMs" replace any such keys the tool
    // returned.
    QJsonObject record = result;
    record.insert(QStringLiteral("step"), run_.step);
    record.insert(QStringLiteral("ok"), ok);
    record.insert(QStringLiteral("elapsedMs"), elapsedMs);
    run_.loopTrace.append(record);
    announceOpenRun();
    emit stateChanged();
}

// Closes the step as failed and counts the failure. The demos call finishLoopStep directly, so
// their failures are not counted.
void AgentHarness::failToolStep(int index, double elapsedMs, const QString& tool, const QString& error) {
    finishLoopStep(index, false, elapsedMs, error,
                   QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), error}});
    ++run_.toolFailureCount;
}

// Ends the run with an error card. Whether a retry is offered depends on what the run already did:
// with two changes made, the card has no retry, its body says that 2 changes were kept, and
// retryHint is left out. With no changes the hint is appended, whatever canRetry says.
void AgentHarness::endRunWithModelFailure(const QString& code, int httpStatus, const QString& message,
                                          double elapsedMs, const QString& retryHint) {
    const bool notLoggedIn = httpStatus == 401 || code == QLatin1String("NOT_LOGGED_IN");
    const bool changesKept = run_.agentTxCount > 0;
    // Resending the prompt would repeat changes that are already in the document, and a missing
    // login fails again, so either one rules out the retry even for a passing error.
    const bool canRetry =
        !run_.prompt.isEmpty() && !notLoggedIn && modelFailureMayPassOnRetry(code) && !changesKept;
    QString body = message;
    if (changesKept)
        body += QStringLiteral(
                    "\n中断前本轮已完成的 %1 处修改已保留在文档中；重新发送原指令会把这些修改再做一遍，"
                    "请先查看画面，再输入接下来要做的事。")
                    .arg(run_.agentTxCount);
    else
        body += retryHint;

    endRunCutShort();
    emit toastRequested(message, true);
    if (notLoggedIn) emit loginRequired();

    QVariantMap card;
    card.insert(QStringLiteral("role"), QStringLiteral("error"));
    card.insert(QStringLiteral("title"), modelFailureTitle(code));
    card.insert(QStringLiteral("body"), body);
    // Only the failed request went unpaid: when an earlier reply of this run was charged, saying
    // the run cost nothing would be wrong about the designer's money.
    const QString costNote =
        run_.costYuan > 0 ? QStringLiteral("本轮此前步骤已扣费") : QStringLiteral("本次未扣费");
    // With 1234 ms and no cost the line reads "1234 ms · 本次未扣费". Without a time it holds just the
    // note on earlier charges, or nothing if there were none.
    card.insert(QStringLiteral("meta"),
                elapsedMs > 0 ? QStringLiteral("%1 ms · %2").arg(QString::number(elapsedMs, 'f', 0), costNote)
                              : (run_.costYuan > 0 ? costNote : QString()));
    card.insert(QStringLiteral("loopSteps"), run_.loopSteps);
    card.insert(QStringLiteral("canSolidify"), false);
    card.insert(QStringLiteral("canRetry"), canRetry);
    // The prompt and the pasted image are handed over only with canRetry, so a card without a
    // retry holds nothing to resend.
    card.insert(QStringLiteral("retryPrompt"), canRetry ? run_.prompt : QString());
    card.insert(QStringLiteral("retryImage"), canRetry ? run_.pastedImageDataUrl : QString());
    card.insert(QStringLiteral("hasRetryImage"), canRetry && !run_.pastedImageDataUrl.isEmpty());
    if (changesKept) card.insert(QStringLiteral("changesKept"), true);
    emit messageReady(card, run_.threadId);
}

QString AgentHarness::usageMetaText(int loopStepCount) const {
    return formatUsageMeta(loopStepCount, run_.promptTokens, run_.completionTokens, run_.cacheHitTokens);
}

AgentHarness::ClosingScript AgentHarness::lastScript() const {
    // The braces fill ClosingScript by position, so this order must match its fields, as must the
    // list in finishRunWithResult.
    return ClosingScript{run_.lastScriptCode, run_.lastParamsSchema, run_.lastPromptParamsOnClick,
                         run_.lastRunParams};
}

// Builds the message without changing the run. canSolidify and canApplyUpdate are never both true:
// a script in a free thread gives the first, in a capsule thread the second, and without a script
// both are false.
QVariantMap AgentHarness::closingMessage(const QString& title, const QString& body, const QString& meta,
                                         const QString& changeSummary, const QVariantList& steps,
                                         const ClosingScript& script) const {
    const bool capsuleThread = isCapsuleThread();
    const bool hasScript = !script.code.isEmpty();
    QVariantMap message;
    message.insert(QStringLiteral("role"), QStringLiteral("assistant"));
    message.insert(QStringLiteral("title"), title);
    message.insert(QStringLiteral("body"), body);
    message.insert(QStringLiteral("meta"), meta);
    message.insert(QStringLiteral("timestamp"), localTimeText());
    message.insert(QStringLiteral("changeSummary"), changeSummary);
    message.insert(QStringLiteral("loopSteps"), steps);
    message.insert(QStringLiteral("planSteps"), run_.plan);
    message.insert(QStringLiteral("canSolidify"), hasScript && !capsuleThread);
    message.insert(QStringLiteral("solidified"), false);
    message.insert(QStringLiteral("canApplyUpdate"), hasScript && capsuleThread);
    message.insert(QStringLiteral("applied"), false);
    message.insert(QStringLiteral("appliedRevision"), 0);
    message.insert(QStringLiteral("capsuleCode"), script.code);
    message.insert(QStringLiteral("capsuleSchema"), script.schema);
    message.insert(QStringLiteral("promptParamsOnClick"), script.promptParamsOnClick);
    message.insert(QStringLiteral("runParams"), script.runParams);
    return message;
}

// Ends the run, then posts its result. A failureToast changes just the toast; the message keeps
// the assistant role and relies on title and body to tell of the failure.
void AgentHarness::finishRunWithResult(const QString& title, const QString& body,
                                       const QString& changeSummary, const QString& code,
                                       const QVariantMap& runParams, const QVariantList& paramsSchema,
                                       bool autoUndone, bool promptParamsOnClick, double elapsedMs,
                                       int selfHealCount, const QString& failureToast) {
    const QString tokenText = formatAgentTokenCount(run_.promptTokens + run_.completionTokens);
    endRunCancellingWork();

    const QString elapsedText = QString::number(elapsedMs, 'f', 1);
    QString meta = tokenText.isEmpty() ? QStringLiteral("耗时 %1 ms").arg(elapsedText)
                                       : QStringLiteral("耗时 %1 ms · %2").arg(elapsedText, tokenText);
    // Three steps, 12.34 ms and one self-heal give "3 步 · 耗时 12.3 ms", then the token text if
    // there is one, then "自愈 1 次". A single step adds no count, and its step list is left out of
    // the message below.
    if (run_.loopSteps.size() > 1) meta = QStringLiteral("%1 步 · %2").arg(run_.loopSteps.size()).arg(meta);
    if (selfHealCount > 0) meta += QStringLiteral(" · 自愈 %1 次").arg(selfHealCount);
    if (autoUndone) meta += QStringLiteral(" · 已自动撤回上步");

    if (failureToast.isEmpty())
        emit toastRequested(
            QStringLiteral("⚡ %1 完成（%2 ms）").arg(title, QString::number(elapsedMs, 'f', 2)), false);
    else
        emit toastRequested(failureToast, true);

    const QVariantMap message = closingMessage(
        title, body, meta, changeSummary, run_.loopSteps.size() > 1 ? run_.loopSteps : QVariantList{},
        ClosingScript{code, paramsSchema, promptParamsOnClick, runParams});
    emit messageReady(message, run_.threadId);
}

// The change counter lets work that spans a wait notice that the link is no longer the same; the
// recognition session starts empty, so nothing from the old connection is carried over.
void AgentHarness::hostConnectionChanged() {
    ++hostLinkChanges_;
    recognitionSession_ = OutlinedTextEngine::RecognitionSession();
}

// Marks running steps as cancelled in a copy of the list. That matters because announceOpenRun
// calls this while the run goes on, and the real steps must stay running.
QVariantMap AgentHarness::stoppedRunMessage() const {
    QVariantList steps = run_.loopSteps;
    for (QVariant& entry : steps) {
        QVariantMap loopStep = entry.toMap();
        if (loopStep.value(QStringLiteral("status")).toString() != QStringLiteral("running")) continue;
        loopStep.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
        loopStep.insert(QStringLiteral("summary"), QStringLiteral("已手动中止"));
        // toMap returned a copy, so the changed map has to be written back into the list.
        entry = loopStep;
    }
    QVariantMap message;
    message.insert(QStringLiteral("role"), QStringLiteral("assistant"));
    message.insert(QStringLiteral("title"), QStringLiteral("任务已手动停止"));
    message.insert(
        QStringLiteral("body"),
        QStringLiteral("已在第 %1 步中止本次多步执行。已完成的前序画布修改如需撤回，可点击顶部撤销按钮。")
            .arg(run_.step));
    message.insert(QStringLiteral("meta"), formatAgentTokenCount(run_.promptTokens + run_.completionTokens));
    message.insert(QStringLiteral("loopSteps"), steps);
    message.insert(QStringLiteral("canSolidify"), false);
    return message;
}

// Does nothing when idle. The message, thread id and step check are taken first, so a listener
// that starts another run during the signals below cannot alter them.
void AgentHarness::stop() {
    if (!running_) return;
    const QVariantMap message = stoppedRunMessage();
    const bool hasSteps = !run_.loopSteps.isEmpty();
    const QString threadId = run_.threadId;
    // Advanced before the abort, so that any callback the abort sets off already counts as stale.
    ++runId_;
    endRunCutShort();
    emit toastRequested(QStringLiteral("已停止当前 Agent 循环"), false);
    if (hasSteps) emit messageReady(message, threadId);
}

} // namespace tesk::desktop
