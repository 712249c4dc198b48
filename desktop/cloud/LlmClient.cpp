// The model client's general entries: any plain request, one streamed agent step, and the
// plain agent step with its history window, capsule context and budget.

#include "cloud/LlmClient.h"

#include "platform/TextCut.h"

#include <QJsonDocument>

namespace tesk::desktop {

namespace {

// Turns an instruction and the state around it into a two-message conversation, a system prompt
// plus one JSON user message, and sends it through the cloud account client. requestAgentStep
// builds that conversation and hands it to callHostedEndpoint, which converts the answer with
// fromHosted before it calls back; streamAgentStep passes on messages its caller has built. The
// methods share no state but the cloud_ pointer. Without a cloud client both sending paths report
// a failed result with kNoCloudClient through the callback, before they return.
const QString kChatPath = QStringLiteral("/api/products/tesk/ai/chat");
const QString kStreamPath = QStringLiteral("/api/products/tesk/ai/agent-stream");
const QString kNoCloudClient = QStringLiteral("云端账户模块未初始化");

// Copied field by field: a field added to both records but not here would reach callers with its
// default value.
LlmCompletionResult fromHosted(const HostedAiResponse& r) {
    LlmCompletionResult out;
    out.ok = r.ok;
    out.httpStatus = r.httpStatus;
    out.code = r.code;
    out.message = r.message;
    out.json = r.json;
    out.model = r.model;
    out.promptTokens = r.promptTokens;
    out.completionTokens = r.completionTokens;
    out.cacheHitTokens = r.cacheHitTokens;
    out.costMilliYuan = r.costMilliYuan;
    out.costYuan = r.costYuan;
    out.balanceMilliYuan = r.balanceMilliYuan;
    out.balanceYuan = r.balanceYuan;
    out.elapsedMs = r.elapsedMs;
    return out;
}

// The thread's last prompt is the instruction itself (possibly followed by a line of notes).
bool repeatsInstruction(const QString& body, const QString& trimmedInstruction) {
    // Only the body is trimmed here, so the caller must pass the instruction already trimmed. The
    // line feed in the second test keeps a longer request apart: for "draw a circle", the body
    // "draw a circle\nnotes" matches and "draw a circle chart" does not.
    const QString b = body.trimmed();
    return b == trimmedInstruction || b.startsWith(trimmedInstruction + QLatin1Char('\n'));
}

} // namespace

// The cloud client is neither owned nor watched: it may be null, but otherwise has to outlive this
// object.
LlmClient::LlmClient(CloudAccountClient* cloud, QObject* parent) : QObject(parent), cloud_(cloud) {}

void LlmClient::callHostedEndpoint(const QString& path, const QJsonArray& messages, int maxTokens,
                                   int timeoutMs, CompletionCallback done) {
    // The callback runs inside this call, with ok false, status 0 and an empty code. It is called
    // untested, so done must hold a function.
    if (!cloud_) {
        LlmCompletionResult r;
        r.message = kNoCloudClient;
        done(r);
        return;
    }
    // The lambda captures the callback but not this object, so converting a late answer does not
    // depend on the LlmClient still existing.
    cloud_->postHostedAi(path, messages, maxTokens, timeoutMs,
                         [done = std::move(done)](const HostedAiResponse& r) { done(fromHosted(r)); });
}

CloudAccountClient::AbortFunction LlmClient::streamAgentStep(const QJsonArray& messages,
                                                             const QJsonArray& tools, int maxTokens,
                                                             const QString& reasoningEffort, int timeoutMs,
                                                             HostedAiStreamCallbacks callbacks) {
    // onComplete fires before the caller has received the abort function, so it must not count on
    // having one.
    if (!cloud_) {
        if (callbacks.onComplete) {
            HostedAiStreamResult r;
            r.message = kNoCloudClient;
            callbacks.onComplete(r);
        }
        return {};
    }
    return cloud_->postHostedAiStream(kStreamPath, messages, tools, maxTokens, reasoningEffort, timeoutMs,
                                      std::move(callbacks));
}

QJsonObject makeFunctionTool(const QString& name, const QString& description, const QJsonObject& parameters) {
    return {{QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name},
                                                     {QStringLiteral("description"), description},
                                                     {QStringLiteral("parameters"), parameters}}}};
}

void LlmClient::requestAgentStep(const QString& instruction, const QVariantMap& documentSummary,
                                 const QVariantList& history, const QString& previousCode,
                                 const QString& previousError, CompletionCallback done,
                                 const QVariantMap& capsuleDetail, const QJsonObject& loopState,
                                 const QList<VisionAttachment>& attachments, bool compact) {
    // A detail map without an id counts as a general thread. This flag selects the system prompt,
    // the script context and the larger budget below.
    const bool capsuleThread =
        !capsuleDetail.isEmpty() && !capsuleDetail.value(QStringLiteral("id")).toString().isEmpty();

    QJsonObject user;
    user.insert(QStringLiteral("instruction"), instruction);
    QJsonObject summary = QJsonObject::fromVariantMap(documentSummary);
    // Only the copy loses its scene objects, and only in a compact capsule step; a compact general
    // step still sends them.
    if (capsuleThread && compact) summary.remove(QStringLiteral("sceneObjects"));
    user.insert(QStringLiteral("docSummary"), summary);
    if (!loopState.isEmpty()) user.insert(QStringLiteral("loop"), loopState);
    if (!attachments.isEmpty()) {
        QJsonArray labels;
        for (const VisionAttachment& a : attachments)
            if (!a.label.isEmpty()) labels.append(a.label);
        if (!labels.isEmpty()) user.insert(QStringLiteral("visualAttachments"), labels);
    }
    if (capsuleThread) {
        // An invalid QVariant would convert to 0, so a missing revision is caught first and sent
        // as 1.
        const QVariant revision = capsuleDetail.value(QStringLiteral("revision"));
        user.insert(
            QStringLiteral("activeCapsule"),
            QJsonObject{
                {QStringLiteral("id"), capsuleDetail.value(QStringLiteral("id")).toString()},
                {QStringLiteral("name"), capsuleDetail.value(QStringLiteral("displayName")).toString()},
                {QStringLiteral("revision"), revision.isValid() ? revision.toInt() : 1},
                {QStringLiteral("currentCode"), capsuleDetail.value(QStringLiteral("code")).toString()},
                {QStringLiteral("currentParamsSchema"),
                 QJsonArray::fromVariantList(capsuleDetail.value(QStringLiteral("paramsSchema")).toList())}});
    }

    // The history window: the thread up to its last message that is not an execution log,
    // without that message when it is the instruction itself.
    const QString trimmedInstruction = instruction.trimmed();
    qsizetype end = 0; // a thread of execution logs only gives an empty window
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        const QVariantMap m = history.at(i).toMap();
        if (m.value(QStringLiteral("isExecutionLog")).toBool()) continue;
        // The role test keeps an assistant message that merely quotes the instruction in the
        // window.
        const bool repeated =
            m.value(QStringLiteral("role")).toString() == QStringLiteral("user") &&
            repeatsInstruction(m.value(QStringLiteral("body")).toString(), trimmedInstruction);
        end = repeated ? i : i + 1;
        break;
    }
    const qsizetype windowSize = compact ? 4 : 8;
    // Worked example: with ten messages, a log at 9 and the repeated instruction at 8, end is 8;
    // the window is 0 to 7, or 4 to 7 when compact. Positions are counted before the filters
    // below, so skipped messages use up places and fewer entries may be sent.
    const qsizetype begin = std::max<qsizetype>(0, end - windowSize);
    const int bodyLimit = compact ? 180 : 320;
    QJsonArray window;
    QJsonObject lastExecutedScript;
    for (qsizetype i = begin; i < end; ++i) {
        const QVariantMap m = history.at(i).toMap();
        if (m.value(QStringLiteral("isExecutionLog")).toBool()) continue;
        QString role = m.value(QStringLiteral("role")).toString();
        const QString title = m.value(QStringLiteral("title")).toString();
        if (role == QStringLiteral("assistant")) {
            if (title == QStringLiteral("未识别到具体指令")) continue;
        } else if (role == QStringLiteral("error")) {
            // Tested before the role changes, since the notice is recognised by role and title
            // together. Other errors go out as assistant turns, leaving only user and assistant
            // roles in the window.
            if (title == QStringLiteral("AI 云端服务提示")) continue;
            role = QStringLiteral("assistant");
        } else if (role != QStringLiteral("user")) {
            continue;
        }
        QJsonObject entry{{QStringLiteral("role"), role},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("body"),
                           leftWholeCharacters(m.value(QStringLiteral("body")).toString(), bodyLimit)}};
        const QString changeSummary = m.value(QStringLiteral("changeSummary")).toString();
        if (!changeSummary.isEmpty()) entry.insert(QStringLiteral("changeSummary"), changeSummary);
        if (m.value(QStringLiteral("applied")).toBool())
            entry.insert(QStringLiteral("status"), QStringLiteral("已应用到胶囊"));
        window.append(entry);
        const QString code = m.value(QStringLiteral("capsuleCode")).toString().trimmed();
        // Each later script overwrites the earlier one, so the newest in the window wins. Code in
        // messages skipped above is not considered.
        if (!code.isEmpty())
            lastExecutedScript = {
                {QStringLiteral("title"), title},
                {QStringLiteral("code"), leftWholeCharacters(code, 2400)},
                {QStringLiteral("params"),
                 QJsonObject::fromVariantMap(m.value(QStringLiteral("runParams")).toMap())},
                {QStringLiteral("paramsSchema"),
                 QJsonArray::fromVariantList(m.value(QStringLiteral("capsuleSchema")).toList())}};
    }
    user.insert(QStringLiteral("history"), window);
    // A capsule thread already carries its current code, uncut, in activeCapsule.
    if (!capsuleThread && !lastExecutedScript.isEmpty())
        user.insert(QStringLiteral("lastExecutedScript"), lastExecutedScript);
    if (compact) user.insert(QStringLiteral("compactOutputNotice"), compactRetryNotice());
    // The error decides: previous code passed without an error is not sent.
    if (!previousError.isEmpty()) {
        user.insert(QStringLiteral("previousCode"), previousCode);
        user.insert(QStringLiteral("previousError"), previousError);
        user.insert(QStringLiteral("repairNotice"), repairNotice());
    }

    // QJsonObject keeps its keys sorted, so the order of the inserts above has no effect on this
    // text.
    const QString userText = QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact));
    QJsonValue userContent = userText;
    // Without attachments the content stays a plain string; with them it becomes an array whose
    // first part is the text. If no attachment has a data URL, the array holds that text alone.
    if (!attachments.isEmpty()) {
        QJsonArray parts{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                     {QStringLiteral("text"), userText}}};
        for (const VisionAttachment& a : attachments) {
            if (a.dataUrl.isEmpty()) continue;
            parts.append(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                            {QStringLiteral("image_url"),
                             QJsonObject{{QStringLiteral("url"), a.dataUrl},
                                         {QStringLiteral("detail"),
                                          a.detail.isEmpty() ? QStringLiteral("auto") : a.detail}}}});
        }
        userContent = parts;
    }
    const QJsonArray messages{
        QJsonObject{
            {QStringLiteral("role"), QStringLiteral("system")},
            {QStringLiteral("content"), capsuleThread ? capsuleAgentStepPrompt() : generalAgentStepPrompt()}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                    {QStringLiteral("content"), userContent}}};

    // A plain general step gets 12288 tokens and 100 seconds, a compact one 14336 tokens in the
    // same time, and any capsule or attachment step 14336 tokens and 120 seconds. Attachments
    // count here even when their image was skipped.
    const bool large = !attachments.isEmpty() || capsuleThread;
    const int maxTokens = large ? 14336 : (compact ? 14336 : 12288);
    const int timeoutMs = large ? 120000 : 100000;
    callHostedEndpoint(kChatPath, messages, maxTokens, timeoutMs, std::move(done));
}

} // namespace tesk::desktop
