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

    // The feed row's message and its index in tesk.messages; whether the message before it (in
    // tesk.messages, an execution record included) carries an image.
    required property var message
    required property int origIndex
    required property bool precededByImage
    // The card's text as the feed model made it: the body as rich text, whether it folds, and
    // the folded preview as plain and as rich text, and the meta line as the footer shows it.
    required property string bodyHtml
    required property bool canCollapse
    required property string collapsedPreview
    required property string previewHtml
    required property string displayMeta

    // Row state, never written into the message.
    property bool detailsExpanded: false
    property bool paramsExpanded: false
    property bool loopTraceExpanded: false
    property bool askOptionsExpanded: false
    property bool justCopied: false
    // Whether the pointer has been on the row: what shows only under it is made from then on.
    property bool pointerSeen: false
    property var multiSelectedIndices: []

    readonly property var msg: message ? message : ({})

    function str(v) { return v === undefined || v === null ? "" : String(v) }
    function list(v) { return Array.isArray(v) ? v : (v && v.length !== undefined && typeof v !== "string" ? v : []) }
    function flag(v) { return v === true }
    // The trimmed label of the option at `k`, empty for an index outside the options.
    function optionLabel(k) {
        if (!Number.isInteger(k) || k < 0 || k >= askOptions.length) return ""
        const o = askOptions[k]
        return o ? str(o.label).trim() : ""
    }

    readonly property bool isUser: str(msg.role) === "user"
    readonly property bool isError: str(msg.role) === "error"
    readonly property string rawTitle: str(msg.title).trim()
    readonly property string summaryLine: str(msg.changeSummary).trim()
    readonly property string bodyText: str(msg.body).trim()
    readonly property bool isRetryableError: isError && (flag(msg.canRetry) || str(msg.title) === "AI 云端服务提示")
    readonly property bool hasRetryImage: {
        if (flag(msg.hasRetryImage)) return true
        return isRetryableError && precededByImage
    }
    readonly property var loopSteps: list(msg.loopSteps)
    readonly property bool hasLoopSteps: loopSteps.length > 0
    readonly property string copyableText: isUser ? str(msg.body).trim()
                                                  : (bodyText.length > 0 ? bodyText : (summaryLine.length > 0 ? summaryLine : rawTitle))
    readonly property var askOptions: list(msg.options)
    readonly property bool hasCapsuleParams: list(msg.capsuleSchema).length > 0 && str(msg.capsuleCode).length > 0
    readonly property bool isAskMsg: askOptions.length > 0 || flag(msg.isAskCard)
    readonly property bool isResolvedAsk: isAskMsg && flag(msg.resolved)
    readonly property bool isCanvasAsk: flag(msg.hasCanvasTargets) || str(msg.askKind) === "canvas_target"
    readonly property bool isMultiSelectAsk: flag(msg.multiSelect)
    readonly property bool allowCustomAsk: flag(msg.allowCustomInput)
    readonly property bool isScriptCard: flag(msg.canSolidify) || flag(msg.solidified) || flag(msg.canApplyUpdate)
                                         || flag(msg.applied) || str(msg.capsuleCode).length > 0
    readonly property string resolvedAnswerSummary: {
        if (!isResolvedAsk) return ""
        if (flag(msg.cancelled)) return "已取消"
        const texts = []
        const picked = list(msg.selectedOptionIndices)
        const chosen = picked.length > 0 ? picked : [msg.selectedOptionIndex ?? -1]
        for (let i = 0; i < chosen.length; ++i) {
            const l = optionLabel(Number(chosen[i]))
            if (l.length > 0) texts.push(l)
        }
        const custom = str(msg.customReplyText).trim()
        if (custom.length > 0) texts.push(custom)
        return texts.length > 0 ? texts.join(" · ") : "已确认"
    }
    readonly property bool showTitleRow: {
        if (isResolvedAsk) return false
        if (isError || isScriptCard || isAskMsg) return true
        if (rawTitle.length === 0) return false
        if (rawTitle === "AI 助手" || rawTitle === "AI 解答" || rawTitle === "助手") return false
        if (bodyText.startsWith(rawTitle)) return false
        return true
    }
    readonly property bool showSummaryCallout: summaryLine.length > 0 && bodyText.length === 0 && summaryLine !== rawTitle
    readonly property string collapsedBodyPreview: collapsedPreview
    readonly property bool isCollapsedPreview: canCollapse && !detailsExpanded
    readonly property bool showUpperDetail: !isResolvedAsk || askOptionsExpanded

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
        AppContext.tesk.copyText(copyableText)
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
        sourceComponent: row.isUser ? userRowComponent : cardComponent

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

                readonly property bool hasImage: row.str(row.msg.image).length > 0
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
                            source: row.msg.image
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
                        text: row.str(row.msg.body)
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
                height: msgCol.implicitHeight + (row.isError ? 22 : 0)
                color: row.isError ? Theme.dangerBg : "transparent"
                radius: row.isError ? Theme.radiusCard : 0

                // What the card's parts show, from the message, never from the items' own
                // visibility, which also follows the tab being hidden. Kept on the card, so that
                // no part of it is an object of a kind of its own.
                readonly property string kindName: !(row.isError || row.isScriptCard || row.isAskMsg) ? ""
                                                   : (row.isError ? "alert" : (row.isAskMsg ? (row.isCanvasAsk ? "eye" : "sparkles") : "check"))
                readonly property bool bodyShown: row.bodyText.length > 0 && row.showUpperDetail
                // A folded resolved ask keeps its options (made, so that they open as they were)
                // out of sight.
                readonly property bool askShown: row.isAskMsg && (!row.isResolvedAsk || row.askOptionsExpanded)
                readonly property bool barsShown: row.hasCapsuleParams || row.flag(row.msg.canApplyUpdate) || row.isRetryableError
                readonly property bool copyable: !row.isError && row.copyableText.length > 0
                // The copy button's width before it is made: its label at rest, with its icon
                // (11), spacing (3) and padding (4 + 5).
                readonly property real restCopyWidth: metaFace.lineWidth("复制", Theme.fontSans, 10) + 23
                readonly property bool rowHovered: msgRowHover.hovered

                // A plain column: every section is made at the card's width, and a layout's
                // extra pass over its children is not needed for one section under another.
                Column {
                    id: msgCol
                    x: row.isError ? 11 : 0
                    y: row.isError ? 11 : 0
                    width: parent.width - (row.isError ? 22 : 0)
                    spacing: 8

                    // (a) title row: the icon and the title, painted no wider than they are (what the
                    // marks and buttons at the end leave), then those in their order.
                    CardLineRow {
                        id: titleRow
                        objectName: "titleRow"
                        visible: row.showTitleRow
                        width: parent.width
                        gap: 6
                        spacing: 6
                        CardLineFace {
                            iconPartName: "kindIcon"
                            iconName: cardBubble.kindName
                            iconPath: IconPaths.pathOf(cardBubble.kindName)
                            iconSize: 14
                            iconGap: 6
                            iconColor: row.isError ? Theme.danger : (row.isAskMsg ? Theme.accent : Theme.success)
                            textPartName: "cardTitle"
                            keepsEmptyLine: true
                            text: row.rawTitle
                            fontFamily: Theme.fontSans
                            pixelSize: 13
                            bold: true
                            textColor: row.isError ? Theme.dangerText : Theme.textPrimary
                        }
                        // A control costs several times its look: until the pointer reaches the
                        // row the save button is only drawn, then it is the button (before a
                        // click can land), as the copy buttons are. The Loader is a focus
                        // scope: a drawn pill reached by Tab hands the focus to the button
                        // that replaces it when the pointer comes.
                        Loader {
                            active: row.flag(row.msg.canSolidify)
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
                            shown: row.flag(row.msg.solidified) || row.flag(row.msg.applied)
                        }
                    }

                    // (b) a resolved ask folded to one line (the title row is hidden then), the
                    // tool trace and the change-summary callout
                    FeedSection {
                        file: "CardUpperDetail.qml"
                        row: row
                        shown: row.isResolvedAsk || (row.hasLoopSteps && row.showUpperDetail) || (!row.isResolvedAsk && row.showSummaryCallout)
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
                        text: !cardBubble.bodyShown ? "" : (row.isCollapsedPreview ? row.previewHtml : row.bodyHtml)
                        color: row.isError ? Theme.dangerText : Theme.textPrimary
                        selectionColor: row.isError ? "#FECACA" : "#DBEAFE"
                    }

                    // (d) an ask card's options and the bars that act on the message, made only
                    // on a card that shows one of them (most cards never do).
                    FeedSection {
                        file: "CardLowerDetail.qml"
                        row: row
                        card: cardBubble
                        shown: row.isAskMsg || cardBubble.barsShown
                        // With nothing in sight it leaves the card: no spacing for it under the body.
                        followsShown: false
                        visible: cardBubble.askShown || cardBubble.barsShown
                        fillsWidth: true
                    }

                    // (e) the quiet footer: the meta line takes what the buttons at its end leave
                    // (copy and expand: theirs once they are made, else the copy button's place,
                    // kept). The footer keeps its place on a card that can be copied and only the
                    // copy button fades in under the pointer: a card that grew on hover moved the
                    // rows under a resting pointer, which then hovered another row, without end.
                    CardLineRow {
                        objectName: "cardFooter"
                        visible: !row.isResolvedAsk && (row.displayMeta.length > 0 || row.canCollapse || cardBubble.copyable)
                        width: parent.width
                        gap: 8
                        reservedWidth: cardBubble.copyable ? cardBubble.restCopyWidth : 0
                        reservedHeight: cardBubble.copyable ? 20 : 0

                        CardLineFace {
                            id: metaFace
                            textPartName: "metaLine"
                            text: row.displayMeta
                            fontFamily: Theme.fontSans
                            pixelSize: 10
                            textColor: Theme.textMuted
                        }
                        FeedSection {
                            file: "CardFooterButtons.qml"
                            row: row
                            card: cardBubble
                            shown: row.canCollapse || (cardBubble.copyable && (row.pointerSeen || row.justCopied))
                        }
                    }
                }
            }
        }
}
