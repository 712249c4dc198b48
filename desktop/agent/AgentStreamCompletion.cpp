// What the end of a streamed step leads to: the plain endpoint for good, the tool calls, the
// final answer, one compact retry, or the error message of the run.

#include "agent/AgentHarness.h"

#include "agent/AgentReplyClassifiers.h"
#include "agent/AgentStepContext.h"
#include "platform/TextCut.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSet>

#include <utility>

namespace tesk::desktop {

namespace {

// These three codes alone qualify for the compact retry; a failure with another code ends the run
// at once.
bool isRetriableStreamCode(const QString& code) {
    return code == QStringLiteral("AI_EMPTY") || code == QStringLiteral("AI_TRUNCATED") ||
           code == QStringLiteral("AI_STREAM_INTERRUPTED");
}

// Each call of a reply answered under its own id: a model that leaves the id out or gives two
// calls the same one would otherwise get results it cannot tell apart, and the next request,
// whose tool messages no longer answer each call once, is refused by the model service.
QList<AgentStreamToolCall> withDistinctCallIds(QList<AgentStreamToolCall> calls, int step) {
    // Collected before a single id is replaced, so that a generated id cannot clash with one that
    // a later call in the list brought along.
    QSet<QString> taken;
    for (const AgentStreamToolCall& call : calls)
        taken.insert(call.id);
    QSet<QString> used;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        AgentStreamToolCall& call = calls[i];
        // The first call to use an id keeps it; a blank id or a later duplicate gets a new one
        // built from the step and the position. In step 3 the ids "a", "a" and "" become "a",
        // "call_tesk_3_2" and "call_tesk_3_3".
        if (!call.id.trimmed().isEmpty() && !used.contains(call.id)) {
            used.insert(call.id);
            continue;
        }
        QString id = QStringLiteral("call_tesk_%1_%2").arg(step).arg(i + 1);
        // Each round makes the id one character longer, so the loop ends after finitely many
        // clashes.
        while (taken.contains(id) || used.contains(id))
            id += QLatin1Char('_');
        call.id = id;
        used.insert(id);
    }
    return calls;
}

} // namespace

void AgentHarness::onStreamStepComplete(std::uint64_t runId, const HostedAiStreamResult& result) {
    // A result that belongs to a run no longer current is dropped before it can touch the abort
    // handle or the counters of its successor.
    if (!isCurrentRun(runId)) return;
    streamAbort_ = {}; // the request has ended; nothing is left to cancel
    if (result.aborted) return;

    if (result.endpointUnavailable) {
        qInfo("[AgentHarness] /ai/agent-stream not available on server, falling back to legacy /ai/chat");
        // The flag lives in the harness and not in run_, so it is not tied to the state of this
        // run.
        useLegacyEndpoint_ = true;
        // The step is handed back because the request brought no answer and should not use up one
        // of the run's steps.
        if (run_.step > 0) --run_.step;
        stepLoopLegacy(runId);
        return;
    }

    if (result.ok) {
        // A good reply restores the retry allowance, so the limit of one applies to failures in a
        // row and not to the whole run.
        run_.compactRetryCount = 0;
        run_.costYuan += result.costYuan;
        run_.promptTokens += result.promptTokens;
        run_.completionTokens += result.completionTokens;
        run_.cacheHitTokens += result.cacheHitTokens;
        run_.reasoningTokens += result.reasoningTokens;
        if (!result.model.isEmpty()) run_.modelName = result.model;
        run_.forceHighEffort = false;

        if (!result.toolCalls.isEmpty()) {
            // The same corrected list fills the assistant message and the pending queue, so the
            // tool messages added later carry the ids announced here.
            const QList<AgentStreamToolCall> toolCalls = withDistinctCallIds(result.toolCalls, run_.step);
            QJsonArray calls;
            for (const AgentStreamToolCall& call : toolCalls) {
                // The arguments go back as the raw text the model wrote, even when they could not
                // be parsed.
                calls.append(QJsonObject{{QStringLiteral("id"), call.id},
                                         {QStringLiteral("type"), QStringLiteral("function")},
                                         {QStringLiteral("function"),
                                          QJsonObject{{QStringLiteral("name"), call.name},
                                                      {QStringLiteral("arguments"), call.argumentsRaw}}}});
            }
            QJsonObject assistant;
            assistant.insert(QStringLiteral("role"), QStringLiteral("assistant"));
            assistant.insert(QStringLiteral("content"), result.content);
            assistant.insert(QStringLiteral("tool_calls"), calls);
            if (!result.thinking.trimmed().isEmpty()) {
                assistant.insert(QStringLiteral("reasoning_content"),
                                 leftWholeCharacters(result.thinking, 16000));
            }
            // This has to happen before the first call is dispatched: a synchronous tool appends
            // its result at once, and that result must follow the message that asked for it.
            run_.conversation.append(assistant);
            run_.streamingThinking.clear();
            run_.streamingContent.clear();
            run_.streamingToolName.clear();
            run_.pendingToolCalls = toolCalls;
            // Images left from an earlier step would otherwise be sent along with the results of
            // this one.
            run_.stepImages.clear();
            executeNextStreamToolCall(runId);
            return;
        }

        // Without tool calls the reply is the final answer, and a blank one is replaced by a fixed
        // sentence so that the card has a body.
        const QString answer = result.content.trimmed();
        const QString body = answer.isEmpty() ? QStringLiteral("已完成分析与处理。") : answer;
        const QString meta = usageMetaText(int(run_.loopSteps.size()));
        endRunCancellingWork();
        const QVariantMap message =
            closingMessage(run_.lastScriptTitle.isEmpty() ? QStringLiteral("AI 助手") : run_.lastScriptTitle,
                           body, meta, run_.lastChangeSummary, run_.loopSteps, lastScript());
        emit messageReady(message, run_.threadId);
        return;
    }

    // The retry count is raised before the new request, so a second such failure in a row falls
    // through to the failure at the end.
    if (isRetriableStreamCode(result.code) && run_.compactRetryCount < 1) {
        ++run_.compactRetryCount;
        if (run_.step > 0) --run_.step;
        beginLoopStep(QStringLiteral("compact_retry"), QStringLiteral("精简自动重试"),
                      QStringLiteral("流式通道返回异常（未扣费），正在以轻量思考模式自动重试"));
        // The retry is recorded as a loop step that begins and finishes at once; the last index is
        // the one just opened.
        finishLoopStep(int(run_.loopSteps.size()) - 1, true, result.elapsedMs,
                       QStringLiteral("轻量思考自动重试"),
                       QJsonObject{{QStringLiteral("tool"), QStringLiteral("compact_retry")},
                                   {QStringLiteral("reason"), result.message}});
        // This request stays in the conversation, so later steps of the run send it too.
        run_.conversation.append(QJsonObject{
            {QStringLiteral("role"), QStringLiteral("user")},
            {QStringLiteral("content"),
             QStringLiteral("上一次响应中断或为空（未扣费），请极简思考并直接调用所需工具或简洁作答。")}});
        stepLoopStream(runId);
        return;
    }

    endRunWithModelFailure(result.code, result.httpStatus, result.message, result.elapsedMs, QString());
}

} // namespace tesk::desktop
