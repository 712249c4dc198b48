// The menu of one capsule group, opened from the "more" button of its header: import into the
// group, rename it, switch sort mode, open the shelf folder, delete the group. The group is the
// root's `activeGroupTarget`, set by the button before it opens the menu.
import QtQuick
import QtQuick.Layouts

ShelfContextMenu {
    id: menu

    anchorAlignRight: true
    width: 176

    readonly property var target: menu.shelfRoot ? menu.shelfRoot.activeGroupTarget : null

    contentItem: ColumnLayout {
        spacing: 2

        CtxMenuItem {
            objectName: "grpMenuImport"
            iconName: "upload"
            text: "导入 JSX 到此分组..."
            onClicked: {
                const group = menu.target;
                menu.close();
                if (group)
                    menu.shelfRoot.openImportDialog(group.id);
            }
        }
        CtxMenuItem {
            objectName: "grpMenuRename"
            iconName: "edit"
            text: "重命名分组"
            onClicked: {
                const group = menu.target;
                menu.close();
                if (group)
                    menu.shelfRoot.openGroupNameDialog(true, group);
            }
        }
        CtxMenuItem {
            objectName: "grpMenuSort"
            iconName: "sort"
            text: menu.shelfRoot && menu.shelfRoot.sortMode ? "退出胶囊排序模式" : "调整胶囊排序..."
            onClicked: {
                menu.close();
                menu.shelfRoot.toggleSortMode();
            }
        }
        CtxMenuItem {
            objectName: "grpMenuFolder"
            iconName: "folder"
            text: "打开本地胶囊目录"
            onClicked: {
                menu.close();
                AppContext.tesk.openShelfFolder();
            }
        }
        CtxMenuDivider {}
        CtxMenuItem {
            objectName: "grpMenuDelete"
            iconName: "trash"
            text: "删除分组"
            danger: true
            enabled: Number(AppContext.tesk.shelfGroups.length) > 1
            onClicked: {
                const group = menu.target;
                menu.close();
                if (group)
                    AppContext.tesk.deleteShelfGroup(String(group.id));
            }
        }
    }
}
