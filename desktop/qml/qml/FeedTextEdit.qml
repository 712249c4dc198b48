// The selectable form of a feed row's text (see FeedText), made the first time the row is in
// use. A file of its own rather than a component inside FeedText: a component declared there is
// made with every row, used or not.
pragma ComponentBehavior: Bound
import QtQuick

TextEdit {
    id: textEdit

    required property FeedText host

    width: host.width
    text: host.text
    textFormat: host.textFormat
    font.family: Theme.fontSans
    font.pixelSize: 13
    color: host.color
    selectionColor: host.selectionColor
    selectedTextColor: host.selectedTextColor
    wrapMode: TextEdit.Wrap
    readOnly: true
    selectByMouse: true
    activeFocusOnPress: true
    onActiveFocusChanged: if (!activeFocus) deselect()
    onLinkActivated: function (link) { if (textEdit.host.opensLinks) Qt.openUrlExternally(link) }
    HoverHandler {
        enabled: textEdit.host.opensLinks
        cursorShape: textEdit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
