// The interactive part of an ask card: hint, one row per option (hovering a canvas option
// highlights its object in Illustrator), ticks on a multiple-choice card, a free-text answer,
// confirm and cancel. What each option shows comes from the feed's row (its askOptions); ticks
// and typed text belong to the row and are never stored; the answer goes to the controller by
// the message's index in the whole thread.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: askBlock

    required property var row

    readonly property bool resolved: askBlock.row.fields.isResolvedAsk
    readonly property bool cancelled: askBlock.row.fields.cancelled
    readonly property bool busy: AppContext.tesk ? AppContext.tesk.busy : false
    readonly property string customText: customAskInput.text

    function toggleTick(i) {
        const next = askBlock.row.multiSelectedIndices.slice()
        const at = next.indexOf(i)
        if (at >= 0) next.splice(at, 1)
        else next.push(i)
        askBlock.row.multiSelectedIndices = next
    }
    function submit(indices, text) {
        const picked = indices.slice()
        askBlock.row.later(function (t, i) { t.submitAiAskSelection(i, picked, text) })
    }

    objectName: "askBlock"
    spacing: 6

    Label {
        objectName: "askHint"
        visible: !askBlock.cancelled && (askBlock.row.fields.isCanvasAsk || (!askBlock.resolved && askBlock.row.fields.isMultiSelectAsk))
        Layout.fillWidth: true
        text: askBlock.row.fields.isCanvasAsk ? (askBlock.resolved ? "悬停选项仍可在画布查看对应位置"
                                                   : (askBlock.row.fields.isMultiSelectAsk ? "悬停可在画布高亮对应对象 · 可多选" : "悬停可在画布高亮对应对象"))
                              : "可多选，勾选后点击确认"
        font.family: Theme.fontSans
        font.pixelSize: 11
        color: Theme.textMuted
        elide: Text.ElideRight
    }

    Repeater {
        model: askBlock.row.fields.askOptions
        delegate: Rectangle {
            id: optCard
            objectName: "optCard"
            required property var modelData
            required property int index

            readonly property bool isChosen: modelData.chosen
            readonly property bool isPendingChecked: !askBlock.resolved && askBlock.row.fields.isMultiSelectAsk && askBlock.row.multiSelectedIndices.indexOf(index) >= 0
            readonly property bool isLockedOther: askBlock.resolved && !isChosen
            readonly property string optColor: modelData.color
            readonly property bool hasTarget: modelData.hasTarget
            readonly property bool hovered: optHover.hovered
            readonly property bool liveHover: hovered && !askBlock.resolved

            Layout.fillWidth: true
            implicitHeight: optRow.implicitHeight + 16
            radius: Theme.radiusCard
            opacity: isLockedOther ? 0.52 : 1
            color: isChosen ? Theme.successBg : ((isPendingChecked || hovered) ? Theme.accentSoft : Theme.bgSoft)
            border.width: liveHover || isPendingChecked ? 1 : 0
            border.color: liveHover ? (hasTarget ? optColor : Theme.accentSoftBorder) : Theme.accent

            HoverHandler {
                id: optHover
                cursorShape: !askBlock.resolved && !askBlock.busy ? Qt.PointingHandCursor : Qt.ArrowCursor
                onHoveredChanged: {
                    if (!optCard.hasTarget) return
                    if (hovered) AppContext.tesk.previewCanvasTarget(optCard.modelData.target, optCard.modelData.label, optCard.optColor)
                    else AppContext.tesk.clearCanvasPreview()
                }
            }
            TapHandler {
                onTapped: {
                    if (askBlock.resolved || askBlock.busy) return
                    if (askBlock.row.fields.isMultiSelectAsk) askBlock.toggleTick(optCard.index)
                    else {
                        const k = optCard.index
                        askBlock.row.later(function (t, i) { t.selectAiOption(i, k) })
                    }
                }
            }

            RowLayout {
                id: optRow
                x: 10
                y: 8
                width: parent.width - 20
                spacing: 10

                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    implicitWidth: 22
                    implicitHeight: 22
                    radius: 6
                    color: optCard.isChosen ? Theme.success
                         : optCard.isPendingChecked ? Theme.accent
                         : optCard.liveHover ? (optCard.hasTarget ? optCard.optColor : Theme.accent)
                         : (optCard.hasTarget ? optCard.optColor : Theme.bgHover)
                    UiIcon {
                        anchors.centerIn: parent
                        visible: optCard.isChosen || optCard.isPendingChecked
                        name: "check"
                        size: 12
                        color: "#FFFFFF"
                        strokeWidth: 2.2
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: !(optCard.isChosen || optCard.isPendingChecked)
                        textFormat: Text.PlainText
                        text: optCard.modelData.badge
                        font.family: Theme.fontMono
                        font.pixelSize: 11
                        font.bold: true
                        color: optCard.hasTarget || optCard.liveHover ? "#FFFFFF" : Theme.textSecondary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: optCard.modelData.label
                        font.family: Theme.fontSans
                        font.pixelSize: 12
                        font.bold: true
                        color: Theme.textPrimary
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        textFormat: Text.PlainText
                        text: optCard.modelData.description
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        lineHeight: 1.35
                        color: Theme.textSecondary
                        wrapMode: Text.Wrap
                    }
                }
                Label {
                    objectName: "optStateTag"
                    readonly property string tag: optCard.hovered && optCard.hasTarget ? "画布定位中"
                                                : optCard.isChosen ? "已选"
                                                : optCard.isPendingChecked ? "已勾选" : ""
                    visible: tag.length > 0
                    textFormat: Text.PlainText
                    text: tag
                    font.family: Theme.fontSans
                    font.pixelSize: 10
                    font.bold: true
                    color: optCard.isChosen ? Theme.successText : Theme.accentText
                }
            }
        }
    }

    RowLayout {
        visible: !askBlock.resolved && askBlock.row.fields.allowCustomAsk
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 6
        TextField {
            id: customAskInput
            objectName: "customAskInput"
            Layout.fillWidth: true
            enabled: !askBlock.busy
            implicitHeight: 32
            topPadding: 5
            bottomPadding: 5
            leftPadding: 10
            rightPadding: 10
            // The hint is the model's own words: drawn as plain text by customAskHint below,
            // since the style's placeholder would take markup in them for rich text.
            Accessible.description: askBlock.row.fields.askPlaceholder
            color: Theme.textPrimary
            selectionColor: "#DBEAFE"
            selectByMouse: true
            font.family: Theme.fontSans
            font.pixelSize: 12
            background: Rectangle {
                radius: Theme.radiusControl
                color: customAskInput.activeFocus ? Theme.bgSurface : Theme.bgSubtle
                border.width: customAskInput.activeFocus ? 1.5 : 0
                border.color: Theme.accent
            }
            onAccepted: if (!askBlock.busy) askBlock.submit(askBlock.row.multiSelectedIndices, text)

            Text {
                objectName: "customAskHint"
                x: customAskInput.leftPadding
                y: customAskInput.topPadding
                width: customAskInput.width - customAskInput.leftPadding - customAskInput.rightPadding
                height: customAskInput.height - customAskInput.topPadding - customAskInput.bottomPadding
                visible: customAskInput.length === 0 && customAskInput.preeditText.length === 0
                text: askBlock.row.fields.askPlaceholder
                textFormat: Text.PlainText
                font: customAskInput.font
                color: Theme.textMuted
                verticalAlignment: customAskInput.verticalAlignment
                elide: Text.ElideRight
                renderType: customAskInput.renderType
            }
        }
        AbstractButton {
            id: customSendBtn
            objectName: "customSendBtn"
            visible: !askBlock.row.fields.isMultiSelectAsk
            enabled: !askBlock.busy && askBlock.customText.trim().length > 0
            implicitHeight: 32
            leftPadding: 12
            rightPadding: 12
            hoverEnabled: true
            HoverHandler { cursorShape: customSendBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
            contentItem: Label {
                text: "发送"
                font.family: Theme.fontSans
                font.pixelSize: 12
                font.bold: true
                color: customSendBtn.enabled ? Theme.textOnAccent : Theme.textDisabled
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Theme.radiusControl
                color: !customSendBtn.enabled ? Theme.bgSubtle : (customSendBtn.hovered ? Theme.accentHover : Theme.accent)
            }
            onClicked: askBlock.submit([], customAskInput.text)
        }
    }

    RowLayout {
        visible: !askBlock.resolved
        Layout.fillWidth: true
        spacing: 6
        AbstractButton {
            id: multiConfirmBtn
            objectName: "multiConfirmBtn"
            visible: askBlock.row.fields.isMultiSelectAsk
            Layout.fillWidth: true
            enabled: !askBlock.busy && (askBlock.row.multiSelectedIndices.length > 0
                                        || (askBlock.row.fields.allowCustomAsk && askBlock.customText.trim().length > 0))
            implicitHeight: 30
            padding: 10
            hoverEnabled: true
            HoverHandler { cursorShape: multiConfirmBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
            contentItem: Label {
                textFormat: Text.PlainText
                text: askBlock.row.fields.askConfirmLabel
                      + (askBlock.row.multiSelectedIndices.length > 0 ? " (" + askBlock.row.multiSelectedIndices.length + ")" : "")
                font.family: Theme.fontSans
                font.pixelSize: 12
                font.bold: true
                color: multiConfirmBtn.enabled ? Theme.textOnAccent : Theme.textDisabled
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Theme.radiusControl
                color: !multiConfirmBtn.enabled ? Theme.bgSubtle : (multiConfirmBtn.hovered ? Theme.accentHover : Theme.accent)
            }
            onClicked: askBlock.submit(askBlock.row.multiSelectedIndices, askBlock.row.fields.allowCustomAsk ? customAskInput.text : "")
        }
        Item {
            visible: !askBlock.row.fields.isMultiSelectAsk
            Layout.fillWidth: true
        }
        AbstractButton {
            id: cancelAskBtn
            objectName: "cancelAskBtn"
            enabled: !askBlock.busy
            implicitHeight: 24
            padding: 8
            topPadding: 0
            bottomPadding: 0
            hoverEnabled: true
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            contentItem: Label {
                text: "取消"
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: cancelAskBtn.hovered ? Theme.textPrimary : Theme.textMuted
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: cancelAskBtn.hovered ? Theme.bgSubtle : "transparent"
            }
            onClicked: askBlock.row.later(function (t, i) { t.cancelAiAsk(i) })
        }
    }
}
