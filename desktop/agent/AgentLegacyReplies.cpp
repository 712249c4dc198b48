// What a good reply of the plain path does: its "mode" runs one tool, hands a final script to
// the terminal script run, asks the designer, or answers. The repeat guard keeps a model that
// calls the same tool with the same arguments from spending the run.

#include "agent/AgentHarness.h"

#include "agent/AgentAskCardFormat.h"
#include "agent/AgentLoopSteps.h"
#include "agent/AgentStepContext.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

namespace {

// A value that is not a JSON string counts as absent.
QString textOf(const QJsonObject& reply, QLatin1String key, const QString& absent = QString()) {
    // The fallback covers only a missing or non-string value. A string of blanks comes back as an
    // empty string, so callers that need visible text must still test for empty.
    const QJsonValue v = reply.value(key);
    return v.isString() ? v.toString().trimmed() : absent;
}

int scriptTimeoutMs(const QJsonValue& v) {
    // Anything but a JSON number gives 5000, even the string "8000". Numbers are rounded and then
    // held between 1000 and 15000: 300 becomes 1000, 2500.4 becomes 2500 and 20000 becomes 15000.
    // Clamping before the cast keeps a huge value from overflowing int.
    if (!v.isDouble()) return 5000;
    return int(std::clamp(std::round(v.toDouble()), 1000.0, 15000.0));
}

} // namespace

// Only a tool reply leads straight to further steps. Asking, answering and a script without code
// end the run here, while a script with code is handed on with the run still open.
void AgentHarness::dispatchLegacyReply(std::uint64_t runId, const QJsonObject& reply) {
    const QString mode = textOf(reply, QLatin1String("mode")).toLower();
    const QString title = textOf(reply, QLatin1String("title"), QStringLiteral("AI 助手"));
    const QString replyText = textOf(reply, QLatin1String("reply"));
    const QString changeSummary = textOf(reply, QLatin1String("changeSummary"));
    // Taken before a branch ends the run. The total already includes this reply, since
    // handleLegacyReply adds its tokens before dispatching.
    const QString tokenText = formatAgentTokenCount(run_.promptTokens + run_.completionTokens);
    const auto loopStepCount = run_.loopSteps.size();

    if (mode == QLatin1String("tool")) {
        const QString tool = textOf(reply, QLatin1String("tool"));
        const QJsonObject args = reply.value(QLatin1String("args")).toObject();
        const QString thought = textOf(reply, QLatin1String("thought"));
        // Goes on through stepLoop, not resendSameStep, so the faulty reply uses up a step and a
        // model that keeps leaving out the name still reaches the limit.
        if (tool.isEmpty()) {
            run_.plainHint = QStringLiteral(
                "你返回了 mode:\"tool\" 但缺少 tool 名称，请指定有效工具名或直接返回 script/ask/chat。");
            stepLoop(runId);
            return;
        }
        // QJsonObject keeps its keys sorted, so the order the model wrote them in does not matter;
        // the thought is not part of the call.
        const QString signature =
            tool + QLatin1Char(':') + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        // Only calls in a row are compared. The first call stores its signature with count 0, the
        // same call again raises it to 1 and earns a warning without running the tool, and a third
        // ends the run. A different call in between resets the count, so A, B, A passes.
        if (signature == run_.repeatSignature) {
            ++run_.repeatCount;
            if (run_.repeatCount == 1) {
                run_.plainHint =
                    QStringLiteral(
                        "警告：你刚刚已经用完全相同的参数调用过 %1，禁止重复调用！请基于已有 loopTrace "
                        "结果直接给出 script、ask 或 chat。")
                        .arg(tool);
                stepLoop(runId);
                return;
            }
            const QString meta = legacyStepMeta();
            endRunCancellingWork();
            QVariantMap message;
            message.insert(QStringLiteral("role"), QStringLiteral("assistant"));
            message.insert(QStringLiteral("title"), QStringLiteral("已中止重复工具调用"));
            message.insert(
                QStringLiteral("body"),
                QStringLiteral("检测到 AI 连续重复调用相同工具「%1」，已自动停止循环以避免额外算力消耗。")
                    .arg(toolDisplayLabel(tool)));
            message.insert(QStringLiteral("meta"), meta);
            message.insert(QStringLiteral("loopSteps"), run_.loopSteps);
            message.insert(QStringLiteral("canSolidify"), false);
            emit messageReady(message, run_.threadId);
            return;
        }
        // Stored before the tool is started, so that the next reply is compared with this call
        // however soon it comes.
        run_.repeatSignature = signature;
        run_.repeatCount = 0;
        dispatchToolCall(runId, tool, args, thought);
        return;
    }

    if (mode == QLatin1String("ask")) {
        endRunCancellingWork();
        const AskCardContent card = readAskCardContent(reply);
        QString cardTitle = title;
        // Reached only when the model sent a blank title, because a missing one has already become
        // the default assistant title.
        if (cardTitle.isEmpty())
            cardTitle =
                card.hasCanvasTargets ? QStringLiteral("请确认目标对象") : QStringLiteral("请确认处理方式");
        QString body = replyText;
        if (body.isEmpty())
            body = card.hasCanvasTargets
                       ? QStringLiteral("请将鼠标悬停在下方选项上查看画布高亮位置，点击确认：")
                       : QStringLiteral("请从下方选择一个处理方案，或输入你的补充要求：");
        QString meta = tokenText;
        // The step count is put in front of the token text only if earlier steps left entries in
        // the trace; a question asked at once shows the tokens alone.
        if (loopStepCount > 0)
            meta = tokenText.isEmpty()
                       ? QStringLiteral("前置 %1 步探测").arg(loopStepCount)
                       : QStringLiteral("前置 %1 步探测 · %2").arg(QString::number(loopStepCount), tokenText);
        emit askCardReady(askCardMessage(card, cardTitle, body, meta, run_.loopSteps), run_.threadId);
        return;
    }

    if (mode == QLatin1String("script")) {
        const QString code = textOf(reply, QLatin1String("code"));
        // Code that is missing, blank or not a string lands here, so the terminal run is never
        // started with nothing to execute.
        if (code.isEmpty()) {
            endRunCancellingWork();
            QVariantMap message;
            message.insert(QStringLiteral("role"), QStringLiteral("assistant"));
            message.insert(QStringLiteral("title"), title);
            message.insert(QStringLiteral("body"),
                           replyText.isEmpty() ? QStringLiteral("模型未生成可执行脚本。") : replyText);
            message.insert(QStringLiteral("meta"), tokenText);
            message.insert(QStringLiteral("loopSteps"), run_.loopSteps);
            message.insert(QStringLiteral("canSolidify"), false);
            emit messageReady(message, run_.threadId);
            return;
        }
        // The reply text stands in for a missing change summary. The three flags count only as
        // JSON booleans: the string "true" leaves them false.
        executeTerminalScript(runId, title, replyText, changeSummary.isEmpty() ? replyText : changeSummary,
                              code, reply.value(QLatin1String("params")).toObject().toVariantMap(),
                              reply.value(QLatin1String("paramsSchema")).toArray().toVariantList(),
                              scriptTimeoutMs(reply.value(QLatin1String("timeoutMs"))),
                              reply.value(QLatin1String("undoPrevious")).toBool(false),
                              reply.value(QLatin1String("promptParamsOnClick")).toBool(false),
                              reply.value(QLatin1String("verifyVisual")).toBool(false));
        return;
    }

    // Any other mode, "chat" included, answers the designer and ends the run.
    endRunCancellingWork();
    QString meta = tokenText;
    if (loopStepCount > 0)
        meta = tokenText.isEmpty()
                   ? QStringLiteral("%1 步工具链").arg(loopStepCount)
                   : QStringLiteral("%1 步工具链 · %2").arg(QString::number(loopStepCount), tokenText);
    // The change summary and script come from what the run has stored, not from this reply, so an
    // answer that follows a script can still carry that script's details.
    const QVariantMap message =
        closingMessage(title.isEmpty() ? QStringLiteral("AI 解答") : title,
                       replyText.isEmpty() ? QStringLiteral("已完成分析与处理。") : replyText, meta,
                       run_.lastChangeSummary, run_.loopSteps, lastScript());
    emit messageReady(message, run_.threadId);
}

} // namespace tesk::desktop
