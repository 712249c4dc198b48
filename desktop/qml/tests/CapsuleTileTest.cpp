// A shelf tile as the grid's rows make it, in a real window of the module: the icon it looks up
// in its shelf's table, the icons being drawn it follows, the tooltip's words, and what only some
// moments show (the sort marks, the pulse, the tooltip) made over the face while the pointer
// rests on it or the shelf sorts, and dropped after.

#include "qml/context/CapsuleTile.h"
#include "InlineWindowTest.h"
#include "qml/context/ShelfTileHost.h"
#include "qml/context/ShelfTileRow.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStringList>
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
        iconPaths: ({ "bolt": "M13 2 L4 14 H12 L11 22 L20 10 H12 Z", "grid": "M4 4 H10 V10 H4 Z" })
        ShelfTileRow {
            objectName: "row"
            x: 10; y: 8; width: 406; height: 92
            shelf: host
        }
    }
}
)";

class CapsuleTileTest : public testing::InlineWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open(kWindow, QStringLiteral("qrc:/CapsuleTileTest.qml")));
        row_ = window_->findChild<ShelfTileRow*>(QStringLiteral("row"));
        host_ = window_->findChild<ShelfTileHost*>(QStringLiteral("host"));
        ASSERT_NE(row_, nullptr);
        ASSERT_NE(host_, nullptr);
        // The pointer starts clear of the row, wherever the test before left it (moved, as a
        // move to where it already is is no move at all).
        QTest::mouseMove(window_.get(), kClear - QPoint(1, 1));
        QTest::mouseMove(window_.get(), kClear);
    }
    static constexpr QPoint kClear{425, 115};
    // The row's first tile, showing that capsule.
    CapsuleTile* show(const ShelfTile& capsule) {
        row_->setTiles({capsule});
        return qobject_cast<CapsuleTile*>(row_->itemAt(0));
    }
    static ShelfTile capsule(const QString& id) {
        ShelfTile t;
        t.id = id;
        t.label = QStringLiteral("外扩刀线");
        return t;
    }

    ShelfTileRow* row_ = nullptr;
    ShelfTileHost* host_ = nullptr;
};

TEST_F(CapsuleTileTest, ARowMakesTheShelfsTilesInTheVerticalLayout) {
    CapsuleTile* t = show(capsule(QStringLiteral("a")));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->objectName(), QStringLiteral("capsuleTile"));
    EXPECT_EQ(t->shelfRoot(), host_);
    EXPECT_EQ(t->layoutMode(), QStringLiteral("vertical"));
    EXPECT_EQ(t->pageIndex(), -1);
    EXPECT_EQ(host_->registeredTiles(), QList<QObject*>{t});
    EXPECT_DOUBLE_EQ(t->height(), 92);
}

TEST_F(CapsuleTileTest, TheIconIsTheCapsulesOwnDrawingElseItsNameInTheShelfsTable) {
    const struct Case {
        const char* name;
        const char* iconKey;
        const char* iconSvg;
        const char* path;
    } cases[] = {
        {"a name in the table", "grid", "", "M4 4 H10 V10 H4 Z"},
        {"its own drawing first", "grid", "M1 1 L2 2", "M1 1 L2 2"},
        {"a name the table lacks", "nothing", "", ""},
        {"not a name of the object's own", "toString", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ShelfTile c = capsule(QStringLiteral("a"));
        c.iconKey = QString::fromLatin1(k.iconKey);
        c.iconSvg = QString::fromLatin1(k.iconSvg);
        CapsuleTile* t = show(c);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->iconPath(), QString::fromLatin1(k.path));
    }
    // A new table reaches the tiles made.
    ShelfTile c = capsule(QStringLiteral("a"));
    c.iconKey = QStringLiteral("grid");
    CapsuleTile* t = show(c);
    host_->setIconPaths(engine_->evaluate(QStringLiteral("({ grid: 'M5 5 H9' })")));
    EXPECT_EQ(t->iconPath(), QStringLiteral("M5 5 H9"));
}

TEST_F(CapsuleTileTest, TheTooltipSaysHowTheCapsuleRunsAndWhatItLastTook) {
    const struct Case {
        const char* name;
        bool sortMode;
        bool generating;
        ShelfTile capsule;
        QString text;
    } cases[] = {
        {"the name alone", false, false, capsule(QStringLiteral("a")), QStringLiteral("外扩刀线")},
        {"with parameters, a shortcut and a run's time", false, false,
         [] {
             ShelfTile c = capsule(QStringLiteral("a"));
             c.desc = QStringLiteral("3mm 外扩");
             c.hasParams = true;
             c.shortcut = QStringLiteral("Ctrl+Alt+D");
             c.lastEngineMs = 12.345;
             return c;
         }(),
         QStringLiteral("外扩刀线\n3mm 外扩\n提示：左键静默直跑 · "
                        "Alt+左键调整参数\n快捷键：Ctrl+Alt+D\n上次原生耗时：12.35 ms")},
        {"asking for its parameters, its icon being drawn", false, true,
         [] {
             ShelfTile c = capsule(QStringLiteral("a"));
             c.hasParams = true;
             c.promptOnClick = true;
             return c;
         }(),
         QStringLiteral("外扩刀线\n提示：左键点击直接弹出参数输入框\nAI 正在绘制专属矢量图标…")},
        {"in sort mode", true, false,
         [] {
             ShelfTile c = capsule(QStringLiteral("a"));
             c.desc = QStringLiteral("不在排序中显示");
             c.orderIndex = 2;
             c.groupTotal = 5;
             return c;
         }(),
         QStringLiteral("外扩刀线 · 第 3 / 5 位\n拖拽可调整顺序 · 点击可指定序号 · 点 ‹ › 逐位微调")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        host_->setSortMode(k.sortMode);
        host_->setIconGeneratingIds(k.generating ? QStringList{QStringLiteral("a")} : QStringList{});
        CapsuleTile* t = show(k.capsule);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tooltipText(), k.text);
    }
}

// A tile given another shelf root follows that one alone: its table and badges, its state's
// changes and its registry; the root it left tells it nothing more.
TEST_F(CapsuleTileTest, ATileGivenAnotherShelfRootFollowsThatOneAlone) {
    ShelfTile c = capsule(QStringLiteral("a"));
    c.iconKey = QStringLiteral("grid");
    CapsuleTile* t = show(c);
    ASSERT_NE(t, nullptr);
    ShelfTileHost other(window_->contentItem());
    other.setIconPaths(engine_->evaluate(QStringLiteral("({ grid: 'M5 5 H9' })")));
    other.setSourceBadgeIcon(QStringLiteral("M1 1 H2"));
    QSignalSpy changed(t, &CapsuleTile::shelfRootChanged);
    t->setShelfRoot(&other);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(t->shelfRoot(), &other);
    EXPECT_EQ(t->iconPath(), QStringLiteral("M5 5 H9"));
    EXPECT_EQ(t->sourceIconPath(), QStringLiteral("M1 1 H2"));
    EXPECT_EQ(other.registeredTiles(), QList<QObject*>{t});
    EXPECT_EQ(host_->registeredTiles(), QList<QObject*>{});

    other.setSourceBadgeIcon(QStringLiteral("M3 3 H4"));
    EXPECT_EQ(t->sourceIconPath(), QStringLiteral("M3 3 H4"));
    host_->setSourceBadgeIcon(QStringLiteral("M7 7 H8"));
    EXPECT_EQ(t->sourceIconPath(), QStringLiteral("M3 3 H4")) << "the root it left";

    // Back to the first root before the other goes.
    t->setShelfRoot(host_);
    EXPECT_EQ(t->sourceIconPath(), QStringLiteral("M7 7 H8"));
    EXPECT_EQ(other.registeredTiles(), QList<QObject*>{});
    EXPECT_EQ(host_->registeredTiles(), QList<QObject*>{t});
}

// The tile's words are painted, so the tile itself is what assistive tools read: a button named
// by its capsule, whether the tools ran before the row made it or started after, and renamed
// with it.
TEST_F(CapsuleTileTest, AssistiveToolsReadARowsTileAsAButtonNamedByItsCapsule) {
    for (const bool toolsFirst : {true, false}) {
        SCOPED_TRACE(toolsFirst ? "tools running first" : "tools started after");
        row_->setTiles({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (toolsFirst) QAccessible::setActive(true);
        CapsuleTile* t = show(capsule(QStringLiteral("a")));
        ASSERT_NE(t, nullptr);
        if (!toolsFirst) QAccessible::setActive(true);
        QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(t);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->role(), QAccessible::Button);
        EXPECT_EQ(tile->text(QAccessible::Name), QStringLiteral("外扩刀线"));
        ShelfTile renamed = capsule(QStringLiteral("a"));
        renamed.label = QStringLiteral("内缩刀线");
        row_->setTiles({renamed});
        EXPECT_EQ(tile->text(QAccessible::Name), QStringLiteral("内缩刀线"));
        QAccessible::setActive(false);
    }
}

// The tooltip shown under the pointer says what the tile is now: its icon being drawn, a new
// run's time published, the shelf starting to sort, each while it shows.
TEST_F(CapsuleTileTest, TheShownTooltipFollowsTheTile) {
    CapsuleTile* t = show(capsule(QStringLiteral("a")));
    ASSERT_NE(t, nullptr);
    QTest::mouseMove(window_.get(), QPoint(10 + 40, 8 + 30));
    ASSERT_NE(t->extras(), nullptr);
    QObject* tip = t->extras()->findChild<QObject*>(QStringLiteral("tileTip"));
    ASSERT_NE(tip, nullptr);
    // Its words are the tile's once it shows, after its delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }, 20000));
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("外扩刀线"));

    const struct Step {
        const char* name;
        std::function<void()> change;
        QString text;
    } steps[] = {
        {"its icon being drawn", [&] { host_->setIconGeneratingIds({QStringLiteral("a")}); },
         QStringLiteral("外扩刀线\nAI 正在绘制专属矢量图标…")},
        {"a run's time published",
         [&] {
             ShelfTile c = capsule(QStringLiteral("a"));
             c.lastEngineMs = 4.5;
             row_->setTiles({c});
         },
         QStringLiteral("外扩刀线\n上次原生耗时：4.50 ms\nAI 正在绘制专属矢量图标…")},
        {"the drawing done", [&] { host_->setIconGeneratingIds({}); },
         QStringLiteral("外扩刀线\n上次原生耗时：4.50 ms")},
        {"the shelf sorting", [&] { host_->setSortMode(true); },
         QStringLiteral("外扩刀线 · 第 1 / 1 位\n拖拽可调整顺序 · 点击可指定序号 · 点 ‹ › 逐位微调")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        ASSERT_EQ(row_->itemAt(0), t) << "the tile keeps its object";
        EXPECT_EQ(tip->property("text").toString(), s.text);
    }
}

// The tooltip's words are announced again only when they can have changed: with the capsule's
// words, the sorting or the drawing of its icon, never with the drag's state, which changes at
// each move of a sort drag.
TEST_F(CapsuleTileTest, TheTooltipIsAnnouncedOnlyWhenItsWordsCanHaveChanged) {
    ShelfTile c = capsule(QStringLiteral("a"));
    c.groupId = QStringLiteral("g1");
    CapsuleTile* t = show(c);
    ASSERT_NE(t, nullptr);
    QSignalSpy announced(t, &CapsuleTile::tooltipTextChanged);
    const struct Step {
        const char* name;
        std::function<void()> change;
        bool announced;
    } steps[] = {
        {"the shelf sorting", [&] { host_->setSortMode(true); }, true},
        {"a drag begun",
         [&] {
             host_->setDragCapsule(engine_->evaluate(QStringLiteral("({id: 'b'})")));
             host_->setDragActive(true);
         },
         false},
        {"the drag over this tile",
         [&] {
             host_->setHoverTargetGroupId(QStringLiteral("g1"));
             host_->setHoverTargetIndex(0);
         },
         false},
        {"the drag over another place", [&] { host_->setHoverTargetIndex(1); }, false},
        {"the drag ended", [&] { host_->cancelDrag(); }, false},
        {"another capsule's icon being drawn", [&] { host_->setIconGeneratingIds({QStringLiteral("b")}); },
         false},
        {"the badges' icons", [&] { host_->setSourceBadgeIcon(QStringLiteral("M1 1 H2")); }, false},
        {"a new accent",
         [&] {
             c.accent = QStringLiteral("#DC2626");
             row_->setTiles({c});
         },
         false},
        {"a new place in its group",
         [&] {
             c.orderIndex = 1;
             c.groupTotal = 3;
             row_->setTiles({c});
         },
         true},
        {"the sorting over", [&] { host_->setSortMode(false); }, true},
        {"its icon being drawn", [&] { host_->setIconGeneratingIds({QStringLiteral("a")}); }, true},
        {"a run's time published",
         [&] {
             c.lastEngineMs = 3;
             row_->setTiles({c});
         },
         true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        announced.clear();
        s.change();
        ASSERT_EQ(row_->itemAt(0), t) << "the tile keeps its object";
        EXPECT_EQ(announced.size(), s.announced ? 1 : 0);
    }
}

// The pointer resting on the tile, the shelf sorting and the tile's icon being drawn each make
// the extras over the face; once none holds they are gone from view at once.
TEST_F(CapsuleTileTest, TheExtrasAreMadeWhileAMomentWantsThemAndDroppedAfter) {
    CapsuleTile* t = show(capsule(QStringLiteral("a")));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->extras(), nullptr);

    QTest::mouseMove(window_.get(), QPoint(10 + 40, 8 + 30));
    ASSERT_NE(t->extras(), nullptr) << "the tooltip's moment";
    EXPECT_TRUE(t->extras()->isVisible());
    QPointer<QQuickItem> hovered = t->extras();
    QTest::mouseMove(window_.get(), QPoint(425, 115));
    EXPECT_EQ(t->extras(), nullptr);
    EXPECT_TRUE(hovered == nullptr || hovered->parentItem() == nullptr);

    host_->setSortMode(true);
    ASSERT_NE(t->extras(), nullptr);
    auto* badge = t->extras()->findChild<QQuickItem*>(QStringLiteral("positionBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    host_->setSortMode(false);
    EXPECT_EQ(t->extras(), nullptr);

    host_->setIconGeneratingIds({QStringLiteral("a")});
    EXPECT_TRUE(t->isIconGenerating());
    ASSERT_NE(t->extras(), nullptr) << "the pulse";
    host_->setIconGeneratingIds({});
    EXPECT_FALSE(t->isIconGenerating());
    EXPECT_EQ(t->extras(), nullptr);
    EXPECT_EQ(t->iconOpacity(), 1);

    // A tile dropped with its extras shown takes them along without a script error.
    host_->setSortMode(true);
    QPointer<QQuickItem> sorting = t->extras();
    ASSERT_NE(sorting, nullptr);
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) warnings.append(text);
        });
    row_->setTiles({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInstallMessageHandler(before);
    EXPECT_EQ(sorting, nullptr);
    EXPECT_EQ(warnings, QStringList());
}

} // namespace
} // namespace tesk::desktop
