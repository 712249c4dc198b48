// The scrolling conversation. Rows are created only for what is on screen, so a long thread
// opens as fast as a short one; a change in the number of rows scrolls to the newest once.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

ListView {
    id: chatList
    objectName: "chatList"

    // The chat tab root: its feed entries and the main window's helpers.
    required property var chatTab
    readonly property var mainWindow: chatTab ? chatTab.window : null

    model: chatTab ? chatTab.chatMessages : []
    clip: true
    spacing: 18
    header: Item { width: 1; height: 16 }
    footer: Item { width: 1; height: 14 }
    boundsBehavior: Flickable.StopAtBounds
    // The width and the window come from the feed while the row is made: the view's attached
    // properties only reach a row once it is complete, and a row made 0 px wide lays its text
    // out twice.
    delegate: MessageDelegate {
        width: chatList.width
        mainWindow: chatList.mainWindow
    }

    property bool scrollQueued: false
    function scrollToEnd() {
        scrollQueued = false
        positionViewAtEnd()
    }
    onCountChanged: {
        if (scrollQueued) return
        scrollQueued = true
        Qt.callLater(scrollToEnd)
    }

    ScrollBar.vertical: ScrollBar {
        id: feedBar
        width: 5
        policy: ScrollBar.AsNeeded
        background: null
        contentItem: Rectangle {
            implicitWidth: 5
            radius: 3
            color: feedBar.pressed ? "#9CA3AF" : "#D1D5DB"
            opacity: feedBar.active || feedBar.hovered || feedBar.pressed ? 0.85 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }
    }
}
