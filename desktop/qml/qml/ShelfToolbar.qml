// The shelf's toolbar: the search, the layout and sort-mode switches, the script import and a
// new group. The search input and the root's query are kept equal; a search and sort mode
// never hold together.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import "IconPaths.js" as IconPaths

T.Control {
    id: toolbar

    required property var shelfRoot
    readonly property alias searchField: searchField

    implicitHeight: 46

    // One control above the bar's buttons: each of them looks up its locale no further.
    background: Rectangle {
        color: Theme.bgSurface
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.divider
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        // The box, its search icon and the hint while nothing is typed are one painted face;
        // the input lies over it after the icon.
        ControlFace {
            id: searchBox
            objectName: "searchHint"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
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

        ShelfToolButton {
            id: layoutToggleBtn
            objectName: "layoutToggleBtn"
            readonly property bool paged: toolbar.shelfRoot.pagedMode
            iconName: layoutToggleBtn.paged ? "layoutPaged" : "layoutScroll"
            iconColor: layoutToggleBtn.paged || layoutToggleBtn.hovered ? Theme.accent : Theme.textSecondary
            fillColor: layoutToggleBtn.paged ? Theme.accentSoft : (layoutToggleBtn.hovered ? Theme.bgSubtle : "transparent")
            tip: layoutToggleBtn.paged ? "当前：左右翻页布局（点击切换为上下滑动）" : "当前：上下滑动布局（点击切换为左右翻页）"
            onClicked: {
                toolbar.shelfRoot.cancelDrag();
                AppContext.tesk.shelfLayoutMode = layoutToggleBtn.paged ? "vertical" : "paged";
            }
        }
        ShelfToolButton {
            id: sortModeBtn
            objectName: "sortModeBtn"
            readonly property bool on: toolbar.shelfRoot.sortMode
            iconName: "sort"
            iconColor: sortModeBtn.on ? Theme.textOnAccent : (sortModeBtn.hovered ? Theme.textPrimary : Theme.textSecondary)
            fillColor: sortModeBtn.on ? (sortModeBtn.hovered ? Theme.accentHover : Theme.accent) : (sortModeBtn.hovered ? Theme.bgSubtle : "transparent")
            tip: sortModeBtn.on ? "退出胶囊排序模式" : "胶囊排序模式（拖拽或按序号调整每个胶囊位置）"
            onClicked: toolbar.shelfRoot.toggleSortMode()
        }
        ShelfTextButton {
            id: importJsxBtn
            objectName: "importJsxBtn"
            iconName: "bolt"
            text: "导入JSX"
            tip: "将已有 .jsx 脚本转换为高性能离线胶囊"
            onClicked: toolbar.shelfRoot.openImportDialog("")
        }
        ShelfTextButton {
            id: newGrpBtn
            objectName: "newGrpBtn"
            iconName: "folderPlus"
            text: "新建"
            pressedFill: false
            tip: "新建胶囊分组"
            onClicked: toolbar.shelfRoot.openGroupNameDialog(false, null)
        }
    }
}
