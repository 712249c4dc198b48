// Adding, updating and deleting capsule records, the per-capsule settings, the lookups, and
// the records of a fork and of a blank capsule.

#include "shelf/ShelfStore.h"

#include "shelf/ShelfFiles.h"

#include <QDir>

namespace tesk::desktop {

// Returns the id the record is stored under, or an empty string when the id is refused or the
// folder write fails. The work is done on a copy: absent fields are filled in first, the folder is
// written next, and only then do the maps, groups and index change. forkCapsule and
// createBlankCapsule both end here.
QString ShelfStore::upsertCapsule(const CapsuleManifest& record, const QString& targetGroupId,
                                  const QString& originalJsx) {
    QString id = record.value(QStringLiteral("id")).toString().trimmed();
    // A generated id that is taken grows by an "x" until it is free, so a new capsule cannot
    // replace another. An id the caller gives replaces the record already under it.
    if (id.isEmpty()) {
        id = makeId(QStringLiteral("cap"));
        while (capsules_.contains(id))
            id += QLatin1Char('x');
    }
    // An id that could name a path outside the capsule's folder never enters the shelf.
    if (!isSafeStoreId(id)) return {};
    CapsuleManifest copy = record;
    copy.insert(QStringLiteral("id"), id);
    if (copy.value(QStringLiteral("accentColor")).toString().isEmpty())
        copy.insert(QStringLiteral("accentColor"),
                    accentForKey(copy.value(QStringLiteral("name")).toString() + id));
    if (!copy.contains(QStringLiteral("offlineReady"))) copy.insert(QStringLiteral("offlineReady"), true);
    // A default fills only an absent key, so a stored false survives. Without the key, one or more
    // schema entries give true and an empty schema gives false.
    if (!copy.contains(QStringLiteral("hasAlt")))
        copy.insert(QStringLiteral("hasAlt"), !copy.value(QStringLiteral("paramsSchema")).toList().isEmpty());
    if (!copy.contains(QStringLiteral("timeoutMs"))) copy.insert(QStringLiteral("timeoutMs"), 3000);
    copy.insert(QStringLiteral("hasOriginalJsx"),
                !originalJsx.isEmpty() || copy.value(QStringLiteral("hasOriginalJsx")).toBool());
    const QString now = utcNowSeconds();
    // A blank creation time is taken from the record being replaced, then from convertedAt, then
    // from the clock, so updating a capsule with a record that lacks the field does not make it
    // look new.
    if (copy.value(QStringLiteral("createdAt")).toString().isEmpty()) {
        const QString before = capsules_.value(id).value(QStringLiteral("createdAt")).toString();
        const QString converted = copy.value(QStringLiteral("convertedAt")).toString();
        copy.insert(QStringLiteral("createdAt"), !before.isEmpty()      ? before
                                                 : !converted.isEmpty() ? converted
                                                                        : now);
    }
    // Only a blank time is stamped. A caller that passes a copied record must set updatedAt
    // itself, or the old time stays.
    if (copy.value(QStringLiteral("updatedAt")).toString().isEmpty())
        copy.insert(QStringLiteral("updatedAt"), now);
    // A capsule whose files could not be written stays out of the index (and an existing one
    // keeps its old record): the index never lists what the folder does not hold.
    if (!writeCapsuleFolder(id, copy, originalJsx)) return {};
    capsules_.insert(id, copy);
    // An id that comes back must leave the deleted set, or it would be listed as present and
    // deleted at once.
    deletedCapsules_.remove(id);

    // A negative index means no such group, and the first group takes the capsule instead.
    // Membership is only added here: a capsule already listed in another group stays there too.
    const int target = groupIndex(targetGroupId);
    if (target >= 0) {
        if (!groups_[target].capsuleIds.contains(id)) groups_[target].capsuleIds.append(id);
        groups_[target].expanded = true;
    } else if (!groups_.isEmpty() && !groups_.first().capsuleIds.contains(id)) {
        groups_.first().capsuleIds.append(id);
    }
    saveIndex();
    return id;
}

bool ShelfStore::deleteCapsule(const QString& capsuleId) {
    const auto found = capsules_.constFind(capsuleId);
    if (found == capsules_.constEnd()) return false;
    // The stamp is read from the record, so this has to come before the removal below. Built-in
    // capsules leave no deletion entry.
    if (found->value(QStringLiteral("sourceType")).toString() != QLatin1String("builtin"))
        deletedCapsules_.insert(capsuleId, cloudStampOf(*found));
    capsules_.remove(capsuleId);
    shortcuts_.remove(capsuleId);
    aliases_.remove(capsuleId);
    clearedShortcuts_.remove(capsuleId);
    clearedAliases_.remove(capsuleId);
    lastParams_.remove(capsuleId);
    chatCounts_.remove(capsuleId);
    for (ShelfGroup& g : groups_)
        g.capsuleIds.removeAll(capsuleId);
    // The check for an empty path matters: QDir takes an empty path as the working directory,
    // which would then be deleted with its contents.
    const QString dir = capsuleDir(capsuleId);
    if (!dir.isEmpty()) QDir(dir).removeRecursively();
    saveIndex();
    saveLastParams();
    return true;
}

// Returns a copy with the shortcut, display name and last parameters laid over it from their own
// maps. An unknown id gives an empty map, which forkCapsule tests for.
CapsuleManifest ShelfStore::capsuleById(const QString& capsuleId) const {
    const auto it = capsules_.constFind(capsuleId);
    if (it == capsules_.constEnd()) return {};
    CapsuleManifest m = *it;
    m.insert(QStringLiteral("shortcut"), shortcuts_.value(capsuleId));
    const QString alias = aliases_.value(capsuleId);
    m.insert(QStringLiteral("displayName"),
             alias.isEmpty() ? m.value(QStringLiteral("name")).toString() : alias);
    m.insert(QStringLiteral("lastParams"), lastParams_.value(capsuleId));
    return m;
}

// Case is ignored, so "ctrl+1" finds "Ctrl+1". A blank argument returns early because it would
// otherwise match an entry whose shortcut is empty.
QString ShelfStore::capsuleIdForShortcut(const QString& shortcut) const {
    const QString t = shortcut.trimmed();
    if (t.isEmpty()) return {};
    for (auto it = shortcuts_.begin(); it != shortcuts_.end(); ++it)
        if (it.value().compare(t, Qt::CaseInsensitive) == 0) return it.key();
    return {};
}

// Counts group memberships rather than records: a capsule listed in two groups counts twice, and
// one in no group is not counted.
int ShelfStore::totalCapsuleCount() const {
    int n = 0;
    for (const ShelfGroup& g : groups_)
        n += static_cast<int>(g.capsuleIds.size());
    return n;
}

// The new values replace the remembered set whole; keys missing from them are not kept from
// before.
void ShelfStore::rememberParams(const QString& capsuleId, const QVariantMap& values) {
    if (capsuleId.isEmpty()) return;
    lastParams_.insert(capsuleId, values);
    saveLastParams();
}

bool ShelfStore::setPromptParamsOnClick(const QString& capsuleId, bool enabled) {
    auto it = capsules_.find(capsuleId);
    if (it == capsules_.end()) return false;
    CapsuleManifest changed = *it;
    changed.insert(QStringLiteral("promptParamsOnClick"), enabled);
    // The folder is written from the changed copy first, so a failed write leaves the record in
    // memory as it was.
    if (!writeCapsuleFolder(capsuleId, changed, QString())) return false;
    *it = changed;
    saveIndex();
    return true;
}

// Leaves updatedAt alone, so a measured run does not pass for an edit of the capsule.
void ShelfStore::setLastEngineMs(const QString& capsuleId, double ms) {
    auto it = capsules_.find(capsuleId);
    if (it == capsules_.end()) return;
    it->insert(QStringLiteral("lastEngineMs"), ms);
    writeCapsuleFolder(capsuleId, *it, QString());
}

QString ShelfStore::forkCapsule(const QString& capsuleId, const QString& name) {
    const CapsuleManifest source = capsuleById(capsuleId);
    if (source.isEmpty()) return {};
    // Looked up only once the source is known to exist, so a fork of an unknown id creates no
    // group.
    const QString group = findOrCreateGroupByName(QStringLiteral("我的本地"));
    CapsuleManifest copy = source;
    // capsuleById added some of these keys, and they belong to the source. With the id gone,
    // upsertCapsule generates a fresh one.
    for (const char* key : {"id", "shortcut", "displayName", "lastParams", "builtinVersion"})
        copy.remove(QString::fromLatin1(key));
    const QString t = name.trimmed();
    // A blank name falls back to the display name, which is the alias when there is one: alias "A"
    // gives "A (自定义)".
    copy.insert(QStringLiteral("name"),
                !t.isEmpty()
                    ? t
                    : source.value(QStringLiteral("displayName")).toString() + QStringLiteral(" (自定义)"));
    copy.insert(QStringLiteral("sourceType"), QStringLiteral("custom-fork"));
    copy.insert(QStringLiteral("forkedFrom"), capsuleId);
    copy.insert(QStringLiteral("revision"), 1);
    const QString now = utcNowSeconds();
    copy.insert(QStringLiteral("createdAt"), now);
    copy.insert(QStringLiteral("updatedAt"), now);
    // The copy may already carry a true hasOriginalJsx, so the source's original script is passed
    // along with it.
    return upsertCapsule(copy, group, readOriginalJsx(capsuleId));
}

// Sets neither id nor accentColor; upsertCapsule supplies both. The timeout set here, 4000, stands
// in place of its default of 3000.
QString ShelfStore::createBlankCapsule(const QString& name, const QString& description) {
    const QString group = findOrCreateGroupByName(QStringLiteral("我的本地"));
    const QString n = name.trimmed();
    const QString d = description.trimmed();
    const QString now = utcNowSeconds();
    CapsuleManifest r;
    r.insert(QStringLiteral("name"), n.isEmpty() ? QStringLiteral("自定义新插件") : n);
    r.insert(QStringLiteral("desc"),
             d.isEmpty() ? QStringLiteral("通过岚舟胶囊专属对话持续迭代的自定义胶囊") : d);
    r.insert(QStringLiteral("iconKey"), QStringLiteral("sparkles"));
    r.insert(QStringLiteral("sourceType"), QStringLiteral("ai-chat"));
    r.insert(QStringLiteral("executionMode"), QStringLiteral("native"));
    r.insert(QStringLiteral("tier"), QStringLiteral("A"));
    r.insert(QStringLiteral("hasAlt"), false);
    r.insert(QStringLiteral("offlineReady"), true);
    r.insert(QStringLiteral("timeoutMs"), 4000);
    r.insert(QStringLiteral("revision"), 1);
    r.insert(QStringLiteral("createdAt"), now);
    r.insert(QStringLiteral("updatedAt"), now);
    // The script works before any editing: with two objects measuring 10 by 5 mm selected, it logs
    // "当前选中 2 个对象，尺寸 10.0 × 5.0 mm" and returns the bounds.
    r.insert(QStringLiteral("code"),
             QStringLiteral("// 新建自定义胶囊：在专属对话中向 AI 描述你的需求即可持续完善\n"
                            "const b = doc.getSelectionBounds();\n"
                            "console.log(`当前选中 ${b.count} 个对象，尺寸 ${b.widthMm.toFixed(1)} × "
                            "${b.heightMm.toFixed(1)} mm`);\n"
                            "return b;"));
    r.insert(QStringLiteral("paramsSchema"), QVariantList());
    return upsertCapsule(r, group, QString());
}

// A blank argument leaves its field as it is, so passing only an accent changes the colour alone,
// and no field can be cleared this way.
bool ShelfStore::updateCapsuleIcon(const QString& capsuleId, const QString& path, const QString& key,
                                   const QString& accent) {
    auto it = capsules_.find(capsuleId);
    if (it == capsules_.end()) return false;
    CapsuleManifest changed = *it;
    if (!path.trimmed().isEmpty()) changed.insert(QStringLiteral("iconSvg"), path.trimmed());
    if (!key.trimmed().isEmpty()) changed.insert(QStringLiteral("iconKey"), key.trimmed());
    if (!accent.trimmed().isEmpty()) changed.insert(QStringLiteral("accentColor"), accent.trimmed());
    if (!writeCapsuleFolder(capsuleId, changed, QString())) return false;
    *it = changed;
    return true;
}

} // namespace tesk::desktop
