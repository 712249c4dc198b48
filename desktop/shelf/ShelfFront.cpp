// The shelf's published rows, the capsule detail, and the group, order, alias, shortcut and
// deletion operations of the shelf tab.

#include "shelf/ShelfFront.h"

#include "shelf/ShelfStore.h"

namespace tesk::desktop {

// Turns each shelf command into a store change followed by a refresh of what the views see. The
// store holds the truth; shelfGroups_ and capsules_ are copies that change only in publish(), so
// anything reading them sees the state of the last publication. A store refusal in the group,
// order and capsule commands ends the method before publish() and returns false or an empty id.
// After a success the message goes through showToast(), which lets waiting store notices take its
// place, while silent variants call showNotices() alone.
ShelfFront::ShelfFront(ShelfStore* store, Hooks hooks, QObject* parent)
    : QObject(parent), store_(store), hooks_(std::move(hooks)) {}

void ShelfFront::toast(const QString& message, bool isError) const {
    if (hooks_.toast) hooks_.toast(message, isError);
}

// Asks the store rather than the published rows, so it is right even before publish(). An unknown
// capsule or a revision that is missing or not a number counts as 1; a stored 0 is returned as 0.
int ShelfFront::revisionOf(const QString& capsuleId) const {
    bool ok = false;
    const int r = store_->capsuleById(capsuleId).value(QStringLiteral("revision")).toInt(&ok);
    return ok ? r : 1;
}

bool ShelfFront::showNotices() {
    const QStringList notices = store_->takeNotices();
    if (notices.isEmpty()) return false;
    QString text = notices.first();
    if (notices.size() > 1)
        text += QStringLiteral("（另有 %1 项同类问题，可在胶囊库文件夹中查看）").arg(notices.size() - 1);
    if (hooks_.notice)
        hooks_.notice(text);
    else
        toast(text, true);
    return true;
}

// The notices are drained even when the message is empty, so an empty message still brings waiting
// troubles to the designer.
void ShelfFront::showToast(const QString& message) {
    // A save the disk refused matters more than the success it would otherwise report.
    if (!showNotices() && !message.isEmpty()) toast(message, false);
}

// Both row lists are replaced before either signal goes out, so a slot on one signal never reads a
// new list beside an old one. The published hook comes last, when directly connected views have
// already taken the new rows.
void ShelfFront::publish() {
    shelfGroups_ = store_->shelfGroupRows();
    capsules_ = store_->capsuleList();
    emit shelfChanged();
    emit capsulesChanged();
    if (hooks_.published) hooks_.published();
}

// Searches the published copy, not the store, so a renamed group keeps its old name here until the
// next publish().
QString ShelfFront::groupName(const QString& groupId) const {
    for (const QVariant& g : shelfGroups_) {
        const QVariantMap group = g.toMap();
        if (group.value(QStringLiteral("id")).toString() == groupId)
            return group.value(QStringLiteral("name")).toString();
    }
    return {};
}

QVariantMap ShelfFront::capsuleDetail(const QString& capsuleId) const {
    QVariantMap detail = store_->capsuleById(capsuleId);
    if (detail.isEmpty()) return {};
    // What the store writes together with those files: a save, a rollback or an import changes
    // the revision, and a pull the revision or the content stamp (a cloud copy of the same
    // revision and script with another stamp still leaves a backup behind).
    QVariantList readAt;
    for (const char* key : {"revision", "code", "paramsSchema", "contentHash", "hasOriginalJsx", "updatedAt"})
        readAt.append(detail.value(QLatin1StringView(key)));
    if (detailFiles_.capsuleId != capsuleId || detailFiles_.readAt != readAt)
        detailFiles_ = {capsuleId, readAt, store_->readOriginalJsx(capsuleId),
                        store_->listRevisions(capsuleId)};
    detail.insert(QStringLiteral("originalJsx"), detailFiles_.originalJsx);
    detail.insert(QStringLiteral("effectiveParams"), store_->effectiveParams(capsuleId));
    detail.insert(QStringLiteral("revisions"), detailFiles_.revisions);
    detail.insert(QStringLiteral("chatMessageCount"), store_->capsuleChatMessageCount(capsuleId));
    return detail;
}

void ShelfFront::rememberParams(const QString& capsuleId, const QVariantMap& params) {
    if (capsuleId.isEmpty() || params.isEmpty()) return;
    store_->rememberParams(capsuleId, params);
    publish();
    showNotices();
}

void ShelfFront::recordEngineMs(const QString& capsuleId, double engineMs) {
    store_->setLastEngineMs(capsuleId, engineMs);
    publish();
}

// An empty id means the store refused; nothing is published or toasted then, and the caller has
// only the return value to go by. The store gets the name as typed, while the toast shows it
// trimmed.
QString ShelfFront::createGroup(const QString& name) {
    const QString id = store_->createGroup(name);
    if (id.isEmpty()) return id;
    publish();
    showToast(QStringLiteral("已创建分组「%1」").arg(name.trimmed()));
    return id;
}

bool ShelfFront::renameGroup(const QString& groupId, const QString& newName) {
    if (!store_->renameGroup(groupId, newName)) return false;
    publish();
    showToast(QStringLiteral("分组已重命名为「%1」").arg(newName.trimmed()));
    return true;
}

bool ShelfFront::deleteGroup(const QString& groupId) {
    // Checked before the store is asked, because deleting moves the group's scripts to another
    // group, so one must remain. With two groups the deletion goes ahead; with one it ends in the
    // error toast.
    if (store_->groups().size() < 2) {
        toast(QStringLiteral("至少需要保留 1 个分组"), true);
        return false;
    }
    // A group that is gone already (deleted while a menu still held it) changes nothing.
    if (!store_->deleteGroup(groupId)) return false;
    publish();
    showToast(QStringLiteral("已删除分组（原脚本已移至首个分组）"));
    return true;
}

bool ShelfFront::toggleGroup(const QString& groupId) {
    if (!store_->toggleGroupExpanded(groupId)) return false;
    publish();
    showNotices();
    return true;
}

bool ShelfFront::renameCapsule(const QString& capsuleId, const QString& newName) {
    if (!store_->renameCapsule(capsuleId, newName)) return false;
    publish();
    showToast(QStringLiteral("已更新脚本名称"));
    return true;
}

bool ShelfFront::moveCapsule(const QString& capsuleId, const QString& targetGroupId) {
    if (!store_->moveCapsule(capsuleId, targetGroupId)) return false;
    publish();
    showToast(QStringLiteral("已移动脚本分组"));
    return true;
}

bool ShelfFront::moveCapsuleToGroupAt(const QString& capsuleId, const QString& targetGroupId, int targetIndex,
                                      bool silent) {
    if (!store_->moveCapsuleToGroupAt(capsuleId, targetGroupId, targetIndex)) return false;
    publish();
    // Silent drops only the success message; a refused save is still told.
    if (silent) {
        showNotices();
        return true;
    }
    const QString name = store_->capsuleById(capsuleId).value(QStringLiteral("displayName")).toString();
    showToast(name.isEmpty() ? QStringLiteral("已更新胶囊排序")
                             : QStringLiteral("已更新「%1」排序位置").arg(name));
    return true;
}

bool ShelfFront::reorderCapsule(const QString& capsuleId, int targetIndex, bool silent) {
    if (!store_->reorderCapsule(capsuleId, targetIndex)) return false;
    publish();
    if (silent) {
        showNotices();
        return true;
    }
    const QString name = store_->capsuleById(capsuleId).value(QStringLiteral("displayName")).toString();
    // The position is read back from the store after the move instead of being taken from
    // targetIndex, so the toast tells where the capsule really stands. It counts from 1 within the
    // first group that lists the capsule: index 2 there reads "第 3 位". It stays 0 when no group
    // lists it.
    int position = 0;
    for (const ShelfGroup& g : store_->groups()) {
        const int at = static_cast<int>(g.capsuleIds.indexOf(capsuleId));
        if (at >= 0) {
            position = at + 1;
            break;
        }
    }
    showToast(name.isEmpty() ? QStringLiteral("已更新胶囊排序")
                             : QStringLiteral("已将「%1」移至第 %2 位").arg(name).arg(position));
    return true;
}

bool ShelfFront::moveCapsuleStep(const QString& capsuleId, int delta, bool silent) {
    if (!store_->moveCapsuleStep(capsuleId, delta)) return false;
    publish();
    if (silent)
        showNotices();
    else
        showToast(delta < 0 ? QStringLiteral("胶囊已前移") : QStringLiteral("胶囊已后移"));
    return true;
}

bool ShelfFront::setShortcut(const QString& capsuleId, const QString& shortcut) {
    if (!store_->setShortcut(capsuleId, shortcut)) return false;
    publish();
    // Text of blanks only counts as a cleared shortcut in the message; the store was handed the
    // untrimmed text above.
    const QString t = shortcut.trimmed();
    showToast(t.isEmpty() ? QStringLiteral("已清除快捷键") : QStringLiteral("已绑定快捷键 %1").arg(t));
    return true;
}

bool ShelfFront::setPromptParamsOnClick(const QString& capsuleId, bool enabled) {
    if (!store_->setPromptParamsOnClick(capsuleId, enabled)) return false;
    publish();
    showToast(enabled ? QStringLiteral("已设为左键点击弹出参数设置框")
                      : QStringLiteral("已设为左键静默直跑（Alt+左键调参）"));
    return true;
}

bool ShelfFront::deleteCapsule(const QString& capsuleId) {
    if (!store_->deleteCapsule(capsuleId)) return false;
    // Stored again under its id, it is another capsule with files of its own.
    if (detailFiles_.capsuleId == capsuleId) detailFiles_ = {};
    if (hooks_.activeThreadCapsuleId && hooks_.leaveCapsuleThread) {
        const QString shown = hooks_.activeThreadCapsuleId();
        if (!shown.isEmpty() && shown == capsuleId) hooks_.leaveCapsuleThread();
    }
    // A run in the capsule's thread would go on changing the document with no thread left to
    // tell of it (its last notice to the gone thread is dropped by the store).
    if (hooks_.stopAgentRunIn) hooks_.stopAgentRunIn(capsuleId);
    publish();
    showToast(QStringLiteral("已从本地胶囊库移除"));
    return true;
}

} // namespace tesk::desktop
