// What a part of the program that is not in this build shows in its place: what it will be
// for, and that it is not open yet. Never a control that pretends to work.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: notice

    property string iconName: "alert"
    property string title: ""
    property string detail: ""

    spacing: 10

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 42
        Layout.preferredHeight: 42
        radius: 12
        color: Theme.bgSubtle

        UiIcon {
            anchors.centerIn: parent
            name: notice.iconName
            size: 20
            color: Theme.textMuted
        }
    }
    Text {
        Layout.fillWidth: true
        text: notice.title
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textPrimary
        font.bold: true
        font.pixelSize: 14
        font.family: Theme.fontSans
    }
    Text {
        objectName: "notYetOpenDetail"
        Layout.fillWidth: true
        text: notice.detail
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.pixelSize: 12
        font.family: Theme.fontSans
        lineHeight: 1.4
    }
}
