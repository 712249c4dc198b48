// A button of the shelf's modals: the quiet "取消", the primary action filling its row, or the
// red "清除".
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: button

    // "secondary", "primary" or "danger".
    property string kind: "secondary"
    readonly property bool primary: button.kind === "primary"
    readonly property bool danger: button.kind === "danger"

    implicitHeight: 28
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    // The modal holds the keys: Tab reaches each button and Space presses it. A click leaves
    // the focus where it was (in the modal's field), so typing goes on there.
    focusPolicy: Qt.TabFocus

    HoverHandler {
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    contentItem: Text {
        id: label
        text: button.text
        font.family: Theme.fontSans
        font.pixelSize: 12
        font.bold: button.primary
        color: button.primary ? Theme.textOnAccent : button.danger ? Theme.dangerText : Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Theme.radiusControl
        color: button.primary ? (!button.enabled ? Theme.bgDisabled : button.hovered ? Theme.accentHover : Theme.accent) : button.danger ? Theme.dangerBg : Theme.bgCanvas
        border.width: button.visualFocus ? 2 : (button.primary ? 0 : 1)
        border.color: button.visualFocus ? (button.primary ? Theme.accentPressed : Theme.accent) : (button.danger ? Theme.dangerBorder : Theme.borderDefault)
    }
}
