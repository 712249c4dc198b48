// The badges of a tile whose capsule has parameters or a shortcut, made by the tile only then
// (most tiles of a shelf have neither): the parameter badge ("Alt", or "调参" when a click asks
// for them) in the icon box's top right corner and the shortcut badge in its bottom left one.
pragma ComponentBehavior: Bound

import QtQuick

Item {
    id: badges

    required property CapsuleTile tile

    width: badges.tile.width
    height: badges.tile.iconBoxHeight
    z: 1

    Rectangle {
        objectName: "paramBadge"
        visible: badges.tile.hasParams
        x: badges.width - width - 4
        y: 4
        height: 15
        width: paramBadgeText.implicitWidth + 6
        radius: 4
        color: badges.tile.promptOnClick ? Theme.accentSoft : Theme.bgSurface
        Text {
            id: paramBadgeText
            anchors.centerIn: parent
            text: badges.tile.promptOnClick ? "调参" : "Alt"
            textFormat: Text.PlainText
            font.pixelSize: 9
            font.bold: badges.tile.promptOnClick
            font.family: badges.tile.promptOnClick ? Theme.fontSans : Theme.fontMono
            color: badges.tile.promptOnClick ? Theme.accentText : Theme.textMuted
        }
    }
    Rectangle {
        objectName: "shortcutBadge"
        visible: badges.tile.hasShortcut
        x: 4
        y: badges.height - height - 4
        width: 17
        height: 14
        radius: 3
        color: Theme.bgSurface
        UiIcon {
            x: 3.5
            y: 2
            name: "keyboard"
            size: 10
            color: Theme.textSecondary
        }
    }
}
