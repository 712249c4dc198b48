#include "shelf/ShelfStore.h"

#include "app/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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

QString nowIsoUtc() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

}  // namespace

ShelfStore::ShelfStore() {
  rootPath_ = QDir(ensureAppDataDir()).absoluteFilePath(QStringLiteral("shelf"));
}

QString ShelfStore::freeChatsDir() const { return QDir(rootPath_).absoluteFilePath(QStringLiteral("free_chats")); }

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
  const QJsonObject index = readObject(QDir(freeChatsDir()).absoluteFilePath(QStringLiteral("index.json")));
  activeFreeChatId_ = index.value(QStringLiteral("activeSessionId")).toString().trimmed();
  for (const QJsonValue& v : index.value(QStringLiteral("sessions")).toArray()) {
    const QJsonObject s = v.toObject();
    const QString id = s.value(QStringLiteral("id")).toString().trimmed();
    if (id.isEmpty()) continue;
    QVariantMap record = s.toVariantMap();
    record.insert(QStringLiteral("id"), id);
    const QString title = s.value(QStringLiteral("title")).toString().trimmed();
    record.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("新对话") : title);
    freeChatSessions_.append(record);
  }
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
  return readObject(freeChatSessionPath(sessionId)).value(QStringLiteral("messages")).toArray().toVariantList();
}

QVariantList ShelfStore::loadCapsuleChat(const QString& capsuleId) const {
  if (capsuleId.trimmed().isEmpty()) return {};
  return readObject(QDir(capsuleDir(capsuleId)).absoluteFilePath(QStringLiteral("chat.json")))
      .value(QStringLiteral("messages"))
      .toArray()
      .toVariantList();
}

bool ShelfStore::saveFreeChatMessages(const QString& sessionId, const QVariantList& messages) {
  // A session without an id has no file of its own; writing ".json" would mix threads.
  if (sessionId.trimmed().isEmpty()) return false;
  QJsonObject o;
  o.insert(QStringLiteral("schemaVersion"), 1);
  o.insert(QStringLiteral("sessionId"), sessionId);
  o.insert(QStringLiteral("updatedAt"), nowIsoUtc());
  o.insert(QStringLiteral("messages"), QJsonArray::fromVariantList(messages));
  return writeObjectAtomically(freeChatSessionPath(sessionId), o);
}

bool ShelfStore::saveCapsuleChat(const QString& capsuleId, const QVariantList& messages) {
  if (capsuleId.trimmed().isEmpty()) return false;
  QJsonObject o;
  o.insert(QStringLiteral("schemaVersion"), 1);
  o.insert(QStringLiteral("capsuleId"), capsuleId);
  o.insert(QStringLiteral("updatedAt"), nowIsoUtc());
  o.insert(QStringLiteral("messages"), QJsonArray::fromVariantList(messages));
  return writeObjectAtomically(QDir(capsuleDir(capsuleId)).absoluteFilePath(QStringLiteral("chat.json")), o);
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
  for (auto it = last.begin(); it != last.end(); ++it) params.insert(it.key(), it.value());
  return params;
}

}  // namespace tesk::desktop
