// The tool calls of one streamed reply, run strictly one after another: the repeat guard, the
// loop step of each call, the host check, and the tool results fed back to the model.

#include "agent/AgentHarness.h"

#include "agent/AgentLoopSteps.h"

#include <QJsonDocument>
#include <QStringList>

namespace tesk::desktop {

namespace {

// QJsonObject keeps its keys sorted, so equal arguments give equal text whatever order the model
// wrote them in. The repeat guard depends on that.
QString compactJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

const QString kRepeatRefusal =
    QStringLiteral("检测到连续重复调用相同工具与参数，已拦截。请直接基于已有信息完成执行或回复用户。");
const QString kHostMissing = QStringLiteral("未连接设计软件，请先点击「立即连接」或打开 Illustrator。");

QJsonObject refusal(const QString& error) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// Arguments the model wrote but that are no JSON object (cut off, or malformed) reach the
// tools as an empty object, and a tool run on that does what its defaults do: a rollback
// without its step count undoes every change of the run. Such a call is not run.
bool argumentsUnreadable(const AgentStreamToolCall& call) {
    const QByteArray raw = call.argumentsRaw.trimmed().toUtf8();
    // No text at all means a call without arguments, which is allowed, and a filled object shows
    // that parsing worked. What remains is an empty object with some text behind it: "{}" parses
    // to an object and passes, while "[1]" or a text cut off after "{" does not.
    if (raw.isEmpty() || !call.arguments.isEmpty()) return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    return error.error != QJsonParseError::NoError || !doc.isObject();
}

} // namespace

// Keeps a row of synchronous tools from nesting one call deeper for each result. Such a tool
// submits its result while the loop is running, which only sets the resume flag, and the loop then
// goes round again. A tool that answers later leaves the flag false, so the loop ends and its
// answer starts a new one.
void AgentHarness::executeNextStreamToolCall(std::uint64_t runId) {
    if (!isCurrentRun(runId)) return;
    if (run_.dispatchingStreamTools) {
        // A synchronous tool answered while its call is still on the stack: the loop below
        // takes the next call once that stack has unwound.
        run_.streamDispatchResume = true;
        return;
    }
    run_.dispatchingStreamTools = true;
    do {
        // Cleared before each call, so that the flag afterwards tells about this call alone.
        run_.streamDispatchResume = false;
        runOneStreamToolCall(runId);
    } while (run_.streamDispatchResume && isCurrentRun(runId));
    run_.dispatchingStreamTools = false;
    run_.streamDispatchResume = false;
}

// Takes exactly one call from the queue, or, when the queue is empty, closes the step by sending
// the collected images and asking the model again.
void AgentHarness::runOneStreamToolCall(std::uint64_t runId) {
    if (run_.pendingToolCalls.isEmpty()) {
        // Images wait until the queue is empty, because a user message placed between the tool
        // messages would break up the answers that have to follow the assistant's calls directly.
        if (!run_.stepImages.isEmpty()) {
            QStringList captions;
            for (const VisionAttachment& image : run_.stepImages)
                if (!image.label.isEmpty()) captions << image.label;
            QJsonArray parts;
            // The text part comes first: one line for each labelled image, or a general sentence
            // when none has a label.
            parts.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("text")},
                {QStringLiteral("text"),
                 captions.isEmpty()
                     ? QStringLiteral("以上工具附带的画布视觉预览图如下，请结合图像与结构化结果继续判断：")
                     : captions.join(QLatin1Char('\n'))}});
            for (const VisionAttachment& image : run_.stepImages) {
                if (image.dataUrl.isEmpty()) continue;
                // An image that names no detail level is sent as "low".
                parts.append(QJsonObject{
                    {QStringLiteral("type"), QStringLiteral("image_url")},
                    {QStringLiteral("image_url"),
                     QJsonObject{{QStringLiteral("url"), image.dataUrl},
                                 {QStringLiteral("detail"),
                                  image.detail.isEmpty() ? QStringLiteral("low") : image.detail}}}});
            }
            run_.conversation.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                 {QStringLiteral("content"), parts}});
            run_.stepImages.clear();
        }
        stepLoopStream(runId);
        return;
    }

    // Removed from the queue before it runs, so a tool that answers synchronously finds the next
    // call at the front.
    const AgentStreamToolCall call = run_.pendingToolCalls.takeFirst();
    // Tested before the repeat guard, so an unreadable call neither counts as a repeat nor resets
    // the count of the call before it.
    if (argumentsUnreadable(call)) {
        const QString message =
            QStringLiteral("工具「%1」的参数不完整或不是合法的 JSON（可能在生成时被截断），本次未执行。"
                           "请重新生成完整、合法的 JSON 参数后再调用。")
                .arg(call.name);
        beginLoopStep(call.name, toolDisplayLabel(call.name), QString());
        failToolStep(int(run_.loopSteps.size()) - 1, 0, call.name,
                     QStringLiteral("AI 给出的参数不完整，此步未执行"));
        // Even a call that is not run gets a tool message, since the next request needs an answer
        // for its id.
        submitStreamToolResult(runId, call.id, refusal(message));
        return;
    }
    const QString thought = call.arguments.value(QStringLiteral("thought")).toString().trimmed();

    // The signature covers the whole argument object, the thought included, so the same action
    // with another thought counts as a different call.
    const QString signature = call.name + QLatin1Char(':') + compactJson(call.arguments);
    if (signature == run_.repeatSignature) {
        ++run_.repeatCount;
        // The first call sets the count to 0, an identical second one raises it to 1 and still
        // runs, and the third reaches 2 and is refused. A different call in between starts the
        // count anew. The refusal opens no loop step.
        if (run_.repeatCount > 1) {
            submitStreamToolResult(runId, call.id, refusal(kRepeatRefusal));
            return;
        }
    } else {
        run_.repeatSignature = signature;
        run_.repeatCount = 0;
    }

    const AgentToolInfo* tool = findAgentTool(call.name);
    // A tool outside the streamed path is treated like an unknown name, even though the table
    // lists it.
    if (tool && !tool->streamed) tool = nullptr;
    // This branch opens no loop step and submits no result itself, so the calls still queued are
    // not taken from here.
    if (tool && tool->tool == AgentTool::AskUser) {
        showAskCard(call.arguments);
        return;
    }

    beginLoopStep(call.name, toolDisplayLabel(call.name), thought);
    // Fixed now and carried along, because the answer may come after a wait and must finish this
    // very step.
    const int stepIndex = int(run_.loopSteps.size()) - 1;
    if (tool && !tool->needsHost) {
        runStreamToolCall(runId, call, thought, stepIndex, tool);
        return;
    }
    // A reconnect under way is waited for; the next call is taken once this one has answered.
    whenHostUsable(runId, bool(hooks_.evalInHost),
                   [this, runId, call, thought, stepIndex, tool](bool usable) {
                       if (!usable) {
                           finishLoopStep(stepIndex, false, 0, kHostMissing,
                                          QJsonObject{{QStringLiteral("tool"), call.name},
                                                      {QStringLiteral("error"), kHostMissing}});
                           submitStreamToolResult(runId, call.id, refusal(kHostMissing));
                           return;
                       }
                       runStreamToolCall(runId, call, thought, stepIndex, tool);
                   });
}

void AgentHarness::runStreamToolCall(std::uint64_t runId, const AgentStreamToolCall& call,
                                     const QString& thought, int stepIndex, const AgentToolInfo* tool) {
    if (!tool) {
        const QString message = QStringLiteral("未知工具：%1").arg(call.name);
        failToolStep(stepIndex, 0, call.name, message);
        submitStreamToolResult(runId, call.id, refusal(message));
        return;
    }
    // Once a handler is found, answering the call is its task: in this file the queue moves on
    // only through submitStreamToolResult.
    const StreamToolHandler handler = streamToolHandler(tool->tool);
    if (!handler) {
        answerToolNotAvailable(runId, call, stepIndex);
        return;
    }
    (this->*handler)(runId, call, thought, stepIndex);
}

void AgentHarness::answerToolNotAvailable(std::uint64_t runId, const AgentStreamToolCall& call,
                                          int stepIndex) {
    const QString message =
        QStringLiteral("工具「%1」暂不可用：当前版本尚未接入该功能，请改用其他工具完成，或直接回复用户。")
            .arg(call.name);
    finishLoopStep(stepIndex, false, 0, message,
                   QJsonObject{{QStringLiteral("tool"), call.name}, {QStringLiteral("error"), message}});
    submitStreamToolResult(runId, call.id, refusal(message));
}

// The common end of a tool call: it records the answer, keeps its images for the end of the step
// and asks for the next call. It may run inside the dispatch loop or long after it.
void AgentHarness::submitStreamToolResult(std::uint64_t runId, const QString& toolCallId,
                                          const QJsonObject& result, const QList<VisionAttachment>& images) {
    // A late answer from a run that has ended must not land in the conversation of the one that
    // followed.
    if (!isCurrentRun(runId)) return;
    run_.conversation.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                         {QStringLiteral("tool_call_id"), toolCallId},
                                         {QStringLiteral("content"), compactJson(result)}});
    if (!images.isEmpty()) run_.stepImages.append(images);
    executeNextStreamToolCall(runId);
}

} // namespace tesk::desktop
