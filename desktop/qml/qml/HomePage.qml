// The home tab, one scrolling column: plug-in update, account, window preferences, the guide's
// entry, the Adobe installs found on this machine, and updates with the about card. Every value comes from the controller, the tracker, the updater and the window.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ScrollView {
    id: page

    required property var window

    clip: true
    contentWidth: availableWidth
    contentHeight: homeContent.implicitHeight

    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical: ScrollBar {
        id: vbar
        objectName: "homeScrollBar"
        parent: page
        x: page.width - width
        height: page.height
        width: 6
        policy: ScrollBar.AsNeeded
        background: Item {}
        contentItem: Rectangle {
            implicitWidth: 6
            radius: 3
            color: vbar.pressed ? "#94A3B8" : "#CBD5E1"
            opacity: vbar.active || vbar.hovered || vbar.pressed ? 0.9 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                }
            }
        }
    }

    Item {
        id: homeContent
        implicitWidth: page.availableWidth
        implicitHeight: homeCol.implicitHeight + 12

        ColumnLayout {
            id: homeCol
            objectName: "homeCol"
            x: 12
            y: 12
            width: page.window.width - 26
            spacing: 14

            HomeAdapterUpdateSection {
                Layout.fillWidth: true
            }
            HomeAccountCard {
                Layout.fillWidth: true
                window: page.window
            }
            HomePrefsCard {
                Layout.fillWidth: true
                window: page.window
            }
            HomeOnboardingEntry {
                Layout.fillWidth: true
            }
            HomeHostsSection {
                Layout.fillWidth: true
            }
            HomeAboutCard {
                Layout.fillWidth: true
                window: page.window
            }
            Item {
                Layout.preferredHeight: 16
            }
        }
    }
}
