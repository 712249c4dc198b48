// The line between sections of the shelf's context menus.
import QtQuick
import QtQuick.Layouts

Rectangle {
    Layout.fillWidth: true
    Layout.leftMargin: 6
    Layout.rightMargin: 6
    Layout.topMargin: 3
    Layout.bottomMargin: 3
    implicitHeight: 1
    color: Theme.divider
}
