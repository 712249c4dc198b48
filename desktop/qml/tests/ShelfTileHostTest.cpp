// The state the shelf tab's parts share, held by its root: the registry of live tiles the drag
// searches, the dragged capsule's id the tiles compare theirs with, and the end of a drag.

#include "qml/context/ShelfTileHost.h"

#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::desktop {
namespace {

TEST(ShelfTileHostTest, TheRegistryHoldsEachLiveTileOnceInItsOrder) {
    ShelfTileHost host;
    QObject a, b;
    auto gone = std::make_unique<QObject>();
    host.registerTile(&a);
    host.registerTile(gone.get());
    host.registerTile(&b);
    host.registerTile(&a);
    host.registerTile(nullptr);
    EXPECT_EQ(host.registeredTiles(), (QList<QObject*>{&a, gone.get(), &b}));
    // A tile destroyed without leaving is no longer among them, and drops out for good with the
    // next tile that leaves.
    gone.reset();
    EXPECT_EQ(host.registeredTiles(), (QList<QObject*>{&a, &b}));
    host.unregisterTile(&a);
    EXPECT_EQ(host.registeredTiles(), QList<QObject*>{&b});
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
        ShelfTileHost host;
        host.setDragCapsule(engine.evaluate(QString::fromLatin1(k.record)));
        EXPECT_EQ(host.dragCapsuleId(), QString::fromLatin1(k.id));
    }
}

TEST(ShelfTileHostTest, ARecordSetAgainIsNoChangeButAnotherOneIs) {
    QJSEngine engine;
    ShelfTileHost host;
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

} // namespace
} // namespace tesk::desktop
