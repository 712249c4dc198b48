// One tab of the tab bar: icon, label and an optional badge; the bar underlines the active
// tab. The icon, the label and the hover box are one painted face, the badge another.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import "IconPaths.js" as IconPaths

T.AbstractButton {
    id: tab

    property string iconName: ""
    property string label: ""
    property string badge: ""
    property bool isWarnBadge: false
    property bool isActive: false

    implicitWidth: face.implicitWidth + 8
    implicitHeight: face.implicitHeight
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    // The label and badge are painted by the faces, so the tab names itself with them.
    Accessible.name: tab.badge.length > 0 ? tab.label + " " + tab.badge : tab.label

    background: ControlFace {
        id: face
        // The hover box: 6 px in from the sides, 4 from the top and 7 from the bottom.
        boxLeft: 6
        boxRight: 6
        boxTop: 4
        boxBottom: 7
        radius: Theme.radiusSmall
        fill: tab.hovered && !tab.isActive ? Theme.bgSoft : "transparent"
        iconPath: IconPaths.pathOf(tab.iconName)
        iconSize: 13
        iconColor: tab.isActive ? Theme.accent : tab.hovered ? Theme.textSecondary : Theme.textMuted
        spacing: 5
        text: tab.label
        textColor: tab.isActive || tab.hovered ? Theme.textPrimary : Theme.textSecondary
        fontFamily: Theme.fontSans
        pixelSize: 12
        bold: tab.isActive
        // The badge's room after the label, set by the badge while it is there.
    }

    // The badge is made while there is one to show: most tabs never have one.
    Loader {
        id: badgeLoader
        active: tab.badge.length > 0
        x: face.trailingX + 5
        y: Math.round((tab.height - badgeLoader.height) / 2)

        sourceComponent: ControlFace {
            id: badgeFace
            objectName: "badgeLbl"
            pointing: false
            onWidthChanged: face.trailing = badgeFace.width + 5
            // The window's teardown may take the face first.
            Component.onDestruction: {
                if (face)
                    face.trailing = 0;
            }
            width: Math.max(18, implicitWidth + 8)
            height: 16
            radius: Theme.radiusPill
            fill: tab.isWarnBadge ? Theme.warningBg : tab.isActive ? Theme.accentSoft : Theme.bgSubtle
            text: tab.badge
            textColor: tab.isWarnBadge ? Theme.warningText : tab.isActive ? Theme.accentText : Theme.textMuted
            pixelSize: tab.isWarnBadge ? 9 : 10
            bold: tab.isActive || tab.isWarnBadge
            fontFamily: tab.isWarnBadge ? Theme.fontSans : Theme.fontMono
        }
    }
}
