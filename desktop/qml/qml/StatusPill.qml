// The host link at a glance: a dot and the host's name. A click reconnects when nothing is
// connected (and opens the plug-in setup when that fails), else opens the home page.
import QtQuick
import QtQuick.Templates as T

T.AbstractButton {
    id: pill

    required property var window
    readonly property bool linked: AppContext.tesk.connected

    implicitWidth: statusLbl.implicitWidth + 8
    implicitHeight: statusLbl.implicitHeight + 6
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    // The label is painted by the face, so the pill names itself with it.
    Accessible.name: statusLbl.text

    T.ToolTip.visible: hovered
    T.ToolTip.delay: 400
    T.ToolTip.text: pill.linked ? "前往首页查看账号与软件设置" : "点击重新连接设计软件"

    onClicked: {
        if (pill.linked) {
            pill.window.currentTab = 3;
        } else if (!AppContext.tesk.requestUserConnect()) {
            pill.window.openAdapterSetup("user_connect");
        }
    }

    // The pill and its label are one painted face; the dot sits in the room left before the
    // label.
    background: ControlFace {
        id: statusLbl
        objectName: "statusLbl"
        radius: Theme.radiusPill
        fill: pill.linked ? (pill.hovered ? Theme.bgHover : Theme.bgSubtle) : (pill.hovered ? "#FEF3C7" : Theme.warningBg)
        alignLeft: true
        leftPadding: 19
        text: pill.linked ? (AppContext.windowTracker.hostActive ? AppContext.windowTracker.activeHostName : AppContext.tesk.hostLabel) : "未连接"
        textColor: pill.linked ? Theme.textSecondary : Theme.warningText
        fontFamily: Theme.fontSans
        pixelSize: 11
        maxTextWidth: 132
    }
    Rectangle {
        objectName: "statusDot"
        x: 8
        y: Math.round((pill.height - 6) / 2)
        width: 6
        height: 6
        radius: 3
        color: pill.linked ? Theme.success : Theme.warning
    }
}
