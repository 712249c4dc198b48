// The host link at a glance: a dot and the host's name. A click reconnects when nothing is
// connected (and opens the plug-in setup when that fails), else opens the home page.
import QtQuick
import QtQuick.Templates as T

T.AbstractButton {
    id: pill

    required property var window
    readonly property bool linked: AppContext.tesk.connected

    // Sized as the style's buttons are: the template alone has no implicit size.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    topPadding: 3
    bottomPadding: 3
    leftPadding: 8
    rightPadding: 8

    T.ToolTip.visible: hovered
    T.ToolTip.delay: 400
    T.ToolTip.text: pill.linked ? "前往首页查看账号与软件设置" : "点击重新连接设计软件"

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    onClicked: {
        if (pill.linked) {
            pill.window.currentTab = 3;
        } else if (!AppContext.tesk.requestUserConnect()) {
            pill.window.openAdapterSetup("user_connect");
        }
    }

    contentItem: Row {
        spacing: 5

        Rectangle {
            objectName: "statusDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: pill.linked ? Theme.success : Theme.warning
        }
        Text {
            id: statusLbl
            objectName: "statusLbl"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.linked ? (AppContext.windowTracker.hostActive ? AppContext.windowTracker.activeHostName : AppContext.tesk.hostLabel) : "未连接"
            color: pill.linked ? Theme.textSecondary : Theme.warningText
            font.pixelSize: 11
            font.family: Theme.fontSans
            width: Math.min(implicitWidth, 132)
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        radius: Theme.radiusPill
        color: pill.linked ? (pill.hovered ? Theme.bgHover : Theme.bgSubtle) : (pill.hovered ? "#FEF3C7" : Theme.warningBg)
    }
}
