// The home tab's place in the window: account, wallet, preferences and hosts are not open in
// this build. It owns the window's home-page state (diagnostics, usage range, shortcut
// recording) once its views land.
import QtQuick
import QtQuick.Controls

ScrollView {
    id: page

    required property var window

    contentWidth: availableWidth

    Item {
        width: page.availableWidth
        height: Math.max(page.availableHeight, homeNotice.implicitHeight + 48)

        NotYetOpenNotice {
            id: homeNotice
            anchors.centerIn: parent
            width: parent.width - 48
            iconName: "home"
            title: "首页"
            detail: "账号、余额、用量统计与软件设置页面尚未开放。"
        }
    }
}
