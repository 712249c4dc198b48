#include "agent/AgentHarness.h"

#include <QDateTime>

namespace tesk::desktop {

AgentHarness::AgentHarness(LlmClient* llm, AgentHostHooks hooks, QObject* parent)
    : QObject(parent), llm_(llm), hooks_(std::move(hooks)) {}

void AgentHarness::startRun(const QString& prompt, const QString& threadId, int maxSteps,
                            const QString& pastedImageDataUrl) {
    Q_UNUSED(prompt);
    Q_UNUSED(maxSteps);
    Q_UNUSED(pastedImageDataUrl);
    // The loop itself is not in this build: answer in the thread with an error message so the
    // user sees that nothing was run and nothing was charged.
    QVariantMap message;
    message.insert(QStringLiteral("role"), QStringLiteral("error"));
    message.insert(QStringLiteral("title"), QStringLiteral("智能体尚未就绪"));
    message.insert(QStringLiteral("body"),
                   QStringLiteral("当前版本尚未接入智能体执行循环，本次请求未执行，也未扣费。"));
    message.insert(QStringLiteral("timestamp"),
                   QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")));
    emit messageReady(message, threadId);
    emit toastRequested(QStringLiteral("智能体尚未就绪，本次请求未执行"), true);
}

void AgentHarness::stop() {
    if (!running_) return;
    running_ = false;
    progressText_.clear();
    emit stateChanged();
}

} // namespace tesk::desktop
