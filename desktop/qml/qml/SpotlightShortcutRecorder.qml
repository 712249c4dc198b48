// Row 3 of the window preferences: records the global hotkey of the spotlight prompt. While
// recording, the registered hotkey is suspended and the window's own shortcuts are off, so
// every key reaches the recorder; the controller validates, registers and stores the result.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: row

    required property var window

    readonly property bool recording: row.window.recordingSpotlightShortcut
    property string modifierPreview: ""
    property string localError: ""
    readonly property string errorMessage: row.localError.length > 0 ? row.localError : AppContext.tesk.spotlightShortcutError
    readonly property bool hasShortcut: AppContext.tesk.spotlightShortcut.length > 0
    readonly property bool hasConflict: row.hasShortcut && !AppContext.tesk.spotlightShortcutActive && AppContext.tesk.spotlightShortcutError.length > 0

    spacing: 0

    function startRecording() {
        row.localError = "";
        AppContext.tesk.clearSpotlightShortcutError();
        row.modifierPreview = "";
        row.window.recordingSpotlightShortcut = true;
        AppContext.windowTracker.setSpotlightHotkeySuspended(true);
        spotlightShortcutRecorder.forceActiveFocus();
    }
    function stopRecording(restoreHotkey) {
        if (!row.window.recordingSpotlightShortcut)
            return;
        row.window.recordingSpotlightShortcut = false;
        row.modifierPreview = "";
        if (restoreHotkey)
            AppContext.windowTracker.setSpotlightHotkeySuspended(false);
    }
    function cancelRecording() {
        row.localError = "";
        AppContext.tesk.clearSpotlightShortcutError();
        row.stopRecording(true);
    }
    function handleKey(event) {
        event.accepted = true;
        const noModifiers = (event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) === 0;
        if (AppContext.windowTracker.isModifierOnlyKey(event.key)) {
            row.modifierPreview = AppContext.windowTracker.formatModifiersPreview(event.modifiers);
            return;
        }
        if (event.key === Qt.Key_Escape && noModifiers) {
            row.cancelRecording();
            return;
        }
        if ((event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) && noModifiers) {
            row.localError = "";
            AppContext.tesk.setSpotlightShortcut("");
            row.stopRecording(false);
            return;
        }
        const combo = AppContext.windowTracker.formatKeyEvent(event.key, event.modifiers);
        if (combo.length === 0) {
            row.localError = "不支持该按键，请使用字母、数字、空格或 F1–F12";
            return;
        }
        row.localError = "";
        if (AppContext.tesk.setSpotlightShortcut(combo))
            row.stopRecording(false);
        else
            row.modifierPreview = "";
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 9
        Layout.bottomMargin: row.errorMessage.length > 0 ? 5 : 9
        spacing: 6

        Text {
            Layout.fillWidth: true
            text: "呼出快捷指令"
            color: Theme.textPrimary
            font.pixelSize: 12
            font.family: Theme.fontSans
        }
        Rectangle {
            id: spotlightShortcutRecorder
            objectName: "spotlightShortcutRecorder"

            readonly property bool pointerOver: spotlightShortcutMouse.containsMouse

            implicitHeight: 26
            implicitWidth: Math.max(74, shortcutRowContent.implicitWidth + 16)
            radius: Theme.radiusSmall
            activeFocusOnTab: true
            focus: row.window.recordingSpotlightShortcut
            color: row.recording ? Theme.accentSoft : (spotlightShortcutRecorder.pointerOver ? Theme.bgHover : Theme.bgSurface)
            border.width: row.recording || row.hasConflict ? 1 : 0
            border.color: row.recording ? Theme.accent : (row.hasConflict ? Theme.danger : "transparent")

            Keys.onPressed: event => {
                if (row.recording)
                    row.handleKey(event);
                else
                    event.accepted = false;
            }
            Keys.onReleased: event => {
                if (row.recording && AppContext.windowTracker.isModifierOnlyKey(event.key)) {
                    row.modifierPreview = AppContext.windowTracker.formatModifiersPreview(event.modifiers);
                    event.accepted = true;
                } else {
                    event.accepted = false;
                }
            }
            Keys.onShortcutOverride: event => {
                event.accepted = row.recording;
            }
            onActiveFocusChanged: {
                if (!spotlightShortcutRecorder.activeFocus && row.recording)
                    row.stopRecording(true);
            }
            onVisibleChanged: {
                if (!spotlightShortcutRecorder.visible && row.recording)
                    row.stopRecording(true);
            }

            Row {
                id: shortcutRowContent
                anchors.centerIn: parent
                spacing: 5

                UiIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "keyboard"
                    size: 12
                    color: row.recording ? Theme.accent : (row.hasConflict ? Theme.danger : (row.hasShortcut ? Theme.textSecondary : Theme.textMuted))
                }
                Text {
                    id: shortcutLbl
                    objectName: "shortcutLbl"
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.recording ? (row.modifierPreview.length > 0 ? row.modifierPreview + " + ..." : "按下快捷键") : (row.hasShortcut ? AppContext.tesk.spotlightShortcut : "未设置")
                    color: row.recording ? Theme.accentText : (row.hasConflict ? Theme.dangerText : (row.hasShortcut ? Theme.textPrimary : Theme.textMuted))
                    font.pixelSize: 11
                    font.family: (row.recording && row.modifierPreview.length > 0) || (!row.recording && row.hasShortcut) ? Theme.fontMono : Theme.fontSans
                }
            }
            MouseArea {
                id: spotlightShortcutMouse
                objectName: "spotlightShortcutMouse"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                ToolTip.visible: spotlightShortcutMouse.containsMouse
                ToolTip.delay: 350
                ToolTip.text: row.recording ? "按下组合键保存，Esc 取消" : (row.hasShortcut ? "点击修改快捷键" : "点击设置快捷键")
                onClicked: {
                    if (row.recording)
                        row.stopRecording(true);
                    else
                        row.startRecording();
                }
            }
        }
        HomeButton {
            id: cancelShortcutRecordBtn
            objectName: "cancelShortcutRecordBtn"
            visible: row.recording
            implicitWidth: 24
            implicitHeight: 24
            leftPadding: 0
            rightPadding: 0
            iconName: "close"
            iconSize: 11
            labelColor: Theme.textMuted
            hoverLabelColor: Theme.textPrimary
            fill: "transparent"
            hoverFill: Theme.bgHover
            tip: "取消录入"
            onClicked: row.cancelRecording()
        }
        HomeButton {
            id: clearSpotlightShortcutBtn
            objectName: "clearSpotlightShortcutBtn"
            visible: !row.recording && row.hasShortcut
            implicitWidth: 24
            implicitHeight: 24
            leftPadding: 0
            rightPadding: 0
            iconName: "close"
            iconSize: 11
            labelColor: Theme.textMuted
            hoverLabelColor: Theme.danger
            fill: "transparent"
            hoverFill: Theme.dangerBg
            tip: "清除快捷键"
            onClicked: {
                row.localError = "";
                AppContext.tesk.setSpotlightShortcut("");
            }
        }
    }
    Text {
        objectName: "shortcutErrorLbl"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 8
        visible: row.errorMessage.length > 0
        text: row.errorMessage
        color: Theme.dangerText
        font.pixelSize: 11
        font.family: Theme.fontSans
        wrapMode: Text.Wrap
    }
}
