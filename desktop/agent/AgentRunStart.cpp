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

const QString kAgentPreviewLayer = QStringLiteral("__tesk_agent_preview");

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// The designer's pasted image as the first request shows it to the model: re-encoded within
// 1024 pixels, or as pasted when it cannot be.
VisionAttachment pastedImageAttachment(const QString& dataUrl) {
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

void AgentHarness::startRun(const QString& prompt, const QString& threadId, int requestedSteps,
                            const QString& pastedImageDataUrl) {
    const std::uint64_t runId = ++runId_;
    running_ = true;
    prompt_ = prompt;
    threadId_ = threadId;
    step_ = 0;
    complexTask_ = isComplexDesignTask(prompt_, isCapsuleThread());
    maxSteps_ =
        complexTask_ ? std::clamp(std::max(requestedSteps, 18), 1, 24) : std::clamp(requestedSteps, 1, 24);

    agentTxCount_ = 0;
    if (threadId_ != agentTxThreadId_) hasAgentChange_ = false;
    if (threadId_ != recognitionThreadId_) recognitionSession_ = OutlinedTextEngine::RecognitionSession();
    diffBaseline_ = DiffBaseline();

    toolFailureCount_ = 0;
    plainRetryCount_ = 0;
    compactRetryCount_ = 0;
    plainCompactMode_ = false;
    plainRequestHasImages_ = false;
    plainVisionFallbackUsed_ = false;
    pastedImageDataUrl_ = pastedImageDataUrl;
    plainRequestImages_.clear();
    costYuan_ = 0;
    promptTokens_ = 0;
    completionTokens_ = 0;
    cacheHitTokens_ = 0;
    reasoningTokens_ = 0;
    modelName_.clear();
    loopSteps_.clear();
    plan_.clear();
    loopTrace_ = QJsonArray();

    repeatSignature_.clear();
    repeatCount_ = 0;
    plainHint_.clear();
    plainLastError_.clear();
    plainLastCode_.clear();
    pendingImages_.clear();
    lastScriptTitle_.clear();
    lastScriptCode_.clear();
    lastChangeSummary_.clear();
    lastParamsSchema_.clear();
    lastRunParams_.clear();
    lastPromptParamsOnClick_ = false;
    autoVisualCheckCount_ = 0;
    executionReviewCount_ = 0;
    editableTextCount_ = 0;
    textsFragmented_ = false;
    forceHighEffort_ = false;

    conversation_ = QJsonArray();
    toolSchemas_ = buildAgentToolSchemas();
    pendingToolCalls_.clear();
    stepImages_.clear();
    streamingThinking_.clear();
    streamingContent_.clear();
    streamingToolName_.clear();
    lastStreamRefreshMs_ = 0;
    dispatchingStreamTools_ = false;
    streamDispatchResume_ = false;

    if (streamAbort_) {
        auto abort = std::exchange(streamAbort_, {});
        abort();
    }
    if (hooks_.clearOverlayLayer) hooks_.clearOverlayLayer(kAgentPreviewLayer);

    const QVariantMap docSummary = hooks_.docSummary ? hooks_.docSummary() : QVariantMap();
    runStartSelection_ = hooks_.docSummary ? selectionSnapshotFromSummary(docSummary) : SelectionSnapshot();

    if (!pastedImageDataUrl_.isEmpty()) pendingImages_.append(pastedImageAttachment(pastedImageDataUrl_));

    const QVariantList threadMessages =
        hooks_.threadMessages ? hooks_.threadMessages(threadId_) : QVariantList();
    const QVariantMap capsuleDetail =
        isCapsuleThread() && hooks_.capsuleDetail ? hooks_.capsuleDetail(threadId_) : QVariantMap();
    buildInitialMessages(docSummary, threadMessages, capsuleDetail);

    progressText_ = QStringLiteral("第 1/%1 步 · AI 正在规划执行步骤...").arg(maxSteps_);
    emit stateChanged();

    if (!isCurrentRun(runId)) return;
    if (useLegacyEndpoint_)
        stepLoopLegacy(runId);
    else
        stepLoopStream(runId);
}

void AgentHarness::stepLoop(std::uint64_t runId) {
    if (!isCurrentRun(runId)) return;
    if (useLegacyEndpoint_)
        stepLoopLegacy(runId);
    else
        stepLoopStream(runId);
}

void AgentHarness::stepLoopStream(std::uint64_t runId) {
    if (!isCurrentRun(runId)) return;
    if (step_ < maxSteps_)
        takeStreamStep(runId);
    else
        endRunAtStepLimit();
}

void AgentHarness::takeStreamStep(std::uint64_t runId) {
    ++step_;
    streamingThinking_.clear();
    streamingContent_.clear();
    streamingToolName_.clear();
    lastStreamRefreshMs_ = 0;

    bool capsule = false;
    QString displayName;
    if (isCapsuleThread() && hooks_.capsuleDetail) {
        const QVariantMap detail = hooks_.capsuleDetail(threadId_);
        capsule = !detail.value(QStringLiteral("id")).toString().isEmpty();
        displayName = detail.value(QStringLiteral("displayName")).toString();
    }
    if (step_ == 1 && !displayName.isEmpty())
        progressText_ =
            QStringLiteral("第 1/%1 步 · AI 正在改写胶囊「%2」...").arg(maxSteps_).arg(displayName);
    else if (step_ == 1)
        progressText_ = QStringLiteral("第 1/%1 步 · AI 正在分析意图与画布...").arg(maxSteps_);
    else if (toolFailureCount_ < 1)
        progressText_ = QStringLiteral("第 %1/%2 步 · AI 正在决策下一步...").arg(step_).arg(maxSteps_);
    else
        progressText_ = QStringLiteral("第 %1/%2 步 · AI 正在根据报错自愈修复...").arg(step_).arg(maxSteps_);
    emit stateChanged();

    foldHistory();
    const bool hasImages = conversationHasPartArrays(conversation_);
    const QString effort = pickReasoningEffort(*this, capsule, hasImages);
    const QJsonArray messages = conversation_;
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
    callbacks.onComplete = [this, runId, finished](const HostedAiStreamResult& result) {
        *finished = true;
        onStreamStepComplete(runId, result);
    };

    if (!llmClient_) {
        HostedAiStreamResult result;
        result.message = QStringLiteral("云端账户模块未初始化");
        callbacks.onComplete(result);
        return;
    }
    auto abort =
        llmClient_->streamAgentStep(messages, toolSchemas_, 16384, effort, 120000, std::move(callbacks));
    if (!*finished && isCurrentRun(runId)) streamAbort_ = std::move(abort);
}

void AgentHarness::onStreamThinkingDelta(std::uint64_t runId, const QString& text) {
    if (!isCurrentRun(runId)) return;
    streamingThinking_ += text;
    refreshStreamedText(80);
}

void AgentHarness::onStreamContentDelta(std::uint64_t runId, const QString& text) {
    if (!isCurrentRun(runId)) return;
    streamingContent_ += text;
    refreshStreamedText(60);
}

// At most one refresh per window while deltas stream in; a delta that falls inside the window
// is shown at its end, so a stream that pauses never leaves the views on an older text.
void AgentHarness::refreshStreamedText(qint64 windowMs) {
    if (streamRefreshPending_) return;
    const qint64 now = nowMs();
    if (now - lastStreamRefreshMs_ >= windowMs) {
        lastStreamRefreshMs_ = now;
        emit stateChanged();
        return;
    }
    streamRefreshPending_ = true;
    QTimer::singleShot(int(windowMs - (now - lastStreamRefreshMs_)), Qt::PreciseTimer, this, [this] {
        streamRefreshPending_ = false;
        lastStreamRefreshMs_ = nowMs();
        emit stateChanged();
    });
}

void AgentHarness::onStreamToolCallStart(std::uint64_t runId, const QString& callId,
                                         const QString& toolName) {
    Q_UNUSED(callId);
    if (!isCurrentRun(runId)) return;
    streamingToolName_ = toolName;
    progressText_ = QStringLiteral("第 %1/%2 步 · 准备执行「%3」...")
                        .arg(step_)
                        .arg(maxSteps_)
                        .arg(toolDisplayLabel(toolName));
    lastStreamRefreshMs_ = nowMs();
    emit stateChanged();
}

void AgentHarness::endRunAtStepLimit() {
    const QVariantList steps = loopSteps_;
    const QString threadId = threadId_;
    const QString meta = usageMetaText(int(steps.size()));
    const ClosingScript script = lastScript();
    const QVariantMap message = closingMessage(
        QStringLiteral("已达到单次最大步数上限"),
        QStringLiteral("本次 Agent 循环已执行 %1 "
                       "步并自动收束，防止无限消耗算力。你可以查看上方执行轨迹，或继续下达下一步指令。")
            .arg(maxSteps_),
        meta, lastChangeSummary_, steps, script);
    endRunCancellingWork();
    emit messageReady(message, threadId);
}

} // namespace tesk::desktop
