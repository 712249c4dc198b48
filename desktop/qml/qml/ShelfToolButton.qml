import QtQuick
import QtQuick.Templates as T
import "IconPaths.js" as IconPaths

// A square icon button of the shelf's toolbar: icon and background colours come from the
// caller, a tooltip after a delay while hovered. Its look is one painted face.
T.AbstractButton {
    id: button

    property string iconName: ""
    property color iconColor: Theme.textSecondary
    property color fillColor: "transparent"
    property string tip: ""
    property int tipDelay: 300

    implicitWidth: 30
    implicitHeight: 30
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    T.ToolTip.visible: button.hovered && button.tip.length > 0
    T.ToolTip.delay: button.tipDelay
    T.ToolTip.text: button.tip

    background: ControlFace {
        radius: Theme.radiusControl
        fill: button.fillColor
        iconPath: IconPaths.pathOf(button.iconName)
        iconSize: 14
        iconColor: button.iconColor
    }
}
