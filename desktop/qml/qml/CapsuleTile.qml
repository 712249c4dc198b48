// One capsule on the shelf: its icon on a tinted disc, corner badges and its name. Clicked, it
// runs (or asks for its parameters first); its menu comes with the right button; in sort mode the
// tile shows its position, drags onto another tile and steps one place at a time. It works
// only inside the shelf tab, whose root holds the sort and drag state it follows and the helpers it calls.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

Item {
    id: tile

    required property var shelfRoot
    property var capsuleData: ({})
    property string layoutMode: "vertical"
    property int pageIndex: -1
    property bool suppressTooltip: false

    readonly property var cap: tile.capsuleData ? tile.capsuleData : ({})
    readonly property string capsuleId: tile.cap.id !== undefined && tile.cap.id !== null ? String(tile.cap.id) : ""
    readonly property string accentHex: tile.cap.accentColor ? String(tile.cap.accentColor) : "#2563EB"
    readonly property bool hasParams: tile.cap.hasAlt === true || (tile.cap.paramsSchema !== undefined && tile.cap.paramsSchema !== null && Number(tile.cap.paramsSchema.length) > 0)
    readonly property bool promptOnClick: tile.hasParams && tile.cap.promptParamsOnClick === true
    readonly property bool hasShortcut: tile.cap.shortcut !== undefined && tile.cap.shortcut !== null && String(tile.cap.shortcut).length > 0
    readonly property string labelText: tile.cap.displayName ? String(tile.cap.displayName) : (tile.cap.name ? String(tile.cap.name) : "")
    readonly property int orderIndex: Number(tile.cap.orderIndex) || 0
    readonly property int groupTotal: tile.cap.groupTotal !== undefined ? Number(tile.cap.groupTotal) : 1
    readonly property string groupIdText: tile.cap.groupId !== undefined && tile.cap.groupId !== null ? String(tile.cap.groupId) : ""
    readonly property bool isIconGenerating: tile.capsuleId.length > 0 && tile.shelfRoot.listOf(AppContext.tesk.iconGeneratingIds).indexOf(tile.capsuleId) >= 0
    readonly property bool sortMode: tile.shelfRoot.sortMode
    readonly property bool dragActive: tile.shelfRoot.dragActive
    readonly property bool isBeingDragged: tile.dragActive && tile.shelfRoot.dragCapsule !== null && String(tile.shelfRoot.dragCapsule.id) === tile.capsuleId
    readonly property bool isDropTarget: tile.dragActive && !tile.isBeingDragged && tile.shelfRoot.hoverTargetGroupId === tile.groupIdText && tile.shelfRoot.hoverTargetIndex === tile.orderIndex
    readonly property bool hovered: tileMouse.containsMouse
    readonly property bool pressed: tileMouse.pressed

    implicitHeight: 92
    opacity: tile.isBeingDragged ? 0.30 : 1

    Component.onCompleted: tile.shelfRoot.registerTile(tile)
    Component.onDestruction: {
        tile.shelfRoot.unregisterTile(tile);
        // The lazy grid drops rows that scroll far out of view, this one too while it holds a
        // drag: the root carries the drag on.
        if (tileMouse.didDrag)
            tile.shelfRoot.tileGestureLost();
    }

    function tooltipText(): string {
        if (tile.sortMode)
            return tile.labelText + " · 第 " + (tile.orderIndex + 1) + " / " + tile.groupTotal + " 位\n拖拽可调整顺序 · 点击可指定序号 · 点 ‹ › 逐位微调";
        const lines = [tile.labelText];
        if (tile.cap.desc)
            lines.push(String(tile.cap.desc));
        if (tile.promptOnClick)
            lines.push("提示：左键点击直接弹出参数输入框");
        else if (tile.hasParams)
            lines.push("提示：左键静默直跑 · Alt+左键调整参数");
        if (tile.hasShortcut)
            lines.push("快捷键：" + String(tile.cap.shortcut));
        if (Number(tile.cap.lastEngineMs) > 0)
            lines.push("上次原生耗时：" + Number(tile.cap.lastEngineMs).toFixed(2) + " ms");
        if (tile.isIconGenerating)
            lines.push("AI 正在绘制专属矢量图标…");
        return lines.join("\n");
    }

    ToolTip.visible: tile.hovered && !tile.suppressTooltip && !tileMouse.pressed && !tile.dragActive
    ToolTip.delay: 420
    ToolTip.text: tile.ToolTip.visible ? tile.tooltipText() : ""

    Column {
        anchors.fill: parent
        spacing: 4

        Rectangle {
            id: iconBox
            objectName: "iconBox"
            width: parent.width
            height: 68
            radius: 12
            color: tile.isDropTarget ? Theme.accentSoft : (tile.pressed && !tile.sortMode) ? Theme.bgPressed : tile.hovered ? Theme.accentSoft : Theme.bgSoft
            border.color: tile.isDropTarget ? Theme.accent : tile.sortMode ? (tile.hovered ? Theme.accent : "#93C5FD") : (tile.hovered ? Theme.accentSoftBorder : "transparent")
            border.width: tile.isDropTarget || tile.sortMode ? 1.5 : (tile.hovered ? 1 : 0)

            Rectangle {
                anchors.centerIn: parent
                width: 38
                height: 38
                radius: 10
                color: tile.accentHex
                opacity: 0.14
            }
            UiIcon {
                id: tileIcon
                objectName: "tileIcon"
                anchors.centerIn: parent
                name: tile.cap.iconKey ? String(tile.cap.iconKey) : "bolt"
                customPath: tile.cap.iconSvg ? String(tile.cap.iconSvg) : ""
                size: 20
                color: tile.accentHex

                SequentialAnimation on opacity {
                    running: tile.isIconGenerating
                    loops: Animation.Infinite
                    NumberAnimation {
                        to: 0.32
                        duration: 520
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        to: 1.0
                        duration: 520
                        easing.type: Easing.InOutSine
                    }
                }
            }

            // Badges outside sort mode: source, parameters, shortcut.
            Rectangle {
                visible: !tile.sortMode
                x: 4
                y: 4
                width: 15
                height: 15
                radius: 4
                color: tile.cap.sourceType === "jsx-transpiled" ? "#FEF3C7" : Theme.bgSurface
                UiIcon {
                    anchors.centerIn: parent
                    name: "bolt"
                    size: 9
                    color: tile.cap.sourceType === "jsx-transpiled" ? "#D97706" : Theme.accent
                }
            }
            Rectangle {
                objectName: "paramBadge"
                visible: !tile.sortMode && tile.hasParams
                anchors.right: parent.right
                anchors.rightMargin: 4
                y: 4
                height: 15
                width: paramBadgeText.implicitWidth + 6
                radius: 4
                color: tile.promptOnClick ? Theme.accentSoft : Theme.bgSurface
                Text {
                    id: paramBadgeText
                    anchors.centerIn: parent
                    text: tile.promptOnClick ? "调参" : "Alt"
                    font.pixelSize: 9
                    font.bold: tile.promptOnClick
                    font.family: tile.promptOnClick ? Theme.fontSans : Theme.fontMono
                    color: tile.promptOnClick ? Theme.accentText : Theme.textMuted
                }
            }
            // Made only when shown: most tiles have no shortcut, and a shelf makes many tiles.
            Loader {
                anchors.fill: parent
                active: !tile.sortMode && tile.hasShortcut
                sourceComponent: Component {
                    Item {
                        Rectangle {
                            objectName: "shortcutBadge"
                            x: 4
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 4
                            width: 17
                            height: 14
                            radius: 3
                            color: Theme.bgSurface
                            UiIcon {
                                anchors.centerIn: parent
                                name: "keyboard"
                                size: 10
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }
            // Sort mode: position and grip, or the drop pill on the target; made only in sort mode.
            Loader {
                anchors.fill: parent
                active: tile.sortMode
                sourceComponent: Component {
                    Item {
                        Rectangle {
                            objectName: "positionBadge"
                            visible: tile.sortMode && !tile.isDropTarget
                            x: 4
                            y: 4
                            height: 15
                            width: positionText.implicitWidth + 6
                            radius: 4
                            color: Theme.accentSoft
                            border.width: 1
                            border.color: Theme.accentSoftBorder
                            Text {
                                id: positionText
                                anchors.centerIn: parent
                                text: "#" + (tile.orderIndex + 1)
                                font.pixelSize: 9
                                font.bold: true
                                font.family: Theme.fontMono
                                color: Theme.accentText
                            }
                        }
                        UiIcon {
                            visible: tile.sortMode && !tile.isDropTarget
                            anchors.right: parent.right
                            anchors.rightMargin: 4
                            y: 4
                            name: "grip"
                            size: 12
                            color: Theme.textMuted
                        }
                        Rectangle {
                            objectName: "dropPill"
                            visible: tile.isDropTarget
                            z: 2
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 4
                            height: 16
                            width: dropText.implicitWidth + 10
                            radius: Theme.radiusPill
                            color: Theme.accent
                            Text {
                                id: dropText
                                anchors.centerIn: parent
                                text: "移至 #" + (tile.orderIndex + 1)
                                font.pixelSize: 9
                                font.bold: true
                                font.family: Theme.fontSans
                                color: Theme.textOnAccent
                            }
                        }
                    }
                }
            }
        }
        Text {
            objectName: "tileLabel"
            width: parent.width
            text: tile.labelText
            font.family: Theme.fontSans
            font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: tile.hovered ? Theme.accentText : Theme.textPrimary
        }
    }

    MouseArea {
        id: tileMouse
        objectName: "tileMouse"

        property real pressStartX: 0
        property real pressStartY: 0
        property bool didDrag: false
        property bool suppressNextClick: false

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        // In sort mode the tile keeps the gesture it has, so the scroll view or the page list
        // around it cannot take it over.
        preventStealing: tile.sortMode
        cursorShape: tile.dragActive ? Qt.ClosedHandCursor : (tile.sortMode ? Qt.OpenHandCursor : Qt.PointingHandCursor)

        onPressed: mouse => {
            tileMouse.suppressNextClick = false;
            if (mouse.button === Qt.LeftButton && tile.sortMode) {
                tileMouse.pressStartX = mouse.x;
                tileMouse.pressStartY = mouse.y;
                tileMouse.didDrag = false;
            }
        }
        onPositionChanged: mouse => {
            if (!tile.sortMode || (mouse.buttons & Qt.LeftButton) === 0)
                return;
            const pt = tileMouse.mapToItem(tile.shelfRoot, mouse.x, mouse.y);
            if (!tileMouse.didDrag) {
                if (Math.abs(mouse.x - tileMouse.pressStartX) + Math.abs(mouse.y - tileMouse.pressStartY) > 7) {
                    tileMouse.didDrag = true;
                    tile.shelfRoot.beginTileDrag(tile.capsuleData, pt.x, pt.y);
                }
            } else if (tile.shelfRoot.dragActive) {
                tile.shelfRoot.updateDragHitTest(pt.x, pt.y);
            }
        }
        onReleased: {
            if (tileMouse.didDrag) {
                tileMouse.didDrag = false;
                tileMouse.suppressNextClick = true;
                tile.shelfRoot.finishTileDrag();
            }
        }
        onCanceled: {
            if (tileMouse.didDrag) {
                tileMouse.didDrag = false;
                tileMouse.suppressNextClick = false;
                tile.shelfRoot.tileGestureLost();
            }
        }
        onClicked: mouse => {
            if (tileMouse.suppressNextClick) {
                tileMouse.suppressNextClick = false;
                return;
            }
            if (mouse.button === Qt.RightButton) {
                const menu = tile.shelfRoot.popup("scriptCtxMenu");
                if (menu !== null) {
                    menu.targetCapsule = tile.capsuleData;
                    tile.shelfRoot.openContextPopup(menu, tileMouse, mouse.x, mouse.y, false, 0);
                }
            } else if (tile.sortMode) {
                tile.shelfRoot.openSortPositionDialogFor(tile.capsuleData);
            } else {
                tile.shelfRoot.handleTileClick(tile.capsuleData, mouse.modifiers);
            }
        }
    }

    // The step buttons, above the tile's mouse area; made only in sort mode, out of a drag.
    Loader {
        anchors.fill: parent
        z: 3
        active: tile.sortMode && !tile.dragActive
        sourceComponent: Component {
            Item {
                TileStepButton {
                    id: stepPrevBtn
                    objectName: "stepPrevBtn"
                    x: 3
                    y: iconBox.height - height - 3
                    iconName: "chevronLeft"
                    canMove: tile.orderIndex > 0
                    onStep: AppContext.tesk.moveCapsuleStep(tile.capsuleId, -1, true)
                }
                TileStepButton {
                    id: stepNextBtn
                    objectName: "stepNextBtn"
                    x: tile.width - width - 3
                    y: iconBox.height - height - 3
                    iconName: "chevronRight"
                    canMove: tile.orderIndex < tile.groupTotal - 1
                    onStep: AppContext.tesk.moveCapsuleStep(tile.capsuleId, 1, true)
                }
            }
        }
    }

    onIsIconGeneratingChanged: {
        if (!tile.isIconGenerating)
            tileIcon.opacity = 1.0;
    }
}
