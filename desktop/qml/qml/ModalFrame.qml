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
    // The item that had the keyboard when the dialog opened (the composer a designer was
    // typing in, say). Closed without placing the focus anywhere, the dialog gives the keys
    // back to it, so typing and Enter after Escape go on where they were instead of to nothing.
    property Item focusBefore: null
    // How the dialog may be closed; a dialog that must not close on a press outside narrows it.
    property int dismissPolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // While an input method composes in the dialog's field (pinyin, say), Escape is the input
    // method's, cancelling the candidate: closing then would lose the dialog and what was typed.
    readonly property bool keysComposing: {
        const item = frame.parent ? frame.parent.Window.activeFocusItem : null;
        const line = item as TextInput;
        const area = item as TextEdit;
        return (line !== null && line.inputMethodComposing) || (area !== null && area.inputMethodComposing);
    }

    readonly property real roomWidth: parent ? parent.width - frame.windowMargin : frame.frameWidth
    readonly property real roomHeight: parent ? parent.height - frame.windowMargin : frame.frameHeight

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: frame.keysComposing ? frame.dismissPolicy & ~Popup.CloseOnEscape : frame.dismissPolicy
    padding: 16
    width: Math.max(0, Math.min(frame.frameWidth, frame.roomWidth))
    height: frame.frameHeight > 0 ? Math.max(0, Math.min(frame.frameHeight, frame.roomHeight)) : Math.min(implicitHeight, Math.max(0, frame.roomHeight))

    // Rounded like the window's panel, so the dimming leaves the clear corners of the
    // frameless window clear.
    Overlay.modal: Rectangle {
        color: "#440F172A"
        radius: Theme.radiusWindow
    }

    onAboutToShow: frame.focusBefore = frame.parent ? frame.parent.Window.activeFocusItem : null
    onClosed: {
        const before = frame.focusBefore;
        frame.focusBefore = null;
        const win = frame.parent ? frame.parent.Window.window : null;
        if (before === null || win === null || !before.visible)
            return;
        // An action of the dialog that gave the focus elsewhere, or a dialog opened next, keeps it.
        if (win.activeFocusItem === null || win.activeFocusItem === win.contentItem)
            before.forceActiveFocus();
    }

    // No control of the dialog keeps the keys for its next opening.
    DialogKeysReset {
        popup: frame
    }

    background: Rectangle {
        radius: Theme.radiusCard
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderWindow
    }
}
