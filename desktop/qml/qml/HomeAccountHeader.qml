// The header of the logged-in account card: avatar letter, name, recharge-level pill with its
// tooltip, and the logout button.
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: header

    spacing: 8

    Rectangle {
        objectName: "accountAvatar"
        implicitWidth: 36
        implicitHeight: 36
        radius: 18
        color: Theme.accentSoft
        border.width: 1
        border.color: Theme.accentSoftBorder

        Text {
            objectName: "accountAvatarLetter"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            // The first character, not the first UTF-16 unit: an emoji or a rare ideograph
            // that opens a WeChat name takes two.
            text: AppContext.tesk.accountName.length > 0 ? String.fromCodePoint(AppContext.tesk.accountName.codePointAt(0)) : "T"
            color: Theme.accentText
            font.bold: true
            font.pixelSize: 14
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 5

            Text {
                objectName: "accountNameLbl"
                Layout.maximumWidth: 164
                textFormat: Text.PlainText
                text: AppContext.tesk.accountName.length > 0 ? AppContext.tesk.accountName : "岚舟用户"
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: 13
                font.family: Theme.fontSans
                elide: Text.ElideRight
            }
            RechargeLevelPill {
                id: headerLevelPill
                objectName: "headerLevelPill"
                Layout.alignment: Qt.AlignVCenter
                visible: AppContext.tesk.rechargeLevel > 0

                MouseArea {
                    id: pillHover
                    objectName: "headerLevelPillHover"
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                    // The level's title and hint are the cloud's words.
                    PlainToolTip {
                        objectName: "levelTip"
                        visible: pillHover.containsMouse
                        delay: 250
                        text: "充值等级 " + AppContext.tesk.rechargeLevelLabel + " · " + AppContext.tesk.rechargeLevelTitle + "\n累计充值 " + AppContext.tesk.totalPaidYuanText + "（" + AppContext.tesk.nextLevelHint + "）"
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
    HomeButton {
        id: logoutIconBtn
        objectName: "logoutIconBtn"
        implicitWidth: 28
        implicitHeight: 28
        leftPadding: 0
        rightPadding: 0
        iconName: "logout"
        iconSize: 14
        labelColor: Theme.textMuted
        hoverLabelColor: Theme.danger
        radius: Theme.radiusSmall
        fill: "transparent"
        hoverFill: Theme.dangerBg
        borderWidth: 1
        borderColor: "transparent"
        hoverBorderColor: Theme.dangerBorder
        tip: "退出登录"
        tipDelay: 350
        onClicked: AppContext.tesk.logoutAccount()
    }
}
