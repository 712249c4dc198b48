// A feed row's text: drawn as one painted label (FeedTextLabel) until the row is used, then the
// selectable TextEdit. A thread opens with every row on screen made at once, and an edit (its
// document, cursor and input handling) costs several times a label of the same words; the row
// switches the first time the pointer reaches it, before a press can start a selection, and
// keeps the edit from then on. Both lay the same string out the same way with the same font and
// width, so the row keeps its height.
// The read form is a child, not a Loader's item: a Loader of set width asks its item for its
// implicit width, and a wrapped Text then lays its words out a second time without a width,
// which for a rich message is the largest part of what its row costs. The height is the shown
// form's own height for the same reason (its implicit height asks for the same second layout).
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: feedText

    property string text: ""
    property int textFormat: Text.PlainText
    property color color: Theme.textPrimary
    property color selectionColor: "#DBEAFE"
    property color selectedTextColor: color
    // Whether the row is in use: from then on the text is the selectable edit.
    property bool live: false
    // Links open in the browser in both forms.
    property bool opensLinks: false
    // The width the words wrap at where it is not the item's (negative: the item's width; see
    // FeedTextLabel), and the width the widest line takes. A bubble fitted to its words asks the
    // label for it, which has laid them out already: no second measure of the same words.
    property real wrapWidth: -1
    readonly property real widestLine: label.widestLine

    // The selectable edit, made the first time the row is in use and kept.
    readonly property TextEdit edit: madeEdit
    property TextEdit madeEdit: null
    readonly property bool editable: edit !== null
    readonly property int lineCount: edit ? edit.lineCount : label.lineCount
    readonly property string selectedText: edit ? edit.selectedText : ""

    height: edit ? edit.height : label.height

    FeedTextLabel {
        id: label
        visible: feedText.edit === null
        // Read out as the words it shows, as a Text is.
        Accessible.role: Accessible.StaticText
        Accessible.name: label.plainText
        width: feedText.width
        wrapWidth: feedText.wrapWidth
        // Its own height, never 0: the item lays its text out once at its width.
        height: Math.max(1, contentHeight)
        // Kept once the edit shows (hidden, it draws nothing): its widest line still sizes the
        // bubble around the edit.
        text: feedText.text
        textFormat: feedText.textFormat
        font.family: Theme.fontSans
        font.pixelSize: 13
        color: feedText.color
        onLinkActivated: function (link) { if (feedText.opensLinks) Qt.openUrlExternally(link) }
    }

    // Made by hand rather than by a Loader: a feed row pays for an idle Loader (and for the
    // component it holds) as for a small item, and every row on screen is made at once when a
    // thread opens.
    function makeEdit() {
        if (!live || madeEdit !== null)
            return
        const component = Qt.createComponent("FeedTextEdit.qml")
        madeEdit = component.createObject(feedText, {host: feedText}) as TextEdit
    }
    onLiveChanged: makeEdit()
    Component.onCompleted: makeEdit()
}
