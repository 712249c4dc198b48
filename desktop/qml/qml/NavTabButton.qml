// One tab of the tab bar: icon, label and an optional badge; the bar underlines the active
// tab. The icon, the label and the hover box are one painted face that takes the pointer
// itself; the badge is another, made while there is one.
pragma ComponentBehavior: Bound
import QtQuick

FaceButton {
    id: tab

    property string label: ""
    property string badge: ""
    property bool isWarnBadge: false
    property bool isActive: false

    padWidth: 8
    // The label and badge are painted by the faces, so the tab names itself with them.
    accessibleName: tab.badge.length > 0 ? tab.label + " " + tab.badge : ""

    // The hover box: 6 px in from the sides, 4 from the top and 7 from the bottom.
    boxLeft: 6
    boxRight: 6
    boxTop: 4
    boxBottom: 7
    radius: Theme.radiusSmall
    hoverFill: tab.isActive ? "transparent" : Theme.bgSoft
    iconSize: 13
    restIconColor: tab.isActive ? Theme.accent : Theme.textMuted
    hoverIconColor: tab.isActive ? Theme.accent : Theme.textSecondary
    spacing: 5
    text: tab.label
    restTextColor: tab.isActive ? Theme.textPrimary : Theme.textSecondary
    hoverTextColor: Theme.textPrimary
    fontFamily: Theme.fontSans
    pixelSize: 12
    bold: tab.isActive
    // The badge's room after the label, set by the badge while it is there.

    // The badge is made while there is one to show: most tabs never have one.
    Loader {
        id: badgeLoader
        active: tab.badge.length > 0
        x: tab.trailingX + 5
        y: Math.round((tab.height - badgeLoader.height) / 2)

        sourceComponent: ControlFace {
            id: badgeFace
            objectName: "badgeLbl"
            pointing: false
            onWidthChanged: tab.trailing = badgeFace.width + 5
            // The window's teardown may take the tab first.
            Component.onDestruction: {
                if (tab)
                    tab.trailing = 0;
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
