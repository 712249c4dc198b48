// One capsule on the shelf: its icon on a tinted disc, corner badges and its name. Clicked, it
// runs (or asks for its parameters first); its menu comes with the right button; in sort mode the
// tile shows its position, drags onto another tile and steps one place at a time. It works
// only inside the shelf tab, whose root holds the sort and drag state it follows and the helpers it calls.
// The tile is its face (CapsuleTileFace: box, disc, icon, badges and name painted in one go)
// with the pointer's handling on top.
pragma ComponentBehavior: Bound

import QtQuick
import "IconPaths.js" as IconPaths

CapsuleTileFace {
    id: tile

    required property var shelfRoot
    // The same root typed, for the bindings every tile evaluates at its first frame.
    readonly property ShelfTileHost host: tile.shelfRoot as ShelfTileHost
    // What the tile shows of its capsule (`capsule`, typed, with the defaults already applied)
    // and what it reads of it are the face's; the full record is read (record()) only when the
    // tile is acted on.
    property string layoutMode: "vertical"
    property int pageIndex: -1
    property bool suppressTooltip: false

    readonly property bool isIconGenerating: tile.capsuleId.length > 0 && AppContext.tesk.iconGeneratingIds.indexOf(tile.capsuleId) >= 0
    readonly property bool dragActive: tile.host !== null && tile.host.dragActive
    readonly property bool isBeingDragged: tile.dragActive && tile.capsuleId.length > 0 && tile.host.dragCapsuleId === tile.capsuleId

    // What the face draws besides the capsule.
    iconPath: tile.capsule.iconSvg.length > 0 ? tile.capsule.iconSvg : IconPaths.pathOf(tile.capsule.iconKey)
    sourceIconPath: tile.host !== null ? tile.host.sourceBadgeIcon : ""
    shortcutIconPath: tile.host !== null && tile.hasShortcut ? tile.host.shortcutBadgeIcon : ""
    sortMode: tile.host !== null && tile.host.sortMode
    isDropTarget: tile.dragActive && !tile.isBeingDragged && tile.host.hoverTargetGroupId === tile.groupIdText && tile.host.hoverTargetIndex === tile.orderIndex
    hovered: tileMouse.containsMouse
    pressed: tileMouse.pressed

    // The face gives the tile its role and name for assistive tools while they run.

    implicitHeight: 92
    opacity: tile.isBeingDragged ? 0.30 : 1

    // The capsule's published record, or null: what the menus, modals and the drag work on.
    function record(): var {
        return tile.shelfRoot.findCapsuleLive(tile.capsuleId);
    }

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
        if (tile.capsule.desc.length > 0)
            lines.push(tile.capsule.desc);
        if (tile.promptOnClick)
            lines.push("提示：左键点击直接弹出参数输入框");
        else if (tile.hasParams)
            lines.push("提示：左键静默直跑 · Alt+左键调整参数");
        if (tile.hasShortcut)
            lines.push("快捷键：" + tile.capsule.shortcut);
        if (tile.capsule.lastEngineMs > 0)
            lines.push("上次原生耗时：" + tile.capsule.lastEngineMs.toFixed(2) + " ms");
        if (tile.isIconGenerating)
            lines.push("AI 正在绘制专属矢量图标…");
        return lines.join("\n");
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
                    tile.shelfRoot.beginTileDrag(tile.record(), pt.x, pt.y);
                }
            } else if (tile.dragActive) {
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
                    menu.targetCapsule = tile.record();
                    tile.shelfRoot.openContextPopup(menu, tileMouse, mouse.x, mouse.y, false, 0);
                }
            } else if (tile.sortMode) {
                tile.shelfRoot.openSortPositionDialogFor(tile.record());
            } else {
                tile.shelfRoot.handleTileClick(tile.record(), mouse.modifiers);
            }
        }
    }

    // What only some moments need (the sort marks and steps, the drawing pulse, the tooltip),
    // made above the tile's mouse area while the shelf is in sort mode, the tile's icon is being
    // drawn or the tile is under the pointer, and dropped again after. One component of the
    // shelf makes it for every tile: a loader (and its component) per tile cost each tile more
    // than its own items.
    readonly property bool extrasWanted: tile.sortMode || tile.isIconGenerating || tile.hovered
    property Item extras: null
    onExtrasWantedChanged: {
        if (tile.extrasWanted && tile.extras === null) {
            tile.extras = tile.shelfRoot.tileExtras().createObject(tile, {
                "tile": tile
            });
        } else if (!tile.extrasWanted && tile.extras !== null) {
            // Gone from view at once (its tooltip too); the object goes with the next turn of
            // the loop.
            (tile.extras as CapsuleTileExtras).dismiss();
            tile.extras.destroy();
            tile.extras = null;
        }
    }

    // The drawing pulse fades the face's icon; it comes back whole when the drawing ends.
    onIsIconGeneratingChanged: {
        if (!tile.isIconGenerating)
            tile.iconOpacity = 1.0;
    }
}
