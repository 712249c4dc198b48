// A dialog of a part of the program that is not in this build: it says so and closes.
import QtQuick
import QtQuick.Layouts

ModalFrame {
    id: dialog

    property string iconName: "alert"
    property string title: ""
    property string detail: ""

    frameWidth: 316

    contentItem: ColumnLayout {
        spacing: 14

        NotYetOpenNotice {
            Layout.fillWidth: true
            iconName: dialog.iconName
            title: dialog.title
            detail: dialog.detail
        }
        DialogButton {
            objectName: "notYetOpenCloseBtn"
            Layout.alignment: Qt.AlignHCenter
            text: "知道了"
            onClicked: dialog.close()
        }
    }
}
