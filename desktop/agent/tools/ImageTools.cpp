// ai_outpaint_bleed, ai_edit_selection and ai_generate_image: raster work handed to the image
// engine through its agent entries. The engine does the job, the download and the placement;
// its answer goes back to the model as it came.

#include "agent/AgentHarness.h"
#include "agent/tools/ToolArgs.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace tesk::desktop {

using namespace tools;

namespace {

// success and failure are fallbacks for an engine answer without its own text; hookMissing is both
// the step text and the error sent to the model.
struct ImageToolTexts {
    QString hookMissing;
    QString success;
    QString failure;
};

// Any name other than the two tested gets the image creation texts. runImageTool falls back in the
// same way when it picks the hook, so a new tool needs a branch in both places.
ImageToolTexts imageToolTexts(const QString& tool) {
    if (tool == QLatin1String("ai_outpaint_bleed"))
        return {QStringLiteral("当前宿主未挂载 AI 补出血引擎"), QStringLiteral("AI 补出血已置底应用"),
                QStringLiteral("AI 补出血失败")};
    if (tool == QLatin1String("ai_edit_selection"))
        return {QStringLiteral("当前宿主未挂载 AI 图像编辑引擎"), QStringLiteral("AI 图像编辑已完成"),
                QStringLiteral("AI 图像编辑失败")};
    return {QStringLiteral("当前宿主未挂载 AI 文生图引擎"), QStringLiteral("AI 生图已置入画布"),
            QStringLiteral("AI 文生图失败")};
}

} // namespace

// The three handlers differ in nothing but their entry point: runImageTool tells them apart by
// call.name, not by which handler was called.
void AgentHarness::toolOutpaintBleed(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                     int stepIndex) {
    runImageTool(runId, stepIndex, call);
}

void AgentHarness::toolEditSelection(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                     int stepIndex) {
    runImageTool(runId, stepIndex, call);
}

void AgentHarness::toolGenerateImage(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                     int stepIndex) {
    runImageTool(runId, stepIndex, call);
}

// Picks the engine entry by tool name, refuses at once if that entry is not connected, and
// otherwise starts the job with one shared completion handler. The tool result is then submitted
// when the engine answers.
void AgentHarness::runImageTool(std::uint64_t runId, int stepIndex, const AgentStreamToolCall& call) {
    const QString tool = call.name;
    const QJsonObject& args = call.arguments;
    const ImageToolTexts texts = imageToolTexts(tool);
    const bool bleed = tool == QLatin1String("ai_outpaint_bleed");
    const bool edit = tool == QLatin1String("ai_edit_selection");
    const bool hookSet = bleed  ? bool(hooks_.requestBleed)
                         : edit ? bool(hooks_.requestImageEdit)
                                : bool(hooks_.requestImageCreate);
    if (!hookSet) {
        finishLoopStep(
            stepIndex, false, 0.1, texts.hookMissing,
            QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), texts.hookMissing}});
        submitStreamToolResult(
            runId, call.id,
            QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), texts.hookMissing}});
        return;
    }

    QPointer<AgentHarness> self(this);
    const QString callId = call.id;
    // Captures by value, since it runs after this method has returned. All three jobs end here, so
    // the step, the counters and the tool result are handled alike.
    const auto finish = [self, runId, stepIndex, callId, tool, texts](const QJsonObject& answer,
                                                                      qint64 elapsedMs) {
        if (!self || !self->isCurrentRun(runId)) return;
        AgentHarness& h = *self;
        const bool ok = answer.value(QStringLiteral("ok")).toBool(false);
        QString summary;
        if (ok) {
            // Only a successful job counts as an agent transaction.
            ++h.run_.agentTxCount;
            summary = answer.value(QStringLiteral("summary")).toString();
            if (summary.isEmpty()) summary = texts.success;
        } else {
            summary = answer.value(QStringLiteral("error")).toString();
            if (summary.isEmpty()) summary = texts.failure;
        }
        h.finishLoopStep(stepIndex, ok, double(elapsedMs), summary,
                         QJsonObject{{QStringLiteral("tool"), tool}});
        // Success clears the failure count and a failure adds one, so the count reflects failures
        // since the last success.
        h.run_.toolFailureCount = ok ? 0 : h.run_.toolFailureCount + 1;
        h.submitStreamToolResult(runId, callId, answer);
    };

    // The baseline of the pixel test is taken before the image engine changes the canvas.
    if (bleed) {
        // The width is brought into 0.5 to 30 mm without telling the model: no value gives 3, 0
        // becomes 0.5 and 50 becomes 30.
        deferBleed(runId, std::clamp(argNumber(args, QStringLiteral("bleedMm"), 3.0), 0.5, 30.0),
                   argString(args, QStringLiteral("hint")).trimmed(),
                   argBool(args, QStringLiteral("keepOriginal"), true),
                   argBool(args, QStringLiteral("cropMarks"), false), finish);
    } else if (edit) {
        deferImageEdit(runId, argString(args, QStringLiteral("instruction")).trimmed(),
                       argBool(args, QStringLiteral("replaceOriginal"), true), finish);
    } else {
        const QString prompt = argString(args, QStringLiteral("prompt")).trimmed();
        // Width and height stay 0 when the model gives none, and are passed on without a range
        // check.
        const double w = argNumber(args, QStringLiteral("aspectWidthMm"), 0);
        const double hgt = argNumber(args, QStringLiteral("aspectHeightMm"), 0);
        const bool transparent = argBool(args, QStringLiteral("transparentBackground"), false);
        const QString placeMode =
            argString(args, QStringLiteral("placeMode"), QStringLiteral("artboard_center")).trimmed();
        // The timer is shared with the callback because it must live until the engine answers. It
        // starts before the request, so the reported time covers the whole job. The two deferred
        // jobs get finish itself and supply their own elapsed time.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        hooks_.requestImageCreate(
            prompt, w, hgt, transparent, placeMode,
            [finish, timer](const QJsonObject& answer) { finish(answer, timer->elapsed()); });
    }
}

} // namespace tesk::desktop
