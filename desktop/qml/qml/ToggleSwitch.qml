import QtQuick
import QtQuick.Controls

// An on/off switch of 38 × 22 with a 16 px knob. `toggled` comes only from the user (click or
// Space), never from a binding that sets `checked`. A disabled switch keeps its resting colours
// and ignores clicks.
AbstractButton {
    id: control

    checkable: true
    implicitWidth: 38
    implicitHeight: 22
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        objectName: "track"
        radius: height / 2
        color: control.checked ? (control.hovered ? Theme.accentHover : Theme.accent) : (control.hovered ? "#CBD5E1" : "#D6DDE8")

        Behavior on color {
            ColorAnimation {
                duration: 140
                easing.type: Easing.Linear
            }
        }
    }

    contentItem: Item {
        Rectangle {
            id: knob
            objectName: "knob"
            width: 16
            height: 16
            radius: 8
            y: (control.height - height) / 2
            x: control.checked ? control.width - width - 3 : 3
            color: "#FFFFFF"
            border.width: 1
            border.color: control.checked ? "#1D4ED8" : "#C5CEDB"

            Behavior on x {
                NumberAnimation {
                    duration: 150
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
