// The window's title bar: drags the frameless window, shows the host link, opens the spotlight
// bar, minimises and sends the window to the tray.
import QtQuick
import "IconPaths.js" as IconPaths

Rectangle {
    id: header

    required property var window

    // The window has no system frame: dragging the header moves it.
    DragHandler {
        target: null
        onActiveChanged: if (active)
            header.window.startSystemMove()
    }

    color: Theme.bgSurface
    // The shell clips to its rectangle, not to its rounded outline: the header rounds its own top
    // corners inside the shell's 1 px border, or the window would show square corners.
    topLeftRadius: Theme.radiusWindow - 1
    topRightRadius: Theme.radiusWindow - 1

    // The header's parts are placed by hand, vertically centred on whole pixels: the icon, the
    // name and the pill from 14 px in, the buttons up to 10 px before the right edge, 8 px apart.
    // A layout and its attached objects cost more than the rest of the header.

    // The program icon and its name, one painted face. The icon is a 48 px copy drawn at 24
    // (twice the size, for sharp screens), kept as its decoded pixels: decoding a PNG at every
    // start cost more than the rest of the header to make.
    PictureFace {
        id: appName
        objectName: "appIcon"
        x: 14
        y: Math.round((header.height - appName.height) / 2)
        source: ":/assets/tesk_icon_48.argb32"
        pictureSide: 48
        iconSize: 24
        spacing: 8
        alignLeft: true
        text: "岚舟胶囊"
        textColor: Theme.textPrimary
        bold: true
        pixelSize: 13
        fontFamily: Theme.fontSans
    }

    // The host link at a glance: a click reconnects when nothing is connected (and opens the
    // plug-in setup when that fails), else opens the home page.
    StatusPill {
        id: statusPill
        objectName: "statusPill"
        x: appName.x + appName.width + 8
        y: Math.round((header.height - statusPill.height) / 2)
        linked: AppContext.tesk.connected
        text: statusPill.linked ? (AppContext.windowTracker.hostActive ? AppContext.windowTracker.activeHostName : AppContext.tesk.hostLabel) : "未连接"
        toolTipDelay: 400
        toolTip: statusPill.linked ? "前往首页查看账号与软件设置" : "点击重新连接设计软件"
        onClicked: {
            if (statusPill.linked) {
                header.window.currentTab = 3;
            } else if (!AppContext.tesk.requestUserConnect()) {
                header.window.dialogOf("adapterSetupDialog").openWithReason("user_connect");
            }
        }
    }

    HeaderButton {
        id: cmdBtn
        objectName: "cmdBtn"
        x: minBtn.x - 8 - cmdBtn.width
        y: Math.round((header.height - cmdBtn.height) / 2)
        iconPath: IconPaths.pathOf("command")
        text: "指令"
        toolTipDelay: 350
        toolTip: AppContext.tesk.spotlightShortcut.length > 0 ? "快捷指令 (" + AppContext.tesk.spotlightShortcut + ")" : "快捷指令（未设置快捷键）"
        onClicked: header.window.openSpotlightBar()
    }

    HeaderButton {
        id: minBtn
        objectName: "minBtn"
        x: closeBtn.x - 8 - minBtn.width
        y: Math.round((header.height - minBtn.height) / 2)
        iconPath: IconPaths.pathOf("minimize")
        square: true
        toolTipDelay: 400
        toolTip: "最小化"
        onClicked: header.window.showMinimized()
    }

    HeaderButton {
        id: closeBtn
        objectName: "closeBtn"
        x: header.width - 10 - closeBtn.width
        y: Math.round((header.height - closeBtn.height) / 2)
        iconPath: IconPaths.pathOf("close")
        square: true
        danger: true
        toolTipDelay: 400
        toolTip: "隐藏到系统托盘"
        onClicked: header.window.hideToTray()
    }
}
