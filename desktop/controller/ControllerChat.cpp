// The chat-front operation that the frame's onboarding relies on: sending a prompt in the
// active thread. The user's message is stored in the thread first, then the agent turn starts
// through the host link (a document snapshot first when a host answers).

#include "controller/TeskController.h"

#include "agent/AgentHarness.h"

#include <QDateTime>

#include <initializer_list>

namespace tesk::desktop {

void TeskController::sendPrompt(const QString& promptText) {
    const QString prompt = promptText.trimmed();
    if (prompt.isEmpty() || busy()) return;
    QVariantMap message;
    message.insert(QStringLiteral("role"), QStringLiteral("user"));
    message.insert(QStringLiteral("body"), prompt);
    message.insert(QStringLiteral("timestamp"),
                   QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")));
    const QString threadId = activeThreadId();
    appendThreadMessage(message, QStringLiteral("__active__"));
    // The zero-token demos of the agent loop answer their keywords without a login or a model.
    if (agentHarness_) {
        const auto mentions = [&prompt](std::initializer_list<const char*> words) {
            for (const char* w : words)
                if (prompt.contains(QString::fromUtf8(w))) return true;
            return false;
        };
        if (mentions({"演示多步循环", "测试多步循环", "演示循环"})) {
            agentHarness_->startLocalDemoLoop(threadId);
            return;
        }
        if (mentions({"演示视觉自检", "测试画布截图", "演示画布截图"})) {
            agentHarness_->startVisualDemoLoop(threadId);
            return;
        }
    }
    // The host link reads a fresh document summary first, when the host can be reached.
    launchAgentForPrompt(prompt, threadId, pastedImageDataUrl_);
}

} // namespace tesk::desktop
