// Asks before the shown thread is emptied; the capsule's code and versions are never touched.
import QtQuick
import QtQuick.Layouts

ModalFrame {
    id: popup

    required property var chatTab

    frameWidth: 316
    windowMargin: 32

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            spacing: 8

            Rectangle {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                radius: 7
                color: Theme.dangerBg
                border.width: 1
                border.color: Theme.dangerBorder

                UiIcon {
                    anchors.centerIn: parent
                    name: "trash"
                    size: 13
                    color: Theme.danger
                }
            }
            Text {
                Layout.fillWidth: true
                text: "清空当前对话内容？"
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: 13
                font.family: Theme.fontSans
                elide: Text.ElideRight
            }
        }

        Text {
            objectName: "clearChatExplanation"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: popup.chatTab.inCapsuleThread ? "将清空当前胶囊线程的聊天记录，后续提问不再携带旧上下文；胶囊已保存的脚本代码与历史版本不受影响。" : "将清空「" + (AppContext.tesk.activeFreeChatTitle.length > 0 ? AppContext.tesk.activeFreeChatTitle : "新对话") + "」中的所有聊天内容，后续提问不再携带旧上下文。"
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: 12
            font.family: Theme.fontSans
            lineHeight: 1.4
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            DialogButton {
                id: cancelClearBtn
                objectName: "cancelClearBtn"
                text: "取消"
                onClicked: popup.close()
            }
            DialogButton {
                id: confirmClearBtn
                objectName: "confirmClearBtn"
                text: "确认清空"
                destructive: true
                onClicked: {
                    AppContext.tesk.clearCurrentThreadChat();
                    popup.chatTab.promptHistory = [];
                    popup.chatTab.promptHistoryIdx = -1;
                    popup.close();
                }
            }
        }
    }
}
