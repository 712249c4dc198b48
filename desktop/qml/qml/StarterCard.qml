// One of the four starting points of an empty conversation: an icon and a short title; a click
// sends the card's prompt (which may say more than its title).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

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

    contentItem: RowLayout {
        spacing: 8

        Rectangle {
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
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
            Layout.fillWidth: true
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
