// sample_edge_colors: whether the selected artwork has plain, uniform edges that one solid
// colour can extend, or textured edges that need a mirrored or generated bleed. A small
// read-only capture of the selection, measured here on the desktop; no model call.

#include "agent/AgentHarness.h"
#include "agent/tools/ToolArgs.h"
#include "agent/vision/AnnotatedPreview.h"
#include "agent/vision/EdgeColors.h"

#include <QPointer>

namespace tesk::desktop {

using namespace tools;

namespace {

// The selection alone on a transparent background, about 512 pixels on its longer side.
const QString kEdgeSampleScript = QStringLiteral(
    "const b = doc.getSelectionBounds();\n"
    "if (!b || !(b.count > 0) || !(b.widthMm > 0.1) || !(b.heightMm > 0.1)) throw new "
    "Error('当前没有选中有效对象');\n"
    "const maxMm = Math.max(b.widthMm, b.heightMm, 1.0);\n"
    "const dpi = Math.max(36, Math.min(180, Math.round(512 / (maxMm / 25.4))));\n"
    "const bounds = { leftMm: b.leftMm, topMm: b.topMm, rightMm: b.rightMm, bottomMm: b.bottomMm };\n"
    "const cap = doc.capturePreviewPng({ boundsMm: bounds, dpi: dpi, background: 'transparent', "
    "selectedOnly: true, "
    "includeDataUrl: true });\n"
    "return { bounds: bounds, dataUrl: cap && cap.dataUrl ? cap.dataUrl : '' };\n");

} // namespace

// Gives other code the same script text that the tool runs. Its resolution aims at 512 pixels on
// the longer side but is held between 36 and 180 dpi: 100 mm gives 130 dpi, 500 mm would give 26
// and is raised to 36 (about 709 pixels), and 10 mm is held at 180 (about 71 pixels).
const QString& AgentHarness::edgeSampleScript() {
    return kEdgeSampleScript;
}

// The host only delivers the picture; the measuring happens in the callback, and its JSON becomes
// the tool result unchanged.
void AgentHarness::toolSampleEdgeColors(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                        int stepIndex) {
    const QString tool = call.name;
    const QString callId = call.id;
    QPointer<AgentHarness> self(this);
    hooks_.evalInHost(
        kEdgeSampleScript, QVariantMap{{QStringLiteral("__teskReadOnly"), true}},
        QStringLiteral("采样选区边缘色值"), 5000, false, [=](const HostEvalOutcome& outcome) {
            if (!self || !self->isCurrentRun(runId)) return;
            AgentHarness& h = *self;
            // The script throws when nothing of usable size is selected, so that case ends here
            // with its message.
            if (!outcomeSucceeded(outcome)) {
                const QString error = outcomeErrorText(outcome);
                h.finishLoopStep(
                    stepIndex, false, outcome.elapsedMs, error,
                    QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), error}});
                h.submitStreamToolResult(
                    runId, callId,
                    QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
                return;
            }
            // The script returns an empty dataUrl when the capture gave none. That is not a host
            // failure, so it goes on to the measurement, whose ok field decides.
            const QString dataUrl = outcome.value.toMap().value(QStringLiteral("dataUrl")).toString();
            const QJsonObject m = sampleEdgeColors(imageFromDataUrl(dataUrl));
            const bool solid = m.value(QStringLiteral("allEdgesSolidColor")).toBool(false);
            // Rounded to a whole percent for display only: a minUniformity of 0.974 reads as 97.
            // The solid verdict comes from its own field and not from this number, and a missing
            // field counts as textured.
            const QString pct =
                QString::number(m.value(QStringLiteral("minUniformity")).toDouble(0) * 100, 'f', 0);
            const QString summary =
                solid ? QStringLiteral("四边纯色背景（一致率 %1%），可直接纯色无缝外扩").arg(pct)
                      : QStringLiteral("边缘含纹理/多色（一致率 %1%），建议镜像或 AI 补出血").arg(pct);
            // The step succeeds only if the measurement says ok, whatever the host reported.
            h.finishLoopStep(stepIndex, m.value(QStringLiteral("ok")).toBool(false), outcome.elapsedMs,
                             summary, QJsonObject{{QStringLiteral("tool"), tool}});
            h.run_.toolFailureCount = 0;
            h.submitStreamToolResult(runId, callId, m);
        });
}

} // namespace tesk::desktop
