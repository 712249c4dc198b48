// Section 2.5 of the home tab: starts the first-run guide again at any time.
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: entry

    implicitHeight: obEntryRow.implicitHeight + 18
    radius: 12
    color: Theme.accentSoft

    RowLayout {
        id: obEntryRow
        anchors.fill: parent
        anchors.leftMargin: 11
        anchors.rightMargin: 10
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: 9

        Rectangle {
            implicitWidth: 32
            implicitHeight: 32
            radius: 8
            color: Theme.bgSurface

            UiIcon {
                anchors.centerIn: parent
                name: "sparkles"
                size: 16
                color: Theme.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                text: "新手快速上手引导"
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: 12
                font.family: Theme.fontSans
            }
            Text {
                Layout.fillWidth: true
                text: "安装原生底座 · 打开内置示例 PDF · 体验首条复合印前指令"
                color: Theme.textSecondary
                font.pixelSize: 10
                font.family: Theme.fontSans
                wrapMode: Text.Wrap
            }
        }
        HomeButton {
            id: replayOnboardingBtn
            objectName: "replayOnboardingBtn"
            implicitHeight: 28
            leftPadding: 10
            rightPadding: 10
            text: "开始引导"
            bold: true
            labelColor: Theme.textOnAccent
            fill: Theme.accent
            hoverFill: Theme.accentHover
            onClicked: AppContext.tesk.resetAndOpenOnboarding()
        }
    }
}
