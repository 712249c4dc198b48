// The controller's chat threads: which thread is shown, filing every new message under its
// thread, and the free-chat session operations of the chat view.

#include "controller/TeskController.h"

#include "agent/AgentHarness.h"
#include "chat/ChatMessage.h"

namespace tesk::desktop {

namespace {

// How long the index waits for more thread switches before it is written.
constexpr int kFreeChatIndexSaveDelayMs = 1000;

// Makes id the thread shown; the index on disk follows shortly, once for a run of switches.
void markActiveFreeChat(ShelfStore& store, ControllerClock& clock, QObject* context, const QString& id) {
    // The state is read before the switch, because the switch itself can make the index pending.
    // An index that was already pending is taken to have its write on the way. With three switches
    // inside a second, the first sets the timer, the other two return early, and one write stores
    // the last choice.
    const bool wasPending = store.freeChatIndexPending();
    store.setActiveFreeChatSession(id);
    if (wasPending || !store.freeChatIndexPending()) return;
    // The callback keeps a reference to the store, which has to outlive the timer.
    clock.singleShot(QStringLiteral("freeChatIndexSave"), kFreeChatIndexSaveDelayMs, true, context,
                     [&store] { store.flushFreeChatIndex(); });
}

} // namespace

// Files a message by its key. "__silent__" drops it, "__active__" means the thread on screen, and
// an empty key means the current free chat, even while a capsule's thread is shown. Any other key
// is used as it stands.
void TeskController::appendThreadMessage(const QVariantMap& message, const QString& threadKey) {
    if (threadKey == QLatin1String("__silent__")) return;
    // Capsule threads are keyed by the bare capsule id and free chats by "free:" plus the session
    // id, so session a1 has the key "free:a1".
    const QString current = !activeThreadCapsuleId_.isEmpty() ? activeThreadCapsuleId_
                                                              : QStringLiteral("free:") + activeFreeChatId_;
    QString target;
    if (threadKey == QLatin1String("__active__"))
        target = current;
    else if (!threadKey.isEmpty())
        target = threadKey;
    else
        target = QStringLiteral("free:") + activeFreeChatId_;
    // For the thread on screen the message has to go into messages_ as well. If it were only
    // saved, the next save of messages_ would overwrite it. Any other thread is loaded, extended
    // and saved without disturbing the view.
    if (target == current) {
        messages_.append(message);
        saveThreadMessages(target, messages_);
        emit messagesChanged();
    } else {
        QVariantList thread = loadThreadMessages(target);
        thread.append(message);
        saveThreadMessages(target, thread);
    }
    // Read again after the save, so that the title and the rows include what the new message
    // changed. The signal comes last, when all four fields are up to date.
    activeFreeChatId_ = shelfStore_.activeFreeChatSessionId();
    activeFreeChatTitle_ = shelfStore_.activeFreeChatTitle();
    freeChatSessions_ = shelfStore_.freeChatSessionRows();
    capsuleThreads_ = shelfStore_.capsuleThreadRows();
    emit activeThreadChanged();
}

// The capsule id is cleared before any signal is sent, so a listener that asks which thread is
// shown already gets the free chat.
void TeskController::enterFreeChatThread() {
    activeThreadCapsuleId_.clear();
    activeThreadCapsule_.clear();
    activeFreeChatId_ = shelfStore_.activeFreeChatSessionId();
    messages_ = shelfStore_.loadFreeChatMessages(activeFreeChatId_);
    emit messagesChanged();
    refreshThreadModels();
}

// Does nothing when a free chat is already shown, which spares a reload of its messages.
void TeskController::switchToFreeChat() {
    if (activeThreadCapsuleId_.isEmpty()) return;
    enterFreeChatThread();
}

// Without a title it stays on a blank chat or reuses an empty session before it creates one; with
// a title it goes straight to creating. It returns the id of the chat now shown, or an empty
// string when none could be created.
QString TeskController::createNewFreeChat(const QString& title) {
    const QString t = title.trimmed();
    // The test also holds for an empty list, so a chat with no messages, or with execution records
    // alone, counts as blank.
    if (t.isEmpty() && activeThreadCapsuleId_.isEmpty() &&
        std::all_of(messages_.begin(), messages_.end(),
                    [](const QVariant& m) { return isExecutionRecord(m.toMap()); })) {
        showToast(QStringLiteral("当前已是空白新对话"), false);
        return activeFreeChatId_;
    }
    // Both the reuse and the create path end here. A pasted image is dropped so that it does not
    // follow the user into the other chat, and its signal is sent only if there was one.
    const auto switchTo = [this](const QString& id, const QVariantList& messages) {
        activeThreadCapsuleId_.clear();
        activeThreadCapsule_.clear();
        activeFreeChatId_ = id;
        messages_ = messages;
        if (!pastedImageDataUrl_.isEmpty()) {
            pastedImageDataUrl_.clear();
            emit pastedImageChanged();
        }
        emit messagesChanged();
        refreshThreadModels();
        emit requestSwitchToChatTab();
    };
    if (t.isEmpty()) {
        const QVariantList rows = shelfStore_.freeChatSessionRows();
        if (!rows.isEmpty()) {
            const QVariantMap first = rows.first().toMap();
            const QString id = first.value(QStringLiteral("id")).toString();
            const QVariant autoTitle = first.value(QStringLiteral("autoTitle"));
            // Only the first row is considered. It is reused if it has no messages, its autoTitle
            // is true or absent, and it is not already on screen. If its session is current but a
            // capsule's thread covers it, it still qualifies.
            if (first.value(QStringLiteral("messageCount")).toInt() == 0 &&
                (!autoTitle.isValid() || autoTitle.toBool()) && !id.isEmpty() &&
                (id != activeFreeChatId_ || !activeThreadCapsuleId_.isEmpty())) {
                // The store has to learn of the switch too: appendThreadMessage takes the active
                // id back from the store, and would otherwise return to the old session at the
                // next message.
                markActiveFreeChat(shelfStore_, *platform_.clock, this, id);
                switchTo(id, shelfStore_.loadFreeChatMessages(id));
                showToast(QStringLiteral("已切换到空白新对话"), false);
                return id;
            }
        }
    }
    // An empty id means the session was not created. The method returns before switchTo, so the
    // thread on screen and any pasted image stay as they are.
    const QString id = shelfStore_.createFreeChatSession(t);
    if (id.isEmpty()) return id;
    switchTo(id, {});
    showShelfToast(QStringLiteral("已开启新对话，不会携带旧上下文"));
    return id;
}

// A blank or unknown id does not raise an error: an open capsule thread gives way to the current
// free chat, and otherwise nothing happens.
void TeskController::openFreeChatSession(const QString& sessionId) {
    const QString id = sessionId.trimmed();
    if (id.isEmpty() || !shelfStore_.hasFreeChatSession(id)) {
        if (!activeThreadCapsuleId_.isEmpty()) enterFreeChatThread();
        return;
    }
    // The session is already on screen, so only the tab is brought forward. Messages are not
    // reloaded and a pasted image is kept.
    if (activeThreadCapsuleId_.isEmpty() && id == activeFreeChatId_) {
        emit requestSwitchToChatTab();
        return;
    }
    activeThreadCapsuleId_.clear();
    activeThreadCapsule_.clear();
    markActiveFreeChat(shelfStore_, *platform_.clock, this, id);
    activeFreeChatId_ = id;
    messages_ = shelfStore_.loadFreeChatMessages(id);
    if (!pastedImageDataUrl_.isEmpty()) {
        pastedImageDataUrl_.clear();
        emit pastedImageChanged();
    }
    emit messagesChanged();
    refreshThreadModels();
    emit requestSwitchToChatTab();
    showShelfNotices();
}

// The title is trimmed before it is checked and stored. The store receives it in full, while the
// toast shows at most its first 20 characters.
bool TeskController::renameFreeChatSession(const QString& sessionId, const QString& newTitle) {
    const QString t = newTitle.trimmed();
    if (t.isEmpty()) {
        showToast(QStringLiteral("对话名称不能为空"), true);
        return false;
    }
    if (!shelfStore_.renameFreeChatSession(sessionId, t)) return false;
    refreshThreadModels();
    showShelfToast(QStringLiteral("已重命名对话为「%1」").arg(t.left(20)));
    return true;
}

bool TeskController::deleteFreeChatSession(const QString& sessionId) {
    // Worked out before the deletion, because activeFreeChatId_ is replaced just after it and the
    // comparison would then no longer tell.
    const bool shown = activeThreadCapsuleId_.isEmpty() && sessionId == activeFreeChatId_;
    if (!shelfStore_.deleteFreeChatSession(sessionId)) return false;
    // The store decides which session is active after the deletion. The id is taken over even when
    // a capsule's thread is shown, since the deleted session may have been the free chat behind
    // it.
    activeFreeChatId_ = shelfStore_.activeFreeChatSessionId();
    if (shown) {
        // The stop notice is addressed to the deleted session; the store drops it.
        if (agentHarness_ && agentHarness_->isRunning()) agentHarness_->stop();
        messages_ = shelfStore_.loadFreeChatMessages(activeFreeChatId_);
        if (!pastedImageDataUrl_.isEmpty()) {
            pastedImageDataUrl_.clear();
            emit pastedImageChanged();
        }
        emit messagesChanged();
    }
    refreshThreadModels();
    showShelfToast(QStringLiteral("已删除该对话"));
    return true;
}

// The run is stopped before the list is emptied, so whatever stopping adds to this thread at once
// is cleared with the rest.
void TeskController::clearCurrentThreadChat() {
    if (agentHarness_ && agentHarness_->isRunning()) agentHarness_->stop();
    messages_.clear();
    if (!pastedImageDataUrl_.isEmpty()) {
        pastedImageDataUrl_.clear();
        emit pastedImageChanged();
    }
    // Saving the empty list is what clears the stored thread; without it the old messages would
    // return on the next load. activeThreadId() makes this work for capsule threads and free chats
    // alike.
    saveThreadMessages(activeThreadId(), messages_);
    emit messagesChanged();
    refreshThreadModels();
    showShelfToast(!activeThreadCapsuleId_.isEmpty()
                       ? QStringLiteral("已清空当前胶囊对话（脚本代码不受影响）")
                       : QStringLiteral("已清空当前对话内容，后续提问不携带旧上下文"));
}

// Keeps the messages that are not execution records, in their order, and saves the result over the
// thread. Unlike clearCurrentThreadChat, it neither stops a running agent nor drops a pasted
// image.
void TeskController::clearExecutionLogs() {
    QVariantList kept;
    for (const QVariant& m : messages_)
        if (!isExecutionRecord(m.toMap())) kept.append(m);
    messages_ = kept;
    saveThreadMessages(activeThreadId(), messages_);
    emit messagesChanged();
    refreshThreadModels();
    showShelfToast(QStringLiteral("已清空执行记录"));
}

} // namespace tesk::desktop
