// The second look after every successful streamed script: program checks of the selection and
// of the canvas texts, a light read-only capture when the task needs a picture or the texts,
// and the hosted model's review against the request. The findings go into the script's own
// tool result, so the model reads in one message whether its change matched and, if not, an
// order to correct it with undoPrevious.

#include "agent/AgentHarness.h"
#include "agent/AgentIntent.h"
#include "agent/AgentReplyClassifiers.h"
#include "agent/tools/ToolArgs.h"
#include "agent/vision/AnnotatedPreview.h"
#include "agent/vision/CaptureScripts.h"
#include "agent/vision/InspectScript.h"
#include "agent/vision/SelectionGeometry.h"
#include "agent/vision/TextVerification.h"
#include "cloud/LlmClient.h"
#include "platform/TextCut.h"

#include <QElapsedTimer>
#include <QPointer>

namespace tesk::desktop {

using namespace tools;

namespace {

// Gives the selection before and after the script the same keys and rounding, so the two can be
// compared directly.
QJsonObject selectionBoxJson(const SelectionSnapshot& s) {
    return QJsonObject{{QStringLiteral("count"), s.selectedCount},
                       {QStringLiteral("widthMm"), round2(s.widthMm)},
                       {QStringLiteral("heightMm"), round2(s.heightMm)}};
}

// These names have to match the ones passed to beginLoopStep in beginPostExecutionChecks, so that
// a step is finished under the tool name it was opened with.
QString toolOfCheck(bool needsVisual) {
    return needsVisual ? QStringLiteral("auto_visual_verify") : QStringLiteral("post_result_verify");
}

} // namespace

// First of up to four stages. This one decides what to check, handleVerificationCapture reads the
// canvas, verifyExecution compares the texts and may ask for a review, and handleExecutionReview
// settles the verdict. The result travels by value, gathers findings on the way and is submitted
// by the stage that ends the path; a callback for a run that is no longer current submits nothing.
void AgentHarness::beginPostExecutionChecks(const ScriptCallContext& ctx, const HostEvalOutcome& outcome,
                                            QJsonObject result) {
    VerificationContext v;
    v.script = ctx;
    v.outcome = outcome;
    v.after = selectionSnapshotFromSummary(outcome.summary);
    // An empty anomalyText means that no anomaly was found; the later stages test the text itself,
    // as there is no separate flag.
    geometryAnomalies(ctx.before, v.after, run_.prompt, &v.anomalyText);

    // The order sets the priority. The limit comes first, so even an anomaly gets no picture once
    // the count is 2; with 0 or 1 an anomaly forces one. Only after that do the pasted image, the
    // layout intent and the script's own request count.
    if (run_.autoVisualCheckCount > 1)
        v.needsVisual = false;
    else if (!v.anomalyText.isEmpty())
        v.needsVisual = true;
    else
        v.needsVisual = !run_.pastedImageDataUrl.isEmpty() || isLayoutIntent(run_.prompt) ||
                        (ctx.verifyVisual && !isNonVisualRequest(run_.prompt, false));
    // Independent of needsVisual, so the canvas texts can still be read when the picture limit is
    // used up.
    const bool textEdit = isTextEditIntent(run_.prompt, ctx.code);
    // verifyExecution tests the same limit again before it sends the review, so both places have
    // to change together.
    const bool reviewAllowed = llmClient_ && run_.executionReviewCount <= 1;

    // verifyExecution falls back on this entry when the capture gave no afterBounds, under the
    // same v.after.valid test, so the key must be in the result by then.
    if (v.after.valid) result.insert(QStringLiteral("selectionAfter"), selectionBoxJson(v.after));

    // This exit comes before a loop step is opened, so there is none to finish. A text edit alone
    // does not prevent it.
    if (!reviewAllowed && !v.needsVisual) {
        // Without a review or a picture the program's own geometry finding still reaches the
        // model: dropping it would let an exploded or distorted result pass unremarked.
        if (!v.anomalyText.isEmpty()) {
            // Set here because verifyExecution, which does the same on the longer path, is not
            // reached.
            run_.forceHighEffort = true;
            result.insert(QStringLiteral("visualAnomaly"), v.anomalyText);
        }
        submitStreamToolResult(ctx.runId, ctx.callId, result);
        return;
    }

    if (v.needsVisual) {
        const QString thought = v.anomalyText.isEmpty()
                                    ? QStringLiteral("截取执行后画布并比对原始要求，二次校验排版与结果")
                                    : QStringLiteral("检测到尺寸异常（%1），截图并比对原始要求核查")
                                          .arg(leftWholeCharacters(v.anomalyText, 32));
        beginLoopStep(QStringLiteral("auto_visual_verify"), QStringLiteral("视觉与结果校验"), thought);
        // Counted when the check starts, so a capture that fails uses up a place too. Checks
        // without a picture are not counted.
        ++run_.autoVisualCheckCount;
    } else {
        beginLoopStep(QStringLiteral("post_result_verify"), QStringLiteral("结果校验"),
                      QStringLiteral("无需截图，直接比对原始要求与实际执行结果进行二次校验"));
    }
    // The index of the step just opened, taken before another one can be appended. The later
    // stages use it to attach the preview and to finish this very step.
    v.stepIndex = int(run_.loopSteps.size()) - 1;

    // With neither a picture nor texts wanted, or no host to ask, the check goes on with empty
    // texts, no image and zero capture time.
    if (!(v.needsVisual || textEdit) || !hooks_.evalInHost) {
        verifyExecution(v, 0, result, {}, {}, VisionAttachment{{}, {}, QStringLiteral("auto")}, false);
        return;
    }

    QVariantMap params;
    params.insert(QStringLiteral("targetPx"), 768);
    // At least one of captureImage and collectTexts is true here, because the branch above has
    // taken the case where both are false.
    params.insert(QStringLiteral("captureImage"), v.needsVisual);
    params.insert(QStringLiteral("collectTexts"), textEdit);
    params.insert(QStringLiteral("preferFullCanvas"), scriptCreatesObjects(effectivePrompt(), ctx.code));
    params.insert(QStringLiteral("__teskReadOnly"), true);
    const QString txName = v.needsVisual ? QStringLiteral("Agent 轻量视觉与文本自检")
                                         : QStringLiteral("Agent 读取执行后画布文本");
    // The answer may come after the harness is destroyed or another run has begun. QPointer turns
    // null in the first case and isCurrentRun stops the second. The callback holds its own copies
    // of v and result, since the locals here are gone by then.
    QPointer<AgentHarness> self(this);
    hooks_.evalInHost(resultCaptureScript(), params, txName, 5000, false,
                      [self, v, result](const HostEvalOutcome& capture) mutable {
                          if (!self || !self->isCurrentRun(v.script.runId)) return;
                          self->handleVerificationCapture(v, result, capture);
                      });
}

// Adds what the capture read to the result and then goes on to verifyExecution in every case. A
// failed capture leaves the texts and rows empty, so the check continues with less evidence
// instead of ending.
void AgentHarness::handleVerificationCapture(const VerificationContext& v, QJsonObject result,
                                             const HostEvalOutcome& capture) {
    // Done before the success test: a capture that failed but still carries a summary updates the
    // document summary as well.
    if (hooks_.setDocSummary && !capture.summary.isEmpty()) hooks_.setDocSummary(capture.summary);
    QStringList texts;
    QJsonArray rows;
    if (outcomeSucceeded(capture)) {
        const QVariantMap value = capture.value.toMap();
        const QVariantMap bounds = value.value(QStringLiteral("bounds")).toMap();
        // Inserted only when filled, because verifyExecution goes by the presence of afterBounds
        // and afterTextSummary.
        if (!bounds.isEmpty())
            result.insert(QStringLiteral("afterBounds"), QJsonObject::fromVariantMap(bounds));
        const QVariantMap textSummary = value.value(QStringLiteral("textSummary")).toMap();
        if (!textSummary.isEmpty())
            result.insert(QStringLiteral("afterTextSummary"), QJsonObject::fromVariantMap(textSummary));
        for (const QVariant& t : value.value(QStringLiteral("actualTexts")).toList()) {
            const QString s = t.toString().trimmed();
            if (!s.isEmpty()) texts.append(s);
        }
        rows = QJsonArray::fromVariantList(value.value(QStringLiteral("actualTextRows")).toList());
        if (!rows.isEmpty()) result.insert(QStringLiteral("actualTextRows"), rows);
    }

    VisionAttachment attachment{{}, {}, QStringLiteral("auto")};
    bool hasImage = false;
    if (v.needsVisual) {
        const QString dataUrl = capture.value.toMap().value(QStringLiteral("dataUrl")).toString();
        const AnnotatedPreview pic = composeAnnotatedPreview(dataUrl, 768, 78, true);
        // If no preview can be composed, hasImage stays false and the check goes on without a
        // picture. The thumbnail is for the loop step, while dataUrl is what the models are sent.
        if (pic.ok) {
            if (!pic.thumbnailDataUrl.isEmpty()) setLoopStepPreview(v.stepIndex, pic.thumbnailDataUrl);
            attachment = VisionAttachment{
                pic.dataUrl,
                QStringLiteral("自动视觉自检轻量截图（%1×%2px · 浅灰底）：请核查排版与对齐，若有异常请带 "
                               "undoPrevious:true 修正。")
                    .arg(pic.width)
                    .arg(pic.height),
                QStringLiteral("low")};
            hasImage = true;
        }
    }
    verifyExecution(v, capture.elapsedMs, result, texts, rows, attachment, hasImage);
}

// Runs the program's text comparison first, so its findings are in the result whether or not a
// review follows. It then either finishes the step on those findings alone or starts the
// asynchronous review.
void AgentHarness::verifyExecution(const VerificationContext& v, double captureMs, QJsonObject result,
                                   const QStringList& actualTexts, const QJsonArray& actualRows,
                                   const VisionAttachment& attachment, bool hasImage) {
    // Kept apart from the warnings: there may be warnings without a mismatch, and only a mismatch
    // overrules a review that answered.
    bool mismatch = false;
    const QStringList warnings =
        verifyTextReplacement(effectivePrompt(), v.script.params, actualTexts, v.outcome.value, &mismatch);
    if (!warnings.isEmpty()) result.insert(QStringLiteral("programDiffWarnings"), stringsToJson(warnings));
    if (!v.anomalyText.isEmpty()) {
        run_.forceHighEffort = true;
        result.insert(QStringLiteral("visualAnomaly"), v.anomalyText);
    }
    // These go back with the tool result. reviewImages below is a separate list, because the
    // review may have to do without the picture while the tool result still carries it.
    const QList<VisionAttachment> images =
        (v.needsVisual && hasImage) ? QList<VisionAttachment>{attachment} : QList<VisionAttachment>{};

    // Needed although the first stage tested the limit: a check that wants a picture gets here
    // even when no review is allowed. Warnings without a mismatch stay in the result but do not
    // fail the step.
    if (!llmClient_ || run_.executionReviewCount > 1) {
        const QString summary =
            v.anomalyText.isEmpty()
                ? QStringLiteral("已完成执行后核查")
                : QStringLiteral("发现异常：%1").arg(leftWholeCharacters(v.anomalyText, 48));
        const bool ok = v.anomalyText.isEmpty() && !mismatch;
        finishLoopStep(v.stepIndex, ok, captureMs, summary,
                       QJsonObject{{QStringLiteral("tool"), toolOfCheck(v.needsVisual)}});
        submitStreamToolResult(v.script.runId, v.script.callId, result, images);
        return;
    }

    // Counted before the request goes out, so a review that fails also uses up one of the
    // permitted ones.
    ++run_.executionReviewCount;
    QJsonObject exec;
    exec.insert(QStringLiteral("executionTitle"), v.script.title);
    exec.insert(QStringLiteral("scriptParams"), QJsonObject::fromVariantMap(v.script.params));
    exec.insert(QStringLiteral("scriptLogs"), logsPreview(v.outcome.logs, 2400));
    exec.insert(QStringLiteral("scriptResult"), jsonPreview(valueToJson(v.outcome.value), 2400));
    // Only one form of the texts is sent; the rows are preferred and the plain list stands in when
    // there are none.
    if (!actualRows.isEmpty())
        exec.insert(QStringLiteral("actualTextRows"), actualRows);
    else if (!actualTexts.isEmpty())
        exec.insert(QStringLiteral("actualCanvasTexts"), stringsToJson(actualTexts));
    if (v.script.before.valid) exec.insert(QStringLiteral("beforeBounds"), selectionBoxJson(v.script.before));
    // Bounds read by the capture win over the selection box taken from the script's own outcome.
    if (result.contains(QStringLiteral("afterBounds")))
        exec.insert(QStringLiteral("afterBounds"), result.value(QStringLiteral("afterBounds")));
    else if (v.after.valid)
        exec.insert(QStringLiteral("afterBounds"), result.value(QStringLiteral("selectionAfter")));
    if (result.contains(QStringLiteral("afterTextSummary")))
        exec.insert(QStringLiteral("afterTextSummary"), result.value(QStringLiteral("afterTextSummary")));
    if (!v.anomalyText.isEmpty()) exec.insert(QStringLiteral("layoutAnomaly"), v.anomalyText);
    if (!warnings.isEmpty()) exec.insert(QStringLiteral("programDiffWarnings"), stringsToJson(warnings));

    QList<VisionAttachment> reviewImages;
    if (v.needsVisual && hasImage && !run_.plainVisionFallbackUsed) reviewImages.append(attachment);

    // Held by a shared pointer so that it outlives this function. The step's time is the sum of
    // both parts: a capture of 400 ms and a review of 1800 ms give 2200 ms.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    QPointer<AgentHarness> self(this);
    llmClient_->requestExecutionReview(
        effectivePrompt(), exec,
        [self, v, captureMs, result, warnings, mismatch, images,
         timer](const LlmCompletionResult& reply) mutable {
            if (!self || !self->isCurrentRun(v.script.runId)) return;
            self->handleExecutionReview(v, captureMs + double(timer->elapsed()), result, warnings, mismatch,
                                        images, reply);
        },
        reviewImages);
}

// Last stage, with three endings: the review answered, it failed but the program found something,
// or it failed and there is nothing to report. All of them finish the step and meet at the single
// submit at the end.
void AgentHarness::handleExecutionReview(const VerificationContext& v, double elapsedMs, QJsonObject result,
                                         const QStringList& warnings, bool mismatch,
                                         const QList<VisionAttachment>& images,
                                         const LlmCompletionResult& reply) {
    if (reply.ok) {
        run_.costYuan += reply.costYuan;
        run_.promptTokens += reply.promptTokens;
        run_.completionTokens += reply.completionTokens;
        run_.cacheHitTokens += reply.cacheHitTokens;

        bool passed = reviewVerdictPassed(reply.json);
        QStringList issues;
        // Entries that are not strings, or are blank, are dropped so that they leave no gaps in
        // the joined text.
        for (const QJsonValue& i : reply.json.value(QStringLiteral("issues")).toArray()) {
            const QString s = i.isString() ? i.toString().trimmed() : QString();
            if (!s.isEmpty()) issues.append(s);
        }
        const QString fix = reply.json.value(QStringLiteral("fixInstruction")).toString().trimmed();
        const QString verified = reply.json.value(QStringLiteral("verifiedSummary")).toString().trimmed();
        // The program checks can only lower the verdict. If the review passes a result that has an
        // anomaly text, passed becomes false and the text joins the issues; a failed review is
        // never turned into a pass.
        if (mismatch) {
            // The comparison is by exact text, so a finding the review worded differently is
            // listed beside the program's own.
            for (const QString& w : warnings)
                if (!issues.contains(w)) issues.append(w);
            passed = false;
        }
        if (!v.anomalyText.isEmpty()) {
            passed = false;
            if (!issues.contains(v.anomalyText)) issues.append(v.anomalyText);
        }
        result.insert(QStringLiteral("postVerification"),
                      QJsonObject{{QStringLiteral("passed"), passed},
                                  {QStringLiteral("issues"), stringsToJson(issues)},
                                  {QStringLiteral("fixInstruction"), fix},
                                  {QStringLiteral("verifiedSummary"), verified}});
        QString summary;
        if (passed) {
            summary = QStringLiteral("二次校验通过（与原始要求一致）");
        } else {
            const QString joined = issues.join(QStringLiteral("；"));
            // Added only on failure, whereas postVerification is written for both verdicts.
            // Passing both values to one arg call fills the places in a single pass, so a literal
            // %2 inside an issue is not taken for the second placeholder.
            result.insert(
                QStringLiteral("verificationAlert"),
                QStringLiteral("二次校验未通过！发现偏差：%1。请立即再次调用 execute_script 且务必设置 "
                               "undoPrevious: true 撤回并修正，切勿直接汇报完成！%2")
                    .arg(joined, fix.isEmpty() ? QString() : QStringLiteral("修正指示：") + fix));
            summary = QStringLiteral("发现偏差：%1").arg(leftWholeCharacters(joined, 56));
        }
        finishLoopStep(v.stepIndex, passed, elapsedMs, summary,
                       QJsonObject{{QStringLiteral("tool"), toolOfCheck(v.needsVisual)},
                                   {QStringLiteral("passed"), passed},
                                   {QStringLiteral("issues"), stringsToJson(issues)}});
    } else if (!warnings.isEmpty() || !v.anomalyText.isEmpty()) {
        // Without a verdict any warning is enough to fail the step, even when mismatch is false;
        // with an answered review it would not be.
        QStringList list = warnings;
        if (!v.anomalyText.isEmpty()) list.append(v.anomalyText);
        const QString joined = list.join(QStringLiteral("；"));
        result.insert(
            QStringLiteral("verificationAlert"),
            QStringLiteral(
                "程序级自检发现偏差：%1。请立即再次调用 execute_script 且设置 undoPrevious: true 修正！")
                .arg(joined));
        finishLoopStep(v.stepIndex, false, elapsedMs,
                       QStringLiteral("发现偏差：%1").arg(leftWholeCharacters(joined, 56)),
                       QJsonObject{{QStringLiteral("tool"), QStringLiteral("post_result_verify")},
                                   {QStringLiteral("passed"), false}});
    } else {
        // The step ends as successful, and skipped records that no verdict stands behind it.
        finishLoopStep(v.stepIndex, true, elapsedMs, QStringLiteral("二次校验暂不可用，已保留执行结果"),
                       QJsonObject{{QStringLiteral("tool"), QStringLiteral("post_result_verify")},
                                   {QStringLiteral("skipped"), true}});
    }
    // Uses the script's own call id, so the findings arrive as the answer to that script call.
    submitStreamToolResult(v.script.runId, v.script.callId, result, images);
}

} // namespace tesk::desktop
