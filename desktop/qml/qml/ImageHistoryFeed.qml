// The middle of the image tab: the jobs of the history as cards, oldest first and newest at
// the end, or, while there are none, an introduction with four example prompts. Cards are made
// only as they come on screen, so a long history opens as fast as a short one.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: feed

    required property var tab
    readonly property var imageGen: tab.imageGen
    readonly property var examples: [
        { title: "国风茶叶插画", transparent: false, prompt: "新中式国风茶叶包装主视觉插画，青绿山水与云雾金线，精致工笔质感，留出上方标题留白区" },
        { title: "透明底可爱贴纸", transparent: true, prompt: "一只戴着草帽的微笑橘猫，扁平插画贴纸风格，粗白边，色彩明快，干净边缘" },
        { title: "极简材质底纹", transparent: false, prompt: "高级哑光米白色手工宣纸纹理背景，细微纤维质感，柔和自然光，无文字无杂物" },
        { title: "电商产品海报底", transparent: false, prompt: "轻奢护肤品展台场景背景，奶油白大理石圆台，晨光植物投影，高级留白构图，无产品" }
    ]
    property alias historyList: historyList

    ColumnLayout {
        id: emptyState
        objectName: "imageEmptyState"
        visible: feed.imageGen.historyModel.count === 0
        anchors.centerIn: parent
        width: Math.min(feed.width - 36, 330)
        spacing: 10

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 42
            implicitHeight: 42
            radius: 12
            color: Theme.bgSubtle

            UiIcon {
                anchors.centerIn: parent
                name: "sparkles"
                size: 20
                color: Theme.accent
            }
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 5

            Text {
                text: "AI 创意生图 ·"
                color: Theme.textPrimary
                font.pixelSize: 13
                font.bold: true
                font.family: Theme.fontSans
            }
            Text {
                objectName: "emptyPriceLabel"
                text: feed.tab.formatCost(1) + "/张"
                color: Theme.textPrimary
                font.pixelSize: 13
                font.bold: true
                font.family: Theme.fontMono
            }
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            font.family: Theme.fontSans
            lineHeight: 1.35
            color: Theme.textMuted
            text: "支持抓取 Illustrator 选区/画板作参考图、自动跟随画布比例，生成后一键置入画布或套入异形蒙版"
        }
        GridLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            columns: 2
            columnSpacing: 6
            rowSpacing: 6

            Repeater {
                model: feed.examples
                delegate: ImageTabButton {
                    id: example
                    required property var modelData
                    objectName: "exampleBtn"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 34
                    radius: 8
                    fill: hovered ? Theme.bgHover : Theme.bgSoft
                    onClicked: {
                        if (modelData.transparent)
                            feed.imageGen.transparentBackground = true;
                        feed.tab.putPrompt(String(modelData.prompt), true);
                    }
                    contentItem: RowLayout {
                        spacing: 5

                        UiIcon {
                            Layout.leftMargin: 10
                            name: "sparkles"
                            size: 11
                            color: Theme.accent
                        }
                        Text {
                            Layout.fillWidth: true
                            Layout.rightMargin: 8
                            textFormat: Text.PlainText
                            text: String(example.modelData.title)
                            font.pixelSize: 11
                            font.family: Theme.fontSans
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }

    ListView {
        id: historyList
        objectName: "historyList"
        visible: feed.imageGen.historyModel.count > 0
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        clip: true
        spacing: 10
        // Rows change one job at a time, so a change remakes only its own card.
        model: feed.imageGen.historyModel
        boundsBehavior: Flickable.StopAtBounds
        header: Item {
            width: 1
            height: 4
        }
        footer: Item {
            width: 1
            height: 8
        }
        delegate: ImageJobCard {
            width: historyList.width
            tab: feed.tab
        }

        ScrollBar.vertical: ScrollBar {
            width: 5
            policy: ScrollBar.AsNeeded
        }
    }
}
