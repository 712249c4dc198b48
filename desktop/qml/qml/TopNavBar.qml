// The four tabs under the header, with their badges: running image jobs, the shelf's size,
// and updates of the program or of the plug-in.
import QtQuick
import QtQuick.Layouts
import "IconPaths.js" as IconPaths

Rectangle {
    id: bar

    required property var window
    // Read once for the four buttons.
    readonly property int currentTab: bar.window.currentTab

    // The four entries of the bar, one button each: icon, label and badge. The badges follow
    // their sources; the rest never changes, so it is written once rather than rebuilt as a
    // list (which would remake every button whenever one badge changed).
    readonly property string imageBadge: AppContext.imageGen.hasActiveJobs ? "…" : ""
    readonly property string shelfBadge: String(AppContext.tesk.shelfTotalCount)
    readonly property bool homeUpdate: AppContext.appUpdater.updateAvailable || AppContext.tesk.adapterUpdateCount > 0

    color: Theme.bgSurface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.divider
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 2

        NavTabButton {
            id: tab0
            objectName: "tabBtn0"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            iconPath: IconPaths.pathOf("chat")
            label: "对话"
            isActive: bar.currentTab === 0
            onClicked: bar.window.currentTab = 0
        }
        NavTabButton {
            id: tab1
            objectName: "tabBtn1"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            iconPath: IconPaths.pathOf("image")
            label: "生图"
            badge: bar.imageBadge
            isActive: bar.currentTab === 1
            onClicked: bar.window.currentTab = 1
        }
        NavTabButton {
            id: tab2
            objectName: "tabBtn2"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            iconPath: IconPaths.pathOf("capsule")
            label: "胶囊"
            badge: bar.shelfBadge
            isActive: bar.currentTab === 2
            onClicked: bar.window.currentTab = 2
        }
        NavTabButton {
            id: tab3
            objectName: "tabBtn3"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            iconPath: IconPaths.pathOf("home")
            label: "首页"
            badge: bar.homeUpdate ? "更新" : ""
            isWarnBadge: bar.homeUpdate
            isActive: bar.currentTab === 3
            onClicked: bar.window.currentTab = 3
        }
    }

    // The active tab's underline: one line that moves to the tab shown.
    Rectangle {
        objectName: "tabUnderline"
        parent: [tab0, tab1, tab2, tab3][bar.currentTab] ?? bar
        visible: parent !== bar
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        anchors.horizontalCenter: parent.horizontalCenter
        height: 2
        radius: 1
        width: Math.min(44, parent.width - 18)
        color: Theme.accent
    }
}
