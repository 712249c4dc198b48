// The canvas controls of creating: the ratio a new picture follows, the canvas captures taken
// as references and the document's main colours sent with the prompt.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

ColumnLayout {
    id: panel

    required property var imageGen

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        spacing: 4

        ImageSegmented {
            id: ratioSwitcher
            objectName: "ratioSwitcher"
            radius: 7
            buttonHeight: 20
            objectPrefix: "ratio_"
            entries: [
                { id: "auto", label: "自由" },
                { id: "selection", label: "选区比" },
                { id: "artboard", label: "画板比" }
            ]
            activeId: panel.imageGen.ratioMode
            onPicked: id => {
                panel.imageGen.ratioMode = id;
                if (id !== "auto")
                    panel.imageGen.refreshCanvasContext();
            }
        }

        Text {
            id: ratioLabel
            objectName: "ratioLabel"
            Layout.fillWidth: true
            text: panel.imageGen.canvasRatioLabel
            font.pixelSize: 10
            font.family: Theme.fontMono
            elide: Text.ElideRight
            color: panel.imageGen.canvasRatioOutOfRange ? Theme.warningText : Theme.textMuted

            HoverHandler {
                id: ratioHover
            }
            T.ToolTip.visible: ratioHover.hovered && panel.imageGen.canvasRatioOutOfRange
            T.ToolTip.text: "模型支持 1:3 至 3:1 比例，超出范围将自动贴近边界"
        }

        ImageRefreshButton {
            objectName: "ratioRefreshBtn"
            toolTipText: "刷新画布选区与画板尺寸"
            onClicked: panel.imageGen.refreshCanvasContext()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 5

        ImageTabButton {
            id: captureSelBtn
            objectName: "captureSelBtn"
            implicitHeight: 24
            leftPadding: 8
            rightPadding: 8
            enabled: AppContext.tesk.connected && !panel.imageGen.capturing
            toolTipText: "抓取 Illustrator 当前选中对象作为参考图"
            iconName: "crop"
            iconColor: enabled ? Theme.accent : Theme.textMuted
            label: panel.imageGen.capturing ? "抓取中…" : "抓选区"
            labelColor: enabled ? Theme.textPrimary : Theme.textMuted
            fill: hovered && enabled ? Theme.accentSoft : Theme.bgSubtle
            onClicked: panel.imageGen.captureCanvasAsReference(true)
        }
        ImageTabButton {
            id: captureBoardBtn
            objectName: "captureBoardBtn"
            implicitHeight: 24
            leftPadding: 8
            rightPadding: 8
            enabled: AppContext.tesk.connected && !panel.imageGen.capturing
            toolTipText: "抓取当前活跃画板画面作为参考图"
            iconName: "image"
            iconColor: enabled ? Theme.accent : Theme.textMuted
            label: "抓画板"
            labelColor: enabled ? Theme.textPrimary : Theme.textMuted
            fill: hovered && enabled ? Theme.accentSoft : Theme.bgSubtle
            onClicked: panel.imageGen.captureCanvasAsReference(false)
        }
        ImageTabButton {
            id: paletteBtn
            objectName: "paletteBtn"
            readonly property bool on: panel.imageGen.useCanvasPalette
            implicitHeight: 24
            leftPadding: 8
            rightPadding: 8
            enabled: AppContext.tesk.connected
            toolTipText: "读取当前画布主色调，生成时自动同步配色风格"
            iconName: "palette"
            iconColor: !enabled ? Theme.textMuted : (on ? Theme.accent : Theme.textSecondary)
            label: "取配色"
            labelColor: !enabled ? Theme.textMuted : (on ? Theme.accentText : Theme.textPrimary)
            labelBold: on
            fill: on ? Theme.accentSoft : (hovered && enabled ? Theme.bgHover : Theme.bgSubtle)
            onClicked: panel.imageGen.extractCanvasPalette()
        }

        Row {
            id: paletteDots
            objectName: "paletteDots"
            spacing: 3
            visible: panel.imageGen.canvasPalette.length > 0

            Repeater {
                model: panel.imageGen.canvasPalette
                delegate: Rectangle {
                    id: dot
                    required property string modelData
                    objectName: "paletteDot"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    radius: 6
                    color: modelData
                    border.width: 1
                    border.color: "#CBD5E1"
                    opacity: panel.imageGen.useCanvasPalette ? 1.0 : 0.35

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: panel.imageGen.useCanvasPalette = !panel.imageGen.useCanvasPalette
                    }
                }
            }

            ImageTabButton {
                objectName: "paletteClearBtn"
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 8
                toolTipText: "清除配色"
                toolTipDelay: 0
                iconName: "close"
                iconSize: 9
                iconColor: Theme.textMuted
                fill: hovered ? Theme.bgHover : "transparent"
                onClicked: panel.imageGen.clearCanvasPalette()
            }
        }

        Item {
            Layout.fillWidth: true
        }
    }
}
