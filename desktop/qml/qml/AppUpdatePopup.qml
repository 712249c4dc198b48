// The application update: current and new version, the release notes, the download with its
// progress and the installation. A mandatory update cannot be dismissed. The banner over the
// chat opens it while the designer may be typing; the shared frame gives the composer the keys
// back when it closes.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ModalFrame {
    id: popup

    readonly property AppUpdater updater: AppContext.appUpdater

    frameWidth: 352
    windowMargin: 28
    dismissPolicy: popup.updater.mandatory ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    // The style's dimming (its shadow colour at half strength), rounded like the window's panel
    // so that the frameless window's clear corners stay clear.
    Overlay.modal: Rectangle {
        color: "#80000000"
        radius: Theme.radiusWindow
    }

    background: Rectangle {
        radius: Theme.radiusWindow
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderStrong
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                implicitWidth: 28
                implicitHeight: 28
                radius: 8
                color: Theme.accentSoft

                UiIcon {
                    anchors.centerIn: parent
                    name: "download"
                    size: 15
                    color: Theme.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                Text {
                    objectName: "updateTitleLbl"
                    text: popup.updater.mandatory ? "发现必需安全更新" : "发现新版本"
                    color: Theme.textPrimary
                    font.bold: true
                    font.pixelSize: 14
                    font.family: Theme.fontSans
                }
                Text {
                    objectName: "updateVersionLbl"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: "v" + popup.updater.currentVersion + " → v" + popup.updater.latestVersion + (popup.updater.downloadSizeText.length > 0 ? " · " + popup.updater.downloadSizeText : "")
                    color: Theme.accentText
                    font.pixelSize: 11
                    font.family: Theme.fontMono
                    elide: Text.ElideRight
                }
            }
            HomeButton {
                id: updateCloseBtn
                objectName: "updateCloseBtn"
                // Modal: Tab reaches the buttons and Space presses them, a required update included.
                focusPolicy: Qt.TabFocus
                visible: !popup.updater.mandatory
                implicitWidth: 24
                implicitHeight: 24
                leftPadding: 0
                rightPadding: 0
                radius: 6
                iconName: "close"
                iconSize: 11
                iconColor: Theme.textSecondary
                fill: "transparent"
                hoverFill: Theme.bgHover
                onClicked: popup.close()
            }
        }
        Rectangle {
            objectName: "notesBox"
            Layout.fillWidth: true
            implicitHeight: Math.min(136, Math.max(56, notesLbl.implicitHeight + 18))
            radius: Theme.radiusControl
            color: Theme.bgCanvas
            border.width: 1
            border.color: Theme.borderDefault

            Flickable {
                id: notesFlick
                anchors.fill: parent
                anchors.margins: 9
                clip: true
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: notesFlick.width
                contentHeight: notesLbl.implicitHeight

                Text {
                    id: notesLbl
                    objectName: "notesLbl"
                    width: notesFlick.width
                    textFormat: Text.PlainText
                    text: popup.updater.releaseNotes.length > 0 ? popup.updater.releaseNotes : "本次更新包含稳定性改进与原生底座升级，建议立即更新以获得最佳体验。"
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.family: Theme.fontSans
                    wrapMode: Text.Wrap
                }
            }
        }
        ColumnLayout {
            objectName: "updateStatusBlock"
            Layout.fillWidth: true
            visible: popup.updater.downloading || popup.updater.statusText.length > 0
            spacing: 4

            Rectangle {
                id: popupTrack
                objectName: "updateProgressTrack"
                Layout.fillWidth: true
                Layout.preferredHeight: 6
                visible: popup.updater.downloading
                radius: 3
                color: Theme.bgSubtle

                Rectangle {
                    objectName: "updateProgressBar"
                    height: popupTrack.height
                    radius: 3
                    color: Theme.accent
                    width: popupTrack.width * Math.max(0.03, Math.min(1.0, popup.updater.downloadProgress))
                }
            }
            Text {
                objectName: "updatePopupStatusLbl"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: popup.updater.statusText
                color: popup.updater.errorText.length > 0 ? Theme.dangerText : Theme.textMuted
                font.pixelSize: 10
                font.family: Theme.fontSans
                wrapMode: Text.Wrap
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            HomeButton {
                id: updateSecondaryBtn
                objectName: "updateSecondaryBtn"
                focusPolicy: Qt.TabFocus
                visible: popup.updater.downloading || !popup.updater.mandatory
                implicitHeight: 32
                leftPadding: 12
                rightPadding: 12
                text: popup.updater.downloading ? "取消下载" : "稍后提醒"
                fontSize: 12
                labelColor: Theme.textSecondary
                radius: Theme.radiusControl
                fill: Theme.bgCanvas
                hoverFill: Theme.bgCanvas
                borderWidth: 1
                borderColor: Theme.borderDefault
                onClicked: {
                    if (popup.updater.downloading)
                        popup.updater.cancelDownload();
                    else
                        popup.close();
                }
            }
            HomeButton {
                id: updatePrimaryBtn
                objectName: "updatePrimaryBtn"
                focusPolicy: Qt.TabFocus
                Layout.fillWidth: true
                implicitHeight: 32
                enabled: !popup.updater.downloading
                text: popup.updater.downloading ? "下载中 " + Math.round(popup.updater.downloadProgress * 100) + "%" : (popup.updater.downloadedReady ? "立即安装并重启" : "立即下载并更新")
                fontSize: 12
                bold: true
                labelColor: "#FFFFFF"
                disabledLabelColor: "#FFFFFF"
                radius: Theme.radiusControl
                fill: Theme.accent
                hoverFill: Theme.accentHover
                disabledFill: Theme.accentSoftBorder
                onClicked: {
                    if (popup.updater.downloadedReady)
                        popup.updater.installAndRestart();
                    else
                        popup.updater.startDownload();
                }
            }
        }
    }
}
