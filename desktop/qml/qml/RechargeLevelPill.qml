// The recharge level as a small pill in the level's colours (the theme's colour table).
import QtQuick

Rectangle {
    id: pill

    implicitHeight: 16
    implicitWidth: pillLbl.implicitWidth + 10
    radius: 4
    color: Theme.rechargeLevelFill(AppContext.tesk.rechargeLevel)
    border.width: 1
    border.color: Theme.rechargeLevelBorder(AppContext.tesk.rechargeLevel)

    Text {
        id: pillLbl
        objectName: "levelPillLbl"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: AppContext.tesk.rechargeLevelLabel
        color: Theme.rechargeLevelText(AppContext.tesk.rechargeLevel)
        font.bold: true
        font.pixelSize: 9
        font.family: Theme.fontMono
    }
}
