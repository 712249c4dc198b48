// The grouped grid of the shelf (being built).
import QtQuick
import QtQuick.Controls

Item {
    id: layout

    required property var shelfRoot
    readonly property alias shelfScroll: shelfScroll

    ScrollView {
        id: shelfScroll
        objectName: "shelfScroll"
        anchors.fill: parent
    }
}
