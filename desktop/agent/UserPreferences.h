#pragma once
// The user preferences that the agent reads and edits (user_preferences.json). The known keys
// and their ranges are added with the tool catalogue; until then the file's own object is kept
// and only the custom notes are edited.

#include <QJsonObject>
#include <QString>

namespace tesk::desktop {

// The trimmed path when not empty, else user_preferences.json in the application-local data folder.
QString userPreferencesPath(const QString& path);

// The defaults overlaid by the file's object.
QJsonObject preferencesForAgent(const QString& path);

// Applies the known keys of the patch, saves, returns the result.
QJsonObject patchUserPreferences(const QString& path, const QJsonObject& patch);

// Appends the trimmed note (at most 200 characters) to customNotes, saves, returns the result.
QJsonObject addPreferenceNote(const QString& path, const QString& note);

// Removes the customNotes entries that contain the query (ignoring case), saves, returns the result.
QJsonObject removePreferenceNote(const QString& path, const QString& query);

} // namespace tesk::desktop
