#pragma once
// The designer's long-term prepress rules and habit notes, kept in user_preferences.json.
//
// Interface for the controller's preference hooks and the tool dispatch: free functions that
// take the file's path first; no object, no cache. Every call reads the file anew; the changing
// ones write the whole merged object back (indented JSON, through an atomic save) and return it.
// A file that exists but cannot be read as a JSON object reads as the defaults and is never
// overwritten: the next change first moves it aside ("user_preferences.corrupt-<time>.json")
// and says so in the optional report, which also tells when a change did not reach the disk.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tesk::desktop {

struct PreferencesWriteReport {
    bool saved = true;   // false: the file does not hold the returned object
    QString notice;      // for the designer, in Chinese, when something went wrong; else empty
    QString agentNotice; // the same for the model: it names no local path, which stays on this machine
    // Keys of a patch that changed nothing, in key order: ones the store does not know,
    // and known ones whose value is of a type the key cannot take.
    QStringList unknownKeys;
    QStringList wrongTypeKeys;
};

// The trimmed override when not blank, else user_preferences.json in the application-local data
// folder (which is created).
QString userPreferencesPath(const QString& overridePath);

// The nine known keys with their defaults.
QJsonObject defaultUserPreferences();

// The defaults overlaid with every key of the file's object; values are taken as stored.
QJsonObject loadUserPreferences(const QString& path);

// What the agent is given: exactly loadUserPreferences.
QJsonObject preferencesForAgent(const QString& path);

// Writes the object whole. A corrupt file in the way is moved aside first.
bool saveUserPreferences(const QString& path, const QJsonObject& prefs,
                         PreferencesWriteReport* report = nullptr);

// Merges the known keys of the patch (numbers clamped to their ranges; a value of a type the key
// cannot take leaves the key as it was, and the report names it), saves even when nothing known
// was in the patch, returns the merged object.
QJsonObject patchUserPreferences(const QString& path, const QJsonObject& patch,
                                 PreferencesWriteReport* report = nullptr);

// Appends the trimmed note (at most 200 UTF-16 units, at most 24 notes kept); an empty note or
// one already present leaves the file untouched.
QJsonObject addPreferenceNote(const QString& path, const QString& note,
                              PreferencesWriteReport* report = nullptr);

// Removes the note at a 0-based position, or else every note containing the query (ignoring
// case); an empty query or note list leaves the file untouched.
QJsonObject removePreferenceNote(const QString& path, const QString& query,
                                 PreferencesWriteReport* report = nullptr);

} // namespace tesk::desktop
