// A row of the chat feed for anything but the designer's prompt: a flat card of the title row,
// the body and the footer, with the parts few cards show made only on those (see CardParts and
// MessageDelegate).
pragma ComponentBehavior: Bound
import QtQuick

MessageDelegate {
    id: row

    // The folded body's plain text ("" unless the body folds).
    readonly property string collapsedBodyPreview: fields.collapsedPreview

    // Row state, never written into the message.
    property bool detailsExpanded: false
    property bool paramsExpanded: false
    property bool loopTraceExpanded: false
    property bool askOptionsExpanded: false
    property var multiSelectedIndices: []

    readonly property bool showUpperDetail: !fields.isResolvedAsk || askOptionsExpanded

    function saveAsCapsule() {
        row.later(function (t, i) { t.solidifyMessageAsCapsule(i) })
    }

    height: cardBubble.height

    // The card, inset from the feed's sides; the pointer's handler over the row is its own.
    Rectangle {
        id: cardBubble
        objectName: "cardBubble"
        x: 16
        width: row.width - 32
        height: msgCol.implicitHeight + (row.fields.isError ? 22 : 0)
        color: row.fields.isError ? Theme.dangerBg : "transparent"
        radius: row.fields.isError ? Theme.radiusCard : 0

        // What the card's parts show, from the message and the row's state, never from
        // the items' own visibility, which also follows the tab being hidden.
        readonly property bool bodyShown: row.fields.hasBody && row.showUpperDetail
        // A folded resolved ask keeps its options (made, so that they open as they were)
        // out of sight.
        readonly property bool askShown: row.fields.isAskMsg && row.showUpperDetail
        // The copy button's width before it is made: its label at rest, with its icon
        // (11), spacing (3) and padding (4 + 5).
        readonly property real restCopyWidth: metaFace.lineWidth("复制", Theme.fontSans, 10) + 23
        readonly property bool rowHovered: msgRowHover.hovered

        HoverHandler {
            id: msgRowHover
            onHoveredChanged: row.followPointer(msgRowHover)
        }

        // A plain column: every section is made at the card's width, and a layout's
        // extra pass over its children is not needed for one section under another.
        Column {
            id: msgCol
            x: row.fields.isError ? 11 : 0
            y: row.fields.isError ? 11 : 0
            width: parent.width - (row.fields.isError ? 22 : 0)
            spacing: 8

            // (a) title row: the icon and the title, painted no wider than they are (what the
            // marks and buttons at the end leave), then those in their order.
            CardLineRow {
                id: titleRow
                objectName: "titleRow"
                visible: row.fields.showTitleRow
                width: parent.width
                gap: 6
                spacing: 6
                CardLineFace {
                    iconPartName: "kindIcon"
                    iconName: row.fields.kindName
                    iconSize: 14
                    iconGap: 6
                    iconColor: row.fields.isError ? Theme.danger : (row.fields.isAskMsg ? Theme.accent : Theme.success)
                    textPartName: "cardTitle"
                    keepsEmptyLine: true
                    text: row.fields.rawTitle
                    fontFamily: Theme.fontSans
                    pixelSize: 13
                    bold: true
                    textColor: row.fields.isError ? Theme.dangerText : Theme.textPrimary
                }
            }

            // (b) body
            FeedText {
                id: cardBody
                objectName: "msgBodyEdit"
                visible: cardBubble.bodyShown
                width: parent.width
                live: row.pointerSeen
                opensLinks: true
                textFormat: Text.RichText
                text: !cardBubble.bodyShown ? "" : (row.fields.canCollapse && !row.detailsExpanded ? row.fields.previewHtml : row.fields.bodyHtml)
                color: row.fields.isError ? Theme.dangerText : Theme.textPrimary
                selectionColor: row.fields.isError ? "#FECACA" : "#DBEAFE"
            }

            // (c) the quiet footer: the meta line takes what the buttons at its end leave
            // (copy and expand: theirs once they are made, else the copy button's place,
            // kept). The footer keeps its place on a card that can be copied and only the
            // copy button fades in under the pointer: a card that grew on hover moved the
            // rows under a resting pointer, which then hovered another row, without end.
            CardLineRow {
                id: cardFooter
                objectName: "cardFooter"
                visible: !row.fields.isResolvedAsk && (row.fields.displayMeta.length > 0 || row.fields.canCollapse || row.fields.copyable)
                width: parent.width
                gap: 8
                reservedWidth: row.fields.copyable ? cardBubble.restCopyWidth : 0
                reservedHeight: row.fields.copyable ? 20 : 0

                CardLineFace {
                    id: metaFace
                    textPartName: "metaLine"
                    text: row.fields.displayMeta
                    fontFamily: Theme.fontSans
                    pixelSize: 10
                    textColor: Theme.textMuted
                }
            }
        }

        // What few cards show, each made in its place only once the card shows it: the save
        // button (drawn until the pointer comes, see CardParts) and the marks
        // at the end of the title row, above the body a resolved ask folded to one line (the
        // title row is hidden then), the tool trace and the change-summary callout, under it an
        // ask's options and the bars that act on the message, and the footer's buttons (copy
        // and expand: made once one of them is there to be seen).
        CardParts {
            row: row
            card: cardBubble
            titleRow: titleRow
            body: cardBody
            footer: cardFooter
        }
    }
}
