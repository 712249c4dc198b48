// A feed row's text: drawn as a plain Text until the row is used, then the selectable TextEdit.
// A thread opens with every row on screen made at once, and an edit (its document, cursor and
// input handling) costs several times a Text of the same words; the row switches the first time
// the pointer reaches it, before a press can start a selection, and keeps the edit from then on.
// Both draw the same string with the same font and width, so the row keeps its height.
pragma ComponentBehavior: Bound
import QtQuick

Loader {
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

    readonly property TextEdit edit: item as TextEdit
    readonly property Text label: item as Text
    readonly property bool editable: edit !== null
    readonly property int lineCount: edit ? edit.lineCount : (label ? label.lineCount : 0)
    readonly property string selectedText: edit ? edit.selectedText : ""

    sourceComponent: live ? editForm : readForm

    Component {
        id: readForm
        Text {
            text: feedText.text
            textFormat: feedText.textFormat
            font.family: Theme.fontSans
            font.pixelSize: 13
            color: feedText.color
            wrapMode: Text.Wrap
            onLinkActivated: function (link) { if (feedText.opensLinks) Qt.openUrlExternally(link) }
        }
    }

    Component {
        id: editForm
        TextEdit {
            id: textEdit
            text: feedText.text
            textFormat: feedText.textFormat
            font.family: Theme.fontSans
            font.pixelSize: 13
            color: feedText.color
            selectionColor: feedText.selectionColor
            selectedTextColor: feedText.selectedTextColor
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            activeFocusOnPress: true
            onActiveFocusChanged: if (!activeFocus) deselect()
            onLinkActivated: function (link) { if (feedText.opensLinks) Qt.openUrlExternally(link) }
            HoverHandler {
                enabled: feedText.opensLinks
                cursorShape: textEdit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
        }
    }
}
