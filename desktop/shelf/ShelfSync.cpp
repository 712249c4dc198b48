// The shelf's side of the cloud sync: the push body and the merge of a pull reply. The merge is
// careful with the designer's work: a pull only adds or updates, and any local code it replaces
// is first kept as a revision so it can be rolled back; built-ins stay out of sync.

#include "shelf/ShelfStore.h"

#include "shelf/ShelfFiles.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace tesk::desktop {

namespace {

bool isBuiltin(const QVariantMap& record) {
    return record.value(QStringLiteral("sourceType")).toString() == QLatin1String("builtin");
}

int atLeastOne(int value) {
    return value < 1 ? 1 : value;
}

// A message is the same one on both machines when its author, title, text and time agree; its
// flags (saved as a capsule, applied, the form's last values) may have moved on either side.
// Prompts carry no time, so two prompts of the same text are alike: which is which comes from
// their order in the threads, not from this key alone.
QString messageIdentity(const QVariantMap& m) {
    const QChar sep(0x1F);
    return m.value(QStringLiteral("role")).toString() + sep + m.value(QStringLiteral("title")).toString() +
           sep + m.value(QStringLiteral("body")).toString() + sep +
           m.value(QStringLiteral("timestamp")).toString();
}

// The cloud's thread, followed by the messages written here after the last one both threads
// share: without them they would be gone with the thread the cloud's replaces. The shared
// messages are the longest run the two threads have in common in order, matched as early as
// possible, so a prompt repeated here since the last sync is kept, and an older message the
// other machine let go (cleared, or out of its window) does not come back after its newest.
QVariantList withLocalMessagesKept(const QVariantList& cloud, const QVariantList& local) {
    QStringList c, l;
    for (const QVariant& m : cloud)
        c.append(messageIdentity(m.toMap()));
    for (const QVariant& m : local)
        l.append(messageIdentity(m.toMap()));
    const qsizetype n = l.size(), k = c.size();
    // common[i][j]: how many messages local[i..] and cloud[j..] have in common, in order.
    std::vector<int> common(static_cast<size_t>((n + 1) * (k + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int& {
        return common[static_cast<size_t>(i * (k + 1) + j)];
    };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = k - 1; j >= 0; --j)
            at(i, j) = l[i] == c[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    qsizetype i = 0, j = 0, afterShared = 0;
    while (i < n && j < k && at(i, j) > 0) {
        if (l[i] == c[j] && at(i, j) == at(i + 1, j + 1) + 1) {
            afterShared = ++i;
            ++j;
        } else if (at(i, j + 1) == at(i, j)) {
            ++j;
        } else {
            ++i;
        }
    }
    QVariantList merged = cloud;
    for (qsizetype m = afterShared; m < n; ++m)
        merged.append(local[m]);
    return merged;
}

} // namespace

CloudStamp cloudStampOf(const CapsuleManifest& record) {
    CloudStamp stamp;
    bool ok = false;
    const int revision = record.value(QStringLiteral("revision")).toInt(&ok);
    stamp.revision = ok ? atLeastOne(revision) : 1;
    stamp.contentHash = record.value(QStringLiteral("contentHash")).toString();
    if (stamp.contentHash.isEmpty())
        stamp.contentHash = computeContentHash(record.value(QStringLiteral("code")).toString(),
                                               record.value(QStringLiteral("paramsSchema")).toList());
    return stamp;
}

bool cloudCopyIsNewer(int cloudRevision, const QString& cloudHash, const CloudStamp& stamp) {
    return cloudRevision > stamp.revision ||
           (cloudRevision == stamp.revision && !cloudHash.isEmpty() && cloudHash != stamp.contentHash);
}

QJsonObject buildCloudSyncPayload(const ShelfStore& store) {
    QJsonArray groups;
    for (const ShelfGroup& g : store.groups()) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), g.id);
        o.insert(QStringLiteral("name"), g.name);
        o.insert(QStringLiteral("expanded"), g.expanded);
        o.insert(QStringLiteral("capsuleIds"), QJsonArray::fromStringList(g.capsuleIds));
        groups.append(o);
    }
    const auto table = [](const QHash<QString, QString>& t) {
        QJsonObject o;
        for (auto it = t.begin(); it != t.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    QJsonObject lastParams;
    for (auto it = store.lastParams().begin(); it != store.lastParams().end(); ++it)
        lastParams.insert(it.key(), QJsonObject::fromVariantMap(it.value()));
    QJsonObject state;
    state.insert(QStringLiteral("groups"), groups);
    state.insert(QStringLiteral("shortcuts"), table(store.shortcuts()));
    state.insert(QStringLiteral("aliases"), table(store.aliases()));
    state.insert(QStringLiteral("lastParams"), lastParams);

    QJsonArray capsules;
    for (auto it = store.capsules().begin(); it != store.capsules().end(); ++it) {
        if (isBuiltin(*it)) continue;
        QVariantMap manifest = *it;
        const QString code = manifest.take(QStringLiteral("code")).toString();
        const QVariantList schema = manifest.take(QStringLiteral("paramsSchema")).toList();
        // An imported script's original source stays on this machine.
        manifest.remove(QStringLiteral("originalJsx"));
        const CloudStamp stamp = cloudStampOf(*it);
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), it.key());
        entry.insert(QStringLiteral("revision"), stamp.revision);
        entry.insert(QStringLiteral("contentHash"), stamp.contentHash);
        entry.insert(QStringLiteral("manifest"), QJsonObject::fromVariantMap(manifest));
        entry.insert(QStringLiteral("code"), code);
        entry.insert(QStringLiteral("paramsSchema"), QJsonArray::fromVariantList(schema));
        entry.insert(QStringLiteral("chat"), QJsonArray::fromVariantList(store.loadCapsuleChat(it.key())));
        capsules.append(entry);
    }
    QJsonObject payload;
    payload.insert(QStringLiteral("shelfState"), state);
    payload.insert(QStringLiteral("capsules"), capsules);
    return payload;
}

int ShelfStore::applyCloudShelfState(const QJsonObject& reply, QStringList* replacedThreads) {
    const QJsonArray entries = reply.value(QStringLiteral("capsules")).toArray();
    const QString localGroup = findOrCreateGroupByName(QStringLiteral("我的本地"));
    // A capsule the designer deleted here is not brought back by the cloud's copy of the state
    // it was deleted in, which the push leaves out and the other machine of the account may
    // push again. A newer copy, changed there since, comes back: that work is not lost. The
    // deletion is forgotten once the cloud lists the capsule no more.
    QSet<QString> listed;
    for (const QJsonValue& v : entries)
        listed.insert(v.toObject().value(QStringLiteral("id")).toString().trimmed());
    bool deletionsChanged = false;
    for (auto it = deletedCapsules_.begin(); it != deletedCapsules_.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        it = deletedCapsules_.erase(it);
        deletionsChanged = true;
    }
    int applied = 0;
    for (const QJsonValue& v : entries) {
        const QJsonObject e = v.toObject();
        const QString id = e.value(QStringLiteral("id")).toString().trimmed();
        if (id.isEmpty() || e.value(QStringLiteral("deleted")).toBool(false)) continue;
        // The id names a folder of this machine: one that could lead elsewhere is refused.
        if (!isSafeStoreId(id)) continue;
        const QJsonValue rv = e.value(QStringLiteral("revision"));
        const int cloudRevision = atLeastOne(rv.isDouble() ? rv.toInt() : 1);
        const QString cloudHash = e.value(QStringLiteral("contentHash")).toString();
        const QString code = e.value(QStringLiteral("code")).toString();
        const QVariantList schema = e.value(QStringLiteral("paramsSchema")).toArray().toVariantList();
        const QString hashOrOwn = cloudHash.isEmpty() ? computeContentHash(code, schema) : cloudHash;
        const auto deleted = deletedCapsules_.find(id);
        if (deleted != deletedCapsules_.end()) {
            // A deletion whose state is not known is held against the copy the cloud has now;
            // what the other machine changes after that comes back.
            if (deleted->revision < 1) {
                *deleted = CloudStamp{cloudRevision, hashOrOwn};
                deletionsChanged = true;
                continue;
            }
            if (!cloudCopyIsNewer(cloudRevision, cloudHash, *deleted)) continue;
        }
        const QVariantList chat = e.value(QStringLiteral("chat")).toArray().toVariantList();
        const QJsonObject manifest = e.value(QStringLiteral("manifest")).toObject();

        const auto local = capsules_.constFind(id);
        if (local != capsules_.constEnd()) {
            if (isBuiltin(*local)) continue;
            // A capsule added while the program runs has no hash in its record until the next
            // start; the push sends the one of its content, and so the comparison takes it too,
            // or its own copy coming back would replace its thread as a newer state.
            if (!cloudCopyIsNewer(cloudRevision, cloudHash, cloudStampOf(*local))) continue;
            // Without its backup the local code would be gone for good: it stays, and the push
            // sends it, so the service keeps its newer copy and says so.
            if (!writeRevisionSnapshot(id, *local, QStringLiteral("云同步覆盖前本地备份"))) continue;
            const QVariantList localChat = chat.isEmpty() ? QVariantList() : loadCapsuleChat(id);
            CapsuleManifest merged = *local;
            merged.insert(QStringLiteral("code"), code);
            merged.insert(QStringLiteral("paramsSchema"), schema);
            merged.insert(QStringLiteral("revision"), cloudRevision);
            merged.insert(QStringLiteral("contentHash"), hashOrOwn);
            merged.insert(QStringLiteral("hasAlt"), !schema.isEmpty());
            const QJsonValue created = manifest.value(QStringLiteral("createdAt"));
            if (created.isString() && !created.toString().isEmpty() &&
                merged.value(QStringLiteral("createdAt")).toString().isEmpty())
                merged.insert(QStringLiteral("createdAt"), created.toString());
            for (const char* key : {"iconSvg", "iconKey"}) {
                const QString k = QString::fromLatin1(key);
                const QString value = manifest.value(k).toString().trimmed();
                if (!value.isEmpty()) merged.insert(k, value);
            }
            const QJsonValue updated = e.value(QStringLiteral("updatedAt"));
            if (updated.isString() && !updated.toString().isEmpty())
                merged.insert(QStringLiteral("updatedAt"), updated.toString());
            if (!writeCapsuleFolder(id, merged, QString())) continue;
            capsules_.insert(id, merged);
            if (!chat.isEmpty() && saveCapsuleChat(id, withLocalMessagesKept(chat, localChat)) &&
                replacedThreads)
                replacedThreads->append(id);
            ++applied;
        } else {
            CapsuleManifest record = manifest.toVariantMap();
            record.insert(QStringLiteral("id"), id);
            record.insert(QStringLiteral("code"), code);
            record.insert(QStringLiteral("paramsSchema"), schema);
            record.insert(QStringLiteral("revision"), cloudRevision);
            record.insert(QStringLiteral("contentHash"), hashOrOwn);
            // The imported source never travels; a stray one in the cloud copy is not kept.
            record.remove(QStringLiteral("originalJsx"));
            if (record.value(QStringLiteral("name")).toString().isEmpty())
                record.insert(QStringLiteral("name"), id);
            if (!record.contains(QStringLiteral("sourceType")))
                record.insert(QStringLiteral("sourceType"), QStringLiteral("ai-chat"));
            if (upsertCapsule(record, localGroup, QString()).isEmpty()) continue;
            if (!chat.isEmpty()) saveCapsuleChat(id, chat);
            ++applied;
        }
    }
    const QJsonObject state = reply.value(QStringLiteral("shelfState")).toObject();
    if (state.isEmpty()) {
        if (deletionsChanged) saveIndex();
        return applied;
    }
    // A text taken away here is held against the cloud's copy of it, which this machine pushed
    // before or the other one still pushes, also after a push of this machine left it out of the
    // cloud for a while or put the text it has now there; a different text set there since comes in.
    const auto adopt = [this](const QJsonObject& cloud, QHash<QString, QString>& table,
                              QHash<QString, QStringList>& cleared) {
        for (auto it = cleared.begin(); it != cleared.end();) {
            const QString text = cloud.value(it.key()).toString();
            if (text.isEmpty() || it->contains(text) || table.value(it.key()) == text)
                ++it;
            else
                it = cleared.erase(it);
        }
        for (auto it = cloud.begin(); it != cloud.end(); ++it) {
            const QString text = it.value().toString();
            if (capsules_.contains(it.key()) && !table.contains(it.key()) && !text.isEmpty() &&
                !cleared.contains(it.key()))
                table.insert(it.key(), text);
        }
    };
    adopt(state.value(QStringLiteral("shortcuts")).toObject(), shortcuts_, clearedShortcuts_);
    adopt(state.value(QStringLiteral("aliases")).toObject(), aliases_, clearedAliases_);
    saveIndex();
    return applied;
}

} // namespace tesk::desktop
