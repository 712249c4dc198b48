// The guide's second step: the built-in sample document as a small mock-up, opened in
// Illustrator with one button (after docking the window at the screen's right edge) or shown in
// the file manager, and a live indicator of the real Illustrator's connection.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: page

    property var hostWindow: null

    readonly property string connState: AppContext.tesk.connectedToRealHost ? "connected" : (AppContext.tesk.onboardingSampleOpened ? "waiting" : "idle")

    function openSample() {
        if (page.hostWindow)
            AppContext.windowTracker.dockWindowRightOnScreen(page.hostWindow, 18);
        AppContext.tesk.openOnboardingSamplePdf();
    }

    spacing: 10

    Rectangle {
        objectName: "samplePreviewCard"
        Layout.fillWidth: true
        Layout.preferredHeight: previewColumn.implicitHeight + 20
        radius: Theme.radiusCard
        color: Theme.bgCanvas
        border.width: 1
        border.color: Theme.borderDefault

        ColumnLayout {
            id: previewColumn
            anchors.fill: parent
            anchors.margins: 11
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 11
                Rectangle {
                    Layout.preferredWidth: 74
                    Layout.preferredHeight: 92
                    Layout.alignment: Qt.AlignTop
                    radius: 8
                    color: "#FFFFFF"
                    border.width: 1
                    border.color: Theme.borderStrong
                    Rectangle {
                        anchors.centerIn: parent
                        width: 58
                        height: 68
                        radius: 14
                        color: "transparent"
                        border.width: 1
                        border.color: "#E11D48"
                    }
                    Rectangle {
                        id: badgeBody
                        anchors.centerIn: parent
                        width: 46
                        height: 56
                        radius: 11
                        color: "#1B2A4A"
                        border.width: 1.5
                        border.color: "#D4A138"
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 7
                            width: 6
                            height: 6
                            radius: 3
                            color: "#F5C451"
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: parent.height - 14 - height
                            width: 26
                            height: 3
                            radius: 1.5
                            color: "#F6EFE2"
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: parent.height - 7 - height
                            width: 18
                            height: 4
                            radius: 2
                            color: "#0F172A"
                            border.width: 0.7
                            border.color: "#D4A138"
                        }
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: (parent.height - height) / 2 - 2
                        width: 56
                        height: 11
                        radius: 2
                        color: "#D9482B"
                        Text {
                            anchors.centerIn: parent
                            text: "TESK"
                            color: "#FFFFFF"
                            font.bold: true
                            font.pixelSize: 7
                            font.family: Theme.fontMono
                        }
                    }
                    Rectangle {
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.rightMargin: 3
                        anchors.bottomMargin: 3
                        height: 13
                        width: pdfTag.implicitWidth + 6
                        radius: 3
                        color: "#EFF4FF"
                        border.width: 1
                        border.color: Theme.accentSoftBorder
                        Text {
                            id: pdfTag
                            anchors.centerIn: parent
                            text: "PDF"
                            color: Theme.accentText
                            font.bold: true
                            font.pixelSize: 8
                            font.family: Theme.fontMono
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    Text {
                        Layout.fillWidth: true
                        text: "冷萃咖啡异形贴纸样稿.pdf"
                        wrapMode: Text.Wrap
                        color: Theme.textPrimary
                        font.bold: true
                        font.pixelSize: 13
                        font.family: Theme.fontSans
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 4
                        Repeater {
                            model: ["A4 CMYK 矢量", "异形徽章轮廓", "含四色黑测试项"]
                            delegate: Rectangle {
                                id: chip
                                required property string modelData
                                height: 18
                                width: chipText.implicitWidth + 10
                                radius: 4
                                color: Theme.bgSurface
                                border.width: 1
                                border.color: Theme.borderDefault
                                Text {
                                    id: chipText
                                    anchors.centerIn: parent
                                    text: chip.modelData
                                    color: Theme.textSecondary
                                    font.pixelSize: 9
                                    font.family: Theme.fontSans
                                }
                            }
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "专为印前实战设计的纯矢量 PDF，采用标准字体零缺字弹窗，打开即可体验异形刀线、专色工艺与多版拼版。"
                        wrapMode: Text.Wrap
                        color: Theme.textSecondary
                        font.pixelSize: 11
                        font.family: Theme.fontSans
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.divider
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    text: "样稿亮点："
                    color: Theme.textMuted
                    font.bold: true
                    font.pixelSize: 10
                    font.family: Theme.fontSans
                }
                Repeater {
                    model: ["凹凸飘带 + 盾形徽章外轮廓，实测非矩形真实异形刀线外扩", "原生 DeviceCMYK 矢量路径，支持直接生成专色叠印与尺寸标注", "预埋四色黑阴影与标签，支持实测印前色彩审计一键转单黑"]
                    delegate: RowLayout {
                        id: highlight
                        required property string modelData
                        Layout.fillWidth: true
                        spacing: 6
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 5
                            Layout.preferredWidth: 4
                            Layout.preferredHeight: 4
                            radius: 2
                            color: Theme.accent
                        }
                        Text {
                            Layout.fillWidth: true
                            text: highlight.modelData
                            wrapMode: Text.Wrap
                            color: Theme.textSecondary
                            font.pixelSize: 11
                            font.family: Theme.fontSans
                        }
                    }
                }
            }
        }
    }

    Button {
        id: openPdfBtn
        objectName: "openPdfBtn"
        Layout.fillWidth: true
        implicitHeight: 40
        hoverEnabled: true
        onClicked: page.openSample()
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 7
                UiIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "file"
                    size: 15
                    color: Theme.textOnAccent
                }
                Text {
                    objectName: "openPdfLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppContext.tesk.onboardingSampleOpened ? "重新在 Illustrator 中打开示例 PDF" : "一键在 Illustrator 中打开示例 PDF"
                    color: Theme.textOnAccent
                    font.bold: true
                    font.pixelSize: 12
                    font.family: Theme.fontSans
                }
            }
        }
        background: Rectangle {
            radius: Theme.radiusControl
            color: openPdfBtn.hovered ? Theme.accentHover : Theme.accent
        }
    }

    Button {
        id: revealPdfBtn
        objectName: "revealPdfBtn"
        Layout.fillWidth: true
        implicitHeight: 30
        hoverEnabled: true
        onClicked: AppContext.tesk.revealOnboardingSamplePdf()
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 5
                UiIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "folder"
                    size: 12
                    color: Theme.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "在文件夹中查看 PDF（手动拖入其他版本 AI）"
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.family: Theme.fontSans
                }
            }
        }
        background: Rectangle {
            radius: Theme.radiusControl
            color: revealPdfBtn.hovered ? Theme.bgHover : Theme.bgSurface
            border.width: 1
            border.color: Theme.borderDefault
        }
    }

    Rectangle {
        objectName: "sampleConnIndicator"
        Layout.fillWidth: true
        Layout.preferredHeight: connRow.implicitHeight + 16
        radius: Theme.radiusControl
        border.width: 1
        color: page.connState === "connected" ? Theme.successBg : (page.connState === "waiting" ? Theme.accentSoft : Theme.bgCanvas)
        border.color: page.connState === "connected" ? Theme.successBorder : (page.connState === "waiting" ? Theme.accentSoftBorder : Theme.borderDefault)
        RowLayout {
            id: connRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            Rectangle {
                Layout.preferredWidth: 8
                Layout.preferredHeight: 8
                radius: 4
                color: page.connState === "connected" ? Theme.success : (page.connState === "waiting" ? Theme.accent : Theme.textMuted)
            }
            Text {
                objectName: "sampleConnText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: page.connState === "connected" ? "已实时连接真机 " + AppContext.tesk.hostLabel + " · 可直接进入第 3 步执行首条指令！" : (page.connState === "waiting" ? "正在等待 Illustrator 启动并连接底座（通常需 3–8 秒）..." : "点击上方按钮后，将自动启动 Illustrator 并打开示例 PDF")
                wrapMode: Text.Wrap
                color: page.connState === "connected" ? Theme.successText : (page.connState === "waiting" ? Theme.accentText : Theme.textSecondary)
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
            Button {
                id: sampleRefreshBtn
                objectName: "sampleRefreshBtn"
                visible: !AppContext.tesk.connectedToRealHost
                implicitHeight: 24
                leftPadding: 8
                rightPadding: 8
                topPadding: 0
                bottomPadding: 0
                hoverEnabled: true
                onClicked: AppContext.tesk.connectOrLaunchMockHost()
                contentItem: Text {
                    text: "刷新"
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.accentText
                    font.bold: true
                    font.pixelSize: 10
                    font.family: Theme.fontSans
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: sampleRefreshBtn.hovered ? Theme.accentSoftHover : Theme.bgSurface
                    border.width: 1
                    border.color: Theme.accentSoftBorder
                }
            }
        }
    }
}
