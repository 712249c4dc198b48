// The guide's first step: what the plug-in is, every detected Illustrator with the plug-in's
// state in it and a one-click install per install, the live status of the running deployment
// and, once the plug-in is installed anywhere, whether a real Illustrator is connected.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: page

    property var illustratorHosts: []

    spacing: 10

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: introColumn.implicitHeight + 18
        radius: Theme.radiusCard
        color: Theme.accentSoft
        border.width: 1
        border.color: Theme.accentSoftBorder
        ColumnLayout {
            id: introColumn
            anchors.fill: parent
            anchors.margins: 10
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                UiIcon {
                    name: "bolt"
                    size: 14
                    color: Theme.accent
                }
                Text {
                    Layout.fillWidth: true
                    text: "第一步：安装 Illustrator 原生底座 (.aip)"
                    wrapMode: Text.Wrap
                    color: Theme.accentText
                    font.bold: true
                    font.pixelSize: 12
                    font.family: Theme.fontSans
                }
            }
            Text {
                Layout.fillWidth: true
                text: "底座直接运行在 Illustrator 进程内部，让 AI 指令与胶囊工具以原生 C++ 速度精准操控矢量路径、专色与画板。"
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Text {
            Layout.fillWidth: true
            text: "检测到的 Adobe Illustrator"
            color: Theme.textMuted
            font.bold: true
            font.pixelSize: 11
            font.family: Theme.fontSans
        }
        Button {
            id: guideRescanBtn
            objectName: "guideRescanBtn"
            implicitHeight: 24
            leftPadding: 7
            rightPadding: 8
            topPadding: 0
            bottomPadding: 0
            hoverEnabled: true
            onClicked: AppContext.tesk.rescanAdobeHosts()
            contentItem: RowLayout {
                spacing: 4
                UiIcon {
                    name: "refresh"
                    size: 11
                    color: Theme.textSecondary
                }
                Text {
                    text: "重新扫描"
                    color: Theme.textSecondary
                    font.pixelSize: 10
                    font.family: Theme.fontSans
                }
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: guideRescanBtn.hovered ? Theme.bgHover : Theme.bgSubtle
            }
        }
    }

    Rectangle {
        objectName: "guideNoHostCard"
        Layout.fillWidth: true
        visible: page.illustratorHosts.length === 0
        Layout.preferredHeight: emptyColumn.implicitHeight + 20
        radius: Theme.radiusCard
        color: Theme.warningBg
        border.width: 1
        border.color: Theme.warningBorder
        ColumnLayout {
            id: emptyColumn
            anchors.fill: parent
            anchors.margins: 10
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                UiIcon {
                    name: "alert"
                    size: 14
                    color: Theme.warning
                }
                Text {
                    Layout.fillWidth: true
                    text: "未在常见目录检测到 Adobe Illustrator"
                    wrapMode: Text.Wrap
                    color: Theme.warningText
                    font.bold: true
                    font.pixelSize: 12
                    font.family: Theme.fontSans
                }
            }
            Text {
                Layout.fillWidth: true
                text: "如您将 Illustrator 安装在其他盘符，可在「首页」查看底座路径，或先点击下一步下载示例 PDF 并使用模拟画板预览体验。"
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
        }
    }

    Repeater {
        model: page.illustratorHosts
        delegate: Rectangle {
            id: guideHostCard
            objectName: "guideHostCard"
            required property var modelData
            readonly property bool isInstalled: !!guideHostCard.modelData.adapterInstalled
            readonly property bool hasUpdate: !!guideHostCard.modelData.updateAvailable
            readonly property bool needsRestart: !!guideHostCard.modelData.needsRestart
            readonly property string instVer: guideHostCard.modelData.installedVersion ? String(guideHostCard.modelData.installedVersion) : ""
            // not installed, update, restart, ready
            readonly property string cardState: !guideHostCard.isInstalled ? "missing" : (guideHostCard.hasUpdate ? "update" : (guideHostCard.needsRestart ? "restart" : "ready"))
            readonly property bool greenCard: guideHostCard.cardState === "restart" || guideHostCard.cardState === "ready"

            Layout.fillWidth: true
            Layout.preferredHeight: cardColumn.implicitHeight + 18
            radius: Theme.radiusCard
            color: guideHostCard.greenCard ? Theme.successBg : Theme.bgCanvas
            border.width: 1
            border.color: guideHostCard.greenCard ? Theme.successBorder : Theme.borderDefault

            ColumnLayout {
                id: cardColumn
                anchors.fill: parent
                anchors.margins: 10
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: guideHostCard.modelData.name ? String(guideHostCard.modelData.name) : "Adobe Illustrator"
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.bold: true
                        font.pixelSize: 12
                        font.family: Theme.fontSans
                    }
                    Rectangle {
                        Layout.preferredHeight: 20
                        Layout.preferredWidth: guideBadgeLabel.implicitWidth + 12
                        radius: Theme.radiusPill
                        border.width: 1
                        color: guideHostCard.cardState === "missing" ? Theme.warningBg : (guideHostCard.cardState === "update" ? "#FEF3C7" : Theme.bgSurface)
                        border.color: guideHostCard.cardState === "missing" ? Theme.warningBorder : (guideHostCard.cardState === "update" ? "#F59E0B" : Theme.successBorder)
                        Text {
                            id: guideBadgeLabel
                            objectName: "guideHostBadge"
                            anchors.centerIn: parent
                            text: guideHostCard.cardState === "missing" ? "未安装" : (guideHostCard.cardState === "update" ? "待更新" : (guideHostCard.cardState === "restart" ? "待重启生效" : (guideHostCard.instVer.length > 0 ? "已就绪 v" + guideHostCard.instVer : "已就绪")))
                            color: guideHostCard.cardState === "missing" ? Theme.warningText : (guideHostCard.cardState === "update" ? "#B45309" : Theme.successText)
                            font.bold: true
                            font.pixelSize: 10
                            font.family: Theme.fontSans
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        visible: !guideHostCard.hasUpdate
                        textFormat: Text.PlainText
                        text: guideHostCard.modelData.sdkLabel ? String(guideHostCard.modelData.sdkLabel) : "原生 C++ 底座"
                        elide: Text.ElideRight
                        color: Theme.textSecondary
                        font.pixelSize: 10
                        font.family: Theme.fontSans
                    }
                    Button {
                        id: guideInstallBtn
                        objectName: "guideInstallBtn"
                        readonly property bool isPrimary: !guideHostCard.isInstalled || guideHostCard.hasUpdate
                        Layout.fillWidth: guideHostCard.hasUpdate
                        implicitHeight: guideHostCard.hasUpdate ? 32 : 28
                        leftPadding: 11
                        rightPadding: 11
                        topPadding: 0
                        bottomPadding: 0
                        hoverEnabled: true
                        enabled: !AppContext.tesk.adapterDeploying && !!guideHostCard.modelData.packageAvailable && !!guideHostCard.modelData.pluginsDirExists
                        onClicked: AppContext.tesk.installAdapterForHost(guideHostCard.modelData.pluginsPath, guideHostCard.modelData.packagePath, guideHostCard.modelData.name)
                        contentItem: Text {
                            text: AppContext.tesk.adapterDeploying && guideHostCard.hasUpdate ? "正在更新底座..." : (AppContext.tesk.adapterDeploying ? "部署中..." : (!guideHostCard.isInstalled ? "一键安装底座" : (guideHostCard.hasUpdate ? "更新底座" : "重新部署")))
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: !guideInstallBtn.enabled ? Theme.textDisabled : (guideInstallBtn.isPrimary ? Theme.textOnAccent : Theme.textPrimary)
                            font.bold: guideInstallBtn.isPrimary
                            font.pixelSize: guideHostCard.hasUpdate ? 12 : 11
                            font.family: Theme.fontSans
                        }
                        background: Rectangle {
                            radius: Theme.radiusControl
                            color: !guideInstallBtn.enabled ? Theme.bgDisabled : (guideInstallBtn.isPrimary ? (guideInstallBtn.hovered ? Theme.accentHover : Theme.accent) : (guideInstallBtn.hovered ? Theme.bgHover : Theme.bgSurface))
                            border.width: guideInstallBtn.isPrimary ? 0 : 1
                            border.color: Theme.borderStrong
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "guideDeployStatusRow"
        Layout.fillWidth: true
        visible: AppContext.tesk.adapterDeployStatus.length > 0
        Layout.preferredHeight: statusRow.implicitHeight + 14
        radius: Theme.radiusControl
        border.width: 1
        color: AppContext.tesk.adapterDeployIsError ? Theme.dangerBg : (AppContext.tesk.adapterDeploying ? Theme.accentSoft : Theme.successBg)
        border.color: AppContext.tesk.adapterDeployIsError ? Theme.dangerBorder : (AppContext.tesk.adapterDeploying ? Theme.accentSoftBorder : Theme.successBorder)
        RowLayout {
            id: statusRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6
            UiIcon {
                name: AppContext.tesk.adapterDeployIsError ? "alert" : (AppContext.tesk.adapterDeploying ? "sparkles" : "check")
                size: 13
                color: AppContext.tesk.adapterDeployIsError ? Theme.danger : (AppContext.tesk.adapterDeploying ? Theme.accent : Theme.success)
            }
            Text {
                objectName: "guideDeployStatus"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: AppContext.tesk.adapterDeployStatus
                wrapMode: Text.Wrap
                color: AppContext.tesk.adapterDeployIsError ? Theme.dangerText : (AppContext.tesk.adapterDeploying ? Theme.accentText : Theme.successText)
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
        }
    }

    Rectangle {
        objectName: "guideReadyHint"
        Layout.fillWidth: true
        visible: AppContext.tesk.hasInstalledIllustratorAdapter
        Layout.preferredHeight: readyRow.implicitHeight + 16
        radius: Theme.radiusControl
        border.width: 1
        color: AppContext.tesk.connectedToRealHost ? Theme.successBg : Theme.bgCanvas
        border.color: AppContext.tesk.connectedToRealHost ? Theme.successBorder : Theme.borderDefault
        RowLayout {
            id: readyRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 7
            UiIcon {
                name: AppContext.tesk.connectedToRealHost ? "check" : "sparkles"
                size: 14
                color: AppContext.tesk.connectedToRealHost ? Theme.success : Theme.accent
            }
            Text {
                objectName: "guideReadyText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: AppContext.tesk.connectedToRealHost ? "已实时连接真机 " + AppContext.tesk.hostLabel + "！点击下方「下一步」打开专属示例 PDF。" : "底座已安装就绪！如果 Illustrator 当前已打开，请先重启一次；若尚未启动，可直接点下一步自动拉起并打开示例文件。"
                wrapMode: Text.Wrap
                color: AppContext.tesk.connectedToRealHost ? Theme.successText : Theme.textSecondary
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
        }
    }
}
