import QtQuick
import QtQuick.Controls

// The frame every chat dialog shares: modal, centred over the main window, taking the focus,
// closed by Escape or a press outside, the window behind it dimmed. A dialog gives its fixed
// size; on a smaller window it shrinks to the window less `windowMargin`. A `frameHeight` of 0
// lets the dialog be as tall as its content.
Popup {
    id: frame

    property int frameWidth: 316
    property int frameHeight: 0
    property int windowMargin: 32

    readonly property real roomWidth: parent ? parent.width - frame.windowMargin : frame.frameWidth
    readonly property real roomHeight: parent ? parent.height - frame.windowMargin : frame.frameHeight

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 16
    width: Math.max(0, Math.min(frame.frameWidth, frame.roomWidth))
    height: frame.frameHeight > 0 ? Math.max(0, Math.min(frame.frameHeight, frame.roomHeight)) : Math.min(implicitHeight, Math.max(0, frame.roomHeight))

    // Rounded like the window's panel, so the dimming leaves the clear corners of the
    // frameless window clear.
    Overlay.modal: Rectangle {
        color: "#440F172A"
        radius: Theme.radiusWindow
    }

    background: Rectangle {
        radius: Theme.radiusCard
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderWindow
    }
}
