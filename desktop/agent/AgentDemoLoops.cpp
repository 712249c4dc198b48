// Two demonstrations of the loop that cost nothing: a two-step tool chain (a read-only look at
// the document, then the shelf) and a one-step canvas capture. They drive the same run state,
// loop steps and signals as a real run but never call the hosted model, and both host scripts
// are read-only, so the document is left as it was.

#include "agent/AgentDemoLoops.h"

#include "agent/AgentHarness.h"
#include "agent/vision/AnnotatedPreview.h"
#include "agent/vision/CaptureScripts.h"
#include "agent/vision/InspectScript.h"
#include "platform/HostScriptErrorText.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tesk::desktop {

namespace {

const QString kInspectTool = QStringLiteral("inspect_context");
const QString kSearchTool = QStringLiteral("search_capsules");
const QString kCaptureTool = QStringLiteral("capture_visual");

// Builds the trace record of a failed step with the keys "tool" and "error"; finishLoopStep then
// adds "step", "ok" and "elapsedMs" to it.
QJsonObject toolError(const QString& tool, const QString& error) {
    return {{QStringLiteral("tool"), tool}, {QStringLiteral("error"), error}};
}

// An error of the script itself wins and is put through hostScriptErrorShownText. With none, the
// transport's ipcError is returned as it stands, which may be empty too; finishLoopStep then keeps
// the step's old summary.
QString outcomeError(const HostEvalOutcome& o) {
    return o.error.isEmpty() ? o.ipcError : hostScriptErrorShownText(o.error);
}

} // namespace

// The limits act on names already taken, so order matters. With ordinary capsules A to E followed
// by prepress P and Q, A to D are taken, E is passed over because four names are held, P becomes
// the fifth, and Q is not reached. A shelf without prepress capsules gives at most four names.
QStringList demoCapsuleNames(const QVariantList& capsules) {
    QStringList names;
    for (const QVariant& entry : capsules) {
        if (names.size() >= 5) break;
        const QVariantMap capsule = entry.toMap();
        const bool prepress = capsule.value(QStringLiteral("groupName")).toString() == QStringLiteral("印前");
        if (prepress || names.size() < 4) names.append(capsule.value(QStringLiteral("name")).toString());
    }
    return names;
}

// Integer division drops the remainder: 1536 bytes give 1 and 2048 give 2. A size of 0 or 500
// would give 0 and is raised to 1, so a missing size also reads as 1 KB.
qint64 demoKilobytes(qint64 bytes) {
    return std::max<qint64>(1, bytes / 1024);
}

// Puts the harness in the same state as a real run at step 1. It adds no loop step and emits
// nothing; the caller's beginLoopStep does both, and needs the step and maxSteps set here for its
// progress text.
void AgentHarness::beginDemoRun(const QString& prompt, const QString& threadId, int maxSteps) {
    // A demo replaces whatever ran: the old stream is cancelled and the new id makes every late
    // answer of the old run stale.
    if (streamAbort_) std::exchange(streamAbort_, {})();
    ++runId_;
    running_ = true;
    // A fresh Run drops the steps, trace, token counts and change count of the run before, so none
    // of them shows up in the demo's message.
    run_ = Run{};
    run_.prompt = prompt;
    run_.threadId = threadId;
    run_.step = 1;
    run_.maxSteps = maxSteps;
}

// The first step ends in one of three ways: no usable host, a failed script or a summary of the
// document. Each closes the step and then calls continueLocalDemoLoop, so the chain reaches its
// second step even offline; only the summary text and the live flag differ.
void AgentHarness::startLocalDemoLoop(const QString& threadId) {
    beginDemoRun(QStringLiteral("演示多步循环"), threadId, 3);
    beginLoopStep(kInspectTool, QStringLiteral("探测文档"),
                  QStringLiteral("扫描当前文档图层、专色与色彩分布"));
    // beginLoopStep has just appended the step, so the last position is its own. The callbacks
    // carry this index because the answer comes later.
    const int index = int(run_.loopSteps.size()) - 1;

    // A reconnect under way is waited for before the document is read.
    whenHostUsable(runId_, bool(hooks_.evalInHost), [this, index](bool usable) {
        // The shelf can be read without a host, so this failure marks the step as an error with 0
        // ms and goes on instead of ending the demo.
        if (!usable) {
            const QString text = QStringLiteral("未连接宿主，跳过实时画布探测");
            finishLoopStep(index, false, 0, text, toolError(kInspectTool, text));
            continueLocalDemoLoop(text, false);
            return;
        }
        // Asks for just the sections that the summary below counts: layers, spot colours and
        // colours. The spot colours come back under the key "spotColors", not "spots".
        const QString script = buildInspectScript(QJsonObject{
            {QStringLiteral("include"),
             QJsonArray{QStringLiteral("layers"), QStringLiteral("spots"), QStringLiteral("colors")}}});
        // The id is copied by value, because runId_ moves on when another run starts or this one
        // is stopped. The QPointer covers the other case, a harness destroyed before the host
        // answers.
        const std::uint64_t runId = runId_;
        QPointer<AgentHarness> self(this);
        hooks_.evalInHost(
            script, QVariantMap{{QStringLiteral("__teskReadOnly"), true}}, QStringLiteral("Agent 探测文档"),
            3000, false, [self, runId, index](const HostEvalOutcome& o) {
                // The pointer is tested first, since isCurrentRun needs a living object. A stale
                // answer leaves here before it can touch the document summary or the steps of a
                // newer run.
                if (!self || !self->isCurrentRun(runId)) return;
                AgentHarness& h = *self;
                // Done before the error check, so a failed script that still brought a document
                // summary refreshes it.
                if (h.hooks_.setDocSummary && !o.summary.isEmpty()) h.hooks_.setDocSummary(o.summary);
                // Both flags are needed: no reply at all and a reply that reports failure take the
                // same path.
                if (!o.replied || !o.ok) {
                    const QString text = QStringLiteral("探测失败：%1").arg(outcomeError(o));
                    h.finishLoopStep(index, false, o.elapsedMs, text, toolError(kInspectTool, text));
                    h.continueLocalDemoLoop(text, false);
                    return;
                }
                const QVariantMap value = o.value.toMap();
                const QVariantMap stats = value.value(QStringLiteral("stats")).toMap();
                const QVariantMap colors = value.value(QStringLiteral("colors")).toMap();
                // Only a missing key gives the 未命名 text; a name that is present but empty is shown
                // empty.
                const QString name = stats.contains(QStringLiteral("documentName"))
                                         ? stats.value(QStringLiteral("documentName")).toString()
                                         : QStringLiteral("未命名");
                // One pass over the placeholders: a document name holding "%2" stays as it is.
                const QString text =
                    QStringLiteral("文档「%1」：%2 路径 · %3 图层 · %4 专色 · 四色黑 %5 处")
                        .arg(name, QString::number(stats.value(QStringLiteral("totalPaths")).toLongLong()),
                             QString::number(inspectedListLength(value, QStringLiteral("layers"))),
                             QString::number(inspectedListLength(value, QStringLiteral("spotColors"))),
                             QString::number(colors.value(QStringLiteral("richBlackCount")).toLongLong()));
                h.finishLoopStep(index, true, o.elapsedMs, text,
                                 QJsonObject{{QStringLiteral("tool"), kInspectTool}});
                // The step must be finished before this call, which moves run_.step to 2;
                // finishLoopStep writes the current step number into the trace.
                h.continueLocalDemoLoop(text, true);
            });
    });
}

// Runs the second step and closes the demo, all in one go without waiting. The live flag changes
// only the toast; the posted message has the same title either way and carries the first step's
// text, be it a summary or an error.
void AgentHarness::continueLocalDemoLoop(const QString& firstSummary, bool live) {
    // finishLoopStep has just emitted signals, and a listener may have called stop() in answer.
    // Without this check a stopped demo would add a step and post its success message.
    if (!running_) return;
    // Set before beginLoopStep, which copies the number into the step and the progress text.
    run_.step = 2;
    beginLoopStep(kSearchTool, QStringLiteral("检索胶囊库"), QStringLiteral("匹配印前相关可用离线胶囊"));
    const int index = int(run_.loopSteps.size()) - 1;

    // Without the capsules hook the list is empty; the step then still counts as done and reports
    // 0 matches.
    const QStringList names = demoCapsuleNames(hooks_.capsules ? hooks_.capsules() : QVariantList());
    const QString search = QStringLiteral("命中 %1 个相关胶囊：%2")
                               .arg(QString::number(names.size()), names.join(QStringLiteral("、")));
    // The 0.4 ms is a fixed figure, not a measurement. matchedCount is the number of names listed,
    // so it is never above five.
    finishLoopStep(
        index, true, 0.4, search,
        QJsonObject{{QStringLiteral("tool"), kSearchTool}, {QStringLiteral("matchedCount"), names.size()}});

    const QVariantList loopSteps = run_.loopSteps;
    // The run ends before the toast and the message, so the open-run announcement is withdrawn
    // first and listeners find the harness idle when the final message arrives. endRun leaves
    // threadId in place for the emit below.
    endRunCancellingWork();
    emit toastRequested(live ? QStringLiteral("⚡ 多步 Agent Loop 演练完成")
                             : QStringLiteral("多步循环演练完成（离线模式）"),
                        false);
    QVariantMap message;
    message.insert(QStringLiteral("role"), QStringLiteral("assistant"));
    message.insert(QStringLiteral("title"), QStringLiteral("多步 Agent Loop 演练完成"));
    message.insert(
        QStringLiteral("body"),
        QStringLiteral("已完成 2 步多工具循环演练：\n1. %1\n2. %2\n\n现在在真实对话中，AI 可以先自动调用 "
                       "inspect_context / search_capsules / run_capsule / rollback_last "
                       "等工具收集信息或串联胶囊，再执行最终修改或弹出精准选择卡。")
            .arg(firstSummary, search));
    message.insert(QStringLiteral("meta"), QStringLiteral("2 步工具链 · 0 Token 演练"));
    message.insert(QStringLiteral("loopSteps"), loopSteps);
    message.insert(QStringLiteral("canSolidify"), false);
    emit messageReady(message, run_.threadId);
}

// Closes the capture demo with an error card. The caller must have finished its loop step first,
// because the steps are copied as they are and an unfinished one would be shown as running.
void AgentHarness::endDemoWithError(const QString& title, const QString& body) {
    const QVariantList loopSteps = run_.loopSteps;
    endRunCancellingWork();
    QVariantMap message;
    message.insert(QStringLiteral("role"), QStringLiteral("error"));
    message.insert(QStringLiteral("title"), title);
    message.insert(QStringLiteral("body"), body);
    message.insert(QStringLiteral("loopSteps"), loopSteps);
    message.insert(QStringLiteral("canSolidify"), false);
    emit messageReady(message, run_.threadId);
}

// Has one step and no offline way on: without a picture there is nothing to show, so both an
// unusable host and a failed capture end in endDemoWithError. On success the size text is built
// once and reused in the step, the toast and the message.
void AgentHarness::startVisualDemoLoop(const QString& threadId) {
    beginDemoRun(QStringLiteral("演示视觉自检"), threadId, 2);
    beginLoopStep(kCaptureTool, QStringLiteral("截取画布"),
                  QStringLiteral("自适应 DPI 渲染当前画布并压缩为浅灰底 JPEG 预览"));
    const int index = int(run_.loopSteps.size()) - 1;

    // A reconnect under way is waited for before the document is read.
    whenHostUsable(runId_, bool(hooks_.evalInHost), [this, index](bool usable) {
        if (!usable) {
            const QString text = QStringLiteral("未连接设计软件，无法截取画布预览");
            finishLoopStep(index, false, 0, text, toolError(kCaptureTool, text));
            endDemoWithError(QStringLiteral("视觉自检演练未连接宿主"), text);
            return;
        }
        const std::uint64_t runId = runId_;
        QPointer<AgentHarness> self(this);
        // The capture asks for 768 px, the same figure that composeAnnotatedPreview gets below,
        // and covers the whole canvas rather than the selection.
        hooks_.evalInHost(
            captureVisualScript(),
            QVariantMap{{QStringLiteral("selectedOnly"), false},
                        {QStringLiteral("targetPx"), 768},
                        {QStringLiteral("__teskReadOnly"), true}},
            QStringLiteral("Agent 截取画布视觉预览"), 5000, false,
            [self, runId, index](const HostEvalOutcome& o) {
                if (!self || !self->isCurrentRun(runId)) return;
                AgentHarness& h = *self;
                if (h.hooks_.setDocSummary && !o.summary.isEmpty()) h.hooks_.setDocSummary(o.summary);
                if (!o.replied || !o.ok) {
                    const QString error = outcomeError(o);
                    h.finishLoopStep(index, false, o.elapsedMs, error, toolError(kCaptureTool, error));
                    h.endDemoWithError(QStringLiteral("截取画布预览失败"), error);
                    return;
                }
                const QVariantMap value = o.value.toMap();
                // 72 stands in only when the key is missing; a value that is present but not a
                // number becomes 0.
                const int dpi =
                    value.contains(QStringLiteral("dpi")) ? value.value(QStringLiteral("dpi")).toInt() : 72;
                const double widthMm = value.value(QStringLiteral("widthMm")).toDouble();
                const double heightMm = value.value(QStringLiteral("heightMm")).toDouble();
                const qint64 rawBytes = value.value(QStringLiteral("rawBytes")).toLongLong();
                // A picture that cannot be composed does not fail the step. The text then falls
                // back to the raw size reported by the host, and the step is still marked done,
                // only without a preview image.
                const AnnotatedPreview picture =
                    composeAnnotatedPreview(value.value(QStringLiteral("dataUrl")).toString(), 768, 82, true);
                const QString sizeText =
                    picture.ok ? QStringLiteral("自适应 %1 DPI · %2×%3px · %4 KB（已垫浅灰底）")
                                     .arg(QString::number(dpi), QString::number(picture.width),
                                          QString::number(picture.height),
                                          QString::number(demoKilobytes(picture.bytes)))
                               : QStringLiteral("自适应 %1 DPI · 原始 %2 KB")
                                     .arg(QString::number(dpi), QString::number(demoKilobytes(rawBytes)));
                // The image goes into the step before finishLoopStep, which reads the same map
                // again, keeps the extra key and announces the steps. Added afterwards, the image
                // would be absent from that announcement.
                if (picture.ok && !picture.dataUrl.isEmpty() && index >= 0 &&
                    index < h.run_.loopSteps.size()) {
                    QVariantMap loopStep = h.run_.loopSteps.at(index).toMap();
                    loopStep.insert(QStringLiteral("previewImage"), picture.dataUrl);
                    h.run_.loopSteps[index] = loopStep;
                }
                h.finishLoopStep(index, true, o.elapsedMs, sizeText,
                                 QJsonObject{{QStringLiteral("tool"), kCaptureTool}});

                const QVariantList loopSteps = h.run_.loopSteps;
                h.endRunCancellingWork();
                emit h.toastRequested(QStringLiteral("📷 视觉自检截图已压缩完成（%1）").arg(sizeText), false);
                QVariantMap message;
                message.insert(QStringLiteral("role"), QStringLiteral("assistant"));
                message.insert(QStringLiteral("title"), QStringLiteral("画布视觉探针演练完成"));
                // All four values are filled in one pass, with the sizes to one decimal: a width
                // of 210 reads 210.0 mm.
                message.insert(
                    QStringLiteral("body"),
                    QStringLiteral(
                        "已按当前画布尺寸（%1×%2 mm）自动换算 %3 DPI 渲染，并压缩为浅灰底 JPEG 预览（%4）。\n"
                        "在真实多步循环中，此图将以「阅后即焚」方式仅随下一步推理发给视觉模型分析，不会重复塞"
                        "入历史扣费。")
                        .arg(QString::number(widthMm, 'f', 1), QString::number(heightMm, 'f', 1),
                             QString::number(dpi), sizeText));
                message.insert(
                    QStringLiteral("meta"),
                    QStringLiteral("耗时 %1 ms · 0 Token 演练").arg(QString::number(o.elapsedMs, 'f', 1)));
                message.insert(QStringLiteral("loopSteps"), loopSteps);
                message.insert(QStringLiteral("canSolidify"), false);
                emit h.messageReady(message, h.run_.threadId);
            });
    });
}

} // namespace tesk::desktop
