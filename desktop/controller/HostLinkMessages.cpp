/*
 * Turns the host link's Qt values into JSON request parameters and turns the host's JSON replies
 * into plain outcomes the controller can act on. The functions keep no state between calls and
 * send nothing themselves. A failed or malformed reply becomes a default value or a message for
 * the designer. The undo functions share one set of data: the undoDepth and contentSignature
 * reported after a step are compared with a later snapshot to judge the step's standing, copied
 * into the expectation sent with an undo, and the answer to that undo decides whether the next
 * script may run.
 */
#include "controller/HostLinkMessages.h"

#include "controller/HostReply.h"
#include "controller/JsonVariant.h"
#include "platform/HostEvalOutcome.h"
#include "platform/HostScriptErrorText.h"

#include <algorithm>
#include <vector>

namespace tesk::desktop {

namespace {
// nlohmann::json takes its strings as UTF-8 and throws when it serializes invalid bytes;
// toStdString yields UTF-8, so Chinese names and script code pass through here.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// A schema or detail value read as a double, with a default when it is absent or not numeric.
double numberOr(const QVariantMap& map, const QString& key, double fallback) {
    if (!map.contains(key)) return fallback;
    bool ok = false;
    const double v = map.value(key).toDouble(&ok);
    return ok ? v : fallback;
}
} // namespace

// ----- manifest --------------------------------------------------------------------------------
HostManifestInfo readHostManifest(const nlohmann::json& manifest) {
    HostManifestInfo info;
    // A manifest without hostName counts as a real host, since the default text does not contain
    // "mock". The name alone decides isMock, and isMock then replaces the label and blanks the
    // adapter version.
    info.hostName = jsonTextAt(manifest, "hostName", QStringLiteral("TESK Host"));
    info.isMock = info.hostName.contains(QStringLiteral("mock"), Qt::CaseInsensitive);
    info.hostLabel = info.isMock ? kMockHostLabel : info.hostName;
    info.engineLabel = jsonTextAt(manifest, "engine", QStringLiteral("quickjs-ng"));
    info.adapterVersion = info.isMock ? QString() : jsonTextAt(manifest, "adapterVersion");
    return info;
}

// ----- script evaluation ---------------------------------------------------------------------
bool paramsAreReadOnly(const QVariantMap& params) {
    // QVariantMap::value gives an invalid QVariant for a missing key, and its toBool is false, so
    // parameters without the marker count as able to change the document.
    return params.value(QString::fromLatin1(kReadOnlyMarker)).toBool();
}

// buildEvalParams starts from this body, so a member added here also goes out with read-only runs
// unless it is erased there.
nlohmann::json buildScriptRunParams(const QString& code, const QVariantMap& params,
                                    const QString& transactionName, std::uint32_t timeoutMs) {
    nlohmann::json p = nlohmann::json::object();
    p["code"] = utf8(code);
    p["params"] = variantMapToJson(params);
    p["transactionName"] = utf8(transactionName);
    p["timeoutMs"] = timeoutMs;
    // Its step may be replaced later: the undo that does it is checked against this reply.
    p["contentSignature"] = true;
    return p;
}

// The readOnly member is sent in both cases, false included, on top of the body of a plain script
// run.
nlohmann::json buildEvalParams(const QString& code, const QVariantMap& params, const QString& transactionName,
                               std::uint32_t timeoutMs, bool readOnly) {
    auto p = buildScriptRunParams(code, params, transactionName, timeoutMs);
    p["readOnly"] = readOnly;
    if (readOnly) p.erase("contentSignature"); // rolled back: no step to undo later
    return p;
}

// Copies just the members that can be checked: integer depths and a non-empty signature. A
// snapshot with undoDepth 5, no redoDepth and an empty signature gives {"undoDepth": 5}, so the
// absent facts are not turned into conditions.
nlohmann::json undoExpectation(const nlohmann::json& snapshot) {
    nlohmann::json expect = nlohmann::json::object();
    for (const char* key : {"undoDepth", "redoDepth"})
        if (const auto* v = jsonAt(snapshot, key); v && v->is_number_integer()) expect[key] = *v;
    if (const auto* v = jsonAt(snapshot, "contentSignature");
        v && v->is_string() && !v->get<std::string>().empty())
        expect["contentSignature"] = *v;
    // Null rather than an empty object says there is nothing to check; buildUndoParams tests for
    // an object and then leaves "expect" out.
    return expect.empty() ? nlohmann::json() : expect;
}

nlohmann::json buildUndoParams(const UndoGuard& guard) {
    nlohmann::json params = nlohmann::json::object();
    // Without an expectation the parameters stay an empty object, and the undo is requested
    // without a condition.
    if (guard.expect.is_object()) params["expect"] = guard.expect;
    return params;
}

// Sorts the reply to an undo that must come before a new script into three cases: a result, a
// reply without a usable result, and no reply. The message is filled whenever the script is held
// back, and left alone when mayRun is set.
UndoFirstOutcome readUndoFirstReply(const std::optional<nlohmann::json>& reply,
                                    const std::string& transportError, const QString& keptMessage) {
    UndoFirstOutcome out;
    out.replied = reply.has_value();
    QString reason;
    if (const nlohmann::json* result = hostReplyResult(reply)) {
        // Tested before "ok" and the history depth, because a document that changed since the
        // check must stop the new script even if its summary shows an empty history.
        if (jsonBoolAt(*result, "changedSinceCheck", false)) {
            // Not undone: what is on top now is not the step the check found there.
            out.changedSinceCheck = true;
            // Without a text from the caller, the step is called by the general words for "the
            // previous step" in the message for a covered step.
            out.message = keptMessage.isEmpty()
                              ? replacedStepKeptMessage(PreviewStanding::Covered, QStringLiteral("上一步"))
                              : keptMessage;
            return out;
        }
        const nlohmann::json* summary = jsonAt(*result, "summary");
        // A missing depth reads as -1 and so does not pass for an empty history. With "ok" false
        // and undoDepth 0 there is no earlier step left for the new script to pile onto, so it may
        // run; with undoDepth 3 it may not.
        const bool historyEmpty =
            summary && summary->is_object() && jsonIntAt(*summary, "undoDepth", -1) == 0;
        out.undone = jsonBoolAt(*result, "ok", false);
        out.mayRun = out.undone || historyEmpty;
        if (out.mayRun) return out;
        reason = QStringLiteral("Illustrator 未能撤销上一步");
    } else if (reply) {
        // A request that did not start in time has its own text; when that text is empty, the
        // reply is reported as invalid instead.
        const QString notStarted = notStartedInTimeText(reply);
        reason = notStarted.isEmpty() ? kHostInvalidReplyText : notStarted;
    } else {
        reason = transportError.empty() ? QStringLiteral("宿主无响应") : hostTransportReason(transportError);
    }
    out.message = QStringLiteral("未能撤回上一步（%1），新的脚本没有执行，以免与上一步的结果叠加。请在 "
                                 "Illustrator 中检查文档后重试。")
                      .arg(reason);
    return out;
}

bool evaluationSucceeded(const std::optional<nlohmann::json>& reply) {
    const nlohmann::json* result = hostReplyResult(reply);
    return result && jsonBoolAt(*result, "ok", false);
}

// ----- capsule preview ---------------------------------------------------------------------
namespace {
// What the snapshot says of the document's content, without the selection: selecting alone makes
// no undo step, so it must not make a preview look covered.
nlohmann::json previewContent(const nlohmann::json& summary, bool bySignature) {
    // A member absent from a summary is left out of the result, so a member present on one side
    // and absent on the other makes the two contents unequal.
    nlohmann::json out = nlohmann::json::object();
    for (const char* key : {"documentName", "totalPaths", "pantone185Count", "dieCutPaths", "layerCount",
                            "artboardCount", "spotColorCount", "layers", "spotColors"})
        if (const auto* v = jsonAt(summary, key)) out[key] = *v;
    // The plug-in's fingerprint covers the whole document and leaves the selection out; the
    // listed objects are only the first few, the selected ones first, so in a larger document a
    // new selection lists others.
    if (bySignature) {
        // The signature is compared along with the name, counts and lists gathered above, not in
        // their place.
        out["contentSignature"] = jsonTextAt(summary, "contentSignature").toStdString();
        return out;
    }
    // Sorted: the snapshot lists the selected objects first, so a new selection reorders them.
    std::vector<std::string> objects;
    // Each object is copied so its members can be erased without touching the snapshot. Its text
    // has a fixed key order, so sorting the texts makes [A, B] and [B, A] equal. Duplicates are
    // kept, so two identical objects do not equal one.
    if (const auto* list = jsonAt(summary, "sceneObjects"); list && list->is_array())
        for (nlohmann::json object : *list) {
            if (object.is_object()) {
                // Objects that differ in nothing but "ref" and "selected" must compare equal, or a
                // mere selection would count as an edit.
                object.erase("ref");
                object.erase("selected");
            }
            objects.push_back(object.dump());
        }
    std::sort(objects.begin(), objects.end());
    out["sceneObjects"] = objects;
    return out;
}
} // namespace

// Tells whether a preview's summary can serve as the starting point for previewStanding: without
// an open document or an integer undoDepth there is no count to compare later.
bool previewStepCounted(const nlohmann::json& previewSummary) {
    const auto* depth = jsonAt(previewSummary, "undoDepth");
    return depth && depth->is_number_integer() && jsonBoolAt(previewSummary, "hasDocument", false);
}

// Judges where a preview's step stands by comparing the summary of its reply with the current one.
// The order of tests matters: depths mean something only within one document, so the document is
// settled before any depth is compared.
PreviewStanding previewStanding(const nlohmann::json& previewSummary, const nlohmann::json* now) {
    if (!now || !now->is_object()) return PreviewStanding::Unread;
    // With no document open there is nothing left to undo, which is treated as the preview being
    // gone, unlike a snapshot that could not be read.
    if (!jsonBoolAt(*now, "hasDocument", false)) return PreviewStanding::Undone;
    if (jsonTextAt(*now, "documentName") != jsonTextAt(previewSummary, "documentName"))
        return PreviewStanding::Covered;
    // Both depths read as -1 when missing. If the preview's own is missing, any depth now is
    // larger and the answer is Covered, so no undo follows from an unknown count.
    const std::int64_t then = jsonIntAt(previewSummary, "undoDepth", -1);
    const std::int64_t depth = jsonIntAt(*now, "undoDepth", -1);
    if (depth < 0) return PreviewStanding::Covered;
    // The signature is used when both sides carry one; otherwise both fall back to the listed
    // objects. Measuring the two sides differently would make equal documents look changed.
    const bool bySignature = !jsonTextAt(*now, "contentSignature").isEmpty() &&
                             !jsonTextAt(previewSummary, "contentSignature").isEmpty();
    const bool sameContent = previewContent(*now, bySignature) == previewContent(previewSummary, bySignature);
    if (depth < then) {
        // A full history drops its oldest step as each new one comes: the preview's reply counted
        // its step on top, the history now holds one fewer. With nothing to redo, that is also the
        // depth a step of the designer's made on top of the preview leaves there: the preview is
        // the last step while the document is as it left it, and otherwise may lie under the
        // designer's work, which is never taken for a preview already gone.
        const std::int64_t redo = jsonIntAt(*now, "redoDepth", -1);
        // For a preview counted at 20, depth 19 with redoDepth 0 is this case, and the content
        // decides. After an ordinary undo of the preview the depth is also 19 but redoDepth is 1,
        // so it passes on to the tests below.
        if (depth == then - 1 && redo == 0)
            return sameContent ? PreviewStanding::LastStep : PreviewStanding::Covered;
        // Undoing a step of the designer's made on top of it, in that full history, brings back the
        // document the preview left, one step lower, with that step to redo: the preview is still
        // there. Whether the last step is the preview or one of the designer's that came back to the
        // same document cannot be told, so it is not undone, and the designer is told.
        if (sameContent && redo > 0 && depth + redo == then - 1) return PreviewStanding::Covered;
        // Reached, for instance, at depth 19 with redoDepth 1 after a preview counted at 20: the
        // sum is 20, not the 19 tested above, so the preview itself was undone. In the
        // full-history case the figures are 18 and 1.
        return PreviewStanding::Undone;
    }
    if (depth > then) return PreviewStanding::Covered;
    // Equal depth is not proof by itself: after a preview at 5, an undo to 4 and a new step also
    // stand at 5. Differing content then gives Covered.
    return sameContent ? PreviewStanding::LastStep : PreviewStanding::Covered;
}

// Compares the depth before the run with the one in the summary after it: 7 then 8 is a step, 7
// then 7 is none. When either count is missing or not an integer, a step is assumed, so a possible
// preview is not forgotten.
bool previewMadeStep(const nlohmann::json& evalResult) {
    const auto* before = jsonAt(evalResult, "undoDepthBefore");
    const auto* summary = jsonAt(evalResult, "summary");
    const auto* after = summary ? jsonAt(*summary, "undoDepth") : nullptr;
    if (!before || !before->is_number_integer() || !after || !after->is_number_integer()) return true;
    return after->get<std::int64_t>() > before->get<std::int64_t>();
}

// Unread has its own text; every other standing gets the one about later changes, so the caller
// must have decided beforehand that the preview is being kept.
QString previewKeptMessage(PreviewStanding standing, const QString& stepName) {
    if (standing == PreviewStanding::Unread)
        return QStringLiteral("预览没有撤销：读不到 Illustrator 里文档的当前状态，无法确认撤销只会撤掉预览。"
                              "如不需要预览的结果，请在 Illustrator 中按 Ctrl+Z 撤掉「%1」这一步。")
            .arg(stepName);
    return QStringLiteral(
               "预览没有撤销：预览之后 Illustrator 里的文档又有了改动，自动撤销会把这些改动一起撤掉。"
               "如不需要预览的结果，请在 Illustrator 中按 Ctrl+Z 逐步撤销，直到撤掉「%1」这一步。")
        .arg(stepName);
}

QString replacedStepKeptMessage(PreviewStanding standing, const QString& stepName) {
    if (standing == PreviewStanding::Unread)
        return QStringLiteral(
                   "上一步「%1」没有被撤回，新的脚本没有执行：读不到 Illustrator 里文档的当前状态，"
                   "无法确认撤回只会撤掉上一步。请在 Illustrator 中检查文档后重试。")
            .arg(stepName);
    // Adjacent literals are joined at compile time, so the marker split across two of them is
    // still %1, and one arg call fills each place where it stands.
    return QStringLiteral(
               "上一步「%1」没有被撤回，新的脚本没有执行：它之后 Illustrator 里的文档又有了改动（也可能它已被"
               "手动撤销，或换了文档），自动撤回会把这些改动一起撤掉。请在 Illustrator 中查看文档：如仍要替换"
               "「%"
               "1」的结果，请先手动撤销到它为止再重试；如要保留当前内容，请不撤回上一步、直接在当前文档上执行"
               "。")
        .arg(stepName);
}

// ----- event poll ------------------------------------------------------------------------------
nlohmann::json buildEventPollParams(std::int64_t afterSeq, const std::string& queueId) {
    nlohmann::json p = nlohmann::json::object();
    // A negative place is sent as 0, because a direct conversion to unsigned would turn -1 into a
    // huge number.
    p["afterSeq"] = static_cast<std::uint64_t>(afterSeq < 0 ? 0 : afterSeq);
    p["maxCount"] = static_cast<std::int64_t>(kEventPollMaxCount);
    // Left out while no queue is known; pollHostEvents compares the queue it sent with the one in
    // the reply to notice a plug-in that does not name its queue.
    if (!queueId.empty()) p["queueId"] = queueId;
    return p;
}

// Folds a list of events into one batch: several selection changes ask for a single refresh. There
// is one toast and one notice, so a later event in the list replaces the text of an earlier one.
HostEventBatch readEventPollResult(const nlohmann::json& result, std::int64_t afterSeq) {
    HostEventBatch batch;
    // Read before the early return, since a poll without events must still report its place. When
    // latestSeq is missing the old place is kept, rather than falling back to the start.
    batch.latestSeq = jsonIntAt(result, "latestSeq", afterSeq);
    batch.queueId = jsonTextAt(result, "queueId").toStdString();
    const auto* events = jsonAt(result, "events");
    if (!events || !events->is_array() || events->empty()) return batch;
    batch.hasEvents = true;
    // Static, and of the same const type as the member, so the reference below binds to one of two
    // living objects without copying the payload.
    static const nlohmann::json kNoPayload = nlohmann::json::object();
    for (const auto& ev : *events) {
        const QString name = jsonTextAt(ev, "event");
        const auto* payloadMember = jsonAt(ev, "payload");
        const nlohmann::json& payload =
            payloadMember && payloadMember->is_object() ? *payloadMember : kNoPayload;
        if (name == QLatin1String("event.selectionChanged") ||
            name == QLatin1String("event.documentSwitched")) {
            batch.refresh = true;
        } else if (name == QLatin1String("event.controlBarAction")) {
            // Set whether the action succeeded or not. A payload without "ok" counts as success
            // and raises no toast.
            batch.refresh = true;
            if (!jsonBoolAt(payload, "ok", true)) {
                // A control-bar action reports only its error text: a run that outlived its limit
                // (a pinned capsule has five seconds) is told as a run from the shelf is.
                batch.toast = QStringLiteral("顶栏执行失败：%1")
                                  .arg(hostScriptErrorShownText(jsonTextAt(payload, "error")));
                batch.toastIsError = true;
            }
        } else if (name == QLatin1String("event.liveObjectNotRebuilt")) {
            // Illustrator gave up waiting for a live die line's rebuild: the line is gone from the
            // canvas, and only another edit of the object draws it again.
            batch.notice =
                jsonTextAt(payload, "reason") == QLatin1String("busy")
                    ? QStringLiteral("动态刀版未能重建：之前超时的外扩计算仍在进行，刀线已暂时隐去，"
                                     "对象本身未变。请稍候片刻再编辑一次该对象，刀线会重新生成。")
                    : QStringLiteral("动态刀版重建超时（超过 %1 秒），刀线已暂时隐去，对象本身未变。"
                                     "请简化该对象（减少锚点或路径）后再编辑一次，刀线会重新生成。")
                          .arg(jsonIntAt(payload, "timeoutMs", 3000) / 1000.0);
        } else if (name == QLatin1String("event.preSaveAudit")) {
            // An audit that found nothing stays silent: a missing issueCount reads as 0.
            const auto issues = jsonIntAt(payload, "issueCount", 0);
            if (issues > 0) {
                batch.toast = QStringLiteral("保存前印前体检发现 %1 处风险，已在画布标红提示").arg(issues);
                batch.toastIsError = true;
            }
        }
    }
    return batch;
}

// ----- overlays and highlight -----------------------------------------------------------------
nlohmann::json buildHighlightRequest(const QVariantMap& target, const QString& label,
                                     const QString& colorHex) {
    nlohmann::json p = nlohmann::json::object();
    p["active"] = true;
    p["label"] = utf8(label);
    // A blank colour, spaces included, gives way to the default.
    const QString colour = colorHex.trimmed();
    p["colorHex"] = utf8(colour.isEmpty() ? QStringLiteral("#2563EB") : colour);
    // A nested boundsMm wins over flat edges. Flat edges need at least leftMm and rightMm; a
    // missing topMm or bottomMm becomes 0. Without either form no bounds are sent, and the target
    // is described by its layer and name when those are not empty.
    if (target.contains(QStringLiteral("boundsMm"))) {
        p["boundsMm"] = variantMapToJson(target.value(QStringLiteral("boundsMm")).toMap());
    } else if (target.contains(QStringLiteral("leftMm")) && target.contains(QStringLiteral("rightMm"))) {
        nlohmann::json b = nlohmann::json::object();
        for (const char* key : {"leftMm", "topMm", "rightMm", "bottomMm"})
            b[key] = numberOr(target, QString::fromLatin1(key), 0.0);
        p["boundsMm"] = std::move(b);
    }
    const QString layer = target.value(QStringLiteral("layer")).toString();
    if (!layer.isEmpty()) p["layer"] = utf8(layer);
    const QString name = target.value(QStringLiteral("name")).toString();
    if (!name.isEmpty()) p["name"] = utf8(name);
    return p;
}

nlohmann::json buildHighlightClearRequest() {
    // A brace list whose elements are all pairs starting with a string becomes a JSON object, so
    // this is {"active": false}, not an array.
    return nlohmann::json{{"active", false}};
}

nlohmann::json buildOverlayClearRequest(const QString& layerId) {
    nlohmann::json p = nlohmann::json::object();
    const QString id = layerId.trimmed();
    // A blank id leaves layerId out of the request instead of sending an empty one.
    if (!id.isEmpty()) p["layerId"] = utf8(id);
    return p;
}

// Tries the cases in order: no reply, a result, an error object, anything else. Each failure
// carries a text for the designer, and success carries an empty one.
HostPreviewOutcome readOverlaySetReply(const std::optional<nlohmann::json>& reply,
                                       const std::string& transportError) {
    if (!reply) {
        return {false, transportError.empty() ? QStringLiteral("宿主无响应")
                                              : hostTransportErrorText(transportError)};
    }
    if (reply->is_object() && reply->contains("result")) {
        const auto& r = reply->at("result");
        // A result without "ok" counts as success here, whereas replyResultOk and
        // evaluationSucceeded take its absence as failure.
        if (jsonBoolAt(r, "ok", true)) return {true, {}};
        return {false, jsonTextAt(r, "error", QStringLiteral("宿主叠加层渲染失败"))};
    }
    if (reply->is_object() && reply->contains("error")) {
        return {false,
                jsonTextAt(reply->at("error"), "message", QStringLiteral("当前宿主版本不支持叠加层预览"))};
    }
    return {false, QStringLiteral("宿主无响应")};
}

// ----- capsule preview ------------------------------------------------------------------------
nlohmann::json buildCapsulePreviewRequest(const QVariantMap& capsule, const QVariantMap& effectiveParams,
                                          const QVariantMap& overrideParams) {
    // Works on a copy, so the caller's map keeps its values. Overrides win key by key: {a: 1, b:
    // 2} with {b: 5} gives {a: 1, b: 5}, and an override key that is new is added.
    QVariantMap params = effectiveParams;
    for (auto it = overrideParams.begin(); it != overrideParams.end(); ++it)
        params.insert(it.key(), it.value());
    const unsigned timeoutMs = capsule.contains(QStringLiteral("timeoutMs"))
                                   ? capsule.value(QStringLiteral("timeoutMs")).toUInt()
                                   : kCapsulePreviewDefaultTimeoutMs;
    nlohmann::json p = nlohmann::json::object();
    p["code"] = utf8(capsule.value(QStringLiteral("code")).toString());
    p["params"] = variantMapToJson(params);
    p["transactionName"] =
        utf8(QStringLiteral("预览：") + capsule.value(QStringLiteral("displayName")).toString());
    p["timeoutMs"] = timeoutMs;
    // The next preview or the form's closing undoes this one, checked against this reply.
    p["contentSignature"] = true;
    return p;
}

// ----- control bar and menus ------------------------------------------------------------------
QString capsuleTitle(const QVariantMap& detail) {
    return detail.contains(QStringLiteral("displayName"))
               ? detail.value(QStringLiteral("displayName")).toString()
               : detail.value(QStringLiteral("name")).toString();
}

namespace {
// Makes one widget from a schema field. A missing label falls back to the key and a missing type
// to "number", while a type not known here becomes a text box, so such a parameter can still be
// edited.
nlohmann::json controlBarWidget(const QVariantMap& field, const QString& key,
                                const QVariantMap& defaultParams) {
    const QString label =
        field.contains(QStringLiteral("label")) ? field.value(QStringLiteral("label")).toString() : key;
    const QString type = field.contains(QStringLiteral("type"))
                             ? field.value(QStringLiteral("type")).toString()
                             : QStringLiteral("number");
    // The capsule's own default comes before the one in the schema; when neither exists the value
    // is invalid and converts to 0, false or empty text, depending on the widget.
    const QVariant initial =
        defaultParams.contains(key) ? defaultParams.value(key) : field.value(QStringLiteral("defaultValue"));
    nlohmann::json w = nlohmann::json::object();
    w["id"] = utf8(key);
    w["label"] = utf8(label);
    if (type == QLatin1String("number")) {
        w["type"] = "number";
        w["value"] = initial.toDouble();
        w["unit"] = utf8(field.value(QStringLiteral("unit")).toString());
        w["min"] = numberOr(field, QStringLiteral("min"), -100000.0);
        w["max"] = numberOr(field, QStringLiteral("max"), 100000.0);
        w["step"] = numberOr(field, QStringLiteral("step"), 1.0);
        // Names the "run" entry that buildControlBarGroup puts under "actions"; the two must keep
        // the same name.
        w["onEnterAction"] = "run";
    } else if (type == QLatin1String("boolean")) {
        w["type"] = "toggle";
        w["value"] = initial.toBool();
    } else if (type == QLatin1String("select")) {
        w["type"] = "select";
        // The value and those of the options are all sent as text, so a numeric choice 3 is "3" in
        // both places and can be matched.
        w["value"] = utf8(initial.toString());
        nlohmann::json options = nlohmann::json::array();
        for (const QVariant& o : field.value(QStringLiteral("options")).toList()) {
            const QVariantMap option = o.toMap();
            // On an array, this list of two pairs is appended as one object with "label" and
            // "value".
            options.push_back({{"label", utf8(option.value(QStringLiteral("label")).toString())},
                               {"value", utf8(option.value(QStringLiteral("value")).toString())}});
        }
        w["options"] = std::move(options);
    } else {
        w["type"] = "text";
        w["value"] = utf8(initial.toString());
        w["onEnterAction"] = "run";
    }
    return w;
}
} // namespace

// Gathers up to three parameter widgets, then the run button, and the script they trigger. The
// script travels with the group, so the group carries its own code and time limit.
nlohmann::json buildControlBarGroup(const QString& capsuleId, const QVariantMap& detail) {
    const QString title = capsuleTitle(detail);
    const QVariantMap defaultParams = detail.value(QStringLiteral("defaultParams")).toMap();
    nlohmann::json items = nlohmann::json::array();
    int widgets = 0;
    for (const QVariant& entry : detail.value(QStringLiteral("paramsSchema")).toList()) {
        if (widgets == 3) break; // the bar has room for three; later fields get no widget
        const QVariantMap field = entry.toMap();
        const QString key = field.value(QStringLiteral("key")).toString();
        // A field without a key takes no place, as the count rises after a widget is made. Of five
        // fields with the second lacking a key, the first, third and fourth are shown.
        if (key.isEmpty()) continue;
        items.push_back(controlBarWidget(field, key, defaultParams));
        ++widgets;
    }
    // Added after the loop and outside its limit, so a capsule without parameters still gets a
    // group with its button.
    items.push_back({{"id", utf8(QStringLiteral("btn_") + capsuleId)},
                     {"type", "button"},
                     {"label", utf8(title)},
                     {"primary", true},
                     {"action", "run"},
                     {"tooltip", utf8(QStringLiteral("TESK 胶囊: ") + title)}});
    // Both the button's "action" and the input widgets' "onEnterAction" lead to this entry.
    nlohmann::json run = {{"code", utf8(detail.value(QStringLiteral("code")).toString())},
                          {"transactionName", utf8(title)},
                          {"timeoutMs", 5000}};
    return {{"id", utf8(QStringLiteral("cap_") + capsuleId)},
            {"title", utf8(title)},
            {"visible", true},
            {"persist", true},
            {"items", std::move(items)},
            {"actions", {{"run", std::move(run)}}}};
}

// Unlike the control bar group, a menu item carries no parameters and no time limit: just the code
// and its names.
nlohmann::json buildMenuItem(const QString& capsuleId, const QVariantMap& detail) {
    const QString title = capsuleTitle(detail);
    return {{"id", utf8(capsuleId)},
            {"title", utf8(title)},
            {"shortcutKey", utf8(QStringLiteral("TESK.Capsule.") + capsuleId)},
            {"code", utf8(detail.value(QStringLiteral("code")).toString())},
            {"transactionName", utf8(title)}};
}

// No reply, a reply without a result and a result without "ok" all give false.
bool replyResultOk(const std::optional<nlohmann::json>& reply) {
    const auto* r = hostReplyResult(reply);
    return r && jsonBoolAt(*r, "ok", false);
}

// ----- fonts ----------------------------------------------------------------------------------
nlohmann::json buildFontListRequest() {
    // The script tests for listFonts before calling it, so a host without that function answers
    // with an empty list rather than a script error.
    return {{"code", "return (typeof doc.listFonts === 'function') ? doc.listFonts({ limit: 350 }) : [];"},
            {"params", nlohmann::json::object()},
            {"transactionName", "TESK_ListFonts"},
            {"timeoutMs", 4000}};
}

// A failed request and a host without fonts look the same to the caller: both give an empty list.
// Within a good reply, a bad element is skipped without losing the others.
QVariantList readFontListReply(const std::optional<nlohmann::json>& reply) {
    QVariantList fonts;
    const auto* r = hostReplyResult(reply);
    if (!r || !jsonBoolAt(*r, "ok", false)) return fonts;
    const auto* value = jsonAt(*r, "value");
    if (!value || !value->is_array()) return fonts;
    for (const auto& element : *value) {
        if (!element.is_object()) continue;
        const QString name = jsonTextAt(element, "name");
        // The name is the one member a font must have; an empty displayName is replaced by it,
        // while family and style may stay empty.
        if (name.isEmpty()) continue;
        const QString displayName = jsonTextAt(element, "displayName");
        fonts.append(QVariantMap{{QStringLiteral("name"), name},
                                 {QStringLiteral("displayName"), displayName.isEmpty() ? name : displayName},
                                 {QStringLiteral("family"), jsonTextAt(element, "family")},
                                 {QStringLiteral("style"), jsonTextAt(element, "style")}});
    }
    return fonts;
}

} // namespace tesk::desktop
