// Least form of the chat front's model request for a script, which the host link calls for a
// self-repair retry and when no agent loop exists. The chat front replaces this file with its
// own body. Until then the turn is ended and the designer told, rather than left busy.

#include "controller/TeskController.h"

#include "controller/HostLink.h"

namespace tesk::desktop {

void TeskController::requestAgentFromLlm(const QString& prompt, const QString& previousCode,
                                         const QString& previousError, int attempt, const QString& threadId,
                                         bool compactRetry) {
    Q_UNUSED(prompt);
    Q_UNUSED(previousCode);
    Q_UNUSED(previousError);
    Q_UNUSED(attempt);
    Q_UNUSED(threadId);
    Q_UNUSED(compactRetry);
    busy_ = false;
    busyHint_.clear();
    emit busyChanged();
    showToast(QStringLiteral("AI 脚本修复暂不可用，请修改指令后重新发送"), true);
}

} // namespace tesk::desktop
