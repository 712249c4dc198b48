/*
 * Turns the published shelf groups into the flat rows of a list: a header per group and, when it
 * is expanded, its tiles in rows of kColumns or a hint if it is empty. A change signal from the
 * source and a new search text both lead to rebuild(), which filters the published groups, lays
 * out the rows and applies the difference to the model. The filtered groups are kept beside the
 * rows, and filteredGroups() and pages() answer from them. Looking up a single record ignores the
 * search and asks the source itself.
 */
#include "shelf/ShelfRowsModel.h"

#include "shelf/ShelfFront.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tesk::desktop {

namespace {

QString textOf(const QVariantMap& m, const QString& key) {
    return m.value(key).toString();
}

// A parameter schema counts when it has entries, whether it came as a list or as text.
bool hasEntries(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return false;
    // Text is not parsed: it counts as soon as it is not empty.
    if (v.typeId() == QMetaType::QString) return !v.toString().isEmpty();
    return !v.toList().isEmpty();
}

// Accepts real booleans only; toBool() alone would also take a number such as 1 or a text such as
// "yes" for true.
bool isTrue(const QVariant& v) {
    return v.typeId() == QMetaType::Bool && v.toBool();
}

} // namespace

// Fields the record lacks leave the tile at its defaults.
ShelfTile ShelfTile::fromRecord(const QVariantMap& r) {
    // One pass over the record's fields beside a table of the wanted names in the same order
    // (the record's map is sorted by name): a window opens on the whole shelf, and a lookup
    // per field cost more than the rest of the row model.
    enum Field {
        Id,
        Name,
        DisplayName,
        Desc,
        Accent,
        Icon,
        Svg,
        Shortcut,
        Group,
        Order,
        Total,
        HasAlt,
        Schema,
        Prompt,
        Source,
        EngineMs
    };
    struct Wanted {
        QLatin1StringView name;
        Field field;
    };
    // Built and sorted once, on first use. The names may be listed in any order here, but the
    // sorted result must agree with the key order of QVariantMap, or the walk below would pass
    // over fields.
    static const std::vector<Wanted> wanted = [] {
        std::vector<Wanted> w{{QLatin1StringView("id"), Id},
                              {QLatin1StringView("name"), Name},
                              {QLatin1StringView("displayName"), DisplayName},
                              {QLatin1StringView("desc"), Desc},
                              {QLatin1StringView("accentColor"), Accent},
                              {QLatin1StringView("iconKey"), Icon},
                              {QLatin1StringView("iconSvg"), Svg},
                              {QLatin1StringView("shortcut"), Shortcut},
                              {QLatin1StringView("groupId"), Group},
                              {QLatin1StringView("orderIndex"), Order},
                              {QLatin1StringView("groupTotal"), Total},
                              {QLatin1StringView("hasAlt"), HasAlt},
                              {QLatin1StringView("paramsSchema"), Schema},
                              {QLatin1StringView("promptParamsOnClick"), Prompt},
                              {QLatin1StringView("sourceType"), Source},
                              {QLatin1StringView("lastEngineMs"), EngineMs}};
        std::sort(w.begin(), w.end(), [](const Wanted& x, const Wanted& y) { return x.name < y.name; });
        return w;
    }();
    ShelfTile t;
    QString name, display;
    bool hasAlt = false, schema = false, prompt = false;
    size_t w = 0;
    for (auto it = r.constBegin(); it != r.constEnd() && w < wanted.size(); ++it) {
        // Wanted names smaller than the key are missing from the record and are skipped. At key
        // "code" the walk passes "accentColor" and stops at "desc" with order above 0, so the key
        // is ignored and "desc" waits for a later one.
        int order = 1;
        while (w < wanted.size() &&
               (order = QString::compare(wanted[w].name, it.key(), Qt::CaseSensitive)) < 0)
            ++w;
        if (order != 0) continue;
        const QVariant& v = it.value();
        // The name is used up here, which is fine because a key occurs once in the map.
        switch (wanted[w++].field) {
        case Id:
            t.id = v.toString();
            break;
        case Name:
            name = v.toString();
            break;
        case DisplayName:
            display = v.toString();
            break;
        case Desc:
            t.desc = v.toString();
            break;
        case Accent:
            // An empty accent leaves the tile's default in place, as an empty icon key does below.
            if (const QString a = v.toString(); !a.isEmpty()) t.accent = a;
            break;
        case Icon:
            if (const QString i = v.toString(); !i.isEmpty()) t.iconKey = i;
            break;
        case Svg:
            t.iconSvg = v.toString();
            break;
        case Shortcut:
            t.shortcut = v.toString();
            break;
        case Group:
            t.groupId = v.toString();
            break;
        case Order:
            t.orderIndex = v.toInt();
            break;
        case Total:
            t.groupTotal = v.toInt();
            break;
        case HasAlt:
            hasAlt = isTrue(v);
            break;
        case Schema:
            schema = hasEntries(v);
            break;
        case Prompt:
            prompt = isTrue(v);
            break;
        case Source:
            t.transpiled = v.toString() == QLatin1String("jsx-transpiled");
            break;
        case EngineMs:
            t.lastEngineMs = v.toDouble();
            break;
        }
    }
    // Decided after the loop because fields arrive in name order: displayName comes before name,
    // and hasAlt before paramsSchema.
    t.label = display.isEmpty() ? name : display;
    t.hasParams = hasAlt || schema;
    // A capsule without parameters never prompts, whatever its record says.
    t.promptOnClick = t.hasParams && prompt;
    // The whole record travels with the tile, so filteredGroups can hand it out unchanged.
    t.record = r;
    return t;
}

ShelfRowsModel::ShelfRowsModel(QObject* parent) : QAbstractListModel(parent) {}

// Drops the old source's connection before making the new one, so a front that has been replaced
// no longer feeds this model. A null source empties the rows. sourceChanged goes out before the
// rows are rebuilt.
void ShelfRowsModel::setSource(ShelfFront* front) {
    if (source_ == front) return;
    disconnect(sourceConnection_);
    source_ = front;
    if (front != nullptr)
        sourceConnection_ =
            connect(front, &ShelfFront::shelfChanged, this, [this] { setGroups(source_->shelfGroups()); });
    emit sourceChanged();
    setGroups(front != nullptr ? front->shelfGroups() : QVariantList());
}

// Compares the text as typed, while rebuild trims it and ignores case: adding a trailing space
// emits queryChanged but leaves the same rows.
void ShelfRowsModel::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    emit queryChanged();
    rebuild();
}

// The publication is kept unfiltered, so a new search can start from it without asking the source.
void ShelfRowsModel::setGroups(const QVariantList& groups) {
    published_ = groups;
    rebuild();
}

// Rows are matched by position, not by group. When a group near the top disappears, the rows after
// it change in place and the surplus is removed at the end.
void ShelfRowsModel::rebuild() {
    // The groups as shown: all of them without a search; while searching, the groups with a
    // match (name and description of the capsule, or the group's name), each expanded.
    const QString q = query_.trimmed().toLower();
    std::vector<Group> groups;
    groups.reserve(published_.size());
    for (const QVariant& gv : published_) {
        const QVariantMap g = gv.toMap();
        Group group{textOf(g, QStringLiteral("id")),
                    textOf(g, QStringLiteral("name")),
                    isTrue(g.value(QStringLiteral("expanded"))),
                    {}};
        const QVariantList scripts = g.value(QStringLiteral("scripts")).toList();
        group.tiles.reserve(scripts.size());
        const QString groupName = q.isEmpty() ? QString() : group.name.toLower();
        for (const QVariant& sv : scripts) {
            const QVariantMap s = sv.toMap();
            ShelfTile tile = ShelfTile::fromRecord(s);
            if (!q.isEmpty()) {
                // The group's name is part of each tile's text, so a search that matches it keeps
                // all tiles of that group. The spaces keep the end of one part from running into
                // the next.
                const QString text =
                    (tile.label + QLatin1Char(' ') + tile.desc).toLower() + QLatin1Char(' ') + groupName;
                if (!text.contains(q)) continue;
            }
            group.tiles.append(std::move(tile));
        }
        if (!q.isEmpty()) {
            if (group.tiles.isEmpty()) continue;
            // Only this filtered copy is opened; published_ keeps the real state, which returns
            // when the search is cleared.
            group.expanded = true;
        }
        groups.push_back(std::move(group));
    }

    std::vector<Row> rows;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        const int count = static_cast<int>(g.tiles.size());
        // Starts each row with the group's data, so that a row can be drawn without its header.
        // count is the number of tiles left after the search.
        auto row = [&](const QString& kind) {
            return Row{kind, g.id, g.name, g.expanded, count, false, false, {}};
        };
        Row header = row(QStringLiteral("header"));
        header.first = gi == 0;
        // A collapsed group consists of its header alone, which is then also its last row.
        header.last = !g.expanded;
        rows.push_back(std::move(header));
        if (!g.expanded) continue;
        // Reached only without a search, since a search drops groups that have no tiles left.
        if (count == 0) {
            Row hint = row(QStringLiteral("hint"));
            hint.last = true;
            rows.push_back(std::move(hint));
            continue;
        }
        // If kColumns were 4, ten tiles would start rows at 0, 4 and 8; the third holds two tiles
        // and is the last, as 8 + 4 reaches 10.
        for (int start = 0; start < count; start += kColumns) {
            Row tiles = row(QStringLiteral("tiles"));
            tiles.tiles = g.tiles.mid(start, kColumns);
            tiles.last = start + kColumns >= count;
            rows.push_back(std::move(tiles));
        }
    }

    const int oldCount = static_cast<int>(rows_.size());
    const int newCount = static_cast<int>(rows.size());
    // Replaced before the first signal, so that a listener calling pages() or filteredGroups()
    // already gets the new groups.
    groups_ = std::move(groups);
    const int common = std::min(oldCount, newCount);
    if (newCount < oldCount) {
        // Both bounds are inclusive: going from 7 rows to 5 removes rows 5 and 6. rows_ may change
        // only between the begin and end calls, or attached views lose track of the row count.
        beginRemoveRows({}, newCount, oldCount - 1);
        rows_.resize(newCount);
        endRemoveRows();
    }
    // The rows both lists have change in place, in runs of changed rows.
    int runStart = -1;
    // The extra turn at i == common compares nothing; it closes a run that reaches the last shared
    // row. With rows 1, 2 and 4 of 5 changed, the signals cover 1 to 2 and then 4 alone.
    for (int i = 0; i <= common; ++i) {
        const bool changed = i < common && !(rows_[i] == rows[i]);
        if (changed) {
            rows_[i] = rows[i];
            if (runStart < 0) runStart = i;
        } else if (runStart >= 0) {
            emit dataChanged(index(runStart), index(i - 1));
            runStart = -1;
        }
    }
    if (newCount > oldCount) {
        // Before this call rows_ has exactly oldCount entries, so the new rows go in at the end;
        // they are moved because rows is not used afterwards.
        beginInsertRows({}, oldCount, newCount - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin() + oldCount),
                     std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    // Sent after each rebuild, even if no row changed, because the groups behind the rows have
    // been replaced.
    emit rebuilt();
}

int ShelfRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent must report 0 rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ShelfRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case KindRole:
        return r.kind;
    case GroupIdRole:
        return r.groupId;
    case GroupNameRole:
        return r.groupName;
    case ExpandedRole:
        return r.expanded;
    case GroupCountRole:
        return r.groupCount;
    case FirstRole:
        return r.first;
    case LastRole:
        return r.last;
    case TilesRole:
        return QVariant::fromValue(r.tiles);
    // Hands over the whole row as one value, so a view can read all its fields with a single
    // request.
    case FieldsRole:
        return QVariant::fromValue(r);
    default:
        return {};
    }
}

QHash<int, QByteArray> ShelfRowsModel::roleNames() const {
    // FieldsRole is the only role with a name; the others can be asked for by number alone.
    return {{FieldsRole, "fields"}};
}

// Searches the full publication, so capsules hidden by the search or in a collapsed group are
// found too. An unknown id gives an empty map.
QVariantMap ShelfRowsModel::record(const QString& capsuleId) const {
    if (capsuleId.isEmpty()) return {};
    // The source's current publication: a view that hears of it before this model does still
    // reads the new record.
    const QVariantList groups = source_ != nullptr ? source_->shelfGroups() : published_;
    for (const QVariant& gv : groups) {
        const QVariantList scripts = gv.toMap().value(QStringLiteral("scripts")).toList();
        for (const QVariant& sv : scripts) {
            QVariantMap s = sv.toMap();
            if (s.value(QStringLiteral("id")).toString() == capsuleId) return s;
        }
    }
    return {};
}

// Gives the groups in their published form, but with scripts, expanded and count as the search
// leaves them. Other fields of the published group come through unchanged.
QVariantList ShelfRowsModel::filteredGroups() const {
    QVariantList out;
    out.reserve(static_cast<qsizetype>(groups_.size()));
    for (const Group& g : groups_) {
        // The published row of the group, with the search's view of it.
        QVariantMap row;
        for (const QVariant& gv : published_) {
            QVariantMap m = gv.toMap();
            if (textOf(m, QStringLiteral("id")) == g.id) {
                row = std::move(m);
                break;
            }
        }
        QVariantList scripts;
        scripts.reserve(g.tiles.size());
        for (const ShelfTile& t : g.tiles)
            scripts.append(t.record);
        row.insert(QStringLiteral("scripts"), scripts);
        row.insert(QStringLiteral("expanded"), g.expanded);
        row.insert(QStringLiteral("count"), static_cast<int>(g.tiles.size()));
        out.append(row);
    }
    return out;
}

QVariantMap ShelfRowsModel::groupData(const Group& g) const {
    return {{QStringLiteral("id"), g.id},
            {QStringLiteral("name"), g.name},
            {QStringLiteral("expanded"), g.expanded},
            {QStringLiteral("count"), static_cast<int>(g.tiles.size())}};
}

QVariantList ShelfRowsModel::pages(double rowsPerPage) const {
    // 0 or not a number (what a missing or non-numeric count arrives as) means four rows; any
    // other count, negative, fractional, huge or infinite, is rounded and clamped. Taken as a
    // double so that nothing is cut before the clamp.
    const double rows = std::isnan(rowsPerPage) || rowsPerPage == 0 ? 4 : std::round(rowsPerPage);
    // The clamp comes before the cast because a huge or infinite double does not fit an int.
    // Counts of -1 and 2.4 give 2 rows, 9 gives 6; the result is in tiles per page.
    const int size = static_cast<int>(std::clamp(rows, 2.0, 6.0)) * kColumns;
    QVariantList out;
    for (const Group& g : groups_) {
        const int count = static_cast<int>(g.tiles.size());
        // Rounds up: 25 tiles at 12 per page make (25 + 11) / 12 = 3 pages. An empty group still
        // gets one page, so it keeps its tab.
        const int subTotal = count == 0 ? 1 : (count + size - 1) / size;
        for (int p = 0; p < subTotal; ++p) {
            // subPage counts from 1 while p counts from 0. The label is the bare name for a single
            // page, otherwise for example "Name 2/3"; arg() fills all three places in one pass, so
            // a group name containing "%2" is not itself replaced. mid() simply returns fewer
            // tiles for the last page.
            out.append(QVariantMap{
                {QStringLiteral("groupId"), g.id},
                {QStringLiteral("groupName"), g.name},
                {QStringLiteral("groupCount"), count},
                {QStringLiteral("groupData"), groupData(g)},
                {QStringLiteral("subPage"), p + 1},
                {QStringLiteral("subTotal"), subTotal},
                {QStringLiteral("tabLabel"),
                 subTotal == 1 ? g.name
                               : QStringLiteral("%1 %2/%3")
                                     .arg(g.name, QString::number(p + 1), QString::number(subTotal))},
                {QStringLiteral("scripts"), QVariant::fromValue(g.tiles.mid(p * size, size))},
            });
        }
    }
    return out;
}

} // namespace tesk::desktop
