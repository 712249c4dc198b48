// The spotlight prompt bar: a small frameless window above every other, called up by the
// global hotkey or the header's "指令" button. What is typed goes to the active chat thread as
// the composer would send it; a pasted reference image is the controller's one image slot,
// shared with the composer. The bar keeps only its text; it hides on Escape, after sending and
// whenever another window takes the foreground.
import QtQuick
import QtQuick.Controls
import QtQuick.Effects
import QtQuick.Layouts
import QtQuick.Window

Window {
    id: bar

    readonly property int shadowPad: 18
    readonly property bool hasImage: String(AppContext.tesk.pastedImageDataUrl).length > 0

    signal submitted(string text)

    // Placed anew at each opening: centred, at 64 % of the screen's height. The screen's
    // origin is added so that on a second screen the bar opens on that screen.
    function openBar() {
        bar.x = bar.Screen.virtualX + Math.round((bar.Screen.width - bar.width) / 2);
        bar.y = bar.Screen.virtualY + Math.round(bar.Screen.height * 0.64);
        bar.show();
        bar.raise();
        bar.requestActivate();
        inputField.forceActiveFocus();
    }

    width: 580 + 2 * shadowPad
    height: (hasImage ? 166 : 104) + 2 * shadowPad
    visible: false
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    title: "岚舟胶囊 快捷指令"

    onActiveChanged: {
        if (!bar.active && bar.visible)
            bar.hide();
    }

    Rectangle {
        id: cardSource
        anchors.fill: parent
        anchors.margins: bar.shadowPad
        radius: 14
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderWindow
        visible: false
    }

    MultiEffect {
        anchors.fill: cardSource
        source: cardSource
        shadowEnabled: true
        shadowBlur: 0.7
        shadowHorizontalOffset: 0
        shadowVerticalOffset: 8
        shadowColor: "#29141B29"
    }

    Rectangle {
        id: card
        objectName: "spotlightCard"
        anchors.fill: parent
        anchors.margins: bar.shadowPad
        radius: 14
        color: Theme.bgSurface
        border.width: 1
        border.color: inputField.activeFocus ? Theme.accentSoftBorder : Theme.borderWindow

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            anchors.bottomMargin: 10
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                Image {
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    Layout.maximumWidth: 28
                    Layout.maximumHeight: 28
                    Layout.alignment: Qt.AlignVCenter
                    source: "qrc:/assets/tesk_icon.png"
                    sourceSize: Qt.size(128, 128)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                }

                TextField {
                    id: inputField
                    objectName: "inputField"
                    Layout.fillWidth: true
                    background: null
                    color: Theme.textPrimary
                    font.pixelSize: 14
                    font.family: Theme.fontSans
                    placeholderText: "输入处理需求，例如：外扩 3mm 刀线"
                    placeholderTextColor: Theme.textMuted
                    selectionColor: "#DBEAFE"
                    selectedTextColor: Theme.textPrimary
                    selectByMouse: true

                    // The bar's own activation cannot tell a click into the main window: a window
                    // counts as active while its transient parent is, so the bar would stay up over
                    // the window the designer went to. Losing the keyboard to any other window is
                    // what leaving the bar is; nothing else in the bar takes the focus.
                    onActiveFocusChanged: {
                        if (!inputField.activeFocus && bar.visible)
                            bar.hide();
                    }

                    // While pinyin is being composed, Enter and Escape end the composition: the bar
                    // neither sends the text committed so far nor closes on them.
                    Keys.onEscapePressed: if (inputField.preeditText.length === 0) bar.hide()
                    Keys.onPressed: event => {
                        if (inputField.preeditText.length > 0 && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
                            event.accepted = true;
                            return;
                        }
                        // AltGr arrives as Control and Alt: its combinations are left alone.
                        if (event.key !== Qt.Key_V || !(event.modifiers & Qt.ControlModifier) || (event.modifiers & Qt.AltModifier))
                            return;
                        if (event.modifiers & Qt.ShiftModifier) {
                            inputField.paste();
                            event.accepted = true;
                        } else if (AppContext.tesk.pasteClipboardImage(true)) {
                            event.accepted = true;
                        }
                    }
                    onAccepted: {
                        const t = inputField.text.trim();
                        if (t.length === 0)
                            return;
                        bar.submitted(t);
                        inputField.text = "";
                        bar.hide();
                    }
                }

                Rectangle {
                    objectName: "kbdHint"
                    visible: String(AppContext.tesk.spotlightShortcut).length > 0
                    Layout.preferredHeight: 24
                    Layout.preferredWidth: kbdLabel.implicitWidth + 14
                    radius: Theme.radiusSmall
                    color: Theme.bgCanvas
                    border.width: 1
                    border.color: Theme.borderDefault

                    Text {
                        id: kbdLabel
                        objectName: "kbdLabel"
                        anchors.centerIn: parent
                        text: AppContext.tesk.spotlightShortcut
                        color: Theme.textMuted
                        font.pixelSize: 10
                        font.family: Theme.fontMono
                    }
                }
            }

            Rectangle {
                objectName: "imageRow"
                visible: bar.hasImage
                Layout.fillWidth: true
                Layout.preferredHeight: 54
                radius: Theme.radiusControl
                color: Theme.bgCanvas
                border.width: 1
                border.color: Theme.borderDefault

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 6
                    spacing: 10

                    Image {
                        Layout.preferredWidth: 68
                        Layout.preferredHeight: 40
                        source: bar.hasImage ? AppContext.tesk.pastedImageDataUrl : ""
                        fillMode: Image.PreserveAspectCrop
                        clip: true
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "已附带参考图"
                        color: Theme.textSecondary
                        font.pixelSize: 12
                        font.family: Theme.fontSans
                    }
                    AbstractButton {
                        id: removeImage
                        objectName: "removeImageBtn"
                        Layout.preferredWidth: 26
                        Layout.preferredHeight: 26
                        hoverEnabled: true
                        // The typing goes on in the field after a click here.
                        focusPolicy: Qt.NoFocus
                        ToolTip.visible: hovered
                        ToolTip.delay: 350
                        ToolTip.text: "移除参考图"
                        background: Rectangle {
                            radius: Theme.radiusSmall
                            color: removeImage.hovered ? Theme.dangerBg : "transparent"
                        }
                        contentItem: Item {
                            UiIcon {
                                anchors.centerIn: parent
                                name: "close"
                                size: 13
                                color: removeImage.hovered ? Theme.danger : Theme.textMuted
                            }
                        }
                        onClicked: AppContext.tesk.clearPastedImage()
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.divider
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                Row {
                    spacing: 6
                    Layout.alignment: Qt.AlignVCenter

                    Rectangle {
                        objectName: "connectionDot"
                        width: 7
                        height: 7
                        radius: 4
                        anchors.verticalCenter: parent.verticalCenter
                        color: AppContext.tesk.connected ? Theme.success : Theme.warning
                    }
                    Text {
                        objectName: "hostLabel"
                        textFormat: Text.PlainText
                        text: AppContext.windowTracker.hostDetected ? AppContext.windowTracker.activeHostName : AppContext.tesk.hostLabel
                        color: Theme.textSecondary
                        font.pixelSize: 11
                        font.family: Theme.fontSans
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                Text {
                    text: "Ctrl+V 贴图 · Enter 执行 · Esc 关闭"
                    color: Theme.textMuted
                    font.pixelSize: 11
                    font.family: Theme.fontSans
                }
            }
        }
    }
}
