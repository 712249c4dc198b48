// The shelf's grouped grid: per group a header (collapsible, with its menu) and, when it is
// expanded, its tiles four to a row or a hint that it is empty. The groups are laid out as one
// list of rows (a header, a hint or a row of up to four tiles), so that only the rows in view
// and a cache around them are made, also when one group holds hundreds of capsules. The list
// model only grows or shrinks at its end and each row reads what it shows by index, so a
// publication that keeps the counts keeps every row and tile and updates them in place.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

Item {
    id: layout

    required property var shelfRoot
    readonly property alias shelfScroll: shelfScroll
    readonly property var groups: layout.shelfRoot.filteredGroupsList
    // [{kind: "header" | "hint" | "tiles", group: index, start: first capsule, first, last}]
    // Rebuilt when the groups change, never read lazily by a row being made.
    property var rowsData: []

    readonly property int columns: 4
    readonly property int columnSpacing: 6
    readonly property int rowSpacing: 8

    function buildRows(groups: var): var {
        const rows = [];
        for (let g = 0; g < groups.length; ++g) {
            const group = groups[g];
            const count = group.scripts ? group.scripts.length : 0;
            const header = {
                "kind": "header",
                "group": g,
                "start": 0,
                "first": g === 0,
                "last": true
            };
            rows.push(header);
            if (group.expanded !== true)
                continue;
            header.last = false;
            if (count === 0) {
                rows.push({
                    "kind": "hint",
                    "group": g,
                    "start": 0,
                    "first": false,
                    "last": true
                });
                continue;
            }
            for (let start = 0; start < count; start += layout.columns)
                rows.push({
                    "kind": "tiles",
                    "group": g,
                    "start": start,
                    "first": false,
                    "last": start + layout.columns >= count
                });
        }
        return rows;
    }
    function syncModel() {
        const n = layout.rowsData.length;
        while (rowsModel.count > n)
            rowsModel.remove(rowsModel.count - 1);
        while (rowsModel.count < n)
            rowsModel.append({
                "slotIndex": rowsModel.count
            });
    }
    function rebuild() {
        layout.rowsData = layout.buildRows(layout.groups);
        layout.syncModel();
    }
    // Rows are made only once the layout is complete, never in the middle of its own creation.
    property bool ready: false
    onGroupsChanged: {
        if (layout.ready)
            layout.rebuild();
    }
    Component.onCompleted: {
        layout.ready = true;
        layout.rebuild();
    }

    ListModel {
        id: rowsModel
    }

    // A group's header row: the line between cards, the collapse toggle with its title and the
    // menu. Made by the header rows alone from the one component below.
    component GroupHeader: Item {
        id: header

        required property var row
        // The row's record and group (the row reads them by its index).
        readonly property var rowData: header.row.row
        readonly property var group: header.row.group

        anchors.fill: parent
        visible: header.row.kind === "header"

        Rectangle {
            visible: header.rowData ? header.rowData.first !== true : false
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
                onClicked: {
                    if (header.group)
                        AppContext.tesk.toggleShelfGroup(String(header.group.id));
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: 5
                    UiIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: header.group && header.group.expanded === true ? "chevronDown" : "chevronRight"
                        size: 13
                        color: Theme.textMuted
                    }
                    Text {
                        objectName: "groupTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 18
                        elide: Text.ElideRight
                        text: header.group ? String(header.group.name) + " (" + header.group.count + ")" : ""
                        font.family: Theme.fontSans
                        font.pixelSize: 12
                        font.bold: true
                        color: Theme.textPrimary
                    }
                }
            }
            AbstractButton {
                id: grpMoreBtn
                objectName: "grpMoreBtn"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 22
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                background: Rectangle {
                    radius: 5
                    color: grpMoreBtn.hovered ? Theme.bgSubtle : "transparent"
                }
                contentItem: Item {
                    UiIcon {
                        anchors.centerIn: parent
                        name: "more"
                        size: 14
                        color: grpMoreBtn.hovered ? Theme.textPrimary : Theme.textMuted
                    }
                }
                onClicked: {
                    layout.shelfRoot.activeGroupTarget = header.group;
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

    Text {
        objectName: "shelfEmptyText"
        visible: layout.groups.length === 0
        y: 8 + 36
        x: 10
        width: parent.width - 20
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "没有匹配的离线胶囊，试试其他关键词或导入 .jsx"
        font.family: Theme.fontSans
        font.pixelSize: 12
        color: Theme.textMuted
    }

    ScrollView {
        id: shelfScroll
        objectName: "shelfScroll"
        anchors.fill: parent
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: ScrollBar {
            id: vbar
            width: 6
            padding: 0
            policy: ScrollBar.AsNeeded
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
            // Rows are made only in the vertical layout mode.
            model: layout.shelfRoot.pagedMode ? null : rowsModel
            // Rows in view plus half a view on either side.
            cacheBuffer: Math.round(shelfScroll.height / 2)
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: false

            topMargin: 8
            bottomMargin: 36

            delegate: Item {
                id: rowItem

                required property int index
                readonly property var row: rowItem.index < layout.rowsData.length ? layout.rowsData[rowItem.index] : null
                readonly property string kind: rowItem.row ? rowItem.row.kind : ""
                readonly property var group: rowItem.row && rowItem.row.group < layout.groups.length ? layout.groups[rowItem.row.group] : null
                readonly property var scripts: rowItem.group && rowItem.group.scripts ? rowItem.group.scripts : []
                readonly property int start: rowItem.row ? rowItem.row.start : 0
                readonly property int tileCount: rowItem.kind === "tiles" ? Math.max(0, Math.min(layout.columns, rowItem.scripts.length - rowItem.start)) : 0
                // The card's bottom margin after its last row.
                readonly property int trailing: rowItem.row && rowItem.row.last ? 10 : 0
                readonly property int lead: rowItem.kind === "header" ? (rowItem.row.first ? 2 : 10 + 1 + 2 + 8) : layout.rowSpacing

                x: 10
                width: groupsList.width - 20
                height: rowItem.lead + (rowItem.kind === "header" ? 24 : rowItem.kind === "hint" ? hintText.implicitHeight + 8 : rowItem.kind === "tiles" ? 92 : 0) + rowItem.trailing

                // Header rows: the line between cards, the collapse toggle with title, the menu,
                // made from the layout's one header component the first time the row is a header
                // (most rows in view are rows of tiles) and kept, hidden while it is none.
                property Item header: null
                function makeHeader() {
                    if (rowItem.kind === "header" && rowItem.header === null)
                        rowItem.header = headerComponent.createObject(rowItem, {
                            "row": rowItem
                        });
                }
                onKindChanged: rowItem.makeHeader()
                Component.onCompleted: rowItem.makeHeader()

                Text {
                    id: hintText
                    objectName: "groupEmptyHint"
                    visible: rowItem.kind === "hint"
                    y: rowItem.lead + 4
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    // Laid out only on the row that shows it.
                    text: rowItem.kind === "hint" ? "暂无胶囊 · 点击上方「导入JSX」或对话「存为胶囊」" : ""
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    color: Theme.textMuted
                }

                Repeater {
                    model: rowItem.tileCount
                    delegate: CapsuleTile {
                        id: cell
                        required property int index
                        objectName: "capsuleTile"
                        shelfRoot: layout.shelfRoot
                        layoutMode: "vertical"
                        x: cell.index * (cell.width + layout.columnSpacing)
                        y: rowItem.lead
                        width: (rowItem.width - (layout.columns - 1) * layout.columnSpacing) / layout.columns
                        height: 92
                        capsuleData: rowItem.start + cell.index < rowItem.scripts.length ? rowItem.scripts[rowItem.start + cell.index] : ({})
                    }
                }
            }
        }
    }
}
