#pragma once
// The capsule library: shelf groups with their ordered capsule ids, the capsule records, the
// shortcut, alias and last-parameter tables, the capsule chat threads, the free-chat sessions
// and the revision snapshots, kept in memory and in the folder "shelf" of the data folder.
// Every change is written at once, whole, through an atomic save; memory is authoritative while
// the program runs. The store is a plain value owned by the controller, used on the GUI thread.
//
// Files of the folder tree:
//   shelf.index.json, last_params.json
//   capsules/<id>/manifest.json, entry.js, schema.params.json, original.jsx, chat.json,
//                 revisions/v<N>.json
//   free_chats/index.json, free_chats/<session id>.json; free_chat.json (older, read once)
//   open_run.json (an agent run still under way, while one has finished or started a step)

#include "shelf/BuiltinCatalogue.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

// Kept as a plain map so keys written by newer builds survive a load and save here.
using CapsuleManifest = QVariantMap;

struct ShelfGroup {
    QString id;
    QString name;
    bool expanded = true;
    QStringList capsuleIds;
};

struct FreeChatSession {
    QString id;
    QString title;
    bool autoTitle = true;
    QString createdAt;
    QString updatedAt;
    int messageCount = 0;
    QString preview;
};

// The state of a capsule as the cloud knows it: its revision (1 at least) and the hash of its
// content (of its code and schema when the record holds none). Revision 0 stands for a state
// not known yet (a deletion recorded by an earlier build, which kept only the id).
struct CloudStamp {
    int revision = 1;
    QString contentHash;
};
CloudStamp cloudStampOf(const CapsuleManifest& record);
// Whether a cloud copy is a newer state than `stamp`: a higher revision, or the same one with
// another non-empty hash.
bool cloudCopyIsNewer(int cloudRevision, const QString& cloudHash, const CloudStamp& stamp);

struct ThreadSummary {
    int count = 0;
    QString title;
    QString preview;
};

// Text of automatic titles (limit 18) and previews (limit 36).
QString cleanPromptText(const QString& text, int limit);
ThreadSummary summarizeThreadMessages(const QVariantList& messages);
// The stored form of a thread: the last 80 messages without large inline images, retry images
// and loop-step previews.
QVariantList compactMessagesForStorage(const QVariantList& messages);

class ShelfStore {
public:
    // The folder "shelf" in the data folder.
    ShelfStore();
    // A shelf in the given folder (tests, benchmarks, tools).
    explicit ShelfStore(const QString& rootPath);
    // Writes a thread switch not yet on disk.
    ~ShelfStore();
    ShelfStore(const ShelfStore&) = default;
    ShelfStore& operator=(const ShelfStore&) = default;

    // The built-in catalogue to reconcile with; the shipped one unless replaced before initialize.
    void setBuiltinCatalogue(BuiltinCatalogue catalogue) { catalogue_ = std::move(catalogue); }

    // ---- Folders and files --------------------------------------------------------------------
    void initialize();
    bool loadIndex();
    CapsuleManifest loadCapsuleFolder(const QString& capsuleId);
    bool saveIndex();
    bool saveLastParams();
    bool writeCapsuleFolder(const QString& capsuleId, const CapsuleManifest& record,
                            const QString& originalJsx);
    QString readOriginalJsx(const QString& capsuleId) const;
    // A new shelf: five groups, the starters, then the catalogue; its index is written once.
    void seedDefaultShelf();
    // Installs missing built-ins, upgrades older ones and gives free default shortcuts.
    void syncBuiltinCapsules();

    QString rootPath() const { return rootPath_; }
    // capsules/<id>; empty for an id that could reach outside that folder.
    QString capsuleDir(const QString& capsuleId) const;
    QString freeChatsDir() const;
    QString freeChatSessionPath(const QString& sessionId) const;

    const QList<ShelfGroup>& groups() const { return groups_; }
    const QHash<QString, CapsuleManifest>& capsules() const { return capsules_; }
    const QHash<QString, QString>& shortcuts() const { return shortcuts_; }
    const QHash<QString, QString>& aliases() const { return aliases_; }
    const QHash<QString, QVariantMap>& lastParams() const { return lastParams_; }

    // What went wrong with the files since the last call, as sentences for the designer: files
    // kept aside because they did not parse, and saves the disk refused. Emptied by the call.
    QStringList takeNotices();

    // ---- Groups, order and shortcuts ----------------------------------------------------------
    QString createGroup(const QString& name);
    QString findOrCreateGroupByName(const QString& name);
    bool renameGroup(const QString& groupId, const QString& newName);
    bool deleteGroup(const QString& groupId);
    bool toggleGroupExpanded(const QString& groupId);
    bool moveCapsuleToGroupAt(const QString& capsuleId, const QString& targetGroupId, int targetIndex);
    bool moveCapsule(const QString& capsuleId, const QString& targetGroupId);
    bool reorderCapsule(const QString& capsuleId, int targetIndex);
    bool moveCapsuleStep(const QString& capsuleId, int delta);
    bool renameCapsule(const QString& capsuleId, const QString& newName);
    bool setShortcut(const QString& capsuleId, const QString& shortcut);

    // ---- Capsule operations -------------------------------------------------------------------
    QString upsertCapsule(const CapsuleManifest& record, const QString& targetGroupId,
                          const QString& originalJsx);
    bool deleteCapsule(const QString& capsuleId);
    CapsuleManifest capsuleById(const QString& capsuleId) const;
    bool hasCapsule(const QString& capsuleId) const { return capsules_.contains(capsuleId); }
    QString capsuleIdForShortcut(const QString& shortcut) const;
    int totalCapsuleCount() const;
    void rememberParams(const QString& capsuleId, const QVariantMap& values);
    bool setPromptParamsOnClick(const QString& capsuleId, bool enabled);
    void setLastEngineMs(const QString& capsuleId, double ms);
    QString forkCapsule(const QString& capsuleId, const QString& name);
    QString createBlankCapsule(const QString& name, const QString& description);
    bool updateCapsuleIcon(const QString& capsuleId, const QString& path, const QString& key,
                           const QString& accent);

    // ---- Revisions ----------------------------------------------------------------------------
    bool writeRevisionSnapshot(const QString& capsuleId, const CapsuleManifest& capsule, const QString& note);
    QVariantList listRevisions(const QString& capsuleId) const;
    bool updateCapsuleCode(const QString& capsuleId, const QString& code, const QVariantList& paramsSchema,
                           const QString& note, bool keepSchemaWhenEmpty);
    bool rollbackToRevision(const QString& capsuleId, int targetRevision);

    // ---- Chat threads and free-chat sessions --------------------------------------------------
    void loadFreeChatIndex();
    bool saveFreeChatIndex();
    QString createFreeChatSession(const QString& title = QString());
    // Marks the thread shown; the index takes the mark with its next write. A switch is not worth
    // a disk sync while the designer waits for the thread: the caller flushes it soon after (and
    // this store at the latest when it goes), and a crash before then loses only which thread
    // the next start opens.
    bool setActiveFreeChatSession(const QString& id);
    bool freeChatIndexPending() const { return indexPending_; }
    // Writes the index if a switch is not on disk yet; true when nothing is left to write.
    bool flushFreeChatIndex();
    bool renameFreeChatSession(const QString& id, const QString& title);
    bool deleteFreeChatSession(const QString& id);
    bool hasFreeChatSession(const QString& id) const;
    QString activeFreeChatSessionId() const { return activeFreeChatId_; }
    QString activeFreeChatTitle() const;
    const QList<FreeChatSession>& freeChatSessionList() const { return sessions_; }
    QVariantList loadFreeChatMessages(const QString& sessionId) const;
    QVariantList loadActiveFreeChatMessages() const;
    bool saveFreeChatMessages(const QString& sessionId, const QVariantList& messages);
    bool saveActiveFreeChatMessages(const QVariantList& messages);
    QVariantList loadCapsuleChat(const QString& capsuleId) const;
    bool saveCapsuleChat(const QString& capsuleId, const QVariantList& messages);

    // An agent run still under way: the message its thread gets should the program end before
    // the run closes (killed, crashed, the power gone), kept up to date as its steps finish.
    struct OpenRun {
        QString threadId;
        QVariantMap message;
    };
    bool saveOpenRun(const OpenRun& run);
    // The run the last program left open; an empty message when none (or the file is unreadable).
    OpenRun loadOpenRun() const;
    // No run is open any more; false when the record could not be removed.
    bool clearOpenRun();

    // ---- Models for the views -----------------------------------------------------------------
    QVariantList capsuleList() const;
    QVariantList shelfGroupRows() const;
    QVariantList capsuleThreadRows() const;
    QVariantList freeChatSessionRows() const;
    QVariantMap effectiveParams(const QString& capsuleId) const;
    // Values of the schema's number fields written as text ("3", as a model or a hand-edited
    // schema gives them) made the numbers the form shows; every other value is left as it is.
    // The field that counts for a key is the schema's last entry of that key.
    static void numbersFromText(const QVariantList& schema, QVariantMap& params);
    int capsuleChatMessageCount(const QString& capsuleId) const;

    // ---- Cloud sync ---------------------------------------------------------------------------
    // Merges a pull reply; the number of capsules replaced or added. The ids of the capsules
    // whose chat thread the pull replaced go to *replacedThreads.
    int applyCloudShelfState(const QJsonObject& reply, QStringList* replacedThreads = nullptr);

private:
    // Reads a JSON file of the shelf; a file that does not open or parse, or whose top level is not of
    // the wanted kind, is kept aside and noted.
    enum class Want { Object, Array, ObjectOrArray };
    QJsonDocument readShelfJson(const QString& path, Want want, bool* keptAside = nullptr) const;
    bool writeShelfJson(const QString& path, const QJsonDocument& document) const;
    void noteWriteFailure(const QString& path) const;
    QString relativeName(const QString& path) const;
    QString revisionsDir(const QString& capsuleId) const;
    // Writes the snapshot of a record under the first number from its revision on whose file is
    // free or holds the same code and schema; that number, or 0 when nothing was written.
    int writeSnapshotFile(const QString& capsuleId, const CapsuleManifest& capsule, const QString& note);
    int groupIndex(const QString& groupId) const;
    void adoptUnlistedCapsuleFolders();
    // Between begin and commit, index saves only mark the index as due; the commit writes it
    // once. Batches nest.
    void beginIndexBatch();
    bool commitIndexBatch();
    bool adoptFreeChatSessionFiles();
    bool writeSessionFile(const QString& id, const QString& now, const QVariantList& stored);
    // The messages of a thread file (a free chat's session or a capsule's chat.json), parsed
    // once: switching between threads reads each file again only after it changed.
    QVariantList readThreadFile(const QString& path) const;
    void forgetThreadFile(const QString& path) const { threadFiles_.remove(path); }
    // The texts taken away from one capsule here: one more is held, one set here again is not.
    static void holdTakenAway(QHash<QString, QStringList>& held, const QString& capsuleId,
                              const QString& text);
    static void releaseSetAgain(QHash<QString, QStringList>& held, const QString& capsuleId,
                                const QString& text);

    QString rootPath_;
    QList<ShelfGroup> groups_;
    QHash<QString, CapsuleManifest> capsules_;
    QHash<QString, QString> shortcuts_;
    QHash<QString, QString> aliases_;
    QHash<QString, QVariantMap> lastParams_;
    // The designer's own capsules deleted here, each with the state it was deleted in: the
    // cloud's copy of that state (the other machine still holds and pushes it) does not bring it
    // back, a newer one does. An id goes when a pull no longer lists it at all.
    QMap<QString, CloudStamp> deletedCapsules_;
    // Shortcuts and display names taken away here (cleared, replaced, or a shortcut given to
    // another capsule), each capsule with the texts it had here, oldest first: the other machine
    // may still hold and push any of them, so none brings it back; another text set there does,
    // and the capsule's entry goes then.
    QHash<QString, QStringList> clearedShortcuts_;
    QHash<QString, QStringList> clearedAliases_;
    QList<FreeChatSession> sessions_;
    QString activeFreeChatId_;
    bool indexPending_ = false;
    // Message counts of the capsule threads, so listing the threads does not read every
    // chat.json again: filled on first use, kept by every write of a thread, dropped with the
    // capsule.
    struct ChatCount {
        int count = 0;
    };
    mutable QHash<QString, ChatCount> chatCounts_;
    // The last thread files read, by path, with the size and modification time they had: a file
    // changed by anything but this store is parsed again. Every write of this store drops its
    // entry first, since a write within the file system's time step may keep the stamp.
    struct ThreadFile {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        quint64 used = 0;
        QVariantList messages;
    };
    mutable QHash<QString, ThreadFile> threadFiles_;
    mutable quint64 threadFileUses_ = 0;
    BuiltinCatalogue catalogue_;
    mutable QStringList notices_;
    bool indexKeptAside_ = false;
    // Listed capsules whose folder is there but whose manifest could not be read at load (held by
    // another program, or kept aside as corrupt), each with its group and the place it had there.
    // They stay listed at every save, so a manifest that reads again later brings them back.
    struct UnreadableListed {
        QString groupId;
        QString capsuleId;
        qsizetype place = 0;
    };
    QList<UnreadableListed> unreadableListed_;
    int indexBatchDepth_ = 0;
    bool indexSavePending_ = false;
};

// The push body of a sync: the shelf's organisation and every capsule that is not built-in.
QJsonObject buildCloudSyncPayload(const ShelfStore& store);

} // namespace tesk::desktop
