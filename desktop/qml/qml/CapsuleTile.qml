// One capsule on the shelf: its icon on a tinted disc, corner badges and its name. Clicked, it
// runs (or asks for its parameters first); its menu comes with the right button; in sort mode the
// tile shows its position, drags onto another tile and steps one place at a time. It works
// only inside the shelf tab, whose root holds the sort and drag state it follows and the helpers it calls.
// The tile is its face (CapsuleTileFace: box, disc, icon, badges and name painted in one go,
// the pointer taken and the shelf's state followed) with what its gestures do on top.
pragma ComponentBehavior: Bound

import QtQuick
import "IconPaths.js" as IconPaths

CapsuleTileFace {
    id: tile

    // The shelf tab's root (a ShelfTileHost): the face follows its sort and drag state itself.
    required property var shelfRoot
    // What the tile shows of its capsule (`capsule`, typed, with the defaults already applied)
    // and what it reads of it are the face's; the shelf reads the full record only when the
    // tile is acted on.
    property string layoutMode: "vertical"
    property int pageIndex: -1
    property bool suppressTooltip: false

    isIconGenerating: tile.capsuleId.length > 0 && AppContext.tesk.iconGeneratingIds.indexOf(tile.capsuleId) >= 0

    // What the face draws besides the capsule.
    iconPath: tile.capsule.iconSvg.length > 0 ? tile.capsule.iconSvg : IconPaths.pathOf(tile.capsule.iconKey)

    // The face gives the tile its role and name for assistive tools while they run.

    implicitHeight: 92

    // The face registers itself with the root once made, which hears its gestures (clicks and
    // the drag of sort mode) from then on and lets it go when it is destroyed.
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

    // What only some moments need (the sort marks and steps, the drawing pulse, the tooltip),
    // made over the face while the shelf is in sort mode, the tile's icon is being drawn or the
    // tile is under the pointer, and dropped again after. One component of the shelf makes it
    // for every tile: a loader (and its component) per tile cost each tile more than its own
    // items.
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
}
