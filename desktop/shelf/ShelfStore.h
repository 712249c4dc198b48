#pragma once
// The capsule library's store: groups, capsules, capsule chat threads and free-chat sessions
// under the folder "shelf" of the application-local data folder. So far it holds what the
// controller frame needs: the folders, the free-chat index and the thread files.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

class ShelfStore {
public:
    ShelfStore();

    // Creates the shelf folders and loads the free-chat index.
    void initialize();

    QString rootPath() const { return rootPath_; }
    QString freeChatsDir() const;
    QString freeChatSessionPath(const QString& sessionId) const;
    QString capsuleDir(const QString& capsuleId) const;

    QVariantList groups() const { return groups_; }
    QVariantList capsules() const { return capsules_; }
    QVariantList freeChatSessions() const { return freeChatSessions_; }

    QString activeFreeChatSessionId() const { return activeFreeChatId_; }
    // "新对话" when there is no active session or its title is empty.
    QString activeFreeChatTitle() const;

    QVariantList loadFreeChatMessages(const QString& sessionId) const;
    QVariantList loadCapsuleChat(const QString& capsuleId) const;
    bool saveFreeChatMessages(const QString& sessionId, const QVariantList& messages);
    bool saveCapsuleChat(const QString& capsuleId, const QVariantList& messages);

    // A new empty session "新对话", put first and made active; returns its id.
    QString createFreeChatSession();
    bool saveFreeChatIndex();

    // Adds a capsule record, or replaces the one with the same id, and appends it to the group
    // groupId (else to the first group); returns its id. A record without an id gets a new one.
    // This least form keeps the record in memory: the capsule folder and the index are written
    // once the library's file formats are in.
    QString upsertCapsule(const QString& groupId, const QVariantMap& manifest, const QString& originalJsx);

    // Records a capsule's last engine time in its manifest; false when the shelf has no such capsule.
    bool setLastEngineMs(const QString& capsuleId, double ms);

    // The stored capsule record, or an empty map.
    QVariantMap capsuleById(const QString& capsuleId) const;
    // Each schema field's default under its key, overlaid by the remembered last parameters.
    QVariantMap effectiveParams(const QString& capsuleId) const;

private:
    void loadFreeChatIndex();

    QString rootPath_;
    QVariantList groups_;
    QVariantList capsules_;
    QVariantList freeChatSessions_;
    QVariantMap lastParams_;
    QString activeFreeChatId_;
};

} // namespace tesk::desktop
