#pragma once
// The shelf's operations as the views ask for them: the rows it publishes, the capsule detail,
// groups, order, aliases, shortcuts and deletion, a capsule's thread entered through a copy,
// scripts from the chat stored or applied as capsules, hand edits and rollbacks of the code, and
// the AI-drawn icons. Each operation runs its store operation first, publishes only on success,
// then shows at most one toast. It reaches the rest of the program through its hooks.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

class ShelfStore;

class ShelfFront : public QObject {
    Q_OBJECT

public:
    using JsonDone = std::function<void(bool ok, const QString& message, const QJsonObject& json)>;

    // Every hook may stay empty; each is tested before it is called. All run on the GUI thread.
    struct Hooks {
        std::function<void(const QString& message, bool isError)> toast;
        // The store's file troubles: an error toast that a later toast must not drop unread
        // (the toast hook stands in when this one is empty).
        std::function<void(const QString& message)> notice;
        std::function<bool()> loggedIn;
        std::function<void()> requestLogin;
        // One request to the hosted model for a capsule's icon, answered exactly once.
        std::function<void(const QString& name, const QString& description, const QString& code,
                           JsonDone done)>
            requestIcon;
        // After every publication: the chat's thread lists and its open capsule thread follow.
        std::function<void()> published;
        // The capsule whose thread the chat shows (empty for a free chat), leaving that thread for
        // the free chat, and making a capsule's thread the shown one (the chat tab is asked for).
        std::function<QString()> activeThreadCapsuleId;
        std::function<void()> leaveCapsuleThread;
        std::function<void(const QString& capsuleId)> enterCapsuleThread;
        std::function<void(const QVariantMap& message, const QString& threadKey)> appendThreadMessage;
        // Stops the agent loop when it posts to this capsule's thread.
        std::function<void(const QString& capsuleId)> stopAgentRunIn;
    };

    ShelfFront(ShelfStore* store, Hooks hooks, QObject* parent = nullptr);

    // ---- Published rows -----------------------------------------------------------------------
    QVariantList shelfGroups() const { return shelfGroups_; }
    QVariantList capsules() const { return capsules_; }
    QStringList iconGeneratingIds() const { return iconGeneratingIds_; }
    // The group's display name, empty when no published group bears the id.
    QString groupName(const QString& groupId) const;
    // Rebuilds the rows from the store and tells the views (and the published hook).
    void publish();
    // The store's file troubles (kept-aside files, refused saves) as one error toast; true when
    // there were any.
    bool showNotices();
    // A success message, unless a refused save must be told instead.
    void showToast(const QString& message);

    QVariantMap capsuleDetail(const QString& capsuleId) const;

    // ---- Groups, order, names and shortcuts ---------------------------------------------------
    void rememberParams(const QString& capsuleId, const QVariantMap& params);
    QString createGroup(const QString& name);
    bool renameGroup(const QString& groupId, const QString& newName);
    bool deleteGroup(const QString& groupId);
    bool toggleGroup(const QString& groupId);
    bool renameCapsule(const QString& capsuleId, const QString& newName);
    bool moveCapsule(const QString& capsuleId, const QString& targetGroupId);
    bool moveCapsuleToGroupAt(const QString& capsuleId, const QString& targetGroupId, int targetIndex,
                              bool silent);
    bool reorderCapsule(const QString& capsuleId, int targetIndex, bool silent);
    bool moveCapsuleStep(const QString& capsuleId, int delta, bool silent);
    bool setShortcut(const QString& capsuleId, const QString& shortcut);
    bool setPromptParamsOnClick(const QString& capsuleId, bool enabled);
    bool deleteCapsule(const QString& capsuleId);
    void recordEngineMs(const QString& capsuleId, double engineMs);

    // ---- Capsule threads ----------------------------------------------------------------------
    // A known capsule's thread (a built-in one through an own copy); the blank id is the chat's.
    void openCapsuleThread(const QString& capsuleId);
    QString forkCapsuleAndOpenThread(const QString& capsuleId);
    QString createBlankCapsuleThread(const QString& name);
    // A script card of the chat stored as a capsule of "我的本地" with the thread seed as its own
    // chat; the id (empty when the store refused). Nothing is published until the chat has
    // marked its card: then announceStoredChatScript. A card naming its capsule
    // (solidifiedCapsuleId) is stored under that id, or gives it back untouched when the shelf
    // holds it already.
    QString storeChatScript(const QVariantMap& message, const QVariantList& seed);
    void announceStoredChatScript(const QString& capsuleId, const QVariantMap& message);

    // ---- Code and revisions -------------------------------------------------------------------
    bool rollbackCapsule(const QString& capsuleId, int targetRevision);
    bool saveManualCode(const QString& capsuleId, const QString& code);
    // A chat script card's code as the capsule's next revision; that revision, or 0 (with the
    // error toast) when there is nothing to apply or the store refused. Published by
    // announceAppliedChatScript once the chat has marked its card.
    int applyChatScript(const QString& capsuleId, const QVariantMap& message);
    void announceAppliedChatScript(const QString& capsuleId, int revision);

    // ---- Icons --------------------------------------------------------------------------------
    void requestCapsuleIconGeneration(const QString& capsuleId, const QString& name,
                                      const QString& description, const QString& code, bool notifyFailure);
    void regenerateIcon(const QString& capsuleId);
    // The reply of one icon request (ok, message and the model's JSON answer).
    void applyCapsuleIconResult(const QString& capsuleId, const QString& name, bool notifyFailure, bool ok,
                                const QString& message, const QJsonObject& json);

signals:
    void shelfChanged();
    void capsulesChanged();
    void iconGeneratingChanged();

private:
    void toast(const QString& message, bool isError) const;
    int revisionOf(const QString& capsuleId) const;

    ShelfStore* store_;
    Hooks hooks_;
    QVariantList shelfGroups_;
    QVariantList capsules_;
    QStringList iconGeneratingIds_;
    // The files of the capsule whose detail was asked for last (its original script and its
    // revisions), as read for the state of its record they were read at: the open capsule's
    // detail is asked for at every publication of the shelf, and its files change only with it.
    struct DetailFiles {
        QString capsuleId;
        QVariantList readAt;
        QString originalJsx;
        QVariantList revisions;
    };
    mutable DetailFiles detailFiles_;
};

} // namespace tesk::desktop
