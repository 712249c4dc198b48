// The window's title bar: drags the frameless window, shows the host link, opens the spotlight
// bar, minimises and sends the window to the tray.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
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

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 10
        spacing: 8

        // A 48 px copy of the program icon, twice the size it is drawn at: the 128 px one cost
        // more to decode at every start than the rest of the header to make.
        Image {
            objectName: "appIcon"
            source: "qrc:/assets/tesk_icon_48.png"
            sourceSize.width: 48
            sourceSize.height: 48
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.maximumWidth: 24
            Layout.maximumHeight: 24
            Layout.alignment: Qt.AlignVCenter
        }

        Text {
            text: "岚舟胶囊"
            color: Theme.textPrimary
            font.bold: true
            font.pixelSize: 13
            font.family: Theme.fontSans
        }

        StatusPill {
            id: statusPill
            objectName: "statusPill"
            window: header.window
        }

        Item {
            Layout.fillWidth: true
        }

        HeaderButton {
            id: cmdBtn
            objectName: "cmdBtn"
            iconPath: IconPaths.pathOf("command")
            iconSize: 13
            text: "指令"
            alignLeft: true
            leftPadding: 7
            padWidth: 8
            padHeight: 8
            T.ToolTip.visible: cmdBtn.hovered
            T.ToolTip.delay: 350
            T.ToolTip.text: AppContext.tesk.spotlightShortcut.length > 0 ? "快捷指令 (" + AppContext.tesk.spotlightShortcut + ")" : "快捷指令（未设置快捷键）"
            onClicked: header.window.openSpotlightBar()
        }

        HeaderButton {
            id: minBtn
            objectName: "minBtn"
            iconPath: IconPaths.pathOf("minimize")
            iconSize: 14
            padWidth: 12
            padHeight: 12
            T.ToolTip.visible: minBtn.hovered
            T.ToolTip.delay: 400
            T.ToolTip.text: "最小化"
            onClicked: header.window.showMinimized()
        }

        HeaderButton {
            id: closeBtn
            objectName: "closeBtn"
            iconPath: IconPaths.pathOf("close")
            iconSize: 14
            padWidth: 12
            padHeight: 12
            hoverFill: Theme.dangerBg
            hoverIconColor: Theme.danger
            T.ToolTip.visible: closeBtn.hovered
            T.ToolTip.delay: 400
            T.ToolTip.text: "隐藏到系统托盘"
            onClicked: header.window.hideToTray()
        }
    }
}
