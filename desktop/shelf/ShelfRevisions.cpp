// Revision snapshots: every code change first saves the state it replaces as revisions/v<N>.json,
// a rollback included.

#include "shelf/ShelfStore.h"

#include "shelf/ShelfFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tesk::desktop {

namespace {

// Anything that does not convert to a positive integer counts as revision 1, so file names start
// at v1.
int revisionOf(const QVariant& value) {
    bool ok = false;
    const int r = value.toInt(&ok);
    return ok && r > 0 ? r : 1;
}

// Whether the snapshot file at path may be replaced by one holding code and schema: a missing
// file, or one of the same state. Two states can carry one number (a cloud copy of the same
// revision replaces the local one after its backup), and replacing either would lose it.
bool snapshotSlotFree(const QString& path, const QString& code, const QJsonArray& schema) {
    QFile file(path);
    if (!file.exists()) return true;
    // A file that exists but cannot be opened counts as taken, as its content cannot be compared.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    // The isString test matters when the new code is empty: a file that does not parse or has no
    // code would otherwise read as empty text and look like the same state.
    return o.value(QStringLiteral("code")).isString() && o.value(QStringLiteral("code")).toString() == code &&
           o.value(QStringLiteral("paramsSchema")).toArray() == schema;
}

} // namespace

// Returns the number the snapshot was stored under, which may be higher than the capsule's
// revision, or 0 when the folder or file could not be written.
int ShelfStore::writeSnapshotFile(const QString& capsuleId, const CapsuleManifest& capsule,
                                  const QString& note) {
    const QString dir = revisionsDir(capsuleId);
    if (dir.isEmpty() || !QDir().mkpath(dir)) return 0;
    const QString code = capsule.value(QStringLiteral("code")).toString();
    const QJsonArray schema =
        QJsonArray::fromVariantList(capsule.value(QStringLiteral("paramsSchema")).toList());
    int n = revisionOf(capsule.value(QStringLiteral("revision")));
    // Goes up to the first number that is missing or already holds this state. If v3.json has
    // other code and v4.json does not exist, revision 3 is stored as v4.
    while (!snapshotSlotFree(dir + QStringLiteral("/v%1.json").arg(n), code, schema))
        ++n;
    QJsonObject o;
    // The number actually used goes into the file, because listRevisions reads it from there and
    // not from the file name. Saving the same state again renews savedAt and note.
    o.insert(QStringLiteral("revision"), n);
    o.insert(QStringLiteral("savedAt"), utcNowSeconds());
    o.insert(QStringLiteral("note"), note.isEmpty() ? QStringLiteral("版本 v%1 自动备份").arg(n) : note);
    o.insert(QStringLiteral("code"), code);
    o.insert(QStringLiteral("paramsSchema"), schema);
    return writeShelfJson(dir + QStringLiteral("/v%1.json").arg(n), QJsonDocument(o)) ? n : 0;
}

bool ShelfStore::writeRevisionSnapshot(const QString& capsuleId, const CapsuleManifest& capsule,
                                       const QString& note) {
    return writeSnapshotFile(capsuleId, capsule, note) > 0;
}

// Returns the 20 highest revisions, highest first. Older snapshots stay on disk and can still be
// reached through rollbackToRevision.
QVariantList ShelfStore::listRevisions(const QString& capsuleId) const {
    const QString dir = revisionsDir(capsuleId);
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return {};
    struct Row {
        int revision;
        QVariantMap map;
    };
    std::vector<Row> rows;
    const QStringList files = QDir(dir).entryList({QStringLiteral("v*.json")}, QDir::Files);
    for (const QString& name : files) {
        const QJsonObject o = readShelfJson(dir + QLatin1Char('/') + name, Want::Object).object();
        const QJsonValue rv = o.value(QStringLiteral("revision"));
        // toInt() yields 0 for a fractional number, so such files are skipped along with those
        // whose revision is missing or not a number.
        const int revision = rv.isDouble() ? rv.toInt() : 0;
        if (revision < 1) continue;
        QVariantMap row;
        row.insert(QStringLiteral("revision"), revision);
        row.insert(QStringLiteral("savedAt"), o.value(QStringLiteral("savedAt")).toString());
        row.insert(QStringLiteral("note"), o.value(QStringLiteral("note")).toString());
        // Line breaks plus one: two lines with one break between them give 2, and empty code gives
        // 1.
        row.insert(QStringLiteral("codeLines"),
                   static_cast<qint64>(o.value(QStringLiteral("code")).toString().count(QLatin1Char('\n'))) +
                       1);
        rows.push_back({revision, row});
    }
    // Sorted by number, since the directory's text order would put v10 before v2.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.revision > b.revision; });
    QVariantList out;
    for (std::size_t i = 0; i < rows.size() && i < 20; ++i)
        out.append(rows[i].map);
    return out;
}

// Works on a copy of the manifest and puts it into capsules_ only after the folder has been
// written, so a failed write leaves the capsule in memory as it was.
bool ShelfStore::updateCapsuleCode(const QString& capsuleId, const QString& code,
                                   const QVariantList& paramsSchema, const QString& note,
                                   bool keepSchemaWhenEmpty) {
    const auto it = capsules_.constFind(capsuleId);
    if (it == capsules_.constEnd()) return false;
    CapsuleManifest copy = *it;
    // A snapshot that had to take a later number moves the capsule past it, so the number of
    // the next snapshot is free as well.
    const int saved =
        writeSnapshotFile(capsuleId, copy, note.isEmpty() ? QStringLiteral("更新前快照") : note);
    // At revision 3 a snapshot stored as v3 leads to revision 4; one that had to go to v5 leads to
    // 6.
    copy.insert(QStringLiteral("revision"),
                std::max(revisionOf(copy.value(QStringLiteral("revision"))), saved) + 1);
    const QString now = utcNowSeconds();
    // Must run before updatedAt is overwritten: a capsule without a creation time takes its
    // previous update time, and the present only if that is empty too.
    if (copy.value(QStringLiteral("createdAt")).toString().isEmpty()) {
        const QString updated = copy.value(QStringLiteral("updatedAt")).toString();
        copy.insert(QStringLiteral("createdAt"), updated.isEmpty() ? now : updated);
    }
    copy.insert(QStringLiteral("updatedAt"), now);
    copy.insert(QStringLiteral("code"), code);
    // With keepSchemaWhenEmpty an empty schema means "unchanged"; without it, it removes the
    // parameters.
    if (!(paramsSchema.isEmpty() && keepSchemaWhenEmpty))
        copy.insert(QStringLiteral("paramsSchema"), paramsSchema);
    // Read back from the copy, so that hasAlt and the hash describe the schema really stored,
    // whether new or kept.
    const QVariantList schema = copy.value(QStringLiteral("paramsSchema")).toList();
    copy.insert(QStringLiteral("hasAlt"), !schema.isEmpty());
    copy.insert(QStringLiteral("contentHash"), computeContentHash(code, schema));
    if (!writeCapsuleFolder(capsuleId, copy, QString())) return false;
    capsules_.insert(capsuleId, copy);
    saveIndex();
    return true;
}

// A rollback moves forward: going from revision 5 back to 2 saves the current state as a snapshot,
// normally v5, and stores the content of v2 as revision 6. The later snapshots remain, so the
// rollback can itself be undone.
bool ShelfStore::rollbackToRevision(const QString& capsuleId, int targetRevision) {
    if (!capsules_.contains(capsuleId) || targetRevision < 1) return false;
    const QString dir = revisionsDir(capsuleId);
    if (dir.isEmpty()) return false;
    const QJsonDocument doc =
        readShelfJson(dir + QStringLiteral("/v%1.json").arg(targetRevision), Want::Object);
    if (!doc.isObject()) return false;
    const QJsonObject o = doc.object();
    // Passes false so that a snapshot without parameters clears the present ones instead of
    // leaving them beside the old code.
    return updateCapsuleCode(capsuleId, o.value(QStringLiteral("code")).toString(),
                             o.value(QStringLiteral("paramsSchema")).toArray().toVariantList(),
                             QStringLiteral("回滚至 v%1 前自动备份").arg(targetRevision), false);
}

} // namespace tesk::desktop
