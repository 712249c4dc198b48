#pragma once
// The built-in capsule catalogue as the shelf store sees it: the 31 entries installed or upgraded
// at every start, and the seven starter capsules of a first-run shelf. Manifests, schemas and
// scripts live as files in builtin/ (one script per capsule and one JSON file with the rest),
// compiled in as resources under :/builtin, so the program, its tests and its benchmarks read
// the same text.

#include <QList>
#include <QString>
#include <QVariantMap>

namespace tesk::desktop {

// One capsule as the catalogue ships it. Its group is named, not numbered: group ids differ from
// shelf to shelf.
struct BuiltinCatalogueRow {
    QString groupName;       // one of "印前", "对象", "画板", "创意"
    QString defaultShortcut; // empty when the capsule has none
    QVariantMap manifest;    // the capsule map exactly as the catalogue defines it, script included
};

// A catalogue capsule as one synchronisation handles it, its group resolved on this shelf.
struct BuiltinCapsuleEntry {
    QString groupId;
    QString defaultShortcut;
    QVariantMap manifest;
};

// A capsule of the first-run shelf: its fixed group id, the shortcut the seed gives it, its map.
struct BuiltinStarter {
    QString groupId;
    QString shortcut;
    QVariantMap manifest;
};

struct BuiltinCatalogue {
    QList<BuiltinCatalogueRow> entries;
    QList<BuiltinStarter> starters; // in seed order
};

// The catalogue this build of the program ships, read afresh from the resources on each call.
BuiltinCatalogue shippedBuiltinCatalogue();

// The same catalogue read from a folder laid out as builtin/ (tools and tests that edit it).
BuiltinCatalogue loadBuiltinCatalogue(const QString& folder);

} // namespace tesk::desktop
