// Section 4 of the home tab, "软件设置与关于": the version with the online update check and its
// inline progress, start with the system, and the support actions.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: section

    required property var window

    readonly property AppUpdater updater: AppContext.appUpdater
    readonly property bool accentLook: section.updater.updateAvailable || section.updater.downloadedReady

    spacing: 6

    RowLayout {
        Layout.fillWidth: true

        Text {
            Layout.fillWidth: true
            text: "软件设置与关于"
            color: Theme.textPrimary
            font.bold: true
            font.pixelSize: 13
            font.family: Theme.fontSans
        }
        Text {
            text: "v" + AppContext.tesk.appVersion
            color: Theme.textMuted
            font.pixelSize: 11
            font.family: Theme.fontMono
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: aboutSettingsCol.implicitHeight + 20
        radius: 12
        color: Theme.bgSoft

        ColumnLayout {
            id: aboutSettingsCol
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    RowLayout {
                        spacing: 6

                        Text {
                            text: "岚舟胶囊客户端"
                            color: Theme.textPrimary
                            font.bold: true
                            font.pixelSize: 12
                            font.family: Theme.fontSans
                        }
                        Rectangle {
                            objectName: "appVerPill"
                            implicitHeight: 18
                            implicitWidth: appVerPillLbl.implicitWidth + 10
                            radius: Theme.radiusPill
                            color: section.updater.updateAvailable ? Theme.accentSoft : Theme.bgSurface

                            Text {
                                id: appVerPillLbl
                                objectName: "appVerPillLbl"
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: section.updater.versionPillText
                                color: section.updater.updateAvailable ? Theme.accentText : Theme.textSecondary
                                font.bold: section.updater.updateAvailable
                                font.pixelSize: 10
                                font.family: Theme.fontMono
                            }
                        }
                    }
                    Text {
                        objectName: "updateStatusLine"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: section.updater.aboutStatusText
                        color: section.updater.errorText.length > 0 ? Theme.dangerText : Theme.textMuted
                        font.pixelSize: 10
                        font.family: Theme.fontSans
                        elide: Text.ElideRight
                    }
                }
                HomeButton {
                    id: checkUpdateBtn
                    objectName: "checkUpdateBtn"
                    implicitHeight: 26
                    leftPadding: 10
                    rightPadding: 10
                    enabled: !section.updater.checking
                    text: section.updater.updateButtonText
                    bold: section.accentLook
                    labelColor: section.accentLook ? Theme.textOnAccent : Theme.textPrimary
                    disabledLabelColor: checkUpdateBtn.labelColor
                    fill: section.accentLook ? Theme.accent : Theme.bgSurface
                    hoverFill: section.accentLook ? Theme.accentHover : Theme.bgHover
                    onClicked: {
                        if (section.updater.downloadedReady)
                            section.updater.installAndRestart();
                        else if (section.updater.updateAvailable)
                            section.window.dialogOf("appUpdatePopup").open();
                        else
                            section.updater.checkForUpdates(false);
                    }
                }
            }
            Rectangle {
                id: inlineTrack
                objectName: "inlineDownloadTrack"
                Layout.fillWidth: true
                Layout.preferredHeight: 5
                visible: section.updater.downloading
                radius: 3
                color: Theme.bgSubtle

                Rectangle {
                    objectName: "inlineDownloadBar"
                    height: inlineTrack.height
                    radius: 3
                    color: Theme.accent
                    width: inlineTrack.width * Math.max(0.03, Math.min(1.0, section.updater.downloadProgress))
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.divider
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1

                    Text {
                        text: "开机自动启动"
                        color: Theme.textPrimary
                        font.pixelSize: 12
                        font.family: Theme.fontSans
                    }
                    Text {
                        text: "登录 Windows 后自动在系统托盘就绪"
                        color: Theme.textMuted
                        font.pixelSize: 10
                        font.family: Theme.fontSans
                    }
                }
                ToggleSwitch {
                    id: autoStartSwitch
                    objectName: "autoStartSwitch"
                    checked: AppContext.tesk.autoStartEnabled
                    onToggled: AppContext.tesk.autoStartEnabled = autoStartSwitch.checked
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.divider
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                HomeButton {
                    id: exportDiagBtn
                    objectName: "exportDiagBtn"
                    Layout.fillWidth: true
                    implicitHeight: 28
                    iconName: "shield"
                    iconColor: Theme.textSecondary
                    text: "导出诊断包"
                    labelColor: Theme.textPrimary
                    fill: Theme.bgSurface
                    hoverFill: Theme.bgHover
                    tip: "打包日志、系统信息与崩溃转储为脱敏 ZIP，方便排查问题"
                    onClicked: AppContext.tesk.exportDiagnosticsZip()
                }
                HomeButton {
                    id: openLogsBtn
                    objectName: "openLogsBtn"
                    implicitHeight: 28
                    leftPadding: 10
                    rightPadding: 10
                    text: "日志目录"
                    labelColor: Theme.textSecondary
                    fill: Theme.bgSurface
                    hoverFill: Theme.bgHover
                    onClicked: AppContext.tesk.openLogsFolder()
                }
                HomeButton {
                    id: openLicensesBtn
                    objectName: "openLicensesBtn"
                    implicitHeight: 28
                    leftPadding: 10
                    rightPadding: 10
                    text: "开源许可"
                    labelColor: Theme.textSecondary
                    fill: Theme.bgSurface
                    hoverFill: Theme.bgHover
                    tip: "查看 Qt 6 (LGPLv3) 及第三方开源组件许可声明"
                    onClicked: AppContext.tesk.openThirdPartyNotices()
                }
            }
        }
    }
}
