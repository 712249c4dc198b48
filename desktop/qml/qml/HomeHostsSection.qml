// Section 3 of the home tab, "已检测到的设计软件": one card per detected Adobe install with the
// state of the plug-in in it and its install and uninstall actions, and the status of the
// last plug-in operation.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: section

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 2
        spacing: 4

        Text {
            Layout.fillWidth: true
            text: "已检测到的设计软件"
            color: Theme.textMuted
            font.pixelSize: 11
            font.bold: true
            font.family: Theme.fontSans
        }
        HomeButton {
            id: manualDirBtn
            objectName: "manualDirBtn"
            implicitHeight: 24
            leftPadding: 8
            rightPadding: 9
            iconName: "folder"
            iconColor: Theme.textSecondary
            text: "手动目录"
            labelColor: Theme.textSecondary
            fill: "transparent"
            hoverFill: Theme.bgHover
            tip: "手动选择自定义或绿化版 Illustrator 的安装/Plug-ins 目录"
            onClicked: AppContext.tesk.installAdapterToManualDir()
        }
        HomeButton {
            id: rescanBtn
            objectName: "rescanBtn"
            implicitHeight: 24
            leftPadding: 8
            rightPadding: 9
            iconName: "refresh"
            iconColor: Theme.textSecondary
            text: "扫描"
            labelColor: Theme.textSecondary
            fill: "transparent"
            hoverFill: Theme.bgHover
            onClicked: AppContext.tesk.rescanAdobeHosts()
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: hostsCol.implicitHeight + 16
        radius: 12
        color: Theme.bgSoft

        ColumnLayout {
            id: hostsCol
            objectName: "hostsCol"
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6

            Text {
                objectName: "noHostsLbl"
                Layout.fillWidth: true
                Layout.margins: 6
                visible: AppContext.tesk.installedHosts.length === 0
                text: "未检测到已安装的 Adobe 设计软件"
                color: Theme.textMuted
                font.pixelSize: 12
                font.family: Theme.fontSans
            }
            Repeater {
                model: AppContext.tesk.installedHosts

                delegate: HomeHostCard {
                    Layout.fillWidth: true
                }
            }
            Rectangle {
                id: deployStatusBox
                objectName: "deployStatusBox"

                readonly property int state_: AppContext.tesk.adapterDeployIsError ? 2 : (AppContext.tesk.adapterDeploying ? 1 : 0)

                Layout.fillWidth: true
                Layout.topMargin: 2
                visible: AppContext.tesk.adapterDeployStatus.length > 0
                implicitHeight: deployStatusRow.implicitHeight + 14
                radius: Theme.radiusControl
                border.width: 1
                color: [Theme.successBg, Theme.accentSoft, Theme.dangerBg][deployStatusBox.state_]
                border.color: [Theme.successBorder, Theme.accentSoftBorder, Theme.dangerBorder][deployStatusBox.state_]

                RowLayout {
                    id: deployStatusRow
                    anchors.fill: parent
                    anchors.margins: 7
                    spacing: 6

                    UiIcon {
                        objectName: "deployStatusIcon"
                        Layout.alignment: Qt.AlignTop
                        name: ["check", "sparkles", "alert"][deployStatusBox.state_]
                        size: 13
                        color: [Theme.success, Theme.accent, Theme.danger][deployStatusBox.state_]
                    }
                    Text {
                        objectName: "deployStatusLbl"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: AppContext.tesk.adapterDeployStatus
                        color: [Theme.successText, Theme.accentText, Theme.dangerText][deployStatusBox.state_]
                        font.pixelSize: 11
                        font.family: Theme.fontSans
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
