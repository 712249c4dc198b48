// One row of the chat feed, what its two kinds share: the designer's prompt is a right-aligned
// bubble (FeedPromptRow), anything else a flat card (FeedCardRow), and the feed makes each row
// as its own kind, with nothing made for the other. The row only reads what the feed model made
// of its message and calls the controller; every state it holds (expanded, ticked, copied) dies
// with the row, so a rebuilt feed starts clean.
// Captions are plain Text items, not Controls Labels: a thread switch makes every row on screen
// at once, and a Label adds styled-control bindings that no row here uses.
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: row
    objectName: "msgDelegate"

    // What the row shows, as the feed model made it from its message (ChatFeedRow): its kind,
    // its parts, the card's text as rich text and the message itself for the parts few cards
    // make.
    required property chatFeedRow fields
    // The message's index in tesk.messages (execution records counted), the index every
    // per-message operation of the controller takes.
    readonly property int origIndex: fields.origIndex

    // Row state, never written into the message.
    property bool justCopied: false
    // Whether the pointer has been on the row: what shows only under it is made from then on.
    property bool pointerSeen: false
    // Whether a finger is on the row (see followPointer).
    property bool touching: false

    // Controller calls that change the message list rebuild the feed, and with it this row: they
    // run once the event that asked for them has been handled, never inside the row's handler.
    function later(call) {
        const t = AppContext.tesk
        const i = row.origIndex
        Qt.callLater(function () { call(t, i) })
    }

    // The copied mark's timer is made at the first copy: a thread opens without one per row
    // (nor a component per row to make it from).
    property Timer copiedResetTimer: null
    function copyNow() {
        AppContext.tesk.copyText(row.fields.copyableText)
        justCopied = true
        if (copiedResetTimer === null) {
            copiedResetTimer = Qt.createQmlObject("import QtQuick; Timer { objectName: \"copiedResetTimer\"; interval: 1400 }",
                                                  row, "copiedResetTimer") as Timer
            copiedResetTimer.triggered.connect(function () { row.justCopied = false })
        }
        copiedResetTimer.restart()
    }

    // The row's pointer handler tells of the pointer coming and going. A finger is on the row
    // only while it presses: the row becomes the pointer's once the touch is over, so that what
    // the finger pressed (the drawn save button) is still there to take the tap when it lifts.
    function followPointer(hover: HoverHandler) {
        if (hover.hovered && hover.point.device.type === PointerDevice.TouchScreen) {
            row.touching = true
        } else if (hover.hovered) {
            row.pointerSeen = true
        } else if (row.touching) {
            row.touching = false
            Qt.callLater(function () { row.pointerSeen = true })
        }
    }
}
