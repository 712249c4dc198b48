// What the answers to chat script runs, undos, redos and silent rollbacks become: toasts, chat
// messages, timing figures, the busy state and a fresh document summary.

#include "controller/HostLink.h"

#include "chat/ChatMessage.h"
#include "chat/ChatThreads.h"
#include "controller/HostLinkScriptRun.h"
#include "controller/HostReply.h"
#include "platform/HostScriptErrorText.h"

#include <QDateTime>

namespace tesk::desktop {

namespace {
const QString kSilentThread = QStringLiteral("__silent__");

QString timestampNow() {
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

void HostLink::endScriptBusy() {
    if (hooks_.setBusy) hooks_.setBusy(false, QString());
}

void HostLink::handleScriptRunResult(const std::optional<nlohmann::json>& reply,
                                     const QString& transportError, double roundTripMs,
                                     const ScriptRunContext& ctx, const UndoneStep& undoneStep) {
    lastRoundTripMs_ = roundTripMs;
    const bool executionLog = !ctx.capsuleId.isEmpty();
    const bool silent = ctx.threadKey == kSilentThread;
    // A failure is reported with the step undone before it, if that could not be brought back.
    const bool previousLost = undoneStep.lostAfter(evaluationSucceeded(reply));
    const auto withLostNote = [previousLost, &undoneStep](const QString& text) {
        return previousLost ? text + QLatin1Char('\n') + previousStepLostNote(undoneStep.redoFoundNothing)
                            : text;
    };

    if (!reply) {
        endScriptBusy();
        resetHostConnectionState();
        showToast(withLostNote(QStringLiteral("IPC 通信中断")), true);
        appendScriptRunError(ctx, QStringLiteral("IPC 通信中断"), withLostNote(transportError));
        return;
    }
    const nlohmann::json* result = hostReplyResult(reply);
    if (!result) {
        endScriptBusy();
        if (undoneStep.summary) applyHostSnapshot(*undoneStep.summary);
        // A JSON-RPC error (for example Illustrator refusing its application context) would
        // otherwise leave the designer with a run that silently did nothing. The host's own message
        // is not shown, as for every other call; a run taken back unrun says so and what to do.
        const QString notStarted = notStartedInTimeText(reply);
        showToast(withLostNote(ctx.title + QStringLiteral(" · ") +
                               (notStarted.isEmpty() ? kHostInvalidReplyText : notStarted)),
                  true);
        return;
    }
    const nlohmann::json& r = *result;
    const bool ok = jsonBoolAt(r, "ok", false);
    lastEngineMs_ = jsonDoubleAt(r, "elapsedMs", 0);
    emit metricsChanged();
    if (const auto* summary = jsonAt(r, "summary")) applyHostSnapshot(*summary);
    if (undoneStep.summary) applyHostSnapshot(*undoneStep.summary);
    const QStringList logs = jsonTextList(jsonAt(r, "logs"));
    const QString engineMs1 = QString::number(lastEngineMs_, 'f', 1);
    const AgentRetryContext& retry = ctx.retry;

    if (!ok) {
        const QString error = hostScriptErrorText(jsonTextAt(r, "error", QStringLiteral("Unknown error")));
        const bool timedOut = jsonBoolAt(r, "timedOut", false);
        const bool rolledBack = jsonBoolAt(r, "rolledBack", false);
        if (retry.fromModel && !timedOut && retry.attempt < retry.maxAttempts) {
            // The model gets the failed code and its error; the turn stays busy through the retry.
            if (hooks_.retryWithModel) {
                // The step this run replaced is back: the repair replaces it in turn.
                AgentRetryContext repair = retry;
                repair.replacesPrevious = undoneStep.restored;
                hooks_.retryWithModel(repair, ctx.code, error);
                return;
            }
        }
        endScriptBusy();
        // The model above reads the plug-in's words; the toast and the card are the designer's.
        const QString failure =
            withLostNote(hostScriptFailureText(timedOut, rolledBack, hostScriptErrorShownText(error)));
        showToast(ctx.title + QStringLiteral(" · ") + failure, true);
        appendScriptRunError(ctx, ctx.title + QStringLiteral(" · 已中止"), failure,
                             QStringLiteral("耗时 %1 ms").arg(engineMs1));
        emit actionExecuted();
        return;
    }

    endScriptBusy();
    if (executionLog) {
        if (hooks_.recordCapsuleEngineMs) hooks_.recordCapsuleEngineMs(ctx.capsuleId, lastEngineMs_);
    }
    QString body;
    if (!logs.isEmpty()) {
        body = logs.join(QLatin1Char('\n'));
    } else {
        const auto* value = jsonAt(r, "value");
        const nlohmann::json shown = value ? *value : nlohmann::json();
        body = QString::fromStdString(shown.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    // A run that offers its code to be kept (a script card with its save or update button, the
    // parameter-form demonstration) is a card of the feed: the offline mark would file it among
    // the execution records, where the designer never sees the card. Capsule runs and the
    // silent reruns keep the mark.
    const bool offeredAsCard = !executionLog && !ctx.capsuleCode.isEmpty();
    QString meta;
    if (retry.fromModel) {
        const QString tokens = formatTokenCount(retry.promptTokens + retry.completionTokens);
        meta = tokens.isEmpty() ? QStringLiteral("耗时 %1 ms").arg(engineMs1)
                                : QStringLiteral("耗时 %1 ms · %2").arg(engineMs1, tokens);
        if (retry.attempt > 1) meta += QStringLiteral(" · 自愈 %1 次").arg(retry.attempt - 1);
        if (ctx.undoFirst) meta += QStringLiteral(" · 已自动撤回上步");
    } else if (offeredAsCard) {
        meta = QStringLiteral("耗时 %1 ms").arg(engineMs1);
    } else {
        meta = QStringLiteral("耗时 %1 ms · 离线原生执行").arg(engineMs1);
    }
    showToast(QStringLiteral("⚡ %1 完成（%2 ms）").arg(ctx.title, QString::number(lastEngineMs_, 'f', 2)),
              false);
    if (!silent && hooks_.appendThreadMessage) {
        const bool freeChat = ChatThreads::isFreeChatThreadId(ctx.threadKey);
        const bool hasCapsuleCode = !ctx.capsuleCode.isEmpty();
        QVariantMap message{
            {QStringLiteral("role"), QStringLiteral("assistant")},
            {QStringLiteral("title"), ctx.title},
            {QStringLiteral("body"), body},
            {QStringLiteral("meta"), meta},
            {QStringLiteral("isExecutionLog"), executionLog},
            {QStringLiteral("timestamp"), timestampNow()},
            {QStringLiteral("canSolidify"), freeChat && hasCapsuleCode},
            {QStringLiteral("solidified"), false},
            {QStringLiteral("canApplyUpdate"), !freeChat && hasCapsuleCode},
            {QStringLiteral("applied"), false},
            {QStringLiteral("appliedRevision"), 0},
            {QStringLiteral("changeSummary"), retry.changeSummary},
            {QStringLiteral("capsuleCode"), ctx.capsuleCode},
            {QStringLiteral("capsuleSchema"), ctx.schema},
            {QStringLiteral("promptParamsOnClick"), ctx.promptParamsOnClick || retry.promptParamsOnClick},
            {QStringLiteral("runParams"), ctx.params}};
        // A card of the feed carries a bounded head of the result; an execution record keeps it
        // whole.
        if (!isExecutionRecord(message)) message.insert(QStringLiteral("body"), boundedResultBody(body));
        hooks_.appendThreadMessage(message, ctx.threadKey);
    }
    emit actionExecuted();
}

void HostLink::handleScriptRunUndoRefused(const QString& message, bool connectionLost, double roundTripMs,
                                          const ScriptRunContext& ctx) {
    if (connectionLost) {
        // The same as a run whose reply never came.
        handleScriptRunResult(std::nullopt, message, roundTripMs, ctx);
        return;
    }
    lastRoundTripMs_ = roundTripMs;
    endScriptBusy();
    showToast(ctx.title + QStringLiteral(" · ") + message, true);
    appendScriptRunError(ctx, ctx.title + QStringLiteral(" · 已中止"), message);
}

void HostLink::appendScriptRunError(const ScriptRunContext& ctx, const QString& title, const QString& body,
                                    const QString& meta) {
    if (ctx.threadKey == kSilentThread) return;
    QVariantMap card{{QStringLiteral("role"), QStringLiteral("error")},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("isExecutionLog"), !ctx.capsuleId.isEmpty()},
                     {QStringLiteral("timestamp"), timestampNow()},
                     {QStringLiteral("canSolidify"), false}};
    if (!meta.isEmpty()) card.insert(QStringLiteral("meta"), meta);
    if (hooks_.appendThreadMessage) hooks_.appendThreadMessage(card, ctx.threadKey);
}

void HostLink::handleUndoRedoResult(const std::optional<nlohmann::json>& reply, bool lostConnection,
                                    bool redo) {
    if (lostConnection) resetHostConnectionState();
    const nlohmann::json* result = hostReplyResult(reply);
    if (!result) return;
    if (const auto* summary = jsonAt(*result, "summary")) applyHostSnapshot(*summary);
    if (!jsonBoolAt(*result, "ok", false)) return;
    const QString name = jsonTextAt(*result, redo ? "redoneTransaction" : "undoneTransaction");
    showToast((redo ? QStringLiteral("已重做：%1") : QStringLiteral("已撤销：%1")).arg(name), false);
    if (!hooks_.appendThreadMessage) return;
    hooks_.appendThreadMessage(
        {{QStringLiteral("role"), QStringLiteral("system")},
         {QStringLiteral("title"), redo ? QStringLiteral("已重做") : QStringLiteral("已撤销")},
         {QStringLiteral("body"), name},
         {QStringLiteral("canSolidify"), false}},
        QStringLiteral("__active__"));
}

void HostLink::handleSilentRollbackResult(const std::optional<nlohmann::json>& reply, bool lostConnection) {
    if (lostConnection) resetHostConnectionState();
    if (const auto* result = hostReplyResult(reply))
        if (const auto* summary = jsonAt(*result, "summary")) applyHostSnapshot(*summary);
}

} // namespace tesk::desktop
