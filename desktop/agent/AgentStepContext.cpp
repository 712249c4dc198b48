/*
 * Shapes what goes back to the model between the steps of a run, and formats the usage line shown
 * with a result. The folding and image functions edit a conversation array in place: they keep the
 * number and order of its messages and rewrite only content, so a tool message still answers the
 * call id it carries. Two short AgentHarness members apply them to the conversation of the current
 * run. The loop notice is built fresh from the run's counters and hints, and takes its capsule
 * list from the catalog builder, which reads it through a hook.
 */
#include "agent/AgentStepContext.h"

#include "agent/AgentHarness.h"
#include "platform/TextCut.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

namespace {

const QString kFoldMarker = QStringLiteral("... [已折叠早期工具输出]");

} // namespace

// The limits are compared with the raw count, before rounding: 999 stays "999 tok", 1000 is the
// first to read "1.0k tok" and 1000000 the first to read "1.00M tok". Zero and negative counts
// give a null string, which formatUsageMeta takes as a part to leave out.
QString formatAgentTokenCount(qint64 tokens) {
    if (tokens < 1) return {};
    if (tokens > 999999) return QStringLiteral("%1M tok").arg(QString::number(tokens / 1000000.0, 'f', 2));
    if (tokens > 999) return QStringLiteral("%1k tok").arg(QString::number(tokens / 1000.0, 'f', 1));
    return QStringLiteral("%1 tok").arg(tokens);
}

QString formatUsageMeta(int loopStepCount, int promptTokens, int completionTokens, int cacheHitTokens) {
    QStringList parts;
    if (loopStepCount > 0) parts << QStringLiteral("%1 步").arg(loopStepCount);
    // Widening the first operand makes the sum 64-bit, so two large int counts cannot overflow.
    const QString tokens = formatAgentTokenCount(qint64(promptTokens) + completionTokens);
    if (!tokens.isEmpty()) parts << tokens;
    if (cacheHitTokens > 0 && promptTokens > 0) {
        // The share is rounded first and clamped after: 3 of 1000 rounds to 0 and shows 1%, 998 of
        // 1000 rounds to 100 and shows 99%. The test on promptTokens above keeps the division from
        // having a zero divisor.
        const double share = std::round(double(cacheHitTokens) * 100.0 / double(promptTokens));
        parts << QStringLiteral("缓存 %1%").arg(int(std::clamp(share, 1.0, 99.0)));
    }
    return parts.join(QStringLiteral(" · "));
}

void foldToolOutputs(QJsonArray& conversation) {
    const qsizetype size = conversation.size();
    if (size <= 16) return;
    // With 17 messages the loop visits indexes 1 to 8, leaving the opening message and indexes 9
    // to 16 whole. The early return also keeps the bound positive for short conversations.
    for (qsizetype i = 1; i < size - 8; ++i) {
        // This is a copy, so a change to it reaches the conversation only through the assignment
        // at the end of the loop body.
        QJsonObject message = conversation.at(i).toObject();
        if (message.value(QStringLiteral("role")).toString() != QStringLiteral("tool")) continue;
        // Content that is an array of parts reads as an empty string here and is therefore passed
        // over.
        const QString content = message.value(QStringLiteral("content")).toString();
        if (content.size() <= 600) continue;
        // The head plus the marker stays below the 600 limit tested above, so a message folded
        // once is not cut again on later steps.
        message.insert(QStringLiteral("content"), leftWholeCharacters(content, 420) + kFoldMarker);
        conversation[i] = message;
    }
}

// A message with string content, or with none, does not count, and an empty conversation gives
// false. The search stops at the first array found.
bool conversationHasPartArrays(const QJsonArray& conversation) {
    return std::any_of(conversation.begin(), conversation.end(), [](const QJsonValue& message) {
        return message.toObject().value(QStringLiteral("content")).isArray();
    });
}

// A rewritten message holds a plain string afterwards, so calling this again neither counts its
// images twice nor adds a second note. The result tells whether part arrays were met, not whether
// something was replaced: an array holding only text returns true and stays as it is.
bool releaseImageParts(QJsonArray& conversation) {
    bool anyArray = false;
    for (qsizetype i = 0; i < conversation.size(); ++i) {
        QJsonObject message = conversation.at(i).toObject();
        const QJsonValue content = message.value(QStringLiteral("content"));
        if (!content.isArray()) continue;
        anyArray = true;
        int images = 0;
        QStringList texts;
        // Only text parts are collected, so a part of another type is dropped once the message is
        // rewritten. A text "A" with two images becomes "A", a line break and the note with the
        // count 2.
        for (const QJsonValue& part : content.toArray()) {
            const QJsonObject object = part.toObject();
            const QString type = object.value(QStringLiteral("type")).toString();
            if (type == QStringLiteral("image_url"))
                ++images;
            else if (type == QStringLiteral("text"))
                texts << object.value(QStringLiteral("text")).toString();
        }
        if (images == 0) continue;
        QString text = texts.join(QLatin1Char('\n'));
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QStringLiteral("[已阅 %1 张参考图/画布截图，为节省算力已自动释放图像载荷]").arg(images);
        message.insert(QStringLiteral("content"), text);
        conversation[i] = message;
    }
    return anyArray;
}

void AgentHarness::foldHistory() {
    foldToolOutputs(run_.conversation);
}

void AgentHarness::releaseHistoryImages() {
    releaseImageParts(run_.conversation);
}

QJsonArray buildCapsuleCatalogForPrompt(const AgentHarness& harness) {
    QJsonArray catalog;
    // Without the hook the catalog is empty, and the loop notice then leaves out its capsule key
    // altogether.
    if (!harness.hooks_.capsules) return catalog;
    const QVariantList capsules = harness.hooks_.capsules();
    // The cap of 32 entries and the cut of each description below bound how much the catalog adds
    // to a request.
    for (qsizetype i = 0; i < capsules.size() && i < 32; ++i) {
        const QVariantMap capsule = capsules.at(i).toMap();
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), capsule.value(QStringLiteral("id")).toString());
        entry.insert(QStringLiteral("name"), capsule.value(QStringLiteral("name")).toString());
        entry.insert(QStringLiteral("group"), capsule.value(QStringLiteral("groupName")).toString());
        entry.insert(QStringLiteral("desc"),
                     leftWholeCharacters(capsule.value(QStringLiteral("desc")).toString(), 60));
        QJsonArray keys;
        // Only the key names of the parameter schema go to the model. Fields without a key are
        // skipped, and paramKeys is absent when no name is left.
        for (const QVariant& field : capsule.value(QStringLiteral("paramsSchema")).toList()) {
            const QString key = field.toMap().value(QStringLiteral("key")).toString();
            if (!key.isEmpty()) keys.append(key);
        }
        if (!keys.isEmpty()) entry.insert(QStringLiteral("paramKeys"), keys);
        catalog.append(entry);
    }
    return catalog;
}

QJsonObject buildLoopStateNotice(const AgentHarness& harness, bool capsuleThread, bool nativeUiNotes) {
    QJsonObject notice;
    notice.insert(QStringLiteral("step"), harness.run_.step);
    notice.insert(QStringLiteral("maxSteps"), harness.run_.maxSteps);
    // Clamped so that a step count past the limit reads as 0 remaining, not as a negative number:
    // step 9 of 8 gives 0.
    notice.insert(QStringLiteral("remainingSteps"), std::max(0, harness.run_.maxSteps - harness.run_.step));
    if (!harness.run_.loopTrace.isEmpty()) notice.insert(QStringLiteral("loopTrace"), harness.run_.loopTrace);
    if (!harness.run_.plainHint.isEmpty())
        notice.insert(QStringLiteral("loopGuardNotice"), harness.run_.plainHint);
    // Both conditions are tested before the catalog is built, so the capsules hook is not called
    // when its result would be thrown away.
    if (!capsuleThread && !harness.run_.plainCompactMode) {
        const QJsonArray catalog = buildCapsuleCatalogForPrompt(harness);
        if (!catalog.isEmpty()) notice.insert(QStringLiteral("availableCapsules"), catalog);
    }
    // These signatures are plain text for the model. Nothing here ties them to the functions they
    // describe, so a renamed argument or a new option has to be carried over by hand.
    if (nativeUiNotes) {
        QJsonObject apis;
        apis.insert(
            QStringLiteral("ui.panel"),
            QStringLiteral("mount({title,visible,items,actions}), show(bool), setValues(obj), getValues(), "
                           "clear(), info()"));
        apis.insert(
            QStringLiteral("ui.menu"),
            QStringLiteral("register({id,title,code,shortcutKey,transactionName}), remove(id), list()"));
        apis.insert(
            QStringLiteral("ui.events"),
            QStringLiteral("configure({preSaveAudit,selectionMeasureHud}), getConfig(), poll(afterSeq)"));
        apis.insert(
            QStringLiteral("ui.interact"),
            QStringLiteral("begin({mode:'pickPoint'|'pickTwoPoints'|'dragRect'|'hoverInspect',cursor:"
                           "'crosshair'|'arrow'|'hand'|'move'|{kind:'custom',paths,color,sizePx},snap:{"
                           "enabled},guideStyle:{showFullCrosshair,showCoordsBadge,color},prompt,"
                           "onCommitCode,transactionName}), cancel(), status()"));
        apis.insert(
            QStringLiteral("ui.controlBar"),
            QStringLiteral("mount({id,title,visible,persist,contextRule:{whenSelection},items:[{id,type:"
                           "'button'|'iconButton'|'number'|'text'|'select'|'toggle'|'label'|'separator',"
                           "label,value,unit,min,max,step,presets,options,primary,action,onEnterAction,"
                           "onChangeAction}],actions:{actName:{code,transactionName}}}), show(bool), "
                           "setValues(obj), getValues(), remove(id?), list(); inside action code read "
                           "ui.values"));
        apis.insert(QStringLiteral("ui.overlay"),
                    QStringLiteral("set(layerId,{visible,antiAlias,autoExpireMs,items:[{type:'infiniteHLine'|"
                                   "'infiniteVLine'|'line'|'rect'|'ellipse'|'polygon'|'bezier'|'measure'|"
                                   "'crosshair'|'badge'|'png', coordSpace:'artMm'|'viewPx', ...}]}), "
                                   "clear(layerId?), list()"));
        apis.insert(QStringLiteral("doc.live"),
                    QStringLiteral("createGroup({templateId:'liveDieCut'|'liveBleedFrame'|'liveDimension'|"
                                   "'liveGridArray', params}), updateParams(patch), listTemplates()"));
        apis.insert(
            QStringLiteral("doc.view"),
            QStringLiteral("getState(), setZoom(z), setCenter(xMm,yMm), fitBounds(rectMm,{paddingPx}), "
                           "fitActiveArtboard({paddingPx}), fitSelection({paddingPx}), setToggles({"
                           "showGuides,showEdges,showGrid,snapToGrid,showRulers,clipToArtboards}), "
                           "listPlates(), setPlateState(name,on), soloPlate(name), captureViewport(path), "
                           "samplePixel(vx,vy), setRotation(deg), resetRotation()"));
        notice.insert(QStringLiteral("nativeUiApis"), apis);
    }
    return notice;
}

} // namespace tesk::desktop
