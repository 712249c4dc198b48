// The four tabs under the header, with their badges: running image jobs, the shelf's size,
// and updates of the program or of the plug-in.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: bar

    required property var window

    readonly property var tabs: [
        {
            "icon": "chat",
            "label": "对话",
            "badge": "",
            "isWarnBadge": false
        },
        {
            "icon": "image",
            "label": "生图",
            "badge": AppContext.imageGen.hasActiveJobs ? "…" : "",
            "isWarnBadge": false
        },
        {
            "icon": "capsule",
            "label": "胶囊",
            "badge": String(AppContext.tesk.shelfTotalCount),
            "isWarnBadge": false
        },
        {
            "icon": "home",
            "label": "首页",
            "badge": bar.homeUpdate ? "更新" : "",
            "isWarnBadge": bar.homeUpdate
        }
    ]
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

        Repeater {
            model: bar.tabs

            NavTabButton {
                required property var modelData
                required property int index

                objectName: "tabBtn" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                iconName: modelData.icon
                label: modelData.label
                badge: modelData.badge
                isWarnBadge: modelData.isWarnBadge
                isActive: bar.window.currentTab === index
                onClicked: bar.window.currentTab = index
            }
        }
    }
}
