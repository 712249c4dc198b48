// The WeChat login: the controller's QR code and its state. Closing it while the code is still
// waiting for a scan cancels that login.
import QtQuick
import QtQuick.Layouts

ModalFrame {
    id: popup

    frameWidth: 300

    onClosed: {
        if (AppContext.tesk.qrActive)
            AppContext.tesk.cancelWechatLogin();
    }

    contentItem: ColumnLayout {
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: "微信扫码登录"
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textPrimary
            font.bold: true
            font.pixelSize: 14
            font.family: Theme.fontSans
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 180
            Layout.preferredHeight: 180
            radius: Theme.radiusControl
            color: Theme.bgSoft
            border.width: 1
            border.color: Theme.borderDefault

            Image {
                objectName: "qrImage"
                anchors.fill: parent
                anchors.margins: 8
                source: AppContext.tesk.qrImage
                fillMode: Image.PreserveAspectFit
                visible: AppContext.tesk.qrImage.length > 0
            }
        }
        Text {
            objectName: "qrStatusLbl"
            Layout.fillWidth: true
            text: AppContext.tesk.qrStatus
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: 12
            font.family: Theme.fontSans
        }
        DialogButton {
            Layout.alignment: Qt.AlignHCenter
            text: "关闭"
            onClicked: popup.close()
        }
    }
}
