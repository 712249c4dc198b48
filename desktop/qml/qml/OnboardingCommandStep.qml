// The guide's last step: one of three multi-step prepress missions, the exact command that will
// be sent, and a reminder while no real Illustrator is connected. The guide's footer sends or
// prefills the chosen mission.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: page

    property var missions: []
    property int selectedMissionIndex: 0

    signal missionChosen(int index)

    readonly property var selectedMission: page.missions.length > page.selectedMissionIndex ? page.missions[page.selectedMissionIndex] : null

    spacing: 8

    Text {
        Layout.fillWidth: true
        text: "挑选一个多步印前复合指令（无需手动选对象，AI 将自动全选并分步编排执行）："
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.pixelSize: 11
        font.family: Theme.fontSans
    }

    Repeater {
        model: page.missions
        delegate: Rectangle {
            id: missionCard
            objectName: "missionCard"
            required property var modelData
            required property int index
            readonly property bool selected: missionCard.index === page.selectedMissionIndex

            Layout.fillWidth: true
            Layout.preferredHeight: missionColumn.implicitHeight + 16
            radius: Theme.radiusCard
            color: missionCard.selected ? Theme.accentSoft : Theme.bgCanvas
            border.width: missionCard.selected ? 1.5 : 1
            border.color: missionCard.selected ? Theme.accent : Theme.borderDefault
            // The guide is modal: Tab reaches each mission and Space or Enter chooses it, as a
            // click does. A ring outside the card shows which one has the keys.
            activeFocusOnTab: true
            Keys.onSpacePressed: page.missionChosen(missionCard.index)
            Keys.onReturnPressed: page.missionChosen(missionCard.index)
            Keys.onEnterPressed: page.missionChosen(missionCard.index)

            Rectangle {
                objectName: "missionFocusRing"
                anchors.fill: parent
                anchors.margins: -3
                visible: missionCard.activeFocus
                radius: Theme.radiusCard + 3
                color: "transparent"
                border.width: 1.5
                border.color: Theme.accent
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: page.missionChosen(missionCard.index)
            }
            ColumnLayout {
                id: missionColumn
                anchors.fill: parent
                anchors.margins: 9
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Rectangle {
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        radius: 7
                        border.width: 1.5
                        color: missionCard.selected ? Theme.accent : Theme.bgSurface
                        border.color: missionCard.selected ? Theme.accent : Theme.borderStrong
                        Rectangle {
                            anchors.centerIn: parent
                            visible: missionCard.selected
                            width: 5
                            height: 5
                            radius: 2.5
                            color: "#FFFFFF"
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: missionCard.modelData.title
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.bold: true
                        font.pixelSize: 12
                        font.family: Theme.fontSans
                    }
                    Rectangle {
                        objectName: "missionBadge"
                        Layout.preferredHeight: 18
                        Layout.preferredWidth: tagText.implicitWidth + 10
                        radius: 4
                        color: missionCard.selected ? missionCard.modelData.badgeColor : Theme.bgSurface
                        border.width: missionCard.selected ? 0 : 1
                        border.color: missionCard.selected ? "transparent" : Theme.borderDefault
                        Text {
                            id: tagText
                            anchors.centerIn: parent
                            text: missionCard.modelData.tag
                            color: missionCard.selected ? "#FFFFFF" : Theme.textSecondary
                            font.bold: missionCard.selected
                            font.pixelSize: 9
                            font.family: Theme.fontSans
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    text: missionCard.modelData.summary
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.family: Theme.fontSans
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: previewColumn.implicitHeight + 14
        radius: Theme.radiusControl
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderDefault
        ColumnLayout {
            id: previewColumn
            anchors.fill: parent
            anchors.margins: 8
            spacing: 3
            Text {
                text: "即将发送的自然语言指令预览："
                color: Theme.textMuted
                font.bold: true
                font.pixelSize: 10
                font.family: Theme.fontSans
            }
            Text {
                objectName: "missionPromptPreview"
                Layout.fillWidth: true
                text: page.selectedMission ? page.selectedMission.prompt : ""
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
        }
    }

    Rectangle {
        objectName: "missionRealHostReminder"
        Layout.fillWidth: true
        visible: !AppContext.tesk.connectedToRealHost
        Layout.preferredHeight: reminderRow.implicitHeight + 12
        radius: Theme.radiusControl
        color: Theme.warningBg
        border.width: 1
        border.color: Theme.warningBorder
        RowLayout {
            id: reminderRow
            anchors.fill: parent
            anchors.margins: 7
            spacing: 6
            UiIcon {
                Layout.alignment: Qt.AlignTop
                name: "alert"
                size: 13
                color: Theme.warning
            }
            Text {
                Layout.fillWidth: true
                text: "暂未检测到真机 Illustrator 连接，建议先返回第 2 步打开示例 PDF 等软件启动完成；直接执行将在内置模拟画板演练。"
                wrapMode: Text.Wrap
                color: Theme.warningText
                font.pixelSize: 10
                font.family: Theme.fontSans
            }
        }
    }
}
