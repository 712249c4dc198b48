// One of the four starting points of an empty conversation: an icon and a short title; a click
// sends the card's prompt (which may say more than its title).
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: card

    property string iconName: ""
    property string title: ""
    property string prompt: ""

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitHeight: 48
    leftPadding: 10
    rightPadding: 10

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    // The icon's box, then the title in what is left, 8 px after it.
    contentItem: Item {
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 26
            radius: 7
            color: card.hovered ? Theme.accentSoft : Theme.bgSurface

            UiIcon {
                anchors.centerIn: parent
                name: card.iconName
                size: 14
                color: card.hovered ? Theme.accent : Theme.textSecondary
            }
        }
        Text {
            x: 34
            width: parent.width - 34
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: card.title
            font.pixelSize: 12
            font.family: Theme.fontSans
            color: Theme.textPrimary
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        radius: Theme.radiusCard
        color: card.hovered ? Theme.bgHover : Theme.bgSoft
    }
}
