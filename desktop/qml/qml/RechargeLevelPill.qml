// The recharge level as a small pill in the level's colours (the window's colour table).
import QtQuick

Rectangle {
    id: pill

    required property var window

    implicitHeight: 16
    implicitWidth: pillLbl.implicitWidth + 10
    radius: 4
    color: pill.window.rechargeLevelBg(AppContext.tesk.rechargeLevel)
    border.width: 1
    border.color: pill.window.rechargeLevelBorder(AppContext.tesk.rechargeLevel)

    Text {
        id: pillLbl
        objectName: "levelPillLbl"
        anchors.centerIn: parent
        text: AppContext.tesk.rechargeLevelLabel
        color: pill.window.rechargeLevelText(AppContext.tesk.rechargeLevel)
        font.bold: true
        font.pixelSize: 9
        font.family: Theme.fontMono
    }
}
