// The chat threads: which thread is shown, filing every new message under its thread, thread
// names and files, and the free-chat session operations of the chat view.

#include "chat/ChatThreads.h"

#include "chat/ChatMessage.h"
#include "platform/ControllerClock.h"
#include "platform/TextCut.h"
#include "shelf/ShelfStore.h"

#include <algorithm>

namespace tesk::desktop {

namespace {

// An id without this prefix is filed as a capsule's, apart from the empty id, which stands for the
// active session, and the "__silent__" and "__active__" keys. "free:abc" is session abc, while
// plain "abc" is a capsule.
const QString kFreePrefix = QStringLiteral("free:");

// How long the index waits for more thread switches before it is written.
constexpr int kFreeChatIndexSaveDelayMs = 1000;

} // namespace

ChatThreads::ChatThreads(ShelfStore& store, ControllerClock& clock, ChatThreadsHooks hooks, QObject* parent)
    : QObject(parent), store_(store), clock_(clock), hooks_(std::move(hooks)) {
    // Made first, so the feed holds the new thread before any view reacts to the change.
    connect(this, &ChatThreads::messagesChanged, this, [this] { feedModel_.setMessages(messages_); });
    activeFreeChatId_ = store_.activeFreeChatSessionId();
    activeFreeChatTitle_ = store_.activeFreeChatTitle();
    messages_ = store_.loadFreeChatMessages(activeFreeChatId_);
    feedModel_.setMessages(messages_);
    // This has to wait until the active session's id and messages are loaded: appendThreadMessage
    // compares the target with the shown thread and, when they match, appends to messages_ and
    // saves the whole list. With an empty messages_ it would store the closing message alone over
    // the session's chat.
    const ShelfStore::OpenRun open = store_.loadOpenRun();
    if (!open.message.isEmpty()) appendThreadMessage(open.message, open.threadId);
    // Cleared only after the message has been filed, so a program that ends between the two steps
    // still finds the record at its next start.
    store_.clearOpenRun();
}

void ChatThreads::recordOpenRun(const QVariantMap& closingMessage, const QString& threadId) {
    if (closingMessage.isEmpty())
        store_.clearOpenRun();
    else
        store_.saveOpenRun(ShelfStore::OpenRun{threadId, closingMessage});
}

void ChatThreads::showToast(const QString& message, bool isError) {
    if (hooks_.showToast) hooks_.showToast(message, isError);
}

void ChatThreads::showShelfToast(const QString& message) {
    if (hooks_.showShelfToast) hooks_.showShelfToast(message);
}

bool ChatThreads::showShelfNotices() {
    return hooks_.showShelfNotices && hooks_.showShelfNotices();
}

void ChatThreads::stopAgentRun() {
    if (hooks_.stopAgentRun) hooks_.stopAgentRun();
}

// Only the call that turns the index from not pending to pending starts the timer. With switches
// at 0, 300 and 600 ms, the first schedules the write and the other two find it pending and
// return, so one flush covers all three.
void ChatThreads::markActiveFreeChat(const QString& id) {
    const bool wasPending = store_.freeChatIndexPending();
    store_.setActiveFreeChatSession(id);
    if (wasPending || !store_.freeChatIndexPending()) return;
    // Capturing this local reference binds the lambda to the store itself, not to the local name,
    // so it stays valid after the function returns as long as the store lives.
    ShelfStore& store = store_;
    clock_.singleShot(QStringLiteral("freeChatIndexSave"), kFreeChatIndexSaveDelayMs, true, this,
                      [&store] { store.flushFreeChatIndex(); });
}

// An empty id counts as a free chat: loading and saving resolve it to the active session.
bool ChatThreads::isFreeChatThreadId(const QString& id) {
    return id.isEmpty() || id.startsWith(kFreePrefix);
}

// Empty comes back for a capsule id as well as for "" and "free:", so callers ask
// isFreeChatThreadId first to tell a capsule from the active session.
QString ChatThreads::freeChatSessionIdFromThreadId(const QString& id) {
    return id.startsWith(kFreePrefix) ? id.mid(kFreePrefix.size()) : QString();
}

// An empty session stays empty instead of becoming a bare "free:"; session "7" becomes "free:7".
QString ChatThreads::freeChatThreadId(const QString& sessionId) {
    return sessionId.isEmpty() ? QString() : kFreePrefix + sessionId;
}

// The capsule wins when both ids are set, because activeFreeChatId_ keeps its value while a
// capsule thread is on screen.
QString ChatThreads::activeThreadId() const {
    return activeThreadCapsuleId_.isEmpty() ? freeChatThreadId(activeFreeChatId_) : activeThreadCapsuleId_;
}

QVariantList ChatThreads::loadThreadMessages(const QString& id) const {
    if (isFreeChatThreadId(id)) {
        const QString session = freeChatSessionIdFromThreadId(id);
        return store_.loadFreeChatMessages(session.isEmpty() ? activeFreeChatId_ : session);
    }
    return store_.loadCapsuleChat(id);
}

void ChatThreads::saveThreadMessages(const QString& id, const QVariantList& messages) {
    // Tested ahead of the free-chat check: the name lacks the "free:" prefix and would otherwise
    // be stored as a capsule's chat.
    if (id == QStringLiteral("__silent__")) return;
    if (isFreeChatThreadId(id)) {
        const QString session = freeChatSessionIdFromThreadId(id);
        store_.saveFreeChatMessages(session.isEmpty() ? activeFreeChatId_ : session, messages);
        return;
    }
    store_.saveCapsuleChat(id, messages);
}

// The shown thread comes from memory because its working copy can hold images and previews that
// the file does not keep.
QVariantList ChatThreads::threadMessages(const QString& id) const {
    return id == activeThreadId() ? messages_ : loadThreadMessages(id);
}

void ChatThreads::commitMessageAt(int messageIndex, const QVariantMap& message) {
    if (messageIndex < 0 || messageIndex >= messages_.size()) return;
    messages_[messageIndex] = message;
    // Stored before the signal, so a slot that reads the thread back from the store meets the new
    // message and not the old one.
    saveThreadMessages(activeThreadId(), messages_);
    emit messagesChanged();
}

void ChatThreads::removeMessageAt(int messageIndex) {
    if (messageIndex < 0 || messageIndex >= messages_.size()) return;
    messages_.removeAt(messageIndex);
    saveThreadMessages(activeThreadId(), messages_);
    emit messagesChanged();
}

void ChatThreads::refreshThreadModels() {
    capsuleThreads_ = store_.capsuleThreadRows();
    activeFreeChatId_ = store_.activeFreeChatSessionId();
    activeFreeChatTitle_ = store_.activeFreeChatTitle();
    freeChatSessions_ = store_.freeChatSessionRows();
    if (!activeThreadCapsuleId_.isEmpty()) {
        // Without the hook the detail is empty too, which counts as a capsule that is gone.
        const QVariantMap detail =
            hooks_.capsuleDetail ? hooks_.capsuleDetail(activeThreadCapsuleId_) : QVariantMap();
        if (!detail.isEmpty()) {
            activeThreadCapsule_ = detail;
        } else {
            activeThreadCapsuleId_.clear();
            activeThreadCapsule_.clear();
            // This is the only branch that touches messages_ and emits messagesChanged. Callers
            // that change the shown list themselves therefore emit that signal on their own; this
            // method adds activeThreadChanged in every case.
            messages_ = store_.loadFreeChatMessages(activeFreeChatId_);
            emit messagesChanged();
        }
    } else {
        activeThreadCapsule_.clear();
    }
    emit activeThreadChanged();
}

void ChatThreads::reloadReplacedThreads(const QStringList& capsuleIds) {
    // Only the shown thread is held in memory; any other is read from its file when next needed,
    // so it has nothing to reload.
    if (activeThreadCapsuleId_.isEmpty() || !capsuleIds.contains(activeThreadCapsuleId_)) return;
    // The file never keeps a large pasted image, a retry image or a step's preview. A message
    // the pulled thread holds unchanged is the one on screen: it keeps them from the working
    // copy, in place of its stored form.
    QList<QVariantMap> working;
    // Runs parallel to working: entry i is the stored form of working[i]. Messages are compacted
    // one at a time so that the indexes stay matched.
    QList<QVariantMap> workingStored;
    for (const QVariant& m : messages_) {
        working.append(m.toMap());
        workingStored.append(compactMessagesForStorage({m}).value(0).toMap());
    }
    QVariantList reloaded = store_.loadCapsuleChat(activeThreadCapsuleId_);
    // The search only moves forward, so the order holds and equal messages each pair with their
    // own copy. With A, B, B, C in memory and A, B, X, C pulled, A takes 0, B takes 1, X finds
    // nothing and leaves from at 2, and C takes 3.
    qsizetype from = 0;
    for (QVariant& m : reloaded) {
        const QVariantMap stored = m.toMap();
        for (qsizetype i = from; i < workingStored.size(); ++i) {
            if (workingStored[i] != stored) continue;
            m = working[i];
            from = i + 1;
            break;
        }
    }
    // Only memory changes here; the file already holds the pulled thread and is not written again.
    messages_ = reloaded;
    emit messagesChanged();
}

void ChatThreads::enterCapsuleThread(const QString& capsuleId) {
    // Set before refreshThreadModels, which fetches the capsule's detail by this id and falls back
    // to the active free chat when the detail is empty.
    activeThreadCapsuleId_ = capsuleId;
    messages_ = store_.loadCapsuleChat(capsuleId);
    emit messagesChanged();
    refreshThreadModels();
    emit requestSwitchToChatTab();
}

void ChatThreads::setPastedImage(const QString& dataUrl) {
    pastedImageDataUrl_ = dataUrl;
    emit pastedImageChanged();
}

void ChatThreads::clearPastedImage() {
    // With no image waiting there is no signal, so thread switches can call this freely.
    if (pastedImageDataUrl_.isEmpty()) return;
    pastedImageDataUrl_.clear();
    emit pastedImageChanged();
}

void ChatThreads::appendThreadMessage(const QVariantMap& message, const QString& threadKey) {
    if (threadKey == QLatin1String("__silent__")) return;
    const QString current = !activeThreadCapsuleId_.isEmpty() ? activeThreadCapsuleId_
                                                              : QStringLiteral("free:") + activeFreeChatId_;
    QString target;
    if (threadKey == QLatin1String("__active__"))
        target = current;
    else if (!threadKey.isEmpty())
        target = threadKey;
    else
        target = QStringLiteral("free:") + activeFreeChatId_;
    // The shown thread must grow through messages_. Were the message added to the file alone, the
    // next save of messages_ would write the older list over it.
    if (target == current) {
        messages_.append(message);
        saveThreadMessages(target, messages_);
        emit messagesChanged();
    } else {
        QVariantList thread = loadThreadMessages(target);
        thread.append(message);
        saveThreadMessages(target, thread);
    }
    // The rows carry facts about the stored threads, such as their message counts, so they are
    // read again even when the message went to a thread that is not shown.
    activeFreeChatId_ = store_.activeFreeChatSessionId();
    activeFreeChatTitle_ = store_.activeFreeChatTitle();
    freeChatSessions_ = store_.freeChatSessionRows();
    capsuleThreads_ = store_.capsuleThreadRows();
    emit activeThreadChanged();
}

void ChatThreads::enterFreeChatThread() {
    // The capsule goes first, so that refreshThreadModels takes its free-chat branch and does not
    // ask for the old capsule again.
    activeThreadCapsuleId_.clear();
    activeThreadCapsule_.clear();
    activeFreeChatId_ = store_.activeFreeChatSessionId();
    messages_ = store_.loadFreeChatMessages(activeFreeChatId_);
    emit messagesChanged();
    refreshThreadModels();
}

void ChatThreads::switchToFreeChat() {
    if (activeThreadCapsuleId_.isEmpty()) return;
    enterFreeChatThread();
    // A chat file found broken on the way back was kept aside: the designer hears so here, not
    // in place of some later toast.
    showShelfNotices();
}

// Ends in one of three ways: stay in a chat that is already blank, reuse a blank session, or
// create one. A title rules out the first two. The result is the id of the chat now shown, or
// empty when the store made none.
QString ChatThreads::createNewFreeChat(const QString& title) {
    const QString t = title.trimmed();
    // A chat holding nothing but execution records counts as blank, and so does an empty list, for
    // which all_of is true.
    if (t.isEmpty() && activeThreadCapsuleId_.isEmpty() &&
        std::all_of(messages_.begin(), messages_.end(),
                    [](const QVariant& m) { return isExecutionRecord(m.toMap()); })) {
        showToast(QStringLiteral("当前已是空白新对话"), false);
        return activeFreeChatId_;
    }
    // The store must already have the session active when this runs, since refreshThreadModels
    // reads the active id back from it.
    const auto switchTo = [this](const QString& id, const QVariantList& messages) {
        activeThreadCapsuleId_.clear();
        activeThreadCapsule_.clear();
        activeFreeChatId_ = id;
        messages_ = messages;
        clearPastedImage();
        emit messagesChanged();
        refreshThreadModels();
        emit requestSwitchToChatTab();
    };
    if (t.isEmpty()) {
        const QVariantList rows = store_.freeChatSessionRows();
        if (!rows.isEmpty()) {
            const QVariantMap first = rows.first().toMap();
            const QString id = first.value(QStringLiteral("id")).toString();
            const QVariant autoTitle = first.value(QStringLiteral("autoTitle"));
            // Only the first row is looked at. It must have no messages, must not carry a title of
            // its own (a missing autoTitle counts as automatic), and must not be on screen
            // already; the active session still qualifies while a capsule thread covers it.
            if (first.value(QStringLiteral("messageCount")).toInt() == 0 &&
                (!autoTitle.isValid() || autoTitle.toBool()) && !id.isEmpty() &&
                (id != activeFreeChatId_ || !activeThreadCapsuleId_.isEmpty())) {
                markActiveFreeChat(id);
                switchTo(id, store_.loadFreeChatMessages(id));
                showToast(QStringLiteral("已切换到空白新对话"), false);
                return id;
            }
        }
    }
    const QString id = store_.createFreeChatSession(t);
    // On failure the shown thread, its messages and the pasted image stay untouched.
    if (id.isEmpty()) return id;
    switchTo(id, {});
    showShelfToast(QStringLiteral("已开启新对话，不会携带旧上下文"));
    return id;
}

void ChatThreads::openFreeChatSession(const QString& sessionId) {
    const QString id = sessionId.trimmed();
    if (id.isEmpty() || !store_.hasFreeChatSession(id)) {
        switchToFreeChat();
        return;
    }
    // The session is already shown, so only the tab is asked for; messages are not reloaded and a
    // pasted image stays.
    if (activeThreadCapsuleId_.isEmpty() && id == activeFreeChatId_) {
        emit requestSwitchToChatTab();
        return;
    }
    activeThreadCapsuleId_.clear();
    activeThreadCapsule_.clear();
    // Has to come before refreshThreadModels, which takes the active id from the store: with the
    // old id there, activeFreeChatId_ would go back to it while messages_ held the new session's
    // list.
    markActiveFreeChat(id);
    activeFreeChatId_ = id;
    messages_ = store_.loadFreeChatMessages(id);
    clearPastedImage();
    emit messagesChanged();
    refreshThreadModels();
    emit requestSwitchToChatTab();
    showShelfNotices();
}

bool ChatThreads::renameFreeChatSession(const QString& sessionId, const QString& newTitle) {
    const QString t = newTitle.trimmed();
    if (t.isEmpty()) {
        showToast(QStringLiteral("对话名称不能为空"), true);
        return false;
    }
    if (!store_.renameFreeChatSession(sessionId, t)) return false;
    refreshThreadModels();
    // Only the toast's copy of the name is cut; the store was given all of t.
    showShelfToast(QStringLiteral("已重命名对话为「%1」").arg(leftWholeCharacters(t, 20)));
    return true;
}

bool ChatThreads::deleteFreeChatSession(const QString& sessionId) {
    // This and runsThere are settled before the deletion, because activeFreeChatId_ names another
    // session afterwards.
    const bool shown = activeThreadCapsuleId_.isEmpty() && sessionId == activeFreeChatId_;
    // A run whose chat goes would go on changing the document and paying for steps with no
    // thread left to tell of it.
    const bool runsThere = hooks_.agentRunThreadId && !sessionId.isEmpty() &&
                           hooks_.agentRunThreadId() == freeChatThreadId(sessionId);
    if (!store_.deleteFreeChatSession(sessionId)) return false;
    activeFreeChatId_ = store_.activeFreeChatSessionId();
    if (shown) {
        // The shown list is the new session's before the run stops: its stop notice goes to the
        // run's own thread, which may be that session, and must join its messages rather than
        // the deleted ones. A notice for the deleted session is dropped by the store.
        messages_ = store_.loadFreeChatMessages(activeFreeChatId_);
        stopAgentRun();
        clearPastedImage();
        emit messagesChanged();
    } else if (runsThere) {
        // A session that is not shown stops the run only when the run posts to it, whereas
        // deleting the shown one stops any run.
        stopAgentRun();
    }
    refreshThreadModels();
    showShelfToast(QStringLiteral("已删除该对话"));
    return true;
}

void ChatThreads::clearCurrentThreadChat() {
    // Stopped first, so that a notice the run files in this thread is cleared with the rest and
    // does not land in the emptied chat.
    stopAgentRun();
    messages_.clear();
    clearPastedImage();
    saveThreadMessages(activeThreadId(), messages_);
    emit messagesChanged();
    refreshThreadModels();
    showShelfToast(!activeThreadCapsuleId_.isEmpty()
                       ? QStringLiteral("已清空当前胶囊对话（脚本代码不受影响）")
                       : QStringLiteral("已清空当前对话内容，后续提问不携带旧上下文"));
}

void ChatThreads::clearExecutionLogs() {
    QVariantList kept;
    for (const QVariant& m : messages_)
        if (!isExecutionRecord(m.toMap())) kept.append(m);
    // The other messages keep their order but move to new indexes, so an index taken before this
    // call no longer points at the same message.
    messages_ = kept;
    saveThreadMessages(activeThreadId(), messages_);
    emit messagesChanged();
    refreshThreadModels();
    showShelfToast(QStringLiteral("已清空执行记录"));
}

} // namespace tesk::desktop
