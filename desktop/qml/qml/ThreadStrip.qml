// The bar at the top of the chat: which thread is shown (a free chat or a capsule's
// development thread) and what can be done with it.
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: strip

    required property var chatTab

    readonly property bool capsuleMode: strip.chatTab.inCapsuleThread
    readonly property int recordCount: strip.chatTab.execRecordCount

    color: strip.capsuleMode ? Theme.accentSoft : Theme.bgSurface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: strip.capsuleMode ? Theme.accentSoftBorder : Theme.divider
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 4

        StripButton {
            id: threadSwitchBtn
            objectName: "threadSwitchBtn"
            Layout.fillWidth: true
            leftPadding: 6
            rightPadding: 6
            hoverColor: strip.capsuleMode ? Theme.accentSoftHover : Theme.bgSubtle
            toolTipText: strip.capsuleMode ? "切换对话或胶囊开发线程" : "切换对话（共 " + AppContext.tesk.freeChatSessions.length + " 个）"
            onClicked: strip.chatTab.window.dialogOf("threadSwitcherPopup").open()

            contentItem: RowLayout {
                spacing: 5

                UiIcon {
                    name: strip.capsuleMode ? "capsule" : "chat"
                    size: 12
                    color: strip.capsuleMode ? Theme.accent : Theme.textMuted
                }
                Text {
                    objectName: "threadTitleLbl"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: strip.capsuleMode ? "胶囊 · " + strip.chatTab.activeCapName + " v" + strip.chatTab.activeCapRev : (AppContext.tesk.activeFreeChatTitle.length > 0 ? AppContext.tesk.activeFreeChatTitle : "新对话")
                    font.pixelSize: 12
                    font.family: Theme.fontSans
                    font.bold: strip.capsuleMode
                    color: strip.capsuleMode ? Theme.accentText : Theme.textPrimary
                    elide: Text.ElideRight
                }
                UiIcon {
                    name: "chevronDown"
                    size: 11
                    color: Theme.textMuted
                }
            }
        }

        StripButton {
            id: newChatBtn
            objectName: "newChatBtn"
            visible: !strip.capsuleMode
            leftPadding: 8
            rightPadding: 9
            baseColor: Theme.accentSoft
            hoverColor: Theme.accentSoftHover
            toolTipText: "新建对话"
            onClicked: strip.chatTab.startNewChat()

            contentItem: Row {
                spacing: 3

                UiIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "plus"
                    size: 12
                    color: newChatBtn.hovered ? Theme.accentText : Theme.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "新对话"
                    font.pixelSize: 11
                    font.bold: true
                    font.family: Theme.fontSans
                    color: Theme.accentText
                }
            }
        }

        StripButton {
            id: clearChatBtn
            objectName: "clearChatBtn"
            visible: strip.chatTab.chatMessageCount > 0
            implicitWidth: 26
            hoverColor: Theme.dangerBg
            toolTipText: strip.capsuleMode ? "清空当前胶囊对话记录（不影响代码）" : "清空当前对话"
            onClicked: strip.chatTab.window.dialogOf("clearChatConfirmPopup").open()

            contentItem: Item {
                UiIcon {
                    anchors.centerIn: parent
                    name: "trash"
                    size: 13
                    color: clearChatBtn.hovered ? Theme.danger : Theme.textMuted
                }
            }
        }

        StripButton {
            id: execLogBtn
            objectName: "execLogBtn"
            leftPadding: 6
            rightPadding: 6
            implicitWidth: strip.recordCount > 0 ? execLogRow.implicitWidth + 12 : 26
            toolTipText: strip.recordCount > 0 ? "脚本执行记录（" + strip.recordCount + " 条）" : "脚本执行记录"
            onClicked: strip.chatTab.window.dialogOf("execLogPopup").open()

            contentItem: Item {
                Row {
                    id: execLogRow
                    anchors.centerIn: parent
                    spacing: 4

                    UiIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "history"
                        size: 13
                        color: execLogBtn.hovered ? Theme.textPrimary : Theme.textMuted
                    }
                    Rectangle {
                        objectName: "execCountBadge"
                        visible: strip.recordCount > 0
                        anchors.verticalCenter: parent.verticalCenter
                        height: 15
                        width: Math.max(15, execCountLbl.implicitWidth + 6)
                        radius: height / 2
                        color: execLogBtn.hovered ? Theme.accent : Theme.bgSubtle

                        Text {
                            id: execCountLbl
                            objectName: "execCountLbl"
                            anchors.centerIn: parent
                            text: String(strip.recordCount)
                            font.pixelSize: 9
                            font.bold: true
                            font.family: Theme.fontMono
                            color: execLogBtn.hovered ? Theme.textOnAccent : Theme.textSecondary
                        }
                    }
                }
            }
        }

        StripButton {
            id: revHistoryBtn
            objectName: "revHistoryBtn"
            visible: strip.capsuleMode
            leftPadding: 7
            rightPadding: 7
            hoverColor: Theme.bgSurface
            toolTipText: "查看版本快照并一键回滚"
            onClicked: strip.chatTab.window.dialogOf("revisionsPopup").open()

            contentItem: Text {
                text: "版本"
                font.pixelSize: 11
                font.family: Theme.fontSans
                color: revHistoryBtn.hovered ? Theme.accentText : Theme.textSecondary
                verticalAlignment: Text.AlignVCenter
            }
        }

        StripButton {
            id: runCurrentCapBtn
            objectName: "runCurrentCapBtn"
            visible: strip.capsuleMode
            enabled: !AppContext.tesk.busy
            leftPadding: 7
            rightPadding: 7
            hoverColor: Theme.bgSurface
            toolTipText: "在画板中运行该胶囊当前已保存版本"
            onClicked: AppContext.tesk.runCapsuleById(AppContext.tesk.activeThreadCapsuleId)

            contentItem: Text {
                text: "试跑"
                font.pixelSize: 11
                font.family: Theme.fontSans
                color: !runCurrentCapBtn.enabled ? Theme.textDisabled : runCurrentCapBtn.hovered ? Theme.accentText : Theme.textSecondary
                verticalAlignment: Text.AlignVCenter
            }
        }

        StripButton {
            id: exitThreadBtn
            objectName: "exitThreadBtn"
            visible: strip.capsuleMode
            implicitWidth: 26
            hoverColor: Theme.accentSoftHover
            toolTipText: "返回自由对话"
            onClicked: AppContext.tesk.switchToFreeChat()

            contentItem: Item {
                UiIcon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 11
                    color: exitThreadBtn.hovered ? Theme.textPrimary : Theme.textMuted
                }
            }
        }
    }
}
