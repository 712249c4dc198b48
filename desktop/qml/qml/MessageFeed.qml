// The scrolling conversation. Rows are made only for what is on screen, so a long thread
// opens as fast as a short one. The rows come newest first and are laid out from the bottom,
// so a thread opens at its newest messages without making its top first; while the
// conversation is shorter than the area the list is only as high as its rows, and they start
// at the top of the area.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Qt.labs.qmlmodels

ListView {
    id: chatList
    objectName: "chatList"

    // The chat tab root: its feed rows.
    required property var chatTab
    // The height of the area the feed fills.
    property real areaHeight: 0

    model: chatTab ? chatTab.chatMessages : null
    verticalLayoutDirection: ListView.BottomToTop
    clip: true
    // No rows are made ahead of the view. The view made the rows just off screen bit by bit
    // between frames, and a thread switch (a new thread is a new set of rows) arriving while one
    // was still being made left the view calling off a row its rebuilt model no longer has
    // ("DelegateModel::cancel: index out range"). A row scrolled into view is made as it
    // arrives, as every row on screen is.
    cacheBuffer: 0
    spacing: 18
    // Laid out from the bottom, the header lies below the newest row and the footer above the
    // oldest.
    header: Item { width: 1; height: 14 }
    footer: Item { width: 1; height: 16 }
    boundsBehavior: Flickable.StopAtBounds
    // The width comes from the feed while the row is made: the view's attached properties only
    // reach a row once it is complete, and a row made 0 px wide lays its text out twice.
    // Each row is made as its own kind, a prompt's bubble or a card, by the feed itself: a row
    // that chose its kind made a loader and both kinds' components with each row.
    delegate: DelegateChooser {
        role: "isUser"
        DelegateChoice {
            roleValue: true
            FeedPromptRow {
                width: chatList.width
            }
        }
        DelegateChoice {
            FeedCardRow {
                width: chatList.width
            }
        }
    }

    // As high as the rows, at most the area, and no higher than nothing without rows (its
    // header and footer alone would take the pointer over the empty conversation). Not a
    // binding: a taller list makes more rows at once, which changes the content height again
    // while the height is being set; the nested calls end when the rows fill the area or all of
    // them are made.
    function fitHeight() {
        const h = count > 0 ? Math.min(areaHeight, contentHeight) : 0
        if (h !== height)
            height = h
    }
    onContentHeightChanged: fitHeight()
    onAreaHeightChanged: fitHeight()

    // The newest rows are the beginning of a list laid out from the bottom.
    property bool scrollQueued: false
    function scrollToEnd() {
        scrollQueued = false
        positionViewAtBeginning()
    }
    onCountChanged: {
        fitHeight()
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
