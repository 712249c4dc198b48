// The first command of the onboarding guide: shown while it runs, then as a success note the
// designer closes with "完成".
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: banner

    readonly property bool running: AppContext.tesk.busy
    readonly property string mission: AppContext.tesk.onboardingActiveMission

    implicitHeight: missionRow.implicitHeight + 14
    color: banner.running ? Theme.accentSoft : Theme.successBg

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: banner.running ? Theme.accentSoftBorder : Theme.successBorder
    }

    RowLayout {
        id: missionRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 10
        spacing: 7

        UiIcon {
            name: banner.running ? "sparkles" : "check"
            size: 13
            color: banner.running ? Theme.accent : Theme.success
        }
        Text {
            objectName: "missionLbl"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: banner.running ? "新手实战执行中：" + banner.mission : "首条印前指令体验：「" + banner.mission + "」· 可一键撤销对比，或点「固化为胶囊」复用"
            wrapMode: Text.Wrap
            font.pixelSize: 11
            font.family: Theme.fontSans
            font.bold: banner.running
            color: banner.running ? Theme.accentText : Theme.successText
        }
        AbstractButton {
            id: missionDoneBtn
            objectName: "missionDoneBtn"
            visible: !banner.running
            implicitHeight: 22
            implicitWidth: doneLbl.implicitWidth + 16
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            onClicked: AppContext.tesk.clearOnboardingActiveMission()

            contentItem: Text {
                id: doneLbl
                text: "完成"
                font.pixelSize: 10
                font.bold: true
                font.family: Theme.fontSans
                color: Theme.successText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: missionDoneBtn.hovered ? "#DCFCE7" : Theme.bgSurface
                border.width: 1
                border.color: Theme.successBorder
            }
        }
    }
}
