// Where the designer writes a prompt: an optional pasted reference image, the text area and the
// action row (paste, running-turn indicator, account chip, send or stop). Enter sends,
// Shift+Enter breaks the line, Up and Down walk the prompt recall kept on the chat tab.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: composer

    // The chat tab root: it holds the recall state that the thread strip and dialogs reset.
    required property var chatTab
    property alias promptEdit: promptEdit

    readonly property bool busy: AppContext.tesk ? AppContext.tesk.busy : false
    readonly property bool loopActive: AppContext.tesk ? AppContext.tesk.loopActive : false
    readonly property bool loggedIn: AppContext.tesk ? AppContext.tesk.loggedIn : false
    readonly property string pastedImage: AppContext.tesk ? AppContext.tesk.pastedImageDataUrl : ""

    function replaceText(text) {
        chatTab.promptProgrammaticSet = true
        promptEdit.text = text
        chatTab.promptProgrammaticSet = false
        promptEdit.cursorPosition = promptEdit.length
    }
    function sendNow() {
        const text = promptEdit.text.trim()
        if (text.length === 0) return
        chatTab.recordSentPrompt(text)
        AppContext.tesk.sendPrompt(text)
        replaceText("")
    }
    function recallUp() {
        const trimmedEmpty = promptEdit.text.trim().length === 0
        const onFirstLine = promptEdit.text.substring(0, promptEdit.cursorPosition).indexOf("\n") < 0
        if (!(trimmedEmpty || (chatTab.promptHistoryIdx >= 0 && onFirstLine))) return false
        const list = chatTab.getPromptHistoryList()
        if (list.length === 0) return false
        if (chatTab.promptHistoryIdx < 0) chatTab.promptHistoryIdx = list.length - 1
        else if (chatTab.promptHistoryIdx > 0) chatTab.promptHistoryIdx = chatTab.promptHistoryIdx - 1
        replaceText(list[Math.min(chatTab.promptHistoryIdx, list.length - 1)])
        return true
    }
    function recallDown() {
        if (chatTab.promptHistoryIdx < 0) return false
        if (promptEdit.text.substring(promptEdit.cursorPosition).indexOf("\n") >= 0) return false
        const list = chatTab.getPromptHistoryList()
        if (chatTab.promptHistoryIdx < list.length - 1) {
            chatTab.promptHistoryIdx = chatTab.promptHistoryIdx + 1
            replaceText(list[chatTab.promptHistoryIdx])
        } else {
            chatTab.promptHistoryIdx = -1
            replaceText("")
        }
        return true
    }
    function accountTip() {
        if (!loggedIn)
            return "点击扫码登录岚舟账号，新机器首登立赠 ¥2.00 算力金"
        const level = AppContext.tesk.rechargeLevel > 0 ? " · " + AppContext.tesk.rechargeLevelLabel + " " + AppContext.tesk.rechargeLevelTitle : ""
        return "已登录 " + AppContext.tesk.accountName + level + " · 算力余额 " + AppContext.tesk.balanceText + "（点击管理账号）"
    }

    implicitHeight: col.implicitHeight + 16
    radius: 14
    color: promptEdit.activeFocus ? Theme.bgSurface : Theme.bgSubtle
    border.width: promptEdit.activeFocus ? 1.5 : 0
    border.color: Theme.accent

    ColumnLayout {
        id: col
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6

        // ---- pasted reference image -----------------------------------------------------------
        Rectangle {
            objectName: "pastedImageStrip"
            visible: composer.pastedImage.length > 0
            Layout.fillWidth: true
            implicitHeight: 46
            radius: Theme.radiusControl
            color: Theme.bgSurface
            RowLayout {
                anchors.fill: parent
                anchors.margins: 5
                spacing: 8
                Image {
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 36
                    source: composer.pastedImage
                    fillMode: Image.PreserveAspectCrop
                    clip: true
                    asynchronous: true
                }
                Label {
                    text: "参考图"
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    color: Theme.textSecondary
                    Layout.fillWidth: true
                }
                AbstractButton {
                    id: removeImageBtn
                    objectName: "removeImageBtn"
                    implicitWidth: 24
                    implicitHeight: 24
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.delay: 350
                    ToolTip.text: "移除参考图"
                    contentItem: Item {
                        UiIcon {
                            anchors.centerIn: parent
                            name: "close"
                            size: 12
                            color: removeImageBtn.hovered ? Theme.danger : Theme.textMuted
                        }
                    }
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: removeImageBtn.hovered ? Theme.dangerBg : "transparent"
                    }
                    onClicked: AppContext.tesk.clearPastedImage()
                }
            }
        }

        // ---- the text area --------------------------------------------------------------------
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            TextArea {
                id: promptEdit
                objectName: "promptEdit"
                // The hint names the capsule, whose name comes from a file or the cloud: it is
                // drawn as plain text by promptHint below, since the style's placeholder would
                // take markup in the name for rich text. The area describes itself with it, as
                // it would with its placeholder.
                readonly property string hintText: composer.chatTab.inCapsuleThread
                                 ? "告诉 AI 如何优化「" + ((AppContext.tesk && AppContext.tesk.activeThreadCapsule.displayName) ? AppContext.tesk.activeThreadCapsule.displayName : "当前胶囊") + "」…"
                                 : "输入处理需求，支持粘贴参考图"
                Accessible.description: hintText
                color: Theme.textPrimary
                font.family: Theme.fontSans
                font.pixelSize: 13
                selectionColor: "#DBEAFE"
                selectedTextColor: Theme.textPrimary
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                topPadding: 2
                bottomPadding: 2
                leftPadding: 4
                rightPadding: 4
                background: null
                selectByMouse: true

                Text {
                    objectName: "promptHint"
                    x: promptEdit.leftPadding
                    y: promptEdit.topPadding
                    width: promptEdit.width - promptEdit.leftPadding - promptEdit.rightPadding
                    height: promptEdit.height - promptEdit.topPadding - promptEdit.bottomPadding
                    visible: promptEdit.length === 0 && promptEdit.preeditText.length === 0
                    text: promptEdit.hintText
                    textFormat: Text.PlainText
                    font: promptEdit.font
                    color: Theme.textMuted
                    verticalAlignment: promptEdit.verticalAlignment
                    elide: Text.ElideRight
                    renderType: promptEdit.renderType
                }

                onTextChanged: if (!composer.chatTab.promptProgrammaticSet) composer.chatTab.promptHistoryIdx = -1

                Keys.onPressed: function (event) {
                    const mods = event.modifiers
                    const ctrl = (mods & Qt.ControlModifier) !== 0
                    const alt = (mods & Qt.AltModifier) !== 0
                    const shift = (mods & Qt.ShiftModifier) !== 0
                    const plain = (mods & (Qt.ControlModifier | Qt.AltModifier | Qt.ShiftModifier | Qt.MetaModifier)) === 0
                    // While pinyin is being composed, Enter and the arrows choose the candidate:
                    // sending then would send the prompt without the words being typed.
                    if (promptEdit.preeditText.length > 0) {
                        event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                        return
                    }
                    if (ctrl && !alt && event.key === Qt.Key_V) {
                        if (shift) {
                            promptEdit.paste()
                            event.accepted = true
                        } else {
                            event.accepted = AppContext.tesk.pasteClipboardImage(true)
                        }
                        return
                    }
                    if (event.key === Qt.Key_Up && plain) {
                        event.accepted = composer.recallUp()
                        return
                    }
                    if (event.key === Qt.Key_Down && plain) {
                        event.accepted = composer.recallDown()
                        return
                    }
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !shift) {
                        event.accepted = true
                        if (promptEdit.text.trim().length > 0 && !AppContext.tesk.busy) composer.sendNow()
                        return
                    }
                    event.accepted = false
                }
            }
        }

        // ---- the action row -----------------------------------------------------------------
        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            AbstractButton {
                id: pasteImgBtn
                objectName: "pasteImgBtn"
                implicitWidth: 28
                implicitHeight: 28
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                ToolTip.visible: hovered
                ToolTip.delay: 350
                ToolTip.text: "粘贴剪贴板图片 (Ctrl+V)"
                contentItem: Item {
                    UiIcon {
                        anchors.centerIn: parent
                        name: "image"
                        size: 15
                        color: pasteImgBtn.hovered ? Theme.textPrimary : Theme.textMuted
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusControl
                    color: pasteImgBtn.hovered ? Theme.bgHover : "transparent"
                }
                onClicked: AppContext.tesk.pasteClipboardImage()
            }

            RowLayout {
                objectName: "busyIndicator"
                visible: composer.busy
                Layout.fillWidth: true
                spacing: 6
                Rectangle {
                    implicitWidth: 6
                    implicitHeight: 6
                    radius: 3
                    color: Theme.accent
                    SequentialAnimation on opacity {
                        running: composer.busy && composer.Window.window !== null && composer.Window.window.visible
                        loops: Animation.Infinite
                        NumberAnimation { to: 0.25; duration: 480; easing.type: Easing.InOutQuad }
                        NumberAnimation { to: 1.0; duration: 480; easing.type: Easing.InOutQuad }
                    }
                }
                Label {
                    objectName: "busyHintLabel"
                    textFormat: Text.PlainText
                    text: AppContext.tesk && AppContext.tesk.busyHint.length > 0 ? AppContext.tesk.busyHint : "处理中..."
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    color: Theme.textSecondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }

            AbstractButton {
                id: modelPillBtn
                objectName: "modelPillBtn"
                visible: !composer.busy
                implicitHeight: 24
                leftPadding: 7
                rightPadding: 8
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                // It names the WeChat account, as the cloud gives it.
                PlainToolTip {
                    objectName: "accountTip"
                    visible: modelPillBtn.hovered
                    delay: 350
                    text: composer.accountTip()
                }
                contentItem: Row {
                    spacing: 4
                    UiIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "sparkles"
                        size: 11
                        strokeWidth: 1.6
                        color: composer.loggedIn ? Theme.textMuted : Theme.warning
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: composer.loggedIn ? AppContext.tesk.balanceText : "登录 · 领 ¥2"
                        font.family: Theme.fontMono
                        font.pixelSize: 11
                        font.bold: !composer.loggedIn
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, 164)
                        color: composer.loggedIn ? (modelPillBtn.hovered ? Theme.textPrimary : Theme.textSecondary) : Theme.warningText
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusPill
                    color: composer.loggedIn ? (modelPillBtn.hovered ? Theme.bgHover : "transparent")
                                             : (modelPillBtn.hovered ? "#FEF3C7" : Theme.warningBg)
                }
                onClicked: {
                    if (composer.loggedIn) {
                        composer.chatTab.window.currentTab = 3
                    } else {
                        composer.chatTab.window.dialogOf("wechatLoginPopup").open()
                        AppContext.tesk.startWechatLogin()
                    }
                }
            }
            Item {
                visible: !composer.busy
                Layout.fillWidth: true
            }

            AbstractButton {
                id: stopLoopBtn
                objectName: "stopLoopBtn"
                visible: composer.loopActive
                implicitHeight: 28
                leftPadding: 10
                rightPadding: 11
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                ToolTip.visible: hovered
                ToolTip.delay: 300
                ToolTip.text: "中止当前执行"
                contentItem: Row {
                    spacing: 4
                    UiIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "close"
                        size: 12
                        color: Theme.danger
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "停止"
                        font.family: Theme.fontSans
                        font.pixelSize: 12
                        font.bold: true
                        color: Theme.dangerText
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusPill
                    color: stopLoopBtn.hovered ? "#FEE2E2" : Theme.dangerBg
                }
                onClicked: AppContext.tesk.stopAgentLoop()
            }

            AbstractButton {
                id: sendBtn
                objectName: "sendBtn"
                visible: !composer.loopActive
                enabled: !composer.busy && promptEdit.text.trim().length > 0
                implicitHeight: 28
                leftPadding: 12
                rightPadding: 12
                hoverEnabled: true
                HoverHandler { cursorShape: sendBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                contentItem: Row {
                    spacing: 4
                    UiIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "send"
                        size: 13
                        color: sendBtn.enabled ? Theme.textOnAccent : Theme.textDisabled
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "发送"
                        font.family: Theme.fontSans
                        font.pixelSize: 12
                        font.bold: true
                        color: sendBtn.enabled ? Theme.textOnAccent : Theme.textDisabled
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusPill
                    color: !sendBtn.enabled ? Theme.bgHover
                         : sendBtn.pressed ? Theme.accentPressed
                         : sendBtn.hovered ? Theme.accentHover : Theme.accent
                }
                onClicked: composer.sendNow()
            }
        }
    }
}
