// The picture of the dragged capsule that follows the pointer, centred on it and kept 4 px
// inside the shelf.
import QtQuick

Item {
    id: ghost

    required property var shelfRoot
    readonly property var capsule: ghost.shelfRoot.dragCapsule ? ghost.shelfRoot.dragCapsule : ({})
    readonly property color accentColor: ghost.capsule.accentColor ? String(ghost.capsule.accentColor) : "#2563EB"

    width: 84
    height: 90
    visible: ghost.shelfRoot.dragActive && ghost.shelfRoot.dragCapsule !== null
    x: Math.max(4, Math.min(ghost.shelfRoot.width - 84 - 4, ghost.shelfRoot.dragOverlayX - 42))
    y: Math.max(4, Math.min(ghost.shelfRoot.height - 90 - 4, ghost.shelfRoot.dragOverlayY - 45))

    Rectangle {
        x: -3
        y: -1
        width: ghost.width + 6
        height: ghost.height + 6
        radius: 13
        color: "#1E0F172A"
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.bgSurface
        border.width: 2
        border.color: Theme.accent

        Column {
            anchors.fill: parent
            anchors.margins: 6
            spacing: 4

            Item {
                width: parent.width
                height: parent.height - ghostLabel.height - parent.spacing
                Rectangle {
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    radius: 10
                    color: ghost.accentColor
                    opacity: 0.16
                }
                UiIcon {
                    anchors.centerIn: parent
                    name: ghost.capsule.iconKey ? String(ghost.capsule.iconKey) : "bolt"
                    customPath: ghost.capsule.iconSvg ? String(ghost.capsule.iconSvg) : ""
                    size: 19
                    color: ghost.accentColor
                }
            }
            Text {
                id: ghostLabel
                width: parent.width
                textFormat: Text.PlainText
                text: ghost.capsule.displayName ? String(ghost.capsule.displayName) : (ghost.capsule.name ? String(ghost.capsule.name) : "")
                font.family: Theme.fontSans
                font.pixelSize: 10
                font.bold: true
                color: Theme.accentText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
        }
    }
}
