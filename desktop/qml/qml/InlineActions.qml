// The lower end of a feed card: rerun a message's script with other values, apply it to the
// capsule being developed, retry a transient cloud failure, and the quiet footer (meta, copy,
// expand). Values typed into the form are read at the click and never kept by the view.
pragma ComponentBehavior: Bound
import QtQuick

Column {
    id: actions

    required property var row
    property bool rowHovered: false

    readonly property var msg: actions.row.msg
    readonly property bool busy: AppContext.tesk ? AppContext.tesk.busy : false

    // What each section shows, from the message alone (never from the items' own visibility,
    // which also follows the tab being hidden).
    readonly property bool showParams: actions.row.hasCapsuleParams
    readonly property bool showUpdateBar: actions.row.flag(msg.canApplyUpdate)
    readonly property bool showRetryBar: actions.row.isRetryableError
    readonly property bool copyable: !actions.row.isError && actions.row.copyableText.length > 0
    // Whether the pointer is on the copy button itself (once it is made).
    property bool copyHovered: false
    readonly property bool copyShown: rowHovered || copyHovered || actions.row.justCopied
    // The copy button's width before it is made: its label at rest, with its icon (11), spacing
    // (3) and padding (4 + 5).
    readonly property real restCopyWidth: metaFace.lineWidth("复制", Theme.fontSans, 10) + 23
    // The footer keeps its place on a card that can be copied and only the copy button fades in
    // under the pointer: a card that grew on hover moved the rows under a resting pointer, which
    // then hovered another row, without end.
    readonly property bool showFooter: !actions.row.isResolvedAsk && (actions.row.displayMeta.length > 0 || actions.row.canCollapse || copyable)

    // With nothing to show the block leaves the card: no empty row and no spacing under the body.
    visible: showParams || showUpdateBar || showRetryBar || showFooter
    spacing: 8

    // The bars above the footer, in a layout of their own made only on a card that shows one of
    // them: most cards never do, and a card at rest is the footer alone.
    FeedSection {
        file: "CardActionBars.qml"
        actions: actions
        shown: actions.showParams || actions.showUpdateBar || actions.showRetryBar
        width: parent.width
    }

    // ---- footer ------------------------------------------------------------------------------
    // The meta line takes what the buttons at the end leave: theirs once they are made, else the
    // copy button's place, kept.
    CardLineRow {
        objectName: "cardFooter"
        visible: actions.showFooter
        width: parent.width
        gap: 8
        reservedWidth: actions.copyable ? actions.restCopyWidth : 0
        reservedHeight: actions.copyable ? 20 : 0

        CardLineFace {
            id: metaFace
            textPartName: "metaLine"
            text: actions.row.displayMeta
            fontFamily: Theme.fontSans
            pixelSize: 10
            textColor: Theme.textMuted
        }
        FeedSection {
            file: "CardFooterButtons.qml"
            actions: actions
            shown: actions.row.canCollapse || (actions.copyable && (actions.row.pointerSeen || actions.row.justCopied))
        }
    }
}
