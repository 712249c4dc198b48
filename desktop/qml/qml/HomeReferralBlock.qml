// The referral block of the logged-in account card: the user's own invite code with its copy
// buttons and counters, the state of the code the user bound, or the field to bind one.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: block

    readonly property string boundStatus: AppContext.tesk.referralBoundStatus

    visible: AppContext.tesk.inviteCode.length > 0
    implicitHeight: referralCardCol.implicitHeight + 18
    radius: Theme.radiusCard
    color: Theme.bgSurface

    Connections {
        target: AppContext.tesk

        function onReferralBoundSucceeded() {
            inviteCodeInput.clear();
        }
        // The block is hidden, not destroyed, on logout: a code typed for one account must not
        // wait in the field for the next one to sign in.
        function onAccountChanged() {
            if (!AppContext.tesk.loggedIn)
                inviteCodeInput.clear();
        }
    }

    ColumnLayout {
        id: referralCardCol
        anchors.fill: parent
        anchors.margins: 9
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "referralTitleLbl"
                textFormat: Text.PlainText
                text: "邀请好友得 " + AppContext.tesk.referralRewardText
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "referralCountersLbl"
                textFormat: Text.PlainText
                text: "已邀 " + AppContext.tesk.referralRewardedCount + " 人 · 获赠 " + AppContext.tesk.referralTotalRewardText + (AppContext.tesk.referralPendingCount > 0 ? " · 待激活 " + AppContext.tesk.referralPendingCount : "")
                color: Theme.accentText
                font.pixelSize: 10
                font.family: Theme.fontMono
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 26
                radius: Theme.radiusSmall
                color: Theme.accentSoft

                Text {
                    objectName: "inviteCodeLbl"
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: AppContext.tesk.inviteCode
                    color: Theme.accentText
                    font.bold: true
                    font.pixelSize: 12
                    font.family: Theme.fontMono
                    font.letterSpacing: 1
                    elide: Text.ElideRight
                }
            }
            HomeButton {
                id: copyCodeBtn
                objectName: "copyCodeBtn"
                implicitHeight: 26
                text: "复制码"
                fontSize: 10
                labelColor: Theme.textSecondary
                fill: Theme.bgSubtle
                hoverFill: Theme.bgHover
                onClicked: AppContext.tesk.copyInviteCode()
            }
            HomeButton {
                id: copyLinkBtn
                objectName: "copyLinkBtn"
                implicitHeight: 26
                text: "复制链接"
                fontSize: 10
                bold: true
                labelColor: Theme.textOnAccent
                fill: Theme.accent
                hoverFill: Theme.accentHover
                onClicked: AppContext.tesk.copyInviteLink()
            }
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: "好友绑定后在全新设备首登并完成首次 AI 对话，立赠你 " + AppContext.tesk.referralRewardText + "（同设备不计入）"
            color: Theme.textMuted
            font.pixelSize: 10
            font.family: Theme.fontSans
            wrapMode: Text.Wrap
        }
        RowLayout {
            objectName: "boundCodeRow"
            Layout.fillWidth: true
            visible: AppContext.tesk.referralBoundCode.length > 0
            spacing: 6

            Text {
                objectName: "boundCodeLbl"
                textFormat: Text.PlainText
                text: "已绑邀请码 " + AppContext.tesk.referralBoundCode
                color: Theme.textSecondary
                font.pixelSize: 10
                font.family: Theme.fontMono
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "boundStatusLbl"
                textFormat: Text.PlainText
                text: AppContext.tesk.referralBoundStatusText
                color: block.boundStatus === "rewarded" ? Theme.success : (block.boundStatus === "rejected" ? Theme.danger : Theme.warningText)
                font.bold: true
                font.pixelSize: 10
                font.family: Theme.fontSans
            }
        }
        RowLayout {
            objectName: "bindRow"
            Layout.fillWidth: true
            visible: AppContext.tesk.referralBoundCode.length === 0 && AppContext.tesk.referralCanBind
            spacing: 6

            TextField {
                id: inviteCodeInput
                objectName: "inviteCodeInput"
                Layout.fillWidth: true
                implicitHeight: 26
                placeholderText: "填写好友邀请码（如 VX7K9M2P）"
                placeholderTextColor: Theme.textMuted
                color: Theme.textPrimary
                font.pixelSize: 11
                font.family: Theme.fontMono
                maximumLength: 16
                leftPadding: 8
                rightPadding: 8
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: Theme.bgSurface
                    border.width: 1
                    border.color: inviteCodeInput.activeFocus ? Theme.accent : Theme.borderStrong
                }
                onAccepted: AppContext.tesk.bindInviteCode(inviteCodeInput.text)
            }
            HomeButton {
                id: bindInviteBtn
                objectName: "bindInviteBtn"
                implicitHeight: 26
                leftPadding: 10
                rightPadding: 10
                enabled: !AppContext.tesk.referralBinding && inviteCodeInput.text.trim().length >= 6
                text: AppContext.tesk.referralBinding ? "绑定中" : "绑定"
                bold: true
                fontSize: 10
                labelColor: Theme.accentText
                fill: Theme.accentSoft
                hoverFill: Theme.accentSoftHover
                disabledFill: Theme.bgSubtle
                borderWidth: 1
                borderColor: bindInviteBtn.enabled ? Theme.accentSoftBorder : Theme.borderDefault
                onClicked: AppContext.tesk.bindInviteCode(inviteCodeInput.text)
            }
        }
    }
}
