// The previous or next page button of the paged shelf's pager bar.
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: button

    property string iconName: ""
    property string tip: ""

    implicitWidth: 28
    implicitHeight: 26
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.visible: button.hovered && button.enabled
    ToolTip.delay: 350
    ToolTip.text: button.tip

    background: Rectangle {
        radius: 6
        color: button.enabled && button.hovered ? Theme.accentSoft : "transparent"
    }
    contentItem: Item {
        UiIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: 14
            color: !button.enabled ? Theme.textDisabled : button.hovered ? Theme.accent : Theme.textSecondary
        }
    }
}
