// The more menu of a result tile: the placements of its kind, the four ways of placing any
// picture, copying and saving. Entries of other kinds are left out and take no room.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

Popup {
    id: placeMenu
    objectName: "placeMenu"

    required property var tile
    readonly property var imageGen: tile.imageGen
    readonly property string kind: tile.jobKind
    readonly property var entries: [
        { kinds: ["bleed"], text: "置底应用出血（保留原稿）", act: () => imageGen.applyBleedResult(tile.jobId, tile.itemIndex, true, false) },
        { kinds: ["bleed"], text: "置底应用出血 + 四角裁切线", act: () => imageGen.applyBleedResult(tile.jobId, tile.itemIndex, true, true) },
        { kinds: ["bleed"], text: "整图含出血替换原选区", act: () => imageGen.applyBleedResult(tile.jobId, tile.itemIndex, false, false) },
        { kinds: ["edit"], text: "原位替换选中图片", act: () => imageGen.applyEditResult(tile.jobId, tile.itemIndex, true) },
        { kinds: ["edit"], text: "原位叠加置入（保留原图）", act: () => imageGen.applyEditResult(tile.jobId, tile.itemIndex, false) },
        { kinds: ["bleed", "edit"], separator: true },
        { text: "居中置入当前画板", act: () => imageGen.placeToCanvas(tile.localPath, "artboard_center", true) },
        { text: "填入当前选区范围", act: () => imageGen.placeToCanvas(tile.localPath, "selection_fit", true) },
        { text: "套入选中形状蒙版", act: () => imageGen.placeToCanvas(tile.localPath, "selection_mask", true) },
        { text: "放画板右侧参考", act: () => imageGen.placeToCanvas(tile.localPath, "beside_artboard", true) },
        { separator: true },
        { text: "复制图片到剪贴板", act: () => imageGen.copyImageToClipboard(tile.localPath) },
        { text: "另存为本地文件…", act: () => imageGen.saveImageAs(tile.localPath) }
    ]

    focus: true
    // Kept inside the window near its edges.
    margins: 4
    padding: 4
    width: 200
    background: Rectangle {
        radius: 8
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderDefault
    }

    contentItem: Column {
        spacing: 0

        Repeater {
            model: placeMenu.entries
            delegate: Item {
                id: entry
                required property var modelData
                readonly property bool shown: !modelData.kinds || modelData.kinds.indexOf(placeMenu.kind) >= 0
                visible: shown
                width: placeMenu.availableWidth
                height: shown ? (modelData.separator ? 9 : 28) : 0

                Rectangle {
                    visible: entry.modelData.separator === true
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
                ImageTabButton {
                    visible: entry.modelData.separator !== true
                    objectName: "placeMenuEntry"
                    anchors.fill: parent
                    leftPadding: 8
                    label: entry.modelData.text ?? ""
                    labelSize: 11
                    labelColor: Theme.textPrimary
                    fill: hovered ? Theme.bgHover : "transparent"
                    contentItem: Text {
                        text: entry.modelData.text ?? ""
                        font.pixelSize: 11
                        font.family: Theme.fontSans
                        color: Theme.textPrimary
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: {
                        placeMenu.close();
                        entry.modelData.act();
                    }
                }
            }
        }
    }
}
