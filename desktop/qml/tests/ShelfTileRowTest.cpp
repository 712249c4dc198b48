// A row of the shelf's grid on a shelf root in a real window of the module: the shelf's tiles it
// makes for its capsules, where it places them, the objects it keeps when its capsules or its
// shelf change, and a click on a tile reaching the shelf as that tile's.

#include "qml/context/ShelfTileRow.h"
#include "InlineWindowTest.h"
#include "qml/context/CapsuleTile.h"
#include "qml/context/ShelfTileHost.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tesk::desktop {
namespace {

const char* const kWindow = R"(import QtQuick
import TeskDesktop
Window {
    width: 430; height: 120; color: "white"; visible: true
    ShelfTileHost {
        id: host
        objectName: "host"
        anchors.fill: parent
        property var clicked: []
        // What the shelf hears of its tiles' gestures.
        property var heard: []
        onTileClicked: (tile, x, y, button, modifiers) => {
            host.clicked.push(tile.capsuleId);
            host.heard.push("click " + tile.capsuleId + " " + button + " " + Math.round(x));
        }
        // As the shelf does, the drag is under way once it has started: the tile reports its moves.
        onTileDragStarted: (tile, rootX, rootY) => {
            host.heard.push("start " + tile.capsuleId + " " + Math.round(rootX) + " " + Math.round(rootY));
            host.dragActive = true;
        }
        onTileDragMoved: (rootX, rootY) => host.heard.push("move " + Math.round(rootX) + " " + Math.round(rootY))
        onTileDragFinished: host.heard.push("drop")
        onTileDragLost: host.heard.push("lost")
        ShelfTileRow {
            objectName: "row"
            x: 10; y: 8; width: 406; height: 92
            shelf: host
        }
    }
}
)";

ShelfTile capsule(const QString& id) {
    ShelfTile t;
    t.id = id;
    t.label = QStringLiteral("胶囊 ") + id;
    return t;
}
QList<ShelfTile> capsules(const QStringList& ids) {
    QList<ShelfTile> out;
    for (const QString& id : ids)
        out.append(capsule(id));
    return out;
}

class ShelfTileRowTest : public testing::InlineWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open(kWindow, QStringLiteral("qrc:/ShelfTileRowTest.qml")));
        row_ = window_->findChild<ShelfTileRow*>(QStringLiteral("row"));
        host_ = window_->findChild<ShelfTileHost*>(QStringLiteral("host"));
        ASSERT_NE(row_, nullptr);
        ASSERT_NE(host_, nullptr);
    }
    CapsuleTile* at(int i) const { return qobject_cast<CapsuleTile*>(row_->itemAt(i)); }

    ShelfTileRow* row_ = nullptr;
    ShelfTileHost* host_ = nullptr;
};

TEST_F(ShelfTileRowTest, EachCapsuleHasATileInItsPlaceAndKeptTilesTakeTheirNewCapsule) {
    // Four places across 406 px with 6 px between them: 97 px each.
    const struct Case {
        const char* name;
        QStringList ids;
        QStringList shown; // the capsules of the tiles, left to right
        int kept;          // the first tiles that are the objects of the step before
    } cases[] = {
        {"three", {"a", "b", "c"}, {"a", "b", "c"}, 0},
        {"a fourth at the end", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}, 3},
        {"more than a row holds", {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d"}, 4},
        {"one gone from the front", {"b", "c", "d"}, {"b", "c", "d"}, 3},
        {"none", {}, {}, 0},
        {"one again", {"x"}, {"x"}, 0},
    };
    QList<QPointer<CapsuleTile>> before;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        row_->setTiles(capsules(k.ids));
        ASSERT_EQ(row_->count(), k.shown.size());
        QList<QPointer<CapsuleTile>> now;
        for (int i = 0; i < k.shown.size(); ++i) {
            CapsuleTile* t = at(i);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->capsuleId(), k.shown[i]);
            EXPECT_EQ(t->parentItem(), row_);
            EXPECT_DOUBLE_EQ(t->x(), i * (97 + 6));
            EXPECT_DOUBLE_EQ(t->y(), 0);
            EXPECT_DOUBLE_EQ(t->width(), 97);
            EXPECT_DOUBLE_EQ(t->height(), 92);
            // Each tile is on the shelf's registry, as the drag finds its targets there.
            EXPECT_TRUE(host_->registeredTiles().contains(t));
            if (i < k.kept) {
                EXPECT_EQ(t, before.value(i).data());
            }
            now.append(t);
        }
        // Tiles no longer needed leave the scene at once.
        for (int i = static_cast<int>(k.shown.size()); i < before.size(); ++i)
            if (before[i] != nullptr) {
                EXPECT_EQ(before[i]->parentItem(), nullptr);
            }
        before = now;
    }
}

TEST_F(ShelfTileRowTest, TilesFollowTheRowsWidthAndTheGap) {
    row_->setTiles(capsules({"a", "b", "c", "d"}));
    const struct Case {
        qreal width, spacing, tileWidth;
    } cases[] = {{406, 6, 97}, {350, 6, 83}, {350, 10, 80}, {200, 0, 50}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        row_->setWidth(k.width);
        row_->setSpacing(k.spacing);
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(at(i)->x(), i * (k.tileWidth + k.spacing));
            EXPECT_DOUBLE_EQ(at(i)->width(), k.tileWidth);
        }
    }
}

TEST_F(ShelfTileRowTest, AClickLandsOnTheTileUnderThePointer) {
    row_->setTiles(capsules({"a", "b", "c"}));
    const struct Case {
        int x;
        const char* clicked; // "" for none
    } cases[] = {{10 + 40, "a"}, {10 + 103 + 40, "b"}, {10 + 206 + 40, "c"}, {10 + 309 + 40, ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        host_->setProperty("clicked", QVariantList());
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(k.x, 8 + 30));
        const QStringList got = host_->property("clicked").toStringList();
        if (*k.clicked == 0)
            EXPECT_TRUE(got.isEmpty());
        else
            EXPECT_EQ(got, QStringList{QString::fromLatin1(k.clicked)});
    }
}

// The shelf hears each tile's gestures once, at the pointer's place in the tile (a click) or in
// the shelf (a drag), and a drag whose tile is destroyed is lost.
TEST_F(ShelfTileRowTest, TheShelfHearsEachTilesGestures) {
    row_->setTiles(capsules({"a", "b", "c"}));
    // Tile b spans 113..210 across and 8..100 down the shelf.
    const struct Case {
        const char* name;
        bool sortMode;
        std::function<void(QQuickWindow*)> act;
        QStringList heard;
    } cases[] = {
        {"a click",
         false,
         [](QQuickWindow* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(113 + 30, 40)); },
         {"click b 1 30"}},
        {"a right click",
         false,
         [](QQuickWindow* w) { QTest::mouseClick(w, Qt::RightButton, {}, QPoint(10 + 50, 40)); },
         {"click a 2 50"}},
        {"a drag in sort mode",
         true,
         [](QQuickWindow* w) {
             QTest::mousePress(w, Qt::LeftButton, {}, QPoint(113 + 30, 40));
             QTest::mouseMove(w, QPoint(113 + 45, 40));
             QTest::mouseMove(w, QPoint(113 + 60, 50));
             QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(113 + 60, 50));
         },
         {"start b 158 40", "move 173 50", "drop"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        host_->cancelDrag();
        host_->setSortMode(k.sortMode);
        host_->setProperty("heard", QVariantList());
        k.act(window_.get());
        EXPECT_EQ(host_->property("heard").toStringList(), k.heard);
    }

    // The row lets the dragged tile go (its capsule gone) while the button is held.
    host_->cancelDrag();
    host_->setProperty("heard", QVariantList());
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, QPoint(216 + 30, 40));
    QTest::mouseMove(window_.get(), QPoint(216 + 45, 40));
    row_->setTiles(capsules({"a", "b"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host_->property("heard").toStringList(), (QStringList{"start c 261 40", "lost"}));
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, QPoint(216 + 45, 40));
}

// The tiles are made for the row's shelf: without one the row makes none, and tiles made for a
// shelf the row no longer has leave the scene and its registry.
TEST_F(ShelfTileRowTest, TheTilesAreMadeForTheRowsShelfAlone) {
    row_->setTiles(capsules({"a", "b"}));
    QPointer<CapsuleTile> first = at(0);
    ASSERT_NE(first, nullptr);
    row_->setShelf(nullptr);
    EXPECT_EQ(row_->count(), 0);
    EXPECT_EQ(row_->itemAt(0), nullptr);
    EXPECT_TRUE(first == nullptr || first->parentItem() == nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(host_->registeredTiles(), QList<QObject*>{});

    row_->setShelf(host_);
    ASSERT_EQ(row_->count(), 2);
    EXPECT_EQ(at(1)->capsuleId(), QStringLiteral("b"));
    EXPECT_EQ(at(1)->shelfRoot(), host_);
    EXPECT_EQ(host_->registeredTiles(), (QList<QObject*>{at(0), at(1)}));
}

} // namespace
} // namespace tesk::desktop
