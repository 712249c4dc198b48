import QtQuick
import QtQuick.Templates as T
import "IconPaths.js" as IconPaths

// A toolbar button of the shelf with an icon and a short label ("导入JSX", "新建"), painted as
// one face.
T.AbstractButton {
    id: button

    property string iconName: ""
    property bool pressedFill: true
    property string tip: ""

    implicitHeight: 30
    implicitWidth: face.implicitWidth + 8
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    T.ToolTip.visible: button.hovered && button.tip.length > 0
    T.ToolTip.delay: 350
    T.ToolTip.text: button.tip

    background: ControlFace {
        id: face
        radius: Theme.radiusControl
        fill: button.pressed && button.pressedFill ? Theme.bgPressed : (button.hovered ? Theme.bgSubtle : "transparent")
        alignLeft: true
        leftPadding: 8
        iconPath: IconPaths.pathOf(button.iconName)
        iconSize: 13
        iconColor: button.hovered ? Theme.accent : Theme.textSecondary
        text: button.text
        textColor: button.hovered ? Theme.textPrimary : Theme.textSecondary
        fontFamily: Theme.fontSans
        pixelSize: 11
    }
}
