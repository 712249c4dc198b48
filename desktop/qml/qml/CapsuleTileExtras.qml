// What a shelf tile shows only at some moments, made by the tile when they come: the sort
// marks (position and grip, or the drop pill on the target) and the step buttons in sort mode,
// the pulse of an icon being drawn, and the tooltip under the pointer.
pragma ComponentBehavior: Bound

import QtQuick

Item {
    id: extrasItem

    required property CapsuleTile tile

    anchors.fill: parent
    z: 3

    // Out of view before the tile lets these go: once asked to go, an object's bindings no longer
    // follow, so the tooltip would stay up.
    function dismiss() {
        tileTip.close();
        extrasItem.visible = false;
    }

    // It names the capsule, whose name comes from a file or the cloud.
    PlainToolTip {
        id: tileTip
        objectName: "tileTip"
        visible: extrasItem.tile.hovered && !extrasItem.tile.suppressTooltip && !extrasItem.tile.pressed && !extrasItem.tile.dragActive
        delay: 420
        text: tileTip.visible ? extrasItem.tile.tooltipText : ""
    }

    SequentialAnimation {
        running: extrasItem.tile.isIconGenerating
        loops: Animation.Infinite
        NumberAnimation {
            target: extrasItem.tile
            property: "iconOpacity"
            to: 0.32
            duration: 520
            easing.type: Easing.InOutSine
        }
        NumberAnimation {
            target: extrasItem.tile
            property: "iconOpacity"
            to: 1.0
            duration: 520
            easing.type: Easing.InOutSine
        }
    }

    // Sort mode: position and grip, or the drop pill on the target.
    Rectangle {
        objectName: "positionBadge"
        visible: extrasItem.tile.sortMode && !extrasItem.tile.isDropTarget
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
            text: "#" + (extrasItem.tile.orderIndex + 1)
            font.pixelSize: 9
            font.bold: true
            font.family: Theme.fontMono
            color: Theme.accentText
        }
    }
    UiIcon {
        visible: extrasItem.tile.sortMode && !extrasItem.tile.isDropTarget
        x: extrasItem.tile.width - width - 4
        y: 4
        name: "grip"
        size: 12
        color: Theme.textMuted
    }
    Rectangle {
        objectName: "dropPill"
        visible: extrasItem.tile.isDropTarget
        z: 2
        x: (extrasItem.tile.width - width) / 2
        y: 4
        height: 16
        width: dropText.implicitWidth + 10
        radius: Theme.radiusPill
        color: Theme.accent
        Text {
            id: dropText
            anchors.centerIn: parent
            text: "移至 #" + (extrasItem.tile.orderIndex + 1)
            font.pixelSize: 9
            font.bold: true
            font.family: Theme.fontSans
            color: Theme.textOnAccent
        }
    }

    // The step buttons, hidden (and so out of the pointer's way) during a drag.
    TileStepButton {
        id: stepPrevBtn
        objectName: "stepPrevBtn"
        visible: extrasItem.tile.sortMode && !extrasItem.tile.dragActive
        x: 3
        y: extrasItem.tile.iconBoxHeight - height - 3
        iconName: "chevronLeft"
        canMove: extrasItem.tile.orderIndex > 0
        onStep: AppContext.tesk.moveCapsuleStep(extrasItem.tile.capsuleId, -1, true)
    }
    TileStepButton {
        id: stepNextBtn
        objectName: "stepNextBtn"
        visible: extrasItem.tile.sortMode && !extrasItem.tile.dragActive
        x: extrasItem.tile.width - width - 3
        y: extrasItem.tile.iconBoxHeight - height - 3
        iconName: "chevronRight"
        canMove: extrasItem.tile.orderIndex < extrasItem.tile.groupTotal - 1
        onStep: AppContext.tesk.moveCapsuleStep(extrasItem.tile.capsuleId, 1, true)
    }
}
