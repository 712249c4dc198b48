// The multi-device cloud sync bar of the logged-in account card.
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: bar

    spacing: 8

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1

        Text {
            text: "多设备云同步"
            color: Theme.textPrimary
            font.bold: true
            font.pixelSize: 11
            font.family: Theme.fontSans
        }
        Text {
            objectName: "syncHintLbl"
            Layout.fillWidth: true
            text: AppContext.tesk.lastSyncText.length > 0 ? "上次同步：" + AppContext.tesk.lastSyncText : "同步自定义胶囊、快捷键与隔离对话历史"
            color: Theme.textMuted
            font.pixelSize: 10
            font.family: Theme.fontSans
            elide: Text.ElideRight
        }
    }
    HomeButton {
        id: syncNowBtn
        objectName: "syncNowBtn"
        implicitHeight: 28
        leftPadding: 10
        rightPadding: 10
        enabled: !AppContext.tesk.syncing
        text: AppContext.tesk.syncing ? "同步中..." : "立即云同步"
        bold: true
        labelColor: Theme.textOnAccent
        disabledLabelColor: Theme.textOnAccent
        fill: Theme.accent
        hoverFill: Theme.accentHover
        onClicked: AppContext.tesk.syncWithCloudNow()
    }
}
