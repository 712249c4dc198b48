import QtQuick
import QtQuick.Controls

// An on/off switch of 38 × 22 with a 16 px knob. `toggled` comes only from the user (click or
// Space), never from a binding that sets `checked`.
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
        radius: height / 2
        color: !control.enabled ? Theme.bgDisabled : control.checked ? (control.hovered ? Theme.accentHover : Theme.accent) : (control.hovered ? Theme.borderStrong : Theme.borderDefault)

        Behavior on color {
            ColorAnimation {
                duration: 120
            }
        }
    }

    contentItem: Item {
        Rectangle {
            id: knob
            width: 16
            height: 16
            radius: 8
            y: (parent.height - height) / 2
            x: control.checked ? parent.width - width - 3 : 3
            color: control.enabled ? Theme.bgSurface : Theme.bgSoft
            border.width: 1
            border.color: control.checked ? "transparent" : Theme.borderStrong

            Behavior on x {
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
