// The spotlight bar: a small window of its own above everything. The prompt bar itself is not
// open in this build; it says so, and hides on Escape or when it loses the focus.
import QtQuick
import QtQuick.Window

Window {
    id: bar

    signal submitted(string text)

    function openBar() {
        // The screen the bar's window is on.
        bar.x = bar.Screen.virtualX + Math.round((bar.Screen.width - bar.width) / 2);
        bar.y = bar.Screen.virtualY + Math.round(bar.Screen.height * 0.64);
        bar.show();
        bar.raise();
        bar.requestActivate();
        focusHolder.forceActiveFocus();
    }

    width: 560
    height: 56
    visible: false
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    title: "岚舟胶囊 快捷指令"

    onActiveChanged: {
        if (!bar.active && bar.visible)
            bar.hide();
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusWindow
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderWindow

        Item {
            id: focusHolder
            anchors.fill: parent
            focus: true
            Keys.onEscapePressed: bar.hide()
        }

        Row {
            anchors.centerIn: parent
            spacing: 8

            UiIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "command"
                size: 16
                color: Theme.textMuted
            }
            Text {
                objectName: "spotlightNotice"
                anchors.verticalCenter: parent.verticalCenter
                text: "快捷指令栏尚未开放，请在主窗口「对话」中输入指令"
                color: Theme.textMuted
                font.pixelSize: 13
                font.family: Theme.fontSans
            }
        }
    }
}
