#include "agent/UserPreferences.h"

#include "app/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace tesk::desktop {

namespace {

const QString kNotes = QStringLiteral("customNotes");

QJsonObject defaults() {
    QJsonObject o;
    o.insert(kNotes, QJsonArray());
    return o;
}

QJsonObject load(const QString& path) {
    QJsonObject result = defaults();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return result;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) return result;
    const QJsonObject stored = doc.object();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        result.insert(it.key(), it.value());
    if (!result.value(kNotes).isArray()) result.insert(kNotes, QJsonArray());
    return result;
}

void save(const QString& path, const QJsonObject& prefs) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(prefs).toJson(QJsonDocument::Indented));
    file.commit();
}

} // namespace

QString userPreferencesPath(const QString& path) {
    const QString p = path.trimmed();
    if (!p.isEmpty()) return p;
    ensureAppDataDir();
    return QDir(appDataDir()).absoluteFilePath(QStringLiteral("user_preferences.json"));
}

QJsonObject preferencesForAgent(const QString& path) {
    return load(userPreferencesPath(path));
}

QJsonObject patchUserPreferences(const QString& path, const QJsonObject& patch) {
    Q_UNUSED(patch); // no key is known yet, so nothing of the patch applies
    const QString p = userPreferencesPath(path);
    QJsonObject prefs = load(p);
    save(p, prefs);
    return prefs;
}

QJsonObject addPreferenceNote(const QString& path, const QString& note) {
    const QString p = userPreferencesPath(path);
    QJsonObject prefs = load(p);
    const QString n = note.trimmed().left(200);
    if (!n.isEmpty()) {
        QJsonArray notes = prefs.value(kNotes).toArray();
        notes.append(n);
        prefs.insert(kNotes, notes);
    }
    save(p, prefs);
    return prefs;
}

QJsonObject removePreferenceNote(const QString& path, const QString& query) {
    const QString p = userPreferencesPath(path);
    QJsonObject prefs = load(p);
    const QString q = query.trimmed();
    if (!q.isEmpty()) {
        QJsonArray kept;
        for (const QJsonValue& v : prefs.value(kNotes).toArray())
            if (!v.toString().contains(q, Qt::CaseInsensitive)) kept.append(v);
        prefs.insert(kNotes, kept);
    }
    save(p, prefs);
    return prefs;
}

} // namespace tesk::desktop
