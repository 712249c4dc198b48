// preview_overlay: non-destructive highlight boxes, outlines, dimension marks and labels drawn
// by the plug-in's overlay engine over the canvas, or a clear of an overlay layer. Nothing is
// written to the document and no undo step is opened.

#include "agent/AgentAskCardFormat.h"
#include "agent/AgentHarness.h"
#include "agent/tools/ToolArgs.h"

#include <QPointer>

namespace tesk::desktop {

using namespace tools;

namespace {

// The edges of an item from its own keys, then their Mm aliases, then a boundsMm object; the
// coordinate space defaults to document millimetres.
QJsonObject normalisedOverlayItem(QJsonObject item) {
    if (!item.contains(QStringLiteral("coordSpace")))
        item.insert(QStringLiteral("coordSpace"), QStringLiteral("artMm"));
    static const char* const edges[] = {"left", "top", "right", "bottom"};
    for (const char* edge : edges) {
        const QString key = QString::fromLatin1(edge);
        const QString alias = key + QStringLiteral("Mm");
        // An edge already present is kept and the alias only fills a gap. Nothing is removed, so
        // the alias keys stay in the item too.
        if (!item.contains(key) && item.contains(alias)) item.insert(key, item.value(alias));
    }
    const QJsonValue b = item.value(QStringLiteral("boundsMm"));
    // Read last, so it has the lowest priority, and only under the Mm names. An item with left 10,
    // leftMm 12 and a boundsMm of leftMm 14 and topMm 5 ends with left 10 and top 5.
    if (b.isObject()) {
        const QJsonObject bounds = b.toObject();
        for (const char* edge : edges) {
            const QString key = QString::fromLatin1(edge);
            const QString alias = key + QStringLiteral("Mm");
            if (!item.contains(key) && bounds.contains(alias)) item.insert(key, bounds.value(alias));
        }
    }
    return item;
}

} // namespace

// The streamed entry point; passing false for legacy makes the shared code answer with a tool
// result under call.id.
void AgentHarness::toolPreviewOverlay(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                      int stepIndex) {
    runPreviewOverlayTool(runId, stepIndex, call.name, call.arguments, call.id, false);
}

// Serves two kinds of caller. With legacy set, an exit continues through stepLoop and failures are
// counted here; otherwise it submits a tool result and callId is used. On both ways the loop step
// is finished first.
void AgentHarness::runPreviewOverlayTool(std::uint64_t runId, int stepIndex, const QString& tool,
                                         const QJsonObject& args, const QString& callId, bool legacy) {
    const QString action = argWord(args, QStringLiteral("action"), QStringLiteral("set"));
    // Without a layerId, set and clear fall back on the same layer, so a plain clear addresses
    // what a plain set drew.
    const QString layerId = argString(args, QStringLiteral("layerId"), kAgentPreviewLayer).trimmed();

    // Any word other than clear continues below as a set.
    if (action == QLatin1String("clear")) {
        if (hooks_.clearOverlayLayer) hooks_.clearOverlayLayer(layerId);
        QJsonObject record{{QStringLiteral("tool"), tool}};
        if (legacy) record.insert(QStringLiteral("action"), QStringLiteral("clear"));
        finishLoopStep(stepIndex, true, 1, QStringLiteral("已清除画布叠加预览"), record);
        run_.toolFailureCount = 0;
        if (legacy)
            stepLoop(runId);
        else
            submitStreamToolResult(runId, callId,
                                   QJsonObject{{QStringLiteral("ok"), true},
                                               {QStringLiteral("action"), QStringLiteral("clear")},
                                               {QStringLiteral("layerId"), layerId}});
        return;
    }

    const QJsonArray items = argArray(args, QStringLiteral("items"));
    // Finishes the step and answers, but does not leave the method, so each use is followed by a
    // return. It captures by reference and is therefore only for use before this method returns;
    // the overlay callback has failure code of its own.
    const auto refuse = [&](const QString& msg) {
        finishLoopStep(stepIndex, false, 0.1, msg,
                       QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), msg}});
        if (legacy) {
            ++run_.toolFailureCount;
            stepLoop(runId);
        } else {
            submitStreamToolResult(
                runId, callId, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), msg}});
        }
    };
    if (items.isEmpty()) {
        refuse(legacy ? QStringLiteral("preview_overlay 缺少有效的 items 图元数组")
                      : QStringLiteral("preview_overlay 需要至少 1 项有效的预览图元（items）"));
        return;
    }
    // A legacy call is refused here with its own wording, so the same test further down only ever
    // stops streamed calls.
    if (legacy && !hooks_.showAgentPreview) {
        refuse(QStringLiteral("当前宿主未启用画布叠加层预览"));
        return;
    }
    QJsonArray normalised;
    // Entries that are not objects are dropped, and count is taken from what remains: three
    // entries of which one is a string give a count of 2.
    for (const QJsonValue& item : items)
        if (item.isObject()) normalised.append(normalisedOverlayItem(item.toObject()));
    QJsonObject spec{{QStringLiteral("antiAlias"), true},
                     {QStringLiteral("visible"), true},
                     {QStringLiteral("items"), normalised}};
    if (!legacy) {
        // Zero or a negative value leaves the key out of the spec, and a legacy call does not pass
        // it on at all.
        const int expire = argWholeInt(args, QStringLiteral("autoExpireMs"), 0);
        if (expire > 0) spec.insert(QStringLiteral("autoExpireMs"), expire);
    }
    if (!hooks_.showAgentPreview) {
        refuse(QStringLiteral("当前宿主未启用画布叠加层接口"));
        return;
    }
    const int count = int(normalised.size());
    QPointer<AgentHarness> self(this);
    // The capture copies layerId, tool and callId, though the last two are reference parameters,
    // so they stay valid when the answer comes late. Members are reached through h, behind the
    // check on self; naming one directly would capture this and bypass that check.
    hooks_.showAgentPreview(layerId, spec, [=](bool ok, const QString& error) {
        // For a destroyed harness or a run that is no longer current, the step is left as it is
        // and no answer is sent.
        if (!self || !self->isCurrentRun(runId)) return;
        AgentHarness& h = *self;
        if (ok) {
            const QString summary = QStringLiteral("已在画布叠加 %1 项非破坏性预览（未改动原稿）").arg(count);
            // The legacy record holds layerId and nonDestructive because no tool result follows
            // it. On the streamed way those fields go to the model instead, and the record stays
            // short.
            if (legacy) {
                h.finishLoopStep(stepIndex, true, 2, summary,
                                 QJsonObject{{QStringLiteral("tool"), tool},
                                             {QStringLiteral("layerId"), layerId},
                                             {QStringLiteral("count"), count},
                                             {QStringLiteral("nonDestructive"), true}});
                h.run_.toolFailureCount = 0;
                h.stepLoop(runId);
            } else {
                h.finishLoopStep(
                    stepIndex, true, 2, summary,
                    QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("count"), count}});
                h.run_.toolFailureCount = 0;
                h.submitStreamToolResult(
                    runId, callId,
                    QJsonObject{
                        {QStringLiteral("ok"), true},
                        {QStringLiteral("layerId"), layerId},
                        {QStringLiteral("count"), count},
                        {QStringLiteral("nonDestructive"), true},
                        {QStringLiteral("note"),
                         QStringLiteral(
                             "高亮/虚线预览已实时渲染在 Illustrator 画布上（未修改文档）。下一步请调用 "
                             "ask_user 请设计师确认，或根据用户反馈继续调整。")}});
            }
            return;
        }
        // One text serves the step, its record and the streamed answer, so none of them is empty
        // when the error comes without words.
        const QString text = error.isEmpty() ? QStringLiteral("画布预览渲染失败") : error;
        h.finishLoopStep(stepIndex, false, 2, text,
                         QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), text}});
        if (legacy) {
            // Only the legacy way counts the failure here, as in refuse; the streamed way leaves
            // the count untouched.
            ++h.run_.toolFailureCount;
            h.stepLoop(runId);
        } else {
            h.submitStreamToolResult(
                runId, callId, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}});
        }
    });
}

} // namespace tesk::desktop
