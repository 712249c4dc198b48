// The update banner's face: the download icon, the updater's state, the way to the update dialog
// and (unless the update is required) the dismissal. Made when the banner first shows.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts

Rectangle {
    id: row

    // The main window, whose update dialog the row opens: the window it is shown in.
    readonly property var window: row.Window.window

    color: Theme.accentSoft
    clip: true

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.accentSoftBorder
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 6

        UiIcon {
            name: "download"
            size: 13
            color: Theme.accent
        }
        Text {
            objectName: "updateStatusLbl"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppContext.appUpdater.bannerText
            color: Theme.accentText
            font.pixelSize: 11
            font.bold: true
            font.family: Theme.fontSans
            elide: Text.ElideRight
        }
        T.AbstractButton {
            id: openAppUpdateBtn
            objectName: "openAppUpdateBtn"
            implicitHeight: 22
            implicitWidth: openLbl.implicitWidth + 16
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            onClicked: row.window.dialogOf("appUpdatePopup").open()

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            contentItem: Text {
                id: openLbl
                text: AppContext.appUpdater.downloadedReady ? "立即重启安装" : "查看更新"
                color: "#FFFFFF"
                font.pixelSize: 10
                font.bold: true
                font.family: Theme.fontSans
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: openAppUpdateBtn.hovered ? Theme.accentHover : Theme.accent
            }
        }
        T.AbstractButton {
            id: dismissUpdateBtn
            objectName: "dismissUpdateBtn"
            visible: !AppContext.appUpdater.mandatory
            implicitWidth: 20
            implicitHeight: 20
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            onClicked: AppContext.appUpdater.dismissBanner()

            T.ToolTip.visible: hovered
            T.ToolTip.delay: 300
            T.ToolTip.text: "暂不提醒"

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            contentItem: Item {
                UiIcon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 10
                    color: Theme.accentText
                }
            }
            background: Rectangle {
                radius: 4
                color: dismissUpdateBtn.hovered ? Theme.accentSoftHover : "transparent"
            }
        }
    }
}
