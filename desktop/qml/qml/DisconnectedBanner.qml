// Under the tab bar while no design program is connected: one click tries to connect, and
// opens the plug-in setup when that fails (the controller's toast says why).
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts

Rectangle {
    id: banner

    required property var window

    implicitHeight: 38
    color: Theme.warningBg
    clip: true

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.warningBorder
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 12
        spacing: 8

        UiIcon {
            name: "alert"
            size: 14
            color: Theme.warning
        }
        Text {
            Layout.fillWidth: true
            text: "未连接设计软件"
            color: Theme.warningText
            font.pixelSize: 12
            font.family: Theme.fontSans
            elide: Text.ElideRight
        }
        T.AbstractButton {
            id: quickConnectBtn
            objectName: "quickConnectBtn"
            implicitHeight: 24
            implicitWidth: connectLbl.implicitWidth + 20
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            onClicked: {
                if (!AppContext.tesk.requestUserConnect())
                    banner.window.openAdapterSetup("user_connect");
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            contentItem: Text {
                id: connectLbl
                text: "立即连接"
                color: Theme.textOnAccent
                font.pixelSize: 11
                font.bold: true
                font.family: Theme.fontSans
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: quickConnectBtn.hovered ? Theme.accentHover : Theme.accent
            }
        }
    }
}
