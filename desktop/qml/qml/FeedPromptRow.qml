// A row of the chat feed for the designer's prompt: the bubble at the right, fitting its
// widest line (see MessageDelegate).
// What only some prompts show (a pasted picture) or only under the pointer (the copy button) is
// made from files of its own when it is needed: a component or an idle Loader here would be
// made with every bubble of a thread being opened.
pragma ComponentBehavior: Bound
import QtQuick

MessageDelegate {
    id: row

    height: userRow.height

    // The row's body, inset from the feed's sides; the pointer's handler over the row is its
    // own.
    Item {
        id: userRow
        x: 16
        width: row.width - 32
        height: userBubble.height

        HoverHandler {
            id: msgRowHover
            onHoveredChanged: row.followPointer(msgRowHover)
        }

        readonly property bool hasImage: row.fields.image.length > 0
        readonly property bool copyWanted: row.pointerSeen || row.justCopied
        property Item copyButton: null
        function makeCopyButton() {
            if (copyButton !== null || !copyWanted)
                return
            copyButton = Qt.createComponent("UserCopyButton.qml").createObject(userRow, {
                row: row,
                rowHover: msgRowHover,
                bubble: userBubble
            }) as Item
        }
        onCopyWantedChanged: makeCopyButton()
        Component.onCompleted: {
            if (hasImage)
                Qt.createComponent("UserPromptImage.qml").createObject(userBubble, {
                    x: 13,
                    y: 8,
                    source: row.fields.image
                })
            makeCopyButton()
        }

        // The bubble fits its widest line, as the label lays the words out at the widest
        // the bubble may be (the line with the most characters is not always that one:
        // Chinese characters are about twice as wide as Latin ones, and a bubble sized
        // from "outline" would wrap "外扩 3mm" below it).
        readonly property real widestBubble: userRow.width - 36

        Rectangle {
            id: userBubble
            objectName: "userBubble"
            anchors.right: parent.right
            width: Math.min(userRow.widestBubble,
                            Math.max(userRow.hasImage ? 192 : 56,
                                     Math.ceil(userBody.widestLine) + 28))
            height: userBody.y + userBody.height + 8
            radius: 14
            color: Theme.bgSubtle

            // Below the picture (100 px and a 6 px gap) when the prompt carries one.
            FeedText {
                id: userBody
                objectName: "userBodyEdit"
                x: 13
                y: userRow.hasImage ? 114 : 8
                width: parent.width - 26
                wrapWidth: userRow.widestBubble - 26
                live: row.pointerSeen
                text: row.fields.body
                selectionColor: "#BFDBFE"
            }
        }
    }
}
