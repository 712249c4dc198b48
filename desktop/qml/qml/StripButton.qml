// A button of the thread strip: 26 px high, a hover tint, the pointing hand and a tooltip after
// 350 ms. Its content is set by each button.
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: button

    property color baseColor: "transparent"
    property color hoverColor: Theme.bgSubtle
    property string toolTipText: ""

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitHeight: 26
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    topPadding: 0
    bottomPadding: 0

    ToolTip.visible: hovered && toolTipText.length > 0
    ToolTip.delay: 350
    ToolTip.text: toolTipText

    HoverHandler {
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        radius: Theme.radiusSmall
        color: button.hovered && button.enabled ? button.hoverColor : button.baseColor
    }
}
