// The main window: frameless, above other windows, beside Illustrator. Closing it hides it to
// the tray unless start-up allowed quitting (no tray, or "退出" chosen).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: root

    // Written by start-up by name.
    property bool allowQuit: false
    property bool hiddenToTray: false

    width: 460
    height: 720
    minimumWidth: 380
    minimumHeight: 520
    visible: false
    title: "岚舟胶囊"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "#f5f7fb"

    readonly property bool hostSeen: windowTracker ? windowTracker.hostDetected : false
    readonly property string hostName: windowTracker ? windowTracker.activeHostName : ""
    readonly property bool hostInFront: windowTracker ? windowTracker.hostActive : false
    readonly property bool linked: tesk ? tesk.connected : false
    readonly property bool linkedToIllustrator: tesk ? tesk.connectedToRealHost : false
    readonly property string linkLabel: tesk ? tesk.hostLabel : ""

    onClosing: function (close) {
        if (!root.allowQuit) {
            close.accepted = false
            root.hiddenToTray = true
            root.hide()
        }
    }

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: "#ffffff"

        // The window has no system frame: dragging the header moves it.
        DragHandler {
            target: null
            onActiveChanged: if (active) root.startSystemMove()
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 8
            spacing: 10

            Image {
                source: "qrc:/assets/tesk_icon.png"
                sourceSize.width: 28
                sourceSize.height: 28
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Label {
                    text: "岚舟胶囊"
                    font.pixelSize: 15
                    font.bold: true
                    color: "#1c2333"
                }
                Label {
                    objectName: "hostStatus"
                    text: root.linked ? "已连接：" + root.linkLabel
                                      : (root.hostSeen ? root.hostName + "（未连接）" : "未连接")
                    font.pixelSize: 11
                    color: root.linkedToIllustrator ? "#1f8a4c" : "#6b7385"
                }
            }
            ToolButton {
                text: "—"
                onClicked: root.showMinimized()
            }
            ToolButton {
                objectName: "closeButton"
                text: "✕"
                onClicked: root.close()
            }
        }

        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: "#e3e7ef"
        }
    }

    ColumnLayout {
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        anchors.margins: 18
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: root.linkedToIllustrator ? "已连接 " + root.linkLabel + "，可以开始设计。"
                  : root.linked ? "当前连接的是模拟画板。打开 Adobe Illustrator 后会自动切换。"
                  : "请打开 Adobe Illustrator，岚舟胶囊会自动连接。"
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: "#2b3245"
        }
        Label {
            Layout.fillWidth: true
            visible: windowTracker && windowTracker.spotlightShortcut.length > 0
            text: windowTracker ? "快捷指令：" + windowTracker.spotlightShortcut
                                  + (windowTracker.spotlightHotkeyError.length > 0 ? "（" + windowTracker.spotlightHotkeyError + "）" : "")
                                : ""
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: "#6b7385"
        }
        Item { Layout.fillHeight: true }
    }
}
