// The three ways a capsule's code changes from the views: a hand edit in the code inspector,
// applying a chat script to the open capsule, and rolling back to a snapshot.

#include "controller/TeskController.h"

#include <QDateTime>

namespace tesk::desktop {

namespace {

// Gives the record's revision, or 1 when the field is missing or is not a number. A record without
// the field counts as v1, while a stored 7 comes back as 7.
int revisionOf(const QVariantMap& record) {
    bool ok = false;
    const int r = record.value(QStringLiteral("revision")).toInt(&ok);
    return ok ? r : 1;
}

} // namespace

// An empty capsuleId stands for the capsule whose thread is open. If there is none either, the
// call returns false without a toast.
bool TeskController::rollbackCapsule(const QString& capsuleId, int targetRevision) {
    const QString id = capsuleId.isEmpty() ? activeThreadCapsuleId_ : capsuleId;
    if (id.isEmpty()) return false;
    if (!shelfStore_.rollbackToRevision(id, targetRevision)) {
        // The returned notices are dropped, so the toast below is the only message this method
        // shows for the failure.
        shelfStore_.takeNotices();
        showToast(QStringLiteral("未找到 v%1 版本快照").arg(targetRevision), true);
        return false;
    }
    // Read back after the rollback, because the store decides the number the restored code now
    // carries. If v2 is restored and the store then reports 6, the messages name both: restored
    // v2, now v6.
    const int newRevision = revisionOf(shelfStore_.capsuleById(id));
    refreshShelfModels();
    QVariantMap notice;
    notice.insert(QStringLiteral("role"), QStringLiteral("system"));
    notice.insert(QStringLiteral("title"), QStringLiteral("版本已回滚"));
    notice.insert(QStringLiteral("body"),
                  QStringLiteral("已恢复 v%1 代码（当前记为 v%2）").arg(targetRevision).arg(newRevision));
    notice.insert(QStringLiteral("isExecutionLog"), true);
    notice.insert(QStringLiteral("timestamp"), QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // With this flag false, solidifyMessageAsCapsule turns the notice away, as it carries no
    // script to save.
    notice.insert(QStringLiteral("canSolidify"), false);
    // The capsule id serves as the thread key. The notice appears at once if that thread is shown,
    // and otherwise is only added to its saved messages.
    appendThreadMessage(notice, id);
    showShelfToast(QStringLiteral("已回滚到 v%1（当前 v%2）").arg(targetRevision).arg(newRevision));
    return true;
}

bool TeskController::saveManualCapsuleCode(const QString& capsuleId, const QString& code) {
    if (capsuleId.isEmpty() || code.trimmed().isEmpty()) return false;
    const QVariantMap record = shelfStore_.capsuleById(capsuleId);
    if (record.isEmpty()) return false;
    // Builtin capsules are read-only. The refusal comes before the store is touched, and the toast
    // tells the user to clone the capsule first.
    if (record.value(QStringLiteral("sourceType")).toString() == QLatin1String("builtin")) {
        showToast(QStringLiteral("官方标品为只读，请先克隆到「我的本地」再修改"), true);
        return false;
    }
    // A hand edit supplies code alone, so the parameter schema already on the record is handed
    // back with it unchanged.
    if (!shelfStore_.updateCapsuleCode(capsuleId, code, record.value(QStringLiteral("paramsSchema")).toList(),
                                       QStringLiteral("手动微调源码"), true)) {
        shelfStore_.takeNotices();
        showToast(QStringLiteral("保存源码失败"), true);
        return false;
    }
    refreshShelfModels();
    // The capsule is fetched again because record was read before the update and still holds the
    // old revision.
    showShelfToast(QStringLiteral("源码已保存为 v%1（旧版已自动快照）")
                       .arg(revisionOf(shelfStore_.capsuleById(capsuleId))));
    return true;
}

bool TeskController::applyMessageToActiveCapsule(int messageIndex) {
    if (activeThreadCapsuleId_.isEmpty() || messageIndex < 0 || messageIndex >= messages_.size())
        return false;
    // This is a copy. Changes made to it below reach the thread only when it is written back into
    // messages_.
    QVariantMap message = messages_[messageIndex].toMap();
    const QString code = message.value(QStringLiteral("capsuleCode")).toString().trimmed();
    if (code.isEmpty()) {
        showToast(QStringLiteral("该消息不包含可应用的代码"), true);
        return false;
    }
    const QVariantList schema = message.value(QStringLiteral("capsuleSchema")).toList();
    const QString summary = message.value(QStringLiteral("changeSummary")).toString().trimmed();
    // The revision note is the change summary, or the message title when the summary is blank. A
    // summary of two spaces trims to nothing, so the title is used.
    const QString note = !summary.isEmpty() ? summary : message.value(QStringLiteral("title")).toString();
    const QString id = activeThreadCapsuleId_;
    if (!shelfStore_.updateCapsuleCode(id, code, schema, note, true)) {
        shelfStore_.takeNotices();
        showToast(QStringLiteral("更新胶囊代码失败"), true);
        return false;
    }
    // This only ever switches the prompt on. A message without the flag, or with an empty schema,
    // leaves the capsule's present setting as it was.
    if (message.value(QStringLiteral("promptParamsOnClick")).toBool() && !schema.isEmpty())
        shelfStore_.setPromptParamsOnClick(id, true);
    const QVariantMap record = shelfStore_.capsuleById(id);
    const int newRevision = revisionOf(record);
    // The message is marked only once the store has accepted the code, so after a failed update it
    // can still be applied.
    message.insert(QStringLiteral("canApplyUpdate"), false);
    message.insert(QStringLiteral("applied"), true);
    message.insert(QStringLiteral("appliedRevision"), newRevision);
    messages_[messageIndex] = message;
    saveThreadMessages(activeThreadId(), messages_);
    emit messagesChanged();
    refreshShelfModels();
    showShelfToast(QStringLiteral("已应用更新到「%1」v%2（旧版已自动备份）")
                       .arg(record.value(QStringLiteral("displayName")).toString())
                       .arg(newRevision));
    return true;
}

} // namespace tesk::desktop
