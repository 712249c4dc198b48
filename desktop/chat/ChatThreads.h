#pragma once
// The chat's threads: which thread is shown and its messages, filing every new message under
// its own thread, the free-chat sessions, the capsule thread on screen, the reference image
// waiting for the next prompt, and the answers of ask cards. The messages live in the shelf's
// files; this class keeps the shown thread in memory and the feed model the chat view reads.
// GUI thread only.

#include "chat/ChatFeedModel.h"
#include "chat/ChatThreadsHooks.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

class ControllerClock;
class ShelfStore;

class ChatThreads : public QObject {
    Q_OBJECT

public:
    // Shows the store's active free chat at once, after closing in its thread a run the last
    // program left open; store and clock outlive the threads.
    ChatThreads(ShelfStore& store, ControllerClock& clock, ChatThreadsHooks hooks, QObject* parent = nullptr);

    // Thread names: a free chat is "free:" plus its session id (empty: the active session).
    static bool isFreeChatThreadId(const QString& id);
    static QString freeChatSessionIdFromThreadId(const QString& id);
    static QString freeChatThreadId(const QString& sessionId);

    // ---- The shown thread and the thread lists -------------------------------------------------
    const QVariantList& messages() const { return messages_; }
    ChatFeedModel* feedModel() { return &feedModel_; }
    QString activeThreadCapsuleId() const { return activeThreadCapsuleId_; }
    QVariantMap activeThreadCapsule() const { return activeThreadCapsule_; }
    QVariantList capsuleThreads() const { return capsuleThreads_; }
    QString activeFreeChatId() const { return activeFreeChatId_; }
    QString activeFreeChatTitle() const { return activeFreeChatTitle_; }
    QVariantList freeChatSessions() const { return freeChatSessions_; }
    QString activeThreadId() const;

    // A thread's stored messages, and storing them ("__silent__" stores nothing).
    QVariantList loadThreadMessages(const QString& id) const;
    void saveThreadMessages(const QString& id, const QVariantList& messages);
    // The messages of any thread: the shown one as it stands, another from its file.
    QVariantList threadMessages(const QString& id) const;

    // Files message under threadKey ("__active__" or empty name the shown thread, "__silent__"
    // nowhere) and stores that thread.
    void appendThreadMessage(const QVariantMap& message, const QString& threadKey);
    // Keeps on disk the message that closes a run still under way (an empty one: the run has
    // closed), so that a run the program's end cuts short closes with it at the next start.
    void recordOpenRun(const QVariantMap& closingMessage, const QString& threadId);
    // Replaces the message at messageIndex of the shown thread and stores the thread; an index
    // outside the thread does nothing.
    void commitMessageAt(int messageIndex, const QVariantMap& message);
    // Takes the message at messageIndex out of the shown thread and stores the thread.
    void removeMessageAt(int messageIndex);
    // The thread lists and the shown capsule again from the store; a shown capsule that is gone
    // gives way to the active free chat.
    void refreshThreadModels();
    // The files of these capsules' threads were replaced from elsewhere (a pull of the cloud
    // sync): the shown one is read again, so that its next message joins the new messages
    // instead of writing the old ones back over them.
    void reloadReplacedThreads(const QStringList& capsuleIds);

    // ---- Switching threads --------------------------------------------------------------------
    void enterFreeChatThread();
    // Shows the capsule's own thread and asks for the chat tab.
    void enterCapsuleThread(const QString& capsuleId);
    void switchToFreeChat();
    QString createNewFreeChat(const QString& title);
    void openFreeChatSession(const QString& sessionId);
    bool renameFreeChatSession(const QString& sessionId, const QString& newTitle);
    bool deleteFreeChatSession(const QString& sessionId);
    void clearCurrentThreadChat();
    void clearExecutionLogs();

    // ---- The reference image of the next prompt -----------------------------------------------
    QString pastedImageDataUrl() const { return pastedImageDataUrl_; }
    void setPastedImage(const QString& dataUrl);
    void clearPastedImage();

    // ---- Ask-card answers (ChatThreadAnswers.cpp) -----------------------------------------------
    // One option, a multi choice or free text, or a cancel; a card is answered at most once and
    // an answer goes on as the designer's next prompt.
    void selectAiOption(int messageIndex, int optionIndex);
    void submitAiAskSelection(int messageIndex, const QVariantList& selectedIndices,
                              const QString& customText);
    void cancelAiAsk(int messageIndex);

signals:
    void messagesChanged();
    void activeThreadChanged();
    void pastedImageChanged();
    void requestSwitchToChatTab();

private:
    void showToast(const QString& message, bool isError);
    void showShelfToast(const QString& message);
    bool showShelfNotices();
    void stopAgentRun();
    // Makes id the free chat shown; the index on disk follows shortly, once for a run of switches.
    void markActiveFreeChat(const QString& id);

    ShelfStore& store_;
    ControllerClock& clock_;
    ChatThreadsHooks hooks_;
    QVariantList messages_;
    ChatFeedModel feedModel_;
    QString activeThreadCapsuleId_;
    QVariantMap activeThreadCapsule_;
    QVariantList capsuleThreads_;
    QString activeFreeChatId_;
    QString activeFreeChatTitle_;
    QVariantList freeChatSessions_;
    QString pastedImageDataUrl_;
};

} // namespace tesk::desktop
