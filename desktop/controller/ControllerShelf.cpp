// The capsule-library operations of the controller that the frame and the host link rely on:
// the shelf models shown by the views, the chat threads and the capsule detail.

#include "controller/TeskController.h"

namespace tesk::desktop {

void TeskController::refreshShelfModels() {
    capsules_ = shelfStore_.capsules();
    shelfGroups_ = shelfStore_.groups();
    emit capsulesChanged();
    emit shelfChanged();
    rebuildThreadLists();
    emit activeThreadChanged();
}

void TeskController::rebuildThreadLists() {
    freeChatSessions_ = shelfStore_.freeChatSessions();
    activeFreeChatTitle_ = shelfStore_.activeFreeChatTitle();
    capsuleThreads_.clear();
    for (const QVariant& v : capsules_) {
        const QVariantMap capsule = v.toMap();
        const QString id = capsule.value(QStringLiteral("id")).toString();
        const int count = static_cast<int>(shelfStore_.loadCapsuleChat(id).size());
        if (count == 0) continue;
        QVariantMap thread;
        thread.insert(QStringLiteral("capsuleId"), id);
        thread.insert(QStringLiteral("name"), capsule.value(QStringLiteral("name")));
        thread.insert(QStringLiteral("messageCount"), count);
        capsuleThreads_.append(thread);
    }
    activeThreadCapsule_ =
        activeThreadCapsuleId_.isEmpty() ? QVariantMap() : shelfStore_.capsuleById(activeThreadCapsuleId_);
}

void TeskController::appendThreadMessage(const QVariantMap& message, const QString& threadKey) {
    if (threadKey == QStringLiteral("__silent__")) return;
    QString key = threadKey;
    if (key == QStringLiteral("__active__")) key = activeThreadId();
    // An empty key, or "free:" without a session, stands for the active free chat.
    if (isFreeChatThreadId(key) && freeChatSessionIdFromThreadId(key).isEmpty())
        key = freeChatThreadId(activeFreeChatId_);
    const bool active = key == activeThreadId();
    if (active) {
        messages_.append(message);
        saveThreadMessages(key, messages_);
        emit messagesChanged();
    } else {
        QVariantList thread = loadThreadMessages(key);
        thread.append(message);
        saveThreadMessages(key, thread);
    }
    rebuildThreadLists();
    emit activeThreadChanged();
}

void TeskController::switchToFreeChat() {
    if (activeThreadCapsuleId_.isEmpty()) return;
    activeThreadCapsuleId_.clear();
    activeThreadCapsule_.clear();
    activeFreeChatId_ = shelfStore_.activeFreeChatSessionId();
    messages_ = shelfStore_.loadFreeChatMessages(activeFreeChatId_);
    emit messagesChanged();
    rebuildThreadLists();
    emit activeThreadChanged();
}

void TeskController::openCapsuleThread(const QString& capsuleId) {
    const QString id = capsuleId.trimmed();
    if (id.isEmpty() || id == activeThreadCapsuleId_) return;
    activeThreadCapsuleId_ = id;
    messages_ = shelfStore_.loadCapsuleChat(id);
    emit messagesChanged();
    rebuildThreadLists();
    emit activeThreadChanged();
}

QVariantMap TeskController::getCapsuleDetail(const QString& capsuleId) const {
    QVariantMap detail = shelfStore_.capsuleById(capsuleId);
    if (detail.isEmpty()) return {};
    detail.insert(QStringLiteral("effectiveParams"), shelfStore_.effectiveParams(capsuleId));
    detail.insert(QStringLiteral("chatMessageCount"), shelfStore_.loadCapsuleChat(capsuleId).size());
    if (!detail.contains(QStringLiteral("originalJsx")))
        detail.insert(QStringLiteral("originalJsx"), QString());
    if (!detail.contains(QStringLiteral("revisions")))
        detail.insert(QStringLiteral("revisions"), QVariantList());
    return detail;
}

} // namespace tesk::desktop
