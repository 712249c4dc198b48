// Entering capsule threads: opening a capsule's own thread (built-in capsules through a copy),
// copying a capsule, a blank capsule, and saving a chat script result as a new capsule.

#include "controller/TeskController.h"

#include "shelf/CapsuleIcons.h"

namespace tesk::desktop {

namespace {

// Makes a capsule's stored chat the active thread and provides the ways into it: opening, copying,
// creating blank, and turning a chat script into a capsule. The first three settle on a capsule
// id, forking or creating a record where needed, and then pass through this helper, which writes
// the controller's active id and messages through the references it is given. Saving from chat
// differs: it stores the capsule and a seeded thread for it but leaves the current thread open.
void enterCapsuleThread(TeskController* c, QString& activeId, QVariantList& messages, const ShelfStore& store,
                        const QString& id) {
    // The id and the messages are both replaced before any signal goes out, so a handler that
    // reads them never sees the new thread's id with the old thread's messages.
    activeId = id;
    messages = store.loadCapsuleChat(id);
    emit c->messagesChanged();
    c->refreshThreadModels();
    emit c->requestSwitchToChatTab();
}

} // namespace

void TeskController::openCapsuleThread(const QString& capsuleId) {
    if (capsuleId.trimmed().isEmpty()) {
        // A blank id stands for the free chat. The thread is switched only when a capsule thread
        // is open; the chat tab is requested either way.
        if (!activeThreadCapsuleId_.isEmpty()) enterFreeChatThread();
        emit requestSwitchToChatTab();
        return;
    }
    const QVariantMap record = shelfStore_.capsuleById(capsuleId);
    if (record.isEmpty()) {
        showToast(QStringLiteral("未找到目标胶囊"), true);
        return;
    }
    QString id = capsuleId;
    // A built-in capsule is not given a thread of its own: it is forked first and the thread opens
    // on the copy's id, so later edits leave the built-in record alone.
    if (record.value(QStringLiteral("sourceType")).toString() == QLatin1String("builtin")) {
        id = shelfStore_.forkCapsule(capsuleId, QString());
        if (id.isEmpty()) {
            showToast(QStringLiteral("派生自定义胶囊失败"), true);
            return;
        }
        // The shelf models are refreshed before the thread opens so that the new copy is already
        // listed.
        refreshShelfModels();
        showShelfToast(QStringLiteral("已从官方标品派生副本到「我的本地」，可放心持续改写"));
    }
    enterCapsuleThread(this, activeThreadCapsuleId_, messages_, shelfStore_, id);
    showShelfNotices();
}

QString TeskController::forkCapsuleAndOpenThread(const QString& capsuleId) {
    const QString id = shelfStore_.forkCapsule(capsuleId, QString());
    if (id.isEmpty()) {
        showToast(QStringLiteral("复制胶囊失败"), true);
        return {};
    }
    refreshShelfModels();
    enterCapsuleThread(this, activeThreadCapsuleId_, messages_, shelfStore_, id);
    showShelfToast(QStringLiteral("已克隆副本到「我的本地」并开启专属对话"));
    return id;
}

QString TeskController::createBlankCapsuleThread(const QString& name) {
    const QString id = shelfStore_.createBlankCapsule(name, QString());
    // Returns an empty id without a toast, so the caller has to check the result.
    if (id.isEmpty()) return {};
    refreshShelfModels();
    enterCapsuleThread(this, activeThreadCapsuleId_, messages_, shelfStore_, id);
    const QString t = name.trimmed();
    showShelfToast(
        QStringLiteral("已新建专属胶囊项目「%1」").arg(t.isEmpty() ? QStringLiteral("自定义新插件") : t));
    return id;
}

void TeskController::solidifyMessageAsCapsule(int messageIndex) {
    if (messageIndex < 0 || messageIndex >= messages_.size()) return;
    QVariantMap message = messages_[messageIndex].toMap();
    // A message without the flag reads as false and is left alone. The flag is cleared further
    // down, so a second call on the same message stops here and makes no duplicate capsule.
    if (message.value(QStringLiteral("canSolidify")).toBool() != true) return;
    const QString title = message.value(QStringLiteral("title")).toString().trimmed();
    const QString code = message.value(QStringLiteral("capsuleCode")).toString();
    const QString body = message.value(QStringLiteral("body")).toString().trimmed();
    const QVariantList schema = message.value(QStringLiteral("capsuleSchema")).toList();
    const bool promptOnClick = message.value(QStringLiteral("promptParamsOnClick")).toBool();
    const QString group = shelfStore_.findOrCreateGroupByName(QStringLiteral("我的本地"));
    // The description is at most the first 120 characters of the message body, with a fixed text
    // when the body is blank.
    const QString desc = body.isEmpty() ? QStringLiteral("从 AI 对话固化的本地离线脚本") : body.left(120);
    CapsuleManifest r;
    r.insert(QStringLiteral("name"), title.isEmpty() ? QStringLiteral("自定义脚本胶囊") : title);
    r.insert(QStringLiteral("desc"), desc);
    r.insert(QStringLiteral("iconKey"), suggestCapsuleIconKey(title, desc, code));
    r.insert(QStringLiteral("sourceType"), QStringLiteral("ai-chat"));
    r.insert(QStringLiteral("executionMode"), QStringLiteral("native"));
    r.insert(QStringLiteral("tier"), QStringLiteral("A"));
    r.insert(QStringLiteral("hasAlt"), !schema.isEmpty());
    // Asking for parameters on click needs a form to show, so the flag is kept only when the
    // schema has entries.
    r.insert(QStringLiteral("promptParamsOnClick"), promptOnClick && !schema.isEmpty());
    r.insert(QStringLiteral("offlineReady"), true);
    r.insert(QStringLiteral("timeoutMs"), 4000);
    r.insert(QStringLiteral("revision"), 1);
    r.insert(QStringLiteral("code"), code);
    r.insert(QStringLiteral("paramsSchema"), schema);
    const QString id = shelfStore_.upsertCapsule(r, group, QString());
    const QVariantMap runParams = message.value(QStringLiteral("runParams")).toMap();
    // The values the script last ran with are kept for the capsule, so it starts from them and not
    // from the schema's defaults.
    if (!id.isEmpty() && !runParams.isEmpty()) shelfStore_.rememberParams(id, runParams);

    // Takes up to ten messages ending with this one as the new thread's history. Index 12 starts
    // at 3 and takes 10, that is 3 to 12; index 4 starts at 0 and takes 5. The range always holds
    // the message itself, so last() below is valid.
    QVariantList seed =
        messages_.mid(std::max(0, messageIndex - 9), messageIndex - std::max(0, messageIndex - 9) + 1);
    // The last copied message is the script itself. In the capsule's thread it is marked as
    // applied at revision 1, matching the record above, and can be neither solidified nor applied
    // again there.
    QVariantMap seeded = seed.last().toMap();
    seeded.insert(QStringLiteral("canSolidify"), false);
    seeded.insert(QStringLiteral("solidified"), false);
    seeded.insert(QStringLiteral("canApplyUpdate"), false);
    seeded.insert(QStringLiteral("applied"), true);
    seeded.insert(QStringLiteral("appliedRevision"), 1);
    seed.last() = seeded;
    if (!id.isEmpty()) shelfStore_.saveCapsuleChat(id, seed);

    message.insert(QStringLiteral("canSolidify"), false);
    message.insert(QStringLiteral("solidified"), true);
    message.insert(QStringLiteral("solidifiedCapsuleId"), id);
    // toMap() gave a copy, so the changed message has to be written back to the list before the
    // thread is saved and the views are told.
    messages_[messageIndex] = message;
    saveThreadMessages(activeThreadId(), messages_);
    emit messagesChanged();
    refreshShelfModels();
    // Drawing an icon needs the cloud, so it is asked for only with a stored capsule and a login;
    // otherwise the icon key suggested above stays.
    if (!id.isEmpty() && cloudClient_.isLoggedIn()) {
        showShelfToast(QStringLiteral("已存入「我的本地」，AI 正在绘制专属矢量图标…"));
        requestCapsuleIconGeneration(id, r.value(QStringLiteral("name")).toString(), desc, code, false);
    } else {
        showShelfToast(QStringLiteral("已存入「我的本地」并创建专属迭代对话"));
    }
}

} // namespace tesk::desktop
