#pragma once
// The document inspection the model asks for by facets ("layers", "texts", "selection" …): the
// read-only script gathering them inside Illustrator, and the cut that keeps a JSON value short
// enough for the model.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace tesk::desktop {

// The script text for the arguments of an inspection call. Never fails: missing or ill-typed
// arguments take their defaults.
QString buildInspectScript(const QJsonObject& args);

// The value itself, or for an object or array whose compact JSON is longer than maxChars
// (UTF-16 units) {"preview": its start + "...", "truncated": true, "originalChars": length}.
QJsonValue jsonPreview(const QJsonValue& value, int maxChars);

} // namespace tesk::desktop
