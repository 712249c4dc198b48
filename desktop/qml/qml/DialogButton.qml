// A button of a dialog's button row: quiet (cancel), primary or destructive.
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: button

    property bool destructive: false
    property bool primary: false

    hoverEnabled: true
    implicitHeight: 30
    implicitWidth: label.implicitWidth + 28
    focusPolicy: Qt.NoFocus

    HoverHandler {
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    contentItem: Text {
        id: label
        text: button.text
        font.pixelSize: 12
        font.bold: button.destructive || button.primary
        font.family: Theme.fontSans
        color: !button.enabled ? Theme.textDisabled : (button.destructive || button.primary) ? "#FFFFFF" : Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: Theme.radiusSmall
        color: !button.enabled ? Theme.bgDisabled : button.destructive ? (button.hovered ? "#B91C1C" : Theme.danger) : button.primary ? (button.hovered ? Theme.accentHover : Theme.accent) : (button.hovered ? Theme.bgHover : Theme.bgCanvas)
        border.width: button.destructive || button.primary ? 0 : 1
        border.color: Theme.borderDefault
    }
}
