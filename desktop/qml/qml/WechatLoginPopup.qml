// The WeChat login: the controller's QR code and the state of its login, a fresh code on
// request, the account page in the browser. Closing it while the login still waits cancels it.
// A request sent while signed out opens it over the field it came from; the shared frame gives
// that field the keys back on close, so after Escape the designer types on where they were.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ModalFrame {
    id: popup

    frameWidth: 310

    onClosed: {
        if (AppContext.tesk.qrActive)
            AppContext.tesk.cancelWechatLogin();
    }

    Overlay.modal: Rectangle {
        color: "#550F172A"
        radius: Theme.radiusWindow
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true

            Text {
                Layout.fillWidth: true
                text: "微信扫码登录岚舟账号"
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: 14
                font.family: Theme.fontSans
            }
            HomeButton {
                id: loginCloseBtn
                objectName: "loginCloseBtn"
                // Reached by Tab, pressed by Space: the popup is modal, so the keys have nowhere else to go.
                focusPolicy: Qt.TabFocus
                implicitWidth: 24
                implicitHeight: 24
                leftPadding: 0
                rightPadding: 0
                iconName: "close"
                iconColor: Theme.textMuted
                fill: "transparent"
                hoverFill: "transparent"
                onClicked: popup.close()
            }
        }
        Text {
            objectName: "loginSubtitleLbl"
            Layout.fillWidth: true
            text: "免配置 API Key · 新机器首登立赠 ¥2.00 体验算力金（每机限领一次）"
            color: Theme.accentText
            font.pixelSize: 11
            font.family: Theme.fontSans
            horizontalAlignment: Text.AlignHCenter
            // At 11 px the line is wider than the popup and ran out over both of its edges; it
            // stays one line and shrinks only as far as the width needs.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
        }
        Rectangle {
            objectName: "qrBox"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 196
            implicitHeight: 196
            radius: 10
            color: "#FFFFFF"
            border.width: 1
            border.color: Theme.borderStrong

            Image {
                objectName: "qrImage"
                anchors.fill: parent
                anchors.margins: 8
                source: AppContext.tesk.qrImage
                fillMode: Image.PreserveAspectFit
                visible: AppContext.tesk.qrImage.length > 0
                // Keep the code's modules sharp: a blurred edge would not scan.
                smooth: false
            }
            Text {
                objectName: "qrPlaceholderLbl"
                anchors.centerIn: parent
                visible: AppContext.tesk.qrImage.length === 0
                text: AppContext.tesk.qrActive ? "正在加载二维码..." : "二维码未就绪"
                color: Theme.textMuted
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
        }
        Text {
            objectName: "qrStatusLbl"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: AppContext.tesk.qrStatus.length > 0 ? AppContext.tesk.qrStatus : "请使用微信扫一扫"
            color: Theme.textSecondary
            font.pixelSize: 11
            font.family: Theme.fontSans
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            HomeButton {
                id: refreshQrBtn
                objectName: "refreshQrBtn"
                focusPolicy: Qt.TabFocus
                Layout.fillWidth: true
                implicitHeight: 30
                text: "刷新二维码"
                labelColor: Theme.textPrimary
                radius: Theme.radiusControl
                fill: Theme.bgCanvas
                hoverFill: Theme.bgHover
                borderWidth: 1
                borderColor: Theme.borderStrong
                onClicked: AppContext.tesk.startWechatLogin()
            }
            HomeButton {
                id: accountCenterBtn
                objectName: "accountCenterBtn"
                focusPolicy: Qt.TabFocus
                implicitHeight: 30
                leftPadding: 12
                rightPadding: 12
                text: "官网账户"
                labelColor: Theme.accentText
                radius: Theme.radiusControl
                fill: Theme.accentSoft
                hoverFill: Theme.accentSoftHover
                borderWidth: 1
                borderColor: Theme.accentSoftBorder
                onClicked: AppContext.tesk.openAccountCenter()
            }
        }
    }
}
