// The wallet of the logged-in account card: what is left to spend (refresh, top up), and the
// account's level on the recharge ladder as a bar, the whole ladder in a tooltip.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: block

    implicitHeight: walletBoxCol.implicitHeight + 18
    radius: Theme.radiusCard
    color: Theme.bgSurface

    ColumnLayout {
        id: walletBoxCol
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                Text {
                    text: "余额"
                    color: Theme.textMuted
                    font.pixelSize: 10
                    font.family: Theme.fontSans
                }
                Text {
                    objectName: "balanceLbl"
                    text: AppContext.tesk.balanceText
                    color: Theme.textPrimary
                    font.bold: true
                    font.pixelSize: 18
                    font.family: Theme.fontMono
                }
            }
            HomeButton {
                id: refreshWalletBtn
                objectName: "refreshWalletBtn"
                implicitHeight: 28
                text: "刷新"
                labelColor: Theme.textSecondary
                fill: Theme.bgSubtle
                hoverFill: Theme.bgHover
                onClicked: AppContext.tesk.refreshAccount()
            }
            HomeButton {
                id: topupBtn
                objectName: "topupBtn"
                implicitHeight: 28
                leftPadding: 10
                rightPadding: 10
                text: "充值"
                bold: true
                labelColor: Theme.textOnAccent
                fill: Theme.accent
                hoverFill: Theme.accentHover
                onClicked: AppContext.tesk.openPricingPage()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
        }
        Item {
            id: rechargeLevelRow
            objectName: "rechargeLevelRow"
            Layout.fillWidth: true
            implicitHeight: rechargeLevelCol.implicitHeight

            ColumnLayout {
                id: rechargeLevelCol
                width: rechargeLevelRow.width
                spacing: 5

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    RechargeLevelPill {
                        objectName: "walletLevelPill"
                    }
                    Text {
                        objectName: "levelTitleLbl"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: AppContext.tesk.rechargeLevelTitle + " · 累计 " + AppContext.tesk.totalPaidYuanText
                        color: Theme.textSecondary
                        font.pixelSize: 10
                        font.family: Theme.fontSans
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "nextLevelHintLbl"
                        textFormat: Text.PlainText
                        text: AppContext.tesk.nextLevelHint
                        color: AppContext.tesk.isMaxRechargeLevel ? "#D97706" : Theme.textMuted
                        font.bold: AppContext.tesk.isMaxRechargeLevel
                        font.pixelSize: 10
                        font.family: Theme.fontSans
                    }
                }
                Rectangle {
                    id: xpTrack
                    objectName: "xpTrack"
                    Layout.fillWidth: true
                    implicitHeight: 5
                    radius: 2.5
                    color: Theme.bgSubtle
                    clip: true

                    Rectangle {
                        objectName: "xpBar"
                        height: xpTrack.height
                        radius: 2.5
                        color: Theme.rechargeLevelBar(AppContext.tesk.rechargeLevel)
                        width: AppContext.tesk.rechargeLevel > 0 ? Math.max(6, Math.round(xpTrack.width * Math.max(0, Math.min(1, AppContext.tesk.rechargeProgress)))) : 0

                        Behavior on width {
                            NumberAnimation {
                                duration: 260
                                easing.type: Easing.OutCubic
                            }
                        }
                    }
                }
            }

            MouseArea {
                id: levelLadderHover
                objectName: "levelLadderHover"
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                ToolTip.visible: levelLadderHover.containsMouse
                ToolTip.delay: 250
                ToolTip.text: "充值等级阶梯（每次充值均计入累计总额）：\n• V1 初露锋芒：首充任意金额\n• V2 进阶创作者：累计 ¥50\n• V3 资深设计师：累计 ¥100\n• V4 首席大师：累计 ¥200\n• V5 荣耀殿堂：累计 ¥500\n• V6 至尊黑金：累计 ¥1000"
            }
        }
    }
}
