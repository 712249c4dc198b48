// A section of the home tab: a header label over a rounded card whose height follows its
// content plus twice `cardMargin`. The section's items go into the card's column.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: section

    property string title: ""
    property int cardMargin: 12
    property int cardSpacing: 10
    property color cardColor: Theme.bgSoft
    property real cardRadius: 12
    default property alias content: cardCol.data
    property alias card: card

    spacing: 6

    Text {
        Layout.leftMargin: 2
        visible: section.title.length > 0
        text: section.title
        color: Theme.textMuted
        font.pixelSize: 11
        font.bold: true
        font.family: Theme.fontSans
    }
    Rectangle {
        id: card
        Layout.fillWidth: true
        implicitHeight: cardCol.implicitHeight + 2 * section.cardMargin
        radius: section.cardRadius
        color: section.cardColor

        ColumnLayout {
            id: cardCol
            anchors.fill: parent
            anchors.margins: section.cardMargin
            spacing: section.cardSpacing
        }
    }
}
