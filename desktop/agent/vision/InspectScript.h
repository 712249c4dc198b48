#pragma once
// The document inspection the model asks for by facets ("layers", "texts", "selection" …): the
// read-only script gathering them inside Illustrator, and the cut that keeps a JSON value short
// enough for the model.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tesk::desktop {

// The script text for the arguments of an inspection call. Never fails: missing or ill-typed
// arguments take their defaults.
QString buildInspectScript(const QJsonObject& args);

// How long a listed facet ("layers", "spotColors" or "artboards") of the script's value is: the
// whole list's length sent beside its first part, or, when the value lacks it, the entries sent.
int inspectedListLength(const QVariantMap& value, const QString& listKey);

// The value itself, or for an object or array whose compact JSON is longer than maxChars
// (UTF-16 units), and for a string longer than that, {"preview": its start + "...",
// "truncated": true, "originalChars": length}.
QJsonValue jsonPreview(const QJsonValue& value, int maxChars);
// The same value with every fractional number written to seven significant digits: positions
// and sizes in points or millimetres keep far more than any print needs, yet a computed one
// such as 28.346456692913385 costs three times the characters, and a document read by the
// model then no longer fits its share. Whole numbers (ids, counts) are left exactly as they are.
QJsonValue withCompactNumbers(const QJsonValue& value);

// A script's console lines as they go to the model: whole lines from the first while they fit
// in maxChars (UTF-16 units, an empty line counting as one; a line that does not fit is cut),
// then, when any were left out or cut, one closing line that says how many lines and characters
// the script logged in all.
QJsonArray logsPreview(const QStringList& logs, int maxChars);

} // namespace tesk::desktop
