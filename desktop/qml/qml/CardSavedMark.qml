// The mark of a card saved as a capsule, and the way on to that capsule's thread.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

Row {
    id: savedMark

    required property var row

    spacing: 5
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        UiIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "check"
            size: 11
            color: Theme.success
        }
        Text {
            objectName: "savedLbl"
            anchors.verticalCenter: parent.verticalCenter
            text: "已存胶囊"
            font.family: Theme.fontSans
            font.pixelSize: 11
            color: Theme.successText
        }
    }
    AbstractButton {
        id: contIterBtn
        objectName: "contIterBtn"
        anchors.verticalCenter: parent.verticalCenter
        visible: savedMark.row.fields.solidifiedCapsuleId.length > 0
        implicitHeight: 22
        leftPadding: 7
        rightPadding: 7
        hoverEnabled: true
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        contentItem: Row {
            spacing: 3
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "继续迭代"
                font.family: Theme.fontSans
                font.pixelSize: 10
                font.bold: true
                color: contIterBtn.hovered ? Theme.textOnAccent : Theme.accentText
            }
            UiIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrowRight"
                size: 10
                color: contIterBtn.hovered ? Theme.textOnAccent : Theme.accentText
            }
        }
        background: Rectangle {
            radius: Theme.radiusPill
            color: contIterBtn.hovered ? Theme.accent : Theme.accentSoft
        }
        onClicked: {
            const id = savedMark.row.fields.solidifiedCapsuleId
            savedMark.row.later(function (t) { t.openCapsuleThread(id) })
        }
    }
}

