// Binds a typed shortcut to the root's `activeShortcutCapsule`, or clears it. The text is not
// checked: only Ctrl+Shift+1 to Ctrl+Shift+6 run a capsule from the window.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ShelfModal {
    id: modal

    readonly property var capsule: modal.shelfRoot ? modal.shelfRoot.activeShortcutCapsule : null

    frameWidth: 320

    function save(text: string) {
        if (modal.capsule)
            AppContext.tesk.setCapsuleShortcut(String(modal.capsule.id), text);
        modal.close();
    }

    onAboutToShow: shortcutInput.text = modal.capsule && modal.capsule.shortcut ? String(modal.capsule.shortcut) : ""
    onOpened: shortcutInput.forceActiveFocus()

    ColumnLayout {
        width: modal.availableWidth
        spacing: 10

        Text {
            objectName: "shortcutPopupTitle"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: modal.capsule ? "绑定快捷键 · " + String(modal.capsule.displayName || "") : "绑定快捷键"
            font.family: Theme.fontSans
            font.pixelSize: 13
            font.bold: true
            color: Theme.textPrimary
            elide: Text.ElideRight
        }
        ShelfModalField {
            id: shortcutInput
            objectName: "shortcutInput"
            Layout.fillWidth: true
            font.family: Theme.fontMono
            placeholderText: "例如 Ctrl+Shift+3（留空清除）"
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: ["Ctrl+Shift+1", "Ctrl+Shift+2", "Ctrl+Shift+3", "Ctrl+Shift+4", "Ctrl+Shift+5", "Ctrl+Shift+6"]
                delegate: AbstractButton {
                    id: preset
                    required property string modelData
                    objectName: "shortcutPreset_" + preset.modelData
                    text: preset.modelData
                    implicitHeight: 24
                    implicitWidth: presetLabel.implicitWidth + 16
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                    contentItem: Text {
                        id: presetLabel
                        text: preset.text
                        font.family: Theme.fontMono
                        font.pixelSize: 10
                        color: Theme.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 4
                        color: Theme.bgCanvas
                        border.width: 1
                        border.color: Theme.borderDefault
                    }
                    onClicked: shortcutInput.text = preset.modelData
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ShelfModalButton {
                objectName: "clearShortcutBtn"
                kind: "danger"
                text: "清除"
                onClicked: modal.save("")
            }
            ShelfModalButton {
                objectName: "saveShortcutBtn"
                Layout.fillWidth: true
                kind: "primary"
                text: "保存绑定"
                onClicked: modal.save(shortcutInput.text)
            }
        }
    }
}
