// The shelf tab's row model on a real store's publications: the rows of each group state, the
// search, what a tile shows of its record, and that a publication keeps the rows it can (rows
// change in place, the list grows or shrinks only at its end).

#include "ShelfTestSupport.h"

#include "shelf/ShelfFront.h"
#include "shelf/ShelfRowsModel.h"

#include <functional>
#include <string>
#include <vector>

namespace tesk::desktop::testing {
namespace {

// Checks the list model that turns a shelf's groups into header, hint and tile rows. Changes go
// into a store, a front on top of it publishes them, and the model reads from the front, so edits
// made directly on the store need a publish before the model can show them. The fixture builds
// shelves of a given shape and writes the rows as short strings, which lets the tests compare a
// whole list at once. Beyond the content, the tests fix which change signals a publication sends
// and how groups are split into pages.
class ShelfRowsModelTest : public ShelfTest {
protected:
    void SetUp() override {
        ShelfTest::SetUp();
        store = open();
        front = std::make_unique<ShelfFront>(store.get(), ShelfFront::Hooks{});
    }

    struct GroupSpec {
        const char* name;
        int capsules;
        bool expanded = true;
    };
    // Replaces the shelf with these groups; capsule i of group g is "c-g-i" named "胶囊g-i".
    QStringList seed(const std::vector<GroupSpec>& groups) {
        // The keys are a list of their own, so capsules can be deleted while looping over it. They
        // go before the groups, or deleting a group would hand its capsules to a new one.
        for (const QString& id : store->capsules().keys())
            store->deleteCapsule(id);
        // The old groups are noted now but deleted only after the new ones exist, since the store
        // refuses to delete its last group.
        const QStringList old = [&] {
            QStringList ids;
            for (const ShelfGroup& g : store->groups())
                ids << g.id;
            return ids;
        }();
        QStringList ids;
        for (size_t g = 0; g < groups.size(); ++g) {
            ids << store->createGroup(QString::fromUtf8(groups[g].name));
            for (int i = 0; i < groups[g].capsules; ++i)
                store->upsertCapsule({{"id", QStringLiteral("c-%1-%2").arg(g).arg(i)},
                                      {"name", QStringLiteral("胶囊%1-%2").arg(g).arg(i)},
                                      {"desc", QStringLiteral("说明 %1").arg(i)},
                                      {"code", "0;"}},
                                     ids.last(), QString());
        }
        for (const QString& id : old)
            store->deleteGroup(id);
        // New groups start expanded, so a single toggle collapses those that ask for it.
        for (size_t g = 0; g < groups.size(); ++g)
            if (!groups[g].expanded) store->toggleGroupExpanded(ids[int(g)]);
        // The steps above went straight to the store. The ids are returned in the order of the
        // specs, so g[0] is the first group.
        front->publish();
        return ids;
    }

    // The rows as text: "h:NAME(COUNT)" for a header, "-" for a hint, "t:N" for a row of N tiles;
    // a header of a collapsed group is "h:NAME(COUNT)+", the last row of a group ends in ".".
    static QStringList rowsOf(const ShelfRowsModel& m) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) {
            const QModelIndex i = m.index(r);
            const QString kind = i.data(ShelfRowsModel::KindRole).toString();
            QString text;
            if (kind == QLatin1String("header"))
                text = QStringLiteral("h:%1(%2)%3")
                           .arg(i.data(ShelfRowsModel::GroupNameRole).toString())
                           .arg(i.data(ShelfRowsModel::GroupCountRole).toInt())
                           .arg(i.data(ShelfRowsModel::ExpandedRole).toBool() ? "" : "+");
            else if (kind == QLatin1String("hint"))
                text = QStringLiteral("-");
            else
                text = QStringLiteral("t:%1").arg(
                    i.data(ShelfRowsModel::TilesRole).value<QList<ShelfTile>>().size());
            // The mark comes after the kind, so a collapsed group, whose header is also its last
            // row, reads h:NAME(COUNT)+ followed by a full stop.
            if (i.data(ShelfRowsModel::LastRole).toBool()) text += QLatin1Char('.');
            out << text;
        }
        return out;
    }
    static QList<ShelfTile> tilesAt(const ShelfRowsModel& m, int row) {
        return m.index(row).data(ShelfRowsModel::TilesRole).value<QList<ShelfTile>>();
    }

    std::unique_ptr<ShelfStore> store;
    // Declared after the store, and so destroyed before it, because the front is built on a plain
    // pointer to the store.
    std::unique_ptr<ShelfFront> front;
};

TEST_F(ShelfRowsModelTest, RowsFollowTheGroupsAndTheSearch) {
    // The trimmed query 胶囊0-1 finds three of the twelve capsules, 0-1, 0-10 and 0-11, which
    // explains the count of 3. The query 0-0 说明 matches neither field alone, but it does match the
    // name and description joined by a space. A match on the group's name lists its six capsules,
    // as one row of 4 and one of 2.
    struct Case {
        const char* label;
        std::vector<GroupSpec> groups;
        const char* query;
        QStringList rows;
    } cases[] = {
        {"expanded groups, rows of four",
         {{"九", 9}, {"四", 4}},
         "",
         {"h:九(9)", "t:4", "t:4", "t:1.", "h:四(4)", "t:4."}},
        {"collapsed group shows its header alone",
         {{"合", 5, false}, {"开", 1}},
         "",
         {"h:合(5)+.", "h:开(1)", "t:1."}},
        {"an empty expanded group shows the hint",
         {{"空", 0}, {"一", 1}},
         "",
         {"h:空(0)", "-.", "h:一(1)", "t:1."}},
        {"an empty collapsed group shows its header", {{"空", 0, false}}, "", {"h:空(0)+."}},
        // While searching, only groups with a match, expanded, counting their matches.
        {"search by name, trimmed", {{"甲", 12, false}, {"乙", 3}}, "  胶囊0-1", {"h:甲(3)", "t:3."}},
        {"search by description",
         {{"甲", 2}, {"乙", 2, false}},
         "说明 1",
         {"h:甲(1)", "t:1.", "h:乙(1)", "t:1."}},
        {"search by group name lists all",
         {{"刀线工具", 6, false}, {"其他", 2}},
         "刀线",
         {"h:刀线工具(6)", "t:4", "t:2."}},
        {"search across name and description", {{"甲", 1}}, "0-0 说明", {"h:甲(1)", "t:1."}},
        {"no match", {{"甲", 3}}, "没有这个", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        seed(k.groups);
        ShelfRowsModel m;
        m.setSource(front.get());
        m.setQuery(QString::fromUtf8(k.query));
        EXPECT_EQ(rowsOf(m), k.rows);
        // Even an empty or collapsed group has a header, so there are rows exactly when there are
        // groups.
        EXPECT_EQ(m.rowCount() > 0, m.groupCount() > 0);
        if (m.rowCount() > 0) {
            EXPECT_TRUE(m.index(0).data(ShelfRowsModel::FirstRole).toBool());
        }
        for (int r = 1; r < m.rowCount(); ++r)
            EXPECT_FALSE(m.index(r).data(ShelfRowsModel::FirstRole).toBool());
        // The same groups as published rows: their headers, and the whole records of the tiles
        // shown, in order.
        QStringList headers, tileIds, groupHeaders, recordIds;
        // The full stop is removed because it marks the last row and has no counterpart in the
        // published groups.
        for (const QString& row : rowsOf(m))
            if (row.startsWith("h:")) headers << QString(row).remove(QLatin1Char('.'));
        for (int r = 0; r < m.rowCount(); ++r)
            for (const ShelfTile& t : tilesAt(m, r))
                tileIds << t.id;
        for (const QVariant& gv : m.filteredGroups()) {
            const QVariantMap g = gv.toMap();
            const QVariantList scripts = g.value("scripts").toList();
            EXPECT_EQ(scripts.size(), g.value("count").toInt());
            groupHeaders << QStringLiteral("h:%1(%2)%3")
                                .arg(g.value("name").toString())
                                .arg(g.value("count").toInt())
                                .arg(g.value("expanded").toBool() ? "" : "+");
            // A collapsed group still publishes its records, as the size check above requires, but
            // it has no tile rows. Counting its records here would make the two id lists differ.
            if (!g.value("expanded").toBool()) continue;
            for (const QVariant& sv : scripts) {
                recordIds << sv.toMap().value("id").toString();
                EXPECT_EQ(sv.toMap().value("code").toString(), QStringLiteral("0;"));
            }
        }
        EXPECT_EQ(groupHeaders, headers);
        EXPECT_EQ(recordIds, tileIds);
        EXPECT_EQ(m.property("filteredGroupsList").toList().size(), m.groupCount());
    }
}

TEST_F(ShelfRowsModelTest, ATileCarriesWhatItShowsWithTheDefaults) {
    const QStringList g = seed({{"组", 0}});
    const QVariantList schema{QVariantMap{{"key", "mm"}, {"type", "number"}}};
    // An empty accent means that the case does not fix a colour. A capsule counts as having
    // parameters through its schema or through hasAlt alone, as the fourth case shows.
    struct Case {
        QVariantMap record;
        const char* label;
        const char* accent;
        const char* icon;
        bool hasParams, promptOnClick, transpiled;
    } cases[] = {
        {{{"name", "甲"}}, "甲", "", "bolt", false, false, false},
        {{{"name", "乙"}, {"accentColor", "#FF0000"}, {"iconKey", "star"}, {"sourceType", "jsx-transpiled"}},
         "乙",
         "#FF0000",
         "star",
         false,
         false,
         true},
        {{{"name", "丙"}, {"paramsSchema", schema}, {"promptParamsOnClick", true}},
         "丙",
         "",
         "bolt",
         true,
         true,
         false},
        {{{"name", "丁"}, {"hasAlt", true}}, "丁", "", "bolt", true, false, false},
        // Asks on click, but has nothing to ask.
        {{{"name", "戊"}, {"promptParamsOnClick", true}}, "戊", "", "bolt", false, false, false},
    };
    int n = 0;
    for (Case& k : cases) {
        // The ids k0 to k4 follow the order of the cases, which later ties each tile to its case
        // by position. The records are completed here, so the cases are not const.
        k.record["id"] = QStringLiteral("k%1").arg(n++);
        k.record["code"] = "0;";
        store->upsertCapsule(k.record, g[0], QString());
    }
    store->setShortcut("k1", "Ctrl+1");
    front->publish();
    ShelfRowsModel m;
    m.setSource(front.get());
    ASSERT_EQ(rowsOf(m), (QStringList{"h:组(5)", "t:4", "t:1."}));
    // Five capsules fill one row of four and start a second. Joining both rows also shows that
    // orderIndex runs on across them and does not start again at 0.
    QList<ShelfTile> tiles = tilesAt(m, 1) + tilesAt(m, 2);
    ASSERT_EQ(tiles.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const Case& k = cases[i];
        const ShelfTile& t = tiles[i];
        SCOPED_TRACE(k.label);
        EXPECT_EQ(t.id, QStringLiteral("k%1").arg(i));
        EXPECT_EQ(t.label, QString::fromUtf8(k.label));
        EXPECT_EQ(t.groupId, g[0]);
        EXPECT_EQ(t.orderIndex, i);
        EXPECT_EQ(t.groupTotal, 5);
        EXPECT_FALSE(t.accent.isEmpty()); // the store gives every capsule an accent
        if (*k.accent) {
            EXPECT_EQ(t.accent, QString::fromLatin1(k.accent));
        }
        EXPECT_EQ(t.iconKey, QString::fromLatin1(k.icon));
        EXPECT_EQ(t.hasParams, k.hasParams);
        EXPECT_EQ(t.promptOnClick, k.promptOnClick);
        EXPECT_EQ(t.transpiled, k.transpiled);
        EXPECT_EQ(t.shortcut, i == 1 ? QStringLiteral("Ctrl+1") : QString());
        // The full record stays one call away, for the menus and modals.
        EXPECT_EQ(m.record(t.id).value("name").toString(), t.label);
    }
    EXPECT_TRUE(m.record("nobody").isEmpty());
    EXPECT_TRUE(m.record(QString()).isEmpty());
    // An alias is the label.
    front->renameCapsule("k0", "别名");
    // No publish is called here: the rename goes through the front, which publishes by itself, and
    // the connected model follows.
    EXPECT_EQ(tilesAt(m, 1).value(0).label, QStringLiteral("别名"));
}

TEST_F(ShelfRowsModelTest, APublicationKeepsTheRowsAndChangesOnlyTheEnd) {
    const QStringList g = seed({{"甲", 6}, {"乙", 2}});
    ShelfRowsModel m;
    m.setSource(front.get());
    ASSERT_EQ(rowsOf(m), (QStringList{"h:甲(6)", "t:4", "t:2.", "h:乙(2)", "t:2."}));
    // Signals are noted as text in the order they arrive, so the comparison covers their order as
    // well as their ranges.
    std::vector<std::string> events;
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int a, int b) {
        events.push_back("insert " + std::to_string(a) + "-" + std::to_string(b));
    });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int a, int b) {
        events.push_back("remove " + std::to_string(a) + "-" + std::to_string(b));
    });
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        events.push_back("change " + std::to_string(a.row()) + "-" + std::to_string(b.row()));
    });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { events.push_back("reset"); });

    // The steps run one after another on the same model, each starting from the rows the last one
    // left. Collapsing takes five rows to three: 3-4 are removed first, then 0-2 change. Expanding
    // goes the other way, changing 0-2 before 3-4 are inserted. The move from first to last shifts
    // all six tiles of the group, so both its tile rows change and its header does not.
    struct Step {
        const char* label;
        std::function<void()> act;
        QStringList rows;
        std::vector<std::string> events;
    } steps[] = {
        {"the same shelf again",
         [&] { front->publish(); },
         {"h:甲(6)", "t:4", "t:2.", "h:乙(2)", "t:2."},
         {}},
        {"a rename changes its row alone",
         [&] { front->renameCapsule("c-1-0", "新名"); },
         {"h:甲(6)", "t:4", "t:2.", "h:乙(2)", "t:2."},
         {"change 4-4"}},
        {"a move within a group changes its rows",
         [&] { front->reorderCapsule("c-0-0", 5, true); },
         {"h:甲(6)", "t:4", "t:2.", "h:乙(2)", "t:2."},
         {"change 1-2"}},
        {"collapsing a group: the rows after it shift, the end goes",
         [&] { front->toggleGroup(g[0]); },
         {"h:甲(6)+.", "h:乙(2)", "t:2."},
         {"remove 3-4", "change 0-2"}},
        {"expanding it again: the end comes back",
         [&] { front->toggleGroup(g[0]); },
         {"h:甲(6)", "t:4", "t:2.", "h:乙(2)", "t:2."},
         {"change 0-2", "insert 3-4"}},
        {"a search", [&] { m.setQuery("乙"); }, {"h:乙(2)", "t:2."}, {"remove 2-4", "change 0-1"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        // Cleared before each step, so an empty list for the first step proves that publishing the
        // same shelf again sends no signal.
        events.clear();
        s.act();
        EXPECT_EQ(rowsOf(m), s.rows);
        EXPECT_EQ(events, s.events);
    }
    // A model without a source shows nothing.
    m.setSource(nullptr);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.groupCount(), 0);
}

TEST_F(ShelfRowsModelTest, PagesSplitGroupsByRowsOfFour) {
    seed({{"十七", 17}, {"十六", 16}, {"空", 0}});
    ShelfRowsModel m;
    m.setSource(front.get());
    struct Case {
        int rows;
        int perPage;
    } cases[] = {{0, 16}, {-3, 8}, {4, 16}, {9, 24}, {1, 8}, {3, 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rows);
        const QVariantList pages = m.pages(k.rows);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(pages[0].toMap().value("scripts").value<QList<ShelfTile>>().size(),
                  std::min(17, k.perPage));
    }
    const QVariantList pages = m.pages(4);
    QStringList labels;
    QList<int> sizes;
    for (const QVariant& p : pages) {
        labels << p.toMap().value("tabLabel").toString();
        sizes << p.toMap().value("scripts").value<QList<ShelfTile>>().size();
    }
    // With 16 tiles to a page, 17 capsules need two pages and the label gets a counter. Exactly 16
    // fit on one page without a counter, and an empty group still has a page, with no tiles on it.
    EXPECT_EQ(labels, (QStringList{"十七 1/2", "十七 2/2", "十六", "空"}));
    EXPECT_EQ(sizes, (QList<int>{16, 1, 16, 0}));
    // The group's count is that of the whole group, 17, though this second page shows a single
    // tile.
    EXPECT_EQ(pages[1].toMap().value("groupCount").toInt(), 17);
    EXPECT_EQ(pages[1].toMap().value("subPage").toInt(), 2);
    EXPECT_EQ(pages[1].toMap().value("subTotal").toInt(), 2);
    EXPECT_EQ(pages[3].toMap().value("groupCount").toInt(), 0);
    EXPECT_EQ(pages[3].toMap().value("groupData").toMap().value("name").toString(), QStringLiteral("空"));
    // While searching, the pages are the matches'.
    m.setQuery("十六");
    EXPECT_EQ(m.pages(4).size(), 1);

    // A group's name is its pages' label as typed, markers and all.
    seed({{"满减 %1%2", 17}});
    // The last query would match nothing on the new shelf, so it is cleared before the pages are
    // read.
    m.setQuery(QString());
    labels.clear();
    for (const QVariant& p : m.pages(4))
        labels << p.toMap().value("tabLabel").toString();
    EXPECT_EQ(labels, (QStringList{"满减 %1%2 1/2", "满减 %1%2 2/2"}));
}

} // namespace
} // namespace tesk::desktop::testing
