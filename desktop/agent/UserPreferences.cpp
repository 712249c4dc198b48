/*
 * Turns a JSON file into a complete preferences object and writes changes back whole. Reading lays
 * the stored keys over the built-in defaults and also classifies the file as missing, an object or
 * corrupt. The changing functions edit that object in memory and pass it to write() together with
 * the classification, which decides whether the old file has to be moved aside first. No state is
 * held between calls, so a change is a load, an edit and a write inside one function.
 */
#include "agent/UserPreferences.h"

#include "platform/AppPaths.h"
#include "platform/SaveFile.h"
#include "platform/TextCut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tesk::desktop {

namespace {

const QString kNotes = QStringLiteral("customNotes");
constexpr int kMaxNotes = 24;
constexpr int kMaxNoteLength = 200;

// Missing and Corrupt both come with plain defaults; they are kept apart because only a corrupt
// file holds content that must be preserved before the path is written.
enum class FileState { Missing, Object, Corrupt };

struct Loaded {
    QJsonObject prefs;
    FileState state = FileState::Missing;
};

Loaded load(const QString& path) {
    Loaded loaded{defaultUserPreferences(), FileState::Missing};
    QFileInfo info(path);
    if (!info.exists()) return loaded;
    // Assumed corrupt until the parse succeeds, so both early returns below report it. A file that
    // exists but cannot be opened counts as corrupt too, as does an empty one, which is not valid
    // JSON.
    loaded.state = FileState::Corrupt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return loaded;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return loaded;
    const QJsonObject stored = doc.object();
    // Keys absent from the file keep their defaults, and keys this code does not know are carried
    // along, so they survive the next write.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        loaded.prefs.insert(it.key(), it.value());
    loaded.state = FileState::Object;
    return loaded;
}

// Takes the state found by load() rather than looking at the file again. Returns true only when
// the new content was saved; the report, when given, is reset first and then filled in.
bool write(const QString& path, const QJsonObject& prefs, FileState state, PreferencesWriteReport* report) {
    PreferencesWriteReport local;
    // Binding to a local report when the caller passed none lets the rest of the function fill it
    // in without null checks.
    PreferencesWriteReport& r = report ? *report : local;
    r = PreferencesWriteReport{};
    const QString shownPath = QDir::toNativeSeparators(path);
    if (state == FileState::Corrupt) {
        // A hand-edited file with one typo is never replaced by the defaults.
        const QString aside = setFileAside(path);
        if (aside.isEmpty()) {
            r.saved = false;
            r.notice = QStringLiteral(
                           "偏好设置文件 %1 无法解析，且无法另存备份，本次修改未写入。请检查该文件后重试。")
                           .arg(shownPath);
            r.agentNotice =
                QStringLiteral("偏好设置文件无法解析，且无法另存备份，本次修改未写入。请检查该文件后重试。");
            qWarning("[Prefs] %s is not a preferences object and could not be moved aside; not written",
                     qUtf8Printable(shownPath));
            // Stops before the save, which would otherwise replace the only copy of the unreadable
            // file.
            return false;
        }
        r.notice = QStringLiteral("偏好设置文件已损坏，原文件已另存为 %1，偏好已按默认值重建。")
                       .arg(QDir::toNativeSeparators(aside));
        qWarning("[Prefs] %s was not a preferences object; kept as %s", qUtf8Printable(shownPath),
                 qUtf8Printable(QDir::toNativeSeparators(aside)));
    }
    // An override path may name a folder that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString reason;
    const bool ok = saveFileWhole(path, QJsonDocument(prefs).toJson(QJsonDocument::Indented), {}, &reason);
    if (!ok) {
        r.saved = false;
        // The notice may already say that the corrupt file was moved aside; the save failure goes
        // on a second line so that the designer sees both.
        if (!r.notice.isEmpty()) r.notice += QLatin1Char('\n');
        r.notice += QStringLiteral("偏好设置未能保存到 %1，请检查磁盘空间或文件权限。").arg(shownPath);
        r.agentNotice = QStringLiteral("偏好设置未能保存，请检查磁盘空间或文件权限。");
        qWarning("[Prefs] could not write %s: %s", qUtf8Printable(shownPath), qUtf8Printable(reason));
    }
    return ok;
}

// A value the key cannot take (text for a number, a text for the notes list) leaves what the
// designer had: taken as the default, or stored as it came, it would silently replace the
// designer's own setting, or their remembered notes, while the change is reported as made.
std::optional<QJsonValue> clamped(const QJsonValue& v, double lo, double hi) {
    // JSON integers count as doubles here, so 3 and 3.0 are both accepted, while the text "3" is
    // not.
    if (!v.isDouble()) return std::nullopt;
    return QJsonValue(std::clamp(v.toDouble(), lo, hi));
}

// Accepts whole numbers only: 300 stays 300, 50 becomes 72, 3000 becomes 1200, and 72.5 is refused
// rather than rounded.
std::optional<QJsonValue> clampedDpi(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The range test must come before the cast to int below, because converting a double that does
    // not fit an int is undefined behaviour. A value such as 3e9 is refused here, not clamped.
    if (std::trunc(d) != d || d < std::numeric_limits<qint32>::min() ||
        d > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return QJsonValue(std::clamp(static_cast<int>(d), 72, 1200));
}

std::optional<QJsonValue> ofType(const QJsonValue& v, QJsonValue::Type type) {
    if (v.type() != type) return std::nullopt;
    return v;
}

// The patch rule of one known key: the value to store, or none when the key keeps its value;
// false for a key the store does not know.
bool patchedValue(const QString& key, const QJsonValue& v, std::optional<QJsonValue>* out) {
    if (key == QLatin1String("defaultBleedMm"))
        *out = clamped(v, 0.2, 50);
    else if (key == QLatin1String("dieCutStrokePt"))
        *out = clamped(v, 0.1, 10);
    else if (key == QLatin1String("cropMarkLengthMm"))
        *out = clamped(v, 1, 25);
    else if (key == QLatin1String("minImageDpi"))
        *out = clampedDpi(v);
    else if (key == QLatin1String("minStrokePt"))
        *out = clamped(v, 0.05, 5);
    else if (key == QLatin1String("dieCutSpotName") || key == QLatin1String("defaultExportFormat"))
        *out = ofType(v, QJsonValue::String);
    else if (key == QLatin1String("preferMirrorBleedForRaster"))
        *out = ofType(v, QJsonValue::Bool);
    else if (key == kNotes)
        *out = ofType(v, QJsonValue::Array);
    else
        return false;
    return true;
}

} // namespace

QString userPreferencesPath(const QString& overridePath) {
    const QString p = overridePath.trimmed();
    if (!p.isEmpty()) return p;
    ensureAppDataDir();
    return QDir(appDataDir()).absoluteFilePath(QStringLiteral("user_preferences.json"));
}

QJsonObject defaultUserPreferences() {
    return QJsonObject{{QStringLiteral("defaultBleedMm"), 3.0},
                       {QStringLiteral("dieCutSpotName"), QStringLiteral("DieCut")},
                       {QStringLiteral("dieCutStrokePt"), 0.5},
                       {QStringLiteral("cropMarkLengthMm"), 5.0},
                       {QStringLiteral("minImageDpi"), 250},
                       {QStringLiteral("minStrokePt"), 0.25},
                       {QStringLiteral("defaultExportFormat"), QStringLiteral("pdf")},
                       {QStringLiteral("preferMirrorBleedForRaster"), false},
                       {kNotes, QJsonArray()}};
}

QJsonObject loadUserPreferences(const QString& path) {
    return load(path).prefs;
}

QJsonObject preferencesForAgent(const QString& path) {
    return loadUserPreferences(path);
}

bool saveUserPreferences(const QString& path, const QJsonObject& prefs, PreferencesWriteReport* report) {
    // The file is loaded only for its state. The object is written as given, without merging or
    // clamping, so a key missing from it disappears from the file.
    return write(path, prefs, load(path).state, report);
}

QJsonObject patchUserPreferences(const QString& path, const QJsonObject& patch,
                                 PreferencesWriteReport* report) {
    Loaded loaded = load(path);
    QStringList unknown;
    QStringList wrongType;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        // Three outcomes: an unknown key returns false, a known key with an unusable value leaves
        // this empty, and otherwise it holds the value to store. Only the last one changes the
        // object.
        std::optional<QJsonValue> value;
        if (!patchedValue(it.key(), it.value(), &value))
            unknown << it.key();
        else if (!value)
            wrongType << it.key();
        else
            loaded.prefs.insert(it.key(), *value);
    }
    write(path, loaded.prefs, loaded.state, report);
    // Filled in after write(), which resets the whole report and would wipe the key lists if they
    // were set earlier.
    if (report) {
        report->unknownKeys = unknown;
        report->wrongTypeKeys = wrongType;
    }
    return loaded.prefs;
}

QJsonObject addPreferenceNote(const QString& path, const QString& note, PreferencesWriteReport* report) {
    // Reset here because the early returns below never reach write(), and a reused report would
    // still show the previous call's result.
    if (report) *report = PreferencesWriteReport{};
    // Cut before the duplicate check, so the comparison uses the text that would really be stored.
    const QString text = leftWholeCharacters(note.trimmed(), kMaxNoteLength);
    Loaded loaded = load(path);
    if (text.isEmpty()) return loaded.prefs;
    QJsonArray notes = loaded.prefs.value(kNotes).toArray();
    for (const QJsonValue& existing : notes)
        if (existing.toString().trimmed() == text) return loaded.prefs;
    notes.append(text);
    // Drops from the front, where the oldest notes are. It is a loop because a patch or a hand
    // edit can store a longer list: 30 stored notes plus a new one lose seven.
    while (notes.size() > kMaxNotes)
        notes.removeFirst();
    loaded.prefs.insert(kNotes, notes);
    write(path, loaded.prefs, loaded.state, report);
    return loaded.prefs;
}

QJsonObject removePreferenceNote(const QString& path, const QString& query, PreferencesWriteReport* report) {
    if (report) *report = PreferencesWriteReport{};
    Loaded loaded = load(path);
    QJsonArray notes = loaded.prefs.value(kNotes).toArray();
    const QString q = query.trimmed();
    if (q.isEmpty() || notes.isEmpty()) return loaded.prefs;
    bool isIndex = false;
    const int index = q.toInt(&isIndex, 10);
    // A number counts as a position only while it is in range. With three notes, "2" removes the
    // last one, whereas "3" or "-1" falls through to the text search and removes the notes
    // containing those characters.
    if (isIndex && index >= 0 && index < notes.size()) {
        notes.removeAt(index);
    } else {
        QJsonArray kept;
        // Entries that are not strings read as empty text, so they never match and are kept.
        for (const QJsonValue& v : notes)
            if (!v.toString().contains(q, Qt::CaseInsensitive)) kept.append(v);
        notes = kept;
    }
    loaded.prefs.insert(kNotes, notes);
    write(path, loaded.prefs, loaded.state, report);
    return loaded.prefs;
}

} // namespace tesk::desktop
