// Under the tab bar while no design program is connected: one click tries to connect, and
// opens the plug-in setup when that fails (the controller's toast says why).
import QtQuick
import "IconPaths.js" as IconPaths

Rectangle {
    id: banner

    required property var window

    implicitHeight: 38
    clip: true
    color: Theme.warningBg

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

    // A painted button (FaceButton): its box and words are its own face.
    FaceButton {
        id: quickConnectBtn
        objectName: "quickConnectBtn"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        // Its size set, not its implicit size: the face gives itself the text's size.
        width: quickConnectBtn.contentWidth + 20
        height: 24
        radius: Theme.radiusSmall
        restFill: Theme.accent
        hoverFill: Theme.accentHover
        text: "立即连接"
        textColor: Theme.textOnAccent
        fontFamily: Theme.fontSans
        pixelSize: 11
        bold: true
        onClicked: {
            if (!AppContext.tesk.requestUserConnect())
                banner.window.dialogOf("adapterSetupDialog").openWithReason("user_connect");
        }
    }
}
