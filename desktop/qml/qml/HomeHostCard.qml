// One detected Adobe install on the home tab: its name, the state of the plug-in in it, its
// plug-ins folder and, for an Illustrator, the uninstall and install buttons.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: hostCard
    objectName: "hostCard"

    required property var modelData

    readonly property bool isInstalled: Boolean(hostCard.modelData.adapterInstalled)
    readonly property bool hasUpdate: Boolean(hostCard.modelData.updateAvailable)
    readonly property bool needsRestart: Boolean(hostCard.modelData.needsRestart)
    readonly property string instVer: String(hostCard.modelData.installedVersion || "")
    readonly property string pkgVer: String(hostCard.modelData.packageVersion || "")
    readonly property bool deploying: AppContext.tesk.adapterDeploying
    readonly property bool canDeploy: !hostCard.deploying && Boolean(hostCard.modelData.packageAvailable) && Boolean(hostCard.modelData.pluginsDirExists)
    readonly property bool isPrimaryAction: !hostCard.isInstalled
    // The pill's row of its table: 0 no plug-in, 1 outdated, 2 restart due, 3 current.
    readonly property int pillState: !hostCard.isInstalled ? 0 : (hostCard.hasUpdate ? 1 : (hostCard.needsRestart ? 2 : 3))

    implicitHeight: hostRowCol.implicitHeight + 16
    radius: Theme.radiusControl
    color: Theme.bgSurface

    ColumnLayout {
        id: hostRowCol
        anchors.fill: parent
        anchors.margins: 8
        spacing: 3

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "hostNameLbl"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: String(hostCard.modelData.name || "")
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: 12
                font.family: Theme.fontSans
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "hostStatusPill"
                implicitHeight: 20
                implicitWidth: stLbl.implicitWidth + 12
                radius: Theme.radiusPill
                color: [Theme.warningBg, "#FEF3C7", Theme.accentSoft, Theme.successBg][hostCard.pillState]

                Text {
                    id: stLbl
                    objectName: "stLbl"
                    anchors.centerIn: parent
                    text: hostCard.pillState === 0 ? "待安装底座" : hostCard.pillState === 1 ? "待更新" : hostCard.pillState === 2 ? (hostCard.instVer.length > 0 ? "已更新 v" + hostCard.instVer + " · 待重启" : "已更新 · 待重启") : (hostCard.instVer.length > 0 ? "已是最新 v" + hostCard.instVer : "已就绪")
                    color: [Theme.warningText, "#B45309", Theme.accentText, Theme.successText][hostCard.pillState]
                    font.bold: hostCard.hasUpdate || hostCard.needsRestart
                    font.pixelSize: 10
                    font.family: Theme.fontSans
                }
            }
        }
        Text {
            objectName: "hostPathLbl"
            Layout.fillWidth: true
            visible: !hostCard.hasUpdate
            textFormat: Text.PlainText
            text: String(hostCard.modelData.pluginsPath || "")
            color: Theme.textMuted
            font.pixelSize: 10
            font.family: Theme.fontMono
            elide: Text.ElideMiddle
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 3
            visible: hostCard.modelData.hostType === "illustrator" && !hostCard.hasUpdate
            spacing: 6

            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: String(hostCard.modelData.sdkLabel || "")
                color: Theme.textSecondary
                font.pixelSize: 10
                font.family: Theme.fontSans
                elide: Text.ElideRight
            }
            HomeButton {
                id: uninstallAipBtn
                objectName: "uninstallAipBtn"
                visible: hostCard.isInstalled
                enabled: !hostCard.deploying
                implicitHeight: 24
                leftPadding: 7
                rightPadding: 7
                text: "卸载"
                fontSize: 10
                labelColor: Theme.dangerText
                fill: "transparent"
                hoverFill: Theme.dangerBg
                tip: "从该 Illustrator 卸载 TeskHostBridge.aip"
                onClicked: AppContext.tesk.uninstallAdapterForHost(hostCard.modelData.pluginsPath, hostCard.modelData.name)
            }
            // The install button with its tooltip over it: a disabled button gets no hover of its
            // own, and its tooltip is what says why it cannot deploy.
            Item {
                implicitWidth: deployAipBtn.implicitWidth
                implicitHeight: deployAipBtn.implicitHeight

                HomeButton {
                    id: deployAipBtn
                    anchors.fill: parent
                    objectName: "deployAipBtn"
                    enabled: hostCard.canDeploy
                    implicitHeight: 24
                    leftPadding: 9
                    rightPadding: 9
                    text: hostCard.deploying ? "部署中..." : (!hostCard.isInstalled ? (hostCard.pkgVer.length > 0 ? "一键安装 v" + hostCard.pkgVer : "一键安装底座") : "重新部署")
                    fontSize: 10
                    bold: hostCard.isPrimaryAction
                    labelColor: hostCard.isPrimaryAction ? Theme.textOnAccent : Theme.textPrimary
                    fill: hostCard.isPrimaryAction ? Theme.accent : Theme.bgSubtle
                    hoverFill: hostCard.isPrimaryAction ? Theme.accentHover : Theme.bgHover
                    disabledFill: Theme.bgDisabled
                    onClicked: AppContext.tesk.installAdapterForHost(hostCard.modelData.pluginsPath, hostCard.modelData.packagePath, hostCard.modelData.name)
                }
                MouseArea {
                    id: deployTipArea
                    objectName: "deployAipTipArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                    ToolTip.visible: deployTipArea.containsMouse
                    ToolTip.delay: 300
                    ToolTip.text: hostCard.deploying ? "正在部署底座，请稍候..." : (!hostCard.modelData.packageAvailable ? "尚未构建该版本底座，请先运行 scripts/build-aip" : "部署 " + String(hostCard.modelData.packageFile || "") + " 到 Plug-ins 目录")
                }
            }
        }
    }
}
