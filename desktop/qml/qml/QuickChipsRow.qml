// One-click prompts above the composer, wrapping onto more lines as the width needs, ending
// with the button that opens their settings. Hidden in an empty conversation, where the
// starter cards take this role, and in a capsule thread.
pragma ComponentBehavior: Bound
import QtQuick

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

        // Each chip and the settings entry is one painted button: a chip row is shown each time
        // a thread opens, and a template button with its label, box and hover handler made a
        // node or two apiece for the frame to add and draw again.
        Repeater {
            model: chipsRow.chips
            delegate: FaceButton {
                id: chipBtn
                objectName: "chipBtn"
                required property string modelData
                // Its size set, not its implicit size: the face gives itself the text's size.
                // A chip never grows past the row: a long text is cut with "…" and read whole
                // in the tooltip.
                maxTextWidth: Math.max(0, chipFlow.width - 20)
                width: contentWidth + 20
                toolTipDelay: 350
                toolTip: chipMetrics.advanceWidth > maxTextWidth ? modelData : ""
                height: 26
                radius: Theme.radiusPill
                restFill: Theme.bgSubtle
                hoverFill: Theme.accentSoft
                text: chipBtn.modelData
                fontFamily: Theme.fontSans
                pixelSize: 11
                restTextColor: Theme.textSecondary
                hoverTextColor: Theme.accentText
                onClicked: AppContext.tesk.sendPrompt(modelData)

                TextMetrics {
                    id: chipMetrics
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    text: chipBtn.modelData
                }
            }
        }
        FaceButton {
            id: editChipsInlineBtn
            objectName: "editChipsInlineBtn"
            width: 26
            height: 26
            radius: Theme.radiusPill
            restFill: Theme.bgSubtle
            hoverFill: Theme.bgHover
            iconName: "settings"
            iconSize: 12
            restIconColor: Theme.textMuted
            hoverIconColor: Theme.textPrimary
            accessibleName: "设置对话快捷短语"
            toolTipDelay: 350
            toolTip: "设置对话快捷短语"
            onClicked: chipsRow.chatTab.window.dialogOf("quickChipsSettingsPopup").openWithCurrent()
        }
    }
}
