#include "shelf/BuiltinCatalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tesk::desktop {

namespace {

// Line ends come out as LF whatever the checkout made of the files: a capsule folder reads its
// script back without CRs, and a script stored with them would never match its own hash, so
// every start would take the installed built-ins for half-written ones and reinstall them.
QString readScript(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    return QString::fromUtf8(bytes);
}

// A manifest from its JSON part and its script file. JSON keeps no difference between 3 and
// 3.0, so the numbers of a number field are doubles unless the catalogue lists the field among
// its integer fields.
QVariantMap manifestFrom(const QJsonObject& o, const QString& scriptPath, const QJsonArray& integerKeys) {
    QVariantMap m = o.value(QStringLiteral("manifest")).toObject().toVariantMap();
    QVariantList schema;
    for (const QVariant& f : m.value(QStringLiteral("paramsSchema")).toList()) {
        QVariantMap field = f.toMap();
        if (field.value(QStringLiteral("type")).toString() == QLatin1String("number")) {
            const bool integer = integerKeys.contains(field.value(QStringLiteral("key")).toString());
            for (const char* key : {"defaultValue", "min", "max", "step"}) {
                const QString k = QString::fromLatin1(key);
                if (!field.contains(k)) continue;
                const QVariant v = field.value(k);
                field.insert(k, integer ? QVariant(v.toInt()) : QVariant(v.toDouble()));
            }
        }
        schema.append(field);
    }
    m.insert(QStringLiteral("paramsSchema"), schema);
    m.insert(QStringLiteral("code"), readScript(scriptPath));
    return m;
}

} // namespace

BuiltinCatalogue loadBuiltinCatalogue(const QString& folder) {
    BuiltinCatalogue out;
    QFile f(folder + QStringLiteral("/catalogue.json"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonObject integerFields = root.value(QStringLiteral("integerFields")).toObject();
    for (const QJsonValue& v : root.value(QStringLiteral("catalogue")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString id =
            o.value(QStringLiteral("manifest")).toObject().value(QStringLiteral("id")).toString();
        out.entries.append({o.value(QStringLiteral("group")).toString(),
                            o.value(QStringLiteral("defaultShortcut")).toString(),
                            manifestFrom(o, folder + QLatin1Char('/') + id + QStringLiteral(".js"),
                                         integerFields.value(id).toArray())});
    }
    for (const QJsonValue& v : root.value(QStringLiteral("starters")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString id =
            o.value(QStringLiteral("manifest")).toObject().value(QStringLiteral("id")).toString();
        out.starters.append(
            {o.value(QStringLiteral("group")).toString(), o.value(QStringLiteral("shortcut")).toString(),
             manifestFrom(o, folder + QStringLiteral("/starter-") + id + QStringLiteral(".js"), {})});
    }
    return out;
}

BuiltinCatalogue shippedBuiltinCatalogue() {
    return loadBuiltinCatalogue(QStringLiteral(":/builtin"));
}

} // namespace tesk::desktop
