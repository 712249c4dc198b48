// The lower end of a feed card: rerun a message's script with other values, apply it to the
// capsule being developed, retry a transient cloud failure, and the quiet footer (meta, copy,
// expand). Values typed into the form are read at the click and never kept by the view.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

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
        props: ({actions: actions})
        shown: actions.showParams || actions.showUpdateBar || actions.showRetryBar
        visible: shown
        width: parent.width
    }

    // ---- footer ------------------------------------------------------------------------------
    // The meta line takes what the buttons at the end leave.
    Item {
        id: footer
        objectName: "cardFooter"
        visible: actions.showFooter
        width: parent.width
        height: Math.max(metaFace.implicitHeight, footerEnd.height)

        // Painted no wider than it is: what the buttons at the end leave.
        CardLineFace {
            id: metaFace
            width: Math.min(implicitWidth, footer.width - (footerEnd.width > 0 ? footerEnd.width + 8 : 0))
            height: footer.height
            textPartName: "metaLine"
            text: actions.row.displayMeta
            fontFamily: Theme.fontSans
            pixelSize: 10
            textColor: Theme.textMuted
            Accessible.role: Accessible.StaticText
            Accessible.name: actions.row.displayMeta
        }
        Row {
            id: footerEnd
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            // The copy button shows only under the pointer: its place is kept from the start (so
            // the footer never moves) and the button is made the first time the pointer reaches
            // the card.
            Item {
                visible: actions.copyable
                // The button's label at rest, with its icon (11), spacing (3) and padding (4 + 5).
                implicitWidth: copyLoader.item ? copyLoader.implicitWidth : metaFace.lineWidth("复制", Theme.fontSans, 10) + 23
                implicitHeight: 20
                Loader {
                    id: copyLoader
                    anchors.fill: parent
                    active: actions.copyable && (actions.row.pointerSeen || actions.row.justCopied)
                    sourceComponent: Component {
                        AbstractButton {
                            id: assistantCopyBtn
                            objectName: "assistantCopyBtn"
                            implicitHeight: 20
                            leftPadding: 4
                            rightPadding: 5
                            topPadding: 0
                            bottomPadding: 0
                            // Made under the pointer, it still fades in.
                            opacity: 0
                            Component.onCompleted: opacity = Qt.binding(() => actions.copyShown ? 1 : 0)
                            Behavior on opacity { NumberAnimation { duration: 120 } }
                            hoverEnabled: true
                            onHoveredChanged: actions.copyHovered = hovered
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            contentItem: Row {
                                spacing: 3
                                UiIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: actions.row.justCopied ? "check" : "copy"
                                    size: 11
                                    color: actions.row.justCopied ? Theme.success : (assistantCopyBtn.hovered ? Theme.textPrimary : Theme.textMuted)
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: actions.row.justCopied ? "已复制" : "复制"
                                    font.family: Theme.fontSans
                                    font.pixelSize: 10
                                    color: actions.row.justCopied ? Theme.successText : (assistantCopyBtn.hovered ? Theme.textPrimary : Theme.textMuted)
                                }
                            }
                            background: Rectangle {
                                radius: 4
                                color: assistantCopyBtn.hovered ? Theme.bgSoft : "transparent"
                            }
                            onClicked: actions.row.copyNow()
                        }
                    }
                }
            }
            Loader {
                active: actions.row.canCollapse
                visible: actions.row.canCollapse
                sourceComponent: Component {
                    AbstractButton {
                        id: expandDetailBtn
                        objectName: "expandDetailBtn"
                        implicitHeight: 20
                        padding: 5
                        topPadding: 0
                        bottomPadding: 0
                        hoverEnabled: true
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        contentItem: Row {
                            spacing: 3
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: actions.row.detailsExpanded ? "收起" : "展开全文"
                                font.family: Theme.fontSans
                                font.pixelSize: 11
                                color: expandDetailBtn.hovered ? Theme.accent : Theme.textMuted
                            }
                            UiIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: actions.row.detailsExpanded ? "chevronUp" : "chevronDown"
                                size: 11
                                color: expandDetailBtn.hovered ? Theme.accent : Theme.textMuted
                            }
                        }
                        background: Rectangle {
                            radius: 4
                            color: expandDetailBtn.hovered ? Theme.bgSoft : "transparent"
                        }
                        onClicked: actions.row.detailsExpanded = !actions.row.detailsExpanded
                    }
                }
            }
        }
    }
}
