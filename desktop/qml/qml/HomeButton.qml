// The buttons of the home tab: a label (with an optional icon before it) on a rounded
// background, each colour given per state by the caller; a tooltip after `tipDelay` while
// hovered when `tip` is set.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

T.Button {
    id: button

    property color fill: Theme.bgSurface
    property color hoverFill: Theme.bgHover
    property color pressedFill: button.hoverFill
    property color disabledFill: button.fill
    property color labelColor: Theme.textPrimary
    property color hoverLabelColor: button.labelColor
    property color disabledLabelColor: Theme.textDisabled
    property color borderColor: "transparent"
    property color hoverBorderColor: button.borderColor
    property int borderWidth: 0
    property real radius: Theme.radiusSmall
    property int fontSize: 11
    property bool bold: false
    property bool mono: false
    property string iconName: ""
    property real iconSize: 12
    property color iconColor: button.currentLabelColor
    property int contentSpacing: 4
    // Centre the content (icon and label) in a button wider than it.
    property bool centred: true
    property string tip: ""
    property int tipDelay: 300

    readonly property color currentLabelColor: !button.enabled ? button.disabledLabelColor : (button.hovered ? button.hoverLabelColor : button.labelColor)

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 26

    ToolTip.visible: button.tip.length > 0 && button.hovered
    ToolTip.delay: button.tipDelay
    ToolTip.text: button.tip

    HoverHandler {
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    contentItem: Item {
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight

        Row {
            id: contentRow
            anchors.verticalCenter: parent.verticalCenter
            x: button.centred ? Math.round((parent.width - contentRow.implicitWidth) / 2) : 0
            spacing: button.contentSpacing

            UiIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.iconName.length > 0
                name: button.iconName
                size: button.iconSize
                color: button.iconColor
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                visible: button.text.length > 0
                textFormat: Text.PlainText
                text: button.text
                color: button.currentLabelColor
                font.pixelSize: button.fontSize
                font.bold: button.bold
                font.family: button.mono ? Theme.fontMono : Theme.fontSans
            }
        }
    }

    // A button that a dialog lets the Tab key reach shows where the keys are while it has
    // them; a click never gives it that look.
    background: Rectangle {
        radius: button.radius
        color: !button.enabled ? button.disabledFill : (button.pressed ? button.pressedFill : (button.hovered ? button.hoverFill : button.fill))
        border.width: button.visualFocus ? Math.max(1, button.borderWidth) : button.borderWidth
        border.color: button.visualFocus ? Theme.accent : (button.hovered && button.enabled ? button.hoverBorderColor : button.borderColor)
    }
}
