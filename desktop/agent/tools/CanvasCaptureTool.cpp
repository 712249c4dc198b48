// capture_visual: a picture of the selection or the artboard for the model, on a light grey
// backdrop, with the visible objects numbered (Set-of-Mark) so that the model can point at a
// mark and a script can find the same object again. Pure text, data or attribute tasks whose
// texts were already inspected are declined, which saves the image tokens.

#include "agent/AgentHarness.h"
#include "agent/AgentIntent.h"
#include "agent/tools/ToolArgs.h"
#include "agent/vision/AnnotatedPreview.h"
#include "agent/vision/CaptureScripts.h"
#include "agent/vision/SelectionGeometry.h"

#include <QPointer>

namespace tesk::desktop {

using namespace tools;

namespace {

// The member defaults equal the streamed overview preset below. targetPx does double duty: it goes
// to the host script as a parameter and later caps the longer side when the preview is composed,
// so one change moves both. closeup does not touch the pixels; it only helps to choose the detail
// level of the attachment.
struct CaptureSettings {
    int targetPx = 768;
    int quality = 78;
    bool closeup = false;
};

// Only the word "closeup" selects the large preset on both paths; "high" is a synonym on the
// legacy path alone. With "high", a legacy call gets 1024 px at quality 85, while a streamed call
// falls through to 768 px at quality 78, as does any unknown word.
CaptureSettings captureSettings(const QString& detail, bool legacy) {
    const bool close = detail == QLatin1String("closeup") || (legacy && detail == QLatin1String("high"));
    if (close) return {1024, legacy ? 85 : 84, true};
    return {768, legacy ? 80 : 78, false};
}

// Whole kilobytes, rounded down by integer division, with a floor of 1 so that a tiny picture
// never reads as 0 KB: 0 and 2047 bytes give 1, 2048 gives 2, 5000 gives 4.
QString sizeKb(int bytes) {
    return QString::number(bytes < 2048 ? 1 : bytes / 1024);
}

} // namespace

void AgentHarness::toolCaptureVisual(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                     int stepIndex) {
    runCaptureVisualTool(runId, stepIndex, call.name, call.arguments, call.id, false);
}

// Both tool protocols meet here, and legacy decides how the run goes on. Each way out for a
// current run first closes the loop step, then either re-enters stepLoop (legacy) or answers the
// call id through submitStreamToolResult. A new early return has to do the same pair, or the model
// waits for an answer that does not come.
void AgentHarness::runCaptureVisualTool(std::uint64_t runId, int stepIndex, const QString& tool,
                                        const QJsonObject& args, const QString& callId, bool legacy) {
    // A request judged non-visual is still captured when the editable text count is exactly zero,
    // since the note below sends the model back to inspected texts and there would be none to work
    // from.
    if (isNonVisualRequest(run_.prompt, !run_.pastedImageDataUrl.isEmpty()) && run_.editableTextCount != 0) {
        const QString note =
            legacy ? QStringLiteral("当前任务为纯文本/数据/属性操作，无需截图；请直接依据 inspect_context "
                                    "返回的文字与精确坐标编写脚本执行。")
                   : QStringLiteral("当前任务为纯文本/数据/属性操作，无需截图；请直接依据 inspect_document "
                                    "返回的文本内容与坐标数据编写脚本执行。");
        finishLoopStep(stepIndex, true, 0.1, QStringLiteral("非视觉任务跳过截图"),
                       QJsonObject{{QStringLiteral("tool"), tool},
                                   {QStringLiteral("skipped"), true},
                                   {legacy ? QStringLiteral("note") : QStringLiteral("reason"), note}});
        // The legacy path has no call id to answer, so the note travels in run_.plainHint and has
        // to be stored before stepLoop continues the run.
        if (legacy) {
            run_.plainHint = note;
            stepLoop(runId);
        } else {
            submitStreamToolResult(runId, callId,
                                   QJsonObject{{QStringLiteral("ok"), true},
                                               {QStringLiteral("skipped"), true},
                                               {QStringLiteral("note"), note}});
        }
        return;
    }
    // When the model leaves selectedOnly out, the streamed tool captures the selection and the
    // legacy one the artboard.
    const bool selectedOnly = argBool(args, QStringLiteral("selectedOnly"), !legacy);
    const bool annotate = argBool(args, QStringLiteral("annotate"), true);
    const CaptureSettings cs =
        captureSettings(argWord(args, QStringLiteral("detail"), QStringLiteral("overview")), legacy);
    QVariantMap params{{QStringLiteral("selectedOnly"), selectedOnly},
                       {QStringLiteral("annotate"), annotate},
                       {QStringLiteral("targetPx"), cs.targetPx},
                       {QStringLiteral("__teskReadOnly"), true}};
    // The host answers through a callback, by which time the harness may be gone or another run
    // may have started. QPointer turns null when the object is destroyed, and the run id check
    // drops an answer that belongs to an earlier run, so neither touches the current state.
    QPointer<AgentHarness> self(this);
    hooks_.evalInHost(captureVisualScript(), params, QStringLiteral("Agent 截取画布视觉预览"), 5000, false,
                      [=](const HostEvalOutcome& outcome) {
                          if (!self || !self->isCurrentRun(runId)) return;
                          self->handleCaptureVisual(runId, stepIndex, tool, args, callId, legacy, annotate,
                                                    cs.targetPx, cs.quality, cs.closeup, outcome);
                      });
}

// Turns the host's answer into the picture and the tool result. The order matters: the host
// outcome is checked before its value is read, the marks and the crop box are known before the
// preview is composed, and the step is closed before the run moves on.
void AgentHarness::handleCaptureVisual(std::uint64_t runId, int stepIndex, const QString& tool,
                                       const QJsonObject& args, const QString& callId, bool legacy,
                                       bool annotate, int maxSide, int quality, bool closeup,
                                       const HostEvalOutcome& outcome) {
    if (hooks_.setDocSummary && !outcome.summary.isEmpty()) hooks_.setDocSummary(outcome.summary);
    // Common failure exit: it closes the step, counts the failure if asked, then resumes the run
    // in the way the path needs. It captures by reference, which holds because it is called only
    // inside this method; do not store it or hand it to a callback.
    const auto fail = [&](const QString& error, bool countFailure) {
        finishLoopStep(stepIndex, false, outcome.elapsedMs, error,
                       QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), error}});
        if (countFailure) ++run_.toolFailureCount;
        if (legacy)
            stepLoop(runId);
        else
            submitStreamToolResult(
                runId, callId, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
    };
    if (!outcomeSucceeded(outcome)) {
        fail(outcomeErrorText(outcome), true);
        return;
    }
    const QVariantMap v = outcome.value.toMap();
    const QString dataUrl = v.value(QStringLiteral("dataUrl")).toString();
    // 72 is used only when the host sent no dpi at all; a value that is present but not numeric
    // becomes 0 through toInt.
    const int dpi = v.contains(QStringLiteral("dpi")) ? v.value(QStringLiteral("dpi")).toInt() : 72;
    // The scope comes from the host's answer and not from the requested argument, so the labels
    // and the result describe what was captured. A missing key reads as the artboard.
    const bool usedSelection = v.value(QStringLiteral("selectedOnly")).toBool();
    const QList<AgentSceneItem> marks =
        annotate ? buildSetOfMarks(v.value(QStringLiteral("somMarks")).toList()) : QList<AgentSceneItem>{};
    const BoundsMm crop = boundsFromMap(v.value(QStringLiteral("cropBounds")).toMap());
    // Marks are placed by their millimetre bounds relative to the crop box, so without a valid
    // crop the picture is composed plain even if the host listed objects.
    const bool drawMarks = crop.valid && !marks.isEmpty();
    const AnnotatedPreview pic =
        drawMarks ? composeAnnotatedPreview(
                        dataUrl, maxSide, quality, true,
                        CaptureCropBox{true, crop.leftMm, crop.topMm, crop.rightMm, crop.bottomMm}, marks)
                  : composeAnnotatedPreview(dataUrl, maxSide, quality, true);
    // A picture that cannot be decoded adds to the failure count on the legacy path only, whereas
    // a failed host call above is counted on both.
    if (!pic.ok) {
        fail(legacy ? QStringLiteral("画布预览图解码/压缩失败（可能当前文档为空或无可视内容）")
                    : QStringLiteral("画布预览图解码失败"),
             legacy);
        return;
    }
    if (!pic.thumbnailDataUrl.isEmpty()) setLoopStepPreview(stepIndex, pic.thumbnailDataUrl);

    const QString scopeLabel =
        legacy ? (usedSelection ? QStringLiteral("选中对象") : QStringLiteral("当前画板"))
               : (usedSelection ? QStringLiteral("当前选区") : QStringLiteral("当前画板"));
    const int markCount = int(marks.size());
    const QString marksSuffix =
        drawMarks
            ? (legacy ? QStringLiteral(" · %1 处打标") : QStringLiteral(" · %1 处编号打标")).arg(markCount)
            : QString();
    // With 6 marks, a 768×512 picture and 123000 bytes, a streamed selection reads "当前选区 ·
    // 768×512px · 6 处编号打标 · 120 KB". Without drawn marks the suffix is empty and its separator
    // goes with it.
    const QString summary = QStringLiteral("%1 · %2×%3px%4 · %5 KB")
                                .arg(scopeLabel)
                                .arg(pic.width)
                                .arg(pic.height)
                                .arg(marksSuffix, sizeKb(pic.bytes));

    QJsonObject result;
    if (legacy) {
        result.insert(QStringLiteral("tool"), tool);
        result.insert(QStringLiteral("args"), args);
        result.insert(QStringLiteral("captured"), true);
        result.insert(QStringLiteral("dpi"), dpi);
        result.insert(QStringLiteral("backdrop"), QStringLiteral("#E2E8F0"));
    } else {
        result.insert(QStringLiteral("ok"), true);
    }
    result.insert(QStringLiteral("scope"),
                  usedSelection ? QStringLiteral("selection") : QStringLiteral("artboard"));
    result.insert(QStringLiteral("widthMm"), v.value(QStringLiteral("widthMm")).toDouble());
    result.insert(QStringLiteral("heightMm"), v.value(QStringLiteral("heightMm")).toDouble());
    result.insert(QStringLiteral("pixelWidth"), pic.width);
    result.insert(QStringLiteral("pixelHeight"), pic.height);
    result.insert(QStringLiteral("annotated"), drawMarks);
    result.insert(QStringLiteral("markCount"), markCount);
    // The marks list is sent only when the numbers are really in the picture, because the note
    // tells the model to look up a visible number there and use its boundsMm.
    if (drawMarks) {
        result.insert(QStringLiteral("marks"), sceneObjectsJson(marks));
        result.insert(
            QStringLiteral("note"),
            legacy ? QStringLiteral("图中已用编号 #1~#%1 标出各对象，请对照 marks 中的 boundsMm 精确定位。")
                         .arg(markCount)
                   : QStringLiteral("图中已用彩色编号胶囊 #1~#%1 标出各对象位置。调 preview_overlay 或 "
                                    "ask_user 时请直接引用 marks 中对应的 boundsMm；后续 execute_script "
                                    "精准定位某编号对象时，请用 doc.queryItems 按该编号的 boundsMm（容差 ≤ "
                                    "0.2mm）+ type + layer 匹配。")
                         .arg(markCount));
    } else {
        result.insert(QStringLiteral("note"),
                      legacy ? QStringLiteral("图像已随本轮多模态消息附带，请结合视觉画面直接判断")
                             : QStringLiteral("截图已随本轮视觉消息附带，请结合画面判断"));
    }
    // The legacy step keeps the full result, since stepLoop is given none; the streamed path sends
    // it with the call id and stores just the tool name here.
    finishLoopStep(stepIndex, true, outcome.elapsedMs, summary,
                   legacy ? result : QJsonObject{{QStringLiteral("tool"), tool}});
    run_.toolFailureCount = 0;

    QString caption;
    // Each arg call fills the lowest placeholder left, so the order of the chain must follow the
    // numbers. In the streamed text %5 is the fixed first mark and %6 the count: 6 marks give
    // "#1~#6".
    if (drawMarks)
        caption =
            legacy ? QStringLiteral("Set-of-Mark 画布编号打标图（%1 · %2×%3px · %4 DPI · 已自动标注 #1~#%5）")
                         .arg(scopeLabel)
                         .arg(pic.width)
                         .arg(pic.height)
                         .arg(dpi)
                         .arg(markCount)
                   : QStringLiteral("Set-of-Mark 画布编号打标图（%1 · %2×%3px · %4 DPI · 已自动标注 #%5~#%6，"
                                    "请结合下方 marks 字典精确映射目标）")
                         .arg(scopeLabel)
                         .arg(pic.width)
                         .arg(pic.height)
                         .arg(dpi)
                         .arg(1)
                         .arg(markCount);
    else
        caption =
            legacy ? QStringLiteral("capture_visual 截取的%1视觉预览（%2×%3px · %4 DPI · 已垫浅灰底 #E2E8F0 "
                                    "以便辨识纯白色图形）")
                         .arg(scopeLabel)
                         .arg(pic.width)
                         .arg(pic.height)
                         .arg(dpi)
                   : QStringLiteral("画布视觉截图（%1 · %2×%3px · %4 DPI · 浅灰底 #E2E8F0）")
                         .arg(scopeLabel)
                         .arg(pic.width)
                         .arg(pic.height)
                         .arg(dpi);
    // Drawn marks ask for high detail even at the overview size, since the model has to read the
    // small numbers.
    const VisionAttachment attachment{
        pic.dataUrl, caption, (closeup || drawMarks) ? QStringLiteral("high") : QStringLiteral("low")};
    // The legacy picture must be queued in pendingImages before stepLoop runs; the streamed one
    // travels with its tool result.
    if (legacy) {
        run_.pendingImages.append(attachment);
        stepLoop(runId);
    } else {
        submitStreamToolResult(runId, callId, result, {attachment});
    }
}

} // namespace tesk::desktop
