// One tab of the tab bar: icon, label and an optional badge; the active tab is underlined.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

T.AbstractButton {
    id: tab

    property string iconName: ""
    property string label: ""
    property string badge: ""
    property bool isWarnBadge: false
    property bool isActive: false

    // Sized as the style's buttons are: the template alone has no implicit size.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    leftInset: 4
    rightInset: 4
    topInset: 0
    bottomInset: 2

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 5

            UiIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: tab.iconName
                size: 13
                color: tab.isActive ? Theme.accent : tab.hovered ? Theme.textSecondary : Theme.textMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tab.label
                font.pixelSize: 12
                font.family: Theme.fontSans
                font.bold: tab.isActive
                color: tab.isActive || tab.hovered ? Theme.textPrimary : Theme.textSecondary
            }
            // Made only while the tab has a badge: at start most have none.
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: tab.badge.length > 0
                visible: active

                sourceComponent: Rectangle {
                    objectName: "tabBadge"
                    height: 16
                    width: Math.max(18, badgeLbl.implicitWidth + 8)
                    radius: Theme.radiusPill
                    color: tab.isWarnBadge ? Theme.warningBg : tab.isActive ? Theme.accentSoft : Theme.bgSubtle

                    Text {
                        id: badgeLbl
                        objectName: "badgeLbl"
                        anchors.centerIn: parent
                        text: tab.badge
                        color: tab.isWarnBadge ? Theme.warningText : tab.isActive ? Theme.accentText : Theme.textMuted
                        font.pixelSize: tab.isWarnBadge ? 9 : 10
                        font.bold: tab.isActive || tab.isWarnBadge
                        font.family: tab.isWarnBadge ? Theme.fontSans : Theme.fontMono
                    }
                }
            }
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 5
            anchors.leftMargin: 2
            anchors.rightMargin: 2
            radius: Theme.radiusSmall
            color: tab.hovered && !tab.isActive ? Theme.bgSoft : "transparent"
        }
        Rectangle {
            objectName: "tabUnderline"
            visible: tab.isActive
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            height: 2
            radius: 1
            width: Math.min(44, tab.width - 18)
            color: Theme.accent
        }
    }
}
