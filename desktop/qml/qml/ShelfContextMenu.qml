// The frame both context menus of the shelf share: a popup in the window's overlay that is not
// modal, fades in and out, and places itself once more from its stored anchor when it has
// opened and knows its size. The menus give its width and their column of entries.
import QtQuick
import QtQuick.Controls

Popup {
    id: menu

    property var shelfRoot: null
    property real anchorOverlayX: 0
    property real anchorOverlayY: 0
    property bool anchorAlignRight: false
    property real anchorFlipHeight: 0

    parent: Overlay.overlay
    modal: false
    focus: true
    padding: 5
    margins: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 90
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: 70
        }
    }

    onOpened: {
        if (menu.shelfRoot)
            menu.shelfRoot.clampContextPopup(menu, menu.anchorOverlayX, menu.anchorOverlayY, menu.anchorAlignRight, menu.anchorFlipHeight);
    }

    background: Item {
        Rectangle {
            x: -3
            y: -1
            width: parent.width + 6
            height: parent.height + 6
            radius: 13
            color: "#120F172A"
        }
        Rectangle {
            x: -1
            y: -1
            width: parent.width + 2
            height: parent.height + 3
            radius: 11
            color: "#100F172A"
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Theme.bgSurface
            border.width: 1
            border.color: "#D5DDE9"
        }
    }
}
