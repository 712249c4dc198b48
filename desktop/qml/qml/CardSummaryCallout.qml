// The change summary of a card without a body, selectable like a body.
pragma ComponentBehavior: Bound
import QtQuick

TextEdit {
    id: callout

    required property var row

    objectName: "summaryCallout"
    text: callout.row.fields.summaryLine
    textFormat: TextEdit.PlainText
    font.family: Theme.fontSans
    font.pixelSize: 13
    color: Theme.textPrimary
    wrapMode: TextEdit.Wrap
    readOnly: true
    selectByMouse: true
    selectionColor: "#DBEAFE"
    selectedTextColor: Theme.textPrimary
    activeFocusOnPress: true
    onActiveFocusChanged: if (!activeFocus) deselect()
}

