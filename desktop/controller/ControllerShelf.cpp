// The controller's shelf: the models the views read, the capsule detail, and the group, order,
// alias, shortcut and deletion operations of the shelf tab.

#include "controller/TeskController.h"

namespace tesk::desktop {

bool TeskController::showShelfNotices() {
    const QStringList notices = shelfStore_.takeNotices();
    if (notices.isEmpty()) return false;
    QString text = notices.first();
    if (notices.size() > 1)
        text += QStringLiteral("（另有 %1 项同类问题，可在胶囊库文件夹中查看）").arg(notices.size() - 1);
    showToast(text, true);
    return true;
}

void TeskController::showShelfToast(const QString& message) {
    // A save the disk refused matters more than the success it would otherwise report.
    if (!showShelfNotices() && !message.isEmpty()) showToast(message, false);
}

void TeskController::refreshShelfModels() {
    shelfGroups_ = shelfStore_.shelfGroupRows();
    capsules_ = shelfStore_.capsuleList();
    emit shelfChanged();
    emit capsulesChanged();
    refreshThreadModels();
}

void TeskController::refreshThreadModels() {
    capsuleThreads_ = shelfStore_.capsuleThreadRows();
    activeFreeChatId_ = shelfStore_.activeFreeChatSessionId();
    activeFreeChatTitle_ = shelfStore_.activeFreeChatTitle();
    freeChatSessions_ = shelfStore_.freeChatSessionRows();
    if (!activeThreadCapsuleId_.isEmpty()) {
        const QVariantMap detail = getCapsuleDetail(activeThreadCapsuleId_);
        if (!detail.isEmpty()) {
            activeThreadCapsule_ = detail;
        } else {
            activeThreadCapsuleId_.clear();
            activeThreadCapsule_.clear();
            messages_ = shelfStore_.loadFreeChatMessages(activeFreeChatId_);
            emit messagesChanged();
        }
    } else {
        activeThreadCapsule_.clear();
    }
    emit activeThreadChanged();
}

QVariantMap TeskController::getCapsuleDetail(const QString& capsuleId) const {
    QVariantMap detail = shelfStore_.capsuleById(capsuleId);
    if (detail.isEmpty()) return {};
    detail.insert(QStringLiteral("originalJsx"), shelfStore_.readOriginalJsx(capsuleId));
    detail.insert(QStringLiteral("effectiveParams"), shelfStore_.effectiveParams(capsuleId));
    detail.insert(QStringLiteral("revisions"), shelfStore_.listRevisions(capsuleId));
    detail.insert(QStringLiteral("chatMessageCount"), shelfStore_.capsuleChatMessageCount(capsuleId));
    return detail;
}

void TeskController::rememberCapsuleParams(const QString& capsuleId, const QVariantMap& params) {
    if (capsuleId.isEmpty() || params.isEmpty()) return;
    shelfStore_.rememberParams(capsuleId, params);
    refreshShelfModels();
    showShelfNotices();
}

QString TeskController::createShelfGroup(const QString& name) {
    const QString id = shelfStore_.createGroup(name);
    if (id.isEmpty()) return id;
    refreshShelfModels();
    showShelfToast(QStringLiteral("已创建分组「%1」").arg(name.trimmed()));
    return id;
}

bool TeskController::renameShelfGroup(const QString& groupId, const QString& newName) {
    if (!shelfStore_.renameGroup(groupId, newName)) return false;
    refreshShelfModels();
    showShelfToast(QStringLiteral("分组已重命名为「%1」").arg(newName.trimmed()));
    return true;
}

bool TeskController::deleteShelfGroup(const QString& groupId) {
    if (!shelfStore_.deleteGroup(groupId)) {
        showToast(QStringLiteral("至少需要保留 1 个分组"), true);
        return false;
    }
    refreshShelfModels();
    showShelfToast(QStringLiteral("已删除分组（原脚本已移至首个分组）"));
    return true;
}

bool TeskController::toggleShelfGroup(const QString& groupId) {
    if (!shelfStore_.toggleGroupExpanded(groupId)) return false;
    refreshShelfModels();
    showShelfNotices();
    return true;
}

bool TeskController::renameCapsule(const QString& capsuleId, const QString& newName) {
    if (!shelfStore_.renameCapsule(capsuleId, newName)) return false;
    refreshShelfModels();
    showShelfToast(QStringLiteral("已更新脚本名称"));
    return true;
}

bool TeskController::moveCapsule(const QString& capsuleId, const QString& targetGroupId) {
    if (!shelfStore_.moveCapsule(capsuleId, targetGroupId)) return false;
    refreshShelfModels();
    showShelfToast(QStringLiteral("已移动脚本分组"));
    return true;
}

bool TeskController::moveCapsuleToGroupAt(const QString& capsuleId, const QString& targetGroupId,
                                          int targetIndex, bool silent) {
    if (!shelfStore_.moveCapsuleToGroupAt(capsuleId, targetGroupId, targetIndex)) return false;
    refreshShelfModels();
    if (silent) {
        showShelfNotices();
        return true;
    }
    const QString name = shelfStore_.capsuleById(capsuleId).value(QStringLiteral("displayName")).toString();
    showShelfToast(name.isEmpty() ? QStringLiteral("已更新胶囊排序")
                                  : QStringLiteral("已更新「%1」排序位置").arg(name));
    return true;
}

bool TeskController::reorderCapsule(const QString& capsuleId, int targetIndex, bool silent) {
    if (!shelfStore_.reorderCapsule(capsuleId, targetIndex)) return false;
    refreshShelfModels();
    if (silent) {
        showShelfNotices();
        return true;
    }
    const QString name = shelfStore_.capsuleById(capsuleId).value(QStringLiteral("displayName")).toString();
    int position = 0;
    for (const ShelfGroup& g : shelfStore_.groups()) {
        const int at = static_cast<int>(g.capsuleIds.indexOf(capsuleId));
        if (at >= 0) {
            position = at + 1;
            break;
        }
    }
    showShelfToast(name.isEmpty() ? QStringLiteral("已更新胶囊排序")
                                  : QStringLiteral("已将「%1」移至第 %2 位").arg(name).arg(position));
    return true;
}

bool TeskController::moveCapsuleStep(const QString& capsuleId, int delta, bool silent) {
    if (!shelfStore_.moveCapsuleStep(capsuleId, delta)) return false;
    refreshShelfModels();
    if (silent)
        showShelfNotices();
    else
        showShelfToast(delta < 0 ? QStringLiteral("胶囊已前移") : QStringLiteral("胶囊已后移"));
    return true;
}

bool TeskController::setCapsuleShortcut(const QString& capsuleId, const QString& shortcut) {
    if (!shelfStore_.setShortcut(capsuleId, shortcut)) return false;
    refreshShelfModels();
    const QString t = shortcut.trimmed();
    showShelfToast(t.isEmpty() ? QStringLiteral("已清除快捷键") : QStringLiteral("已绑定快捷键 %1").arg(t));
    return true;
}

bool TeskController::setCapsulePromptParamsOnClick(const QString& capsuleId, bool enabled) {
    if (!shelfStore_.setPromptParamsOnClick(capsuleId, enabled)) return false;
    refreshShelfModels();
    showShelfToast(enabled ? QStringLiteral("已设为左键点击弹出参数设置框")
                           : QStringLiteral("已设为左键静默直跑（Alt+左键调参）"));
    return true;
}

bool TeskController::deleteCapsule(const QString& capsuleId) {
    if (!shelfStore_.deleteCapsule(capsuleId)) return false;
    if (!activeThreadCapsuleId_.isEmpty() && activeThreadCapsuleId_ == capsuleId) enterFreeChatThread();
    refreshShelfModels();
    showShelfToast(QStringLiteral("已从本地胶囊库移除"));
    return true;
}

} // namespace tesk::desktop
