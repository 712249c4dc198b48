// The snapshots of the store that the controller publishes to the views: the flat capsule
// list, the group rows, the capsule threads, the free-chat sessions and the effective
// parameters of a capsule. Each call reads the store; thread files only for counts not yet known.

#include "shelf/ShelfStore.h"

#include "shelf/ShelfFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

// Follows group order, then the order within the group. Ids without a loaded manifest are skipped,
// and aliases are not applied: name stays the manifest's own.
QVariantList ShelfStore::capsuleList() const {
    QVariantList out;
    for (const ShelfGroup& g : groups_) {
        for (const QString& id : g.capsuleIds) {
            const auto it = capsules_.constFind(id);
            if (it == capsules_.constEnd()) continue;
            QVariantMap entry = *it;
            entry.insert(QStringLiteral("groupId"), g.id);
            entry.insert(QStringLiteral("groupName"), g.name);
            entry.insert(QStringLiteral("shortcut"), shortcuts_.value(id));
            out.append(entry);
        }
    }
    return out;
}

// Builds each group in two passes, first the capsule records, then their positions. The additions
// go into copies, so the manifests in capsules_ stay as loaded.
QVariantList ShelfStore::shelfGroupRows() const {
    QVariantList rows;
    for (const ShelfGroup& g : groups_) {
        QVariantList scripts;
        for (const QString& id : g.capsuleIds) {
            const auto it = capsules_.constFind(id);
            if (it == capsules_.constEnd()) continue;
            QVariantMap s = *it;
            s.insert(QStringLiteral("groupId"), g.id);
            s.insert(QStringLiteral("groupName"), g.name);
            s.insert(QStringLiteral("shortcut"), shortcuts_.value(id));
            const QString alias = aliases_.value(id);
            // The alias wins over the manifest's name, while name itself remains in the record
            // beside it.
            s.insert(QStringLiteral("displayName"),
                     alias.isEmpty() ? it->value(QStringLiteral("name")).toString() : alias);
            s.insert(QStringLiteral("lastParams"), lastParams_.value(id));
            if (it->value(QStringLiteral("accentColor")).toString().isEmpty())
                s.insert(QStringLiteral("accentColor"), accentForKey(id));
            scripts.append(s);
        }
        // Known only after ids without a manifest have been skipped: of three listed ids with one
        // missing, the others get orderIndex 0 and 1 and groupTotal 2.
        const int n = static_cast<int>(scripts.size());
        for (int i = 0; i < n; ++i) {
            // toMap() gives a copy, so the changed map has to be stored back into the list.
            QVariantMap s = scripts[i].toMap();
            s.insert(QStringLiteral("orderIndex"), i);
            s.insert(QStringLiteral("groupTotal"), n);
            scripts[i] = s;
        }
        QVariantMap row;
        row.insert(QStringLiteral("id"), g.id);
        row.insert(QStringLiteral("name"), g.name);
        row.insert(QStringLiteral("expanded"), g.expanded);
        row.insert(QStringLiteral("count"), static_cast<qint64>(n));
        row.insert(QStringLiteral("scripts"), scripts);
        rows.append(row);
    }
    return rows;
}

// Although const, this fills chatCounts_ on the first call for a capsule; later calls are answered
// from there.
int ShelfStore::capsuleChatMessageCount(const QString& capsuleId) const {
    // Memory is authoritative while the program runs: a thread's count is read from its file
    // once and then kept by every write of that thread, so a publication among many capsules
    // neither parses nor even looks at their thread files.
    const auto known = chatCounts_.constFind(capsuleId);
    if (known != chatCounts_.constEnd()) return known->count;
    const QString dir = capsuleDir(capsuleId);
    // Returned without being remembered, so a later call tries for the folder again.
    if (dir.isEmpty()) return 0;
    const QString path = dir + QStringLiteral("/chat.json");
    int count = 0;
    if (QFileInfo::exists(path)) {
        // Only the count is wanted: the messages are not turned into maps.
        const QJsonDocument doc = readShelfJson(path, Want::ObjectOrArray);
        // The thread is stored either as a bare array of messages or as an object with a messages
        // array; an object without that array counts as 0.
        count =
            static_cast<int>(doc.isArray() ? doc.array().size()
                                           : doc.object().value(QStringLiteral("messages")).toArray().size());
    }
    // A missing file is remembered as 0 too, which spares the next publication another look at the
    // disk. Code that writes a thread must therefore update this entry.
    chatCounts_.insert(capsuleId, {count});
    return count;
}

// Collects the capsules of all groups into one list and sorts it for the thread view, so the group
// order survives only between rows that tie.
QVariantList ShelfStore::capsuleThreadRows() const {
    // Holds the sort keys beside the finished map, so that the comparison need not look them up
    // and convert them again.
    struct Row {
        int messageCount;
        bool builtin;
        QString updatedAt;
        QVariantMap map;
    };
    std::vector<Row> rows;
    for (const ShelfGroup& g : groups_) {
        for (const QString& id : g.capsuleIds) {
            const auto it = capsules_.constFind(id);
            if (it == capsules_.constEnd()) continue;
            const QString sourceType = it->value(QStringLiteral("sourceType")).toString();
            const bool builtin = sourceType == QLatin1String("builtin");
            const QString alias = aliases_.value(id);
            const QString accent = it->value(QStringLiteral("accentColor")).toString();
            bool ok = false;
            // A revision that is missing, not a number or below 1 is shown as 1.
            int revision = it->value(QStringLiteral("revision")).toInt(&ok);
            if (!ok || revision < 1) revision = 1;
            const int count = capsuleChatMessageCount(id);
            const QString updatedAt = it->value(QStringLiteral("updatedAt")).toString();
            QVariantMap t;
            t.insert(QStringLiteral("id"), id);
            t.insert(QStringLiteral("displayName"),
                     alias.isEmpty() ? it->value(QStringLiteral("name")).toString() : alias);
            t.insert(QStringLiteral("groupName"), g.name);
            t.insert(QStringLiteral("sourceType"), sourceType);
            t.insert(QStringLiteral("isBuiltin"), builtin);
            t.insert(QStringLiteral("revision"), revision);
            t.insert(QStringLiteral("messageCount"), count);
            t.insert(QStringLiteral("accentColor"), accent.isEmpty() ? accentForKey(id) : accent);
            t.insert(QStringLiteral("updatedAt"), updatedAt);
            rows.push_back({count, builtin, updatedAt, t});
        }
    }
    // Threads with messages come first, then capsules that are not built in, then the later
    // updatedAt. A built-in capsule with 3 messages thus stands before a user's own with none. How
    // many messages there are does not matter, only whether there are some.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if ((a.messageCount > 0) != (b.messageCount > 0)) return a.messageCount > 0;
        if (a.builtin != b.builtin) return !a.builtin;
        // Compared as text, which is newest first only as long as the timestamps share one format
        // that sorts by time.
        return a.updatedAt > b.updatedAt;
    });
    QVariantList out;
    for (const Row& r : rows)
        out.append(r.map);
    return out;
}

QVariantList ShelfStore::freeChatSessionRows() const {
    // Sorts a copy: the method is const, and sessions_ keeps its own order. Sessions with equal
    // updatedAt stay in that order.
    QList<FreeChatSession> sorted = sessions_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const FreeChatSession& a, const FreeChatSession& b) {
        return a.updatedAt > b.updatedAt;
    });
    QVariantList out;
    for (const FreeChatSession& s : sorted) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), s.id);
        row.insert(QStringLiteral("title"), s.title);
        row.insert(QStringLiteral("autoTitle"), s.autoTitle);
        row.insert(QStringLiteral("createdAt"), s.createdAt);
        row.insert(QStringLiteral("updatedAt"), s.updatedAt);
        row.insert(QStringLiteral("messageCount"), s.messageCount);
        row.insert(QStringLiteral("preview"), s.preview);
        out.append(row);
    }
    return out;
}

void ShelfStore::numbersFromText(const QVariantList& schema, QVariantMap& params) {
    // The keys whose field, the last of the schema's entries with that key, is a number field.
    QSet<QString> numberKeys;
    for (const QVariant& f : schema) {
        const QVariantMap field = f.toMap();
        const QString key = field.value(QStringLiteral("key")).toString();
        if (key.isEmpty()) continue;
        if (field.value(QStringLiteral("type")).toString() == QLatin1String("number"))
            numberKeys.insert(key);
        else
            numberKeys.remove(key);
    }
    // As text, params.count + 1 is "31".
    for (const QString& key : std::as_const(numberKeys)) {
        const auto it = params.find(key);
        if (it == params.end() || it->typeId() != QMetaType::QString) continue;
        bool ok = false;
        const double n = it->toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(n)) *it = n;
    }
}

QVariantMap ShelfStore::effectiveParams(const QString& capsuleId) const {
    QVariantMap params;
    QVariantList schema;
    const auto it = capsules_.constFind(capsuleId);
    if (it != capsules_.constEnd()) {
        schema = it->value(QStringLiteral("paramsSchema")).toList();
        for (const QVariant& f : std::as_const(schema)) {
            const QVariantMap field = f.toMap();
            const QString key = field.value(QStringLiteral("key")).toString();
            if (!key.isEmpty()) params.insert(key, field.value(QStringLiteral("defaultValue")));
        }
    }
    const QVariantMap last = lastParams_.value(capsuleId);
    for (auto p = last.begin(); p != last.end(); ++p) {
        // A field run without a value is remembered as null, which is no choice of the
        // designer's: a default the capsule has since been given is not overridden by it.
        if (p.value().isNull() && !params.value(p.key()).isNull()) continue;
        params.insert(p.key(), p.value());
    }
    // A number field's default written as text reaches the script as the number the form shows.
    numbersFromText(schema, params);
    return params;
}

} // namespace tesk::desktop
