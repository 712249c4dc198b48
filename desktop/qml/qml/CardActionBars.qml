// The bars above a card's footer: the parameter form, the capsule update bar, the retry bar.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: bars

    required property var row

    readonly property bool busy: AppContext.tesk ? AppContext.tesk.busy : false
    // What each bar shows, from the feed's row alone (never from the items' own visibility, which
    // also follows the tab being hidden); the card makes this part only when one of them shows.
    readonly property bool showParams: bars.row.fields.hasCapsuleParams
    readonly property bool showUpdateBar: bars.row.fields.canApplyUpdate
    readonly property bool showRetryBar: bars.row.fields.isRetryableError

    spacing: 8

    // ---- parameter block ------------------------------------------------------------
    // Made only while shown: most cards never show it.
    Loader {
        active: bars.showParams
        visible: bars.showParams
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
                        readonly property bool lit: bars.row.paramsExpanded || hovered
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
                                text: bars.row.paramsExpanded ? "收起参数" : "调参试跑 · " + bars.row.fields.capsuleSchema.length + " 项"
                                font.family: Theme.fontSans
                                font.pixelSize: 11
                                font.bold: bars.row.paramsExpanded
                                color: toggleParamFormBtn.lit ? Theme.accentText : Theme.textSecondary
                            }
                            UiIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: bars.row.paramsExpanded ? "chevronUp" : "chevronDown"
                                size: 11
                                color: toggleParamFormBtn.lit ? Theme.accent : Theme.textMuted
                            }
                        }
                        background: Rectangle {
                            radius: Theme.radiusSmall
                            color: bars.row.paramsExpanded ? Theme.accentSoft : (toggleParamFormBtn.hovered ? Theme.bgSubtle : Theme.bgSoft)
                        }
                        onClicked: bars.row.paramsExpanded = !bars.row.paramsExpanded
                    }
                    Text {
                        visible: bars.row.fields.promptParamsOnClick
                        text: "存胶囊后点击弹窗输入"
                        font.family: Theme.fontSans
                        font.pixelSize: 10
                        color: Theme.textMuted
                    }
                    Item { Layout.fillWidth: true }
                }

                Rectangle {
                    visible: bars.row.paramsExpanded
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
                            active: bars.row.paramsExpanded
                            sourceComponent: CapsuleParamForm {
                                objectName: "inlineParamForm"
                                schema: bars.row.fields.capsuleSchema
                                initialValues: bars.row.fields.runParams
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            AbstractButton {
                                id: undoRerunParamBtn
                                objectName: "undoRerunParamBtn"
                                enabled: !bars.busy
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
                                    bars.row.later(function (t, i) { t.rerunMessageCodeWithParams(i, values, true) })
                                }
                            }
                            AbstractButton {
                                id: rerunParamBtn
                                objectName: "rerunParamBtn"
                                enabled: !bars.busy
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
                                    bars.row.later(function (t, i) { t.rerunMessageCodeWithParams(i, values, false) })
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
        active: bars.showUpdateBar
        visible: bars.showUpdateBar
        Layout.fillWidth: true
        Layout.topMargin: 2
        sourceComponent: Component {
            RowLayout {
                spacing: 6
                AbstractButton {
                    id: rerunCandidateBtn
                    objectName: "rerunCandidateBtn"
                    enabled: !bars.busy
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
                    onClicked: bars.row.later(function (t, i) { t.rerunMessageCode(i) })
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
                    onClicked: bars.row.later(function (t, i) { t.applyMessageToActiveCapsule(i) })
                }
            }
        }
    }

    // ---- retry bar ------------------------------------------------------------------
    // Made only while shown: most cards never show it.
    Loader {
        active: bars.showRetryBar
        visible: bars.showRetryBar
        Layout.fillWidth: true
        Layout.topMargin: 2
        sourceComponent: Component {
            RowLayout {
                spacing: 6
                AbstractButton {
                    id: retryErrorBtn
                    objectName: "retryErrorBtn"
                    enabled: !bars.busy
                    implicitHeight: 28
                    padding: 11
                    topPadding: 0
                    bottomPadding: 0
                    hoverEnabled: true
                    HoverHandler { cursorShape: retryErrorBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                    contentItem: Text {
                        text: bars.row.fields.hasRetryImage ? "重试（含参考图）" : "重新发送"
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
                    onClicked: bars.row.later(function (t, i) { t.retryErrorMessage(i, false) })
                }
                AbstractButton {
                    id: retryTextOnlyBtn
                    objectName: "retryTextOnlyBtn"
                    visible: bars.row.fields.hasRetryImage
                    enabled: !bars.busy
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
                    onClicked: bars.row.later(function (t, i) { t.retryErrorMessage(i, true) })
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}

