// The shelf's grouped grid: per group a header (collapsible, with its menu) and, when it is
// expanded, its tiles four to a row or a hint that it is empty. The groups are laid out as one
// list of rows (a header, a hint or a row of up to four tiles, built in C++ by ShelfRowsModel),
// so that only the rows in view and a cache around them are made, also when one group holds
// hundreds of capsules. The model only grows or shrinks at its end and announces the rows that
// changed, so a publication that keeps the counts keeps every row and tile and updates them in place.
pragma ComponentBehavior: Bound

import QtQuick
// The style-free templates: the list draws its own scroll bar and buttons, and a window opening
// on the shelf need not load the style for them.
import QtQuick.Templates as T
import "IconPaths.js" as IconPaths

Item {
    id: layout

    // The shelf tab's root; its rows (`shelfRows`, a ShelfRowsModel) are a group header, a hint
    // or a row of up to four tiles each. The layout declares few members of its own: the engine
    // builds its type's meta object at each window's start.
    required property var shelfRoot
    readonly property alias shelfScroll: shelfScroll

    // Rows are made only once the layout is complete, never in the middle of its own creation:
    // until then the list has no size of its own and would make every row of the shelf.
    property bool ready: false
    Component.onCompleted: layout.ready = true

    // A group's header row: the line between cards, the collapse toggle with its title and the
    // menu. Made by the header rows alone from the one component below.
    component GroupHeader: Item {
        id: header

        required property ShelfGridRow row
        readonly property string groupId: header.row.groupId

        anchors.fill: parent
        anchors.leftMargin: rowKit.sideMargin
        anchors.rightMargin: rowKit.sideMargin
        visible: header.row.kind === "header"

        Rectangle {
            visible: !header.row.first
            y: 10
            width: parent.width
            height: 1
            color: Theme.divider
        }
        Item {
            id: headerRow
            objectName: "groupHeader"
            y: header.row.lead
            width: parent.width
            height: 24

            MouseArea {
                id: headerToggle
                objectName: "groupHeaderToggle"
                anchors.left: parent.left
                anchors.right: grpMoreBtn.left
                anchors.rightMargin: 4
                height: 24
                cursorShape: Qt.PointingHandCursor
                onClicked: AppContext.tesk.toggleShelfGroup(header.row.groupId)
                // The chevron and the title with its count, painted as one face.
                ControlFace {
                    objectName: "groupTitle"
                    anchors.fill: parent
                    // Painted, so it reads out as its words itself, as its text did.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    alignLeft: true
                    iconPath: header.row.expanded ? rowKit.expandedIcon : rowKit.collapsedIcon
                    iconSize: 13
                    iconColor: Theme.textMuted
                    spacing: 5
                    text: header.row.groupName + " (" + header.row.groupCount + ")"
                    textColor: Theme.textPrimary
                    fontFamily: Theme.fontSans
                    pixelSize: 12
                    bold: true
                    // The toggle's width once laid out (the row's, less the menu button and
                    // its gap), so the title is measured once rather than at each step its
                    // anchors take.
                    maxTextWidth: header.row.innerWidth - grpMoreBtn.width - 4 - 18
                }
            }
            // A painted button (FaceButton): its box and icon are its own face.
            FaceButton {
                id: grpMoreBtn
                objectName: "grpMoreBtn"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 22
                radius: 5
                hoverFill: Theme.bgSubtle
                iconPath: rowKit.menuIcon
                iconSize: 14
                restIconColor: Theme.textMuted
                hoverIconColor: Theme.textPrimary
                pointing: false
                onClicked: {
                    layout.shelfRoot.activeGroupTarget = {
                        "id": header.row.groupId,
                        "name": header.row.groupName,
                        "expanded": header.row.expanded,
                        "count": header.row.groupCount
                    };
                    const menu = layout.shelfRoot.popup("groupCtxMenu");
                    if (menu !== null)
                        layout.shelfRoot.openContextPopup(menu, grpMoreBtn, grpMoreBtn.width, grpMoreBtn.height + 4, true, grpMoreBtn.height + 8);
                }
            }
        }
    }
    Component {
        id: headerComponent
        GroupHeader {}
    }

    // An empty group's hint, made by the hint rows alone, as the headers are.
    component EmptyHint: Text {
        id: hint

        required property ShelfGridRow row

        objectName: "groupEmptyHint"
        visible: hint.row.kind === "hint"
        x: rowKit.sideMargin
        y: hint.row.lead + 4
        width: hint.row.innerWidth
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "暂无胶囊 · 点击上方「导入JSX」或对话「存为胶囊」"
        font.family: Theme.fontSans
        font.pixelSize: 11
        color: Theme.textMuted
    }
    Component {
        id: hintComponent
        EmptyHint {}
    }

    // What every row is made from and placed by (the margins are the toolbar's above: 10 px on
    // either side; 8 px between rows, 6 px between tiles, tiles 92 px high). The rows make the
    // shelf's tiles (CapsuleTile) themselves and give each its capsule and place. The headers'
    // icons are looked up once for all of them.
    ShelfGridKit {
        id: rowKit
        header: headerComponent
        hint: hintComponent
        shelf: layout.shelfRoot
        expandedIcon: IconPaths.pathOf("chevronDown")
        collapsedIcon: IconPaths.pathOf("chevronRight")
        menuIcon: IconPaths.pathOf("more")
    }

    // Its words only while it shows: a hidden Text still lays out its text when made.
    Text {
        objectName: "shelfEmptyText"
        visible: layout.shelfRoot.shelfRows.groupCount === 0
        y: 8 + 36
        x: 10
        width: parent.width - 20
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: layout.shelfRoot.shelfRows.groupCount === 0 ? "没有匹配的离线胶囊，试试其他关键词或导入 .jsx" : ""
        font.family: Theme.fontSans
        font.pixelSize: 12
        color: Theme.textMuted
    }

    T.ScrollView {
        id: shelfScroll
        objectName: "shelfScroll"
        anchors.fill: parent
        clip: true
        T.ScrollBar.vertical: T.ScrollBar {
            id: vbar
            width: 6
            padding: 0
            policy: T.ScrollBar.AsNeeded
            background: null
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: vbar.pressed ? "#94A3B8" : "#CBD5E1"
                opacity: vbar.active || vbar.hovered || vbar.pressed ? 0.9 : 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: 150
                    }
                }
            }
        }

        ListView {
            id: groupsList
            objectName: "groupsList"
            // Rows are made only in the vertical layout mode. Without rows the model is left
            // unset (undefined), not null: the list takes a null as a model of its own, which it
            // connects to and then disconnects again by name when the rows come.
            model: layout.ready && !layout.shelfRoot.pagedMode ? layout.shelfRoot.shelfRows : undefined
            // Rows in view plus half a view on either side.
            cacheBuffer: Math.round(shelfScroll.height / 2)
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: false

            topMargin: 8
            bottomMargin: 36

            // One row of the list (ShelfGridRow: a header, a hint or a row of tiles), made only
            // while it is in view or near it.
            delegate: ShelfGridRow {
                width: groupsList.width
                kit: rowKit
            }
        }
    }
}
