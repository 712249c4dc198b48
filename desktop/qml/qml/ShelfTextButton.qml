import QtQuick
import QtQuick.Templates as T

// A toolbar button of the shelf with an icon and a short label ("导入JSX", "新建").
T.AbstractButton {
    id: button

    property string iconName: ""
    property bool pressedFill: true
    property string tip: ""

    implicitHeight: 30
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    leftPadding: 8
    rightPadding: 8
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    T.ToolTip.visible: button.hovered && button.tip.length > 0
    T.ToolTip.delay: 350
    T.ToolTip.text: button.tip

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        radius: Theme.radiusControl
        color: button.pressed && button.pressedFill ? Theme.bgPressed : (button.hovered ? Theme.bgSubtle : "transparent")
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            UiIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: 13
                color: button.hovered ? Theme.accent : Theme.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: button.hovered ? Theme.textPrimary : Theme.textSecondary
            }
        }
    }
}
