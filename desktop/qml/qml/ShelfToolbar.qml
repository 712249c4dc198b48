// The shelf's toolbar: the search, the layout and sort-mode switches, the script import and a
// new group. The search input and the root's query are kept equal; a search and sort mode
// never hold together.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import "IconPaths.js" as IconPaths

Rectangle {
    id: toolbar

    required property var shelfRoot
    readonly property alias searchField: searchField

    implicitHeight: 46
    color: Theme.bgSurface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.divider
    }

    // The parts are placed by hand, 30 px high and vertically centred on whole pixels: the
    // buttons up to 10 px before the right edge, 6 px apart, and the search box from 10 px in up
    // to 6 px before the first button. A row layout and its attached objects cost more than the
    // placing.

    // The box, its search icon and the hint while nothing is typed are one painted face; the
    // input lies over it after the icon.
    ControlFace {
        id: searchBox
        objectName: "searchHint"
        x: 10
        y: Math.round((toolbar.height - 30) / 2)
        width: Math.max(0, layoutToggleBtn.x - 6 - 10)
        height: 30
        pointing: false
        radius: Theme.radiusControl
        fill: searchField.activeFocus ? Theme.bgSurface : Theme.bgSubtle
        borderWidth: searchField.activeFocus ? 1.5 : 0
        border: Theme.accent
        alignLeft: true
        leftPadding: 8
        iconPath: IconPaths.pathOf("search")
        iconSize: 13
        iconColor: Theme.textMuted
        spacing: 5
        text: searchField.text.length === 0 ? "搜索胶囊..." : ""
        textColor: Theme.textMuted
        fontFamily: Theme.fontSans
        pixelSize: 12

        TextInput {
            id: searchField
            objectName: "searchField"
            // The hint is painted by the box: the field describes itself with it, as a text
            // field does with its placeholder.
            Accessible.description: "搜索胶囊..."
            x: 26
            width: searchBox.width - 32 - (searchClearLoader.visible ? 23 : 0)
            height: parent.height
            font.family: Theme.fontSans
            font.pixelSize: 12
            color: Theme.textPrimary
            selectByMouse: true
            clip: true
            verticalAlignment: TextInput.AlignVCenter
            text: toolbar.shelfRoot.searchQuery

            onTextChanged: {
                if (toolbar.shelfRoot.searchQuery !== searchField.text)
                    toolbar.shelfRoot.searchQuery = searchField.text;
                if (toolbar.shelfRoot.sortMode && searchField.text.trim().length > 0) {
                    toolbar.shelfRoot.cancelDrag();
                    toolbar.shelfRoot.sortMode = false;
                }
            }
            Keys.onEscapePressed: {
                searchField.text = "";
                searchField.focus = false;
                toolbar.forceActiveFocus();
            }
        }
        // The clear button is made with the first typed letter and kept: most windows
        // never search.
        Loader {
            id: searchClearLoader
            active: searchField.text.length > 0 || searchClearLoader.item !== null
            visible: searchField.text.length > 0
            x: searchBox.width - 24
            y: 6
            width: 18
            height: 18

            sourceComponent: T.AbstractButton {
                id: searchClearBtn
                objectName: "searchClearBtn"
                hoverEnabled: true
                focusPolicy: Qt.NoFocus

                background: ControlFace {
                    radius: 9
                    fill: searchClearBtn.hovered ? Theme.bgHover : "transparent"
                    iconPath: IconPaths.pathOf("close")
                    iconSize: 10
                    iconColor: Theme.textMuted
                }
                onClicked: searchField.text = ""
            }
        }
    }

    // The buttons are painted buttons (FaceButton), each its own face and pointer: a
    // template button around a face cost each of them a control, a background item and the
    // bindings that switch its colours.
    FaceButton {
        id: layoutToggleBtn
        objectName: "layoutToggleBtn"
        x: sortModeBtn.x - 6 - 30
        y: Math.round((toolbar.height - 30) / 2)
        width: 30
        height: 30
        radius: Theme.radiusControl
        iconPath: IconPaths.pathOf(toolbar.shelfRoot.pagedMode ? "layoutPaged" : "layoutScroll")
        iconSize: 14
        iconColor: toolbar.shelfRoot.pagedMode || layoutToggleBtn.hovered ? Theme.accent : Theme.textSecondary
        fill: toolbar.shelfRoot.pagedMode ? Theme.accentSoft : (layoutToggleBtn.hovered ? Theme.bgSubtle : "transparent")
        toolTipDelay: 300
        toolTip: toolbar.shelfRoot.pagedMode ? "当前：左右翻页布局（点击切换为上下滑动）" : "当前：上下滑动布局（点击切换为左右翻页）"
        onClicked: {
            toolbar.shelfRoot.cancelDrag();
            AppContext.tesk.shelfLayoutMode = toolbar.shelfRoot.pagedMode ? "vertical" : "paged";
        }
    }
    FaceButton {
        id: sortModeBtn
        objectName: "sortModeBtn"
        x: importJsxBtn.x - 6 - 30
        y: Math.round((toolbar.height - 30) / 2)
        width: 30
        height: 30
        radius: Theme.radiusControl
        iconPath: IconPaths.pathOf("sort")
        iconSize: 14
        iconColor: toolbar.shelfRoot.sortMode ? Theme.textOnAccent : (sortModeBtn.hovered ? Theme.textPrimary : Theme.textSecondary)
        fill: toolbar.shelfRoot.sortMode ? (sortModeBtn.hovered ? Theme.accentHover : Theme.accent) : (sortModeBtn.hovered ? Theme.bgSubtle : "transparent")
        toolTipDelay: 300
        toolTip: toolbar.shelfRoot.sortMode ? "退出胶囊排序模式" : "胶囊排序模式（拖拽或按序号调整每个胶囊位置）"
        onClicked: toolbar.shelfRoot.toggleSortMode()
    }
    // The icon and the short label from the left, 8 px in, and 8 px after the label.
    FaceButton {
        id: importJsxBtn
        objectName: "importJsxBtn"
        x: newGrpBtn.x - 6 - importJsxBtn.width
        y: Math.round((toolbar.height - 30) / 2)
        width: importJsxBtn.contentWidth + 16
        height: 30
        radius: Theme.radiusControl
        fill: importJsxBtn.pressed ? Theme.bgPressed : (importJsxBtn.hovered ? Theme.bgSubtle : "transparent")
        alignLeft: true
        leftPadding: 8
        iconPath: IconPaths.pathOf("bolt")
        iconSize: 13
        restIconColor: Theme.textSecondary
        hoverIconColor: Theme.accent
        text: "导入JSX"
        restTextColor: Theme.textSecondary
        hoverTextColor: Theme.textPrimary
        fontFamily: Theme.fontSans
        pixelSize: 11
        toolTipDelay: 350
        toolTip: "将已有 .jsx 脚本转换为高性能离线胶囊"
        onClicked: toolbar.shelfRoot.openImportDialog("")
    }
    FaceButton {
        id: newGrpBtn
        objectName: "newGrpBtn"
        x: toolbar.width - 10 - newGrpBtn.width
        y: Math.round((toolbar.height - 30) / 2)
        width: newGrpBtn.contentWidth + 16
        height: 30
        radius: Theme.radiusControl
        hoverFill: Theme.bgSubtle
        alignLeft: true
        leftPadding: 8
        iconPath: IconPaths.pathOf("folderPlus")
        iconSize: 13
        restIconColor: Theme.textSecondary
        hoverIconColor: Theme.accent
        text: "新建"
        restTextColor: Theme.textSecondary
        hoverTextColor: Theme.textPrimary
        fontFamily: Theme.fontSans
        pixelSize: 11
        toolTipDelay: 350
        toolTip: "新建胶囊分组"
        onClicked: toolbar.shelfRoot.openGroupNameDialog(false, null)
    }
}
