// One-click prompts above the composer, wrapping onto more lines as the width needs, ending
// with the button that opens their settings. Hidden in an empty conversation, where the
// starter cards take this role, and in a capsule thread.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

Item {
    id: chipsRow

    required property var chatTab

    readonly property var chips: AppContext.tesk ? AppContext.tesk.quickChips : []

    // From the settings and the thread alone: the item's own visibility also follows the tab
    // being hidden, and the row must keep its height for when the tab comes back.
    // The height the row takes wherever it may show, an empty conversation included, where the
    // tab keeps its place (see ChatTab).
    readonly property bool reserved: AppContext.tesk.activeThreadCapsuleId.length === 0
                                     && AppContext.tesk.quickChipsVisible && chips.length > 0
    readonly property bool shown: reserved && chatTab.chatMessageCount > 0

    visible: shown
    implicitHeight: reserved ? chipFlow.implicitHeight + 8 : 0

    Flow {
        id: chipFlow
        x: 12
        y: 2
        width: parent.width - 24
        spacing: 6

        Repeater {
            model: chipsRow.chips
            delegate: AbstractButton {
                id: chipBtn
                objectName: "chipBtn"
                required property string modelData
                implicitHeight: 26
                leftPadding: 10
                rightPadding: 10
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Label {
                    text: chipBtn.modelData
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    color: chipBtn.hovered ? Theme.accentText : Theme.textSecondary
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Theme.radiusPill
                    color: chipBtn.hovered ? Theme.accentSoft : Theme.bgSubtle
                }
                onClicked: AppContext.tesk.sendPrompt(modelData)
            }
        }
        AbstractButton {
            id: editChipsInlineBtn
            objectName: "editChipsInlineBtn"
            implicitWidth: 26
            implicitHeight: 26
            hoverEnabled: true
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            ToolTip.visible: hovered
            ToolTip.delay: 350
            ToolTip.text: "设置对话快捷短语"
            contentItem: Item {
                UiIcon {
                    anchors.centerIn: parent
                    name: "settings"
                    size: 12
                    color: editChipsInlineBtn.hovered ? Theme.textPrimary : Theme.textMuted
                }
            }
            background: Rectangle {
                radius: Theme.radiusPill
                color: editChipsInlineBtn.hovered ? Theme.bgHover : Theme.bgSubtle
            }
            onClicked: chipsRow.chatTab.window.openQuickChipsSettings()
        }
    }
}
