#pragma once
// The built-in capsule catalogue as the shelf store sees it: entries to install or upgrade at
// every start, and the starter capsules of a first-run shelf. The catalogue's own scripts and
// schemas belong to the catalogue; until they are in, it offers no entry, and the store seeds
// and reconciles with whatever it offers.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace tesk::desktop {

struct BuiltinCapsuleEntry {
    QString groupName;       // one of "印前", "对象", "画板", "创意"
    QString defaultShortcut; // empty when the capsule has none
    QVariantMap record;      // fixed id, sourceType "builtin", builtinVersion
};

struct BuiltinCatalogue {
    QList<BuiltinCapsuleEntry> entries;
    // Starter capsules of a new shelf by id (the seed asks for its seven ids).
    QVariantMap starterCapsule(const QString& id) const;
    QHash<QString, QVariantMap> starters;
};

// The catalogue this build of the program ships.
BuiltinCatalogue shippedBuiltinCatalogue();

} // namespace tesk::desktop
