// Section 0 of the home tab: while some Illustrator's plug-in is outdated, one button that
// updates them all and the names of the installs it will update.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: section

    visible: AppContext.tesk.adapterUpdateCount > 0
    spacing: 5

    HomeButton {
        id: homeAdapterUpdateBtn
        objectName: "homeAdapterUpdateBtn"
        Layout.fillWidth: true
        implicitHeight: 36
        enabled: !AppContext.tesk.adapterDeploying
        text: AppContext.tesk.adapterDeploying ? "正在更新底座..." : "更新底座"
        iconName: "download"
        iconSize: 14
        contentSpacing: 6
        fontSize: 12
        bold: true
        radius: Theme.radiusControl
        labelColor: Theme.textOnAccent
        fill: Theme.accent
        hoverFill: Theme.accentHover
        pressedFill: Theme.accentPressed
        disabledFill: Theme.bgDisabled
        onClicked: AppContext.tesk.updateOutdatedAdapters()
    }
    Text {
        objectName: "homeAdapterUpdateHosts"
        Layout.fillWidth: true
        visible: AppContext.tesk.adapterUpdateHostNames.length > 0
        textFormat: Text.PlainText
        text: "将更新 " + AppContext.tesk.adapterUpdateHostNames
        color: Theme.textMuted
        font.pixelSize: 10
        font.family: Theme.fontSans
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
