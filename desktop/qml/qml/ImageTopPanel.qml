// The top of the image tab: the switcher of the three kinds of work, the clear-history button
// and the canvas controls of the kind chosen.
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: panel

    required property var tab
    readonly property var imageGen: tab.imageGen

    // An entry of the bleed width still being typed takes effect.
    function commitBleedWidth() {
        bleedPanel.commit();
    }

    implicitHeight: inner.implicitHeight + 16
    color: Theme.bgSurface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.divider
    }

    ColumnLayout {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 7

        RowLayout {
            Layout.fillWidth: true
            spacing: 5

            ImageSegmented {
                id: modeSwitcher
                objectName: "modeSwitcher"
                Layout.fillWidth: true
                implicitHeight: 28
                radius: 8
                fillRow: true
                buttonHeight: 24
                buttonRadius: 6
                labelSize: 11
                objectPrefix: "mode_"
                entries: [
                    { id: "create", label: "创意生图", icon: "sparkles", activeIconColor: Theme.accent, activeLabelColor: Theme.accentText },
                    { id: "bleed", label: "AI 扩出血", icon: "offset", activeIconColor: Theme.warning, activeLabelColor: Theme.warningText },
                    { id: "edit", label: "AI 改图", icon: "edit", activeIconColor: Theme.accent, activeLabelColor: Theme.accentText }
                ]
                activeId: panel.imageGen.workMode
                onPicked: id => panel.imageGen.workMode = id
            }

            ImageTabButton {
                id: clearHistoryBtn
                objectName: "clearHistoryBtn"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                visible: panel.imageGen.historyModel.count > 0
                toolTipText: "清空生图历史"
                iconName: "trash"
                iconColor: hovered ? Theme.danger : Theme.textMuted
                fill: hovered ? Theme.dangerBg : "transparent"
                onClicked: panel.imageGen.clearHistory()
            }
        }

        ImageCreatePanel {
            Layout.fillWidth: true
            visible: panel.imageGen.workMode === "create"
            imageGen: panel.imageGen
        }
        ImageBleedPanel {
            id: bleedPanel
            Layout.fillWidth: true
            visible: panel.imageGen.workMode === "bleed"
            imageGen: panel.imageGen
        }
        ImageEditPanel {
            Layout.fillWidth: true
            visible: panel.imageGen.workMode === "edit"
            tab: panel.tab
        }
    }
}
