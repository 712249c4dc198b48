// The shelf's folders and files: start-up, the index, the capsule folders, the last parameters,
// the first-run seed and the reconciliation with the built-in catalogue.

#include "shelf/ShelfStore.h"

#include "platform/AppPaths.h"
#include "shelf/ShelfFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tesk::desktop {

namespace {

const QString kIndexFile = QStringLiteral("shelf.index.json");
const QString kLastParamsFile = QStringLiteral("last_params.json");

// The files of a capsule folder saved as one set, in the order they take their places; the
// manifest comes last, so a pending manifest means the whole set was saved.
const QStringList& capsuleFileSet() {
    static const QStringList names{QStringLiteral("original.jsx"), QStringLiteral("entry.js"),
                                   QStringLiteral("schema.params.json"), QStringLiteral("manifest.json")};
    return names;
}

int positiveRevision(const QVariant& value) {
    bool ok = false;
    const int r = value.toInt(&ok);
    return ok && r > 0 ? r : 1;
}

QString fileTimeUtc(const QDateTime& t) {
    return t.isValid() ? t.toUTC().toString(Qt::ISODate) : QString();
}

} // namespace

ShelfStore::ShelfStore() : ShelfStore(QDir(appDataDir()).absoluteFilePath(QStringLiteral("shelf"))) {}

ShelfStore::ShelfStore(const QString& rootPath)
    : rootPath_(QDir(rootPath).absolutePath()), catalogue_(shippedBuiltinCatalogue()) {}

ShelfStore::~ShelfStore() {
    flushFreeChatIndex();
}

QString ShelfStore::capsuleDir(const QString& capsuleId) const {
    if (!isSafeStoreId(capsuleId)) return {};
    return rootPath_ + QStringLiteral("/capsules/") + capsuleId;
}

QString ShelfStore::revisionsDir(const QString& capsuleId) const {
    const QString dir = capsuleDir(capsuleId);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/revisions");
}

QString ShelfStore::freeChatsDir() const {
    return rootPath_ + QStringLiteral("/free_chats");
}

QString ShelfStore::freeChatSessionPath(const QString& sessionId) const {
    if (!isSafeStoreId(sessionId) || sessionId == QLatin1String("index")) return {};
    return freeChatsDir() + QLatin1Char('/') + sessionId + QStringLiteral(".json");
}

QStringList ShelfStore::takeNotices() {
    QStringList out;
    out.swap(notices_);
    return out;
}

QString ShelfStore::relativeName(const QString& path) const {
    return QDir(rootPath_).relativeFilePath(path);
}

QJsonDocument ShelfStore::readShelfJson(const QString& path, Want want, bool* keptAside) const {
    QJsonDocument doc;
    QString aside;
    if (path.isEmpty()) return {};
    const JsonRead r = readJsonFile(path, &doc, &aside);
    if (r == JsonRead::Missing) return {};
    if (r == JsonRead::Ok) {
        const bool fits = want == Want::Object  ? doc.isObject()
                          : want == Want::Array ? doc.isArray()
                                                : (doc.isObject() || doc.isArray());
        if (fits) return doc;
        // Valid JSON of the wrong shape is as unusable as broken JSON, and as worth keeping.
        aside = keepFileAside(path);
    } else if (r == JsonRead::Unreadable) {
        // A file held by another program or stripped of its permissions may still be whole:
        // read as empty, it would be replaced by the next save, so it moves aside as well.
        aside = keepFileAside(path);
    }
    if (keptAside) *keptAside = !aside.isEmpty();
    if (aside.isEmpty())
        notices_.append(QStringLiteral("胶囊库文件「%1」无法读取，已跳过其内容").arg(relativeName(path)));
    else if (r == JsonRead::Unreadable)
        notices_.append(QStringLiteral("胶囊库文件「%1」无法打开，原文件已另存为「%2」，其余内容已正常载入")
                            .arg(relativeName(path), QFileInfo(aside).fileName()));
    else
        notices_.append(QStringLiteral("胶囊库文件「%1」已损坏，原文件已另存为「%2」，其余内容已正常载入")
                            .arg(relativeName(path), QFileInfo(aside).fileName()));
    return {};
}

void ShelfStore::noteWriteFailure(const QString& path) const {
    const QString text =
        QStringLiteral("无法保存「%1」：请检查磁盘空间和胶囊库文件夹的写入权限").arg(relativeName(path));
    if (!notices_.contains(text)) notices_.append(text);
}

bool ShelfStore::writeShelfJson(const QString& path, const QJsonDocument& document) const {
    if (path.isEmpty()) return false;
    const bool ok = writeJsonFile(path, document);
    if (!ok) noteWriteFailure(path);
    return ok;
}

void ShelfStore::initialize() {
    QDir().mkpath(rootPath_);
    QDir().mkpath(rootPath_ + QStringLiteral("/capsules"));
    QDir().mkpath(freeChatsDir());
    if (loadIndex()) {
        syncBuiltinCapsules();
    } else {
        // The designer's own capsules come back inside the seed's one index commit.
        beginIndexBatch();
        seedDefaultShelf();
        if (indexKeptAside_) adoptUnlistedCapsuleFolders();
        commitIndexBatch();
    }
    loadFreeChatIndex();
}

void ShelfStore::adoptUnlistedCapsuleFolders() {
    // The index that listed the designer's own capsules is gone; their folders are not, and a
    // fresh shelf without them would look like a lost library. They come back into "我的本地".
    const QStringList folders = QDir(rootPath_ + QStringLiteral("/capsules"))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QString group;
    int adopted = 0;
    for (const QString& id : folders) {
        if (capsules_.contains(id) || !isSafeStoreId(id)) continue;
        CapsuleManifest record = loadCapsuleFolder(id);
        if (record.isEmpty()) continue;
        if (group.isEmpty()) group = findOrCreateGroupByName(QStringLiteral("我的本地"));
        capsules_.insert(id, record);
        for (ShelfGroup& g : groups_)
            if (g.id == group && !g.capsuleIds.contains(id)) g.capsuleIds.append(id);
        ++adopted;
    }
    if (adopted == 0) return;
    saveIndex();
    notices_.append(QStringLiteral("已将 %1 个胶囊从胶囊文件夹恢复到「我的本地」").arg(adopted));
}

bool ShelfStore::loadIndex() {
    const QJsonDocument doc =
        readShelfJson(rootPath_ + QLatin1Char('/') + kIndexFile, Want::Object, &indexKeptAside_);
    if (!doc.isObject()) return false;
    const QJsonObject index = doc.object();
    groups_.clear();
    capsules_.clear();
    shortcuts_.clear();
    aliases_.clear();
    unreadableListed_.clear();
    const auto readTable = [](const QJsonValue& value, QHash<QString, QString>& table) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString text = it.value().toString();
            if (!text.isEmpty()) table.insert(it.key(), text);
        }
    };
    readTable(index.value(QStringLiteral("shortcuts")), shortcuts_);
    readTable(index.value(QStringLiteral("aliases")), aliases_);
    // One text per capsule, or a list of them, oldest first.
    const auto readHeld = [](const QJsonValue& value, QHash<QString, QStringList>& held) {
        held.clear();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            QStringList texts;
            const QJsonArray list = it.value().isArray() ? it.value().toArray() : QJsonArray{it.value()};
            for (const QJsonValue& v : list)
                if (!v.toString().isEmpty() && !texts.contains(v.toString())) texts.append(v.toString());
            if (!texts.isEmpty()) held.insert(it.key(), texts);
        }
    };
    readHeld(index.value(QStringLiteral("clearedShortcuts")), clearedShortcuts_);
    readHeld(index.value(QStringLiteral("clearedAliases")), clearedAliases_);
    deletedCapsules_.clear();
    for (const QJsonValue& v : index.value(QStringLiteral("deletedCapsules")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString id = o.value(QStringLiteral("id")).toString();
        if (id.isEmpty()) continue;
        const int revision = o.value(QStringLiteral("revision")).toInt(1);
        deletedCapsules_.insert(
            id, {revision < 1 ? 1 : revision, o.value(QStringLiteral("contentHash")).toString()});
    }
    // Earlier builds kept only the ids: the state each was deleted in is taken from the cloud's
    // copy at the next pull, as those builds held the deletion against whatever copy it had.
    for (const QJsonValue& v : index.value(QStringLiteral("deletedCapsuleIds")).toArray()) {
        const QString id = v.toString();
        if (!id.isEmpty() && !deletedCapsules_.contains(id)) deletedCapsules_.insert(id, CloudStamp{0, {}});
    }
    for (const QJsonValue& g : index.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject o = g.toObject();
        ShelfGroup group;
        group.id = o.value(QStringLiteral("id")).toString();
        group.name = o.value(QStringLiteral("name")).toString();
        const QJsonValue expanded = o.value(QStringLiteral("expanded"));
        group.expanded = expanded.isBool() ? expanded.toBool() : true;
        if (group.id.isEmpty() || group.name.isEmpty()) continue;
        qsizetype unreadableHere = 0;
        for (const QJsonValue& c : o.value(QStringLiteral("capsuleIds")).toArray()) {
            const QString id = c.toString();
            if (id.isEmpty()) continue;
            // An id listed twice (in one group or two) is one capsule: its folder is read once.
            auto known = capsules_.constFind(id);
            if (known == capsules_.constEnd()) {
                CapsuleManifest record = loadCapsuleFolder(id);
                if (record.isEmpty()) {
                    // Only a capsule whose folder is gone leaves the shelf.
                    const QString dir = capsuleDir(id);
                    // Its place in the list as saved, where those before it are put back
                    // first, not among the readable ones alone.
                    if (!dir.isEmpty() && QFileInfo(dir).isDir())
                        unreadableListed_.append({group.id, id, group.capsuleIds.size() + unreadableHere++});
                    continue;
                }
                capsules_.insert(id, record);
            }
            group.capsuleIds.append(id);
        }
        groups_.append(group);
    }
    lastParams_.clear();
    const QJsonDocument params = readShelfJson(rootPath_ + QLatin1Char('/') + kLastParamsFile, Want::Object);
    const QJsonObject po = params.object();
    for (auto it = po.begin(); it != po.end(); ++it)
        lastParams_.insert(it.key(), it.value().toObject().toVariantMap());
    return !groups_.isEmpty();
}

CapsuleManifest ShelfStore::loadCapsuleFolder(const QString& capsuleId) {
    const QString dir = capsuleDir(capsuleId);
    if (dir.isEmpty()) return {};
    // A save killed between two renames leaves a script beside the manifest of another revision;
    // the folder is made whole before it is read, and nothing half saved is left for later.
    if (!settleFilesTogether(dir, capsuleFileSet()))
        notices_.append(QStringLiteral("「%1」里上次未保存完的文件无法整理：请检查胶囊库文件夹的写入权限")
                            .arg(relativeName(dir)));
    // A missing folder shows as a missing manifest.
    const QString manifestPath = dir + QStringLiteral("/manifest.json");
    const QJsonDocument manifest = readShelfJson(manifestPath, Want::Object);
    if (!manifest.isObject()) return {};
    CapsuleManifest record = manifest.object().toVariantMap();
    record.insert(QStringLiteral("id"), capsuleId);
    const QString entryPath = dir + QStringLiteral("/entry.js");
    record.insert(QStringLiteral("code"), readTextFile(entryPath));
    const QString schemaPath = dir + QStringLiteral("/schema.params.json");
    const bool schemaThere = QFileInfo::exists(schemaPath);
    bool schemaKeptAside = false;
    const QJsonDocument schema = readShelfJson(schemaPath, Want::Array, &schemaKeptAside);
    if (schema.isArray())
        record.insert(QStringLiteral("paramsSchema"), schema.array().toVariantList());
    else if (!record.contains(QStringLiteral("paramsSchema")))
        record.insert(QStringLiteral("paramsSchema"), QVariantList());
    // A schema file that is there but cannot be used (the designer is told, and it is kept
    // aside) leaves the capsule without parameters: its tile must not offer a form it lacks.
    if (schemaThere && !schema.isArray() && record.value(QStringLiteral("paramsSchema")).toList().isEmpty() &&
        record.value(QStringLiteral("hasAlt")).toBool()) {
        record.insert(QStringLiteral("hasAlt"), false);
        // Once the file is aside, the next start finds no schema file at all and would take the
        // manifest's word again: the manifest says it too.
        if (schemaKeptAside) {
            QJsonObject onDisk = manifest.object();
            onDisk.insert(QStringLiteral("hasAlt"), false);
            writeShelfJson(manifestPath, QJsonDocument(onDisk));
        }
    }
    record.insert(QStringLiteral("hasOriginalJsx"), QFileInfo::exists(dir + QStringLiteral("/original.jsx")));
    record.insert(QStringLiteral("revision"), positiveRevision(record.value(QStringLiteral("revision"))));

    // The file times are asked for only when the record lacks its own.
    const bool timesMissing = record.value(QStringLiteral("createdAt")).toString().isEmpty() ||
                              record.value(QStringLiteral("updatedAt")).toString().isEmpty();
    const QFileInfo entry(timesMissing ? entryPath : QString());
    const bool hasEntry = timesMissing && entry.exists();
    if (record.value(QStringLiteral("createdAt")).toString().isEmpty()) {
        const QString converted = record.value(QStringLiteral("convertedAt")).toString();
        QString created = converted;
        if (created.isEmpty()) {
            const QFileInfo man(manifestPath);
            if (hasEntry) created = fileTimeUtc(entry.birthTime());
            if (created.isEmpty()) created = fileTimeUtc(man.birthTime());
            if (created.isEmpty())
                created = fileTimeUtc(hasEntry ? entry.lastModified() : man.lastModified());
        }
        if (!created.isEmpty())
            record.insert(QStringLiteral("createdAt"), created);
        else
            record.remove(QStringLiteral("createdAt"));
    }
    if (record.value(QStringLiteral("updatedAt")).toString().isEmpty()) {
        QString updated =
            fileTimeUtc(hasEntry ? entry.lastModified() : QFileInfo(manifestPath).lastModified());
        if (updated.isEmpty()) updated = record.value(QStringLiteral("createdAt")).toString();
        if (!updated.isEmpty()) record.insert(QStringLiteral("updatedAt"), updated);
    }
    return record;
}

bool ShelfStore::saveIndex() {
    if (indexBatchDepth_ > 0) {
        indexSavePending_ = true;
        return true;
    }
    QJsonObject index;
    index.insert(QStringLiteral("schemaVersion"), 1);
    index.insert(QStringLiteral("updatedAt"), QDateTime::currentDateTime().toString(Qt::ISODate));
    QJsonArray groups;
    for (const ShelfGroup& g : groups_) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), g.id);
        o.insert(QStringLiteral("name"), g.name);
        o.insert(QStringLiteral("expanded"), g.expanded);
        QStringList ids = g.capsuleIds;
        // Front to back, so that each goes where it was among those put back before it.
        QList<UnreadableListed> here;
        for (const UnreadableListed& u : unreadableListed_)
            if (u.groupId == g.id) here.append(u);
        std::stable_sort(here.begin(), here.end(), [](const UnreadableListed& a, const UnreadableListed& b) {
            return a.place < b.place;
        });
        for (const UnreadableListed& u : here)
            if (!capsules_.contains(u.capsuleId) && !ids.contains(u.capsuleId))
                ids.insert(std::min(u.place, ids.size()), u.capsuleId);
        o.insert(QStringLiteral("capsuleIds"), QJsonArray::fromStringList(ids));
        groups.append(o);
    }
    index.insert(QStringLiteral("groups"), groups);
    const auto table = [](const QHash<QString, QString>& t) {
        QJsonObject o;
        for (auto it = t.begin(); it != t.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    index.insert(QStringLiteral("shortcuts"), table(shortcuts_));
    index.insert(QStringLiteral("aliases"), table(aliases_));
    const auto held = [](const QHash<QString, QStringList>& t) {
        QJsonObject o;
        for (auto it = t.begin(); it != t.end(); ++it)
            o.insert(it.key(),
                     it->size() == 1 ? QJsonValue(it->first()) : QJsonValue(QJsonArray::fromStringList(*it)));
        return o;
    };
    if (!clearedShortcuts_.isEmpty())
        index.insert(QStringLiteral("clearedShortcuts"), held(clearedShortcuts_));
    if (!clearedAliases_.isEmpty()) index.insert(QStringLiteral("clearedAliases"), held(clearedAliases_));
    QJsonArray deleted;
    QStringList stateUnknown;
    for (auto it = deletedCapsules_.cbegin(); it != deletedCapsules_.cend(); ++it) {
        if (it->revision < 1) {
            stateUnknown.append(it.key());
            continue;
        }
        deleted.append(QJsonObject{{QStringLiteral("id"), it.key()},
                                   {QStringLiteral("revision"), it->revision},
                                   {QStringLiteral("contentHash"), it->contentHash}});
    }
    if (!deleted.isEmpty()) index.insert(QStringLiteral("deletedCapsules"), deleted);
    if (!stateUnknown.isEmpty())
        index.insert(QStringLiteral("deletedCapsuleIds"), QJsonArray::fromStringList(stateUnknown));
    return writeShelfJson(rootPath_ + QLatin1Char('/') + kIndexFile, QJsonDocument(index));
}

bool ShelfStore::saveLastParams() {
    QJsonObject o;
    for (auto it = lastParams_.begin(); it != lastParams_.end(); ++it)
        o.insert(it.key(), QJsonObject::fromVariantMap(it.value()));
    return writeShelfJson(rootPath_ + QLatin1Char('/') + kLastParamsFile, QJsonDocument(o));
}

bool ShelfStore::writeCapsuleFolder(const QString& capsuleId, const CapsuleManifest& record,
                                    const QString& originalJsx) {
    const QString dir = capsuleDir(capsuleId);
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        if (!dir.isEmpty()) noteWriteFailure(dir);
        return false;
    }
    CapsuleManifest m = record;
    for (const char* key : {"code", "paramsSchema", "originalJsx", "shortcut", "displayName", "lastParams"})
        m.remove(QString::fromLatin1(key));
    m.insert(QStringLiteral("schemaVersion"), 1);
    m.insert(QStringLiteral("id"), capsuleId);
    m.insert(QStringLiteral("revision"), positiveRevision(m.value(QStringLiteral("revision"))));
    const QString now = utcNowSeconds();
    if (m.value(QStringLiteral("createdAt")).toString().isEmpty()) {
        const QString converted = m.value(QStringLiteral("convertedAt")).toString();
        const QString updated = m.value(QStringLiteral("updatedAt")).toString();
        m.insert(QStringLiteral("createdAt"), !converted.isEmpty() ? converted
                                              : !updated.isEmpty() ? updated
                                                                   : now);
    }
    if (m.value(QStringLiteral("updatedAt")).toString().isEmpty()) m.insert(QStringLiteral("updatedAt"), now);
    const QString code = record.value(QStringLiteral("code")).toString();
    const QVariantList schema = record.value(QStringLiteral("paramsSchema")).toList();
    m.insert(QStringLiteral("contentHash"), computeContentHash(code, schema));

    // The files are put in place together, the manifest last: a script under the manifest of
    // another revision would be a capsule that never existed, so a failure keeps the old set.
    // In the order of capsuleFileSet(), which the loader relies on to finish a killed save.
    QList<FileInSet> files;
    if (!originalJsx.isEmpty())
        files.append({dir + QStringLiteral("/original.jsx"), originalJsx.toUtf8(), true});
    files.append({dir + QStringLiteral("/entry.js"), code.toUtf8(), true});
    files.append({dir + QStringLiteral("/schema.params.json"),
                  QJsonDocument(QJsonArray::fromVariantList(schema)).toJson(QJsonDocument::Indented), false});
    files.append({dir + QStringLiteral("/manifest.json"),
                  QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Indented), false});
    QStringList failed;
    if (writeFilesTogether(files, &failed)) return true;
    for (const QString& path : failed)
        noteWriteFailure(path);
    return false;
}

QString ShelfStore::readOriginalJsx(const QString& capsuleId) const {
    const QString dir = capsuleDir(capsuleId);
    return dir.isEmpty() ? QString() : readTextFile(dir + QStringLiteral("/original.jsx"));
}

void ShelfStore::beginIndexBatch() {
    ++indexBatchDepth_;
}

bool ShelfStore::commitIndexBatch() {
    if (indexBatchDepth_ > 0 && --indexBatchDepth_ > 0) return true;
    if (!indexSavePending_) return true;
    indexSavePending_ = false;
    return saveIndex();
}

void ShelfStore::seedDefaultShelf() {
    // The index is committed once, after every capsule folder is on disk: a start killed half
    // way leaves no index, and the next start seeds again instead of taking a one-starter shelf
    // for a seeded one.
    beginIndexBatch();
    groups_.clear();
    capsules_.clear();
    shortcuts_.clear();
    aliases_.clear();
    lastParams_.clear();
    deletedCapsules_.clear();
    clearedShortcuts_.clear();
    clearedAliases_.clear();
    const std::pair<const char*, const char*> defaults[] = {{"grp-prepress", "印前"},
                                                            {"grp-object", "对象"},
                                                            {"grp-artboard", "画板"},
                                                            {"grp-creative", "创意"},
                                                            {"grp-local", "我的本地"}};
    for (const auto& [id, name] : defaults)
        groups_.append({QString::fromUtf8(id), QString::fromUtf8(name), true, {}});
    for (const BuiltinStarter& starter : catalogue_.starters) {
        const QString id = upsertCapsule(starter.manifest, starter.groupId, QString());
        if (!id.isEmpty() && !starter.shortcut.isEmpty()) setShortcut(id, starter.shortcut);
    }
    saveIndex();
    saveLastParams();
    syncBuiltinCapsules();
    commitIndexBatch();
}

namespace {

// The installed version as the catalogue compares it: 1 without the key, 0 when it is no number.
int installedVersion(const QVariantMap& record) {
    const auto it = record.constFind(QStringLiteral("builtinVersion"));
    if (it == record.constEnd()) return 1;
    bool ok = false;
    const int v = it->toInt(&ok);
    return ok ? v : 0;
}

// A capsule folder whose manifest was written but whose script or schema was not (a start
// killed inside an upgrade) carries a version its content does not have.
bool contentDisagreesWithManifest(const QVariantMap& record) {
    const QString stored = record.value(QStringLiteral("contentHash")).toString();
    return !stored.isEmpty() &&
           stored != computeContentHash(record.value(QStringLiteral("code")).toString(),
                                        record.value(QStringLiteral("paramsSchema")).toList());
}

} // namespace

void ShelfStore::syncBuiltinCapsules() {
    QHash<QString, QString> groupIds;
    for (const char* name : {"印前", "对象", "画板", "创意"})
        groupIds.insert(QString::fromUtf8(name), findOrCreateGroupByName(QString::fromUtf8(name)));
    QList<BuiltinCapsuleEntry> entries;
    for (const BuiltinCatalogueRow& row : catalogue_.entries) {
        const QString groupId = groupIds.contains(row.groupName) ? groupIds.value(row.groupName)
                                                                 : findOrCreateGroupByName(row.groupName);
        entries.append({groupId, row.defaultShortcut, row.manifest});
    }
    bool changed = false;
    for (const BuiltinCapsuleEntry& entry : entries) {
        const QString id = entry.manifest.value(QStringLiteral("id")).toString();
        if (id.isEmpty()) continue;
        const QString& groupId = entry.groupId;
        const QVariant newValue = entry.manifest.value(QStringLiteral("builtinVersion"));
        const int newVersion = newValue.isValid() ? newValue.toInt() : 1;
        const auto existing = capsules_.constFind(id);
        const bool installed = existing != capsules_.constEnd();
        CapsuleManifest record = entry.manifest;
        if (installed) {
            const bool builtin =
                existing->value(QStringLiteral("sourceType")).toString() == QLatin1String("builtin");
            const int oldVersion = contentDisagreesWithManifest(*existing) ? 0 : installedVersion(*existing);
            // Skipped entries keep everything the designer chose, a cleared shortcut included.
            if (oldVersion >= newVersion || !builtin) continue;
            for (const char* key : {"lastEngineMs", "runCount"}) {
                const QString k = QString::fromLatin1(key);
                if (existing->contains(k)) record.insert(k, existing->value(k));
            }
            for (const char* key : {"createdAt", "iconSvg"}) {
                const QString k = QString::fromLatin1(key);
                if (!existing->value(k).toString().isEmpty()) record.insert(k, existing->value(k));
            }
        }
        // An upgrade takes the capsule out of any other group; one that cannot be written keeps
        // the old capsule, and so its place, instead of leaving it in no group at all.
        const QList<ShelfGroup> groupsBefore = groups_;
        if (installed)
            for (ShelfGroup& g : groups_)
                if (g.id != groupId) g.capsuleIds.removeAll(id);
        if (upsertCapsule(record, groupId, QString()).isEmpty()) groups_ = groupsBefore;
        if (!entry.defaultShortcut.isEmpty() && !shortcuts_.contains(id) &&
            capsuleIdForShortcut(entry.defaultShortcut).isEmpty())
            setShortcut(id, entry.defaultShortcut);
        changed = true;
    }
    if (changed) saveIndex();
}

} // namespace tesk::desktop
