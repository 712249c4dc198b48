// A capsule's own thread (built-in capsules through a copy), a blank capsule, chat scripts
// stored or applied as capsules, hand edits of the code and rollbacks to a snapshot.

#include "shelf/ShelfFront.h"

#include "platform/TextCut.h"
#include "shelf/CapsuleIcons.h"
#include "shelf/ShelfStore.h"

#include <QTime>

#include <algorithm>

namespace tesk::desktop {

// Carries out the capsule operations that involve a chat thread or a capsule's code: the store is
// changed first, then the rows are published, and the chat is reached through the hooks. Opening,
// forking and creating run through to the thread in one call. Chat scripts go in two steps:
// storeChatScript or applyChatScript changes the store without publishing, and the matching
// announce method publishes and reports. A failure comes back as an empty id, false or 0, so
// callers must test the result before they go on to announce.
void ShelfFront::openCapsuleThread(const QString& capsuleId) {
    const QVariantMap record = store_->capsuleById(capsuleId);
    if (record.isEmpty()) {
        toast(QStringLiteral("未找到目标胶囊"), true);
        return;
    }
    // The id the chat will enter: the caller's own, or the copy's when the capsule is built in.
    QString id = capsuleId;
    if (record.value(QStringLiteral("sourceType")).toString() == QLatin1String("builtin")) {
        id = store_->forkCapsule(capsuleId, QString());
        if (id.isEmpty()) {
            toast(QStringLiteral("派生自定义胶囊失败"), true);
            return;
        }
        // Published before the thread is entered, so the rows already hold the copy when the chat
        // turns to it.
        publish();
        showToast(QStringLiteral("已从官方标品派生副本到「我的本地」，可放心持续改写"));
    }
    if (hooks_.enterCapsuleThread) hooks_.enterCapsuleThread(id);
    // A capsule opened without a copy has shown no toast, so file troubles of the store are told
    // here.
    showNotices();
}

// Copies whatever capsule it is given, the user's own as well as built-in ones, where
// openCapsuleThread copies only the latter. The id is not looked up first; an empty id from the
// store is the sign of failure.
QString ShelfFront::forkCapsuleAndOpenThread(const QString& capsuleId) {
    const QString id = store_->forkCapsule(capsuleId, QString());
    if (id.isEmpty()) {
        toast(QStringLiteral("复制胶囊失败"), true);
        return {};
    }
    publish();
    if (hooks_.enterCapsuleThread) hooks_.enterCapsuleThread(id);
    showToast(QStringLiteral("已克隆副本到「我的本地」并开启专属对话"));
    return id;
}

QString ShelfFront::createBlankCapsuleThread(const QString& name) {
    const QString id = store_->createBlankCapsule(name, QString());
    if (id.isEmpty()) return {};
    publish();
    if (hooks_.enterCapsuleThread) hooks_.enterCapsuleThread(id);
    const QString t = name.trimmed();
    // Trimming and the fallback serve this message only: the store was given the name as typed.
    showToast(
        QStringLiteral("已新建专属胶囊项目「%1」").arg(t.isEmpty() ? QStringLiteral("自定义新插件") : t));
    return id;
}

namespace {

// Used for the stored record and again for the icon request, so both describe the capsule in the
// same words.
QString chatScriptDescription(const QVariantMap& message) {
    const QString body = message.value(QStringLiteral("body")).toString().trimmed();
    return body.isEmpty() ? QStringLiteral("从 AI 对话固化的本地离线脚本") : leftWholeCharacters(body, 120);
}

QString chatScriptName(const QVariantMap& message) {
    const QString title = message.value(QStringLiteral("title")).toString().trimmed();
    return title.isEmpty() ? QStringLiteral("自定义脚本胶囊") : title;
}

} // namespace

QString ShelfFront::storeChatScript(const QVariantMap& message, const QVariantList& seed) {
    // A card that already named its capsule and finds it on the shelf was saved before the
    // program ended, short of its mark: that capsule is the one, with whatever was done in it since.
    const QString named = message.value(QStringLiteral("solidifiedCapsuleId")).toString();
    // A named id that the shelf does not hold falls through and is stored below under that same
    // id.
    if (!named.isEmpty() && store_->hasCapsule(named)) return named;
    const QString title = message.value(QStringLiteral("title")).toString().trimmed();
    const QString code = message.value(QStringLiteral("capsuleCode")).toString();
    const QVariantList schema = message.value(QStringLiteral("capsuleSchema")).toList();
    const bool promptOnClick = message.value(QStringLiteral("promptParamsOnClick")).toBool();
    // Comes after the early return because it may create the group, which a card already on the
    // shelf does not need.
    const QString group = store_->findOrCreateGroupByName(QStringLiteral("我的本地"));
    const QString desc = chatScriptDescription(message);
    CapsuleManifest r;
    if (!named.isEmpty()) r.insert(QStringLiteral("id"), named);
    r.insert(QStringLiteral("name"), chatScriptName(message));
    r.insert(QStringLiteral("desc"), desc);
    // Gets the card's raw title: an untitled card passes an empty string here, not the fallback
    // name.
    r.insert(QStringLiteral("iconKey"), suggestCapsuleIconKey(title, desc, code));
    r.insert(QStringLiteral("sourceType"), QStringLiteral("ai-chat"));
    r.insert(QStringLiteral("executionMode"), QStringLiteral("native"));
    r.insert(QStringLiteral("tier"), QStringLiteral("A"));
    r.insert(QStringLiteral("hasAlt"), !schema.isEmpty());
    // Asking on click needs something to ask for: a card with the flag set but an empty schema is
    // stored with false.
    r.insert(QStringLiteral("promptParamsOnClick"), promptOnClick && !schema.isEmpty());
    r.insert(QStringLiteral("offlineReady"), true);
    r.insert(QStringLiteral("timeoutMs"), 4000);
    r.insert(QStringLiteral("revision"), 1);
    r.insert(QStringLiteral("code"), code);
    r.insert(QStringLiteral("paramsSchema"), schema);
    const QString id = store_->upsertCapsule(r, group, QString());
    // The parameters and the chat below are keyed by this id, so a refused capsule leaves neither
    // behind.
    if (id.isEmpty()) return id;
    const QVariantMap runParams = message.value(QStringLiteral("runParams")).toMap();
    if (!runParams.isEmpty()) store_->rememberParams(id, runParams);

    // The copy's thread starts from the conversation that made it, its last card marked applied.
    QVariantList stored = seed;
    if (!stored.isEmpty()) {
        // toMap gives a copy, so the changed card has to be assigned back into the list. The seed
        // itself stays as the caller passed it.
        QVariantMap last = stored.last().toMap();
        last.insert(QStringLiteral("canSolidify"), false);
        last.insert(QStringLiteral("solidified"), false);
        last.insert(QStringLiteral("canApplyUpdate"), false);
        last.insert(QStringLiteral("applied"), true);
        // Must match the revision the record was stored with above.
        last.insert(QStringLiteral("appliedRevision"), 1);
        stored.last() = last;
    }
    store_->saveCapsuleChat(id, stored);
    return id;
}

void ShelfFront::announceStoredChatScript(const QString& capsuleId, const QVariantMap& message) {
    publish();
    if (!capsuleId.isEmpty() && hooks_.loggedIn && hooks_.loggedIn()) {
        showToast(QStringLiteral("已存入「我的本地」，AI 正在绘制专属矢量图标…"));
        requestCapsuleIconGeneration(capsuleId, chatScriptName(message), chatScriptDescription(message),
                                     message.value(QStringLiteral("capsuleCode")).toString(), false);
    } else {
        showToast(QStringLiteral("已存入「我的本地」并创建专属迭代对话"));
    }
}

// An empty id means the capsule whose thread is shown. In a free chat that is empty too, and the
// call returns false without a toast.
bool ShelfFront::rollbackCapsule(const QString& capsuleId, int targetRevision) {
    const QString id =
        capsuleId.isEmpty() && hooks_.activeThreadCapsuleId ? hooks_.activeThreadCapsuleId() : capsuleId;
    if (id.isEmpty()) return false;
    if (!store_->rollbackToRevision(id, targetRevision)) {
        // Takes the store's waiting notices and drops them. Left in place, they would replace the
        // message of the next showToast, which may belong to another operation.
        store_->takeNotices();
        toast(QStringLiteral("未找到 v%1 版本快照").arg(targetRevision), true);
        return false;
    }
    // Read back after the rollback, since the capsule's current revision need not be the number
    // that was asked for.
    const int newRevision = revisionOf(id);
    publish();
    QVariantMap notice;
    notice.insert(QStringLiteral("role"), QStringLiteral("system"));
    notice.insert(QStringLiteral("title"), QStringLiteral("版本已回滚"));
    notice.insert(QStringLiteral("body"),
                  QStringLiteral("已恢复 v%1 代码（当前记为 v%2）").arg(targetRevision).arg(newRevision));
    notice.insert(QStringLiteral("isExecutionLog"), true);
    notice.insert(QStringLiteral("timestamp"), QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    notice.insert(QStringLiteral("canSolidify"), false);
    // Uses the resolved id, as capsuleId may be empty here.
    if (hooks_.appendThreadMessage) hooks_.appendThreadMessage(notice, id);
    showToast(QStringLiteral("已回滚到 v%1（当前 v%2）").arg(targetRevision).arg(newRevision));
    return true;
}

// Trimming only tests for blank code; the text is stored as typed. Blank code and an unknown
// capsule are refused silently, a built-in capsule with a toast.
bool ShelfFront::saveManualCode(const QString& capsuleId, const QString& code) {
    if (capsuleId.isEmpty() || code.trimmed().isEmpty()) return false;
    const QVariantMap record = store_->capsuleById(capsuleId);
    if (record.isEmpty()) return false;
    if (record.value(QStringLiteral("sourceType")).toString() == QLatin1String("builtin")) {
        toast(QStringLiteral("官方标品为只读，请先克隆到「我的本地」再修改"), true);
        return false;
    }
    // Hands the record's own schema back, so a hand edit changes the script and not its
    // parameters.
    if (!store_->updateCapsuleCode(capsuleId, code, record.value(QStringLiteral("paramsSchema")).toList(),
                                   QStringLiteral("手动微调源码"), true)) {
        store_->takeNotices();
        toast(QStringLiteral("保存源码失败"), true);
        return false;
    }
    publish();
    showToast(QStringLiteral("源码已保存为 v%1（旧版已自动快照）").arg(revisionOf(capsuleId)));
    return true;
}

int ShelfFront::applyChatScript(const QString& capsuleId, const QVariantMap& message) {
    if (capsuleId.isEmpty()) return 0;
    // Trimmed for storing as well as for the test, unlike a hand edit.
    const QString code = message.value(QStringLiteral("capsuleCode")).toString().trimmed();
    if (code.isEmpty()) {
        toast(QStringLiteral("该消息不包含可应用的代码"), true);
        return 0;
    }
    const QVariantList schema = message.value(QStringLiteral("capsuleSchema")).toList();
    const QString summary = message.value(QStringLiteral("changeSummary")).toString().trimmed();
    // The revision's note is the card's change summary, or its title when the summary is blank.
    const QString note = !summary.isEmpty() ? summary : message.value(QStringLiteral("title")).toString();
    if (!store_->updateCapsuleCode(capsuleId, code, schema, note, true)) {
        store_->takeNotices();
        toast(QStringLiteral("更新胶囊代码失败"), true);
        return 0;
    }
    // Only ever turns the setting on: a card without the flag leaves the capsule's own choice
    // alone.
    if (message.value(QStringLiteral("promptParamsOnClick")).toBool() && !schema.isEmpty())
        store_->setPromptParamsOnClick(capsuleId, true);
    // Kept at 1 or above because 0 tells the caller that nothing was applied.
    return std::max(1, revisionOf(capsuleId));
}

// The revision is the one applyChatScript returned; only the display name is read from the store
// here.
void ShelfFront::announceAppliedChatScript(const QString& capsuleId, int revision) {
    publish();
    showToast(QStringLiteral("已应用更新到「%1」v%2（旧版已自动备份）")
                  .arg(store_->capsuleById(capsuleId).value(QStringLiteral("displayName")).toString())
                  .arg(revision));
}

} // namespace tesk::desktop
