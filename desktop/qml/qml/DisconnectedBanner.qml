// Under the tab bar while no design program is connected: one click tries to connect, and
// opens the plug-in setup when that fails (the controller's toast says why).
import QtQuick
import QtQuick.Templates as T
import "IconPaths.js" as IconPaths

T.Control {
    id: banner

    required property var window

    implicitHeight: 38
    clip: true

    // One control above the bar's buttons: each of them looks up its locale no further.
    background: Rectangle {
        color: Theme.warningBg
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.warningBorder
    }

    // The icon and the message, cut short before the button.
    ControlFace {
        objectName: "disconnectedMessage"
        anchors.fill: parent
        pointing: false
        // Painted, so it says what it shows itself, as a Text would.
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        alignLeft: true
        leftPadding: 14
        iconPath: IconPaths.pathOf("alert")
        iconSize: 14
        iconColor: Theme.warning
        spacing: 8
        text: "未连接设计软件"
        textColor: Theme.warningText
        fontFamily: Theme.fontSans
        pixelSize: 12
        maxTextWidth: Math.max(0, banner.width - 56 - quickConnectBtn.width)
    }

    T.AbstractButton {
        id: quickConnectBtn
        objectName: "quickConnectBtn"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        implicitHeight: 24
        implicitWidth: connectFace.implicitWidth + 20
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        Accessible.name: connectFace.text
        onClicked: {
            if (!AppContext.tesk.requestUserConnect())
                banner.window.openAdapterSetup("user_connect");
        }

        background: ControlFace {
            id: connectFace
            radius: Theme.radiusSmall
            fill: quickConnectBtn.hovered ? Theme.accentHover : Theme.accent
            text: "立即连接"
            textColor: Theme.textOnAccent
            fontFamily: Theme.fontSans
            pixelSize: 11
            bold: true
        }
    }
}
