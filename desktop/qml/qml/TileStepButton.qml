// A one-place step of a capsule tile in sort mode (back or forward). While disabled it takes no
// pointer input at all, and the tile under it gets the click.
import QtQuick

Rectangle {
    id: button

    property string iconName: ""
    property bool canMove: false
    readonly property bool hovered: stepMouse.containsMouse
    signal step

    z: 3
    width: 20
    height: 16
    radius: 4
    border.width: 1
    color: !button.canMove ? Theme.bgDisabled : stepMouse.pressed ? Theme.accentSoftHover : button.hovered ? Theme.accentSoft : Theme.bgSurface
    border.color: !button.canMove ? Theme.borderDefault : button.hovered ? Theme.accent : Theme.borderStrong

    UiIcon {
        anchors.centerIn: parent
        name: button.iconName
        size: 10
        color: !button.canMove ? Theme.textDisabled : button.hovered ? Theme.accent : Theme.textSecondary
    }
    MouseArea {
        id: stepMouse
        anchors.fill: parent
        enabled: button.canMove
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.step()
    }
}
