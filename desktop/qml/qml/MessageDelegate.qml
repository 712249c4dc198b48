// One row of the chat feed: the designer's prompt as a right-aligned bubble, anything else as a
// flat card. The row only reads its message and calls the controller; every state it holds
// (expanded, ticked, copied) dies with the row, so a rebuilt feed starts clean.
// Captions are plain Text items, not Controls Labels: a thread switch makes every row on screen
// at once, and a Label adds styled-control bindings that no row here uses.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: row
    objectName: "msgDelegate"

    // The feed row's message and its index in tesk.messages; whether the message before it (in
    // tesk.messages, an execution record included) carries an image.
    required property var message
    required property int origIndex
    required property bool precededByImage
    // The card's text as the feed model made it: the body as rich text, whether it folds, and
    // the folded preview as plain and as rich text.
    required property string bodyHtml
    required property bool canCollapse
    required property string collapsedPreview
    required property string previewHtml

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
    // The main window's helpers, given by the feed.
    property var mainWindow: null
    readonly property string displayMeta: mainWindow ? mainWindow.cleanMetaText(msg.meta) : str(msg.meta).trim()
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

    function copyNow() {
        AppContext.tesk.copyText(copyableText)
        justCopied = true
        copiedResetTimer.restart()
    }

    height: isUser ? userLoader.height : cardLoader.height

    Timer {
        id: copiedResetTimer
        objectName: "copiedResetTimer"
        interval: 1400
        onTriggered: row.justCopied = false
    }

    // Sized by bindings, not anchors: anchors take hold only once the box is complete, after the
    // loaders inside it have made the bubble or card, whose text was then laid out 0 px wide and
    // came out many times taller than it settles. The feed re-laid itself out around such rows
    // without end, and the window froze.
    Item {
        id: box
        x: 16
        width: row.width - 32
        height: row.height

        HoverHandler {
            id: msgRowHover
            onHoveredChanged: if (hovered) row.pointerSeen = true
        }

        // ---- the designer's bubble --------------------------------------------------------
        // Only the row's own variant is made: a feed row is either a bubble or a card.
        Loader {
            id: userLoader
            active: row.isUser
            visible: row.isUser
            width: parent.width
            sourceComponent: Component {
                Item {
                    id: userRow
                    Component.onCompleted: userCol.forceLayout()
                    height: userBubble.height

                    // The bubble fits its widest line. The line with the most characters is not
                    // always that one: Chinese characters are about twice as wide as Latin ones,
                    // and a bubble sized from "outline" would wrap "外扩 3mm" below it.
                    FontMetrics {
                        id: userBodyMetrics
                        font.family: Theme.fontSans
                        font.pixelSize: 13
                    }
                    readonly property real widestLine: {
                        let widest = 0
                        for (const l of row.str(row.msg.body).split("\n"))
                            widest = Math.max(widest, userBodyMetrics.advanceWidth(l))
                        return widest
                    }

                    Rectangle {
                        id: userBubble
                        objectName: "userBubble"
                        anchors.right: parent.right
                        width: Math.min(box.width - 36,
                                        Math.max(row.str(row.msg.image).length > 0 ? 192 : 56,
                                                 Math.ceil(userRow.widestLine) + 28))
                        height: userCol.implicitHeight + 16
                        radius: 14
                        color: Theme.bgSubtle

                        Column {
                            id: userCol
                            x: 13
                            y: 8
                            width: parent.width - 26
                            spacing: 6

                            // Made only on a prompt that carries a picture.
                            Loader {
                                active: row.str(row.msg.image).length > 0
                                visible: active
                                sourceComponent: Component {
                                    Image {
                                        width: 168
                                        height: 100
                                        source: row.msg.image
                                        fillMode: Image.PreserveAspectFit
                                        horizontalAlignment: Image.AlignLeft
                                        asynchronous: true
                                    }
                                }
                            }
                            FeedText {
                                objectName: "userBodyEdit"
                                width: parent.width
                                live: row.pointerSeen
                                text: row.str(row.msg.body)
                                selectionColor: "#BFDBFE"
                            }
                        }
                    }

                    // The copy button shows only under the pointer, so it is made the first time
                    // the pointer reaches the row and kept: a thread opens without one per row.
                    Loader {
                        z: 2
                        active: row.pointerSeen || row.justCopied
                        anchors.right: userBubble.left
                        anchors.rightMargin: 6
                        y: Math.min(8, Math.max(0, (userBubble.height - 24) / 2))
                        sourceComponent: Component {
                            AbstractButton {
                                id: copyMsgBtn
                                objectName: "copyMsgBtn"
                                width: 24
                                height: 24
                                // Made under the pointer, it still fades in.
                                opacity: 0
                                Component.onCompleted: opacity = Qt.binding(() => (msgRowHover.hovered || hovered || row.justCopied) ? 1 : 0)
                                Behavior on opacity { NumberAnimation { duration: 120 } }
                                visible: row.copyableText.length > 0 && opacity > 0.01
                                enabled: visible
                                hoverEnabled: true
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                                ToolTip.visible: hovered
                                ToolTip.delay: 300
                                ToolTip.text: row.justCopied ? "已复制" : "复制"
                                contentItem: Item {
                                    UiIcon {
                                        anchors.centerIn: parent
                                        name: row.justCopied ? "check" : "copy"
                                        size: 12
                                        color: row.justCopied ? Theme.success : (copyMsgBtn.hovered ? Theme.textPrimary : Theme.textMuted)
                                    }
                                }
                                background: Rectangle {
                                    radius: 6
                                    color: row.justCopied ? Theme.successBg : (copyMsgBtn.hovered ? Theme.bgSubtle : "transparent")
                                }
                                onClicked: row.copyNow()
                            }
                        }
                    }
                }
            }
        }

        // ---- every other role: a card -----------------------------------------------------
        Loader {
            id: cardLoader
            active: !row.isUser
            visible: !row.isUser
            width: parent.width
            sourceComponent: Component {
                Rectangle {
                    id: cardBubble
                    objectName: "cardBubble"
                    height: msgCol.implicitHeight + (row.isError ? 22 : 0)
                    color: row.isError ? Theme.dangerBg : "transparent"
                    radius: row.isError ? Theme.radiusCard : 0

                    // A plain column: every section is made at the card's width, and a layout's
                    // extra pass over its children is not needed for one section under another.
                    Column {
                        id: msgCol
                        x: row.isError ? 11 : 0
                        y: row.isError ? 11 : 0
                        width: parent.width - (row.isError ? 22 : 0)
                        spacing: 8

                        // (a) resolved ask summary
                        Loader {
                            active: row.isResolvedAsk
                            visible: row.isResolvedAsk
                            width: parent.width
                            sourceComponent: Component {
                                Rectangle {
                                    id: resolvedAskBar
                                    objectName: "resolvedAskBar"
                                    implicitHeight: resolvedRow.implicitHeight + 14
                                    radius: Theme.radiusCard
                                    color: resolvedHover.hovered ? Theme.bgHover : Theme.bgSoft
                                    HoverHandler { id: resolvedHover; cursorShape: Qt.PointingHandCursor }
                                    TapHandler { onTapped: row.askOptionsExpanded = !row.askOptionsExpanded }
                                    RowLayout {
                                        id: resolvedRow
                                        anchors.fill: parent
                                        anchors.leftMargin: 11
                                        anchors.rightMargin: 10
                                        anchors.topMargin: 7
                                        anchors.bottomMargin: 7
                                        spacing: 7
                                        UiIcon {
                                            size: 13
                                            name: row.flag(row.msg.cancelled) ? "close" : "check"
                                            color: row.flag(row.msg.cancelled) ? Theme.textMuted : Theme.success
                                        }
                                        Text {
                                            text: row.rawTitle.length > 0 ? row.rawTitle : "已确认"
                                            font.family: Theme.fontSans
                                            font.pixelSize: 12
                                            color: Theme.textMuted
                                            elide: Text.ElideRight
                                            Layout.maximumWidth: 150
                                        }
                                        Text {
                                            objectName: "resolvedAnswer"
                                            text: "·  " + row.resolvedAnswerSummary
                                            font.family: Theme.fontSans
                                            font.pixelSize: 12
                                            font.bold: !row.flag(row.msg.cancelled)
                                            color: row.flag(row.msg.cancelled) ? Theme.textMuted : Theme.textPrimary
                                            elide: Text.ElideRight
                                        }
                                        UiIcon {
                                            size: 12
                                            name: row.askOptionsExpanded ? "chevronUp" : "chevronDown"
                                            color: Theme.textMuted
                                        }
                                    }
                                }
                            }
                        }

                        // (b) title row: the icon, the title, and the marks and buttons at its end,
                        // placed by bindings (a layout per card costs more than the row it places).
                        Item {
                            id: titleRow
                            objectName: "titleRow"
                            visible: row.showTitleRow
                            width: parent.width
                            // From the message, never from the icon's own visibility, which also
                            // follows the tab being hidden.
                            readonly property bool iconShown: row.isError || row.isScriptCard || row.isAskMsg
                            height: Math.max(iconShown ? kindIcon.height : 0, cardTitle.height, titleEnd.height)
                            UiIcon {
                                id: kindIcon
                                objectName: "kindIcon"
                                visible: titleRow.iconShown
                                anchors.verticalCenter: parent.verticalCenter
                                size: 14
                                name: row.isError ? "alert" : (row.isAskMsg ? (row.isCanvasAsk ? "eye" : "sparkles") : "check")
                                color: row.isError ? Theme.danger : (row.isAskMsg ? Theme.accent : Theme.success)
                            }
                            Text {
                                id: cardTitle
                                objectName: "cardTitle"
                                x: titleRow.iconShown ? kindIcon.width + 6 : 0
                                width: titleRow.width - x - (titleEnd.width > 0 ? titleEnd.width + 6 : 0)
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.rawTitle
                                font.family: Theme.fontSans
                                font.pixelSize: 13
                                font.bold: true
                                color: row.isError ? Theme.dangerText : Theme.textPrimary
                                elide: Text.ElideRight
                            }
                            Row {
                                id: titleEnd
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                // A control costs several times its look: until the pointer reaches the
                                // row the save button is only drawn, then it is the button (before a
                                // click can land), as the copy buttons are.
                                Loader {
                                    active: row.flag(row.msg.canSolidify)
                                    visible: active
                                    sourceComponent: row.pointerSeen ? saveCapLive : saveCapRest
                                }
                                Component {
                                    id: saveCapRest
                                    Rectangle {
                                        objectName: "saveCapBtn"
                                        implicitHeight: 24
                                        implicitWidth: saveCapRestRow.implicitWidth + 19
                                        radius: Theme.radiusPill
                                        color: Theme.accentSoft
                                        Row {
                                            id: saveCapRestRow
                                            x: 9
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 4
                                            UiIcon {
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: "bookmark"
                                                size: 11
                                                color: Theme.accentText
                                            }
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: "存为胶囊"
                                                font.family: Theme.fontSans
                                                font.pixelSize: 11
                                                font.bold: true
                                                color: Theme.accentText
                                            }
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
                                        onClicked: row.later(function (t, i) { t.solidifyMessageAsCapsule(i) })
                                    }
                                }
                                Loader {
                                    active: row.flag(row.msg.solidified)
                                    visible: row.flag(row.msg.solidified)
                                    sourceComponent: Component {
                                        Row {
                                            spacing: 5
                                            Row {
                                                anchors.verticalCenter: parent.verticalCenter
                                                spacing: 3
                                                UiIcon {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    name: "check"
                                                    size: 11
                                                    color: Theme.success
                                                }
                                                Text {
                                                    objectName: "savedLbl"
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    text: "已存胶囊"
                                                    font.family: Theme.fontSans
                                                    font.pixelSize: 11
                                                    color: Theme.successText
                                                }
                                            }
                                            AbstractButton {
                                                id: contIterBtn
                                                objectName: "contIterBtn"
                                                anchors.verticalCenter: parent.verticalCenter
                                                visible: row.str(row.msg.solidifiedCapsuleId).length > 0
                                                implicitHeight: 22
                                                leftPadding: 7
                                                rightPadding: 7
                                                hoverEnabled: true
                                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                                                contentItem: Row {
                                                    spacing: 3
                                                    Text {
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        text: "继续迭代"
                                                        font.family: Theme.fontSans
                                                        font.pixelSize: 10
                                                        font.bold: true
                                                        color: contIterBtn.hovered ? Theme.textOnAccent : Theme.accentText
                                                    }
                                                    UiIcon {
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        name: "arrowRight"
                                                        size: 10
                                                        color: contIterBtn.hovered ? Theme.textOnAccent : Theme.accentText
                                                    }
                                                }
                                                background: Rectangle {
                                                    radius: Theme.radiusPill
                                                    color: contIterBtn.hovered ? Theme.accent : Theme.accentSoft
                                                }
                                                onClicked: {
                                                    const id = String(row.msg.solidifiedCapsuleId)
                                                    row.later(function (t) { t.openCapsuleThread(id) })
                                                }
                                            }
                                        }
                                    }
                                }
                                Loader {
                                    active: row.flag(row.msg.applied)
                                    visible: row.flag(row.msg.applied)
                                    sourceComponent: Component {
                                        Rectangle {
                                            objectName: "appliedBadge"
                                            implicitHeight: 22
                                            implicitWidth: appliedRow.implicitWidth + 12
                                            radius: Theme.radiusPill
                                            color: Theme.successBg
                                            Row {
                                                id: appliedRow
                                                anchors.centerIn: parent
                                                spacing: 3
                                                UiIcon {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    name: "check"
                                                    size: 11
                                                    color: Theme.success
                                                }
                                                Text {
                                                    objectName: "appliedRevisionLbl"
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    text: "已更新 v" + (Number(row.msg.appliedRevision) > 0 ? Number(row.msg.appliedRevision) : 1)
                                                    font.family: Theme.fontMono
                                                    font.pixelSize: 10
                                                    font.bold: true
                                                    color: Theme.successText
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        // (c) tool trace
                        Loader {
                            active: row.hasLoopSteps && row.showUpperDetail
                            visible: row.hasLoopSteps && row.showUpperDetail
                            width: parent.width
                            sourceComponent: Component {
                                ColumnLayout {
                                    spacing: 5
                                    AbstractButton {
                                        id: toggleTraceBtn
                                        objectName: "toggleTraceBtn"
                                        implicitHeight: 22
                                        leftPadding: 4
                                        rightPadding: 6
                                        hoverEnabled: true
                                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                                        contentItem: Row {
                                            spacing: 4
                                            UiIcon {
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: "bolt"
                                                size: 11
                                                color: toggleTraceBtn.hovered ? Theme.accent : Theme.textMuted
                                            }
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: "执行了 " + row.loopSteps.length + " 步"
                                                font.family: Theme.fontSans
                                                font.pixelSize: 11
                                                color: toggleTraceBtn.hovered ? Theme.textPrimary : Theme.textMuted
                                            }
                                            UiIcon {
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: row.loopTraceExpanded ? "chevronUp" : "chevronDown"
                                                size: 11
                                                color: toggleTraceBtn.hovered ? Theme.textPrimary : Theme.textMuted
                                            }
                                        }
                                        background: Rectangle {
                                            radius: Theme.radiusSmall
                                            color: toggleTraceBtn.hovered ? Theme.bgSoft : "transparent"
                                        }
                                        onClicked: row.loopTraceExpanded = !row.loopTraceExpanded
                                    }
                                    Rectangle {
                                        visible: row.loopTraceExpanded
                                        Layout.fillWidth: true
                                        implicitHeight: stepsCol.implicitHeight + 16
                                        radius: Theme.radiusControl
                                        color: Theme.bgSoft
                                        Column {
                                            id: stepsCol
                                            x: 8
                                            y: 8
                                            width: parent.width - 16
                                            spacing: 6
                                            Repeater {
                                                model: row.loopTraceExpanded ? row.loopSteps : []
                                                delegate: Column {
                                                    id: stepItem
                                                    required property var modelData
                                                    readonly property string status: row.str(modelData.status).length > 0 ? row.str(modelData.status) : "done"
                                                    width: stepsCol.width
                                                    spacing: 4
                                                    RowLayout {
                                                        width: parent.width
                                                        spacing: 6
                                                        Item {
                                                            implicitWidth: 14
                                                            implicitHeight: 12
                                                            UiIcon {
                                                                objectName: "stepIcon"
                                                                anchors.centerIn: parent
                                                                size: 12
                                                                name: stepItem.status === "done" ? "check" : (stepItem.status === "error" ? "alert" : "more")
                                                                color: stepItem.status === "done" ? Theme.success : (stepItem.status === "error" ? Theme.danger : Theme.textMuted)
                                                            }
                                                        }
                                                        Text {
                                                            text: row.str(stepItem.modelData.label).length > 0 ? row.str(stepItem.modelData.label) : row.str(stepItem.modelData.tool)
                                                            font.family: Theme.fontSans
                                                            font.pixelSize: 11
                                                            font.bold: true
                                                            color: Theme.textPrimary
                                                        }
                                                        Text {
                                                            text: row.str(stepItem.modelData.summary)
                                                            font.family: Theme.fontSans
                                                            font.pixelSize: 11
                                                            color: Theme.textSecondary
                                                            elide: Text.ElideRight
                                                            Layout.fillWidth: true
                                                        }
                                                        Text {
                                                            objectName: "stepTime"
                                                            visible: Number(stepItem.modelData.elapsedMs) > 0
                                                            text: Math.round(Number(stepItem.modelData.elapsedMs)) + "ms"
                                                            font.family: Theme.fontMono
                                                            font.pixelSize: 10
                                                            color: Theme.textMuted
                                                        }
                                                    }
                                                    Rectangle {
                                                        id: thumbBox
                                                        readonly property bool hasPreview: row.str(stepItem.modelData.previewImage).length > 0
                                                        visible: hasPreview
                                                        x: 20
                                                        width: 132
                                                        height: hasPreview ? 84 : 0
                                                        radius: 6
                                                        color: Theme.bgSubtle
                                                        clip: true
                                                        Image {
                                                            anchors.fill: parent
                                                            anchors.margins: 2
                                                            source: thumbBox.hasPreview ? stepItem.modelData.previewImage : ""
                                                            fillMode: Image.PreserveAspectFit
                                                            smooth: true
                                                            asynchronous: true
                                                        }
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        // (d) change-summary callout
                        Loader {
                            active: !row.isResolvedAsk && row.showSummaryCallout
                            visible: !row.isResolvedAsk && row.showSummaryCallout
                            width: parent.width
                            sourceComponent: Component {
                                TextEdit {
                                    objectName: "summaryCallout"
                                    text: row.summaryLine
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
                            }
                        }

                        // (e) body
                        FeedText {
                            objectName: "msgBodyEdit"
                            readonly property bool shown: row.bodyText.length > 0 && row.showUpperDetail
                            visible: shown
                            width: parent.width
                            live: row.pointerSeen
                            opensLinks: true
                            textFormat: Text.RichText
                            text: !shown ? "" : (row.isCollapsedPreview ? row.previewHtml : row.bodyHtml)
                            color: row.isError ? Theme.dangerText : Theme.textPrimary
                            selectionColor: row.isError ? "#FECACA" : "#DBEAFE"
                        }

                        // (f) the ask block, made only on ask cards; it keeps 2 px more than the
                        // other sections between itself and the body.
                        Loader {
                            active: row.isAskMsg
                            visible: row.isAskMsg && (!row.isResolvedAsk || row.askOptionsExpanded)
                            width: parent.width
                            sourceComponent: Component {
                                Item {
                                    implicitHeight: askBlock.implicitHeight + 2
                                    AskBlock {
                                        id: askBlock
                                        y: 2
                                        width: parent.width
                                        row: row
                                    }
                                }
                            }
                        }

                        // (g)–(j) parameter form, update bar, retry bar, footer
                        InlineActions {
                            row: row
                            rowHovered: msgRowHover.hovered
                            width: parent.width
                        }
                    }
                }
            }
        }
    }
}
