// The guide's footer: skip or back on the left, prefill and the primary button (next, or
// execute on the last step) on the right.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: bar

    // The guide whose step decides the buttons and whose endings they call.
    required property var guideDialog

    implicitHeight: 54
    color: Theme.bgSurface
    bottomLeftRadius: 14
    bottomRightRadius: 14
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.divider
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 8

        Button {
            id: leftFootBtn
            objectName: "leftFootBtn"
            implicitHeight: 32
            leftPadding: 10
            rightPadding: 10
            hoverEnabled: true
            onClicked: {
                if (bar.guideDialog.currentStep === 0)
                    bar.guideDialog.skipGuide();
                else
                    bar.guideDialog.currentStep = bar.guideDialog.currentStep - 1;
            }
            contentItem: Row {
                spacing: 3
                UiIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.guideDialog.currentStep > 0
                    name: "chevronLeft"
                    size: 12
                    color: Theme.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.guideDialog.currentStep === 0 ? "跳过引导" : "上一步"
                    color: bar.guideDialog.currentStep === 0 ? Theme.textMuted : Theme.textSecondary
                    font.pixelSize: 11
                    font.family: Theme.fontSans
                }
            }
            background: Rectangle {
                radius: Theme.radiusControl
                color: leftFootBtn.hovered ? Theme.bgSubtle : "transparent"
            }
        }
        Item {
            Layout.fillWidth: true
        }
        Button {
            id: prefillBtn
            objectName: "prefillBtn"
            visible: bar.guideDialog.currentStep === 2
            implicitHeight: 32
            leftPadding: 10
            rightPadding: 10
            hoverEnabled: true
            onClicked: bar.guideDialog.prefill()
            contentItem: Text {
                text: "填入输入框"
                verticalAlignment: Text.AlignVCenter
                color: Theme.textSecondary
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
            background: Rectangle {
                radius: Theme.radiusControl
                color: prefillBtn.hovered ? Theme.bgHover : Theme.bgCanvas
                border.width: 1
                border.color: Theme.borderStrong
            }
        }
        Button {
            id: primaryFootBtn
            objectName: "primaryFootBtn"
            implicitHeight: 34
            leftPadding: 14
            rightPadding: 14
            hoverEnabled: true
            onClicked: {
                if (bar.guideDialog.currentStep < 2)
                    bar.guideDialog.currentStep = bar.guideDialog.currentStep + 1;
                else
                    bar.guideDialog.execute();
            }
            contentItem: Row {
                spacing: 5
                UiIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.guideDialog.currentStep === 2
                    name: "sparkles"
                    size: 13
                    color: Theme.textOnAccent
                }
                Text {
                    objectName: "primaryFootLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.guideDialog.currentStep === 0 ? "下一步：打开示例" : (bar.guideDialog.currentStep === 1 ? "下一步：第一条指令" : "立即执行首条指令")
                    color: Theme.textOnAccent
                    font.bold: true
                    font.pixelSize: 12
                    font.family: Theme.fontSans
                }
                UiIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.guideDialog.currentStep < 2
                    name: "chevronRight"
                    size: 12
                    color: Theme.textOnAccent
                }
            }
            background: Rectangle {
                radius: Theme.radiusControl
                color: primaryFootBtn.hovered ? Theme.accentHover : Theme.accent
            }
        }
    }
}
