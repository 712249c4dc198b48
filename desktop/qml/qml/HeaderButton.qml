// A button of the window's header: an icon alone in a 26 px square (minimise, close), or an
// icon with a short label (the command button). Its look is one painted face.
import QtQuick
import QtQuick.Templates as T
import "IconPaths.js" as IconPaths

T.AbstractButton {
    id: button

    property string iconName: ""
    property string label: ""
    property bool square: false
    property bool danger: false
    property string toolTipText: ""
    property int toolTipDelay: 400

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    // The label is painted by the face, so the button names itself with it.
    Accessible.name: button.label
    implicitWidth: square ? 26 : face.contentWidth + 15
    implicitHeight: square ? 26 : face.contentHeight + 8

    T.ToolTip.visible: hovered && toolTipText.length > 0
    T.ToolTip.delay: toolTipDelay
    T.ToolTip.text: toolTipText

    background: ControlFace {
        id: face
        radius: Theme.radiusControl
        fill: button.hovered ? (button.danger ? Theme.dangerBg : Theme.bgSubtle) : "transparent"
        iconPath: IconPaths.pathOf(button.iconName)
        iconSize: button.square ? 14 : 13
        iconColor: button.hovered ? (button.danger ? Theme.danger : Theme.textPrimary) : Theme.textMuted
        text: button.label
        textColor: button.hovered ? Theme.textPrimary : Theme.textSecondary
        fontFamily: Theme.fontSans
        pixelSize: 11
        // The label sits after the 7 px left padding (8 px follow it).
        leftPadding: 7
        alignLeft: !button.square
    }
}
