// The canvas controls of editing: what the edit will work on, the automatic replacement and the
// quick instructions that fill the prompt.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: panel

    required property var tab
    readonly property var imageGen: tab.imageGen
    readonly property var presets: [
        { label: "提取产品·透明底精修", transparent: true, prompt: "提取图中核心产品主体，彻底去除背景输出干净透明底，商业级产品精修，优化光影质感与清晰度，严格保持产品原有外形、配色与文字不变" },
        { label: "黑色改红色", transparent: false, prompt: "将画面中产品/主体的黑色部分自然改为正红色，严格保留原有的立体光影、高光反光、材质纹理、文字细节及背景完全不变" },
        { label: "商业精修去瑕疵", transparent: false, prompt: "对选中产品图进行商业精修：去除表面灰尘、划痕与杂光瑕疵，提升高级材质质感与通透光影，严格保持原构图、造型与文字完全不变" },
        { label: "去背景杂物", transparent: false, prompt: "保持核心产品主体完全不变，智能清除背景中的杂物与多余干扰元素，使画面干净自然" },
        { label: "换大理石展台", transparent: false, prompt: "保持原产品主体外形、色彩与细节完全不变，替换背景为高级浅色大理石商业摄影展台，柔和自然侧光与真实接触阴影" }
    ]

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        spacing: 5

        Text {
            objectName: "editStatusLabel"
            Layout.fillWidth: true
            font.pixelSize: 10
            font.family: Theme.fontMono
            elide: Text.ElideRight
            text: panel.imageGen.hasSelection
                  ? "将直接改当前选区（" + Math.round(panel.imageGen.selWidthMm) + "×" + Math.round(panel.imageGen.selHeightMm) + "mm）"
                  : "请先在 Illustrator 中选中要修改的图片"
            color: panel.imageGen.hasSelection ? Theme.textPrimary : Theme.textMuted
        }

        ImageTabButton {
            id: autoReplaceBtn
            objectName: "autoReplaceBtn"
            readonly property bool on: panel.imageGen.editAutoReplace
            implicitHeight: 22
            leftPadding: 7
            rightPadding: 7
            spacing: 3
            toolTipText: "生成 1 张改图完成后自动原位替换当前选中的图片"
            iconName: on ? "check" : ""
            iconSize: 10
            iconColor: Theme.accentText
            label: "出图自动替换"
            labelBold: on
            labelColor: on ? Theme.accentText : Theme.textSecondary
            radius: 5
            fill: on ? Theme.accentSoft : (hovered ? Theme.bgHover : Theme.bgSubtle)
            onClicked: panel.imageGen.editAutoReplace = !panel.imageGen.editAutoReplace
        }

        ImageRefreshButton {
            objectName: "editRefreshBtn"
            toolTipText: "刷新当前选中对象尺寸"
            onClicked: panel.imageGen.refreshCanvasContext()
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 4

        Repeater {
            model: panel.presets
            delegate: ImageTabButton {
                required property var modelData
                objectName: "editPreset"
                height: 22
                leftPadding: 7
                rightPadding: 7
                label: String(modelData.label)
                labelColor: Theme.textPrimary
                fill: hovered ? Theme.accentSoft : Theme.bgSubtle
                onClicked: {
                    panel.imageGen.transparentBackground = modelData.transparent;
                    panel.tab.putPrompt(String(modelData.prompt), true);
                }
            }
        }
    }
}
