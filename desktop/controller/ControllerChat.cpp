// The chat-front operation that the frame's onboarding relies on: sending a prompt in the
// active thread. The user's message is stored in the thread first, then the agent turn starts
// through the host link (a document snapshot first when a host answers).

#include "controller/TeskController.h"

#include <QDateTime>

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
    // The host link reads a fresh document summary first, when the host can be reached.
    launchAgentForPrompt(prompt, threadId, pastedImageDataUrl_);
}

} // namespace tesk::desktop
