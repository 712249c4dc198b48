#pragma once
// The shelf tab's grouped grid as one list of rows: per group a header row and, when the group is
// expanded, a hint row (no capsules) or rows of up to four tiles. Built in one pass over the
// published groups whenever they or the search change, so the views read typed roles and make
// delegates only for the rows in view, and no script runs over the whole shelf.
//
// The list only grows or shrinks at its end, and a row whose content changed is announced as
// changed: a publication that keeps the counts keeps every delegate and updates it in place.

// The source is kept in a QPointer and is a property, which need its whole type.
#include "shelf/ShelfFront.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace tesk::desktop {

// What one tile shows of its capsule, with the defaults the tile draws already applied.
struct ShelfTile {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString desc MEMBER desc)
    Q_PROPERTY(QString accent MEMBER accent)
    Q_PROPERTY(QString iconKey MEMBER iconKey)
    Q_PROPERTY(QString iconSvg MEMBER iconSvg)
    Q_PROPERTY(QString shortcut MEMBER shortcut)
    Q_PROPERTY(QString groupId MEMBER groupId)
    Q_PROPERTY(int orderIndex MEMBER orderIndex)
    Q_PROPERTY(int groupTotal MEMBER groupTotal)
    Q_PROPERTY(bool hasParams MEMBER hasParams)
    Q_PROPERTY(bool promptOnClick MEMBER promptOnClick)
    Q_PROPERTY(bool transpiled MEMBER transpiled)
    Q_PROPERTY(double lastEngineMs MEMBER lastEngineMs)
    // The published record itself (shared, not copied), for what reads the capsule whole.
    Q_PROPERTY(QVariantMap record MEMBER record)

public:
    QString id;
    QString label;
    QString desc;
    QString accent = QStringLiteral("#2563EB");
    QString iconKey = QStringLiteral("bolt");
    QString iconSvg;
    QString shortcut;
    QString groupId;
    int orderIndex = 0;
    int groupTotal = 1;
    bool hasParams = false;
    bool promptOnClick = false;
    bool transpiled = false;
    double lastEngineMs = 0;
    QVariantMap record;

    // From one published capsule record (ShelfStore::shelfGroupRows).
    static ShelfTile fromRecord(const QVariantMap& record);
    bool operator==(const ShelfTile&) const = default;
};

// One row of the grid whole, as the grid's delegate takes it (the model's one named role, `fields`):
// a delegate pays for each role it is given by name, more than for what the role holds.
struct ShelfRow {
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString groupId MEMBER groupId)
    Q_PROPERTY(QString groupName MEMBER groupName)
    Q_PROPERTY(bool expanded MEMBER expanded)
    Q_PROPERTY(int groupCount MEMBER groupCount)
    Q_PROPERTY(bool first MEMBER first)
    Q_PROPERTY(bool last MEMBER last)
    Q_PROPERTY(QList<tesk::desktop::ShelfTile> tiles MEMBER tiles)

public:
    QString kind;
    QString groupId;
    QString groupName;
    bool expanded = false;
    int groupCount = 0;
    bool first = false;
    bool last = false;
    QList<ShelfTile> tiles;
    bool operator==(const ShelfRow&) const = default;
};

class ShelfRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(tesk::desktop::ShelfFront* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The groups shown after the search (0: the "no match" text).
    Q_PROPERTY(int groupCount READ groupCount NOTIFY rebuilt)
    Q_PROPERTY(int columns READ columns CONSTANT)
    // The shown groups as published group rows, each holding only the capsules shown (made when
    // read: the layouts draw from the rows).
    Q_PROPERTY(QVariantList filteredGroupsList READ filteredGroups NOTIFY rebuilt)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "header", "hint" or "tiles"
        GroupIdRole,
        GroupNameRole,
        ExpandedRole,
        GroupCountRole, // the capsules the group shows (the matches while searching)
        FirstRole,      // the first row of the list
        LastRole,       // the last row of its group
        TilesRole,      // QList<ShelfTile>: a tile row's tiles, left to right
        FieldsRole,     // ShelfRow: all of the above at once, the only role named for the views
    };

    static constexpr int kColumns = 4;

    explicit ShelfRowsModel(QObject* parent = nullptr);

    ShelfFront* source() const { return source_; }
    void setSource(ShelfFront* front);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    int groupCount() const { return static_cast<int>(groups_.size()); }
    int columns() const { return kColumns; }

    // The published groups (ShelfStore::shelfGroupRows) the rows are built from; set by the
    // source on each publication.
    void setGroups(const QVariantList& groups);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The published record of that capsule (empty when none bears the id): what the menus,
    // modals and the drag read once a tile is acted on.
    Q_INVOKABLE QVariantMap record(const QString& capsuleId) const;
    // The shown groups page by page, `rowsPerPage` rows of four tiles to a page (clamped to
    // 2..6): groupId, groupName, groupCount, groupData (id, name, expanded, count), subPage,
    // subTotal, tabLabel and scripts (the page's tiles); an empty group is one empty page.
    Q_INVOKABLE QVariantList pages(double rowsPerPage) const;
    Q_INVOKABLE QVariantList filteredGroups() const;

signals:
    void sourceChanged();
    void queryChanged();
    // After every rebuild, whether or not a row changed.
    void rebuilt();

private:
    struct Group {
        QString id;
        QString name;
        bool expanded = false;
        QList<ShelfTile> tiles;
    };
    using Row = ShelfRow;

    void rebuild();
    QVariantMap groupData(const Group& g) const;

    QPointer<ShelfFront> source_;
    QMetaObject::Connection sourceConnection_;
    QString query_;
    QVariantList published_;
    std::vector<Group> groups_;
    std::vector<Row> rows_;
};

} // namespace tesk::desktop

Q_DECLARE_METATYPE(tesk::desktop::ShelfTile)
