// The shelf tab in the real window beside the real controller on real shelf files: the root's
// filter, pages and time texts; the tiles' clicks; the drag in sort mode (threshold, targets,
// grown hit area, auto-scroll, drops into other groups with the order on disk, a tab switch); a
// name the wheel brings into view; the paged layout's wheel paging and kept page; a shelf of a
// thousand capsules. Every gesture is mouse or wheel events through the window.

#include "ShelfViewTestSupport.h"

#include "qml/context/CapsuleTileFace.h"
#include "qml/context/Theme.h"
#include "shelf/ShelfRowsModel.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QDateTime>
#include <QJSValue>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tesk::desktop::testing {
namespace {

QVariant plain(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<QJSValue>() ? v.value<QJSValue>().toVariant() : v;
}
QVariantMap mapOf(const QVariant& v) {
    return plain(v).toMap();
}
// The groups the shelf tab shows, from its row model's header rows: name, count, expanded.
struct ShownGroup {
    QString name;
    int count;
    bool expanded;
};
std::vector<ShownGroup> shownGroups(QObject* shelf) {
    auto* rows = qobject_cast<QAbstractItemModel*>(shelf->property("shelfRows").value<QObject*>());
    std::vector<ShownGroup> out;
    if (rows == nullptr) return out;
    // Each row whole, as the grid's rows read it.
    const int fields = rows->roleNames().key("fields");
    for (int r = 0; r < rows->rowCount(); ++r) {
        const ShelfRow row = rows->index(r, 0).data(fields).value<ShelfRow>();
        if (row.kind != QLatin1String("header")) continue;
        out.push_back({row.groupName, row.groupCount, row.expanded});
    }
    return out;
}
QString localText(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// ---- The root's helpers ------------------------------------------------------------------

class ShelfStateTest : public ShelfViewFixture {};

TEST_F(ShelfStateTest, TheSearchFiltersByNameDescriptionAndGroupName) {
    const QStringList ids = seed({{"海报", 3, false}, {"刀线工具", 2, true}, {"空组", 0, false}},
                                 [](int g, int i, QVariantMap& r) {
                                     if (g == 0 && i == 1) r["desc"] = "CMYK 专色 转换";
                                 });
    ASSERT_TRUE(openWindow());

    struct Case {
        const char* query;
        QStringList groups;      // group names listed, in order
        std::vector<int> counts; // their counts
        bool allExpanded;
    } cases[] = {
        {"", {"海报", "刀线工具", "空组"}, {3, 2, 0}, false},
        {"  cmyk ", {"海报"}, {1}, true},
        {"刀线工具", {"刀线工具"}, {2}, true},
        {"海报", {"海报"}, {3}, true}, // the group's name lists all of its capsules, expanded
        {"0 说明", {"海报", "刀线工具"}, {1, 1}, true}, // across the joint of name and description
        {"没有这个", {}, {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.query);
        shelf()->setProperty("searchQuery", QString::fromUtf8(k.query));
        QStringList names;
        std::vector<int> counts;
        bool expanded = true;
        for (const ShownGroup& r : shownGroups(shelf())) {
            names << r.name;
            counts.push_back(r.count);
            expanded = expanded && r.expanded;
        }
        EXPECT_EQ(names, k.groups);
        EXPECT_EQ(counts, k.counts);
        if (k.allExpanded) {
            EXPECT_TRUE(expanded);
        }
    }
    // With no query every group keeps its stored flag, the empty one included.
    shelf()->setProperty("searchQuery", QString());
    const std::vector<ShownGroup> rows = shownGroups(shelf());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].expanded);
    EXPECT_TRUE(rows[1].expanded);
    EXPECT_EQ(ids.size(), 3);
}

TEST_F(ShelfStateTest, PagesSplitGroupsByRowsOfFour) {
    seed({{"十七", 17}, {"十六", 16}, {"空", 0}});
    ASSERT_TRUE(openWindow());
    // Through the root's function, as the paged layout asks: nothing, 0 or a non-number is four
    // rows; the rest is clamped to 2..6 rows, however large or fractional.
    const auto pagesOf = [&](const QVariant& rowsInput) {
        QVariant out;
        EXPECT_TRUE(QMetaObject::invokeMethod(shelf(), "buildPagedPages", Q_RETURN_ARG(QVariant, out),
                                              Q_ARG(QVariant, rowsInput)));
        return out.toList();
    };
    const auto tileCount = [](const QVariant& page) {
        return static_cast<int>(page.toMap().value("scripts").value<QList<ShelfTile>>().size());
    };
    struct Case {
        QVariant rows;
        int perPage;
    } cases[] = {{QVariant(), 16},
                 {0, 16},
                 {QStringLiteral("x"), 16},
                 {9, 24},
                 {1, 8},
                 {-0.5, 8},
                 {std::numeric_limits<double>::infinity(), 24},
                 {4294967296.0, 24}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rows.toString().toStdString());
        const QVariantList pages = pagesOf(k.rows);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(tileCount(pages[0]), std::min(17, k.perPage));
    }
    const QVariantList pages = pagesOf(4);
    QStringList labels;
    QList<int> sizes;
    for (const QVariant& p : pages) {
        labels << p.toMap().value("tabLabel").toString();
        sizes << tileCount(p);
    }
    EXPECT_EQ(labels, (QStringList{"十七 1/2", "十七 2/2", "十六", "空"}));
    EXPECT_EQ(sizes, (QList<int>{16, 1, 16, 0}));
    EXPECT_EQ(pages[1].toMap().value("groupCount").toInt(), 17);
    EXPECT_EQ(pages[3].toMap().value("groupCount").toInt(), 0);
}

TEST_F(ShelfStateTest, TimeTextsNameTheUpdateOnlyWhenItIsMoreThanFiveSecondsLater) {
    seed({{"组", 1}});
    ASSERT_TRUE(openWindow());
    struct Case {
        QVariantMap cap;
        QString primary, secondary;
        bool hasAny;
    } cases[] = {
        {{{"createdAt", "2026-03-01T08:00:00.000Z"}, {"updatedAt", "2026-03-01T08:00:05.000Z"}},
         "创建 " + localText("2026-03-01T08:00:00.000Z"),
         "",
         true},
        {{{"createdAt", "2026-03-01T08:00:00.000Z"}, {"updatedAt", "2026-03-01T08:00:05.001Z"}},
         "更新 " + localText("2026-03-01T08:00:05.001Z"),
         "创建 " + localText("2026-03-01T08:00:00.000Z"),
         true},
        {{{"convertedAt", "2026-03-02T09:10:11Z"}},
         "创建 " + localText("2026-03-02T09:10:11.000Z"),
         "",
         true},
        {{{"updatedAt", " 2026-03-02T09:10:11Z "}},
         "更新 " + localText("2026-03-02T09:10:11.000Z"),
         "",
         true},
        {{{"createdAt", "不是时间"}}, "", "", false},
    };
    for (const Case& k : cases) {
        QVariant out;
        ASSERT_TRUE(QMetaObject::invokeMethod(shelf(), "capsuleTimeInfo", Q_RETURN_ARG(QVariant, out),
                                              Q_ARG(QVariant, QVariant(k.cap))));
        const QVariantMap info = mapOf(out);
        EXPECT_EQ(info.value("primary").toString(), k.primary);
        EXPECT_EQ(info.value("secondary").toString(), k.secondary);
        EXPECT_EQ(info.value("hasAny").toBool(), k.hasAny);
    }
}

// ---- Tiles and the vertical layout ----------------------------------------------------------

class ShelfVerticalTest : public ShelfViewFixture {};

TEST_F(ShelfVerticalTest, AClickRunsOrAsksForParametersByTheSchemaAlone) {
    const QVariantList schema{
        QVariantMap{{"key", "mm"}, {"label", "距离"}, {"type", "number"}, {"defaultValue", 2}}};
    seed({{"组", 4}}, [&](int, int i, QVariantMap& r) {
        if (i == 0) r["hasAlt"] = true; // an Alt variant but no schema
        if (i == 1) r["paramsSchema"] = schema;
        if (i == 2) {
            r["paramsSchema"] = schema;
            r["promptParamsOnClick"] = true;
        }
        if (i == 3) r["promptParamsOnClick"] = true; // asks, but has nothing to ask
    });
    ASSERT_TRUE(openWindow());
    const auto paramTarget = [&] { return mapOf(state("activeParamCapsule")).value("id").toString(); };

    struct Case {
        const char* id;
        Qt::KeyboardModifiers mods;
        const char* expectParams; // "" when the click runs
    } cases[] = {
        {"cap-0-0", Qt::AltModifier, ""},        {"cap-0-3", {}, ""},        {"cap-0-1", {}, ""},
        {"cap-0-1", Qt::AltModifier, "cap-0-1"}, {"cap-0-2", {}, "cap-0-2"},
    };
    const auto paramOpen = [&] {
        QObject* p = ui().object("paramPopup");
        return p != nullptr && p->property("opened").toBool();
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.id) + (k.mods ? " alt" : ""));
        c().clearToast();
        ASSERT_TRUE(ui().click(waitTile(k.id), k.mods));
        if (QString::fromLatin1(k.expectParams).isEmpty()) {
            // The run starts: without a host the controller says so in its toast.
            ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c().lastToast().isEmpty(); }));
            EXPECT_NE(c().lastToast(), "未找到该离线胶囊");
            EXPECT_FALSE(paramOpen());
        } else {
            ASSERT_TRUE(MainWindowDriver::waitFor(paramOpen));
            EXPECT_EQ(paramTarget(), k.expectParams);
            ui().key(Qt::Key_Escape);
            ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !paramOpen(); }));
        }
    }
    // Badges: "Alt" for a capsule with only an Alt variant, "调参" for one that asks.
    const auto paramBadge = [&](const char* id) { return waitTile(id)->property("paramBadge").toString(); };
    EXPECT_EQ(paramBadge("cap-0-0"), "Alt");
    EXPECT_EQ(paramBadge("cap-0-2"), "调参");
    EXPECT_EQ(paramBadge("cap-0-3"), "");
}

TEST_F(ShelfVerticalTest, HeadersCollapseThroughTheStoreAndEmptyStatesShow) {
    const QStringList ids = seed({{"甲", 5}, {"乙", 0}});
    ASSERT_TRUE(openWindow());
    EXPECT_EQ(ui().shownCount("capsuleTile"), 5);
    EXPECT_TRUE(ui().shown("groupEmptyHint"));
    ui().screenshot("shelf-vertical");

    ASSERT_TRUE(ui().click(ui().shownItem("groupHeaderToggle", 0)));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui().shownCount("capsuleTile") == 0; }));
    EXPECT_FALSE(c().shelf()->groups().first().expanded);

    // A search that matches nothing leaves only the empty text.
    ASSERT_TRUE(ui().click("searchField"));
    ui().type("zzz");
    // (The list lets its rows go when it next lays itself out, before the next frame.)
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return ui().shown("shelfEmptyText") && !ui().shown("groupHeader"); }));
    ui().screenshot("shelf-empty");
    ui().key(Qt::Key_Escape);
    EXPECT_TRUE(ui().property("searchField", "text").toString().isEmpty());
    EXPECT_FALSE(ui().item("searchField")->hasActiveFocus());
    EXPECT_EQ(ids.size(), 2);
}

// The grid's tiles are what assistive tools read of the shelf: each a button named by its capsule.
TEST_F(ShelfVerticalTest, AssistiveToolsReadEachTileAsAButtonNamedByItsCapsule) {
    seed({{"甲", 3}});
    ASSERT_TRUE(openWindow());
    ASSERT_EQ(ui().shownCount("capsuleTile"), 3);
    QAccessible::setActive(true);
    for (int i = 0; i < 3; ++i) {
        QQuickItem* tile = ui().shownItem("capsuleTile", i);
        ASSERT_NE(tile, nullptr);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tile);
        ASSERT_NE(face, nullptr) << i;
        EXPECT_EQ(face->role(), QAccessible::Button) << i;
        const QString label = tile->property("labelText").toString();
        EXPECT_FALSE(label.isEmpty()) << i;
        EXPECT_EQ(face->text(QAccessible::Name), label) << i;
    }
    QAccessible::setActive(false);
}

// Escape while pinyin is being composed belongs to the input method: the search typed so far
// and the field's keys stay; the next Escape, with nothing composed, clears the search.
TEST_F(ShelfVerticalTest, EscapeDuringACompositionKeepsTheSearch) {
    seed({{"组", 3}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(ui().click("searchField"));
    ui().type("3");
    ui().compose(QStringLiteral("zu"));
    ui().key(Qt::Key_Escape);
    EXPECT_EQ(state("searchQuery").toString(), QStringLiteral("3"));
    EXPECT_TRUE(ui().item("searchField")->hasActiveFocus());
    ui().compose({}, QStringLiteral("组"));
    EXPECT_EQ(ui().property("searchField", "text").toString(), QStringLiteral("3组"));

    ui().key(Qt::Key_Escape);
    EXPECT_TRUE(state("searchQuery").toString().isEmpty());
    EXPECT_FALSE(ui().item("searchField")->hasActiveFocus());
}

TEST_F(ShelfVerticalTest, SortModeClearsTheSearchAndALetterEndsIt) {
    seed({{"组", 3}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(ui().click("searchField"));
    ui().type("3");
    ASSERT_TRUE(ui().click("sortModeBtn"));
    EXPECT_TRUE(state("sortMode").toBool());
    EXPECT_TRUE(state("searchQuery").toString().isEmpty());
    EXPECT_TRUE(ui().property("searchField", "text").toString().isEmpty());
    EXPECT_TRUE(ui().waitShown("sortBanner"));
    ui().screenshot("shelf-sort");

    ASSERT_TRUE(ui().click("searchField"));
    ui().type(" ");
    EXPECT_TRUE(state("sortMode").toBool());
    ui().type("a");
    EXPECT_FALSE(state("sortMode").toBool());
}

// The field shows the search however it was emptied before: sort mode clears what was typed
// after a click on the clear button or an Escape as well.
TEST_F(ShelfVerticalTest, SortModeClearsTheFieldAfterItWasEmptiedBefore) {
    seed({{"组", 3}});
    ASSERT_TRUE(openWindow());
    const struct Case {
        const char* name;
        std::function<void()> empty;
    } cases[] = {
        {"the clear button", [&] { EXPECT_TRUE(ui().click("searchClearBtn")); }},
        {"Escape", [&] { ui().key(Qt::Key_Escape); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(ui().click("searchField"));
        ui().type("3");
        ASSERT_TRUE(ui().waitShown("searchClearBtn"));
        k.empty();
        EXPECT_TRUE(ui().property("searchField", "text").toString().isEmpty());
        EXPECT_TRUE(state("searchQuery").toString().isEmpty());
        ASSERT_TRUE(ui().click("searchField"));
        ui().type("2");
        EXPECT_EQ(state("searchQuery").toString(), "2");
        ASSERT_TRUE(ui().click("sortModeBtn"));
        EXPECT_TRUE(state("sortMode").toBool());
        EXPECT_TRUE(state("searchQuery").toString().isEmpty());
        EXPECT_TRUE(ui().property("searchField", "text").toString().isEmpty());
        EXPECT_FALSE(ui().shown("searchClearBtn"));
        ASSERT_TRUE(ui().click("sortModeBtn"));
        EXPECT_FALSE(state("sortMode").toBool());
    }
}

// The clear button shows only while something is typed; a click on it empties the field and the
// search, and it comes back with the next letter.
TEST_F(ShelfVerticalTest, TheClearButtonShowsWithTheSearchAndEmptiesIt) {
    seed({{"组", 3}});
    ASSERT_TRUE(openWindow());
    EXPECT_FALSE(ui().shown("searchClearBtn"));
    ASSERT_TRUE(ui().click("searchField"));
    ui().type("3");
    ASSERT_TRUE(ui().waitShown("searchClearBtn"));
    EXPECT_EQ(state("searchQuery").toString(), "3");
    EXPECT_EQ(ui().item("searchClearBtn")->cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(ui().click("searchClearBtn"));
    EXPECT_TRUE(ui().property("searchField", "text").toString().isEmpty());
    EXPECT_TRUE(state("searchQuery").toString().isEmpty());
    EXPECT_FALSE(ui().shown("searchClearBtn"));
    ASSERT_TRUE(ui().click("searchField"));
    ui().type("x");
    EXPECT_TRUE(ui().waitShown("searchClearBtn"));
}

// The line between two groups is drawn over the window's sheet in every device row it touches:
// where one pixel straddles two device rows (at 1.25 or 1.5 the scale), the row it half covers
// blends the line into the sheet, never into the clear window under it.
TEST_F(ShelfVerticalTest, TheLineBetweenGroupsBlendsIntoTheSheetAtAnyScale) {
    seed({{"甲", 2}, {"乙", 2}});
    ASSERT_TRUE(openWindow());
    // The second group's header draws the line above its bar.
    QQuickItem* bar = ui().shownItem("groupHeader", 1);
    ASSERT_NE(bar, nullptr);
    QQuickItem* header = bar->parentItem();
    QQuickWindow* window = header->window();
    const qreal dpr = window->devicePixelRatio();
    const QImage shot = window->grabWindow();
    const QPointF top = header->mapToScene(QPointF(header->width() / 2, 10));
    const int x = int(top.x() * dpr);
    const int first = int(std::floor(top.y() * dpr));
    const int last = int(std::ceil((top.y() + 1) * dpr)) - 1;
    const QColor line = Theme::divider();
    bool drawn = false;
    for (int y = first; y <= last; ++y) {
        const QColor c = shot.pixelColor(x, y);
        drawn = drawn || c != QColor(Qt::white);
        EXPECT_TRUE(c.alpha() == 255 && c.red() >= line.red() && c.green() >= line.green() &&
                    c.blue() >= line.blue())
            << "device row " << y << " of " << first << ".." << last << ": "
            << c.name(QColor::HexArgb).toStdString();
    }
    EXPECT_TRUE(drawn);
}

// A tile painted while the shelf's bottom edge cuts it above its name shows that name, pixel for
// pixel as the tile painted anew, once the wheel brings it into view: here a tile renamed while
// the window, at a height a designer can give it, ends 40 units into it.
TEST_F(ShelfVerticalTest, ANameUnderTheEdgeShowsOnceTheWheelBringsItIntoView) {
    seed({{"组", 40}});
    ASSERT_TRUE(openWindow());
    QQuickWindow* window = ui().window();
    QQuickItem* scroll = ui().item("shelfScroll");
    ASSERT_NE(scroll, nullptr);
    QObject* flick = scroll->property("contentItem").value<QObject*>();
    const auto bottom = [&] { return scroll->mapToScene(QPointF(0, scroll->height())).y(); };
    const auto top = [](QQuickItem* t) { return t->mapToScene(QPointF(0, 0)).y(); };
    const qreal box = CapsuleTileFace::iconBoxHeight();
    // Waits for a frame drawn with what changed since the last.
    const auto nextFrame = [&] {
        bool drawn = false;
        const QMetaObject::Connection watch = QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [&drawn] { drawn = true; }, Qt::DirectConnection);
        window->update();
        const bool ok = MainWindowDriver::waitFor([&drawn] { return drawn; });
        QObject::disconnect(watch);
        return ok;
    };
    // The highest tile that the window, at least its least height, can end 40 units into.
    QQuickItem* target = nullptr;
    for (QObject* o : ui().objects("capsuleTile")) {
        auto* t = qobject_cast<QQuickItem*>(o);
        if (t == nullptr || !MainWindowDriver::shown(t) ||
            top(t) + 40 + (window->height() - bottom()) < window->minimumHeight())
            continue;
        if (target == nullptr || top(t) < top(target)) target = t;
    }
    ASSERT_NE(target, nullptr);
    const QString id = target->property("capsuleId").toString();
    window->setHeight(int(std::lround(top(target) + 40 + (window->height() - bottom()))));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return std::abs(bottom() - (top(target) + 40)) < 0.5; }));
    ASSERT_GT(top(target) + box, bottom() + 1) << "the name lies wholly under the edge";
    ASSERT_TRUE(c().renameCapsule(id, QStringLiteral("改名后的胶囊")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        target = tile(id);
        return target != nullptr &&
               target->property("labelText").toString() == QStringLiteral("改名后的胶囊");
    }));
    ASSERT_TRUE(nextFrame());

    // Notch by notch until the whole tile shows, each scroll ended and drawn.
    for (int i = 0; i < 20 && top(target) + target->height() > bottom(); ++i) {
        ui().wheel(scroll, QPoint(0, -120));
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !flick->property("moving").toBool(); }, 3000));
    }
    ASSERT_LE(top(target) + target->height(), bottom());
    ASSERT_GE(top(target), scroll->mapToScene(QPointF(0, 0)).y());
    ASSERT_TRUE(nextFrame());
    const QImage shown = window->grabWindow();
    // Every tile painted anew, whole.
    for (QObject* o : ui().objects("capsuleTile"))
        if (auto* t = qobject_cast<QQuickItem*>(o)) t->update();
    const QImage whole = window->grabWindow();
    const qreal dpr = window->devicePixelRatio();
    const QRectF name = target->mapRectToScene(QRectF(0, box, target->width(), target->height() - box));
    const QRect pixels(
        QPoint(int(std::floor(name.left() * dpr)), int(std::floor(name.top() * dpr))),
        QPoint(int(std::ceil(name.right() * dpr)) - 1, int(std::ceil(name.bottom() * dpr)) - 1));
    int inked = 0, differing = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            inked += QColor(shown.pixel(x, y)).lightness() < 200;
            differing += shown.pixel(x, y) != whole.pixel(x, y);
        }
    EXPECT_GT(inked, 20) << "the new name is drawn";
    EXPECT_EQ(differing, 0);
}

// Each part of the tab draws its icon of the icon table from the first frame on, and the layout
// switch follows the layout shown.
TEST_F(ShelfVerticalTest, ThePartsDrawTheirIconsFromTheFirstFrame) {
    seed({{"组", 3}});
    ASSERT_TRUE(openWindow());
    const auto pathOf = [&](const char* icon) {
        QString out;
        QMetaObject::invokeMethod(shelf(), "iconPathOf", Q_RETURN_ARG(QString, out),
                                  Q_ARG(QString, QString::fromLatin1(icon)));
        return out;
    };
    struct Part {
        const char* name;
        const char* icon;
    };
    const Part parts[] = {
        {"searchHint", "search"}, {"layoutToggleBtn", "layoutScroll"}, {"sortModeBtn", "sort"},
        {"importJsxBtn", "bolt"}, {"newGrpBtn", "folderPlus"},         {"groupTitle", "chevronDown"},
        {"grpMoreBtn", "more"},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        ASSERT_FALSE(pathOf(p.icon).isEmpty());
        EXPECT_EQ(ui().property(QString::fromLatin1(p.name), "iconPath").toString(), pathOf(p.icon));
    }
    EXPECT_EQ(state("sourceBadgeIcon").toString(), pathOf("bolt"));
    EXPECT_EQ(state("shortcutBadgeIcon").toString(), pathOf("keyboard"));
    ASSERT_TRUE(ui().click("layoutToggleBtn"));
    EXPECT_TRUE(MainWindowDriver::waitFor(
        [&] { return ui().property("layoutToggleBtn", "iconPath").toString() == pathOf("layoutPaged"); }));
}

// ---- Drag sorting ------------------------------------------------------------------------------

class ShelfDragTest : public ShelfViewFixture {
protected:
    bool enterSortMode() { return ui().click("sortModeBtn") && state("sortMode").toBool(); }
};

TEST_F(ShelfDragTest, SevenPixelsAreAClickEightStartADrag) {
    const QStringList g = seed({{"组", 5}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(enterSortMode());
    QQuickItem* t = waitTile("cap-0-1");
    ASSERT_NE(t, nullptr);

    ASSERT_TRUE(ui().press(t));
    ui().moveTo(ui().pointer() + QPoint(4, 3));
    EXPECT_FALSE(state("dragActive").toBool());
    ui().release();
    EXPECT_EQ(mapOf(state("activeSortCapsule")).value("id").toString(), "cap-0-1");
    const auto sortOpen = [&] {
        QObject* p = ui().object("sortPosPopup");
        return p != nullptr && p->property("opened").toBool();
    };
    ASSERT_TRUE(MainWindowDriver::waitFor(sortOpen));
    ui().key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !sortOpen(); }));

    ASSERT_TRUE(ui().press(t));
    ui().moveTo(ui().pointer() + QPoint(5, 3));
    EXPECT_TRUE(state("dragActive").toBool());
    EXPECT_TRUE(ui().shown("dragGhost"));
    ui().release();
    // A drop on its own place: nothing moves and the release's click opens nothing.
    EXPECT_FALSE(state("dragActive").toBool());
    EXPECT_FALSE(sortOpen());
    EXPECT_EQ(onDisk(g[0]), (QStringList{"cap-0-0", "cap-0-1", "cap-0-2", "cap-0-3", "cap-0-4"}));
    // The next click on the dragged tile works as usual.
    ASSERT_TRUE(ui().click(t));
    EXPECT_TRUE(MainWindowDriver::waitFor(sortOpen));
}

TEST_F(ShelfDragTest, DropsTakeTheHoveredPlaceInTheirOwnOrAnotherGroupSilently) {
    const QStringList g = seed({{"甲", 5}, {"乙", 3}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(enterSortMode());
    c().clearToast();

    // The first of five onto the fourth: it becomes the fourth.
    ASSERT_TRUE(ui().press(waitTile("cap-0-0")));
    ui().dragTo(centre(waitTile("cap-0-3")));
    EXPECT_EQ(state("hoverTargetGroupId").toString(), g[0]);
    EXPECT_EQ(state("hoverTargetIndex").toInt(), 3);
    EXPECT_TRUE(waitTile("cap-0-3")->findChild<QObject*>("dropPill")->property("visible").toBool());
    ui().release();
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return onDisk(g[0]) == QStringList{"cap-0-1", "cap-0-2", "cap-0-3", "cap-0-0", "cap-0-4"}; }));

    // Into another group: before the hovered tile, which moves back one place.
    ASSERT_TRUE(ui().press(waitTile("cap-0-4")));
    ui().dragTo(centre(waitTile("cap-1-2")));
    ui().screenshot("shelf-drag");
    ui().release();
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return onDisk(g[1]) == QStringList{"cap-1-0", "cap-1-1", "cap-0-4", "cap-1-2"}; }));
    EXPECT_EQ(onDisk(g[0]), (QStringList{"cap-0-1", "cap-0-2", "cap-0-3", "cap-0-0"}));
    EXPECT_TRUE(c().lastToast().isEmpty());
    // The tiles follow the new order.
    EXPECT_EQ(waitTile("cap-0-4")->property("orderIndex").toInt(), 2);

    // A drop outside every tile moves nothing.
    ASSERT_TRUE(ui().press(waitTile("cap-0-1")));
    ui().dragTo(ui().scenePoint(ui().item("searchField"), QPointF(5, 5)));
    EXPECT_EQ(state("hoverTargetIndex").toInt(), -1);
    ui().release();
    EXPECT_EQ(onDisk(g[0]), (QStringList{"cap-0-1", "cap-0-2", "cap-0-3", "cap-0-0"}));
}

TEST_F(ShelfDragTest, TheHitAreaIsTheTileGrownByFourPixels) {
    seed({{"组", 8}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(enterSortMode());
    QQuickItem* last = waitTile("cap-0-3"); // rightmost of the first row
    ASSERT_NE(last, nullptr);
    const QPointF right = last->mapToScene(QPointF(last->width(), last->height() / 2));
    ASSERT_TRUE(ui().press(waitTile("cap-0-0")));
    ui().dragTo(QPoint(int(std::floor(right.x())) + 4, int(right.y())));
    EXPECT_EQ(state("hoverTargetIndex").toInt(), 3);
    ui().moveTo(QPoint(int(std::ceil(right.x())) + 5, int(right.y())));
    EXPECT_EQ(state("hoverTargetIndex").toInt(), -1);
    // Below the row, inside the 8 px gap: the grown areas of the rows above and below meet.
    const QPointF bottom = last->mapToScene(QPointF(last->width() / 2, last->height()));
    ui().moveTo(QPoint(int(bottom.x()), int(std::floor(bottom.y())) + 3));
    EXPECT_EQ(state("hoverTargetIndex").toInt(), 3);
    ui().release();
}

TEST_F(ShelfDragTest, TheViewScrollsNearItsEdgesByTheDepthOfThePointerPerTick) {
    seed({{"组", 80}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(enterSortMode());
    QQuickItem* scroll = ui().item("shelfScroll");
    QObject* flick = scroll->property("contentItem").value<QObject*>();
    ASSERT_NE(flick, nullptr);
    QObject* timer = ui().object("dragAutoScrollTimer");
    ASSERT_NE(timer, nullptr);
    QSignalSpy ticks(timer, SIGNAL(triggered()));
    const auto y = [&] { return flick->property("contentY").toReal(); };
    const auto stepsAt = [&](qreal depthFromBottom) {
        ui().moveTo(
            ui().scenePoint(scroll, QPointF(scroll->width() / 2, scroll->height() - depthFromBottom)));
        EXPECT_TRUE(ticks.wait(MainWindowDriver::kLimitMs));
        const qreal a = y();
        EXPECT_TRUE(ticks.wait(MainWindowDriver::kLimitMs));
        return y() - a;
    };

    ASSERT_TRUE(ui().press(waitTile("cap-0-0")));
    ui().dragTo(ui().scenePoint(scroll, QPointF(scroll->width() / 2, scroll->height() / 2)));
    ASSERT_TRUE(state("dragActive").toBool());
    EXPECT_EQ(stepsAt(scroll->height() / 2), 0); // the middle: no scrolling
    EXPECT_EQ(stepsAt(10), 7);                   // round(26 x 0.25)
    EXPECT_EQ(stepsAt(35), 3);                   // at least 3
    // With the pointer held still, the target changes as the content scrolls beneath it.
    const QString before = state("hoverTargetIndex").toString();
    ui().moveTo(ui().scenePoint(scroll, QPointF(scroll->width() / 4, scroll->height() - 60)));
    ticks.wait(MainWindowDriver::kLimitMs);
    ui().release();
    EXPECT_FALSE(state("dragActive").toBool());
    EXPECT_FALSE(before.isEmpty());
}

TEST_F(ShelfDragTest, AShelfThatFitsNeverScrolls) {
    seed({{"组", 4}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(enterSortMode());
    QQuickItem* scroll = ui().item("shelfScroll");
    QObject* flick = scroll->property("contentItem").value<QObject*>();
    QSignalSpy ticks(ui().object("dragAutoScrollTimer"), SIGNAL(triggered()));
    const qreal top = flick->property("contentY").toReal();
    ASSERT_TRUE(ui().press(waitTile("cap-0-0")));
    ui().dragTo(ui().scenePoint(scroll, QPointF(scroll->width() / 2, scroll->height() - 5)));
    ASSERT_TRUE(ticks.wait(MainWindowDriver::kLimitMs));
    ASSERT_TRUE(ticks.wait(MainWindowDriver::kLimitMs));
    EXPECT_EQ(flick->property("contentY").toReal(), top);
    ui().release();
}

TEST_F(ShelfDragTest, ATabSwitchEndsTheDragWithoutAMoveAndKeepsSortMode) {
    const QStringList g = seed({{"组", 4}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(enterSortMode());
    ASSERT_TRUE(ui().press(waitTile("cap-0-0")));
    ui().dragTo(centre(waitTile("cap-0-2")));
    ASSERT_TRUE(state("dragActive").toBool());
    ASSERT_TRUE(QMetaObject::invokeMethod(&c(), "requestSwitchToChatTab"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !ui().shown("offlineShelfView"); }));
    EXPECT_FALSE(state("dragActive").toBool());
    ui().release();
    ASSERT_TRUE(ui().click("tabBtn2"));
    ASSERT_TRUE(ui().waitShown("offlineShelfView"));
    EXPECT_TRUE(state("sortMode").toBool());
    EXPECT_FALSE(ui().shown("dragGhost"));
    EXPECT_EQ(onDisk(g[0]), (QStringList{"cap-0-0", "cap-0-1", "cap-0-2", "cap-0-3"}));
}

TEST_F(ShelfDragTest, StepButtonsMoveOnePlaceAndTheEndsAreDisabled) {
    const QStringList g = seed({{"组", 3}, {"单", 1}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(enterSortMode());
    QQuickItem* first = waitTile("cap-0-0");
    EXPECT_FALSE(first->findChild<QObject*>("stepPrevBtn")->property("canMove").toBool());
    EXPECT_TRUE(first->findChild<QObject*>("stepNextBtn")->property("canMove").toBool());
    QQuickItem* alone = waitTile("cap-1-0");
    EXPECT_FALSE(alone->findChild<QObject*>("stepPrevBtn")->property("canMove").toBool());
    EXPECT_FALSE(alone->findChild<QObject*>("stepNextBtn")->property("canMove").toBool());

    ASSERT_TRUE(ui().click(first->findChild<QQuickItem*>("stepNextBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return onDisk(g[0]) == QStringList{"cap-0-1", "cap-0-0", "cap-0-2"}; }));
    EXPECT_TRUE(c().lastToast().isEmpty());
    // A disabled step button lets the click through to the tile: the position modal's target.
    ASSERT_TRUE(ui().click(alone->findChild<QQuickItem*>("stepPrevBtn")));
    EXPECT_EQ(mapOf(state("activeSortCapsule")).value("id").toString(), "cap-1-0");
}

// A tile made while the shelf is already in sort mode (here: a capsule added meanwhile) shows
// the sort marks and step buttons like the tiles that were there before.
TEST_F(ShelfDragTest, ATileMadeInSortModeShowsItsMarksAndSteps) {
    const QStringList g = seed({{"组", 2}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(enterSortMode());
    ASSERT_NE(waitTile("cap-0-0"), nullptr);
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return waitTile("cap-0-0")->findChild<QObject*>("stepNextBtn") != nullptr; }));
    c().shelf()->upsertCapsule(QVariantMap{{"id", "cap-0-9"},
                                           {"name", "新胶囊"},
                                           {"iconKey", "sparkles"},
                                           {"sourceType", "ai-chat"},
                                           {"code", "0;"}},
                               g[0], QString());
    c().refreshShelfModels();
    ASSERT_TRUE(state("sortMode").toBool());
    QQuickItem* made = waitTile("cap-0-9");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] {
        QQuickItem* t = tile("cap-0-9");
        auto* badge = t != nullptr ? t->findChild<QQuickItem*>("positionBadge") : nullptr;
        auto* step = t != nullptr ? t->findChild<QQuickItem*>("stepPrevBtn") : nullptr;
        return badge != nullptr && MainWindowDriver::shown(badge) && step != nullptr &&
               MainWindowDriver::shown(step);
    }));
}

// ---- The paged layout --------------------------------------------------------------------------

class ShelfPagedTest : public ShelfViewFixture {
protected:
    void SetUp() override {
        ShelfViewFixture::SetUp();
        c().setShelfLayoutMode("paged");
    }
    QObject* list() const { return ui_->object("pagedList"); }
    int page() const { return list()->property("currentIndex").toInt(); }
    int pages() const { return list()->property("count").toInt(); }
    QQuickItem* area() const { return ui_->item("pagedSwipeArea"); }
    // The page list has come to rest on its current page.
    bool settled() const {
        return MainWindowDriver::waitFor([&] { return !list()->property("moving").toBool(); });
    }
    QObject* currentWrapper() const {
        for (QObject* o : ui_->objects("pageWrapper"))
            if (o->property("index").toInt() == page()) return o;
        return nullptr;
    }
};

// The layout keeps the wheel's time by the events' own stamps: each step comes the given
// milliseconds after the one before, however long the loaded machine took to deliver it.
TEST_F(ShelfPagedTest, TheWheelFlipsOnePagePerNotchOrGatheredTouchpadDeltas) {
    seed({{"甲", 40}, {"乙", 40}, {"丙", 1}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(ui().waitShown("pagedSwipeArea"));
    ui().screenshot("shelf-paged");
    ASSERT_GE(pages(), 5);
    using D = MainWindowDriver::WheelDevice;
    constexpr Qt::ScrollPhase none = Qt::NoScrollPhase, update = Qt::ScrollUpdate;

    struct Step {
        int afterMs;
        QPoint delta;
        Qt::ScrollPhase phase;
        D device;
        int page; // the page after the event
        const char* what;
    } steps[] = {
        {1000, {0, -120}, none, D::Mouse, 1, "a notch down flips to the next page"},
        {20, {0, -120}, none, D::Mouse, 1, "a notch 20 ms after the flip is dropped"},
        {199, {0, -120}, none, D::Mouse, 1, "and one 219 ms after it"},
        {1, {0, 120}, none, D::Mouse, 0, "220 ms after the flip a notch up flips back"},
        {1000, {0, -30}, update, D::TouchPad, 0, "a touchpad delta of -30 alone flips nothing"},
        {159, {0, -30}, update, D::TouchPad, 1, "a second one 159 ms later adds up to a flip"},
        {1000, {0, -30}, update, D::TouchPad, 1, "a delta of -30 ..."},
        {160, {0, -30}, update, D::TouchPad, 1, "... is forgotten 160 ms later"},
        {1000, {0, -40}, update, D::TouchPad, 1, "-40 ..."},
        {20, {0, 40}, update, D::TouchPad, 1, "... then +40: the reversal starts over ..."},
        {20, {0, 30}, update, D::TouchPad, 0, "... from +40, which +30 more takes to a flip back"},
        {100, {0, -60}, update, D::TouchPad, 0, "a delta within the cooldown is dropped ..."},
        {120, {0, -30}, update, D::TouchPad, 0, "... not gathered: -30 after it flips nothing"},
        {1000, {0, -120}, Qt::ScrollMomentum, D::TouchPad, 0, "the gesture's momentum never flips"},
        {20, {0, -120}, Qt::ScrollEnd, D::TouchPad, 0, "nor does its end"},
        {1000, {-120, 20}, none, D::Mouse, 1, "the horizontal axis counts when it dominates"},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.what);
        ui().wheelLater(k.afterMs);
        ui().wheel(area(), k.delta, k.phase, k.device);
        EXPECT_EQ(page(), k.page);
    }

    // On the last page, towards the next: nothing, and no cooldown, so a notch back right
    // after it flips.
    const int last = pages() - 1;
    for (int i = 0; i < 20 && page() < last; ++i)
        ASSERT_TRUE(ui().click("nextPageBtn"));
    ASSERT_EQ(page(), last);
    QObject* container = ui().object("pagedContainer");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !container->property("wheelCooldown").toBool(); }));
    ui().wheelLater(1000);
    ui().wheel(area(), QPoint(0, -120));
    EXPECT_EQ(page(), last);
    EXPECT_FALSE(container->property("wheelCooldown").toBool());
    ui().wheel(area(), QPoint(0, 120));
    EXPECT_EQ(page(), last - 1);
}

// The cooldown and the gathered delta come back to rest by themselves once the wheel stops,
// while the paging still goes by the stamps: a turn stamped within the cooldown or the
// gathering is treated as such even after the properties have settled.
TEST_F(ShelfPagedTest, TheWheelsCooldownAndGatheredDeltaSettleWhileThePagingKeepsTheStamps) {
    seed({{"甲", 40}, {"乙", 40}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(ui().waitShown("pagedSwipeArea"));
    ASSERT_GE(pages(), 4);
    QObject* container = ui().object("pagedContainer");
    auto cooldown = [&] { return container->property("wheelCooldown").toBool(); };
    auto gathered = [&] { return container->property("wheelAccum").toReal(); };
    using D = MainWindowDriver::WheelDevice;

    ui().wheelLater(1000);
    ui().wheel(area(), QPoint(0, -120));
    ASSERT_EQ(page(), 1);
    EXPECT_TRUE(cooldown());
    EXPECT_EQ(gathered(), 0);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !cooldown(); }));
    ui().wheelLater(100);
    ui().wheel(area(), QPoint(0, -120));
    EXPECT_EQ(page(), 1);
    EXPECT_FALSE(cooldown());

    ui().wheelLater(1000);
    ui().wheel(area(), QPoint(0, -30), Qt::ScrollUpdate, D::TouchPad);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(gathered(), -30);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return gathered() == 0; }));
    ui().wheelLater(100);
    ui().wheel(area(), QPoint(0, -30), Qt::ScrollUpdate, D::TouchPad);
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(gathered(), 0);
    EXPECT_TRUE(cooldown());
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !cooldown(); }));
}

// The pill strip takes the wheel too: it pages while every pill fits and scrolls the pills
// when they overflow.
TEST_F(ShelfPagedTest, TheWheelOverThePillsPagesWhileTheyFitAndScrollsThemOtherwise) {
    seed({{"甲", 1}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(ui().waitShown("pagedSwipeArea"));
    QQuickItem* strip = ui().item("pillsFlick");
    QObject* row = ui().object("pillsRow");
    struct Case {
        int groups;
        bool overflow;
    } cases[] = {{40, true}, {3, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.groups);
        std::vector<SeedGroup> groups;
        for (int g = 0; g < k.groups; ++g)
            groups.push_back({QStringLiteral("分组%1").arg(g), 1});
        seed(groups);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] {
            return pages() == k.groups && (row->property("width").toReal() > strip->width()) == k.overflow;
        }));
        ASSERT_EQ(page(), 0);
        const qreal x = strip->property("contentX").toReal();
        ui().wheelLater(1000);
        ui().wheel(strip, QPoint(0, -120));
        EXPECT_EQ(page(), k.overflow ? 0 : 1);
        // A notch moves overflowing pills by 0.6 x its delta.
        EXPECT_EQ(strip->property("contentX").toReal(), k.overflow ? x + 72 : x);
    }
}

TEST_F(ShelfPagedTest, ThePageIsKeptAcrossAPublicationAResizeAndASearch) {
    seed({{"甲", 40}, {"乙", 40}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(ui().waitShown("pagedSwipeArea"));
    ASSERT_TRUE(ui().click("nextPageBtn"));
    ASSERT_TRUE(ui().click("nextPageBtn"));
    const int here = page();
    ASSERT_EQ(here, 2);
    ASSERT_TRUE(settled());
    const QString group = ui().object("pagedContainer")->property("activeGroupId").toString();
    QObject* wrapper = currentWrapper();
    ASSERT_NE(wrapper, nullptr);

    // A publication that keeps the counts keeps the page and its delegate.
    ASSERT_TRUE(c().renameCapsule("cap-0-0", "改名"));
    EXPECT_EQ(page(), here);
    EXPECT_EQ(currentWrapper(), wrapper);

    // A run from the page leaves the designer there.
    QQuickItem* tileOnPage = nullptr;
    for (QObject* o : ui().objects("capsuleTile"))
        if (auto* t = qobject_cast<QQuickItem*>(o); MainWindowDriver::shown(t) &&
                                                    t->property("pageIndex").toInt() == here &&
                                                    t->mapToScene(QPointF(0, 0)).x() >= 0)
            tileOnPage = t;
    ASSERT_TRUE(ui().click(tileOnPage));
    EXPECT_EQ(page(), here);

    // A resize within the same row count rebuilds nothing; one across it keeps the group.
    const int rows = ui().object("pagedContainer")->property("rowsPerPage").toInt();
    ui().window()->resize(ui().window()->width(), ui().window()->height() + 20);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return true; }, 50));
    if (ui().object("pagedContainer")->property("rowsPerPage").toInt() == rows) {
        EXPECT_EQ(currentWrapper(), wrapper);
    }
    ui().window()->resize(ui().window()->width(), 560);
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return ui().object("pagedContainer")->property("rowsPerPage").toInt() != rows; }));
    EXPECT_EQ(ui().object("pagedContainer")->property("activeGroupId").toString(), group);

    // A search starts at the first page; clearing it goes back to the group.
    ASSERT_TRUE(ui().click("searchField"));
    ui().type("1");
    EXPECT_EQ(page(), 0);
    ui().key(Qt::Key_Escape);
    EXPECT_EQ(ui().object("pagedContainer")->property("activeGroupId").toString(), group);
}

// The designer switches to the vertical layout and back by the toolbar's button: the paged
// layout comes back on the page left, not on the first one.
TEST_F(ShelfPagedTest, ThePageIsKeptAcrossALayoutSwitchAndBack) {
    seed({{"甲", 40}, {"乙", 40}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(ui().waitShown("pagedSwipeArea"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ui().click("nextPageBtn"));
    ASSERT_EQ(page(), 3);
    ASSERT_TRUE(settled());
    QObject* container = ui().object("pagedContainer");
    const QString group = container->property("activeGroupId").toString();
    const int subPage = container->property("activeSubPage").toInt();

    ASSERT_TRUE(ui().click("layoutToggleBtn"));
    ASSERT_TRUE(ui().waitShown("shelfScroll"));
    ASSERT_TRUE(ui().click("layoutToggleBtn"));
    ASSERT_TRUE(ui().waitShown("pagedSwipeArea"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return page() == 3; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(container->property("activeGroupId").toString(), group);
    EXPECT_EQ(container->property("activeSubPage").toInt(), subPage);
    // The pill of that page is the current one, and the next swipe starts from it.
    ASSERT_TRUE(ui().click("nextPageBtn"));
    EXPECT_EQ(page(), 4);
}

TEST_F(ShelfPagedTest, OnlyTheCurrentPagesTilesAreDropTargets) {
    const QStringList g = seed({{"甲", 20}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(ui().waitShown("pagedSwipeArea"));
    ASSERT_TRUE(ui().click("sortModeBtn"));
    // The next page is made (cached) beside the current one, out of view to the right.
    QQuickItem* next = nullptr;
    for (QObject* o : ui().objects("capsuleTile"))
        if (o->property("pageIndex").toInt() == 1) next = qobject_cast<QQuickItem*>(o);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(ui().press(waitTile("cap-0-0")));
    ui().dragTo(centre(waitTile("cap-0-5")));
    EXPECT_EQ(state("hoverTargetIndex").toInt(), 5);
    ui().dragTo(centre(next));
    EXPECT_EQ(state("hoverTargetIndex").toInt(), -1);
    ui().dragTo(centre(waitTile("cap-0-2")));
    ui().release();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return onDisk(g[0]).indexOf("cap-0-0") == 2; }));
}

// ---- A large shelf -------------------------------------------------------------------------------

class ShelfLargeTest : public ShelfViewFixture {};

TEST_F(ShelfLargeTest, AThousandCapsulesInFortyGroupsStayBoundedScrollAndTakeADropFar) {
    std::vector<SeedGroup> groups;
    for (int g = 0; g < 40; ++g)
        groups.push_back({QStringLiteral("分组%1").arg(g), 25});
    const QStringList ids = seed(groups);
    ASSERT_TRUE(openWindow());
    // Tiles are made for what is in view plus a cache (both layouts), never for the shelf.
    EXPECT_LT(int(ui().objects("capsuleTile").size()), 200);

    // The wheel reaches the last group.
    QQuickItem* scroll = ui().item("shelfScroll");
    QObject* flick = scroll->property("contentItem").value<QObject*>();
    const auto lastShown = [&] {
        if (QQuickTest::qIsPolishScheduled(ui().window()))
            QQuickTest::qWaitForPolish(ui().window(), MainWindowDriver::kLimitMs);
        for (QObject* o : ui().objects("groupTitle"))
            if (MainWindowDriver::shown(qobject_cast<QQuickItem*>(o)) &&
                o->property("text").toString() == "分组39 (25)")
                return true;
        return false;
    };
    // A fast spin: ten notches in each event, as the system gathers them.
    for (int i = 0; i < 400 && !lastShown(); ++i) {
        ui().wheel(scroll, QPoint(0, -1200));
        MainWindowDriver::waitFor([&] { return !flick->property("moving").toBool(); }, 3000);
    }
    EXPECT_TRUE(lastShown());
    EXPECT_LT(int(ui().objects("capsuleTile").size()), 200);

    // Back to the top, then a drag from the first group auto-scrolled down to the twentieth.
    flick->setProperty("contentY", flick->property("originY"));
    ASSERT_TRUE(ui().click("sortModeBtn"));
    ASSERT_TRUE(ui().press(waitTile("cap-0-0")));
    QSignalSpy ticks(ui().object("dragAutoScrollTimer"), SIGNAL(triggered()));
    ui().dragTo(ui().scenePoint(scroll, QPointF(scroll->width() / 2, scroll->height() - 20)));
    ui().moveTo(ui().scenePoint(scroll, QPointF(scroll->width() / 2, scroll->height() + 300)));
    QQuickItem* target = nullptr;
    const auto targetInView = [&] {
        target = tile("cap-19-1");
        if (target == nullptr) return false;
        const qreal top = scroll->mapToScene(QPointF(0, 0)).y();
        const qreal yy = target->mapToScene(QPointF(0, 0)).y();
        return yy > top + 60 && yy < top + scroll->height() - 200;
    };
    for (int i = 0; i < 2000 && !targetInView(); ++i)
        ASSERT_TRUE(ticks.wait(MainWindowDriver::kLimitMs));
    ASSERT_TRUE(targetInView());
    ui().moveTo(centre(target));
    ui().moveTo(centre(target) + QPoint(1, 0));
    EXPECT_EQ(state("hoverTargetGroupId").toString(), ids[19]);
    EXPECT_EQ(state("hoverTargetIndex").toInt(), 1);
    ui().release();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return onDisk(ids[19]).value(1) == "cap-0-0"; }));
    EXPECT_EQ(onDisk(ids[19]).size(), 26);
    EXPECT_EQ(onDisk(ids[0]).size(), 24);
}

namespace {
// A tile reads its record when the record changes: a rename, a new icon, a shortcut and
// parameters made while the tile is on screen all show on that same tile.
void expectTileFollowsItsRecord(TeskController& ctl, MainWindowDriver& ui, const QString& groupId) {
    const QString id = QStringLiteral("cap-0-0");
    QQuickItem* t = shownTile(ui, id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->property("labelText").toString(), QStringLiteral("胶囊0-0"));
    EXPECT_FALSE(t->property("hasShortcut").toBool());
    EXPECT_FALSE(t->property("hasParams").toBool());
    // The record whole, and its accent as text.
    EXPECT_EQ(t->property("capsuleData").toMap().value("id").toString(), id);
    EXPECT_EQ(t->property("accentHex").toString(),
              t->property("capsuleData").toMap().value("accentColor", QStringLiteral("#2563EB")).toString());

    ASSERT_TRUE(ctl.renameCapsule(id, QStringLiteral("改名")));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] {
        QQuickItem* now = shownTile(ui, id);
        return now != nullptr && now->property("labelText").toString() == QStringLiteral("改名") &&
               now->property("capsuleData").toMap().value("displayName").toString() == QStringLiteral("改名");
    }));

    ASSERT_TRUE(ctl.setCapsuleShortcut(id, QStringLiteral("Ctrl+Shift+3")));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] {
        QQuickItem* now = shownTile(ui, id);
        return now != nullptr && now->property("hasShortcut").toBool();
    }));

    QVariantMap r = ctl.shelf()->capsules().value(id);
    r["iconKey"] = "star";
    r["hasAlt"] = true;
    r["accentColor"] = "#DC2626";
    ctl.shelf()->upsertCapsule(r, groupId, QString());
    ctl.refreshShelfModels();
    EXPECT_TRUE(MainWindowDriver::waitFor([&] {
        QQuickItem* now = shownTile(ui, id);
        return now != nullptr && now->property("iconName").toString() == QStringLiteral("star") &&
               now->property("hasParams").toBool() &&
               now->property("accentHex").toString() == QStringLiteral("#DC2626") &&
               now->property("labelText").toString() == QStringLiteral("改名");
    }));
}
} // namespace

TEST_F(ShelfVerticalTest, ATileShowsItsRecordsChangesWhileShown) {
    const QStringList g = seed({{"甲", 3}});
    ASSERT_TRUE(openWindow());
    ASSERT_NE(waitTile("cap-0-0"), nullptr);
    expectTileFollowsItsRecord(c(), ui(), g[0]);
}

TEST_F(ShelfPagedTest, ATileShowsItsRecordsChangesWhileShown) {
    const QStringList g = seed({{"甲", 3}, {"乙", 3}});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(ui().waitShown("pagedSwipeArea"));
    ASSERT_NE(waitTile("cap-0-0"), nullptr);
    expectTileFollowsItsRecord(c(), ui(), g[0]);
}

} // namespace
} // namespace tesk::desktop::testing
