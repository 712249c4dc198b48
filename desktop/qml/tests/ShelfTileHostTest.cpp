// The state the shelf tab's parts share, held by its root: the registry of live tiles the drag
// searches, the dragged capsule's id the tiles compare theirs with, and the drag itself over
// real tiles in a real window: its start, the tile under the pointer, its drop or loss, and the
// scrolling near the edges of a scroll view.

#include "qml/context/ShelfTileHost.h"
#include "InlineWindowTest.h"
#include "qml/context/CapsuleTile.h"
#include "qml/context/IconTable.h"
#include "qml/context/ShelfGridRow.h"
#include "qml/context/ShelfTileRow.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::desktop {
namespace {

// With no table of the view's, the shelf's icons, its tiles' badges and its group headers' icons
// are the built-in ones, so the tab needs no script; a table the view gives replaces them whole
// (a name it lacks has no icon), and taking it back brings the built-in ones back.
TEST(ShelfTileHostTest, TheIconsAreTheBuiltInOnesUnlessTheViewGivesATable) {
    // Declared before the host so that it is destroyed after it: the host keeps values made by
    // this engine.
    QJSEngine engine;
    ShelfTileHost host;
    // Run before a table is given and again after it is taken back. The unknown and the empty name
    // are compared too, so the host must answer them just as the built-in lookup does. The badge
    // icons are also checked for being non-empty, since two empty paths would compare equal.
    const auto builtIn = [&] {
        for (const char* name : {"search", "sort", "bolt", "keyboard", "chevronDown", "nosuch", ""}) {
            SCOPED_TRACE(name);
            const QString n = QString::fromLatin1(name);
            EXPECT_EQ(host.iconPathOf(n), icons::builtInPath(n));
        }
        EXPECT_FALSE(host.sourceBadgeIcon().isEmpty());
        EXPECT_EQ(host.sourceBadgeIcon(), icons::builtInPath(u"bolt"));
        EXPECT_FALSE(host.shortcutBadgeIcon().isEmpty());
        EXPECT_EQ(host.shortcutBadgeIcon(), icons::builtInPath(u"keyboard"));
    };
    builtIn();
    // This table lacks "sort" and "keyboard", so the list's sort icon and the shortcut badge must
    // come out empty below: there is no falling back to the built-in icon name by name.
    host.setIconPaths(engine.evaluate(QStringLiteral("({ bolt: 'M1 1 H2', search: 'M3 3 H4' })")));
    EXPECT_EQ(host.iconPathOf(QStringLiteral("bolt")), QStringLiteral("M1 1 H2"));
    EXPECT_EQ(host.iconPathOf(QStringLiteral("search")), QStringLiteral("M3 3 H4"));
    EXPECT_EQ(host.iconPathOf(QStringLiteral("sort")), QString());
    EXPECT_EQ(host.sourceBadgeIcon(), QStringLiteral("M1 1 H2"));
    EXPECT_EQ(host.shortcutBadgeIcon(), QString());
    // A default QJSValue is undefined, which counts as no table, unlike a table with no entries.
    host.setIconPaths(QJSValue());
    builtIn();

    // The kit is built without a host, so its icons cannot come from a view's table.
    const ShelfGridKit kit;
    const struct {
        QString icon;
        QStringView name;
    } kitIcons[] = {{kit.expandedIcon(), u"chevronDown"},
                    {kit.collapsedIcon(), u"chevronRight"},
                    {kit.menuIcon(), u"more"}};
    for (const auto& k : kitIcons) {
        SCOPED_TRACE(k.name.toString().toStdString());
        EXPECT_FALSE(k.icon.isEmpty());
        EXPECT_EQ(k.icon, icons::builtInPath(k.name));
    }
}

TEST(ShelfTileHostTest, TheRegistryHoldsEachLiveTileOnceInItsOrder) {
    ShelfTileHost host;
    QObject a, b;
    auto gone = std::make_unique<QObject>();
    // The second registration of a keeps its first place and the null is ignored, so five calls
    // leave three tiles. The order is part of the contract: where the areas of two tiles overlap,
    // the hit test takes the one registered first.
    host.registerTile(&a);
    host.registerTile(gone.get());
    host.registerTile(&b);
    host.registerTile(&a);
    host.registerTile(nullptr);
    EXPECT_EQ(host.registeredTiles(), (QList<QObject*>{&a, gone.get(), &b}));
    // A tile destroyed without leaving is no longer among them, and drops out for good with the
    // next tile that leaves.
    gone.reset();
    // The registry owns no tile and must never hand out a destroyed one, even before anything has
    // left it.
    EXPECT_EQ(host.registeredTiles(), (QList<QObject*>{&a, &b}));
    host.unregisterTile(&a);
    EXPECT_EQ(host.registeredTiles(), QList<QObject*>{&b});
    // A tile that left and comes back goes to the end, as a new one would; its old place is not
    // remembered.
    host.registerTile(&a);
    EXPECT_EQ(host.registeredTiles(), (QList<QObject*>{&b, &a}));
}

TEST(ShelfTileHostTest, TheDraggedCapsulesIdIsItsRecordsIdAsText) {
    QJSEngine engine;
    const struct Case {
        const char* record;
        const char* id;
    } cases[] = {
        {"null", ""},
        {"undefined", ""},
        {"({id: 'cap-1'})", "cap-1"},
        {"({id: 42})", "42"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        // A fresh host for each record, so an empty id cannot be confused with one left or cleared
        // from the case before.
        ShelfTileHost host;
        host.setDragCapsule(engine.evaluate(QString::fromLatin1(k.record)));
        EXPECT_EQ(host.dragCapsuleId(), QString::fromLatin1(k.id));
    }
}

TEST(ShelfTileHostTest, ARecordSetAgainIsNoChangeButAnotherOneIs) {
    QJSEngine engine;
    ShelfTileHost host;
    // Records are compared by object identity and not by their fields. Setting the same object
    // twice signals once; a reloaded record with the same id signals again, since its other fields
    // may differ.
    QSignalSpy changed(&host, &ShelfTileHost::dragCapsuleChanged);
    const QJSValue record = engine.evaluate(QStringLiteral("({id: 'cap-1'})"));
    host.setDragCapsule(record);
    host.setDragCapsule(record);
    EXPECT_EQ(changed.size(), 1);
    // The same fields in another object are another record.
    host.setDragCapsule(engine.evaluate(QStringLiteral("({id: 'cap-1'})")));
    EXPECT_EQ(changed.size(), 2);
}

TEST(ShelfTileHostTest, CancellingADragClearsItsSourceTargetAndOrphanMark) {
    QJSEngine engine;
    ShelfTileHost host;
    // Each drag field gets a value unlike its resting one, so a field the cancel forgets shows up
    // below. At rest the ids are empty, the indexes -1 and the record null rather than undefined.
    host.setSortMode(true);
    host.setDragActive(true);
    host.setDragOrphaned(true);
    host.setDragCapsule(engine.evaluate(QStringLiteral("({id: 'cap-1'})")));
    host.setDragSourceGroupId(QStringLiteral("g-1"));
    host.setDragSourceIndex(2);
    host.setHoverTargetGroupId(QStringLiteral("g-2"));
    host.setHoverTargetIndex(5);
    host.cancelDrag();
    EXPECT_FALSE(host.dragActive());
    EXPECT_FALSE(host.dragOrphaned());
    EXPECT_TRUE(host.dragCapsule().isNull());
    EXPECT_EQ(host.dragCapsuleId(), QString());
    EXPECT_EQ(host.dragSourceGroupId(), QString());
    EXPECT_EQ(host.dragSourceIndex(), -1);
    EXPECT_EQ(host.hoverTargetGroupId(), QString());
    EXPECT_EQ(host.hoverTargetIndex(), -1);
    EXPECT_TRUE(host.sortMode()) << "the drag ends, sort mode goes on";
}

TEST(ShelfTileHostTest, AValueAsTextIsEmptyForNullAndUndefined) {
    QJSEngine engine;
    ShelfTileHost host;
    // Only null and undefined turn into empty text. 0 and false are falsy in script as well but
    // keep their text, so a plain truth test in textOf would break these cases. The strings go
    // through UTF-8 because one of them is not ASCII.
    const struct Case {
        const char* value;
        const char* text;
    } cases[] = {
        {"null", ""}, {"undefined", ""}, {"0", "0"}, {"''", ""}, {"'胶囊'", "胶囊"}, {"false", "false"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(host.textOf(engine.evaluate(QString::fromUtf8(k.value))), QString::fromUtf8(k.text))
            << k.value;
}

// Three rows of real tiles on a shelf root: one shown, one in a hidden part, and one standing
// for the paged layout, whose page list's current page limits the targets.
const char* const kDragWindow = R"(import QtQuick
import TeskDesktop
Window {
    width: 440; height: 330; color: "white"; visible: true
    ShelfTileHost {
        id: host
        objectName: "host"
        anchors.fill: parent
        pagedView: paged
        ShelfTileRow {
            objectName: "shown"
            x: 10; y: 10; width: 406; height: 92
            shelf: host
        }
        Item {
            objectName: "hiddenPart"
            visible: false
            y: 110; width: parent.width; height: 92
            ShelfTileRow {
                objectName: "hidden"
                x: 10; width: 406; height: 92
                shelf: host
            }
        }
        Item {
            id: paged
            objectName: "paged"
            property alias pagedList: pageList
            y: 210; width: parent.width; height: 92
            ListView {
                id: pageList
                width: 10; height: 10
                model: 3
                currentIndex: 1
                delegate: Item {}
            }
            ShelfTileRow {
                objectName: "pagedRow"
                x: 10; width: 406; height: 92
                shelf: host
            }
        }
    }
}
)";

// The label repeats the id, and fields not set here keep their defaults. Group and index are what
// the host reports as the drop target, so they have to match the "group/index" texts the tests
// expect.
ShelfTile tileOf(const QString& id, const QString& group, int index) {
    ShelfTile t;
    t.id = id;
    t.label = id;
    t.groupId = group;
    t.orderIndex = index;
    return t;
}

// A place of the rows below, in the root: each row's tiles are (406 - 3 x 6) / 4 = 97 wide,
// 6 apart, from x 10; the rows are 92 high from y 10, 110 and 210.
constexpr qreal kLeft = 10;
// Place n starts at 10 + 103n, and adding 48 lands near its tile's middle: the third tile covers
// 216 to 313 and is aimed at with 264.
constexpr qreal kPlace = 97 + 6;

// Opens the three rows afresh for each test and fills them with seven tiles in all. Groups g1, g2
// and g3 stand for the shown, the hidden and the paged row, so a target's group tells which row
// was hit.
class ShelfTileHostDragTest : public testing::InlineWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open(kDragWindow, QStringLiteral("qrc:/ShelfTileHostDragTest.qml")));
        host_ = window_->findChild<ShelfTileHost*>(QStringLiteral("host"));
        ASSERT_NE(host_, nullptr);
        const auto row = [&](const char* name) {
            return window_->findChild<ShelfTileRow*>(QLatin1String(name));
        };
        // The shown row's last tile has no capsule id.
        row("shown")->setTiles(
            {tileOf("a0", "g1", 0), tileOf("a1", "g1", 1), tileOf("a2", "g1", 2), tileOf("", "g1", 3)});
        row("hidden")->setTiles({tileOf("b0", "g2", 0)});
        // The paged layout's first tile is on the list's current page, its second on another.
        ShelfTileRow* paged = row("pagedRow");
        // The page index is 1 - i: p0 is on page 1, the list's current one at the start, and p1 on
        // page 0. Were the pages the same as the tiles' order, a mix-up of the two indexes could
        // pass unnoticed.
        paged->setTiles({tileOf("p0", "g3", 0), tileOf("p1", "g3", 1)});
        for (int i = 0; i < 2; ++i) {
            auto* t = qobject_cast<CapsuleTile*>(paged->itemAt(i));
            ASSERT_NE(t, nullptr);
            t->setLayoutMode(QStringLiteral("paged"));
            t->setPageIndex(1 - i);
        }
        // 4 + 1 + 2: the tile without an id and those in the hidden part are registered too.
        // Leaving them out is the hit test's work, not the registry's.
        ASSERT_EQ(host_->registeredTiles().size(), 7);
    }
    // Object literals are passed in round brackets, as otherwise the engine would read the braces
    // as a block and not as an object.
    QJSValue record(const char* script) const { return engine_->evaluate(QString::fromLatin1(script)); }
    // The drop target named as "group/index", "" for none.
    QString target() const {
        // A negative index is what marks the lack of a target; the group is not looked at then.
        return host_->hoverTargetIndex() < 0
                   ? QString()
                   : host_->hoverTargetGroupId() + u'/' + QString::number(host_->hoverTargetIndex());
    }
    void showHiddenPart() { window_->findChild<QQuickItem*>(QStringLiteral("hiddenPart"))->setVisible(true); }

    ShelfTileHost* host_ = nullptr;
};

TEST_F(ShelfTileHostDragTest, TheTargetIsTheShownTileOfTheLayoutUnderThePointerGrownByFourPixels) {
    // The first tile covers x 10 to 107 and y 10 to 102, so grown it reaches from 6 to 111 and
    // from 6 to 106, edges included: 6 hits and 5 misses. The gap's 110 is also inside the second
    // tile's grown area, which starts at 109. No drag is begun here, so the target is found
    // without one.
    const struct Case {
        const char* name;
        qreal x, y;
        const char* target;
    } vertical[] = {
        {"a tile's middle", kLeft + 48, 56, "g1/0"},
        {"the next tile's middle", kLeft + kPlace + 48, 56, "g1/1"},
        {"four pixels left of the first", kLeft - 4, 56, "g1/0"},
        {"five pixels left of it", kLeft - 5, 56, ""},
        {"four pixels above", kLeft + 48, 10 - 4, "g1/0"},
        {"five pixels above", kLeft + 48, 10 - 5, ""},
        {"four pixels below", kLeft + 48, 102 + 4, "g1/0"},
        {"five pixels below", kLeft + 48, 102 + 5, ""},
        // The grown areas of neighbours meet in the gap: the first registered takes it.
        {"the gap between two tiles", kLeft + 97 + 3, 56, "g1/0"},
        {"a tile without a capsule", kLeft + 3 * kPlace + 48, 56, ""},
        {"a tile in a hidden part", kLeft + 48, 156, ""},
        {"a tile of the paged layout", kLeft + 48, 256, ""},
    };
    for (const Case& k : vertical) {
        SCOPED_TRACE(k.name);
        host_->updateDragHitTest(k.x, k.y);
        EXPECT_EQ(target(), QString::fromLatin1(k.target));
        // The pointer's place is stored whether or not a tile was hit, so the overlay keeps
        // following it over empty ground.
        EXPECT_EQ(host_->dragOverlayX(), k.x);
        EXPECT_EQ(host_->dragOverlayY(), k.y);
    }

    // Visibility is looked up at each hit test, through the tile's parents: the row's own flag did
    // not change and its tile was not registered again.
    showHiddenPart();
    host_->updateDragHitTest(kLeft + 48, 156);
    EXPECT_EQ(target(), QStringLiteral("g2/0")) << "a part shown again";

    // The mode decides which layout's tiles count. The vertical row stays visible in this window,
    // yet it stops being a target.
    host_->setPagedMode(true);
    const Case paged[] = {
        {"a tile of the current page", kLeft + 48, 256, "g3/0"},
        {"a tile of another page", kLeft + kPlace + 48, 256, ""},
        {"a tile of the vertical layout", kLeft + 48, 56, ""},
    };
    for (const Case& k : paged) {
        SCOPED_TRACE(k.name);
        host_->updateDragHitTest(k.x, k.y);
        EXPECT_EQ(target(), QString::fromLatin1(k.target));
    }
    // The host reads the current page through pagedView's pagedList at the time of the hit test.
    // With page 0 turned to, p1 becomes a target though nothing was told to the tiles.
    window_->findChild<QObject*>(QStringLiteral("paged"))
        ->property("pagedList")
        .value<QObject*>()
        ->setProperty("currentIndex", 0);
    host_->updateDragHitTest(kLeft + kPlace + 48, 256);
    EXPECT_EQ(target(), QStringLiteral("g3/1")) << "another page turned to";
}

TEST_F(ShelfTileHostDragTest, ADragBeginsWithARecordThatHasAnIdFromItsPlace) {
    // A record needs an id that is neither missing nor null. The rest is lenient: a missing group
    // becomes empty, an index in text is read as a number, and a missing or unreadable index
    // becomes 0, not the -1 that stands for no drag.
    const struct Case {
        const char* record;
        bool begins;
        const char* sourceGroup;
        int sourceIndex;
    } cases[] = {
        {"null", false, "", -1},
        {"undefined", false, "", -1},
        {"'a1'", false, "", -1},
        {"({groupId: 'g1', orderIndex: 1})", false, "", -1},
        {"({id: null, groupId: 'g1'})", false, "", -1},
        {"({id: 'a1', groupId: 'g1', orderIndex: 1})", true, "g1", 1},
        {"({id: 'a1', orderIndex: '2'})", true, "", 2},
        {"({id: 'a1', groupId: 'g1', orderIndex: 'next'})", true, "g1", 0},
        {"({id: 'a1', groupId: 'g1'})", true, "g1", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        // Ends the drag of the previous case. The overlay is put to 0 as well, so that a refused
        // record can be seen to leave it alone.
        host_->cancelDrag();
        host_->setDragOverlayX(0);
        // The pointer is over the third tile while no accepted record names both g1 and 2, so the
        // source is seen to come from the record and the target from the pointer.
        host_->beginTileDrag(record(k.record), kLeft + 2 * kPlace + 48, 56);
        EXPECT_EQ(host_->dragActive(), k.begins);
        EXPECT_EQ(host_->dragCapsuleId(), k.begins ? QStringLiteral("a1") : QString());
        EXPECT_EQ(host_->dragSourceGroupId(), QString::fromLatin1(k.sourceGroup));
        EXPECT_EQ(host_->dragSourceIndex(), k.sourceIndex);
        // A drag begun looks for its target at once.
        EXPECT_EQ(target(), k.begins ? QStringLiteral("g1/2") : QString());
        EXPECT_EQ(host_->dragOverlayX(), k.begins ? kLeft + 2 * kPlace + 48 : 0);
    }
}

TEST_F(ShelfTileHostDragTest, ADropOntoAnotherPlaceIsAnnouncedAndEveryDropEndsTheDrag) {
    showHiddenPart();
    // The text expected is the dropped capsule's id, the target's group and the target's index, in
    // the order of the signal's arguments; empty means no signal. Its own place is g1/1, equal to
    // the source in both group and index, so nothing is announced.
    const struct Case {
        const char* name;
        qreal x, y;
        const char* dropped;
    } cases[] = {
        {"its own place", kLeft + kPlace + 48, 56, ""},
        {"the next place of its group", kLeft + 2 * kPlace + 48, 56, "a1 g1 2"},
        {"the first place of its group", kLeft + 48, 56, "a1 g1 0"},
        {"a place of another group", kLeft + 48, 156, "a1 g2 0"},
        {"no place", 430, 320, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QSignalSpy dropped(host_, &ShelfTileHost::tileDropped);
        // The drag starts over its own tile, which is the target at first; the hit test after it
        // has to replace that target, or clear it for the point beyond the rows.
        host_->beginTileDrag(record("({id: 'a1', groupId: 'g1', orderIndex: 1})"), kLeft + kPlace + 48, 56);
        host_->updateDragHitTest(k.x, k.y);
        host_->finishTileDrag();
        // Stays empty without a signal, as reading the first entry of an empty spy would be out of
        // bounds.
        QString heard;
        if (!dropped.isEmpty())
            heard =
                dropped[0][0].toString() + u' ' + dropped[0][1].toString() + u' ' + dropped[0][2].toString();
        // Looks at the first character of the expected text: one signal if there is any text, none
        // if it is empty.
        EXPECT_EQ(dropped.size(), *k.dropped != 0 ? 1 : 0);
        EXPECT_EQ(heard, QString::fromLatin1(k.dropped));
        EXPECT_FALSE(host_->dragActive());
        EXPECT_TRUE(host_->dragCapsule().isNull());
        EXPECT_EQ(target(), QString());
        EXPECT_EQ(host_->dragSourceIndex(), -1);
    }
    // Without a drag under way a drop moves nothing.
    QSignalSpy dropped(host_, &ShelfTileHost::tileDropped);
    // This gives a target without a drag, so the drop is held back by the missing drag and not by
    // a missing target.
    host_->updateDragHitTest(kLeft + 48, 56);
    host_->finishTileDrag();
    EXPECT_TRUE(dropped.isEmpty());
}

TEST_F(ShelfTileHostDragTest, ALostGestureWithTheButtonHeldOrphansTheDragUntilItsButtonComesUp) {
    // Only a running drag whose button is still down is orphaned. With the button up there is no
    // release left to wait for, so the drag is cancelled, even though it has the target g1/0.
    const struct Case {
        const char* name;
        bool dragging;
        bool buttonHeld;
        bool orphaned;
    } cases[] = {
        {"a drag, the button held", true, true, true},
        {"a drag, the button up", true, false, false},
        {"no drag, the button held", false, true, false},
        {"no drag, the button up", false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The first case leaves an orphaned drag running, which would otherwise carry over into
        // those without one.
        host_->cancelDrag();
        if (k.dragging)
            host_->beginTileDrag(record("({id: 'a1', groupId: 'g1', orderIndex: 1})"), kLeft + 48, 56);
        host_->tileGestureLost(k.buttonHeld);
        EXPECT_EQ(host_->dragOrphaned(), k.orphaned);
        // An orphaned drag goes on with its target; any other ends without a move.
        EXPECT_EQ(host_->dragActive(), k.orphaned);
        EXPECT_EQ(target(), k.orphaned ? QStringLiteral("g1/0") : QString());
    }

    // The orphaned drag's button comes up: its drop.
    host_->beginTileDrag(record("({id: 'a1', groupId: 'g1', orderIndex: 1})"), kLeft + 48, 56);
    // The capsule comes from index 1 but the pointer is at index 0, so the later release has a
    // real move to announce.
    host_->tileGestureLost(true);
    QSignalSpy dropped(host_, &ShelfTileHost::tileDropped);
    host_->finishOrphanedDrag();
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0][2].toInt(), 0);
    EXPECT_FALSE(host_->dragActive());
    EXPECT_FALSE(host_->dragOrphaned());
    // A drag whose tile still holds it is not ended by an orphan's button.
    host_->beginTileDrag(record("({id: 'a1', groupId: 'g1', orderIndex: 1})"), kLeft + 48, 56);
    // finishOrphanedDrag acts only on a drag marked as orphaned. Otherwise a release seen
    // elsewhere would drop the capsule while its tile still handles the gesture.
    host_->finishOrphanedDrag();
    EXPECT_TRUE(host_->dragActive());
    EXPECT_EQ(dropped.size(), 1);
}

// A scroll view 200 high from y 20 over a list of 40 rows 20 high, with margins of its own
// inside the scrollable range: the top is at -8, the end at 800 + 8 + 36 - 200 - 8 = 636.
const char* const kScrollWindow = R"(import QtQuick
import QtQuick.Templates as T
import TeskDesktop
Window {
    width: 300; height: 300; color: "white"; visible: true
    ShelfTileHost {
        id: host
        objectName: "host"
        anchors.fill: parent
        T.ScrollView {
            objectName: "scroll"
            y: 20; width: 200; height: 200
            ListView {
                objectName: "list"
                model: 40
                topMargin: 8
                bottomMargin: 36
                delegate: Item { width: 200; height: 20 }
            }
        }
    }
}
)";

class ShelfTileHostScrollTest : public testing::InlineWindowTest {};

// One call is one step, a quarter of the pointer's depth in a zone 36 high at either end, rounded
// and at least 3. At 190 of 200 the depth is 26, and 6.5 gives 7. Beyond the view the depth goes
// on growing: at 230 it is 66, and 16.5 gives 17.
TEST_F(ShelfTileHostScrollTest, ADragNearAScrollViewsEdgeScrollsItByThePointersDepth) {
    ASSERT_NO_FATAL_FAILURE(open(kScrollWindow, QStringLiteral("qrc:/ShelfTileHostScrollTest.qml")));
    auto* host = window_->findChild<ShelfTileHost*>(QStringLiteral("host"));
    auto* scroll = window_->findChild<QQuickItem*>(QStringLiteral("scroll"));
    auto* list = window_->findChild<QQuickItem*>(QStringLiteral("list"));
    ASSERT_NE(host, nullptr);
    ASSERT_NE(scroll, nullptr);
    // The view has taken the ListView as its content item, which makes it the item whose contentY
    // a step on the view changes.
    ASSERT_EQ(scroll->property("contentItem").value<QQuickItem*>(), list);
    // The content height leaves the margins out, and the limits of -8 and 636 follow from it.
    ASSERT_EQ(list->property("contentHeight").toReal(), 800);
    const struct Case {
        const char* name;
        qreal contentY;
        qreal pointerY; // in the scroll view
        qreal after;
    } cases[] = {
        {"the middle", 100, 100, 100},
        {"26 into the bottom zone: round(6.5)", 100, 190, 107},
        {"6 into it: at least 3", 100, 170, 103},
        {"past the view's bottom", 100, 230, 117},
        {"26 into the top zone", 100, 10, 93},
        {"at the zone's deepest", 100, 0, 91},
        {"above the view", 100, -20, 86},
        {"near the end", 634, 190, 636},
        {"at the end", 636, 199, 636},
        {"near the top", -5, 10, -8},
        {"at the top", -8, 0, -8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case sets its own start, so the steps do not add up. From 634 a step of 7 would
        // reach 641 and is held at 636; from -5 it would reach -12 and is held at -8.
        list->setProperty("contentY", k.contentY);
        host->setDragOverlayX(100);
        // The overlay's place is in the host's coordinates, and the view starts 20 below the
        // host's top.
        host->setDragOverlayY(20 + k.pointerY);
        host->autoScrollStep(scroll);
        EXPECT_EQ(list->property("contentY").toReal(), k.after);
    }
    // A list that fits its view never scrolls; nor does anything without a scroll view.
    list->setProperty("model", 5);
    list->setProperty("contentY", -8);
    host->setDragOverlayY(20 + 190);
    host->autoScrollStep(scroll);
    EXPECT_EQ(list->property("contentY").toReal(), -8);
    host->autoScrollStep(nullptr);
}

// A popup 120 wide and 108 high (its content's 100 and its padding) on a window 300 square.
const char* const kPopupWindow = R"(import QtQuick
import QtQuick.Templates as T
import TeskDesktop
Window {
    width: 300; height: 300; color: "white"; visible: true
    ShelfTileHost {
        objectName: "host"
        anchors.fill: parent
        Item {
            objectName: "source"
            x: 20; y: 30; width: 40; height: 20
        }
        T.Popup {
            objectName: "menu"
            implicitWidth: 120
            implicitHeight: 80
            padding: 4
            contentItem: Item { implicitHeight: 100 }
        }
    }
}
)";

class ShelfTileHostPopupTest : public testing::InlineWindowTest {};

TEST_F(ShelfTileHostPopupTest, AContextMenuOpensAtItsAnchorKeptTenPixelsInsideTheWindow) {
    ASSERT_NO_FATAL_FAILURE(open(kPopupWindow, QStringLiteral("qrc:/ShelfTileHostPopupTest.qml")));
    auto* host = window_->findChild<ShelfTileHost*>(QStringLiteral("host"));
    auto* menu = window_->findChild<QObject*>(QStringLiteral("menu"));
    ASSERT_NE(host, nullptr);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(host->overlay(), nullptr);
    // The menu is kept inside the overlay, so its limits here are 10 and 290.
    ASSERT_EQ(host->overlay()->width(), 300);
    // As the shelf's menus do, placed again once open.
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
    // The menu is 120 wide, so at 250 it would end at 370 and opens leftwards at 130. Its height
    // counts as the content's 100 plus twice the padding of 4, not the implicit 80: at 250 it is
    // flipped to 250 - 108 - 30 = 112. At 200 with a flip of 100 that gives -8, which is raised to
    // 10.
    const struct Case {
        const char* name;
        qreal anchorX, anchorY;
        bool alignRight;
        qreal flipHeight;
        qreal x, y;
    } cases[] = {
        {"rightwards and downwards", 50, 50, false, 0, 50, 50},
        {"leftwards of a right-aligned anchor", 200, 50, true, 0, 80, 50},
        {"leftwards where it would leave on the right", 250, 50, false, 0, 130, 50},
        {"no nearer the left edge than ten", 60, 50, true, 0, 10, 50},
        {"above, less the flip, where it would leave at the bottom", 50, 250, false, 30, 50, 112},
        {"no nearer the top than ten", 50, 200, false, 100, 50, 10},
        {"on whole pixels, halves upwards", 50.5, 50.4, false, 0, 51, 50},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        host->clampContextPopup(QVariant::fromValue(menu), k.anchorX, k.anchorY, k.alignRight, k.flipHeight);
        EXPECT_EQ(menu->property("x").toReal(), k.x);
        EXPECT_EQ(menu->property("y").toReal(), k.y);
    }

    // Opened from a point of an item: anchored there in the window, and open.
    QMetaObject::invokeMethod(menu, "close");
    // Waits until the menu is gone, so that its being open later is the doing of openContextPopup.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
    QObject* source = window_->findChild<QObject*>(QStringLiteral("source"));
    // The source is at 20, 30, so its point 5, 6 is 25, 36 in the window. From there the menu ends
    // at 145 and 144, well inside, and stays at its anchor.
    host->openContextPopup(QVariant::fromValue(menu), QVariant::fromValue(source), 5, 6, false, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
    // The popup declares neither of these properties; they are read as what the host has stored on
    // it.
    EXPECT_EQ(menu->property("anchorOverlayX").toReal(), 25);
    EXPECT_EQ(menu->property("anchorOverlayY").toReal(), 36);
    EXPECT_EQ(menu->property("x").toReal(), 25);
    EXPECT_EQ(menu->property("y").toReal(), 36);
}

} // namespace
} // namespace tesk::desktop
