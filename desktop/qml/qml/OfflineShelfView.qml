// The capsule shelf tab's place in the window; the shelf's views are not open in this build.
import QtQuick

Item {
    id: shelf

    NotYetOpenNotice {
        anchors.centerIn: parent
        width: parent.width - 48
        iconName: "capsule"
        title: "胶囊库"
        detail: "胶囊库页面尚未开放；可在「对话」中让助手直接处理当前文档。"
    }
}
