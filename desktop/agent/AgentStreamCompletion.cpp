// What the end of a streamed step leads to: the plain endpoint for good, the tool calls, the
// final answer, one compact retry, or the error message of the run.

#include "agent/AgentHarness.h"

#include "agent/AgentStepContext.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <utility>

namespace tesk::desktop {

namespace {

bool isRetriableStreamCode(const QString& code) {
    return code == QStringLiteral("AI_EMPTY") || code == QStringLiteral("AI_TRUNCATED") ||
           code == QStringLiteral("AI_STREAM_INTERRUPTED");
}

} // namespace

void AgentHarness::onStreamStepComplete(std::uint64_t runId, const HostedAiStreamResult& result) {
    if (!isCurrentRun(runId)) return;
    streamAbort_ = {}; // the request has ended; nothing is left to cancel
    if (result.aborted) return;

    if (result.endpointUnavailable) {
        qInfo("[AgentHarness] /ai/agent-stream not available on server, falling back to legacy /ai/chat");
        useLegacyEndpoint_ = true;
        if (step_ > 0) --step_;
        stepLoopLegacy(runId);
        return;
    }

    if (result.ok) {
        compactRetryCount_ = 0;
        costYuan_ += result.costYuan;
        promptTokens_ += result.promptTokens;
        completionTokens_ += result.completionTokens;
        cacheHitTokens_ += result.cacheHitTokens;
        reasoningTokens_ += result.reasoningTokens;
        if (!result.model.isEmpty()) modelName_ = result.model;
        forceHighEffort_ = false;

        if (!result.toolCalls.isEmpty()) {
            QJsonArray calls;
            for (const AgentStreamToolCall& call : result.toolCalls) {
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
                assistant.insert(QStringLiteral("reasoning_content"), leftCodeUnits(result.thinking, 16000));
            }
            conversation_.append(assistant);
            streamingThinking_.clear();
            streamingContent_.clear();
            streamingToolName_.clear();
            pendingToolCalls_ = result.toolCalls;
            stepImages_.clear();
            executeNextStreamToolCall(runId);
            return;
        }

        const QString answer = result.content.trimmed();
        const QString body = answer.isEmpty() ? QStringLiteral("已完成分析与处理。") : answer;
        const QString meta = usageMetaText(int(loopSteps_.size()));
        endRunCancellingWork();
        const QVariantMap message =
            closingMessage(lastScriptTitle_.isEmpty() ? QStringLiteral("AI 助手") : lastScriptTitle_, body,
                           meta, lastChangeSummary_, loopSteps_, lastScript());
        emit messageReady(message, threadId_);
        return;
    }

    if (isRetriableStreamCode(result.code) && compactRetryCount_ < 1) {
        ++compactRetryCount_;
        if (step_ > 0) --step_;
        beginLoopStep(QStringLiteral("compact_retry"), QStringLiteral("精简自动重试"),
                      QStringLiteral("流式通道返回异常（未扣费），正在以轻量思考模式自动重试"));
        finishLoopStep(int(loopSteps_.size()) - 1, true, result.elapsedMs, QStringLiteral("轻量思考自动重试"),
                       QJsonObject{{QStringLiteral("tool"), QStringLiteral("compact_retry")},
                                   {QStringLiteral("reason"), result.message}});
        conversation_.append(QJsonObject{
            {QStringLiteral("role"), QStringLiteral("user")},
            {QStringLiteral("content"),
             QStringLiteral("上一次响应中断或为空（未扣费），请极简思考并直接调用所需工具或简洁作答。")}});
        stepLoopStream(runId);
        return;
    }

    const bool notLoggedIn = result.httpStatus == 401 || result.code == QStringLiteral("NOT_LOGGED_IN");
    const bool canRetry =
        !prompt_.isEmpty() && !notLoggedIn && result.code != QStringLiteral("INSUFFICIENT_BALANCE");
    endRunCancellingWork();
    emit toastRequested(result.message, true);
    if (notLoggedIn) emit loginRequired();

    QVariantMap message;
    message.insert(QStringLiteral("role"), QStringLiteral("error"));
    message.insert(QStringLiteral("title"), result.code == QStringLiteral("INSUFFICIENT_BALANCE")
                                                ? QStringLiteral("算力余额不足")
                                                : QStringLiteral("AI 云端服务提示"));
    message.insert(QStringLiteral("body"), result.message);
    message.insert(QStringLiteral("meta"),
                   result.elapsedMs > 0
                       ? QStringLiteral("%1 ms · 本次未扣费").arg(QString::number(result.elapsedMs, 'f', 0))
                       : QString());
    message.insert(QStringLiteral("loopSteps"), loopSteps_);
    message.insert(QStringLiteral("canSolidify"), false);
    message.insert(QStringLiteral("canRetry"), canRetry);
    message.insert(QStringLiteral("retryPrompt"), canRetry ? prompt_ : QString());
    message.insert(QStringLiteral("retryImage"), canRetry ? pastedImageDataUrl_ : QString());
    message.insert(QStringLiteral("hasRetryImage"), canRetry && !pastedImageDataUrl_.isEmpty());
    emit messageReady(message, threadId_);
}

} // namespace tesk::desktop
