#include "shelf/ShelfStore.h"

#include "app/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

#include <atomic>

namespace tesk::desktop {

namespace {

QJsonObject readObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isObject() ? doc.object() : QJsonObject{};
}

// Thread files are the only copy of a conversation: write them whole or not at all.
bool writeObjectAtomically(const QString& path, const QJsonObject& object) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    return file.commit();
}

QString nowIsoUtc() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Ids of groups, capsules and chats: prefix, milliseconds since the epoch, process-wide counter.
QString makeId(const QString& prefix) {
    static std::atomic<quint32> counter{0};
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(QDateTime::currentMSecsSinceEpoch()).arg(counter++);
}

} // namespace

ShelfStore::ShelfStore() {
    // In the data folder even when it cannot be made (the saves then fail), never the working folder.
    rootPath_ = QDir(appDataDir()).absoluteFilePath(QStringLiteral("shelf"));
}

QString ShelfStore::freeChatsDir() const {
    return QDir(rootPath_).absoluteFilePath(QStringLiteral("free_chats"));
}

QString ShelfStore::freeChatSessionPath(const QString& sessionId) const {
    return QDir(freeChatsDir()).absoluteFilePath(sessionId + QStringLiteral(".json"));
}

QString ShelfStore::capsuleDir(const QString& capsuleId) const {
    return QDir(rootPath_).absoluteFilePath(QStringLiteral("capsules/") + capsuleId);
}

void ShelfStore::initialize() {
    QDir().mkpath(rootPath_);
    QDir().mkpath(QDir(rootPath_).absoluteFilePath(QStringLiteral("capsules")));
    QDir().mkpath(freeChatsDir());
    loadFreeChatIndex();
}

void ShelfStore::loadFreeChatIndex() {
    freeChatSessions_.clear();
    activeFreeChatId_.clear();
    QDir().mkpath(freeChatsDir());
    const QJsonObject index = readObject(QDir(freeChatsDir()).absoluteFilePath(QStringLiteral("index.json")));
    activeFreeChatId_ = index.value(QStringLiteral("activeSessionId")).toString().trimmed();
    bool activeFound = false;
    for (const QJsonValue& v : index.value(QStringLiteral("sessions")).toArray()) {
        const QJsonObject s = v.toObject();
        const QString id = s.value(QStringLiteral("id")).toString().trimmed();
        if (id.isEmpty()) continue;
        QVariantMap record = s.toVariantMap();
        record.insert(QStringLiteral("id"), id);
        const QString title = s.value(QStringLiteral("title")).toString().trimmed();
        record.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("新对话") : title);
        if (!s.contains(QStringLiteral("autoTitle"))) record.insert(QStringLiteral("autoTitle"), true);
        if (!s.contains(QStringLiteral("messageCount"))) record.insert(QStringLiteral("messageCount"), 0);
        activeFound = activeFound || id == activeFreeChatId_;
        freeChatSessions_.append(record);
    }
    if (!freeChatSessions_.isEmpty()) {
        if (!activeFound) {
            activeFreeChatId_ = freeChatSessions_.first().toMap().value(QStringLiteral("id")).toString();
            saveFreeChatIndex();
        }
        return;
    }
    // Every conversation needs a session to be stored in: a first start gets one empty chat.
    createFreeChatSession();
}

QString ShelfStore::createFreeChatSession() {
    const QString now = nowIsoUtc();
    QVariantMap record;
    record.insert(QStringLiteral("id"), makeId(QStringLiteral("chat")));
    record.insert(QStringLiteral("title"), QStringLiteral("新对话"));
    record.insert(QStringLiteral("autoTitle"), true);
    record.insert(QStringLiteral("createdAt"), now);
    record.insert(QStringLiteral("updatedAt"), now);
    record.insert(QStringLiteral("messageCount"), 0);
    record.insert(QStringLiteral("preview"), QString());
    freeChatSessions_.prepend(record);
    activeFreeChatId_ = record.value(QStringLiteral("id")).toString();
    saveFreeChatMessages(activeFreeChatId_, {});
    return activeFreeChatId_;
}

bool ShelfStore::saveFreeChatIndex() {
    QJsonObject index;
    index.insert(QStringLiteral("schemaVersion"), 1);
    index.insert(QStringLiteral("activeSessionId"), activeFreeChatId_);
    index.insert(QStringLiteral("sessions"), QJsonArray::fromVariantList(freeChatSessions_));
    return writeObjectAtomically(QDir(freeChatsDir()).absoluteFilePath(QStringLiteral("index.json")), index);
}

QString ShelfStore::activeFreeChatTitle() const {
    for (const QVariant& v : freeChatSessions_) {
        const QVariantMap s = v.toMap();
        if (s.value(QStringLiteral("id")).toString() == activeFreeChatId_) {
            const QString title = s.value(QStringLiteral("title")).toString().trimmed();
            return title.isEmpty() ? QStringLiteral("新对话") : title;
        }
    }
    return QStringLiteral("新对话");
}

QVariantList ShelfStore::loadFreeChatMessages(const QString& sessionId) const {
    if (sessionId.trimmed().isEmpty()) return {};
    return readObject(freeChatSessionPath(sessionId))
        .value(QStringLiteral("messages"))
        .toArray()
        .toVariantList();
}

QVariantList ShelfStore::loadCapsuleChat(const QString& capsuleId) const {
    if (capsuleId.trimmed().isEmpty()) return {};
    return readObject(QDir(capsuleDir(capsuleId)).absoluteFilePath(QStringLiteral("chat.json")))
        .value(QStringLiteral("messages"))
        .toArray()
        .toVariantList();
}

bool ShelfStore::saveFreeChatMessages(const QString& sessionId, const QVariantList& messages) {
    QString id = sessionId.trimmed();
    if (id.isEmpty()) id = activeFreeChatId_;
    if (id.isEmpty()) id = createFreeChatSession();
    const QString now = nowIsoUtc();
    QJsonObject o;
    o.insert(QStringLiteral("schemaVersion"), 1);
    o.insert(QStringLiteral("sessionId"), id);
    o.insert(QStringLiteral("updatedAt"), now);
    o.insert(QStringLiteral("messages"), QJsonArray::fromVariantList(messages));
    const bool written = writeObjectAtomically(freeChatSessionPath(id), o);
    for (QVariant& v : freeChatSessions_) {
        QVariantMap record = v.toMap();
        if (record.value(QStringLiteral("id")).toString() != id) continue;
        record.insert(QStringLiteral("messageCount"), messages.size());
        record.insert(QStringLiteral("updatedAt"), now);
        v = record;
    }
    saveFreeChatIndex();
    return written;
}

bool ShelfStore::saveCapsuleChat(const QString& capsuleId, const QVariantList& messages) {
    if (capsuleId.trimmed().isEmpty()) return false;
    QJsonObject o;
    o.insert(QStringLiteral("schemaVersion"), 1);
    o.insert(QStringLiteral("capsuleId"), capsuleId);
    o.insert(QStringLiteral("updatedAt"), nowIsoUtc());
    o.insert(QStringLiteral("messages"), QJsonArray::fromVariantList(messages));
    return writeObjectAtomically(QDir(capsuleDir(capsuleId)).absoluteFilePath(QStringLiteral("chat.json")),
                                 o);
}

QString ShelfStore::upsertCapsule(const QString& groupId, const QVariantMap& manifest,
                                  const QString& originalJsx) {
    QVariantMap record = manifest;
    QString id = record.value(QStringLiteral("id")).toString().trimmed();
    if (id.isEmpty()) {
        id = makeId(QStringLiteral("cap"));
        while (!capsuleById(id).isEmpty())
            id += QLatin1Char('x');
    }
    record.insert(QStringLiteral("id"), id);
    const auto missing = [&record](const char* key) {
        const QString k = QString::fromLatin1(key);
        return !record.contains(k) || record.value(k).toString().isEmpty();
    };
    if (!record.contains(QStringLiteral("offlineReady"))) record.insert(QStringLiteral("offlineReady"), true);
    if (!record.contains(QStringLiteral("hasAlt")))
        record.insert(QStringLiteral("hasAlt"),
                      !record.value(QStringLiteral("paramsSchema")).toList().isEmpty());
    if (!record.contains(QStringLiteral("timeoutMs"))) record.insert(QStringLiteral("timeoutMs"), 3000);
    record.insert(QStringLiteral("hasOriginalJsx"),
                  !originalJsx.isEmpty() || record.value(QStringLiteral("hasOriginalJsx")).toBool());
    const QVariantMap stored = capsuleById(id);
    if (missing("createdAt")) {
        const QString before = stored.value(QStringLiteral("createdAt")).toString();
        const QString converted = record.value(QStringLiteral("convertedAt")).toString();
        record.insert(QStringLiteral("createdAt"), !before.isEmpty()      ? before
                                                   : !converted.isEmpty() ? converted
                                                                          : nowIsoUtc());
    }
    if (missing("updatedAt")) record.insert(QStringLiteral("updatedAt"), nowIsoUtc());

    bool replaced = false;
    for (QVariant& v : capsules_) {
        if (v.toMap().value(QStringLiteral("id")).toString() != id) continue;
        v = record;
        replaced = true;
        break;
    }
    if (!replaced) capsules_.append(record);

    int target = -1;
    for (int i = 0; i < groups_.size(); ++i)
        if (groups_[i].toMap().value(QStringLiteral("id")).toString() == groupId) {
            target = i;
            break;
        }
    const bool expand = target >= 0;
    if (target < 0 && !groups_.isEmpty()) target = 0;
    if (target >= 0) {
        QVariantMap group = groups_[target].toMap();
        QStringList ids = group.value(QStringLiteral("capsuleIds")).toStringList();
        if (!ids.contains(id)) ids.append(id);
        group.insert(QStringLiteral("capsuleIds"), ids);
        if (expand) group.insert(QStringLiteral("expanded"), true);
        groups_[target] = group;
    }
    return id;
}

bool ShelfStore::setLastEngineMs(const QString& capsuleId, double ms) {
    for (QVariant& v : capsules_) {
        QVariantMap c = v.toMap();
        if (c.value(QStringLiteral("id")).toString() != capsuleId) continue;
        c.insert(QStringLiteral("lastEngineMs"), ms);
        v = c;
        return true;
    }
    return false;
}

QVariantMap ShelfStore::capsuleById(const QString& capsuleId) const {
    for (const QVariant& v : capsules_) {
        const QVariantMap c = v.toMap();
        if (c.value(QStringLiteral("id")).toString() == capsuleId) return c;
    }
    return {};
}

QVariantMap ShelfStore::effectiveParams(const QString& capsuleId) const {
    QVariantMap params;
    const QVariantMap capsule = capsuleById(capsuleId);
    for (const QVariant& f : capsule.value(QStringLiteral("paramsSchema")).toList()) {
        const QVariantMap field = f.toMap();
        const QString key = field.value(QStringLiteral("key")).toString();
        if (!key.isEmpty()) params.insert(key, field.value(QStringLiteral("defaultValue")));
    }
    const QVariantMap last = lastParams_.value(capsuleId).toMap();
    for (auto it = last.begin(); it != last.end(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

} // namespace tesk::desktop
