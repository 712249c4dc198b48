// The four tabs under the header, with their badges: running image jobs, the shelf's size,
// and updates of the program or of the plug-in.
import QtQuick
import "IconPaths.js" as IconPaths

Rectangle {
    id: bar

    required property var window
    // The tab shown, bound by the window: there the window's type is known, so the binding is
    // compiled, and the four buttons read it here.
    required property int currentTab

    // The four entries of the bar, one button each: icon, label and badge. The badges follow
    // their sources; the rest never changes, so it is written once rather than rebuilt as a
    // list (which would remake every button whenever one badge changed).
    readonly property bool homeUpdate: AppContext.appUpdater.updateAvailable || AppContext.tesk.adapterUpdateCount > 0

    // The four tabs share the bar's width less 10 px at each end and 2 between them; each is
    // placed by hand, which costs far less than a layout and its attached objects.
    readonly property real tabWidth: (bar.width - 26) / 4

    color: Theme.bgSurface

    Rectangle {
        y: bar.height - 1
        width: bar.width
        height: 1
        color: Theme.divider
    }

    NavTab {
        id: tab0
        objectName: "tabBtn0"
        x: 10
        width: bar.tabWidth
        height: bar.height
        iconPath: IconPaths.pathOf("chat")
        label: "对话"
        isActive: bar.currentTab === 0
        onClicked: bar.window.currentTab = 0
    }
    NavTab {
        id: tab1
        objectName: "tabBtn1"
        x: 12 + bar.tabWidth
        width: bar.tabWidth
        height: bar.height
        iconPath: IconPaths.pathOf("image")
        label: "生图"
        badge: AppContext.imageGen.hasActiveJobs ? "…" : ""
        isActive: bar.currentTab === 1
        onClicked: bar.window.currentTab = 1
    }
    NavTab {
        id: tab2
        objectName: "tabBtn2"
        x: 14 + 2 * bar.tabWidth
        width: bar.tabWidth
        height: bar.height
        iconPath: IconPaths.pathOf("capsule")
        label: "胶囊"
        badge: AppContext.tesk.shelfTotalCount.toString()
        isActive: bar.currentTab === 2
        onClicked: bar.window.currentTab = 2
    }
    NavTab {
        id: tab3
        objectName: "tabBtn3"
        x: 16 + 3 * bar.tabWidth
        width: bar.tabWidth
        height: bar.height
        iconPath: IconPaths.pathOf("home")
        label: "首页"
        badge: bar.homeUpdate ? "更新" : ""
        isWarnBadge: bar.homeUpdate
        isActive: bar.currentTab === 3
        onClicked: bar.window.currentTab = 3
    }

    // The active tab's underline: one line that moves to the tab shown.
    Rectangle {
        objectName: "tabUnderline"
        parent: [tab0, tab1, tab2, tab3][bar.currentTab] ?? bar
        visible: parent !== bar
        // Centred on whole pixels, 2 px above the tab's bottom.
        x: Math.round((parent.width - width) / 2)
        y: parent.height - 4
        height: 2
        radius: 1
        width: Math.min(44, parent.width - 18)
        color: Theme.accent
    }
}
