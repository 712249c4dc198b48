// The badge of a card whose script was applied to its capsule, with the revision it made.
pragma ComponentBehavior: Bound
import QtQuick

Rectangle {
    id: appliedBadge

    required property var row

    objectName: "appliedBadge"
    implicitHeight: 22
    implicitWidth: appliedRow.implicitWidth + 12
    radius: Theme.radiusPill
    color: Theme.successBg
    Row {
        id: appliedRow
        anchors.centerIn: parent
        spacing: 3
        UiIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "check"
            size: 11
            color: Theme.success
        }
        Text {
            objectName: "appliedRevisionLbl"
            anchors.verticalCenter: parent.verticalCenter
            text: "已更新 v" + appliedBadge.row.fields.appliedRevision
            font.family: Theme.fontMono
            font.pixelSize: 10
            font.bold: true
            color: Theme.successText
        }
    }
}

