#pragma once
// The shelf's file primitives: ids, the content hash, the accent colours, whole-file atomic
// writes and tolerant reads. A file that exists but does not parse is moved aside under a name
// that says so, so that the next save can never overwrite what the designer may still need.

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace tesk::desktop {

// prefix-<ms since the epoch>-<process-wide counter>.
QString makeId(const QString& prefix);

// Identifies a capsule's content across machines, so sync can tell an edit from a copy.
QString computeContentHash(const QString& code, const QVariantList& paramsSchema);

// One of the eight palette colours, picked by a 31-multiplier hash of the key.
QString accentForKey(const QString& key);
// The eight palette colours in palette order.
const QStringList& accentPalette();

// Whether an id may name a file or folder inside the shelf: not empty, no path separator, drive
// colon or other character Windows refuses in names, no control character, not "." or "..",
// not a Windows device name, no trailing dot or space, at most 200 characters. Ids from files
// and from the cloud are checked with it before they reach a path.
bool isSafeStoreId(const QString& id);

// Atomic save of indented JSON; false when the save could not be opened, was short or did not
// commit (the previous file then stays as it was).
bool writeJsonFile(const QString& path, const QJsonDocument& document);
// Atomic save of UTF-8 text in text mode.
bool writeTextFile(const QString& path, const QString& text);
// The whole file as UTF-8 read in text mode; empty when it cannot be opened.
QString readTextFile(const QString& path);

// One file of a set written together: where it goes and what it holds.
struct FileInSet {
    QString path;
    QByteArray bytes;
    bool textMode = false; // written with the platform's line ends
};

// Writes files that are only valid together (a capsule's script beside the manifest that names
// its revision). Each is first saved whole as "<name>.pending" beside its target; only when all
// are on the disk do they take their places, in the given order. When one cannot take its place,
// those already placed get their old content back (or go, when they are new), so the folder
// keeps the old set. False when the new set is not in place; *failedPaths then names the file
// that failed, and any that could not be put back.
bool writeFilesTogether(const QList<FileInSet>& files, QStringList* failedPaths);

// Makes whole a set that a killed process left part way in `folder`. `names` are the set's files
// in the order writeFilesTogether places them; the last is saved last and placed last, so its
// "<name>.pending" beside it means every file of the set was saved: those still pending then take
// their places, in order; one that cannot stops the others, which stay pending for the next
// call. Without it the new set never got whole: the pending files go, the old set stays.
// One listing of the folder when nothing is pending. False when a file could not be placed or
// removed.
bool settleFilesTogether(const QString& folder, const QStringList& names);

// Record times: UTC to the second with "Z"; the free-chat files with milliseconds.
QString utcNowSeconds();
QString utcNowMillis();

// What a tolerant read found.
enum class JsonRead { Missing, Unreadable, Corrupt, Ok };

// Reads a JSON file. A file that exists, opens and does not parse (or is empty) is renamed to
// "<name>.corrupt-<yyyyMMdd-HHmmss>" (a counter is added when that name is taken) and the new
// path is put into *keptAsidePath; the result is then Corrupt and the document empty.
JsonRead readJsonFile(const QString& path, QJsonDocument* document, QString* keptAsidePath);

// Renames a file to its "corrupt" name as above; the new path, or empty when it could not move.
QString keepFileAside(const QString& path);

} // namespace tesk::desktop
