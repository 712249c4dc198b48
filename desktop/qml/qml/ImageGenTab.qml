// The image tab's place in the window; image generation is not open in this build.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: tab

    spacing: 0

    NotYetOpenNotice {
        Layout.alignment: Qt.AlignVCenter
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        iconName: "image"
        title: "AI 生图"
        detail: "生图、出血扩展与图片编辑尚未开放，敬请期待。"
    }
}
