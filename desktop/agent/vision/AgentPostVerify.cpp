// The plain path's check of a terminal script that ran: the canvas read back when a picture or
// its texts are needed, the program's own findings (geometry, broken text, ragged columns, the
// new wording missing), then the model's independent second check. Its verdict finishes the
// run, or sends the model back once with a mandatory fix order.

#include "agent/AgentHarness.h"
#include "agent/AgentIntent.h"
#include "agent/AgentReplyClassifiers.h"
#include "agent/AgentStepContext.h"
#include "agent/vision/AnnotatedPreview.h"
#include "agent/vision/CaptureScripts.h"
#include "agent/vision/InspectScript.h"
#include "agent/vision/TextVerification.h"
#include "cloud/LlmClient.h"
#include "platform/TextCut.h"

#include <QJsonDocument>

#include <cmath>
#include <utility>

namespace tesk::desktop {

namespace {

// Keeps two decimals, with halves rounded away from zero: 12.3456 becomes 1234.56, then 1235, then
// 12.35.
double round2(double v) {
    return std::round(v * 100) / 100;
}

// The compact size form for the reviewer. The after side uses it only when the canvas capture gave
// no bounds of its own.
QJsonObject sizeOf(const AgentHarness::SelectionSnapshot& s) {
    return {{QStringLiteral("count"), s.selectedCount},
            {QStringLiteral("widthMm"), round2(s.widthMm)},
            {QStringLiteral("heightMm"), round2(s.heightMm)}};
}

// Adds the separator only between two findings. An empty string must keep meaning "no finding",
// because the later stages test it to decide whether the run may pass.
void appendFinding(QString& findings, const QString& finding) {
    findings = findings.isEmpty() ? finding : findings + QStringLiteral("；") + finding;
}

} // namespace

// Entry to the check: opens a loop step, captures the canvas if needed and hands over to
// reviewExecution. Everything the later stages need is copied into ctx, because the host and the
// model may reply after these reference arguments have ended.
void AgentHarness::runPostExecutionVerify(std::uint64_t runId, const SelectionSnapshot& before,
                                          const QString& anomalyText, const QString& title,
                                          const QString& resultText, const QString& changeSummary,
                                          const QString& code, const QVariantMap& params,
                                          const QVariantList& paramsSchema, bool undoPrevious,
                                          bool promptParamsOnClick, bool visual, bool textEdit,
                                          const HostEvalOutcome& outcome, int repairCount) {
    if (!isCurrentRun(runId)) return;
    PostVerifyContext ctx;
    ctx.runId = runId;
    ctx.tool = visual ? QStringLiteral("auto_visual_verify") : QStringLiteral("post_result_verify");
    ctx.before = before;
    ctx.title = title;
    ctx.resultText = resultText;
    ctx.changeSummary = changeSummary;
    ctx.code = code;
    ctx.params = params;
    ctx.paramsSchema = paramsSchema;
    ctx.undoPrevious = undoPrevious;
    ctx.promptParamsOnClick = promptParamsOnClick;
    ctx.visual = visual;
    ctx.outcome = outcome;
    ctx.repairCount = repairCount;

    QString thought;
    if (!visual)
        thought = QStringLiteral("无需截图，直接用原始要求与实际执行结果进行二次校验");
    else if (anomalyText.isEmpty())
        thought = QStringLiteral("截取执行后画布并比对原始要求，二次校验排版与结果");
    else
        thought = QStringLiteral("检测到尺寸异常（%1），截图并比对原始要求二次校验")
                      .arg(leftWholeCharacters(anomalyText, 34));
    beginLoopStep(ctx.tool, visual ? QStringLiteral("视觉与结果校验") : QStringLiteral("结果校验"), thought);
    // Taken straight after beginLoopStep, so it names the step just opened. The later stages use
    // it to attach the thumbnail and to close that same step.
    ctx.stepIndex = static_cast<int>(run_.loopSteps.size()) - 1;
    run_.progressText = visual ? QStringLiteral("正在截图并比对原始要求进行二次校验...")
                               : QStringLiteral("正在比对原始要求与执行结果进行二次校验...");
    emit stateChanged();

    // With neither a picture nor texts to read, or no way to call the host, the capture is
    // skipped. The state afterwards then comes from the script's own summary, and the only finding
    // is the anomaly passed in.
    if ((!visual && !textEdit) || !hooks_.evalInHost) {
        PostVerifyFindings found;
        found.after = selectionSnapshotFromSummary(outcome.summary);
        found.findings = anomalyText;
        found.shot.detail = QStringLiteral("auto");
        reviewExecution(ctx, std::move(found));
        return;
    }
    // Picture and texts are requested separately, so a text edit without a visual check reads the
    // wording and takes no screenshot.
    const QVariantMap captureParams{
        {QStringLiteral("targetPx"), 768},
        {QStringLiteral("captureImage"), visual},
        {QStringLiteral("collectTexts"), textEdit},
        // A script that creates objects is judged over the whole content, not the selection.
        {QStringLiteral("preferFullCanvas"), scriptCreatesObjects(effectivePrompt(), code)},
        {QStringLiteral("__teskReadOnly"), true}};
    // The undo argument is false even when ctx.undoPrevious is true: the capture has to measure
    // the change, not revert it. The callback holds its own copy of ctx.
    hooks_.evalInHost(resultCaptureScript(), captureParams,
                      visual ? QStringLiteral("Agent 视觉与结果核查")
                             : QStringLiteral("Agent 读取执行后画布文本"),
                      5000, false, [this, ctx, anomalyText](const HostEvalOutcome& capture) {
                          onPostVerifyCapture(ctx, anomalyText, capture);
                      });
}

// Turns the capture into findings for the review. A failed capture does not stop the check:
// bounds, texts and picture stay unfilled, and the review goes on with the earlier anomaly text
// alone.
void AgentHarness::onPostVerifyCapture(const PostVerifyContext& ctx, const QString& anomalyText,
                                       const HostEvalOutcome& capture) {
    if (!isCurrentRun(ctx.runId)) return;
    if (hooks_.setDocSummary && !capture.summary.isEmpty()) hooks_.setDocSummary(capture.summary);
    PostVerifyFindings found;
    found.findings = anomalyText;
    found.shot.detail = QStringLiteral("auto");
    if (capture.replied && capture.ok) {
        const QVariantMap r = capture.value.toMap();
        found.bounds = r.value(QStringLiteral("bounds")).toMap();
        // The `after` snapshot is filled only for a real selection. Bounds without one are still
        // kept in found.bounds and reach the reviewer as afterBounds, but take no part in the
        // geometry comparison.
        if (r.value(QStringLiteral("hasSelection")).toBool() && !found.bounds.isEmpty()) {
            const auto num = [&found](const char* key) {
                return found.bounds.value(QLatin1String(key)).toDouble();
            };
            found.after.valid = true;
            found.after.selectedCount = found.bounds.value(QStringLiteral("count")).toInt();
            found.after.leftMm = num("leftMm");
            found.after.topMm = num("topMm");
            found.after.rightMm = num("rightMm");
            found.after.bottomMm = num("bottomMm");
            found.after.widthMm = num("widthMm");
            found.after.heightMm = num("heightMm");
            // If the canvas shows no anomaly, the earlier anomaly text stays in place; a clean
            // measurement does not clear it.
            QString message;
            // A finding measured on the canvas replaces the one from the script's own summary.
            if (geometryAnomalies(ctx.before, found.after, run_.prompt, &message)) found.findings = message;
        }

        // The text findings come after the geometry check because that check may overwrite
        // found.findings, while these append to it. In the other order they could be lost.
        found.textSummary = r.value(QStringLiteral("textSummary")).toMap();
        if (!found.textSummary.isEmpty()) {
            const QVariantMap& ts = found.textSummary;
            const bool fragmented = ts.value(QStringLiteral("isFragmented")).toBool();
            const int rows = ts.value(QStringLiteral("estimatedRows")).toInt();
            const int total = ts.value(QStringLiteral("totalCount")).toInt();
            const int misaligned = ts.value(QStringLiteral("misalignedColCount")).toInt();
            const double jitter = ts.value(QStringLiteral("maxColJitterMm")).toDouble();
            // Catches text broken into a tall stack where the original was low. All conditions
            // must hold and both limits are strict: 28 rows from a selection 34 mm high count, but
            // 27 rows, or a height of 35 mm, do not.
            if (rows > 27 && fragmented && ctx.before.valid && ctx.before.heightMm < 35.0)
                appendFinding(found.findings, QStringLiteral("执行后仍存在 %1 个散碎单字/片段且被排成 %2 行")
                                                  .arg(ts.value(QStringLiteral("nonEmptyCount")).toInt())
                                                  .arg(rows));
            // Column edges matter only if the request was about text layout or the texts were
            // already fragmented. A deviation of exactly 0.12 mm is still accepted.
            if ((isTextLayoutIntent(run_.prompt) || run_.textsFragmented) && misaligned > 0 && jitter > 0.12)
                appendFinding(found.findings,
                              QStringLiteral("仍有 %1 个内部子列左边缘参差不齐（最大偏差 %2 mm）")
                                  .arg(misaligned)
                                  .arg(QString::number(jitter, 'f', 2)));
            // Reports text that was to be regrouped but is still in nearly as many pieces. The
            // cast drops the fraction: 30 texts give 25.5, hence 25, so a total of 25 is reported
            // and 24 is not. Runs with 11 or fewer editable texts are left out.
            if (isLayoutIntent(run_.prompt) && run_.textsFragmented && fragmented &&
                run_.editableTextCount > 11 && static_cast<int>(run_.editableTextCount * 0.85) <= total)
                appendFinding(
                    found.findings,
                    QStringLiteral("文本仍处于 %1 个逐字打散状态未重组为干净可编辑文本").arg(total));
        }

        // Blank entries are dropped, so an empty list means no wording was read. The rows below
        // are taken over as the host returned them.
        for (const QVariant& t : r.value(QStringLiteral("actualTexts")).toList()) {
            const QString text = t.toString().trimmed();
            if (!text.isEmpty()) found.actualTexts << text;
        }
        found.actualTextRows =
            QJsonArray::fromVariantList(r.value(QStringLiteral("actualTextRows")).toList());

        if (ctx.visual) {
            const AnnotatedPreview shot =
                composeAnnotatedPreview(r.value(QStringLiteral("dataUrl")).toString(), 768, 78, true);
            // If no preview can be composed, hasImage stays as it was and the review goes ahead
            // without a picture; this is not counted as a finding.
            if (shot.ok) {
                if (ctx.stepIndex >= 0 && ctx.stepIndex < run_.loopSteps.size() &&
                    !shot.thumbnailDataUrl.isEmpty()) {
                    // toMap returns a copy, so the changed step has to be written back into the
                    // list for the thumbnail to show.
                    QVariantMap step = run_.loopSteps.at(ctx.stepIndex).toMap();
                    step.insert(QStringLiteral("previewImage"), shot.thumbnailDataUrl);
                    run_.loopSteps[ctx.stepIndex] = step;
                }
                // When the reply does not say whether the picture covers only the selection,
                // hasSelection stands in for it. The result affects only the wording of the label.
                const bool selectedOnly =
                    r.value(QStringLiteral("selectedOnly"), r.value(QStringLiteral("hasSelection"))).toBool();
                // A missing or non-numeric value is shown as 72. It goes into the label and does
                // not alter the picture.
                bool dpiOk = false;
                int dpi = r.value(QStringLiteral("dpi")).toInt(&dpiOk);
                if (!dpiOk) dpi = 72;
                found.shot.dataUrl = shot.dataUrl;
                found.shot.label =
                    QStringLiteral("自动视觉校验截图（%1 · %2×%3px · %4 DPI · 浅灰底 #E2E8F0）")
                        .arg(selectedOnly ? QStringLiteral("执行后选中区域")
                                          : QStringLiteral("执行后当前画布内容"))
                        .arg(shot.width)
                        .arg(shot.height)
                        .arg(dpi);
                found.shot.detail = QStringLiteral("low");
                // Set once the attachment is filled. Both the review request and the fix turn test
                // this flag before using found.shot.
                found.hasImage = true;
            }
        }
    }
    // Kept apart from the review time and added to it later, so the closed step shows the duration
    // of both.
    found.captureMs = capture.elapsedMs;
    reviewExecution(ctx, std::move(found));
}

// Gathers the evidence and gets a verdict, from the model if there is a client, otherwise from the
// program's checks alone. `found` is taken by value because it is moved into the reply callback.
void AgentHarness::reviewExecution(const PostVerifyContext& ctx, PostVerifyFindings found) {
    if (!isCurrentRun(ctx.runId)) return;
    found.prompt = effectivePrompt();
    // `mismatch`, not the mere presence of warnings, is what fails the run. Warnings without it
    // still go to the model as programDiffWarnings, for it to weigh.
    bool mismatch = false;
    const QStringList warnings =
        verifyTextReplacement(found.prompt, ctx.params, found.actualTexts, ctx.outcome.value, &mismatch);

    QJsonObject input{
        {QStringLiteral("executionTitle"), ctx.title},
        {QStringLiteral("scriptParams"), QJsonObject::fromVariantMap(ctx.params)},
        {QStringLiteral("scriptLogs"), logsPreview(ctx.outcome.logs, 2400)},
        {QStringLiteral("scriptResult"), jsonPreview(QJsonValue::fromVariant(ctx.outcome.value), 2400)}};
    // Only one form of the wording is sent. Rows win when present, and the flat list fills in
    // otherwise.
    if (!found.actualTextRows.isEmpty())
        input.insert(QStringLiteral("actualTextRows"), found.actualTextRows);
    else if (!found.actualTexts.isEmpty())
        input.insert(QStringLiteral("actualCanvasTexts"), QJsonArray::fromStringList(found.actualTexts));
    if (ctx.before.valid) input.insert(QStringLiteral("beforeBounds"), sizeOf(ctx.before));
    // Bounds read from the canvas come first. The fallback carries only count, width and height
    // from the snapshot.
    if (!found.bounds.isEmpty())
        input.insert(QStringLiteral("afterBounds"), QJsonObject::fromVariantMap(found.bounds));
    else if (found.after.valid)
        input.insert(QStringLiteral("afterBounds"), sizeOf(found.after));
    if (!found.textSummary.isEmpty())
        input.insert(QStringLiteral("afterTextSummary"), QJsonObject::fromVariantMap(found.textSummary));
    if (!found.findings.isEmpty()) input.insert(QStringLiteral("layoutAnomaly"), found.findings);
    if (!warnings.isEmpty())
        input.insert(QStringLiteral("programDiffWarnings"), QJsonArray::fromStringList(warnings));

    // A picture needs a visual check, a composed preview and a run that has not fallen back from
    // vision. Otherwise the list stays empty and the model judges from the JSON input.
    QList<VisionAttachment> attachments;
    if (ctx.visual && found.hasImage && !run_.plainVisionFallbackUsed) attachments << found.shot;

    // Without a model, the run passes only if there is neither a text mismatch nor a finding.
    // Otherwise the warnings and findings become the problems in the fix order, with no separate
    // instruction.
    if (!llmClient_) {
        if (!mismatch && found.findings.isEmpty()) {
            finishLoopStep(ctx.stepIndex, true, found.captureMs, QStringLiteral("已完成本地核查"),
                           {{QStringLiteral("tool"), ctx.tool}});
            finishRunWithResult(ctx.title, ctx.resultText, ctx.changeSummary, ctx.code, ctx.params,
                                ctx.paramsSchema, ctx.undoPrevious, ctx.promptParamsOnClick,
                                ctx.outcome.elapsedMs, ctx.repairCount);
            return;
        }
        QStringList problems = warnings;
        if (!found.findings.isEmpty()) problems << found.findings;
        buildFixInstruction(ctx, found, found.captureMs, problems, QString());
        return;
    }
    // A copy is needed because `found` is moved into the callback within the same call. Passing
    // found.prompt directly could hand over a string that has already been moved from.
    const QString prompt = found.prompt;
    llmClient_->requestExecutionReview(
        prompt, input,
        [this, ctx, found = std::move(found), warnings, mismatch](const LlmCompletionResult& result) {
            onExecutionVerdict(ctx, found, warnings, mismatch, result);
        },
        attachments);
}

// Combines the model's verdict with the program's checks. The run passes only if the model passes
// it and there is neither a mismatch nor a finding, so the model can't overrule a problem the
// program measured.
void AgentHarness::onExecutionVerdict(const PostVerifyContext& ctx, const PostVerifyFindings& found,
                                      const QStringList& warnings, bool mismatch,
                                      const LlmCompletionResult& result) {
    if (!isCurrentRun(ctx.runId)) return;
    const double elapsed = result.elapsedMs + found.captureMs;
    if (!result.ok) {
        // Without the second check the result stands, unless the program itself found problems.
        if (!mismatch && found.findings.isEmpty()) {
            finishLoopStep(ctx.stepIndex, true, elapsed, QStringLiteral("二次校验暂不可用，已保留执行结果"),
                           {{QStringLiteral("tool"), ctx.tool},
                            {QStringLiteral("skipped"), true},
                            {QStringLiteral("error"), result.message}});
            finishRunWithResult(ctx.title, ctx.resultText, ctx.changeSummary, ctx.code, ctx.params,
                                ctx.paramsSchema, ctx.undoPrevious, ctx.promptParamsOnClick,
                                ctx.outcome.elapsedMs, ctx.repairCount);
            return;
        }
        QStringList problems = warnings;
        if (!found.findings.isEmpty()) problems << found.findings;
        buildFixInstruction(ctx, found, elapsed, problems, QString());
        return;
    }

    // Usage is added only for a successful reply; the failure branch above returns first.
    run_.promptTokens += result.promptTokens;
    run_.completionTokens += result.completionTokens;
    run_.cacheHitTokens += result.cacheHitTokens;
    run_.costYuan += result.costYuan;

    const QJsonObject& verdict = result.json;
    bool passed = reviewVerdictPassed(verdict);
    QStringList problems;
    for (const QJsonValue& issue : verdict.value(QStringLiteral("issues")).toArray()) {
        // Going through QVariant also keeps an issue given as a number, which QJsonValue::toString
        // would turn into an empty string. Objects and blank strings come out empty and are
        // skipped.
        const QString text = issue.toVariant().toString().trimmed();
        if (!text.isEmpty()) problems << text;
    }
    // The warnings join the problems only on a mismatch. The model was given them too and may
    // repeat one, so identical text is not listed twice.
    if (mismatch) {
        for (const QString& w : warnings)
            if (!problems.contains(w)) problems << w;
        passed = false;
    }
    if (!found.findings.isEmpty()) {
        if (!problems.contains(found.findings)) problems << found.findings;
        passed = false;
    }
    const QString fix = verdict.value(QStringLiteral("fixInstruction")).toVariant().toString().trimmed();
    const QString summary = verdict.value(QStringLiteral("verifiedSummary")).toVariant().toString().trimmed();
    if (!passed) {
        // A failed verdict may name no issue. The fix text or a general sentence then fills the
        // list, so that the step note and the fix order still state a reason.
        if (problems.isEmpty())
            problems << (fix.isEmpty() ? QStringLiteral("执行结果与原始要求存在偏差") : fix);
        buildFixInstruction(ctx, found, elapsed, problems, fix);
        return;
    }
    finishLoopStep(ctx.stepIndex, true, elapsed, QStringLiteral("二次校验通过（与原始要求一致）"),
                   {{QStringLiteral("tool"), ctx.tool},
                    {QStringLiteral("passed"), true},
                    {QStringLiteral("verifiedSummary"), summary}});
    // The model's verified summary replaces the script's result text, which is kept only when that
    // summary is blank.
    finishRunWithResult(ctx.title, summary.isEmpty() ? ctx.resultText : summary, ctx.changeSummary, ctx.code,
                        ctx.params, ctx.paramsSchema, ctx.undoPrevious, ctx.promptParamsOnClick,
                        ctx.outcome.elapsedMs, ctx.repairCount);
}

// Closes the step as failed, then either starts another model turn with a fix order or ends the
// run with a warning. Each caller returns right after it, since the run may already have moved on
// or finished.
void AgentHarness::buildFixInstruction(const PostVerifyContext& ctx, const PostVerifyFindings& found,
                                       double elapsedMs, const QStringList& problems,
                                       const QString& fixInstruction) {
    const QString joined = problems.join(QStringLiteral("；"));
    finishLoopStep(ctx.stepIndex, false, elapsedMs,
                   QStringLiteral("发现偏差：%1").arg(leftWholeCharacters(joined, 56)),
                   {{QStringLiteral("tool"), ctx.tool},
                    {QStringLiteral("passed"), false},
                    {QStringLiteral("issues"), QJsonArray::fromStringList(problems)},
                    {QStringLiteral("fixInstruction"), fixInstruction}});

    // Both limits must allow another turn. With step 7 of 8 and a review count of 1 the model gets
    // the fix order; with a count of 2, or at step 8, the run ends below with the deviations added
    // to its result text. The count is only read here.
    if (run_.step < run_.maxSteps && run_.executionReviewCount <= 1) {
        // The leading line break belongs to the optional text, so the template shows no empty
        // heading when there are no rows. The JSON is shortened to keep a large canvas from
        // swelling the prompt.
        const QString rows =
            found.actualTextRows.isEmpty()
                ? QString()
                : QStringLiteral("\n当前画布实际文字行：%1")
                      .arg(leftWholeCharacters(
                          QString::fromUtf8(
                              QJsonDocument(found.actualTextRows).toJson(QJsonDocument::Compact)),
                          900));
        const QString fixBlock =
            fixInstruction.isEmpty() ? QString() : QStringLiteral("【修正指示】") + fixInstruction;
        // One pass over the template: a "%1" inside a filled value is left as it is.
        run_.plainHint =
            QStringLiteral("⚠️【二次结果校验未通过】刚执行的脚本「%1」与用户原始要求存在偏差：\n"
                           "【用户最开始的原始要求】%2\n"
                           "【发现的具体偏差】%3%4\n"
                           "%5\n"
                           "【强制修正要求】严禁直接汇报完成！请立即返回 `mode: \"script\"` 且务必设置 "
                           "`\"undoPrevious\": true`（先自动撤回刚才的画布改动再重新执行），逐字符核对并彻底"
                           "修正上述全部偏差！")
                .arg(ctx.title, found.prompt, joined, rows, fixBlock);
        // Queued before the step loop starts, so the picture is already pending when the next turn
        // is prepared. The condition is the same as for the review itself.
        if (ctx.visual && found.hasImage && !run_.plainVisionFallbackUsed)
            run_.pendingImages.append(found.shot);
        run_.progressText = QStringLiteral("二次校验发现偏差，AI 正在自动撤回并修正...");
        emit stateChanged();
        // Slots connected directly run inside the emit and may stop or replace the run. Without
        // this second check a new turn could start for a run that has ended.
        if (!isCurrentRun(ctx.runId)) return;
        // The fix turn goes through whichever endpoint the harness is set to use, with the hint
        // and picture stored above in run_.
        if (useLegacyEndpoint_)
            stepLoopLegacy(ctx.runId);
        else
            stepLoopStream(ctx.runId);
        return;
    }
    // No turn left to mend it: the change stays on the canvas, and the designer hears that it
    // failed the check rather than that the task is done.
    finishRunWithResult(ctx.title,
                        ctx.resultText + QStringLiteral("\n\n⚠️ 二次校验提示（请人工核对）：") + joined,
                        ctx.changeSummary, ctx.code, ctx.params, ctx.paramsSchema, ctx.undoPrevious,
                        ctx.promptParamsOnClick, ctx.outcome.elapsedMs, ctx.repairCount,
                        QStringLiteral("⚠️ %1 已执行，但二次校验未通过：请按对话中的偏差提示人工核对画布，"
                                       "必要时撤销后重试")
                            .arg(ctx.title));
}

} // namespace tesk::desktop
