// The daily AI usage of the logged-in account card: the 7/30-day switch, the way to the usage
// popup, and the compact spend chart.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: block

    required property var window

    implicitHeight: usageCardCol.implicitHeight + 18
    radius: Theme.radiusCard
    color: Theme.bgSurface

    ColumnLayout {
        id: usageCardCol
        anchors.fill: parent
        anchors.margins: 9
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 5

            UiIcon {
                name: "chart"
                size: 13
                color: Theme.accent
            }
            Text {
                text: "近"
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
            Rectangle {
                implicitHeight: 20
                implicitWidth: rangeSegRow.implicitWidth + 4
                radius: 5
                color: Theme.bgSubtle

                Row {
                    id: rangeSegRow
                    anchors.centerIn: parent
                    spacing: 2

                    Repeater {
                        model: [7, 30]

                        delegate: HomeButton {
                            id: dayToggleBtn
                            objectName: "dayToggleBtn"

                            required property int modelData
                            readonly property bool active: block.window.homeUsageDays === dayToggleBtn.modelData

                            implicitHeight: 16
                            leftPadding: 6
                            rightPadding: 6
                            radius: 4
                            text: String(dayToggleBtn.modelData)
                            fontSize: 10
                            mono: true
                            bold: dayToggleBtn.active
                            labelColor: dayToggleBtn.active ? Theme.accentText : Theme.textSecondary
                            fill: dayToggleBtn.active ? Theme.bgSurface : "transparent"
                            hoverFill: dayToggleBtn.active ? Theme.bgSurface : Theme.bgHover
                            onClicked: block.window.homeUsageDays = dayToggleBtn.modelData
                        }
                    }
                }
            }
            Text {
                text: "天消费"
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
            Item {
                Layout.fillWidth: true
            }
            HomeButton {
                id: usageDetailBtn
                objectName: "usageDetailBtn"
                implicitHeight: 22
                text: "消费明细"
                bold: true
                fontSize: 10
                labelColor: Theme.accentText
                hoverLabelColor: Theme.textOnAccent
                fill: Theme.accentSoft
                hoverFill: Theme.accent
                tip: "查看消费明细与账单记录"
                tipDelay: 350
                onClicked: {
                    const popup = block.window.dialogOf("usageStatsPopup");
                    popup.rangeDays = block.window.homeUsageDays;
                    popup.open();
                }
            }
        }
        UsageBarChart {
            objectName: "homeUsageChart"
            Layout.fillWidth: true
            series: AppContext.tesk.dailyUsage
            days: block.window.homeUsageDays
            compact: true
            barAreaHeight: 74
        }
    }
}
