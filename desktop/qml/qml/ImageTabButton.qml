// The one button shape of the image tab: an optional icon and label side by side, centred on a
// rounded fill the caller colours by its own state, a tooltip after the caller's delay, and a
// busy indicator in place of the content while busy.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

T.AbstractButton {
    id: button

    property string iconName: ""
    property real iconSize: 11
    property color iconColor: Theme.textSecondary
    property string label: ""
    property int labelSize: 10
    property color labelColor: Theme.textPrimary
    property bool labelBold: false
    property string labelFamily: Theme.fontSans
    property color fill: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0
    property real radius: 6
    property string toolTipText: ""
    property int toolTipDelay: 350
    property bool busy: false

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 0
    spacing: 4
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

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
            spacing: button.spacing
            visible: !button.busy

            UiIcon {
                visible: button.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: button.iconSize
                color: button.iconColor
            }
            Text {
                visible: button.label.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                font.pixelSize: button.labelSize
                font.family: button.labelFamily
                font.bold: button.labelBold
                color: button.labelColor
            }
        }
        // Made only while busy: most buttons never are.
        Loader {
            anchors.centerIn: parent
            active: button.busy
            sourceComponent: BusyIndicator {
                width: 16
                height: 16
                running: true
            }
        }
    }

    background: Rectangle {
        radius: button.radius
        color: button.fill
        border.width: button.borderWidth
        border.color: button.borderColor
    }
}
