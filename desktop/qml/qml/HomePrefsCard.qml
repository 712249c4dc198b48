// Section 2 of the home tab, "窗口与快捷键": auto hide with the design program, re-centring,
// the spotlight hotkey, the chat quick chips and the capsule library layout. Each control
// writes straight back to its owner.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

HomeSection {
    id: section

    required property var window

    title: "窗口与快捷键"
    cardMargin: 0
    cardSpacing: 0

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        implicitHeight: 1
        color: Theme.divider
    }
    component RowLabel: Text {
        Layout.fillWidth: true
        color: Theme.textPrimary
        font.pixelSize: 12
        font.family: Theme.fontSans
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        Layout.bottomMargin: 10
        spacing: 10

        RowLabel {
            text: "切离设计软件时自动隐藏"
        }
        ToggleSwitch {
            id: autoHideSwitch
            objectName: "autoHideSwitch"
            checked: AppContext.windowTracker.autoHideEnabled
            onToggled: AppContext.windowTracker.autoHideEnabled = autoHideSwitch.checked
        }
    }
    Divider {}
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 9
        Layout.bottomMargin: 9
        spacing: 10

        RowLabel {
            text: "窗口位置"
        }
        HomeButton {
            id: centerBtn
            objectName: "centerBtn"
            implicitHeight: 26
            leftPadding: 9
            rightPadding: 10
            contentSpacing: 5
            iconName: "center"
            iconSize: 13
            iconColor: Theme.textSecondary
            text: "恢复居中"
            labelColor: Theme.textPrimary
            fill: Theme.bgSurface
            hoverFill: Theme.bgHover
            onClicked: AppContext.windowTracker.centerWindowOnScreen(section.window)
        }
    }
    Divider {}
    SpotlightShortcutRecorder {
        Layout.fillWidth: true
        window: section.window
    }
    Divider {}
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 9
        Layout.bottomMargin: 9
        spacing: 8

        RowLabel {
            text: "对话快捷短语"
        }
        HomeButton {
            id: homeEditChipsBtn
            objectName: "homeEditChipsBtn"
            implicitHeight: 24
            text: "自定义 (" + AppContext.tesk.quickChips.length + ")"
            labelColor: Theme.textSecondary
            hoverLabelColor: Theme.accentText
            fill: Theme.bgSurface
            hoverFill: Theme.accentSoft
            onClicked: section.window.dialogOf("quickChipsSettingsPopup").openWithCurrent()
        }
        ToggleSwitch {
            id: quickChipsSwitch
            objectName: "quickChipsSwitch"
            checked: AppContext.tesk.quickChipsVisible
            onToggled: AppContext.tesk.quickChipsVisible = quickChipsSwitch.checked
        }
    }
    Divider {}
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 9
        Layout.bottomMargin: 9
        spacing: 8

        RowLabel {
            text: "胶囊库布局"
        }
        Rectangle {
            implicitHeight: 24
            implicitWidth: layoutSegRow.implicitWidth + 4
            radius: 6
            color: Theme.bgSubtle

            Row {
                id: layoutSegRow
                anchors.centerIn: parent
                spacing: 2

                Repeater {
                    model: [
                        {
                            "mode": "vertical",
                            "label": "上下滑动"
                        },
                        {
                            "mode": "paged",
                            "label": "左右翻页"
                        }
                    ]

                    delegate: HomeButton {
                        id: layoutModeBtn
                        objectName: "layoutModeBtn"

                        required property var modelData
                        readonly property bool active: AppContext.tesk.shelfLayoutMode === layoutModeBtn.modelData.mode

                        implicitHeight: 20
                        radius: 4
                        text: layoutModeBtn.modelData.label
                        fontSize: 10
                        bold: layoutModeBtn.active
                        labelColor: layoutModeBtn.active ? Theme.accentText : Theme.textSecondary
                        fill: layoutModeBtn.active ? Theme.bgSurface : "transparent"
                        hoverFill: layoutModeBtn.active ? Theme.bgSurface : Theme.bgHover
                        onClicked: AppContext.tesk.shelfLayoutMode = layoutModeBtn.modelData.mode
                    }
                }
            }
        }
    }
}
