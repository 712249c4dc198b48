// The copy button beside a prompt's bubble (see MessageDelegate), made the first time the
// pointer reaches the row (or the prompt is copied) and kept; it shows under the pointer.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: copyMsgBtn
    objectName: "copyMsgBtn"

    required property MessageDelegate row
    required property HoverHandler rowHover
    required property Item bubble

    z: 2
    x: bubble.x - 6 - width
    y: Math.min(8, Math.max(0, (bubble.height - 24) / 2))
    width: 24
    height: 24
    // Made under the pointer, it still fades in.
    opacity: 0
    Component.onCompleted: opacity = Qt.binding(() => (rowHover.hovered || hovered || row.justCopied) ? 1 : 0)
    Behavior on opacity { NumberAnimation { duration: 120 } }
    visible: row.fields.copyableText.length > 0 && opacity > 0.01
    enabled: visible
    hoverEnabled: true
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    ToolTip.visible: hovered
    ToolTip.delay: 300
    ToolTip.text: row.justCopied ? "已复制" : "复制"
    contentItem: Item {
        UiIcon {
            anchors.centerIn: parent
            name: copyMsgBtn.row.justCopied ? "check" : "copy"
            size: 12
            color: copyMsgBtn.row.justCopied ? Theme.success : (copyMsgBtn.hovered ? Theme.textPrimary : Theme.textMuted)
        }
    }
    background: Rectangle {
        radius: 6
        color: copyMsgBtn.row.justCopied ? Theme.successBg : (copyMsgBtn.hovered ? Theme.bgSubtle : "transparent")
    }
    onClicked: row.copyNow()
}
