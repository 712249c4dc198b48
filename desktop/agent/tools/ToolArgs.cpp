/*
 * Reads typed values out of a tool call's JSON arguments and turns host outcomes into the texts
 * and JSON that the trace and the model get. The readers test the JSON type before they convert,
 * so nothing is coerced: a quoted number or a 1 in place of true gives the fallback or an empty
 * container. The functions share no state and can be called in any order.
 */
#include "agent/tools/ToolArgs.h"

#include "platform/HostScriptErrorText.h"
#include "platform/TextCut.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace tesk::desktop::tools {

QString argString(const QJsonObject& args, const QString& key, const QString& fallback) {
    const QJsonValue v = args.value(key);
    return v.isString() ? v.toString() : fallback;
}

QString argWord(const QJsonObject& args, const QString& key, const QString& fallback, bool lower) {
    const QString s = argString(args, key, fallback).trimmed();
    return lower ? s.toLower() : s;
}

bool argBool(const QJsonObject& args, const QString& key, bool fallback) {
    const QJsonValue v = args.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

double argNumber(const QJsonObject& args, const QString& key, double fallback) {
    const QJsonValue v = args.value(key);
    if (!v.isDouble()) return fallback;
    const double d = v.toDouble();
    return std::isfinite(d) ? d : fallback;
}

int argWholeInt(const QJsonObject& args, const QString& key, int fallback) {
    const QJsonValue v = args.value(key);
    if (!v.isDouble()) return fallback;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d) return fallback;
    // Converting a double outside the int range is undefined in C++, so both ends are caught
    // before the cast: 1e12 gives the largest int.
    if (d >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(d);
}

QJsonObject argObject(const QJsonObject& args, const QString& key) {
    const QJsonValue v = args.value(key);
    return v.isObject() ? v.toObject() : QJsonObject{};
}

QJsonArray argArray(const QJsonObject& args, const QString& key) {
    const QJsonValue v = args.value(key);
    return v.isArray() ? v.toArray() : QJsonArray{};
}

bool hasArray(const QJsonObject& args, const QString& key) {
    return args.value(key).isArray();
}

QString outcomeErrorText(const HostEvalOutcome& outcome) {
    // The script's own error comes first, since it tells the model more than a link error does.
    if (!outcome.error.isEmpty()) return hostScriptErrorText(outcome.error);
    if (!outcome.ipcError.isEmpty()) return outcome.ipcError;
    // A reply that said "not ok" without any text still has to tell the model something.
    return outcome.replied ? QStringLiteral("宿主脚本执行失败") : kHostInvalidReplyText;
}

QVariantMap modelScriptParams(QVariantMap params) {
    params.remove(QStringLiteral("__teskReadOnly"));
    return params;
}

QString joinedLogText(const QStringList& logs, const QString& fallback, int limit) {
    if (logs.isEmpty()) return fallback;
    // The limit applies to the joined text, not to each line.
    return leftWholeCharacters(logs.join(QStringLiteral("；")), limit);
}

QJsonArray stringsToJson(const QStringList& list) {
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

QJsonValue valueToJson(const QVariant& value) {
    return QJsonValue::fromVariant(value);
}

double round2(double v) {
    // Two decimals, with halves rounded away from zero: 3.14159 gives 3.14.
    return std::round(v * 100.0) / 100.0;
}

} // namespace tesk::desktop::tools
