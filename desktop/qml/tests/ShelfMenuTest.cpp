// The shelf's context menus and small modals in the real window beside the real controller on
// real shelf files: every entry with its enabled state, what each modal hands the controller,
// what lands on disk, and bad input as the designer types it.

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <utility>

#include <gtest/gtest.h>

#include "ShelfViewTestSupport.h"

namespace tesk::desktop::testing {
namespace {

class ShelfMenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        group = c().createShelfGroup(QStringLiteral("测试组"));
        ASSERT_FALSE(group.isEmpty());
        const QVariantList schema{QVariantMap{{"key", "mm"}, {"type", "number"}, {"defaultValue", 3}}};
        for (const char* id : {"a", "b", "c", "d", "e"}) {
            QVariantMap r{{"id", id}, {"name", QString::fromLatin1(id)}, {"code", "1;"}};
            if (QString::fromLatin1(id) != "b") r.insert("paramsSchema", schema);
            ASSERT_FALSE(c().shelf()->upsertCapsule(r, group, QString()).isEmpty());
        }
        c().refreshShelfModels();
        c().clearToast();
    }
    QObject* shelf() const { return shelfView(*ui_); }
    QObject* popup(const QString& key) const { return shelfPopup(*ui_, key); }
    QVariant live(const QString& id) const { return liveCapsule(*ui_, id); }
    QVariant groupRow(const QString& id) const {
        for (const QVariant& g : controller_->shelfGroups())
            if (g.toMap().value("id").toString() == id) return g;
        return {};
    }
    // Places a context menu at a point of the shelf (for the placement rule alone).
    void openAt(QObject* menu, qreal x, qreal y, bool alignRight) const {
        QMetaObject::invokeMethod(shelf(), "openContextPopup", Q_ARG(QVariant, QVariant::fromValue(menu)),
                                  Q_ARG(QVariant, QVariant::fromValue(shelf())), Q_ARG(double, x),
                                  Q_ARG(double, y), Q_ARG(bool, alignRight), Q_ARG(double, 0.0));
    }
    // Folds every other group and opens this one, as the designer does to reach a card low on a
    // long shelf.
    void showOnly(const QString& groupId) {
        for (const QVariant& g : c().shelfGroups()) {
            const QVariantMap row = g.toMap();
            if (row.value("expanded").toBool() != (row.value("id").toString() == groupId)) {
                ASSERT_TRUE(c().toggleShelfGroup(row.value("id").toString()));
            }
        }
    }
    QString groupOf(const QString& capsuleId) const {
        return live(capsuleId).toMap().value("groupId").toString();
    }
    QQuickItem* shownMoreButton(const QString& groupId) const {
        for (QObject* o : ui_->objects(QStringLiteral("grpMoreBtn"))) {
            auto* b = qobject_cast<QQuickItem*>(o);
            QQuickItem* row = b && b->parentItem() ? b->parentItem()->parentItem() : nullptr;
            if (b && row && MainWindowDriver::shown(b) && row->property("groupId").toString() == groupId)
                return b;
        }
        return nullptr;
    }
    // Opens a menu with a click on its opener; each opening clicks a point of its own, as two
    // clicks on one spot count as a double click.
    QObject* openWith(const QString& key, QQuickItem* opener, Qt::MouseButton button) {
        QObject* menu = popup(key);
        if (!menu || !opener) return nullptr;
        // A menu still fading out takes the clicks under it (the tiles move when sort mode
        // turns on or off); the designer's next click comes after it has gone.
        for (const char* other : {"scriptCtxMenu", "groupCtxMenu"})
            EXPECT_TRUE(closed(popup(QString::fromLatin1(other)))) << other;
        const int nth = clicks_++ % 4;
        EXPECT_TRUE(ui_->click(opener, QPoint(4 + 4 * nth, 4 + 2 * (nth % 2)), button));
        EXPECT_TRUE(MainWindowDriver::waitFor([&] { return menu->property("opened").toBool(); }))
            << key.toStdString();
        return menu;
    }
    // The capsule menu as the designer opens it: a right click on the capsule's tile.
    QObject* openCapsuleMenu(const QString& id) {
        showOnly(groupOf(id));
        QQuickItem* tile = nullptr;
        EXPECT_TRUE(MainWindowDriver::waitFor([&] { return (tile = shownTile(*ui_, id)) != nullptr; }));
        QObject* menu = openWith(QStringLiteral("scriptCtxMenu"), tile, Qt::RightButton);
        if (menu) {
            EXPECT_EQ(menu->property("targetCapsule").toMap().value("id").toString(), id);
        }
        return menu;
    }
    // The first built-in capsule the shelf shows.
    QString firstBuiltin() {
        for (const QVariant& g : c().shelfGroups())
            for (const QVariant& s : g.toMap().value("scripts").toList())
                if (s.toMap().value("sourceType").toString() == "builtin")
                    return s.toMap().value("id").toString();
        return {};
    }
    // The group menu from the "more" button of the group's header.
    QObject* openGroupMenu(const QString& id) {
        showOnly(id);
        QQuickItem* more = nullptr;
        EXPECT_TRUE(MainWindowDriver::waitFor([&] { return (more = shownMoreButton(id)) != nullptr; }));
        QObject* menu = openWith(QStringLiteral("groupCtxMenu"), more, Qt::LeftButton);
        EXPECT_EQ(shelf()->property("activeGroupTarget").toMap().value("id").toString(), id);
        return menu;
    }
    bool enabled(const QString& name) const { return ui_->property(name, "enabled").toBool(); }
    QString text(const QString& name) const { return ui_->property(name, "text").toString(); }
    int positionOf(const QString& id) const { return live(id).toMap().value("orderIndex").toInt() + 1; }
    bool closed(QObject* p) const {
        return MainWindowDriver::waitFor([&] { return !p->property("visible").toBool(); });
    }
    void replaceField(const QString& name, const QString& typed) const {
        ASSERT_TRUE(ui_->click(name));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->key(Qt::Key_Backspace);
        if (!typed.isEmpty()) ui_->type(typed);
    }

    QString group;
    int clicks_ = 0;
};

TEST_F(ShelfMenuTest, TheCapsuleMenuActsOnItsLiveRowAndItsSortBarKeepsItOpen) {
    QObject* menu = openCapsuleMenu("c");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(text("capSortBadge"), QStringLiteral("第 3 / 5 位"));
    EXPECT_EQ(ui_->property("capMenuSortPos", "hintText").toString(), QStringLiteral("#1~5"));
    EXPECT_TRUE(enabled("capMenuParams"));
    EXPECT_TRUE(enabled("capMenuClickMode"));
    EXPECT_EQ(text("capMenuClickMode"), QStringLiteral("左键点击弹出参数框"));
    EXPECT_EQ(text("capMenuVersionLabel"), QStringLiteral("v1")); // not built-in: shown at revision 1
    ui_->screenshot(QStringLiteral("shelf-capsule-menu"));

    // "前移" is silent and keeps the menu on the moved row; "置顶" is told.
    ASSERT_TRUE(ui_->click(QStringLiteral("capSortPrev")));
    EXPECT_TRUE(menu->property("opened").toBool());
    EXPECT_EQ(text("capSortBadge"), QStringLiteral("第 2 / 5 位"));
    EXPECT_TRUE(c().lastToast().isEmpty());
    ASSERT_TRUE(ui_->click(QStringLiteral("capSortTop")));
    EXPECT_EQ(c().lastToast(), QStringLiteral("已将「c」移至第 1 位"));
    EXPECT_EQ(text("capSortBadge"), QStringLiteral("第 1 / 5 位"));
    EXPECT_FALSE(enabled("capSortTop"));
    EXPECT_FALSE(enabled("capSortPrev"));
    EXPECT_TRUE(enabled("capSortEnd"));

    // The click behaviour follows the stored flag while the menu is open elsewhere.
    ASSERT_TRUE(c().setCapsulePromptParamsOnClick("c", true));
    EXPECT_EQ(text("capMenuClickMode"), QStringLiteral("左键改为静默直跑"));
    EXPECT_EQ(ui_->property("capMenuClickMode", "hintText").toString(), QStringLiteral("已开启"));
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuClickMode")));
    EXPECT_TRUE(closed(menu));
    EXPECT_FALSE(c().shelf()->capsuleById("c").value("promptParamsOnClick").toBool());

    // A capsule without a schema: no parameter entries.
    menu = openCapsuleMenu("b");
    EXPECT_FALSE(enabled("capMenuParams"));
    EXPECT_FALSE(enabled("capMenuClickMode"));
    EXPECT_TRUE(enabled("capMenuRun"));

    // Deleted by another path: the menu closes. Deleted from the menu: the folder goes.
    ASSERT_TRUE(c().deleteCapsule("b"));
    EXPECT_TRUE(closed(menu));
    menu = openCapsuleMenu("c");
    const QString folder = c().shelf()->capsuleDir("c");
    ASSERT_TRUE(QFileInfo::exists(folder));
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuDelete")));
    EXPECT_TRUE(closed(menu));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(c().lastToast(), QStringLiteral("已从本地胶囊库移除"));
}

// The menu follows its capsule from the moment it shows, also while it still fades in: a
// capsule moved meanwhile shows its new place, one deleted meanwhile closes the menu.
TEST_F(ShelfMenuTest, TheCapsuleMenuFollowsItsCapsuleWhileItFadesIn) {
    showOnly(group);
    QObject* menu = popup(QStringLiteral("scriptCtxMenu"));
    ASSERT_NE(menu, nullptr);
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return (tile = shownTile(*ui_, "c")) != nullptr; }));
    ASSERT_TRUE(ui_->click(tile, QPoint(6, 6), Qt::RightButton));
    ASSERT_TRUE(menu->property("visible").toBool());
    ASSERT_FALSE(menu->property("opened").toBool());
    ASSERT_TRUE(c().reorderCapsule("c", 0, true));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menu->property("targetCapsule").toMap().value("orderIndex").toInt(), 0);
    EXPECT_EQ(text("capSortBadge"), QStringLiteral("第 1 / 5 位"));
    EXPECT_FALSE(enabled("capSortTop"));
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(closed(menu));

    // The tiles show the capsules by place: the capsule is now on the first tile.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return (tile = shownTile(*ui_, "c")) != nullptr; }));
    ASSERT_TRUE(ui_->click(tile, QPoint(10, 8), Qt::RightButton));
    ASSERT_TRUE(menu->property("visible").toBool());
    ASSERT_FALSE(menu->property("opened").toBool());
    ASSERT_TRUE(c().deleteCapsule("c"));
    EXPECT_TRUE(closed(menu));
}

TEST_F(ShelfMenuTest, TheOnlyCapsuleOfItsGroupHasNoPlaceToMove) {
    const QString alone = c().createShelfGroup(QStringLiteral("单独"));
    ASSERT_TRUE(c().moveCapsule("e", alone));
    openCapsuleMenu("e");
    EXPECT_EQ(text("capSortBadge"), QStringLiteral("第 1 / 1 位"));
    for (const char* name : {"capSortTop", "capSortPrev", "capSortNext", "capSortEnd", "capMenuSortPos"})
        EXPECT_FALSE(enabled(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(ui_->property("capMenuSortPos", "hintText").toString().isEmpty());
}

TEST_F(ShelfMenuTest, TheGroupMenuRenamesAndDeletesItsGroup) {
    QObject* menu = openGroupMenu(group);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(enabled("grpMenuDelete"));
    EXPECT_EQ(text("grpMenuSort"), QStringLiteral("调整胶囊排序..."));
    ui_->screenshot(QStringLiteral("shelf-group-menu"));

    ASSERT_TRUE(ui_->click(QStringLiteral("grpMenuRename")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("groupNameInput")));
    EXPECT_EQ(text("groupNameInput"), QStringLiteral("测试组"));
    EXPECT_EQ(text("groupPopupTitle"), QStringLiteral("重命名分组"));
    replaceField(QStringLiteral("groupNameInput"), QStringLiteral("  包装  "));
    ui_->screenshot(QStringLiteral("shelf-group-name"));
    ASSERT_TRUE(ui_->click(QStringLiteral("confirmGroupBtn")));
    EXPECT_EQ(groupRow(group).toMap().value("name").toString(), QStringLiteral("包装"));
    EXPECT_EQ(c().lastToast(), QStringLiteral("分组已重命名为「包装」"));

    // A new group with a blank name: the button is off, Enter closes without a group.
    const qsizetype groups = c().shelfGroups().size();
    QMetaObject::invokeMethod(shelf(), "openGroupNameDialog", Q_ARG(bool, false),
                              Q_ARG(QVariant, QVariant()));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("groupNameInput")));
    EXPECT_EQ(text("groupPopupTitle"), QStringLiteral("新建胶囊分组"));
    ui_->type(QStringLiteral("   "));
    EXPECT_FALSE(enabled("confirmGroupBtn"));
    ui_->key(Qt::Key_Return);
    EXPECT_TRUE(closed(popup(QStringLiteral("groupPopup"))));
    EXPECT_EQ(c().shelfGroups().size(), groups);

    // Sort mode from the menu, then the delete entry: capsules go to the first group.
    menu = openGroupMenu(group);
    ASSERT_TRUE(ui_->click(QStringLiteral("grpMenuSort")));
    EXPECT_TRUE(shelf()->property("sortMode").toBool());
    menu = openGroupMenu(group);
    EXPECT_EQ(text("grpMenuSort"), QStringLiteral("退出胶囊排序模式"));
    const QString first = c().shelf()->groups().first().id;
    ASSERT_TRUE(ui_->click(QStringLiteral("grpMenuDelete")));
    EXPECT_TRUE(closed(menu));
    EXPECT_FALSE(groupRow(group).isValid());
    EXPECT_EQ(c().shelf()->groups().first().id, first);
    EXPECT_TRUE(c().shelf()->groups().first().capsuleIds.contains("a"));
}

TEST_F(ShelfMenuTest, APresetShortcutIsBoundAndRunsFromTheWindow) {
    ASSERT_TRUE(c().setCapsuleShortcut("d", QStringLiteral("ctrl+shift+2")));
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuShortcut")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("shortcutInput")));
    EXPECT_TRUE(text("shortcutInput").isEmpty());
    ASSERT_TRUE(ui_->click(QStringLiteral("shortcutPreset_Ctrl+Shift+2")));
    EXPECT_EQ(text("shortcutInput"), QStringLiteral("Ctrl+Shift+2"));
    ui_->screenshot(QStringLiteral("shelf-shortcut"));
    ASSERT_TRUE(ui_->click(QStringLiteral("saveShortcutBtn")));
    EXPECT_EQ(c().shelf()->shortcuts().value("a"), QStringLiteral("Ctrl+Shift+2"));
    EXPECT_FALSE(c().shelf()->shortcuts().contains("d"));
    EXPECT_EQ(c().lastToast(), QStringLiteral("已绑定快捷键 Ctrl+Shift+2"));

    // The window's shortcut runs it (without a host the run ends in its error record). The
    // designer presses it once the menu has faded: a popup that closes on Escape keeps the
    // window's shortcuts while it stands.
    ASSERT_TRUE(closed(popup(QStringLiteral("scriptCtxMenu"))));
    const qsizetype before = c().messages().size();
    ui_->key(Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().messages().size() > before; }));

    // The hint shows it; an empty field clears it like "清除".
    openCapsuleMenu("a");
    EXPECT_EQ(ui_->property("capMenuShortcut", "hintText").toString(), QStringLiteral("Ctrl+Shift+2"));
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuShortcut")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("shortcutInput")));
    replaceField(QStringLiteral("shortcutInput"), QString());
    ASSERT_TRUE(ui_->click(QStringLiteral("saveShortcutBtn")));
    EXPECT_FALSE(c().shelf()->shortcuts().contains("a"));
    EXPECT_EQ(c().lastToast(), QStringLiteral("已清除快捷键"));
}

TEST_F(ShelfMenuTest, RenameAndMoveHandTheirInputToTheController) {
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuRename")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("renameCapInput")));
    EXPECT_EQ(text("renameCapInput"), QStringLiteral("a"));
    replaceField(QStringLiteral("renameCapInput"), QStringLiteral("刀线"));
    ui_->screenshot(QStringLiteral("shelf-rename"));
    ui_->key(Qt::Key_Return); // Enter saves nothing here
    EXPECT_TRUE(c().shelf()->aliases().value("a").isEmpty());
    ASSERT_TRUE(ui_->click(QStringLiteral("saveRenameCapBtn")));
    EXPECT_EQ(live("a").toMap().value("displayName").toString(), QStringLiteral("刀线"));
    // An empty name gives the capsule its own name back.
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuRename")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("renameCapInput")));
    replaceField(QStringLiteral("renameCapInput"), QString());
    ASSERT_TRUE(ui_->click(QStringLiteral("saveRenameCapBtn")));
    EXPECT_EQ(live("a").toMap().value("displayName").toString(), QStringLiteral("a"));
    EXPECT_EQ(c().lastToast(), QStringLiteral("已更新脚本名称"));

    // Move: every group listed; into a collapsed one, which opens.
    const QString target = c().shelf()->groups().first().id;
    if (groupRow(target).toMap().value("expanded").toBool()) {
        ASSERT_TRUE(c().toggleShelfGroup(target));
    }
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuMove")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("moveGroupBtn")));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("moveGroupBtn")), c().shelfGroups().size());
    ui_->screenshot(QStringLiteral("shelf-move"));
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("moveGroupBtn"), 0)));
    EXPECT_EQ(live("a").toMap().value("groupId").toString(), target);
    EXPECT_TRUE(groupRow(target).toMap().value("expanded").toBool());
    EXPECT_EQ(c().lastToast(), QStringLiteral("已移动脚本分组"));
}

TEST_F(ShelfMenuTest, TheMoveModalOfAShelfOfManyGroupsScrollsToTheLastGroup) {
    QString last;
    for (int i = 0; i < 30; ++i)
        last = c().shelf()->createGroup(QStringLiteral("分组 %1").arg(i));
    c().refreshShelfModels();
    ui_->window()->resize(ui_->window()->width(), ui_->window()->minimumHeight());
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->window()->height() == ui_->window()->minimumHeight(); }));
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuMove")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("moveGroupBtn")));
    const qsizetype groups = c().shelfGroups().size();
    ASSERT_EQ(ui_->shownCount(QStringLiteral("moveGroupBtn")), groups);
    QQuickItem* content = ui_->window()->contentItem();
    QQuickItem* firstBtn = ui_->shownItem(QStringLiteral("moveGroupBtn"), 0);
    QQuickItem* lastBtn = ui_->shownItem(QStringLiteral("moveGroupBtn"), int(groups) - 1);
    QQuickItem* scroll = ui_->item(QStringLiteral("moveGroupScroll"));
    // In the window and in the part of the list on view.
    const auto reachable = [&](QQuickItem* item) {
        return MainWindowDriver::within(item, content) &&
               (scroll == nullptr || MainWindowDriver::within(item, scroll));
    };
    EXPECT_TRUE(reachable(firstBtn));
    EXPECT_FALSE(reachable(lastBtn));

    // The wheel over the list brings the last group into view, and a click there moves the
    // capsule into it.
    for (int i = 0; i < 40 && scroll != nullptr && !reachable(lastBtn); ++i) {
        const double before = scroll->property("contentY").toDouble();
        ui_->wheel(scroll, QPoint(0, -120));
        // A notch of the mouse wheel moves the list over a few frames.
        MainWindowDriver::waitFor([&] {
            return scroll->property("contentY").toDouble() != before && !scroll->property("moving").toBool();
        });
    }
    ASSERT_TRUE(reachable(lastBtn));
    ASSERT_TRUE(ui_->click(lastBtn));
    EXPECT_EQ(groupOf("a"), last);
    EXPECT_EQ(c().lastToast(), QStringLiteral("已移动脚本分组"));

    // Opened again it starts at the first group; Tab walks the keys down the list, each group
    // coming into view as it takes them.
    openCapsuleMenu("b");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuMove")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("moveGroupBtn")));
    lastBtn = ui_->shownItem(QStringLiteral("moveGroupBtn"), int(groups) - 1);
    ASSERT_TRUE(reachable(ui_->shownItem(QStringLiteral("moveGroupBtn"), 0)));
    ASSERT_FALSE(reachable(lastBtn));
    ASSERT_TRUE(ui_->tabTo(lastBtn, int(2 * groups)));
    EXPECT_TRUE(reachable(lastBtn));
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(groupOf("b"), last);
}

TEST_F(ShelfMenuTest, TheSortPositionModalClampsWhatIsTyped) {
    openCapsuleMenu("c");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuSortPos")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("sortPosInput")));
    EXPECT_EQ(text("sortPosInput"), QStringLiteral("3"));
    EXPECT_TRUE(text("sortPosSubtitle").endsWith(QStringLiteral("当前第 3 / 5 位")));
    EXPECT_EQ(text("quickEndBtn"), QStringLiteral("移至末尾 (#5)"));
    EXPECT_TRUE(enabled("decSortPosBtn"));
    EXPECT_TRUE(enabled("incSortPosBtn"));
    // Typing replaces the selected number; 9 is past the end: Enter applies nothing.
    ui_->type(QStringLiteral("9"));
    EXPECT_EQ(text("sortPosInput"), QStringLiteral("9"));
    EXPECT_FALSE(enabled("incSortPosBtn"));
    ui_->key(Qt::Key_Return);
    EXPECT_TRUE(ui_->shown(QStringLiteral("sortPosInput")));
    EXPECT_EQ(positionOf("c"), 3);
    ui_->screenshot(QStringLiteral("shelf-sort-position"));
    ASSERT_TRUE(ui_->click(QStringLiteral("applySortPosBtn")));
    EXPECT_EQ(positionOf("c"), 5);
    EXPECT_EQ(c().lastToast(), QStringLiteral("已将「c」移至第 5 位"));

    // 0 moves it first; an empty field applies the current place: no move, no toast.
    QMetaObject::invokeMethod(shelf(), "openSortPositionDialogFor", Q_ARG(QVariant, live("c")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("sortPosInput")));
    ui_->type(QStringLiteral("0"));
    ASSERT_TRUE(ui_->click(QStringLiteral("applySortPosBtn")));
    EXPECT_EQ(positionOf("c"), 1);
    c().clearToast();
    QMetaObject::invokeMethod(shelf(), "openSortPositionDialogFor", Q_ARG(QVariant, live("c")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("sortPosInput")));
    ui_->key(Qt::Key_Backspace);
    EXPECT_FALSE(enabled("quickTopBtn"));
    ASSERT_TRUE(ui_->click(QStringLiteral("applySortPosBtn")));
    EXPECT_EQ(positionOf("c"), 1);
    EXPECT_TRUE(c().lastToast().isEmpty());
}

// From the field, Tab reaches the steppers and the quick places; Space presses each one.
TEST_F(ShelfMenuTest, TabReachesTheSortPositionModalsSteppersAndSpacePressesThem) {
    openCapsuleMenu("c");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuSortPos")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("sortPosInput")));
    ASSERT_EQ(ui_->focusedName(), QStringLiteral("sortPosInput"));
    QStringList passed;
    ASSERT_TRUE(ui_->tabTo(QStringLiteral("incSortPosBtn"), 4, &passed)) << passed.join(',').toStdString();
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(text("sortPosInput"), QStringLiteral("4"));
    passed.clear();
    ASSERT_TRUE(ui_->tabTo(QStringLiteral("decSortPosBtn"), 8, &passed)) << passed.join(',').toStdString();
    ui_->key(Qt::Key_Space);
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(text("sortPosInput"), QStringLiteral("2"));
    EXPECT_EQ(positionOf("c"), 3);
    ASSERT_TRUE(ui_->tabTo(QStringLiteral("quickEndBtn"), 8));
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(positionOf("c"), 5);
    EXPECT_TRUE(closed(popup(QStringLiteral("sortPosPopup"))));

    QMetaObject::invokeMethod(shelf(), "openSortPositionDialogFor", Q_ARG(QVariant, live("c")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("sortPosInput")));
    ASSERT_TRUE(ui_->tabTo(QStringLiteral("quickTopBtn"), 8));
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(positionOf("c"), 1);
    EXPECT_TRUE(closed(popup(QStringLiteral("sortPosPopup"))));
}

TEST_F(ShelfMenuTest, TheCodeModalSavesANewRevisionAndClonesABuiltIn) {
    QVariantMap own{{"id", "own"}, {"name", "自有"}, {"code", "return 3;"}, {"revision", 3}};
    ASSERT_FALSE(c().shelf()->upsertCapsule(own, group, QStringLiteral("alert('legacy');")).isEmpty());
    c().refreshShelfModels();
    openCapsuleMenu("own");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuCode")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("codeEditor")));
    EXPECT_EQ(text("codePopupTitle"), QStringLiteral("自有 · v3"));
    EXPECT_EQ(text("codeEditor"), QStringLiteral("return 3;"));
    EXPECT_TRUE(enabled("codeTabJsx"));
    EXPECT_TRUE(closed(popup(QStringLiteral("scriptCtxMenu"))));
    ui_->screenshot(QStringLiteral("shelf-code"));

    // Edits dropped by a tab switch; the JSX tab is read-only without a footer.
    replaceField(QStringLiteral("codeEditor"), QStringLiteral("return 5;"));
    ASSERT_TRUE(ui_->click(QStringLiteral("codeTabJsx")));
    EXPECT_EQ(text("codeEditor"), QStringLiteral("alert('legacy');"));
    EXPECT_TRUE(ui_->property("codeEditor", "readOnly").toBool());
    EXPECT_FALSE(ui_->shown(QStringLiteral("saveCodeBtn")));
    ASSERT_TRUE(ui_->click(QStringLiteral("codeTabNative")));
    EXPECT_EQ(text("codeEditor"), QStringLiteral("return 3;"));

    // A blank save changes nothing; a real one gives v4 on disk and in the title.
    replaceField(QStringLiteral("codeEditor"), QStringLiteral("  "));
    ASSERT_TRUE(ui_->click(QStringLiteral("saveCodeBtn")));
    EXPECT_EQ(c().shelf()->capsuleById("own").value("revision").toInt(), 3);
    replaceField(QStringLiteral("codeEditor"), QStringLiteral("return 4;"));
    ASSERT_TRUE(ui_->click(QStringLiteral("saveCodeBtn")));
    EXPECT_EQ(text("codePopupTitle"), QStringLiteral("自有 · v4"));
    EXPECT_EQ(c().lastToast(), QStringLiteral("源码已保存为 v4（旧版已自动快照）"));
    ShelfStore reread(c().shelfRootPath());
    reread.setBuiltinCatalogue({});
    reread.initialize();
    EXPECT_EQ(reread.capsuleById("own").value("revision").toInt(), 4);
    EXPECT_EQ(reread.capsuleById("own").value("code").toString(), QStringLiteral("return 4;"));
    ui_->key(Qt::Key_Escape);
    EXPECT_TRUE(closed(popup(QStringLiteral("codePopup"))));

    // A built-in capsule: read-only, no JSX tab, cloned into an own copy whose thread opens.
    const QString builtin = firstBuiltin();
    ASSERT_FALSE(builtin.isEmpty());
    openCapsuleMenu(builtin);
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuCode")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("codeEditor")));
    EXPECT_TRUE(ui_->property("codeEditor", "readOnly").toBool());
    EXPECT_FALSE(enabled("codeTabJsx"));
    EXPECT_EQ(text("saveCodeBtn"), QStringLiteral("克隆副本并改写"));
    const int total = c().shelfTotalCount();
    ASSERT_TRUE(ui_->click(QStringLiteral("saveCodeBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->root()->property("currentTab").toInt() == 0; }));
    EXPECT_EQ(c().shelfTotalCount(), total + 1);
    EXPECT_FALSE(c().activeThreadCapsuleId().isEmpty());
    EXPECT_NE(c().activeThreadCapsuleId(), builtin);
}

// The editor saves the code as it stands: a no-break space or a line separator inside a string
// keeps its character (a line feed there would end the string mid-way and break the script),
// also around the designer's own typing, whose line breaks are line feeds.
TEST_F(ShelfMenuTest, TheCodeModalSavesEveryCharacterAsWritten) {
    const struct Case {
        const char* what;
        QString code;
    } cases[] = {
        {"a no-break space in a string", QString::fromUtf8("return text.split('\u00a0');")},
        {"a line separator in a string", QString::fromUtf8("const s = 'a\u2028b';\nreturn s;")},
        {"wide spaces and blank lines at the end", QString::fromUtf8("\t// \u3000注释\u00a0\nreturn 1;\n\n")},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString id = QStringLiteral("own%1").arg(++n);
        ASSERT_FALSE(c().shelf()
                         ->upsertCapsule({{"id", id}, {"name", "自有"}, {"code", k.code}}, group, QString())
                         .isEmpty());
        c().refreshShelfModels();
        openCapsuleMenu(id);
        ASSERT_TRUE(ui_->click(QStringLiteral("capMenuCode")));
        ASSERT_TRUE(ui_->waitShown(QStringLiteral("codeEditor")));
        ASSERT_TRUE(ui_->click(QStringLiteral("codeEditor")));
        ui_->key(Qt::Key_Home, Qt::ControlModifier);
        ui_->type(QStringLiteral("x;"));
        // Shift+Enter breaks the line as Enter does.
        ui_->key(Qt::Key_Return, Qt::ShiftModifier);
        ASSERT_TRUE(ui_->click(QStringLiteral("saveCodeBtn")));
        EXPECT_EQ(c().lastToast(), QStringLiteral("源码已保存为 v2（旧版已自动快照）"));
        EXPECT_EQ(c().shelf()->capsuleById(id).value("code").toString(), QStringLiteral("x;\n") + k.code);
        ui_->key(Qt::Key_Escape);
        EXPECT_TRUE(closed(popup(QStringLiteral("codePopup"))));
    }
}

// In the code editor Tab types indentation; Ctrl+Tab leaves it for the save button, which
// Space presses, and Ctrl+Shift+Tab goes back. A read-only editor lets Tab itself go on.
TEST_F(ShelfMenuTest, TheCodeModalsSaveIsReachedByKeysWhileTabStillIndents) {
    QVariantMap own{{"id", "own"}, {"name", "自有"}, {"code", "return 3;"}, {"revision", 3}};
    ASSERT_FALSE(c().shelf()->upsertCapsule(own, group, QString()).isEmpty());
    c().refreshShelfModels();
    openCapsuleMenu("own");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuCode")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("codeEditor")));
    ASSERT_TRUE(ui_->click(QStringLiteral("codeEditor")));
    ui_->key(Qt::Key_End, Qt::ControlModifier);
    ui_->key(Qt::Key_Return);
    ui_->key(Qt::Key_Tab);
    ui_->type(QStringLiteral("x;"));
    EXPECT_EQ(text("codeEditor"), QStringLiteral("return 3;\n\tx;"));
    EXPECT_EQ(ui_->focusedName(), QStringLiteral("codeEditor"));

    ui_->key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(ui_->focusedName(), QStringLiteral("saveCodeBtn"));
    ui_->key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ui_->focusedName(), QStringLiteral("codeEditor"));
    EXPECT_EQ(text("codeEditor"), QStringLiteral("return 3;\n\tx;"));
    ui_->key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(ui_->focusedName(), QStringLiteral("saveCodeBtn"));
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(c().shelf()->capsuleById("own").value("revision").toInt(), 4);
    EXPECT_EQ(c().shelf()->capsuleById("own").value("code").toString(), QStringLiteral("return 3;\n\tx;"));
    ui_->key(Qt::Key_Escape);
    EXPECT_TRUE(closed(popup(QStringLiteral("codePopup"))));

    const QString builtin = firstBuiltin();
    ASSERT_FALSE(builtin.isEmpty());
    openCapsuleMenu(builtin);
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuCode")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("codeEditor")));
    ASSERT_TRUE(ui_->click(QStringLiteral("codeEditor")));
    const QString stored = text("codeEditor");
    ui_->key(Qt::Key_Tab);
    EXPECT_EQ(ui_->focusedName(), QStringLiteral("saveCodeBtn"));
    EXPECT_EQ(text("codeEditor"), stored);
    ui_->key(Qt::Key_Escape);
    EXPECT_TRUE(closed(popup(QStringLiteral("codePopup"))));
}

// While pinyin is being composed in the code editor, the tab keys and Escape are the input
// method's: the keys stay in the editor with the words being typed and the modal stays open;
// once the words are committed Ctrl+Tab and Space save them.
TEST_F(ShelfMenuTest, KeysPressedWhilePinyinIsComposedInTheCodeEditorKeepTheWords) {
    QVariantMap own{{"id", "own"}, {"name", "自有"}, {"code", "return 3;"}, {"revision", 3}};
    ASSERT_FALSE(c().shelf()->upsertCapsule(own, group, QString()).isEmpty());
    c().refreshShelfModels();
    openCapsuleMenu("own");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuCode")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("codeEditor")));
    ASSERT_TRUE(ui_->click(QStringLiteral("codeEditor")));
    ui_->key(Qt::Key_End, Qt::ControlModifier);
    ui_->type(QStringLiteral(" // "));
    ui_->compose(QStringLiteral("daoxian"));
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Tab, Qt::ControlModifier},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_Tab, Qt::NoModifier},
        {Qt::Key_Escape, Qt::NoModifier},
    };
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(int(key) | int(modifiers)).toString().toStdString());
        ui_->key(key, modifiers);
        EXPECT_EQ(ui_->focusedName(), QStringLiteral("codeEditor"));
        EXPECT_EQ(ui_->property("codeEditor", "preeditText").toString(), QStringLiteral("daoxian"));
        EXPECT_EQ(text("codeEditor"), QStringLiteral("return 3; // "));
        EXPECT_TRUE(ui_->property("codePopup", "opened").toBool());
    }
    ui_->compose(QString(), QStringLiteral("刀线"));
    ui_->key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(ui_->focusedName(), QStringLiteral("saveCodeBtn"));
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(c().shelf()->capsuleById("own").value("code").toString(), QStringLiteral("return 3; // 刀线"));
    ui_->key(Qt::Key_Escape);
    EXPECT_TRUE(closed(popup(QStringLiteral("codePopup"))));
}

// In every dialog with a text field, Escape while pinyin is being composed is the input method's
// (it cancels the candidate): the dialog stays open with what was typed. Once the words are
// committed, Escape closes it.
TEST_F(ShelfMenuTest, EscapeWhilePinyinIsComposedKeepsTheDialogAndItsText) {
    struct Case {
        bool groupMenu;
        const char* entry;
        const char* field;
        const char* dialog;
        const char* committed;
    };
    const Case cases[] = {
        {false, "capMenuRename", "renameCapInput", "renameCapPopup", "刀线"},
        {true, "grpMenuRename", "groupNameInput", "groupPopup", "包装"},
        {false, "capMenuShortcut", "shortcutInput", "shortcutPopup", "F"},
        {false, "capMenuSortPos", "sortPosInput", "sortPosPopup", "2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dialog);
        const QString field = QString::fromLatin1(k.field);
        QObject* dialog = popup(QString::fromLatin1(k.dialog));
        ASSERT_NE(dialog, nullptr);
        if (k.groupMenu)
            openGroupMenu(group);
        else
            openCapsuleMenu("c");
        ASSERT_TRUE(ui_->click(QString::fromLatin1(k.entry)));
        ASSERT_TRUE(ui_->waitShown(field));
        ASSERT_TRUE(ui_->click(field));
        ui_->key(Qt::Key_End);
        const QString typed = text(field);
        ui_->compose(QStringLiteral("daoxian"));
        ASSERT_TRUE(ui_->property(field, "inputMethodComposing").toBool());
        ui_->key(Qt::Key_Escape);
        EXPECT_TRUE(dialog->property("opened").toBool());
        EXPECT_TRUE(dialog->property("visible").toBool());
        EXPECT_EQ(ui_->focusedName(), field);
        EXPECT_EQ(ui_->property(field, "preeditText").toString(), QStringLiteral("daoxian"));
        EXPECT_EQ(text(field), typed);
        ui_->compose(QString(), QString::fromUtf8(k.committed));
        EXPECT_EQ(text(field), typed + QString::fromUtf8(k.committed));
        ui_->key(Qt::Key_Escape);
        EXPECT_TRUE(closed(dialog));
    }
}

// The entries that open another view or hand over to the controller: each lands where the
// designer sees it.
TEST_F(ShelfMenuTest, TheOtherEntriesOpenWhatTheyName) {
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuParams")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("runWithParamBtn")));
    EXPECT_EQ(shelf()->property("activeParamCapsule").toMap().value("id").toString(), "a");
    ui_->key(Qt::Key_Escape);
    EXPECT_TRUE(closed(popup(QStringLiteral("paramPopup"))));

    // Sort mode from the menu, and back; the entry's text follows.
    QObject* menu = openCapsuleMenu("a");
    EXPECT_EQ(text("capMenuSortMode"), QStringLiteral("开启拖拽排序模式"));
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuSortMode")));
    EXPECT_TRUE(closed(menu));
    EXPECT_TRUE(shelf()->property("sortMode").toBool());
    openCapsuleMenu("a");
    EXPECT_EQ(text("capMenuSortMode"), QStringLiteral("退出拖拽排序模式"));
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuSortMode")));
    EXPECT_FALSE(shelf()->property("sortMode").toBool());

    // Pin and menu registration without a real Illustrator: refused by the controller.
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuPin")));
    EXPECT_EQ(c().lastToast(), QStringLiteral("请先连接真实 Adobe Illustrator 后再钉到顶部控制条"));
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuNativeMenu")));
    EXPECT_EQ(c().lastToast(), QStringLiteral("请先连接真实 Adobe Illustrator"));

    // The group menu's import is preset to its group; its folder entry opens the shelf folder.
    openGroupMenu(group);
    ASSERT_TRUE(ui_->click(QStringLiteral("grpMenuImport")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        QObject* d = ui_->object(QStringLiteral("jsxImportDialog"));
        return d && d->property("opened").toBool();
    }));
    EXPECT_EQ(ui_->object(QStringLiteral("jsxImportDialog"))->property("defaultGroupId").toString(), group);
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(closed(ui_->object(QStringLiteral("jsxImportDialog"))));
    openGroupMenu(group);
    ASSERT_TRUE(ui_->click(QStringLiteral("grpMenuFolder")));
    ASSERT_FALSE(shell_->opened.isEmpty());
    EXPECT_EQ(shell_->opened.last(), QUrl::fromLocalFile(c().shelfRootPath()));

    // The code modal's "AI 迭代" and the menu's thread entry open the capsule's own thread.
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuCode")));
    ASSERT_TRUE(ui_->click(QStringLiteral("aiIterFromCodeBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->root()->property("currentTab").toInt() == 0; }));
    EXPECT_EQ(c().activeThreadCapsuleId(), "a");
    EXPECT_FALSE(popup(QStringLiteral("codePopup"))->property("visible").toBool());
    c().switchToFreeChat();
    // The capsule menu that opened the code modal may still be fading out over the tabs on a
    // busy machine, and would take the click; the designer's next click comes after it.
    ASSERT_TRUE(closed(popup(QStringLiteral("scriptCtxMenu"))));
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn2")));
    openCapsuleMenu("d");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuAiThread")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->root()->property("currentTab").toInt() == 0; }));
    EXPECT_EQ(c().activeThreadCapsuleId(), "d");

    // Icons need a login: the controller says so and asks for it (last: the login opens).
    ASSERT_TRUE(closed(popup(QStringLiteral("scriptCtxMenu")))); // it spans the window, tabs included
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn2")));
    openCapsuleMenu("a");
    EXPECT_TRUE(enabled("capMenuIcon"));
    EXPECT_EQ(text("capMenuIcon"), QStringLiteral("AI 绘制 / 重绘矢量图标"));
    QSignalSpy login(&c(), &TeskController::requestOpenLoginModal);
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuIcon")));
    EXPECT_EQ(login.count(), 1);
    EXPECT_TRUE(c().iconGeneratingIds().isEmpty());
}

// The modals hold the keyboard: from the field Tab reaches the buttons, and Space presses the
// one reached, so a name or a shortcut typed is saved and a group chosen without the mouse.
TEST_F(ShelfMenuTest, TabReachesTheModalsButtonsAndSpacePressesThem) {
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuRename")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("renameCapInput")));
    replaceField(QStringLiteral("renameCapInput"), QStringLiteral("刀线"));
    QStringList passed;
    ASSERT_TRUE(ui_->tabTo(QStringLiteral("saveRenameCapBtn"), 4, &passed)) << passed.join(',').toStdString();
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(live("a").toMap().value("displayName").toString(), QStringLiteral("刀线"));
    EXPECT_TRUE(closed(popup(QStringLiteral("renameCapPopup"))));

    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuShortcut")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("shortcutInput")));
    replaceField(QStringLiteral("shortcutInput"), QStringLiteral("Ctrl+Shift+3"));
    ASSERT_TRUE(ui_->tabTo(QStringLiteral("saveShortcutBtn"), 4));
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(c().shelf()->shortcuts().value("a"), QStringLiteral("Ctrl+Shift+3"));
    EXPECT_TRUE(closed(popup(QStringLiteral("shortcutPopup"))));

    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuMove")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("moveGroupBtn")));
    ASSERT_TRUE(ui_->tabTo(QStringLiteral("moveGroupBtn"), 4));
    QString chosen;
    for (QObject* o : ui_->objects(QStringLiteral("moveGroupBtn"))) {
        auto* b = qobject_cast<QQuickItem*>(o);
        if (b && b->hasActiveFocus()) chosen = b->property("modelData").toMap().value("id").toString();
    }
    ASSERT_FALSE(chosen.isEmpty());
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(live("a").toMap().value("groupId").toString(), chosen);
    EXPECT_EQ(c().lastToast(), QStringLiteral("已移动脚本分组"));
    EXPECT_TRUE(closed(popup(QStringLiteral("movePopup"))));
}

// A group reached by Tab before Escape keeps no keys for the next opening: the move modal
// opened for another capsule does not move it on the first Space into a group not looked at.
TEST_F(ShelfMenuTest, TheMoveModalOpenedAgainTakesNoGroupReachedAtItsLastOpening) {
    QObject* move = popup(QStringLiteral("movePopup"));
    const QString before = groupOf("b");
    openCapsuleMenu("a");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuMove")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("moveGroupBtn")));
    QString reached;
    for (int i = 0; i < 8 && (reached.isEmpty() || reached == before); ++i) {
        ASSERT_TRUE(ui_->tabTo(QStringLiteral("moveGroupBtn"), 8));
        for (QObject* o : ui_->objects(QStringLiteral("moveGroupBtn"))) {
            auto* b = qobject_cast<QQuickItem*>(o);
            if (b && b->hasActiveFocus()) reached = b->property("modelData").toMap().value("id").toString();
        }
    }
    ASSERT_FALSE(reached.isEmpty());
    ASSERT_NE(reached, before) << "no other group to reach";
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(closed(move));
    EXPECT_EQ(groupOf("a"), before);

    openCapsuleMenu("b");
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuMove")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return move->property("opened").toBool(); }));
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(groupOf("b"), before) << "Space moved the capsule into the group reached at the last opening";
    EXPECT_TRUE(move->property("visible").toBool());
    ui_->key(Qt::Key_Escape);
    EXPECT_TRUE(closed(move));
}

// Escape or a press outside closes each small modal without a call: the shelf stays as it was.
TEST_F(ShelfMenuTest, EscapeAndAPressOutsideCloseEveryModalWithoutAChange) {
    struct Case {
        const char* entry;
        const char* popup;
        const char* field;
    };
    const Case cases[] = {{"capMenuRename", "renameCapPopup", "renameCapInput"},
                          {"capMenuShortcut", "shortcutPopup", "shortcutInput"},
                          {"capMenuMove", "movePopup", nullptr},
                          {"capMenuSortPos", "sortPosPopup", "sortPosInput"}};
    showOnly(groupOf("c")); // the folding the menu's opening does is stored, before the snapshot
    const QByteArray index = readFile(dataPath("shelf/shelf.index.json"));
    for (const Case& cs : cases) {
        for (bool outside : {false, true}) {
            openCapsuleMenu("c");
            ASSERT_TRUE(ui_->click(QString::fromLatin1(cs.entry))) << cs.entry;
            QObject* p = popup(QString::fromLatin1(cs.popup));
            ASSERT_TRUE(MainWindowDriver::waitFor([&] { return p->property("opened").toBool(); }))
                << cs.popup;
            if (cs.field) ui_->type(QStringLiteral("1"));
            if (outside)
                ui_->pressOutside();
            else
                ui_->key(Qt::Key_Escape);
            EXPECT_TRUE(closed(p)) << cs.popup;
        }
    }
    QMetaObject::invokeMethod(shelf(), "openGroupNameDialog", Q_ARG(bool, false),
                              Q_ARG(QVariant, QVariant()));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("groupNameInput")));
    ui_->type(QStringLiteral("x"));
    ui_->key(Qt::Key_Escape);
    EXPECT_TRUE(closed(popup(QStringLiteral("groupPopup"))));
    EXPECT_EQ(readFile(dataPath("shelf/shelf.index.json")), index);
    EXPECT_TRUE(c().shelf()->shortcuts().value("c").isEmpty());
}

// The position modal follows its capsule moved by another path; the typed number stays.
TEST_F(ShelfMenuTest, TheSortPositionModalFollowsItsCapsuleButKeepsTheField) {
    QMetaObject::invokeMethod(shelf(), "openSortPositionDialogFor", Q_ARG(QVariant, live("c")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("sortPosInput")));
    ui_->type(QStringLiteral("4"));
    ASSERT_TRUE(c().reorderCapsule("c", 0, true));
    EXPECT_TRUE(text("sortPosSubtitle").endsWith(QStringLiteral("当前第 1 / 5 位")));
    EXPECT_EQ(text("sortPosInput"), QStringLiteral("4"));
    EXPECT_FALSE(enabled("quickTopBtn"));
    ASSERT_TRUE(c().deleteCapsule("c"));
    EXPECT_TRUE(closed(popup(QStringLiteral("sortPosPopup"))));
}

// Placed near the window's bottom right, the group menu opens above and left of its anchor and
// keeps 10 px from every edge.
TEST_F(ShelfMenuTest, TheGroupMenuStaysInsideTheWindow) {
    shelf()->setProperty("activeGroupTarget", groupRow(group));
    QObject* menu = popup(QStringLiteral("groupCtxMenu"));
    ASSERT_NE(menu, nullptr);
    QQuickItem* overlay = ui_->window()->contentItem();
    const QPointF corner = overlay->mapToItem(qobject_cast<QQuickItem*>(shelf()),
                                              QPointF(overlay->width() - 4, overlay->height() - 4));
    openAt(menu, corner.x(), corner.y(), true);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return menu->property("opened").toBool(); }));
    const double x = menu->property("x").toDouble();
    const double y = menu->property("y").toDouble();
    const double w = menu->property("width").toDouble();
    const double h = menu->property("height").toDouble();
    EXPECT_GE(x, 10);
    EXPECT_GE(y, 10);
    EXPECT_LE(x + w, overlay->width() - 10);
    EXPECT_LE(y + h, overlay->height() - 10);
    EXPECT_LT(y + h, overlay->height() - 4); // above the anchor
}

} // namespace
} // namespace tesk::desktop::testing
