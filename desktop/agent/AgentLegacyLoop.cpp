// The plain path of the agent loop: one JSON request per step to the hosted chat endpoint, the
// loop trace carrying what earlier steps found, and the recovery from replies that came back
// empty, cut, or without the images the request carried. What a good reply does is in
// AgentLegacyReplies.cpp.

#include "agent/AgentHarness.h"

#include "agent/AgentIntent.h"
#include "agent/AgentReplyClassifiers.h"
#include "agent/AgentStepContext.h"
#include "agent/vision/AnnotatedPreview.h"
#include "cloud/LlmClient.h"

#include <QPointer>

#include <utility>

namespace tesk::desktop {

namespace {

const QString kLimitTitle = QStringLiteral("已达到单次最大步数上限");
const QString kNoCloudClient = QStringLiteral("云端账户模块未初始化");

// Goes along with the one resend after an empty reply. It asks for shorter reasoning because the
// service reports that no output was left for the answer.
QString compactHint() {
    return QStringLiteral(
        "上一次云端响应返回内容为空（未扣费，通常因思考链过长耗尽输出额度）。本次请大幅缩短内部推理，直接复用"
        "原生 "
        "doc.*/geom.* API 或先给出简明 mode:\"ask\" / mode:\"script\" 合法 JSON，避免冗长思考与注释。");
}

QString truncatedHint() {
    return QStringLiteral(
        "上一次响应因输出过长被云端截断（未扣费）。请本次大幅精简思考与代码，直接调用原生 doc.*/geom.* "
        "API，不要写多余注释或手写几何算法，直接返回紧凑合法 JSON。");
}

// The two texts answer different needs. After a self-check the lost picture was a screenshot of
// the result, so the model is told to judge by the before and after figures in loopTrace.
// Otherwise it was the designer's reference, so the model should work from the words or offer
// options.
QString rejectedImagesHint(bool afterSelfCheck) {
    if (afterSelfCheck)
        return QStringLiteral(
            "注意：视觉自检截图因当前云端通道暂不支持图片数组而降级为纯文本重发。请务必严格依据 loopTrace 中 "
            "auto_visual_verify 的几何前后对比数据（before/after 宽高、对象数、textSummary 与 "
            "anomaly）判断是否异常：若存在尺寸/纵横比畸变、散碎逐字堆叠或空白对象残留，请立刻返回 "
            "mode:\"script\" "
            "并设置 undoPrevious: true 撤回并修正；若数据一切正常且符合用户需求，再返回 mode:\"chat\" "
            "汇报完成。");
    return QStringLiteral(
        "注意：用户本轮附带了参考图，但当前云端推理接口暂不支持多模态图片数组载荷，系统已自动降级为纯文本重发"
        "。请务必基于"
        "用户的文字意图直接给出有价值的回应；若需要确认参考图中的具体视觉样式（例如标注线样式、箭头/"
        "斜线端点、单位精度、总尺寸还是分项尺寸等），请用 mode:\"ask\" 给出 2~4 "
        "个典型设计选项让设计师一键确认，并简洁提示当前云端通道暂未识图。");
}

// %1 is the model's name, filled in one pass so that a name holding "%2" stays as it is.
QString strippedImagesHint(bool afterSelfCheck, const QString& model) {
    if (afterSelfCheck)
        return QStringLiteral(
                   "注意：视觉自检截图因当前云端模型（%"
                   "1）网关剥离多模态数组而降级为纯文本重发。请务必严格依据 loopTrace "
                   "中 auto_visual_verify 的几何前后对比（before/after 尺寸与对象数）、textSummary 与 "
                   "anomaly "
                   "警报判断排版是否正确：若有异常（如散碎单字堆成一列、高度暴增、空白对象未清理），立刻返回 "
                   "mode:\"script\" 且设 undoPrevious: true 撤回重排；若几何与文本结构正常，返回 "
                   "mode:\"chat\" "
                   "汇报完成。")
            .arg(model);
    // This text holds %1 twice, and the single arg call fills both places.
    return QStringLiteral(
               "注意：用户本轮附带了参考图，但当前云端模型（%"
               "1）的网关将多模态数组载荷剥离为空对象，系统已自动降级为纯文本重"
               "发。请务必直接响应用户的文字需求；若需要确认参考图中的具体样式细节（例如尺寸标注的样式、箭头/"
               "端点风格、位置与单位等），请直接返回 mode:\"ask\" 给出 2~4 "
               "个常见设计方案选项让用户一键选择，并在 reply "
               "中顺带告知“当前云端通道（%1）暂未开启参考图视觉解析，已按文字需求继续”。")
        .arg(model);
}

} // namespace

// Counts the entries of the loop trace, not run_.step, so a recovery entry counts as well: two
// tool entries and one vision_fallback entry give "3 步". The token part is left out when the
// formatted count is empty.
QString AgentHarness::legacyStepMeta() const {
    const QString tokens = formatAgentTokenCount(run_.promptTokens + run_.completionTokens);
    const QString steps = QStringLiteral("%1 步").arg(run_.loopSteps.size());
    return tokens.isEmpty() ? steps : steps + QStringLiteral(" · ") + tokens;
}

// Takes one step: it ends the run at the limit, or else sets the progress text, gathers the
// context and sends a single request. The reply comes back in handleLegacyReply, which either
// passes it on or resends this step through resendSameStep.
void AgentHarness::stepLoopLegacy(std::uint64_t runId) {
    if (!isCurrentRun(runId)) return;

    // Tested before the increment, so with maxSteps at 8 the steps 1 to 8 are sent and the next
    // entry ends the run here.
    if (run_.step >= run_.maxSteps) {
        const QString meta = legacyStepMeta();
        endRunCancellingWork();
        QVariantMap message;
        message.insert(QStringLiteral("role"), QStringLiteral("assistant"));
        message.insert(QStringLiteral("title"), kLimitTitle);
        message.insert(
            QStringLiteral("body"),
            QStringLiteral("本次 Agent 循环已执行 %1 步并自动收束，防止无限消耗算力。你可以查看上方执行轨迹，"
                           "或继续下达下一步指令。")
                .arg(run_.maxSteps));
        message.insert(QStringLiteral("meta"), meta);
        message.insert(QStringLiteral("loopSteps"), run_.loopSteps);
        message.insert(QStringLiteral("canSolidify"), false);
        emit messageReady(message, run_.threadId);
        return;
    }

    ++run_.step;
    announceOpenRun();

    // Stays empty outside a capsule thread. capsuleStep below is read from its id, so a capsule
    // thread whose detail has no id is handled like an ordinary step.
    QVariantMap capsuleDetail;
    QString capsuleName;
    if (isCapsuleThread() && hooks_.capsuleDetail) {
        capsuleDetail = hooks_.capsuleDetail(run_.threadId);
        capsuleName = capsuleDetail.value(QStringLiteral("displayName")).toString();
    }

    if (run_.step == 1) {
        run_.progressText = capsuleName.isEmpty()
                                ? QStringLiteral("第 1/%1 步 · AI 正在分析意图与画布...").arg(run_.maxSteps)
                                : QStringLiteral("第 1/%1 步 · AI 正在改写胶囊「%2」...")
                                      .arg(QString::number(run_.maxSteps), capsuleName);
    } else if (!run_.plainLastError.isEmpty()) {
        run_.progressText =
            QStringLiteral("第 %1/%2 步 · AI 正在根据报错自愈修复...").arg(run_.step).arg(run_.maxSteps);
    } else {
        run_.progressText = QStringLiteral("第 %1/%2 步 · AI 正在根据工具结果决策下一步...")
                                .arg(run_.step)
                                .arg(run_.maxSteps);
    }
    emit stateChanged();

    const QVariantMap docSummary = hooks_.docSummary ? hooks_.docSummary() : QVariantMap();
    const QVariantList threadMessages =
        hooks_.threadMessages ? hooks_.threadMessages(run_.threadId) : QVariantList();
    const bool capsuleStep = !capsuleDetail.value(QStringLiteral("id")).toString().isEmpty();

    // An ordinary step carries the UI API notes unless it has images or runs in compact mode. In
    // those cases, and for a capsule, the notes go along only when the prompt, or the capsule's
    // code, mentions such APIs.
    bool nativeUiNotes = false;
    if (capsuleStep)
        nativeUiNotes =
            mentionsNativeUiApis(run_.prompt, capsuleDetail.value(QStringLiteral("code")).toString());
    else if (run_.pendingImages.isEmpty() && !run_.plainCompactMode)
        nativeUiNotes = true;
    else
        nativeUiNotes = mentionsNativeUiApis(run_.prompt, QString());

    // Must run before the next lines: it reads the run through *this, and the hint is wiped right
    // after, so a hint serves one request and doesn't return in later steps.
    const QJsonObject loopState = buildLoopStateNotice(*this, capsuleStep, nativeUiNotes);
    run_.plainHint.clear();
    // Moving the images out keeps them from going along with the next step as well. The moved copy
    // stays in the run until the reply is judged, because retryCompact may have to attach it
    // again.
    run_.plainRequestImages = std::exchange(run_.pendingImages, {});
    run_.plainRequestHasImages = !run_.plainRequestImages.isEmpty();

    // A missing client is reported as a result that holds just a message, so it passes through the
    // same handling as a reply from the service.
    if (!llmClient_) {
        LlmCompletionResult missing;
        missing.message = kNoCloudClient;
        handleLegacyReply(runId, missing);
        return;
    }
    // The reply can arrive after the harness is gone, which the QPointer catches. A reply that
    // belongs to an earlier run is dropped by the run id test in handleLegacyReply.
    QPointer<AgentHarness> self(this);
    llmClient_->requestAgentStep(
        run_.prompt, docSummary, threadMessages, run_.plainLastCode, run_.plainLastError,
        [self, runId](const LlmCompletionResult& result) {
            if (self) self->handleLegacyReply(runId, result);
        },
        capsuleDetail, loopState, run_.plainRequestImages, run_.plainCompactMode);
}

// Sorts a reply into three outcomes: resend the step, end the run with an error, or accept the
// answer and dispatch it.
void AgentHarness::handleLegacyReply(std::uint64_t runId, const LlmCompletionResult& result) {
    if (!isCurrentRun(runId)) return;

    // The fallback flag is set once and this path does not clear it, so a run drops its images for
    // this reason at most once and can't loop on a model that keeps complaining.
    const bool imagesInDoubt = run_.plainRequestHasImages && !run_.plainVisionFallbackUsed;
    if (!result.ok) {
        // The image test comes first because a compact retry would attach the same refused images
        // again. The other two causes have a counter each: an empty reply followed by a truncated
        // one gets two resends, and a third failure of either kind ends the run.
        if (imagesInDoubt && analyzeLegacyReply(result)) {
            retryWithoutImages(runId, result, false);
        } else if (looksEmptyReply(result) && run_.compactRetryCount < 1) {
            retryCompact(runId, result, false);
        } else if (looksTruncatedReply(result) && run_.plainRetryCount == 0) {
            retryCompact(runId, result, true);
        } else {
            endLegacyRunWithError(result);
        }
        return;
    }
    // A reply marked ok can still be a complaint about an empty object in place of the picture.
    // This has to be caught before dispatch, or the complaint would reach the designer as the
    // answer.
    if (imagesInDoubt && analyzeLegacyReply(result)) {
        retryWithoutImages(runId, result, true);
        return;
    }

    // An accepted reply gives the next step its retries back. plainCompactMode is not reset here,
    // so a run that turned compact isn't switched back by a good reply.
    run_.plainRequestHasImages = false;
    run_.plainRequestImages.clear();
    run_.plainRetryCount = 0;
    run_.compactRetryCount = 0;
    run_.promptTokens += result.promptTokens;
    run_.completionTokens += result.completionTokens;
    run_.costYuan += result.costYuan;
    run_.modelName = result.model;
    // Cleared before the dispatch, so that whatever the dispatch records for the next step is not
    // wiped.
    run_.plainLastCode.clear();
    run_.plainLastError.clear();
    dispatchLegacyReply(runId, result.json);
}

// Resends the step as text. Nothing has to be removed from the request, since stepLoopLegacy
// already emptied pendingImages and this method does not refill it. charged is true for a reply
// that was ok, whose usage then counts toward the run.
void AgentHarness::retryWithoutImages(std::uint64_t runId, const LlmCompletionResult& result, bool charged) {
    run_.plainRequestHasImages = false;
    run_.plainVisionFallbackUsed = true;
    // Once a visual check has been made and a script exists, the images in question are taken for
    // a self-check screenshot and not for the designer's reference.
    const bool afterSelfCheck = run_.autoVisualCheckCount > 0 && !run_.lastScriptCode.isEmpty();
    const QString tool = QStringLiteral("vision_fallback");
    const QString label = QStringLiteral("多模态降级");
    if (charged) {
        // The gateway let the request through and the model answered it, so it was paid for.
        run_.promptTokens += result.promptTokens;
        run_.completionTokens += result.completionTokens;
        run_.costYuan += result.costYuan;
        run_.modelName = result.model;
        const QString model = result.model.isEmpty() ? QStringLiteral("当前云端模型") : result.model;
        beginLoopStep(
            tool, label,
            QStringLiteral("检测到云端（%1）未解析多模态图片数组，已自动切换纯文本重发").arg(model));
        finishLoopStep(int(run_.loopSteps.size()) - 1, true, result.elapsedMs,
                       QStringLiteral("云端（%1）剥离了图片数组，已自动保留原指令纯文本重试").arg(model),
                       QJsonObject{{QStringLiteral("model"), result.model}, {QStringLiteral("tool"), tool}});
        run_.plainHint = strippedImagesHint(afterSelfCheck, model);
        run_.progressText = QStringLiteral("云端暂未开启图片解析，已自动保留文字指令重试...");
    } else {
        beginLoopStep(tool, label, QStringLiteral("云端通道暂不支持图片数组载荷，已自动保留文字指令重发"));
        // The entry begun just above is the last in the list, hence size minus one. It is closed
        // as successful because the switch to text itself worked; the service's message is kept as
        // the reason.
        finishLoopStep(
            int(run_.loopSteps.size()) - 1, true, result.elapsedMs,
            QStringLiteral("已切换纯文本重发（需服务端为 /ai/chat 启用视觉模型）"),
            QJsonObject{{QStringLiteral("reason"), result.message}, {QStringLiteral("tool"), tool}});
        run_.plainHint = rejectedImagesHint(afterSelfCheck);
        run_.progressText = QStringLiteral("云端暂未解析参考图，正在保留文字指令自动重试...");
    }
    resendSameStep(runId);
}

// Resends the step in compact mode after an empty or a cut reply. The mode is passed to the client
// and also stops an ordinary step from carrying the UI API notes by default.
void AgentHarness::retryCompact(std::uint64_t runId, const LlmCompletionResult& result, bool truncated) {
    run_.plainCompactMode = true;
    if (truncated)
        ++run_.plainRetryCount;
    else
        ++run_.compactRetryCount;

    // The last request's images go again, smaller and at low detail, so the retry still sees them.
    const bool reattach = run_.plainRequestHasImages && !run_.plainRequestImages.isEmpty();
    if (reattach) {
        run_.pendingImages.clear();
        for (const VisionAttachment& image : std::as_const(run_.plainRequestImages)) {
            // When shrinking fails, the image goes again with its old data and just the lower
            // detail, so a picture is not lost by the retry.
            const AnnotatedPreview shrunk = composeAnnotatedPreview(image.dataUrl, 768, 78, false);
            VisionAttachment again = image;
            if (shrunk.ok && !shrunk.dataUrl.isEmpty()) again.dataUrl = shrunk.dataUrl;
            again.detail = QStringLiteral("low");
            run_.pendingImages.append(again);
        }
    }

    // A cut reply changes the hint and the progress text but adds no trace entry, so it doesn't
    // raise the step count that legacyStepMeta shows.
    if (truncated) {
        run_.plainHint = truncatedHint();
        run_.progressText = QStringLiteral("输出偏长触发截断（未扣费），正在切换精简模式自动重试...");
    } else {
        const QString tool = QStringLiteral("compact_retry");
        beginLoopStep(tool, QStringLiteral("精简自动重试"),
                      reattach
                          ? QStringLiteral("云端返回空内容（未扣费），已压缩参考图并切换精简模式自动重试")
                          : QStringLiteral("云端返回空内容（未扣费），已切换精简模式自动重试"));
        finishLoopStep(
            int(run_.loopSteps.size()) - 1, true, result.elapsedMs,
            reattach ? QStringLiteral("保留参考图（轻量档）自动重试") : QStringLiteral("精简上下文自动重试"),
            QJsonObject{{QStringLiteral("reason"), result.message}, {QStringLiteral("tool"), tool}});
        run_.plainHint = compactHint();
        run_.progressText =
            reattach ? QStringLiteral("云端返回空内容（未扣费），正在保留参考图以精简模式自动重试...")
                     : QStringLiteral("云端返回空内容（未扣费），正在切换精简模式自动重试...");
    }
    resendSameStep(runId);
}

// The decrement also matters at the limit: a failure in step 8 of 8 goes back to 7, passes the
// limit test and is sent as step 8 again. Without it the resend would end the run.
void AgentHarness::resendSameStep(std::uint64_t runId) {
    // A retry does not count as a step: the resent request shows the same step number.
    if (run_.step > 0) --run_.step;
    // Code connected to this signal may end the run or start another; stepLoop tests the run id
    // again before it sends anything.
    emit stateChanged();
    stepLoop(runId);
}

// The advice to retry with text alone is added just for an empty reply in a run that began with a
// pasted image, where the picture may be the cause.
void AgentHarness::endLegacyRunWithError(const LlmCompletionResult& result) {
    const QString hint =
        looksEmptyReply(result) && !run_.pastedImageDataUrl.isEmpty()
            ? QStringLiteral("\n（若当前云端识图通道波动，可点击下方「重试」或先「仅文字重试」）")
            : QString();
    endRunWithModelFailure(result.code, result.httpStatus, result.message, result.elapsedMs, hint);
}

} // namespace tesk::desktop
