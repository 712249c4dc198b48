// Managing conversations: the free chats (switch, rename, delete, new) and the capsule
// development threads (switch, create a blank project), plus a shortcut to clear the shown
// conversation. Holds no thread data: every list and marker is the controller's.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ModalFrame {
    id: threadSwitcherPopup
    objectName: "threadSwitcherPopup"

    // The main window (which opens the clear-chat confirmation that "清空当前对话" hands over to)
    // and the chat tab root (recall state, derived lists, the composer).
    property var window: null
    required property var chatTab

    property int activeSection: 0
    property string renamingSessionId: ""
    property string renamingDraft: ""

    readonly property var freeChats: AppContext.tesk ? AppContext.tesk.freeChatSessions : []
    readonly property var capsuleThreads: AppContext.tesk ? AppContext.tesk.capsuleThreads : []

    // Calls that rebuild the lists this dialog shows run after the click that asked for them,
    // so the row handling the click is not destroyed under it.
    function later(call, id) {
        const t = AppContext.tesk
        Qt.callLater(function () { call(t, id) })
    }
    function str(v) { return v === undefined || v === null ? "" : String(v) }
    function newChat() {
        close()
        AppContext.tesk.createNewFreeChat()
        chatTab.promptHistory = []
        chatTab.promptHistoryIdx = -1
        if (chatTab.promptEdit) chatTab.promptEdit.forceActiveFocus()
    }
    function createCapsule() {
        const name = newCapsuleField.text.trim().length > 0 ? newCapsuleField.text.trim() : "自定义新插件"
        newCapsuleField.text = ""
        close()
        AppContext.tesk.createBlankCapsuleThread(name)
    }

    onAboutToShow: {
        activeSection = chatTab.inCapsuleThread ? 1 : 0
        renamingSessionId = ""
        renamingDraft = ""
    }

    width: parent ? Math.min(368, parent.width - 20) : 368
    height: parent ? Math.min(500, parent.height - 84) : 500
    padding: 14

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Label {
                text: "对话管理"
                font.family: Theme.fontSans
                font.pixelSize: 14
                font.bold: true
                color: Theme.textPrimary
                Layout.fillWidth: true
            }
            AbstractButton {
                id: newChatHeaderBtn
                objectName: "switcherNewChatBtn"
                implicitHeight: 26
                leftPadding: 9
                rightPadding: 10
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Row {
                    spacing: 4
                    UiIcon { anchors.verticalCenter: parent.verticalCenter; name: "plus"; size: 11; color: Theme.textOnAccent }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "新对话"
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        font.bold: true
                        color: Theme.textOnAccent
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: newChatHeaderBtn.hovered ? Theme.accentHover : Theme.accent
                }
                onClicked: threadSwitcherPopup.newChat()
            }
            AbstractButton {
                id: switcherCloseBtn
                implicitWidth: 26
                implicitHeight: 26
                hoverEnabled: true
                contentItem: Item {
                    UiIcon { anchors.centerIn: parent; name: "close"; size: 12; color: Theme.textMuted }
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: switcherCloseBtn.hovered ? Theme.bgSubtle : "transparent"
                }
                onClicked: threadSwitcherPopup.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 32
            radius: 8
            color: Theme.bgSubtle
            RowLayout {
                anchors.fill: parent
                anchors.margins: 3
                spacing: 3
                Repeater {
                    model: [
                        { idx: 0, icon: "chat", label: "自由对话", count: threadSwitcherPopup.freeChats.length },
                        { idx: 1, icon: "capsule", label: "胶囊开发", count: threadSwitcherPopup.capsuleThreads.length }
                    ]
                    delegate: AbstractButton {
                        id: sectionTab
                        objectName: "sectionTab" + modelData.idx
                        required property var modelData
                        readonly property bool selected: threadSwitcherPopup.activeSection === modelData.idx
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        hoverEnabled: true
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 4
                                UiIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: sectionTab.modelData.icon
                                    size: 11
                                    color: sectionTab.selected ? Theme.accent : Theme.textMuted
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: sectionTab.modelData.label + " (" + sectionTab.modelData.count + ")"
                                    font.family: Theme.fontSans
                                    font.pixelSize: 11
                                    font.bold: sectionTab.selected
                                    color: sectionTab.selected ? Theme.textPrimary : Theme.textSecondary
                                }
                            }
                        }
                        background: Rectangle {
                            radius: 6
                            color: sectionTab.selected ? Theme.bgSurface : (sectionTab.hovered ? "#E4E8F1" : "transparent")
                            border.width: sectionTab.selected ? 1 : 0
                            border.color: Theme.borderDefault
                        }
                        onClicked: {
                            threadSwitcherPopup.activeSection = modelData.idx
                            threadSwitcherPopup.renamingSessionId = ""
                        }
                    }
                }
            }
        }

        // ---- free chats ----------------------------------------------------------------------
        ColumnLayout {
            visible: threadSwitcherPopup.activeSection === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: "每个自由对话完全隔离上下文与脚本历史，切换任务不串台"
                font.family: Theme.fontSans
                font.pixelSize: 10
                color: Theme.textMuted
                wrapMode: Text.Wrap
            }
            ListView {
                objectName: "freeChatList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 5
                model: threadSwitcherPopup.freeChats
                delegate: Rectangle {
                    id: chatRow
                    objectName: "freeChatRow"
                    required property var modelData
                    readonly property string sid: threadSwitcherPopup.str(modelData.id)
                    readonly property bool isCurrent: !threadSwitcherPopup.chatTab.inCapsuleThread && sid === AppContext.tesk.activeFreeChatId
                    readonly property bool isRenaming: sid === threadSwitcherPopup.renamingSessionId
                    readonly property int count: Number(modelData.messageCount) || 0
                    width: ListView.view.width
                    height: isRenaming ? 44 : 48
                    radius: Theme.radiusSmall
                    color: isCurrent ? Theme.accentSoft : (rowHover.hovered ? Theme.bgHover : Theme.bgCanvas)
                    border.width: 1
                    border.color: isCurrent ? Theme.accentSoftBorder : Theme.borderDefault

                    HoverHandler { id: rowHover; cursorShape: chatRow.isRenaming ? Qt.ArrowCursor : Qt.PointingHandCursor }
                    TapHandler {
                        enabled: !chatRow.isRenaming
                        onTapped: {
                            threadSwitcherPopup.close()
                            threadSwitcherPopup.later(function (t, id) { t.openFreeChatSession(id) }, chatRow.sid)
                            threadSwitcherPopup.chatTab.promptHistoryIdx = -1
                        }
                    }

                    RowLayout {
                        visible: !chatRow.isRenaming
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 6
                        spacing: 7
                        UiIcon { name: "chat"; size: 13; color: chatRow.isCurrent ? Theme.accent : Theme.textMuted }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                Label {
                                    objectName: "freeChatTitle"
                                    textFormat: Text.PlainText
                                    text: threadSwitcherPopup.str(chatRow.modelData.title).length > 0 ? threadSwitcherPopup.str(chatRow.modelData.title) : "新对话"
                                    font.family: Theme.fontSans
                                    font.pixelSize: 12
                                    font.bold: chatRow.isCurrent
                                    color: chatRow.isCurrent ? Theme.accentText : Theme.textPrimary
                                    elide: Text.ElideRight
                                    Layout.maximumWidth: implicitWidth
                                    Layout.fillWidth: true
                                }
                                Rectangle {
                                    visible: chatRow.isCurrent
                                    implicitHeight: 16
                                    implicitWidth: currentLbl.implicitWidth + 10
                                    radius: Theme.radiusPill
                                    color: Theme.accent
                                    Label {
                                        id: currentLbl
                                        anchors.centerIn: parent
                                        text: "当前"
                                        font.family: Theme.fontSans
                                        font.pixelSize: 9
                                        font.bold: true
                                        color: Theme.textOnAccent
                                    }
                                }
                                Item { Layout.fillWidth: true }
                            }
                            Label {
                                objectName: "freeChatDetail"
                                Layout.fillWidth: true
                                text: chatRow.count > 0
                                      ? chatRow.count + " 条消息" + (threadSwitcherPopup.str(chatRow.modelData.preview).length > 0 ? " · " + chatRow.modelData.preview : "")
                                      : "空白对话"
                                font.family: Theme.fontSans
                                font.pixelSize: 10
                                color: Theme.textMuted
                                elide: Text.ElideRight
                            }
                        }
                        AbstractButton {
                            id: renameBtn
                            objectName: "renameChatBtn"
                            implicitWidth: 24
                            implicitHeight: 24
                            hoverEnabled: true
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            ToolTip.visible: hovered
                            ToolTip.delay: 350
                            ToolTip.text: "重命名对话"
                            contentItem: Item {
                                UiIcon { anchors.centerIn: parent; name: "edit"; size: 11; color: renameBtn.hovered ? Theme.accent : Theme.textMuted }
                            }
                            background: Rectangle { radius: 5; color: renameBtn.hovered ? Theme.bgSurface : "transparent" }
                            onClicked: {
                                threadSwitcherPopup.renamingDraft = threadSwitcherPopup.str(chatRow.modelData.title)
                                threadSwitcherPopup.renamingSessionId = chatRow.sid
                            }
                        }
                        AbstractButton {
                            id: deleteBtn
                            objectName: "deleteChatBtn"
                            implicitWidth: 24
                            implicitHeight: 24
                            hoverEnabled: true
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            ToolTip.visible: hovered
                            ToolTip.delay: 350
                            ToolTip.text: threadSwitcherPopup.freeChats.length <= 1 ? "重置并清空该对话" : "删除该对话"
                            contentItem: Item {
                                UiIcon { anchors.centerIn: parent; name: "trash"; size: 11; color: deleteBtn.hovered ? Theme.danger : Theme.textMuted }
                            }
                            background: Rectangle { radius: 5; color: deleteBtn.hovered ? Theme.dangerBg : "transparent" }
                            onClicked: {
                                threadSwitcherPopup.later(function (t, id) { t.deleteFreeChatSession(id) }, chatRow.sid)
                                threadSwitcherPopup.chatTab.promptHistoryIdx = -1
                            }
                        }
                    }

                    RowLayout {
                        visible: chatRow.isRenaming
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 6
                        spacing: 5
                        onVisibleChanged: if (visible) {
                            renameField.text = threadSwitcherPopup.renamingDraft
                            renameField.forceActiveFocus()
                            renameField.selectAll()
                        }
                        function save() {
                            if (AppContext.tesk.renameFreeChatSession(chatRow.sid, renameField.text))
                                threadSwitcherPopup.renamingSessionId = ""
                        }
                        TextField {
                            id: renameField
                            objectName: "renameField"
                            Layout.fillWidth: true
                            implicitHeight: 28
                            placeholderText: "输入新对话名称"
                            color: Theme.textPrimary
                            font.family: Theme.fontSans
                            font.pixelSize: 12
                            selectByMouse: true
                            background: Rectangle { radius: 5; color: Theme.bgSurface; border.width: 1; border.color: Theme.accent }
                            onAccepted: parent.save()
                        }
                        AbstractButton {
                            id: renameSaveBtn
                            objectName: "renameSaveBtn"
                            implicitWidth: 26
                            implicitHeight: 26
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.delay: 350
                            ToolTip.text: "保存名称"
                            contentItem: Item {
                                UiIcon { anchors.centerIn: parent; name: "check"; size: 12; color: Theme.textOnAccent }
                            }
                            background: Rectangle { radius: 5; color: renameSaveBtn.hovered ? Theme.accentHover : Theme.accent }
                            onClicked: parent.save()
                        }
                        AbstractButton {
                            id: renameCancelBtn
                            implicitWidth: 26
                            implicitHeight: 26
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.delay: 350
                            ToolTip.text: "取消"
                            contentItem: Item {
                                UiIcon { anchors.centerIn: parent; name: "close"; size: 11; color: Theme.textMuted }
                            }
                            background: Rectangle { radius: 5; color: renameCancelBtn.hovered ? Theme.bgHover : "transparent" }
                            onClicked: threadSwitcherPopup.renamingSessionId = ""
                        }
                    }
                }
            }
        }

        // ---- capsule development threads ---------------------------------------------------
        ColumnLayout {
            visible: threadSwitcherPopup.activeSection === 1
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                TextField {
                    id: newCapsuleField
                    objectName: "newCapsuleField"
                    Layout.fillWidth: true
                    implicitHeight: 30
                    placeholderText: "新建专属胶囊名称（如：包装刀模自动标尺）"
                    color: Theme.textPrimary
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    selectByMouse: true
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: Theme.bgCanvas
                        border.width: 1
                        border.color: newCapsuleField.activeFocus ? Theme.accent : Theme.borderStrong
                    }
                    onAccepted: threadSwitcherPopup.createCapsule()
                }
                AbstractButton {
                    id: newCapsuleBtn
                    objectName: "newCapsuleBtn"
                    implicitHeight: 30
                    leftPadding: 10
                    rightPadding: 10
                    hoverEnabled: true
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    contentItem: Label {
                        text: "+ 新建"
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        font.bold: true
                        color: Theme.textOnAccent
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle { radius: Theme.radiusSmall; color: newCapsuleBtn.hovered ? Theme.accentHover : Theme.accent }
                    onClicked: threadSwitcherPopup.createCapsule()
                }
            }
            Label {
                Layout.fillWidth: true
                text: "选择胶囊进入独立开发线程（官方标品会自动克隆副本）"
                font.family: Theme.fontSans
                font.pixelSize: 10
                color: Theme.textMuted
                elide: Text.ElideRight
            }
            ListView {
                objectName: "capsuleThreadList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 5
                model: threadSwitcherPopup.capsuleThreads
                delegate: AbstractButton {
                    id: capRow
                    objectName: "capsuleThreadRow"
                    required property var modelData
                    readonly property bool isCurrent: threadSwitcherPopup.str(modelData.id) === AppContext.tesk.activeThreadCapsuleId
                    readonly property int count: Number(modelData.messageCount) || 0
                    width: ListView.view.width
                    height: 40
                    hoverEnabled: true
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    contentItem: RowLayout {
                        spacing: 8
                        Rectangle {
                            Layout.leftMargin: 10
                            implicitWidth: 8
                            implicitHeight: 8
                            radius: 4
                            color: threadSwitcherPopup.str(capRow.modelData.accentColor).length > 0 ? capRow.modelData.accentColor : Theme.accent
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Label {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                text: threadSwitcherPopup.str(capRow.modelData.displayName)
                                font.family: Theme.fontSans
                                font.pixelSize: 12
                                font.bold: capRow.isCurrent
                                color: capRow.isCurrent ? Theme.accentText : Theme.textPrimary
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "capsuleThreadDetail"
                                Layout.fillWidth: true
                                text: (capRow.modelData.isBuiltin === true ? "官方标品(点击派生副本)"
                                                                           : "v" + (Number(capRow.modelData.revision) > 0 ? Number(capRow.modelData.revision) : 1))
                                      + (capRow.count > 0 ? " · " + capRow.count + " 条对话" : " · 尚未开始迭代")
                                font.family: Theme.fontSans
                                font.pixelSize: 10
                                color: Theme.textMuted
                                elide: Text.ElideRight
                            }
                        }
                        Label {
                            visible: capRow.isCurrent
                            Layout.rightMargin: 10
                            text: "当前"
                            font.family: Theme.fontSans
                            font.pixelSize: 10
                            font.bold: true
                            color: Theme.accentText
                        }
                    }
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: capRow.isCurrent ? Theme.accentSoft : (capRow.hovered ? Theme.bgHover : Theme.bgCanvas)
                        border.width: 1
                        border.color: capRow.isCurrent ? Theme.accentSoftBorder : Theme.borderDefault
                    }
                    onClicked: {
                        threadSwitcherPopup.close()
                        threadSwitcherPopup.later(function (t, id) { t.openCapsuleThread(id) }, String(modelData.id))
                    }
                }
            }
        }

        // ---- clear bar -------------------------------------------------------------------------
        Rectangle {
            visible: threadSwitcherPopup.chatTab.chatMessageCount > 0
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
        }
        RowLayout {
            visible: threadSwitcherPopup.chatTab.chatMessageCount > 0
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "clearBarLabel"
                Layout.fillWidth: true
                // It names the capsule or the chat, whose names come from files or the cloud.
                textFormat: Text.PlainText
                text: threadSwitcherPopup.chatTab.inCapsuleThread
                      ? "当前胶囊：" + threadSwitcherPopup.chatTab.activeCapName
                      : "当前对话：" + (AppContext.tesk && AppContext.tesk.activeFreeChatTitle.length > 0 ? AppContext.tesk.activeFreeChatTitle : "新对话")
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: Theme.textMuted
                elide: Text.ElideRight
            }
            AbstractButton {
                id: clearCurrentBtn
                objectName: "switcherClearBtn"
                implicitHeight: 26
                leftPadding: 9
                rightPadding: 9
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Row {
                    spacing: 4
                    UiIcon { anchors.verticalCenter: parent.verticalCenter; name: "trash"; size: 11; color: Theme.dangerText }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "清空当前对话"
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        color: Theme.dangerText
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: clearCurrentBtn.hovered ? "#FEE2E2" : Theme.dangerBg
                    border.width: 1
                    border.color: Theme.dangerBorder
                }
                onClicked: {
                    threadSwitcherPopup.close()
                    threadSwitcherPopup.window.dialogOf("clearChatConfirmPopup").open()
                }
            }
        }
    }
}
