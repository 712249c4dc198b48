// A script card's "存为胶囊" once the pointer has reached the card (until then it is only drawn,
// see CardParts): saves the card's script as a capsule.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: button

    required property var row

    objectName: "saveCapBtn"
    implicitHeight: 24
    leftPadding: 9
    rightPadding: 10
    hoverEnabled: true
    focus: true
    Accessible.name: "存为胶囊"
    Accessible.description: "保存为常用胶囊，下次一键直接运行"
    // Enter presses it as Space does, as on the drawn pill.
    Keys.onReturnPressed: event => { event.accepted = true; button.row.saveAsCapsule() }
    Keys.onEnterPressed: event => { event.accepted = true; button.row.saveAsCapsule() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    ToolTip.visible: hovered
    ToolTip.delay: 350
    ToolTip.text: "保存为常用胶囊，下次一键直接运行"
    contentItem: Row {
        spacing: 4
        UiIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "bookmark"
            size: 11
            color: button.hovered ? Theme.textOnAccent : Theme.accentText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "存为胶囊"
            font.family: Theme.fontSans
            font.pixelSize: 11
            font.bold: true
            color: button.hovered ? Theme.textOnAccent : Theme.accentText
        }
    }
    background: Rectangle {
        radius: Theme.radiusPill
        color: button.hovered ? Theme.accent : Theme.accentSoft
    }
    onClicked: button.row.saveAsCapsule()
}
