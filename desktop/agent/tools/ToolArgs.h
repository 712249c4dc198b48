#pragma once
// How the agent's tools read the arguments of a model's tool call, and the small texts they
// share. A value of the wrong JSON type always reads as the default: the model gets a tool
// result about what it asked for, never a crash or a script built from a half-read argument.

#include "platform/HostEvalOutcome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tesk::desktop::tools {

QString argString(const QJsonObject& args, const QString& key, const QString& fallback = {});
// Trimmed; then lower-cased when asked.
QString argWord(const QJsonObject& args, const QString& key, const QString& fallback = {}, bool lower = true);
bool argBool(const QJsonObject& args, const QString& key, bool fallback);
double argNumber(const QJsonObject& args, const QString& key, double fallback);
// A number without a fractional part; anything else (2.5, "3000", null) is the fallback.
// Values beyond the int range are clamped to it, so callers' own clamps still hold.
int argWholeInt(const QJsonObject& args, const QString& key, int fallback);
QJsonObject argObject(const QJsonObject& args, const QString& key);
QJsonArray argArray(const QJsonObject& args, const QString& key);
bool hasArray(const QJsonObject& args, const QString& key);

// The text a failed host evaluation is reported with: the script's error, else the link's own.
QString outcomeErrorText(const HostEvalOutcome& outcome);
inline bool outcomeSucceeded(const HostEvalOutcome& o) {
    return o.replied && o.ok;
}

// Console lines joined by the full-width semicolon and cut to `limit` characters, or
// `fallback` when there are none.
QString joinedLogText(const QStringList& logs, const QString& fallback, int limit = 90);

// The values a model hands to its own script, without the agent's read-only marker: with it the
// host would roll back a change that the run then reports as made.
QVariantMap modelScriptParams(QVariantMap params);

QJsonArray stringsToJson(const QStringList& list);
// The outcome's return value as JSON (maps and lists become objects and arrays).
QJsonValue valueToJson(const QVariant& value);

double round2(double v);

} // namespace tesk::desktop::tools
