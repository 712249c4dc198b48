// The rows of the shelf's grouped grid as the list makes them from the shelf root's rows model,
// in a real window of the module: each row's kind, height and parts (the shelf's own group
// headers and tiles) for each group state, rows changed in place by a new publication, and a
// click on a tile of a row reaching the shelf as that tile's.

#include "qml/context/ShelfGridRow.h"
#include "InlineWindowTest.h"
#include "qml/context/CapsuleTile.h"
#include "qml/context/ShelfGroupHeader.h"
#include "qml/context/ShelfTileHost.h"
#include "qml/context/ShelfTileRow.h"
#include "shelf/ShelfRowsModel.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tesk::desktop {
namespace {

const char* const kWindow = R"(import QtQuick
import TeskDesktop
Window {
    width: 426; height: 700; color: "white"; visible: true
    ShelfTileHost {
        id: host
        objectName: "host"
        anchors.fill: parent
        // The capsules of the tiles clicked, as the shelf hears them.
        property var clicked: []
        onTileClicked: tile => host.clicked.push(tile.capsuleId)
        ShelfGridKit {
            id: gridKit
            shelf: host
            hint: Component {
                Item {
                    objectName: "hint"
                    required property ShelfGridRow row
                    visible: row.kind === "hint"
                    implicitHeight: 30
                }
            }
        }
        ListView {
            id: list
            objectName: "list"
            anchors.fill: parent
            model: host.shelfRows
            delegate: ShelfGridRow {
                width: list.width
                kit: gridKit
            }
        }
    }
}
)";

struct Group {
    const char* id;
    int capsules;
    bool expanded;
};
QVariantList groups(const std::vector<Group>& spec) {
    QVariantList out;
    for (const Group& g : spec) {
        QVariantList scripts;
        for (int i = 0; i < g.capsules; ++i)
            scripts.append(QVariantMap{{"id", QStringLiteral("%1-%2").arg(QLatin1String(g.id)).arg(i)},
                                       {"name", QStringLiteral("胶囊 %1").arg(i)}});
        out.append(QVariantMap{{"id", QString::fromLatin1(g.id)},
                               {"name", QString::fromLatin1(g.id)},
                               {"expanded", g.expanded},
                               {"scripts", scripts}});
    }
    return out;
}

class ShelfGridRowTest : public testing::InlineWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open(kWindow, QStringLiteral("qrc:/ShelfGridRowTest.qml")));
        host_ = window_->findChild<ShelfTileHost*>(QStringLiteral("host"));
        ASSERT_NE(host_, nullptr);
    }
    // The rows made, top to bottom.
    std::vector<ShelfGridRow*> rows() const { return listRows<ShelfGridRow>(); }
    void publish(const std::vector<Group>& spec) {
        host_->shelfRows()->setGroups(groups(spec));
        // The list lays out its new rows at its next polish.
        if (QQuickTest::qIsPolishScheduled(window_.get())) {
            ASSERT_TRUE(QQuickTest::qWaitForPolish(window_.get()));
        }
    }

    ShelfTileHost* host_ = nullptr;
};

// What a row shows: its kind, the tiles it holds and its height: the gap before it (2 before the
// list's first header, 21 before a later one, 8 before any other row), its content (a header 24,
// a hint its height and 8, tiles 92) and 10 after a group's last row.
struct RowWant {
    const char* kind;
    int tiles;
    qreal height;
};

void expectRows(const std::vector<ShelfGridRow*>& got, const std::vector<RowWant>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        ShelfGridRow* r = got[i];
        EXPECT_EQ(r->kind(), QString::fromLatin1(want[i].kind));
        EXPECT_DOUBLE_EQ(r->height(), want[i].height);
        EXPECT_DOUBLE_EQ(r->innerWidth(), 426 - 20);
        auto* tiles = qobject_cast<ShelfTileRow*>(r->tileRow());
        EXPECT_EQ(tiles != nullptr ? tiles->count() : 0, want[i].tiles);
        // The shelf's own tiles and headers.
        for (int t = 0; tiles != nullptr && t < tiles->count(); ++t)
            EXPECT_NE(qobject_cast<CapsuleTile*>(tiles->itemAt(t)), nullptr) << t;
        if (r->header() != nullptr) {
            EXPECT_NE(qobject_cast<ShelfGroupHeader*>(r->header()), nullptr);
        }
        if (tiles != nullptr && want[i].tiles > 0) {
            EXPECT_DOUBLE_EQ(tiles->x(), 10);
            EXPECT_DOUBLE_EQ(tiles->y(), r->lead());
            EXPECT_DOUBLE_EQ(tiles->width(), 406);
            EXPECT_DOUBLE_EQ(tiles->height(), 92);
        }
        // A row makes the part of its kind and keeps it, hidden while it is of another kind.
        for (const auto& [kind, part] : {std::pair{"header", r->header()}, std::pair{"hint", r->hint()}}) {
            if (r->kind() == QLatin1String(kind)) {
                ASSERT_NE(part, nullptr) << kind;
                EXPECT_TRUE(part->isVisible()) << kind;
            } else if (part != nullptr) {
                EXPECT_FALSE(part->isVisible()) << kind;
            }
        }
    }
}

TEST_F(ShelfGridRowTest, EachRowHasTheKindPartsAndHeightOfItsGroupsState) {
    const struct Case {
        const char* name;
        std::vector<Group> groups;
        std::vector<RowWant> rows;
    } cases[] = {
        {"an open group of five",
         {{"g1", 5, true}},
         {{"header", 0, 2 + 24}, {"tiles", 4, 8 + 92}, {"tiles", 1, 8 + 92 + 10}}},
        {"a closed group after it",
         {{"g1", 5, true}, {"g2", 2, false}},
         {{"header", 0, 2 + 24},
          {"tiles", 4, 8 + 92},
          {"tiles", 1, 8 + 92 + 10},
          {"header", 0, 21 + 24 + 10}}},
        {"an open empty group",
         {{"g1", 0, true}, {"g2", 3, true}},
         {{"header", 0, 2 + 24},
          {"hint", 0, 8 + 30 + 8 + 10},
          {"header", 0, 21 + 24},
          {"tiles", 3, 8 + 92 + 10}}},
        {"all closed",
         {{"g1", 5, false}, {"g2", 2, false}},
         {{"header", 0, 2 + 24 + 10}, {"header", 0, 21 + 24 + 10}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        publish(k.groups);
        expectRows(rows(), k.rows);
    }
}

TEST_F(ShelfGridRowTest, APublicationChangesRowsInPlace) {
    publish({{"g1", 6, true}, {"g2", 2, true}});
    const std::vector<ShelfGridRow*> before = rows();
    ASSERT_EQ(before.size(), 5u);
    QPointer<CapsuleTile> kept =
        qobject_cast<CapsuleTile*>(qobject_cast<ShelfTileRow*>(before[1]->tileRow())->itemAt(0));
    // Closing the first group turns its tile rows into the second group's header and tiles.
    publish({{"g1", 6, false}, {"g2", 2, true}});
    const std::vector<ShelfGridRow*> after = rows();
    expectRows(after, {{"header", 0, 2 + 24 + 10}, {"header", 0, 21 + 24}, {"tiles", 2, 8 + 92 + 10}});
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    // The row that held the first group's first tiles now holds none, and its first tile left.
    EXPECT_TRUE(kept == nullptr || kept->parentItem() == nullptr);
    // The third row's tiles are the second group's capsules.
    auto* tiles = qobject_cast<ShelfTileRow*>(after[2]->tileRow());
    EXPECT_EQ(qobject_cast<CapsuleTile*>(tiles->itemAt(0))->capsuleId(), "g2-0");
    EXPECT_EQ(qobject_cast<CapsuleTile*>(tiles->itemAt(1))->capsuleId(), "g2-1");
}

TEST_F(ShelfGridRowTest, AClickOnATileReachesThatTile) {
    publish({{"g1", 6, true}});
    // Rows: the header (0..26), tiles 26..126 (lead 8), tiles 126..236; places 97 wide, 6 apart,
    // from 10 px in.
    const struct Case {
        QPoint at;
        const char* clicked;
    } cases[] = {{{10 + 40, 26 + 8 + 40}, "g1-0"},
                 {{10 + 3 * 103 + 40, 26 + 8 + 40}, "g1-3"},
                 {{10 + 103 + 40, 126 + 8 + 40}, "g1-5"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.clicked);
        host_->setProperty("clicked", QVariantList());
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, k.at);
        EXPECT_EQ(host_->property("clicked").toStringList(), QStringList{QString::fromLatin1(k.clicked)});
    }
}

} // namespace
} // namespace tesk::desktop
