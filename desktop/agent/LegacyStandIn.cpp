// Until the plain endpoint's step loop and the ask cards are in this build, a run that needs
// them ends with a message that says so: nothing was run and nothing was charged.
// (This file goes away when the plain path and the ask cards land.)

#include "agent/AgentHarness.h"

#include <QDateTime>

namespace tesk::desktop {

namespace {

QVariantMap notAvailableMessage(const QString& body) {
    QVariantMap message;
    message.insert(QStringLiteral("role"), QStringLiteral("error"));
    message.insert(QStringLiteral("title"), QStringLiteral("AI 云端服务提示"));
    message.insert(QStringLiteral("body"), body);
    message.insert(QStringLiteral("timestamp"),
                   QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")));
    message.insert(QStringLiteral("canSolidify"), false);
    return message;
}

} // namespace

void AgentHarness::stepLoopLegacy(std::uint64_t runId) {
    if (!isCurrentRun(runId)) return;
    const QVariantList steps = loopSteps_;
    endRunCancellingWork();
    QVariantMap message = notAvailableMessage(QStringLiteral(
        "云端流式接口暂未上线，当前版本暂不支持备用的普通接口，本次请求未继续执行，也未扣费。"));
    message.insert(QStringLiteral("loopSteps"), steps);
    emit toastRequested(QStringLiteral("云端流式接口暂未上线"), true);
    emit messageReady(message, threadId_);
}

void AgentHarness::showAskCard(const QJsonObject& arguments) {
    Q_UNUSED(arguments);
    if (!running_) return;
    const QVariantList steps = loopSteps_;
    endRunCancellingWork();
    QVariantMap message = notAvailableMessage(QStringLiteral(
        "AI 需要你确认后才能继续，但当前版本暂不支持交互确认卡。请补充说明你的要求后重新发送。"));
    message.insert(QStringLiteral("loopSteps"), steps);
    emit messageReady(message, threadId_);
}

} // namespace tesk::desktop
