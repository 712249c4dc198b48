// The host link at a glance: a dot and the host's name. A click reconnects when nothing is
// connected (and opens the plug-in setup when that fails), else opens the home page.
// The pill, its dot and its label are one painted face that takes the pointer itself.
import QtQuick
import QtQuick.Templates as T

FaceButton {
    id: pill

    required property var window
    readonly property bool linked: AppContext.tesk.connected

    // The dot sits 8 px in, the label 5 px after it; 8 px after the label, 3 above and under.
    padWidth: 8
    padHeight: 6
    radius: Theme.radiusPill
    restFill: pill.linked ? Theme.bgSubtle : Theme.warningBg
    hoverFill: pill.linked ? Theme.bgHover : "#FEF3C7"
    alignLeft: true
    leftPadding: 8
    dot: true
    iconSize: 6
    spacing: 5
    iconColor: pill.linked ? Theme.success : Theme.warning
    text: pill.linked ? (AppContext.windowTracker.hostActive ? AppContext.windowTracker.activeHostName : AppContext.tesk.hostLabel) : "未连接"
    textColor: pill.linked ? Theme.textSecondary : Theme.warningText
    fontFamily: Theme.fontSans
    pixelSize: 11
    maxTextWidth: 132

    T.ToolTip.visible: pill.hovered
    T.ToolTip.delay: 400
    T.ToolTip.text: pill.linked ? "前往首页查看账号与软件设置" : "点击重新连接设计软件"

    onClicked: {
        if (pill.linked) {
            pill.window.currentTab = 3;
        } else if (!AppContext.tesk.requestUserConnect()) {
            pill.window.openAdapterSetup("user_connect");
        }
    }
}
