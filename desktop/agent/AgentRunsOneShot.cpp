// The chat's single model request: sent without tools, it ends in one outcome in the thread that
// asked (a reply, an ask card, or a script run straight away). It is the road of a
// prompt when no agent loop exists, and every repair of its script comes back here. The state of
// a request travels in its callback; the runs keep none between requests.

#include "agent/AgentRuns.h"

#include "agent/AgentReplyClassifiers.h"
#include "chat/ChatMessage.h"
#include "chat/ChatThreads.h"
#include "chat/OneShotReply.h"
#include "cloud/LlmClient.h"

namespace tesk::desktop {

namespace {
// The request's arguments are captured by value for its reply, and the reply handler either ends
// the turn or sends another request. Two cases loop back from here: a truncated reply, once in
// compact form under the same attempt number, and a script with a forbidden call, under the next
// number up to the limit. The other endings clear the busy state before posting their message,
// except that a script run leaves this to the executor.
const QString kSandboxRefusal = QStringLiteral(
    "安全策略拦截：严禁使用 eval/Function/require/网络/外部对象调用，请仅使用 doc.* 与 params。");
// Attempts count from 1, so this allows a first answer and two repairs. The number also travels in
// the retry context as maxAttempts, so that repairs of a failed run can keep to the same limit.
constexpr int kLastAttempt = 3;
} // namespace

void AgentRuns::endChatTurn() {
    setBusy(false, QString());
}

void AgentRuns::requestAgentFromLlm(const QString& prompt, const QString& previousCode,
                                    const QString& previousError, int attempt, const QString& threadKey,
                                    bool compactRetry, bool replacePrevious) {
    // The key of a capsule's thread serves as the capsule id. A free chat gets an empty map, hence
    // an empty name and the general hint below.
    const QVariantMap capsule =
        ChatThreads::isFreeChatThreadId(threadKey) ? QVariantMap() : capsuleDetail(threadKey);
    const QString capsuleName = capsule.value(QStringLiteral("displayName")).toString();
    // The order of the tests matters: a compact retry of attempt 2 shows the truncation hint, a
    // plain attempt 2 the repair hint, and only a plain first attempt can name the capsule.
    QString hint;
    if (compactRetry)
        hint = QStringLiteral("输出偏长触发截断（未扣费），正在切换精简模式自动重试...");
    else if (attempt > 1)
        hint = QStringLiteral("AI 正在自愈修复脚本（第 %1 次重试）...").arg(attempt);
    else if (capsuleName.isEmpty())
        hint = QStringLiteral("云端 AI 正在思考并编排原生脚本...");
    else
        hint = QStringLiteral("云端 AI 正在改写胶囊「%1」...").arg(capsuleName);
    setBusy(true, hint);

    const QVariantList history = chat_.threadMessages(threadKey);
    // The callback copies the strings because the reply may arrive after this call has returned
    // and its reference parameters are gone.
    llm_.requestAgentStep(
        prompt, docSummary(), history, previousCode, previousError,
        [this, prompt, previousCode, previousError, attempt, threadKey, compactRetry,
         replacePrevious](const LlmCompletionResult& result) {
            handleOneShotReply(result, prompt, previousCode, previousError, attempt, threadKey, compactRetry,
                               replacePrevious);
        },
        capsule, QJsonObject(), {}, compactRetry);
}

// Failure is handled first, since the reply's JSON is read only on success. After that, any mode
// other than ask or script is shown as a plain text answer.
void AgentRuns::handleOneShotReply(const LlmCompletionResult& result, const QString& prompt,
                                   const QString& previousCode, const QString& previousError, int attempt,
                                   const QString& threadKey, bool compactRetry, bool replacePrevious) {
    if (!result.ok) {
        // The flag limits this to one compact retry per attempt: if the compact request is
        // truncated too, its failure is shown. The attempt number is passed on unchanged, so the
        // retry uses up no repair and does not alter the cost note.
        if (!compactRetry && isTruncatedFailure(result.code, result.message)) {
            requestAgentFromLlm(prompt, previousCode, previousError, attempt, threadKey, true,
                                replacePrevious);
            return;
        }
        endChatTurn();
        showToast(result.message, true);
        if (result.httpStatus == 401 || result.code == QLatin1String("NOT_LOGGED_IN"))
            requestOpenLoginModal();
        QVariantMap failure =
            makeNoticeMessage(QStringLiteral("error"), modelFailureTitle(result.code), result.message);
        // A repair follows an answer that was paid for; only the failed request itself went unpaid.
        const bool paidBefore = attempt > 1;
        const QString costNote =
            paidBefore ? QStringLiteral("本轮此前步骤已扣费") : QStringLiteral("本次未扣费");
        // Attempt 2 failing after 1234 ms gives the time followed by the note that earlier steps
        // were charged. With no elapsed time, attempt 2 shows that note alone and attempt 1 shows
        // nothing.
        failure.insert(QStringLiteral("meta"),
                       result.elapsedMs > 0
                           ? QStringLiteral("%1 ms · %2").arg(qRound64(result.elapsedMs)).arg(costNote)
                           : (paidBefore ? costNote : QString()));
        chat_.appendThreadMessage(failure, threadKey);
        return;
    }

    const OneShotReply reply = readOneShotReply(result.json, attempt);
    const QString tokenMeta = formatTokenCount(result.promptTokens + result.completionTokens);

    if (reply.mode == QLatin1String("ask")) {
        endChatTurn();
        chat_.appendThreadMessage(buildOneShotAskCard(result.json, tokenMeta), threadKey);
        requestFocusChatWindow();
        return;
    }

    if (reply.mode == QLatin1String("script")) {
        // A script reply without code has nothing to run or repair, so it ends the turn as an
        // ordinary assistant notice.
        if (reply.code.isEmpty()) {
            endChatTurn();
            QVariantMap m = makeNoticeMessage(QStringLiteral("assistant"), reply.title,
                                              reply.reply.isEmpty() ? QStringLiteral("模型未生成可执行脚本。")
                                                                    : reply.reply);
            m.insert(QStringLiteral("meta"), tokenMeta);
            chat_.appendThreadMessage(m, threadKey);
            return;
        }
        // Tested before the code can reach the executor. Refused on attempt 1 or 2, the code goes
        // back to the model with the refusal as its error; refused on attempt 3, it ends in an
        // error card. The repair starts with compactRetry false, so it may have a compact retry of
        // its own.
        if (scriptUsesForbiddenCall(reply.code)) {
            if (attempt < kLastAttempt) {
                requestAgentFromLlm(prompt, reply.code, kSandboxRefusal, attempt + 1, threadKey, false,
                                    replacePrevious);
                return;
            }
            endChatTurn();
            chat_.appendThreadMessage(
                makeNoticeMessage(QStringLiteral("error"), QStringLiteral("安全策略已拦截"),
                                  QStringLiteral("模型生成的脚本包含沙箱禁止的调用，已拒绝执行。")),
                threadKey);
            return;
        }
        // Nothing about the request is kept in the object, so what a later repair needs, such as
        // prompt, thread and attempt number, has to travel with the run.
        AgentRetryContext retry;
        retry.prompt = prompt;
        retry.model = result.model;
        retry.threadKey = threadKey;
        retry.changeSummary = reply.changeSummary.isEmpty() ? reply.reply : reply.changeSummary;
        retry.params = reply.params;
        retry.promptTokens = result.promptTokens;
        retry.completionTokens = result.completionTokens;
        retry.costYuan = result.costYuan;
        retry.balanceYuan = result.balanceYuan;
        retry.elapsedMs = result.elapsedMs;
        retry.attempt = attempt;
        retry.maxAttempts = kLastAttempt;
        retry.fromModel = true;
        retry.promptParamsOnClick = reply.promptParamsOnClick;
        // The run takes over the busy hint and ends the turn (or asks for a repair).
        executeScriptAsync(reply.code, reply.params, reply.title, reply.timeoutMs, reply.title, reply.code,
                           reply.paramsSchema, QString(), retry, threadKey,
                           reply.undoPrevious || replacePrevious, reply.promptParamsOnClick);
        return;
    }

    endChatTurn();
    QVariantMap answer = makeNoticeMessage(
        QStringLiteral("assistant"), reply.title.isEmpty() ? QStringLiteral("AI 解答") : reply.title,
        reply.reply.isEmpty() ? QStringLiteral("已完成分析。") : reply.reply);
    answer.insert(QStringLiteral("meta"), tokenMeta);
    chat_.appendThreadMessage(answer, threadKey);
}

} // namespace tesk::desktop
