// The lower end of a feed card: rerun a message's script with other values, apply it to the
// capsule being developed, retry a transient cloud failure, and the quiet footer (meta, copy,
// expand). Values typed into the form are read at the click and never kept by the view.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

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
    Loader {
        active: actions.showParams || actions.showUpdateBar || actions.showRetryBar
        visible: active
        width: parent.width
        sourceComponent: Component {
            ColumnLayout {
                spacing: 8

                // ---- parameter block ------------------------------------------------------------
                // Made only while shown: most cards never show it.
                Loader {
                    active: actions.showParams
                    visible: actions.showParams
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    sourceComponent: Component {
                        ColumnLayout {
                            spacing: 6

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                AbstractButton {
                                    id: toggleParamFormBtn
                                    objectName: "toggleParamFormBtn"
                                    readonly property bool lit: actions.row.paramsExpanded || hovered
                                    implicitHeight: 24
                                    leftPadding: 6
                                    rightPadding: 8
                                    hoverEnabled: true
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                    contentItem: Row {
                                        spacing: 4
                                        UiIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: "settings"
                                            size: 12
                                            color: toggleParamFormBtn.lit ? Theme.accent : Theme.textMuted
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: actions.row.paramsExpanded ? "收起参数" : "调参试跑 · " + actions.row.list(actions.msg.capsuleSchema).length + " 项"
                                            font.family: Theme.fontSans
                                            font.pixelSize: 11
                                            font.bold: actions.row.paramsExpanded
                                            color: toggleParamFormBtn.lit ? Theme.accentText : Theme.textSecondary
                                        }
                                        UiIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: actions.row.paramsExpanded ? "chevronUp" : "chevronDown"
                                            size: 11
                                            color: toggleParamFormBtn.lit ? Theme.accent : Theme.textMuted
                                        }
                                    }
                                    background: Rectangle {
                                        radius: Theme.radiusSmall
                                        color: actions.row.paramsExpanded ? Theme.accentSoft : (toggleParamFormBtn.hovered ? Theme.bgSubtle : Theme.bgSoft)
                                    }
                                    onClicked: actions.row.paramsExpanded = !actions.row.paramsExpanded
                                }
                                Text {
                                    visible: actions.row.flag(actions.msg.promptParamsOnClick)
                                    text: "存胶囊后点击弹窗输入"
                                    font.family: Theme.fontSans
                                    font.pixelSize: 10
                                    color: Theme.textMuted
                                }
                                Item { Layout.fillWidth: true }
                            }

                            Rectangle {
                                visible: actions.row.paramsExpanded
                                Layout.fillWidth: true
                                implicitHeight: panelCol.implicitHeight + 18
                                radius: Theme.radiusCard
                                color: Theme.bgSoft
                                ColumnLayout {
                                    id: panelCol
                                    x: 9
                                    y: 9
                                    width: parent.width - 18
                                    spacing: 8
                                    Loader {
                                        id: formLoader
                                        Layout.fillWidth: true
                                        active: actions.row.paramsExpanded
                                        sourceComponent: CapsuleParamForm {
                                            objectName: "inlineParamForm"
                                            schema: actions.row.list(actions.msg.capsuleSchema)
                                            initialValues: actions.msg.runParams && typeof actions.msg.runParams === "object" ? actions.msg.runParams : ({})
                                        }
                                    }
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 6
                                        AbstractButton {
                                            id: undoRerunParamBtn
                                            objectName: "undoRerunParamBtn"
                                            enabled: !actions.busy
                                            implicitHeight: 28
                                            padding: 10
                                            topPadding: 0
                                            bottomPadding: 0
                                            hoverEnabled: true
                                            HoverHandler { cursorShape: undoRerunParamBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                                            ToolTip.visible: hovered
                                            ToolTip.delay: 350
                                            ToolTip.text: "先撤销上一步画布修改，再按当前参数重新运行"
                                            contentItem: Text {
                                                text: "撤回并重跑"
                                                font.family: Theme.fontSans
                                                font.pixelSize: 11
                                                color: undoRerunParamBtn.hovered ? Theme.textPrimary : Theme.textSecondary
                                                verticalAlignment: Text.AlignVCenter
                                            }
                                            background: Rectangle {
                                                radius: Theme.radiusSmall
                                                color: undoRerunParamBtn.hovered ? Theme.bgHover : Theme.bgSurface
                                            }
                                            onClicked: {
                                                const values = formLoader.item ? formLoader.item.values : ({})
                                                actions.row.later(function (t, i) { t.rerunMessageCodeWithParams(i, values, true) })
                                            }
                                        }
                                        AbstractButton {
                                            id: rerunParamBtn
                                            objectName: "rerunParamBtn"
                                            enabled: !actions.busy
                                            Layout.fillWidth: true
                                            implicitHeight: 28
                                            padding: 10
                                            topPadding: 0
                                            bottomPadding: 0
                                            hoverEnabled: true
                                            HoverHandler { cursorShape: rerunParamBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                                            contentItem: Text {
                                                text: "按当前参数试跑"
                                                font.family: Theme.fontSans
                                                font.pixelSize: 11
                                                font.bold: true
                                                color: Theme.textOnAccent
                                                horizontalAlignment: Text.AlignHCenter
                                                verticalAlignment: Text.AlignVCenter
                                            }
                                            background: Rectangle {
                                                radius: Theme.radiusSmall
                                                color: rerunParamBtn.hovered ? Theme.accentHover : Theme.accent
                                            }
                                            onClicked: {
                                                const values = formLoader.item ? formLoader.item.values : ({})
                                                actions.row.later(function (t, i) { t.rerunMessageCodeWithParams(i, values, false) })
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // ---- capsule update bar ---------------------------------------------------------
                // Made only while shown: most cards never show it.
                Loader {
                    active: actions.showUpdateBar
                    visible: actions.showUpdateBar
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    sourceComponent: Component {
                        RowLayout {
                            spacing: 6
                            AbstractButton {
                                id: rerunCandidateBtn
                                objectName: "rerunCandidateBtn"
                                enabled: !actions.busy
                                implicitHeight: 28
                                padding: 10
                                topPadding: 0
                                bottomPadding: 0
                                hoverEnabled: true
                                HoverHandler { cursorShape: rerunCandidateBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                                contentItem: Text {
                                    text: "再次试跑"
                                    font.family: Theme.fontSans
                                    font.pixelSize: 11
                                    color: Theme.textSecondary
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    radius: Theme.radiusSmall
                                    color: rerunCandidateBtn.hovered ? Theme.bgHover : Theme.bgSubtle
                                }
                                onClicked: actions.row.later(function (t, i) { t.rerunMessageCode(i) })
                            }
                            AbstractButton {
                                id: applyUpdateBtn
                                objectName: "applyUpdateBtn"
                                Layout.fillWidth: true
                                implicitHeight: 28
                                padding: 10
                                topPadding: 0
                                bottomPadding: 0
                                hoverEnabled: true
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                                ToolTip.visible: hovered
                                ToolTip.delay: 350
                                ToolTip.text: "试跑效果满意后点击覆盖更新胶囊，旧版会自动保留快照可随时回滚"
                                contentItem: Item {
                                    implicitHeight: applyRow.implicitHeight
                                    implicitWidth: applyRow.implicitWidth
                                    Row {
                                        id: applyRow
                                        anchors.centerIn: parent
                                        spacing: 4
                                        UiIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: "check"
                                            size: 12
                                            strokeWidth: 2.2
                                            color: Theme.textOnAccent
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: "应用更新到胶囊"
                                            font.family: Theme.fontSans
                                            font.pixelSize: 11
                                            font.bold: true
                                            color: Theme.textOnAccent
                                        }
                                    }
                                }
                                background: Rectangle {
                                    radius: Theme.radiusSmall
                                    color: applyUpdateBtn.hovered ? Theme.accentHover : Theme.accent
                                }
                                onClicked: actions.row.later(function (t, i) { t.applyMessageToActiveCapsule(i) })
                            }
                        }
                    }
                }

                // ---- retry bar ------------------------------------------------------------------
                // Made only while shown: most cards never show it.
                Loader {
                    active: actions.showRetryBar
                    visible: actions.showRetryBar
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    sourceComponent: Component {
                        RowLayout {
                            spacing: 6
                            AbstractButton {
                                id: retryErrorBtn
                                objectName: "retryErrorBtn"
                                enabled: !actions.busy
                                implicitHeight: 28
                                padding: 11
                                topPadding: 0
                                bottomPadding: 0
                                hoverEnabled: true
                                HoverHandler { cursorShape: retryErrorBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                                contentItem: Text {
                                    text: actions.row.hasRetryImage ? "重试（含参考图）" : "重新发送"
                                    font.family: Theme.fontSans
                                    font.pixelSize: 11
                                    font.bold: true
                                    color: retryErrorBtn.enabled ? Theme.dangerText : Theme.textDisabled
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    radius: Theme.radiusSmall
                                    color: retryErrorBtn.hovered ? "#FEE2E2" : Theme.bgSurface
                                }
                                onClicked: actions.row.later(function (t, i) { t.retryErrorMessage(i, false) })
                            }
                            AbstractButton {
                                id: retryTextOnlyBtn
                                objectName: "retryTextOnlyBtn"
                                visible: actions.row.hasRetryImage
                                enabled: !actions.busy
                                implicitHeight: 28
                                padding: 10
                                topPadding: 0
                                bottomPadding: 0
                                hoverEnabled: true
                                HoverHandler { cursorShape: retryTextOnlyBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                                ToolTip.visible: hovered
                                ToolTip.delay: 350
                                ToolTip.text: "不发送参考图，仅按文字需求重发"
                                contentItem: Text {
                                    text: "仅文字重试"
                                    font.family: Theme.fontSans
                                    font.pixelSize: 11
                                    color: retryTextOnlyBtn.hovered ? Theme.textPrimary : Theme.textSecondary
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    radius: Theme.radiusSmall
                                    color: retryTextOnlyBtn.hovered ? Theme.bgHover : Theme.bgSurface
                                }
                                onClicked: actions.row.later(function (t, i) { t.retryErrorMessage(i, true) })
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                }
            }
        }
    }

    // ---- footer ------------------------------------------------------------------------------
    // The meta line takes what the buttons at the end leave.
    Item {
        id: footer
        objectName: "cardFooter"
        visible: actions.showFooter
        width: parent.width
        height: Math.max(actions.row.displayMeta.length > 0 ? metaLine.height : 0, footerEnd.height)

        Text {
            id: metaLine
            objectName: "metaLine"
            visible: actions.row.displayMeta.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: footer.width - (footerEnd.width > 0 ? footerEnd.width + 8 : 0)
            text: actions.row.displayMeta
            font.family: Theme.fontSans
            font.pixelSize: 10
            color: Theme.textMuted
            elide: Text.ElideRight
            maximumLineCount: 1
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
                implicitWidth: copyLoader.item ? copyLoader.implicitWidth : copyLabelMetrics.advanceWidth + 23
                implicitHeight: 20
                // The button's label at rest, with its icon (11), spacing (3) and padding (4 + 5).
                TextMetrics {
                    id: copyLabelMetrics
                    font.family: Theme.fontSans
                    font.pixelSize: 10
                    text: "复制"
                }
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
