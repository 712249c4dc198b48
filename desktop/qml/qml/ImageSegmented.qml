// A segmented control of the image tab: one button per entry of a table, the active one raised
// on the surface colour. The caller says which id is active and hears which one was clicked.
pragma ComponentBehavior: Bound
import QtQuick

Rectangle {
    id: seg

    // Entries {id, label, icon?, activeIconColor?, activeLabelColor?, tip?}; a tip shows at once.
    property var entries: []
    property string activeId: ""
    property int buttonHeight: 20
    property int buttonWidth: 0 // 0: as wide as the content with the padding below
    property bool fillRow: false // the buttons share the control's width
    property int horizontalPadding: 7
    property int labelSize: 10
    property string labelFamily: Theme.fontSans
    property int buttonRadius: 5
    property int gap: 2
    property string objectPrefix: ""
    signal picked(string id)

    color: Theme.bgSubtle
    implicitWidth: buttons.implicitWidth + 4
    implicitHeight: buttonHeight + 4

    Row {
        id: buttons
        x: 2
        y: 2
        spacing: seg.gap

        Repeater {
            model: seg.entries
            delegate: ImageTabButton {
                id: segButton
                required property var modelData
                required property int index
                readonly property bool active: seg.activeId === String(modelData.id)
                objectName: seg.objectPrefix + String(modelData.id)
                width: seg.fillRow ? (seg.width - 4 - seg.gap * (seg.entries.length - 1)) / seg.entries.length
                                   : (seg.buttonWidth > 0 ? seg.buttonWidth : implicitWidth)
                height: seg.buttonHeight
                leftPadding: seg.buttonWidth > 0 || seg.fillRow ? 0 : seg.horizontalPadding
                rightPadding: leftPadding
                iconName: modelData.icon ?? ""
                iconColor: active ? (modelData.activeIconColor ?? Theme.accent) : Theme.textSecondary
                label: String(modelData.label)
                labelSize: seg.labelSize
                labelFamily: seg.labelFamily
                labelBold: active
                labelColor: active ? (modelData.activeLabelColor ?? Theme.accentText) : Theme.textSecondary
                radius: seg.buttonRadius
                fill: active ? Theme.bgSurface : (hovered ? Theme.bgHover : "transparent")
                toolTipText: modelData.tip ?? ""
                toolTipDelay: 0
                onClicked: seg.picked(String(modelData.id))
            }
        }
    }
}
