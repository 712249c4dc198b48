// Section 1 of the home tab: the cloud account. Logged out it invites the WeChat sign-in;
// logged in it shows the header, the wallet, the usage, the referral and the sync bar.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: section

    required property var window

    spacing: 6

    Rectangle {
        objectName: "accountCard"
        Layout.fillWidth: true
        implicitHeight: acctCardCol.implicitHeight + 24
        radius: 12
        color: Theme.bgSoft

        ColumnLayout {
            id: acctCardCol
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10

            ColumnLayout {
                objectName: "loggedOutView"
                Layout.fillWidth: true
                visible: !AppContext.tesk.loggedIn
                spacing: 8

                Text {
                    text: "微信扫码登录岚舟官网账号"
                    color: Theme.textPrimary
                    font.bold: true
                    font.pixelSize: 13
                    font.family: Theme.fontSans
                }
                Text {
                    Layout.fillWidth: true
                    text: "• 无需配置 API Key，统一接入岚舟胶囊云端 AI 引擎（按实际 Token 透明计费）\n• 新账号 + 新机器首登立赠 ¥2.00 体验算力金（每台机器限领一次）"
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.family: Theme.fontSans
                    lineHeight: 1.4
                    wrapMode: Text.Wrap
                }
                HomeButton {
                    id: wechatSignInBtn
                    objectName: "wechatSignInBtn"
                    Layout.fillWidth: true
                    implicitHeight: 34
                    text: "微信扫码登录（首登领 ¥2.00）"
                    labelColor: Theme.textOnAccent
                    bold: true
                    fontSize: 12
                    radius: Theme.radiusControl
                    fill: "#16A34A"
                    hoverFill: "#15803D"
                    onClicked: {
                        section.window.dialogOf("wechatLoginPopup").open();
                        AppContext.tesk.startWechatLogin();
                    }
                }
            }

            ColumnLayout {
                objectName: "loggedInView"
                Layout.fillWidth: true
                visible: AppContext.tesk.loggedIn
                spacing: 10

                HomeAccountHeader {
                    Layout.fillWidth: true
                }
                HomeWalletBlock {
                    Layout.fillWidth: true
                }
                HomeUsageBlock {
                    Layout.fillWidth: true
                    window: section.window
                }
                HomeReferralBlock {
                    Layout.fillWidth: true
                }
                HomeSyncBar {
                    Layout.fillWidth: true
                }
            }
        }
    }
}
