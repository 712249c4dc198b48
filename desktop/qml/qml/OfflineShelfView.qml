// The capsule shelf tab. Its root holds every piece of state the tab's parts share (the search,
// the capsule or group each modal works on, sort mode and the drag: its C++ type
// ShelfTileHost) and the helpers they call; the toolbar, both layouts, the tiles, the context
// menus and the modals are its children and reach each other only through it. The shelf is read
// only from the controller's published groups and changed only through controller calls.
pragma ComponentBehavior: Bound

import QtQuick

ShelfTileHost {
    id: shelfRoot

    // The tiles, their badges and the group headers draw the built-in icons (the C++ type's
    // table); the tab's own painted faces name theirs (iconName): the tab loads no script.
    iconGeneratingIds: AppContext.tesk.iconGeneratingIds

    // ---- The shown shelf -------------------------------------------------------------------
    // The published shelf as the layouts show it (the C++ type's `shelfRows`, filtered by the
    // search; its pages and the records acted on are the type's too).
    shelfRows.source: AppContext.tesk.shelfFront

    pagedMode: String(AppContext.tesk.shelfLayoutMode) === "paged"

    // The parts only some moments show are made from their files the first time they are
    // shown, and kept from then on: the paged layout (the shelf page by page), the sort banner
    // (sort mode) and the drag's picture. A window that opens on the vertical layout loads and
    // makes none of them at its first frame.
    // The root declares no function or property of its own: the engine would build its type's
    // whole meta object at every window's start (to add the children it declares). The menus
    // and modals (popup, openPopup, the context menus' placing), the dialogs' openings, the
    // tiles' clicks and the sort mode's switch are the C++ type's.
    onPagedModeChanged: {
        if (shelfRoot.pagedMode && pagedLoader.source.toString().length === 0)
            pagedLoader.setSource("ShelfPagedLayout.qml", {
                "shelfRoot": shelfRoot
            });
    }
    onSortModeChanged: {
        if (shelfRoot.sortMode && sortBannerLoader.source.toString().length === 0)
            sortBannerLoader.setSource("ShelfSortBanner.qml", {
                "shelfRoot": shelfRoot
            });
    }
    onDragActiveChanged: {
        if (shelfRoot.dragActive && dragGhostLoader.source.toString().length === 0)
            dragGhostLoader.setSource("ShelfDragGhost.qml", {
                "shelfRoot": shelfRoot,
                "objectName": "dragGhost"
            });
    }
    Component.onCompleted: {
        if (shelfRoot.pagedMode && pagedLoader.source.toString().length === 0)
            pagedLoader.setSource("ShelfPagedLayout.qml", {
                "shelfRoot": shelfRoot
            });
    }

    // ---- The tiles' gestures ---------------------------------------------------------------
    // Every tile of both layouts reports its clicks and drags here (ShelfTileHost relays them):
    // the right button opens the capsule's menu where it was pressed; in sort mode a click asks
    // for the position and a drag moves the capsule; otherwise a click runs it.
    onTileClicked: (tile, x, y, button, modifiers) => {
        if (button === Qt.RightButton) {
            const menu = shelfRoot.popup("scriptCtxMenu");
            if (menu !== null) {
                menu.targetCapsule = shelfRoot.findCapsuleLive(tile.capsuleId);
                shelfRoot.openContextPopup(menu, tile, x, y, false, 0);
            }
        } else if (tile.sortMode) {
            shelfRoot.openSortPositionDialogFor(shelfRoot.findCapsuleLive(tile.capsuleId));
        } else {
            shelfRoot.handleTileClick(shelfRoot.findCapsuleLive(tile.capsuleId), modifiers);
        }
    }
    onTileDragStarted: (tile, rootX, rootY) => shelfRoot.beginTileDrag(shelfRoot.findCapsuleLive(tile.capsuleId), rootX, rootY)
    onTileDragMoved: (rootX, rootY) => shelfRoot.updateDragHitTest(rootX, rootY)
    onTileDragFinished: shelfRoot.finishTileDrag()
    // With the button still down the tile was taken away (scrolled out of the grid), and the
    // drag goes on; otherwise the gesture was cancelled.
    onTileDragLost: shelfRoot.tileGestureLost(dragTracker.active)
    // A drop onto another place (finishTileDrag, the C++ type's, with the drag's end and its
    // auto-scroll steps): the capsule moves there.
    onTileDropped: (capsuleId, groupId, index) => AppContext.tesk.moveCapsuleToGroupAt(capsuleId, groupId, index, true)

    Timer {
        id: dragAutoScrollTimer
        objectName: "dragAutoScrollTimer"
        interval: 16
        repeat: true
        running: shelfRoot.dragActive && !shelfRoot.pagedMode
        onTriggered: shelfRoot.autoScrollStep(shelfScroll)
    }

    // Another tab hides the shelf: a drag in progress ends without a move; sort mode stays.
    onVisibleChanged: {
        if (!shelfRoot.visible)
            shelfRoot.cancelDrag();
    }

    // An empty group's hint in the vertical layout, made by the hint rows alone (below); its
    // group headers are the rows' own (ShelfGroupHeader).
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

    // The toolbar is a type of this file rather than a file of its own: a fresh engine reads
    // each file of the first frame and resolves its imports again on its type loader's thread
    // while the window waits.

    // The shelf's toolbar: the search, the layout and sort-mode switches, the script import and a
    // new group. The search input and the root's query are kept equal; a search and sort mode
    // never hold together.
    component ShelfToolbar: Rectangle {
        id: toolbar

        // It reads and changes the tab's state through the root (`shelfRoot`) and declares no
        // member of its own: the engine would build its type's meta object at every start.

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
            iconName: "search"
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
                text: shelfRoot.searchQuery

                onTextChanged: {
                    if (shelfRoot.searchQuery !== searchField.text)
                        shelfRoot.searchQuery = searchField.text;
                    if (shelfRoot.sortMode && searchField.text.trim().length > 0) {
                        shelfRoot.cancelDrag();
                        shelfRoot.sortMode = false;
                    }
                }
                // The field is emptied through the search it shows, so that it goes on showing
                // the search when something else clears it (sort mode). While pinyin is being
                // composed, Escape is the input method's: it cancels the composition only.
                Keys.onEscapePressed: {
                    if (searchField.preeditText.length > 0)
                        return;
                    shelfRoot.searchQuery = "";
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

                // A painted button (FaceButton) that takes no focus: the typing stays in the field.
                // The pointer stays an arrow over it, as over the field's box.
                sourceComponent: FaceButton {
                    objectName: "searchClearBtn"
                    pointing: false
                    radius: 9
                    hoverFill: Theme.bgHover
                    iconName: "close"
                    iconSize: 10
                    iconColor: Theme.textMuted
                    onClicked: shelfRoot.searchQuery = ""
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
            iconName: shelfRoot.pagedMode ? "layoutPaged" : "layoutScroll"
            iconSize: 14
            iconColor: shelfRoot.pagedMode || layoutToggleBtn.hovered ? Theme.accent : Theme.textSecondary
            fill: shelfRoot.pagedMode ? Theme.accentSoft : (layoutToggleBtn.hovered ? Theme.bgSubtle : "transparent")
            toolTipDelay: 300
            toolTip: shelfRoot.pagedMode ? "当前：左右翻页布局（点击切换为上下滑动）" : "当前：上下滑动布局（点击切换为左右翻页）"
            onClicked: {
                shelfRoot.cancelDrag();
                AppContext.tesk.shelfLayoutMode = shelfRoot.pagedMode ? "vertical" : "paged";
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
            iconName: "sort"
            iconSize: 14
            iconColor: shelfRoot.sortMode ? Theme.textOnAccent : (sortModeBtn.hovered ? Theme.textPrimary : Theme.textSecondary)
            fill: shelfRoot.sortMode ? (sortModeBtn.hovered ? Theme.accentHover : Theme.accent) : (sortModeBtn.hovered ? Theme.bgSubtle : "transparent")
            toolTipDelay: 300
            toolTip: shelfRoot.sortMode ? "退出胶囊排序模式" : "胶囊排序模式（拖拽或按序号调整每个胶囊位置）"
            onClicked: shelfRoot.toggleSortMode()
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
            iconName: "bolt"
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
            onClicked: shelfRoot.openImportDialog("")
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
            iconName: "folderPlus"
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
            onClicked: shelfRoot.openGroupNameDialog(false, null)
        }
    }

    // The toolbar, the sort banner while sorting and under them the layouts' area, placed by
    // hand rather than by a column layout: the layouts' module is then not imported at the
    // window's start, which a fresh engine pays for on its type loader's thread while the
    // window waits. A hidden banner takes no place, as in the layout.
    ShelfToolbar {
        id: shelfToolbar
        width: shelfRoot.width
    }
    Loader {
        id: sortBannerLoader
        y: shelfToolbar.height
        width: shelfRoot.width
        visible: shelfRoot.sortMode
    }
    // Both layouts keep the full area, the hidden one too, so its rows and pages stay made at
    // their real size and the switch shows them at once. Never below zero while the window's
    // frame is still being placed: the list takes half its height as its cache.
    Item {
        id: layoutsArea
        y: shelfToolbar.height + (sortBannerLoader.visible ? sortBannerLoader.height : 0)
        width: shelfRoot.width
        height: Math.max(0, shelfRoot.height - layoutsArea.y)

        // The shelf's grouped grid: per group a header (collapsible, with its menu) and, when it
        // is expanded, its tiles four to a row or a hint that it is empty. The groups are laid out
        // as one list of rows (a header, a hint or a row of up to four tiles, built in C++ by
        // ShelfRowsModel), so that only the rows in view and a cache around them are made, also
        // when one group holds hundreds of capsules. The model only grows or shrinks at its end
        // and announces the rows that changed, so a publication that keeps the counts keeps every
        // row and tile and updates them in place.
        // Part of this file rather than a file of its own: a fresh engine reads each file of the
        // first frame and resolves its imports again on its type loader's thread while the window
        // waits.
        Item {
            id: layout
            anchors.fill: parent
            visible: !shelfRoot.pagedMode

            // The shelf tab's rows (`shelfRows`, a ShelfRowsModel) are a group header, a hint or a
            // row of up to four tiles each. The layout declares few members of its own: the engine
            // builds its meta object at each window's start.

            // Rows are made only once the layout is complete, never in the middle of its own creation:
            // until then the list has no size of its own and would make every row of the shelf. The
            // list's model is bound then, rather than through a property of the layout's own (the
            // engine would build the layout's meta object at every start). Rows are made only in the
            // vertical layout mode. Without rows the model is left unset (undefined), not null: the
            // list takes a null as a model of its own, which it connects to and then disconnects
            // again by name when the rows come.
            Component.onCompleted: groupsList.model = Qt.binding(() => !shelfRoot.pagedMode ? shelfRoot.shelfRows : undefined)

            Component {
                id: hintComponent
                EmptyHint {}
            }

            // What every row is made from and placed by (the margins are the toolbar's above: 10 px on
            // either side; 8 px between rows, 6 px between tiles, tiles 92 px high). The rows make the
            // shelf's tiles (CapsuleTile) and group headers (ShelfGroupHeader) themselves and give
            // each its capsule or group and place. The headers' icons are the kit's (the built-in
            // chevrons and "more"), one for all of them; a header's toggle folds or unfolds its group.
            ShelfGridKit {
                id: rowKit
                hint: hintComponent
                shelf: shelfRoot
                onGroupToggleRequested: groupId => AppContext.tesk.toggleShelfGroup(groupId)
            }

            // Its words only while it shows: a hidden Text still lays out its text when made.
            Text {
                objectName: "shelfEmptyText"
                visible: shelfRoot.shelfRows.groupCount === 0
                y: 8 + 36
                x: 10
                width: parent.width - 20
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: shelfRoot.shelfRows.groupCount === 0 ? "没有匹配的离线胶囊，试试其他关键词或导入 .jsx" : ""
                font.family: Theme.fontSans
                font.pixelSize: 12
                color: Theme.textMuted
            }

            // The wheel and the bar scroll the list, the mouse never drags it (ShelfScrollArea,
            // with its bar at the right edge shown while the shelf does not fit).
            ShelfScrollArea {
                id: shelfScroll
                objectName: "shelfScroll"
                anchors.fill: parent
                clip: true
                contentItem: groupsList

                ListView {
                    id: groupsList
                    objectName: "groupsList"
                    anchors.fill: parent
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
        Loader {
            id: pagedLoader
            anchors.fill: parent
            visible: shelfRoot.pagedMode
            onLoaded: shelfRoot.pagedView = pagedLoader.item
        }
    }

    // Follows every left-button gesture over the tab without taking it (a passive grab that
    // outlives the tile holding the gesture), so a drag whose tile was dropped still ends in
    // a drop where the button is released.
    Item {
        anchors.fill: parent
        z: 998
        PointHandler {
            id: dragTracker
            acceptedButtons: Qt.LeftButton
            onPointChanged: {
                if (shelfRoot.dragActive && shelfRoot.dragOrphaned && dragTracker.active)
                    shelfRoot.updateDragHitTest(dragTracker.point.position.x, dragTracker.point.position.y);
            }
            onCanceled: {
                if (shelfRoot.dragOrphaned)
                    shelfRoot.cancelDrag();
            }
            // After a cancel, which has already ended the drag.
            onActiveChanged: {
                if (!dragTracker.active)
                    Qt.callLater(shelfRoot.finishOrphanedDrag);
            }
        }
    }

    Loader {
        id: dragGhostLoader
        z: 999
    }
}
