// One row of the chat feed: the designer's prompt as a right-aligned bubble, anything else as a
// flat card. The row only reads its message and calls the controller; every state it holds
// (expanded, ticked, copied) dies with the row, so a rebuilt feed starts clean.
// Captions are plain Text items, not Controls Labels: a thread switch makes every row on screen
// at once, and a Label adds styled-control bindings that no row here uses.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "IconPaths.js" as IconPaths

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
    // The folded body's plain text ("" unless the body folds).
    readonly property string collapsedBodyPreview: fields.collapsedPreview

    // Row state, never written into the message.
    property bool detailsExpanded: false
    property bool paramsExpanded: false
    property bool loopTraceExpanded: false
    property bool askOptionsExpanded: false
    property bool justCopied: false
    // Whether the pointer has been on the row: what shows only under it is made from then on.
    property bool pointerSeen: false
    property var multiSelectedIndices: []

    // How the parts read the values of a message they are given (its options, its steps).
    function str(v) { return v === undefined || v === null ? "" : String(v) }
    function list(v) { return Array.isArray(v) ? v : (v && v.length !== undefined && typeof v !== "string" ? v : []) }
    function flag(v) { return v === true }

    readonly property bool showUpperDetail: !fields.isResolvedAsk || askOptionsExpanded

    // Controller calls that change the message list rebuild the feed, and with it this row: they
    // run once the event that asked for them has been handled, never inside the row's handler.
    function later(call) {
        const t = AppContext.tesk
        const i = row.origIndex
        Qt.callLater(function () { call(t, i) })
    }

    function saveAsCapsule() {
        row.later(function (t, i) { t.solidifyMessageAsCapsule(i) })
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

    height: rowLoader.height

    // Only the row's own variant is made: a feed row is either a bubble or a card, and one
    // Loader makes whichever it is; the pointer's handler over the row is the Loader's.
    // Sized by bindings, not anchors: anchors take hold only once the Loader is complete, after
    // it has made the bubble or card, whose text was then laid out 0 px wide and came out many
    // times taller than it settles. The feed re-laid itself out around such rows without end,
    // and the window froze.
    Loader {
        id: rowLoader
        x: 16
        width: row.width - 32
        sourceComponent: row.fields.isUser ? userRowComponent : cardComponent

        HoverHandler {
            id: msgRowHover
            // A finger is on the row only while it presses: the row becomes the pointer's once
            // the touch is over, so that what the finger pressed (the drawn save button) is
            // still there to take the tap when it lifts.
            property bool touching: false
            onHoveredChanged: {
                if (hovered && point.device.type === PointerDevice.TouchScreen) {
                    touching = true
                } else if (hovered) {
                    row.pointerSeen = true
                } else if (touching) {
                    touching = false
                    Qt.callLater(function () { row.pointerSeen = true })
                }
            }
        }
    }

        // ---- the designer's bubble --------------------------------------------------------
        // What only some prompts show (a pasted picture) or only under the pointer (the copy
        // button) is made from files of its own when it is needed: a component or an idle
        // Loader here would be made with every bubble of a thread being opened.
        Component {
            id: userRowComponent
            Item {
                id: userRow
                height: userBubble.height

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
                readonly property real widestBubble: rowLoader.width - 36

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

        // ---- every other role: a card -----------------------------------------------------
        Component {
            id: cardComponent
            Rectangle {
                id: cardBubble
                objectName: "cardBubble"
                height: msgCol.implicitHeight + (row.fields.isError ? 22 : 0)
                color: row.fields.isError ? Theme.dangerBg : "transparent"
                radius: row.fields.isError ? Theme.radiusCard : 0

                // What the card's parts show, from the message and the row's state, never from
                // the items' own visibility, which also follows the tab being hidden.
                readonly property bool bodyShown: row.fields.hasBody && row.showUpperDetail
                // A folded resolved ask keeps its options (made, so that they open as they were)
                // out of sight.
                readonly property bool askShown: row.fields.isAskMsg && (!row.fields.isResolvedAsk || row.askOptionsExpanded)
                // The copy button's width before it is made: its label at rest, with its icon
                // (11), spacing (3) and padding (4 + 5).
                readonly property real restCopyWidth: metaFace.lineWidth("复制", Theme.fontSans, 10) + 23
                readonly property bool rowHovered: msgRowHover.hovered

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
                            iconPath: IconPaths.pathOf(row.fields.kindName)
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
                        // A control costs several times its look: until the pointer reaches the
                        // row the save button is only drawn, then it is the button (before a
                        // click can land), as the copy buttons are. The Loader is a focus
                        // scope: a drawn pill reached by Tab hands the focus to the button
                        // that replaces it when the pointer comes.
                        Loader {
                            active: row.fields.canSolidify
                            visible: active
                            sourceComponent: row.pointerSeen ? saveCapLive : saveCapRest
                        }
                        Component {
                            id: saveCapRest
                            // The drawn pill: its box, icon and label painted as one face.
                            CardSavePill {
                                objectName: "saveCapBtn"
                                iconPath: IconPaths.pathOf("bookmark")
                                // Without a pointer the drawn pill is the button: in the Tab
                                // chain, pressed by Space or Enter, tapped on a touch screen
                                // (the row makes the button only once the finger has lifted)
                                // and pressed by assistive tools (it names itself for them).
                                focus: true
                                onActivated: row.saveAsCapsule()
                                // The row becomes the pointer's once the tap is handled, never
                                // inside it: the button replaces the pill.
                                onTapped: {
                                    row.saveAsCapsule()
                                    Qt.callLater(function () { row.pointerSeen = true })
                                }
                            }
                        }
                        Component {
                            id: saveCapLive
                            AbstractButton {
                                id: saveCapBtn
                                objectName: "saveCapBtn"
                                implicitHeight: 24
                                leftPadding: 9
                                rightPadding: 10
                                hoverEnabled: true
                                focus: true
                                Accessible.name: "存为胶囊"
                                Accessible.description: "保存为常用胶囊，下次一键直接运行"
                                // Enter presses it as Space does, as on the drawn pill.
                                Keys.onReturnPressed: event => { event.accepted = true; row.saveAsCapsule() }
                                Keys.onEnterPressed: event => { event.accepted = true; row.saveAsCapsule() }
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                                ToolTip.visible: hovered
                                ToolTip.delay: 350
                                ToolTip.text: "保存为常用胶囊，下次一键直接运行"
                                contentItem: Row {
                                    spacing: 4
                                    UiIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "bookmark"
                                        size: 11
                                        color: saveCapBtn.hovered ? Theme.textOnAccent : Theme.accentText
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "存为胶囊"
                                        font.family: Theme.fontSans
                                        font.pixelSize: 11
                                        font.bold: true
                                        color: saveCapBtn.hovered ? Theme.textOnAccent : Theme.accentText
                                    }
                                }
                                background: Rectangle {
                                    radius: Theme.radiusPill
                                    color: saveCapBtn.hovered ? Theme.accent : Theme.accentSoft
                                }
                                onClicked: row.saveAsCapsule()
                            }
                        }
                        FeedSection {
                            file: "CardTitleMarks.qml"
                            row: row
                            shown: row.fields.solidified || row.fields.applied
                        }
                    }

                    // (b) a resolved ask folded to one line (the title row is hidden then), the
                    // tool trace and the change-summary callout
                    FeedSection {
                        file: "CardUpperDetail.qml"
                        row: row
                        shown: row.fields.isResolvedAsk || (row.fields.hasLoopSteps && row.showUpperDetail) || (!row.fields.isResolvedAsk && row.fields.showSummaryCallout)
                        fillsWidth: true
                    }

                    // (c) body
                    FeedText {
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

                    // (d) an ask card's options and the bars that act on the message, made only
                    // on a card that shows one of them (most cards never do).
                    FeedSection {
                        file: "CardLowerDetail.qml"
                        row: row
                        card: cardBubble
                        shown: row.fields.isAskMsg || row.fields.barsShown
                        // With nothing in sight it leaves the card: no spacing for it under the body.
                        followsShown: false
                        visible: cardBubble.askShown || row.fields.barsShown
                        fillsWidth: true
                    }

                    // (e) the quiet footer: the meta line takes what the buttons at its end leave
                    // (copy and expand: theirs once they are made, else the copy button's place,
                    // kept). The footer keeps its place on a card that can be copied and only the
                    // copy button fades in under the pointer: a card that grew on hover moved the
                    // rows under a resting pointer, which then hovered another row, without end.
                    CardLineRow {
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
                        FeedSection {
                            file: "CardFooterButtons.qml"
                            row: row
                            card: cardBubble
                            shown: row.fields.canCollapse || (row.fields.copyable && (row.pointerSeen || row.justCopied))
                        }
                    }
                }
            }
        }
}
