// The text field of the shelf's modals, 32 px high on the canvas colour; its border turns to
// the accent while focused when `focusAccent` is set.
import QtQuick
import QtQuick.Controls

TextField {
    id: field

    property bool focusAccent: false

    implicitHeight: 32
    font.family: Theme.fontSans
    font.pixelSize: 12
    color: Theme.textPrimary
    placeholderTextColor: Theme.textMuted
    selectByMouse: true
    leftPadding: 10
    rightPadding: 10
    verticalAlignment: TextInput.AlignVCenter

    background: Rectangle {
        radius: Theme.radiusSmall
        color: Theme.bgCanvas
        border.width: 1
        border.color: field.focusAccent && field.activeFocus ? Theme.accent : Theme.borderStrong
    }
}
