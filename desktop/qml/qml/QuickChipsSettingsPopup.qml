// Editing the quick chips on a draft: nothing reaches the controller until "保存", except
// "恢复默认", which is saved at once and then reloaded into the draft.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ModalFrame {
    id: quickChipsSettingsPopup
    objectName: "quickChipsSettingsPopup"

    property var window: null
    property bool draftVisible: true
    property ListModel draftChipsModel: ListModel {}
    readonly property int maxChips: 8

    function openWithCurrent() {
        draftVisible = AppContext.tesk.quickChipsVisible
        draftChipsModel.clear()
        const chips = AppContext.tesk.quickChips ? AppContext.tesk.quickChips : []
        for (let i = 0; i < chips.length; ++i) draftChipsModel.append({ label: String(chips[i]) })
        newChipField.text = ""
        open()
    }
    function addDraftChip() {
        const text = newChipField.text.trim()
        if (text.length === 0) return
        if (draftChipsModel.count >= maxChips) return
        draftChipsModel.append({ label: text })
        newChipField.text = ""
    }
    function saveDraft() {
        const items = []
        for (let i = 0; i < draftChipsModel.count; ++i) {
            const t = String(draftChipsModel.get(i).label).trim()
            if (t.length > 0) items.push(t)
        }
        AppContext.tesk.saveQuickChipsConfig(draftVisible, items)
        close()
    }

    // The dialog is opened to add a phrase: its field takes the keys at once, so typing goes
    // there without a click first.
    onOpened: newChipField.forceActiveFocus()

    width: parent ? Math.min(352, parent.width - 24) : 352
    height: parent ? Math.min(430, parent.height - 110) : 430
    padding: 14

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            UiIcon { name: "settings"; size: 14; color: Theme.accent }
            Label {
                text: "对话快捷短语设置"
                font.family: Theme.fontSans
                font.pixelSize: 13
                font.bold: true
                color: Theme.textPrimary
                Layout.fillWidth: true
            }
            AbstractButton {
                id: chipsCloseBtn
                implicitWidth: 24
                implicitHeight: 24
                hoverEnabled: true
                contentItem: Item {
                    UiIcon { anchors.centerIn: parent; name: "close"; size: 12; color: Theme.textMuted }
                }
                background: Rectangle { radius: Theme.radiusSmall; color: chipsCloseBtn.hovered ? Theme.bgSubtle : "transparent" }
                onClicked: quickChipsSettingsPopup.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 38
            radius: Theme.radiusControl
            color: Theme.bgCanvas
            border.width: 1
            border.color: Theme.borderDefault
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 8
                Label {
                    text: "在对话底部显示快捷短语"
                    font.family: Theme.fontSans
                    font.pixelSize: 12
                    color: Theme.textPrimary
                    Layout.fillWidth: true
                }
                ToggleSwitch {
                    objectName: "chipsVisibleSwitch"
                    checked: quickChipsSettingsPopup.draftVisible
                    onToggled: quickChipsSettingsPopup.draftVisible = checked
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            TextField {
                id: newChipField
                objectName: "newChipField"
                Layout.fillWidth: true
                implicitHeight: 30
                placeholderText: "添加新短语（如：选中统一转曲）"
                color: Theme.textPrimary
                font.family: Theme.fontSans
                font.pixelSize: 11
                selectByMouse: true
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: Theme.bgCanvas
                    border.width: 1
                    border.color: newChipField.activeFocus ? Theme.accent : Theme.borderStrong
                }
                onAccepted: quickChipsSettingsPopup.addDraftChip()
            }
            AbstractButton {
                id: addChipBtn
                objectName: "addChipBtn"
                enabled: newChipField.text.trim().length > 0 && quickChipsSettingsPopup.draftChipsModel.count < quickChipsSettingsPopup.maxChips
                implicitHeight: 30
                leftPadding: 10
                rightPadding: 10
                hoverEnabled: true
                HoverHandler { cursorShape: addChipBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                contentItem: Label {
                    text: "+ 添加"
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    font.bold: true
                    color: addChipBtn.enabled ? Theme.textOnAccent : Theme.textDisabled
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: !addChipBtn.enabled ? Theme.bgDisabled : (addChipBtn.hovered ? Theme.accentHover : Theme.accent)
                }
                onClicked: quickChipsSettingsPopup.addDraftChip()
            }
        }

        Label {
            text: "已配置短语（可直接编辑文字，最多 8 条）"
            font.family: Theme.fontSans
            font.pixelSize: 10
            color: Theme.textMuted
        }

        ListView {
            id: draftChipsList
            objectName: "draftChipsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: quickChipsSettingsPopup.draftChipsModel
            ScrollBar.vertical: ScrollBar {
                id: chipsBar
                width: 5
                policy: draftChipsList.contentHeight > draftChipsList.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                background: null
                contentItem: Rectangle {
                    implicitWidth: 5
                    radius: 2.5
                    color: chipsBar.pressed ? "#94A3B8" : "#CBD5E1"
                }
            }
            delegate: RowLayout {
                id: chipRow
                required property int index
                required property string label
                width: ListView.view.width
                spacing: 6
                TextField {
                    id: chipField
                    objectName: "draftChipField"
                    Layout.fillWidth: true
                    implicitHeight: 30
                    color: Theme.textPrimary
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    selectByMouse: true
                    Component.onCompleted: text = chipRow.label
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: Theme.bgCanvas
                        border.width: 1
                        border.color: chipField.activeFocus ? Theme.accent : Theme.borderDefault
                    }
                    onTextEdited: quickChipsSettingsPopup.draftChipsModel.setProperty(chipRow.index, "label", text)
                }
                AbstractButton {
                    id: deleteChipBtn
                    objectName: "deleteChipBtn"
                    implicitWidth: 26
                    implicitHeight: 26
                    hoverEnabled: true
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    ToolTip.visible: hovered
                    ToolTip.delay: 350
                    ToolTip.text: "删除该短语"
                    contentItem: Item {
                        UiIcon { anchors.centerIn: parent; name: "close"; size: 11; color: deleteChipBtn.hovered ? Theme.danger : Theme.textMuted }
                    }
                    background: Rectangle { radius: Theme.radiusSmall; color: deleteChipBtn.hovered ? Theme.dangerBg : "transparent" }
                    onClicked: quickChipsSettingsPopup.draftChipsModel.remove(chipRow.index)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AbstractButton {
                id: resetChipsBtn
                objectName: "resetChipsBtn"
                implicitHeight: 28
                leftPadding: 8
                rightPadding: 8
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Label {
                    text: "恢复默认"
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    color: Theme.textSecondary
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle { radius: Theme.radiusSmall; color: resetChipsBtn.hovered ? Theme.bgHover : "transparent" }
                onClicked: {
                    AppContext.tesk.resetQuickChipsConfig()
                    quickChipsSettingsPopup.openWithCurrent()
                }
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: cancelChipsBtn
                objectName: "cancelChipsBtn"
                implicitHeight: 28
                leftPadding: 12
                rightPadding: 12
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Label {
                    text: "取消"
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    color: Theme.textSecondary
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Theme.radiusControl
                    color: cancelChipsBtn.hovered ? Theme.bgHover : Theme.bgCanvas
                    border.width: 1
                    border.color: Theme.borderDefault
                }
                onClicked: quickChipsSettingsPopup.close()
            }
            AbstractButton {
                id: saveChipsBtn
                objectName: "saveChipsBtn"
                implicitHeight: 28
                leftPadding: 14
                rightPadding: 14
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Label {
                    text: "保存"
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    font.bold: true
                    color: Theme.textOnAccent
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle { radius: Theme.radiusControl; color: saveChipsBtn.hovered ? Theme.accentHover : Theme.accent }
                onClicked: quickChipsSettingsPopup.saveDraft()
            }
        }
    }
}
