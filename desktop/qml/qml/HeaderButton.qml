// A button of the window's header: an icon alone in a 26 px square (minimise, close), or an
// icon with a short label (the command button).
import QtQuick
import QtQuick.Templates as T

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
    implicitWidth: square ? 26 : implicitContentWidth + leftPadding + rightPadding
    implicitHeight: square ? 26 : implicitContentHeight + topPadding + bottomPadding
    topPadding: square ? 0 : 4
    bottomPadding: square ? 0 : 4
    leftPadding: square ? 0 : 7
    rightPadding: square ? 0 : 8

    T.ToolTip.visible: hovered && toolTipText.length > 0
    T.ToolTip.delay: toolTipDelay
    T.ToolTip.text: toolTipText

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4

            UiIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: button.square ? 14 : 13
                color: button.hovered ? (button.danger ? Theme.danger : Theme.textPrimary) : Theme.textMuted
            }
            Text {
                visible: button.label.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                font.pixelSize: 11
                font.family: Theme.fontSans
                color: button.hovered ? Theme.textPrimary : Theme.textSecondary
            }
        }
    }

    background: Rectangle {
        radius: Theme.radiusControl
        color: button.hovered ? (button.danger ? Theme.dangerBg : Theme.bgSubtle) : "transparent"
    }
}
