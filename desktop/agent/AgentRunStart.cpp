// Starting a run and taking its streamed steps.

#include "agent/AgentHarness.h"

#include "agent/AgentIntent.h"
#include "agent/AgentLoopSteps.h"
#include "agent/AgentStepContext.h"
#include "agent/AgentToolSchemas.h"
#include "agent/vision/AnnotatedPreview.h"
#include "agent/vision/SelectionGeometry.h"
#include "cloud/LlmClient.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace tesk::desktop {

namespace {

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// The designer's pasted image as the first request shows it to the model: re-encoded within
// 1024 pixels, or as pasted when it cannot be.
VisionAttachment pastedImageAttachment(const QString& dataUrl) {
    // The label states the size after re-encoding, which may be smaller than what was pasted. If
    // re-encoding fails, the size is unknown here and is left out.
    VisionAttachment image;
    image.detail = QStringLiteral("auto");
    const AnnotatedPreview composed = composeAnnotatedPreview(dataUrl, 1024, 82, false);
    if (composed.ok) {
        image.dataUrl = composed.dataUrl;
        image.label =
            QStringLiteral("用户粘贴的剪贴板参考图（%1×%2px）").arg(composed.width).arg(composed.height);
    } else {
        image.dataUrl = dataUrl;
        image.label = QStringLiteral("用户粘贴的剪贴板参考图");
    }
    return image;
}

} // namespace

// Replaces whatever run is active and takes the first step. The order matters: new run id and
// empty state first, then the old stream is stopped, then images and history are gathered, and the
// conversation is built from them last.
void AgentHarness::startRun(const QString& prompt, const QString& threadId, int requestedSteps,
                            const QString& pastedImageDataUrl) {
    // Raised before anything else, so that late replies and deltas of the previous run fail
    // isCurrentRun from here on.
    const std::uint64_t runId = ++runId_;
    running_ = true;
    run_ = Run{};
    run_.prompt = prompt;
    run_.threadId = threadId;
    run_.complexTask = isComplexDesignTask(run_.prompt, isCapsuleThread());
    // A complex task gets at least 18 steps and no run more than 24: a request for 5 gives 18 when
    // complex and 5 otherwise, a request for 30 gives 24, and 0 gives 1 for a simple task.
    run_.maxSteps = run_.complexTask ? std::clamp(std::max(requestedSteps, 18), 1, 24)
                                     : std::clamp(requestedSteps, 1, 24);
    run_.pastedImageDataUrl = pastedImageDataUrl;
    // No text has been inspected yet: the tools that need live text take it as none.
    run_.editableTextCount = 0;
    run_.toolSchemas = buildAgentToolSchemas();

    // What belongs to the thread rather than to the run goes only when the thread changed.
    if (run_.threadId != agentTxThreadId_) hasAgentChange_ = false;
    if (run_.threadId != recognitionThreadId_) recognitionSession_ = OutlinedTextEngine::RecognitionSession();

    // The member is emptied before the call, so code that runs during the abort can't find and
    // call the same function again.
    if (streamAbort_) {
        auto abort = std::exchange(streamAbort_, {});
        abort();
    }
    clearAgentPreview();

    const QVariantMap docSummary = hooks_.docSummary ? hooks_.docSummary() : QVariantMap();
    run_.runStartSelection =
        hooks_.docSummary ? selectionSnapshotFromSummary(docSummary) : SelectionSnapshot();

    // Has to come before buildInitialMessages, which puts the pending images into the first user
    // message.
    if (!run_.pastedImageDataUrl.isEmpty())
        run_.pendingImages.append(pastedImageAttachment(run_.pastedImageDataUrl));

    const QVariantList threadMessages =
        hooks_.threadMessages ? hooks_.threadMessages(run_.threadId) : QVariantList();
    const QVariantMap capsuleDetail =
        isCapsuleThread() && hooks_.capsuleDetail ? hooks_.capsuleDetail(run_.threadId) : QVariantMap();
    buildInitialMessages(docSummary, threadMessages, capsuleDetail);

    run_.progressText = QStringLiteral("第 1/%1 步 · AI 正在规划执行步骤...").arg(run_.maxSteps);
    emit stateChanged();

    // Code connected to stateChanged may have cancelled this run or started another one in the
    // meantime.
    if (!isCurrentRun(runId)) return;
    if (useLegacyEndpoint_)
        stepLoopLegacy(runId);
    else
        stepLoopStream(runId);
}

// The way back into the loop for a further step or a resend. The endpoint is chosen at each call,
// so a change of useLegacyEndpoint_ takes effect from the next step.
void AgentHarness::stepLoop(std::uint64_t runId) {
    if (!isCurrentRun(runId)) return;
    if (useLegacyEndpoint_)
        stepLoopLegacy(runId);
    else
        stepLoopStream(runId);
}

void AgentHarness::stepLoopStream(std::uint64_t runId) {
    if (!isCurrentRun(runId)) return;
    // The step number is still that of the previous step: with maxSteps at 8, the values 0 to 7
    // lead to a request and 8 ends the run.
    if (run_.step < run_.maxSteps)
        takeStreamStep(runId);
    else
        endRunAtStepLimit();
}

// Sends the conversation as one streamed request. Deltas update the shown text through the
// callbacks, and onStreamStepComplete takes the finished answer.
void AgentHarness::takeStreamStep(std::uint64_t runId) {
    ++run_.step;
    announceOpenRun();
    run_.streamingThinking.clear();
    run_.streamingContent.clear();
    run_.streamingToolName.clear();
    // Zero makes the first delta of the step lie outside any refresh window, so it is shown at
    // once.
    run_.lastStreamRefreshMs = 0;

    bool capsule = false;
    QString displayName;
    if (isCapsuleThread() && hooks_.capsuleDetail) {
        const QVariantMap detail = hooks_.capsuleDetail(run_.threadId);
        capsule = !detail.value(QStringLiteral("id")).toString().isEmpty();
        displayName = detail.value(QStringLiteral("displayName")).toString();
    }
    if (run_.step == 1 && !displayName.isEmpty())
        run_.progressText =
            QStringLiteral("第 1/%1 步 · AI 正在改写胶囊「%2」...").arg(run_.maxSteps).arg(displayName);
    else if (run_.step == 1)
        run_.progressText = QStringLiteral("第 1/%1 步 · AI 正在分析意图与画布...").arg(run_.maxSteps);
    else if (run_.toolFailureCount < 1)
        run_.progressText =
            QStringLiteral("第 %1/%2 步 · AI 正在决策下一步...").arg(run_.step).arg(run_.maxSteps);
    else
        run_.progressText =
            QStringLiteral("第 %1/%2 步 · AI 正在根据报错自愈修复...").arg(run_.step).arg(run_.maxSteps);
    emit stateChanged();

    // Runs before the test for images and before the copy, so that both see the history as it will
    // be sent.
    foldHistory();
    const bool hasImages = conversationHasPartArrays(run_.conversation);
    // Pictures raise the effort only in a capsule's own thread, where they come with code to write.
    const QString effort = pickReasoningEffort(*this, capsule, isCapsuleThread() && hasImages);
    // The copy must be taken before releaseHistoryImages: this request still carries the pictures,
    // while the history kept for later steps drops them.
    const QJsonArray messages = run_.conversation;
    if (hasImages) releaseHistoryImages();

    // The request may end before streamAgentStep returns (no cloud client); its completion has
    // then run already and must not find an abort function installed after it.
    auto finished = std::make_shared<bool>(false);
    HostedAiStreamCallbacks callbacks;
    callbacks.onThinkingDelta = [this, runId](const QString& text) { onStreamThinkingDelta(runId, text); };
    callbacks.onContentDelta = [this, runId](const QString& text) { onStreamContentDelta(runId, text); };
    callbacks.onToolCallStart = [this, runId](const QString& id, const QString& name) {
        onStreamToolCallStart(runId, id, name);
    };
    // The flag is held through a shared pointer because the callback can outlive this method.
    callbacks.onComplete = [this, runId, finished](const HostedAiStreamResult& result) {
        *finished = true;
        onStreamStepComplete(runId, result);
    };

    // Ends through the same completion as a real request, so a missing client needs no handling of
    // its own.
    if (!llmClient_) {
        HostedAiStreamResult result;
        result.message = QStringLiteral("云端账户模块未初始化");
        callbacks.onComplete(result);
        return;
    }
    auto abort =
        llmClient_->streamAgentStep(messages, run_.toolSchemas, 16384, effort, 120000, std::move(callbacks));
    // A completion that has already run may have begun the next step under the same run id, so the
    // id alone is not enough: without the flag, this line could overwrite the abort function of
    // that newer request.
    if (!*finished && isCurrentRun(runId)) streamAbort_ = std::move(abort);
}

void AgentHarness::onStreamThinkingDelta(std::uint64_t runId, const QString& text) {
    if (!isCurrentRun(runId)) return;
    run_.streamingThinking += text;
    // Thinking text is refreshed at most every 80 ms, answer text every 60 ms; both share one
    // timestamp and one pending timer.
    refreshStreamedText(80);
}

void AgentHarness::onStreamContentDelta(std::uint64_t runId, const QString& text) {
    if (!isCurrentRun(runId)) return;
    run_.streamingContent += text;
    refreshStreamedText(60);
}

// At most one refresh per window while deltas stream in; a delta that falls inside the window
// is shown at its end, so a stream that pauses never leaves the views on an older text.
void AgentHarness::refreshStreamedText(qint64 windowMs) {
    // The waiting timer will show this delta too, because it emits after the text has been
    // appended.
    if (streamRefreshPending_) return;
    const qint64 now = nowMs();
    if (now - run_.lastStreamRefreshMs >= windowMs) {
        run_.lastStreamRefreshMs = now;
        emit stateChanged();
        return;
    }
    streamRefreshPending_ = true;
    // Waits for the rest of the window: with the last refresh at 1000, a window of 60 and a delta
    // at 1020, the timer fires after 40 ms. The pending flag lies outside run_, so a new run
    // doesn't reset it; the timer clears it whichever run is active, and the context object drops
    // the timer when the harness is destroyed.
    QTimer::singleShot(int(windowMs - (now - run_.lastStreamRefreshMs)), Qt::PreciseTimer, this, [this] {
        streamRefreshPending_ = false;
        run_.lastStreamRefreshMs = nowMs();
        emit stateChanged();
    });
}

void AgentHarness::onStreamToolCallStart(std::uint64_t runId, const QString& callId,
                                         const QString& toolName) {
    Q_UNUSED(callId);
    if (!isCurrentRun(runId)) return;
    run_.streamingToolName = toolName;
    run_.progressText = QStringLiteral("第 %1/%2 步 · 准备执行「%3」...")
                            .arg(run_.step)
                            .arg(run_.maxSteps)
                            .arg(toolDisplayLabel(toolName));
    // Counts as a refresh, so a delta right behind it waits for its window instead of emitting
    // again.
    run_.lastStreamRefreshMs = nowMs();
    emit stateChanged();
}

void AgentHarness::endRunAtStepLimit() {
    // The steps, thread and closing message are taken from the run before it is ended. The message
    // is emitted last, so a receiver that starts a new run at once finds this one already closed.
    const QVariantList steps = run_.loopSteps;
    const QString threadId = run_.threadId;
    const QString meta = usageMetaText(int(steps.size()));
    const ClosingScript script = lastScript();
    const QVariantMap message = closingMessage(
        QStringLiteral("已达到单次最大步数上限"),
        QStringLiteral("本次 Agent 循环已执行 %1 "
                       "步并自动收束，防止无限消耗算力。你可以查看上方执行轨迹，或继续下达下一步指令。")
            .arg(run_.maxSteps),
        meta, run_.lastChangeSummary, steps, script);
    endRunCancellingWork();
    emit messageReady(message, threadId);
}

} // namespace tesk::desktop
