// A small tag of a job card: 16 high, as wide as its text + 8. Its text may come from the
// service (a requested size), so it is never read as markup.
import QtQuick

Rectangle {
    id: tag

    property alias text: label.text
    property color fill: Theme.bgSubtle
    property color borderColor: "transparent"
    property color textColor: Theme.textSecondary
    property bool bold: false
    property string family: Theme.fontSans

    implicitWidth: label.implicitWidth + 8
    implicitHeight: 16
    radius: 4
    color: fill
    border.width: borderColor.a > 0 ? 1 : 0
    border.color: borderColor

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pixelSize: 9
        font.bold: tag.bold
        font.family: tag.family
        color: tag.textColor
    }
}
