// The shown thread's execution records (script runs, system notes, offline runs), newest
// first, with a clear that removes exactly these and leaves the conversation alone.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ModalFrame {
    id: execLogPopup
    objectName: "execLogPopup"

    property var chatTab: null
    // The chat tab's records, newest first; copied into the dialog only while it is open.
    readonly property var records: chatTab && visible ? chatTab.chatMessages.records : []
    readonly property int count: records ? records.length : 0

    function str(v) { return v === undefined || v === null ? "" : String(v) }

    width: parent ? Math.min(364, parent.width - 24) : 364
    height: parent ? Math.min(480, parent.height - 96) : 480
    padding: 14

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            UiIcon { name: "history"; size: 14; color: Theme.accent }
            Label {
                objectName: "execLogTitle"
                text: "执行记录" + (execLogPopup.count >= 1 ? " (" + execLogPopup.count + ")" : "")
                font.family: Theme.fontSans
                font.pixelSize: 13
                font.bold: true
                color: Theme.textPrimary
                Layout.fillWidth: true
            }
            AbstractButton {
                id: clearLogsBtn
                objectName: "clearLogsBtn"
                visible: execLogPopup.count >= 1
                implicitHeight: 24
                padding: 8
                topPadding: 0
                bottomPadding: 0
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Label {
                    text: "清空记录"
                    font.family: Theme.fontSans
                    font.pixelSize: 10
                    color: Theme.dangerText
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: clearLogsBtn.hovered ? "#FEE2E2" : Theme.dangerBg
                    border.width: 1
                    border.color: Theme.dangerBorder
                }
                onClicked: AppContext.tesk.clearExecutionLogs()
            }
            AbstractButton {
                id: execCloseBtn
                implicitWidth: 24
                implicitHeight: 24
                hoverEnabled: true
                contentItem: Item {
                    UiIcon { anchors.centerIn: parent; name: "close"; size: 12; color: Theme.textMuted }
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: execCloseBtn.hovered ? Theme.bgSubtle : "transparent"
                }
                onClicked: execLogPopup.close()
            }
        }

        Item {
            visible: execLogPopup.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                spacing: 8
                UiIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "history"
                    size: 26
                    color: Theme.textDisabled
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "暂无脚本执行记录"
                    font.family: Theme.fontSans
                    font.pixelSize: 12
                    color: Theme.textMuted
                }
            }
        }

        ListView {
            objectName: "execLogList"
            visible: execLogPopup.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 7
            model: execLogPopup.records
            ScrollBar.vertical: ScrollBar {
                id: logBar
                width: 6
                policy: ScrollBar.AsNeeded
                background: null
                contentItem: Rectangle {
                    implicitWidth: 6
                    radius: 3
                    color: logBar.pressed ? "#94A3B8" : "#CBD5E1"
                    opacity: logBar.active || logBar.hovered || logBar.pressed ? 0.9 : 0
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                }
            }
            delegate: Rectangle {
                id: logRow
                required property var modelData
                readonly property string role: execLogPopup.str(modelData.role)
                readonly property bool isErr: role === "error"
                readonly property string meta: execLogPopup.str(modelData.displayMeta)
                width: ListView.view.width
                height: logCol.implicitHeight + 16
                radius: Theme.radiusControl
                color: isErr ? Theme.dangerBg : Theme.bgCanvas
                border.width: 1
                border.color: isErr ? Theme.dangerBorder : Theme.borderDefault
                ColumnLayout {
                    id: logCol
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 5
                        UiIcon {
                            size: 12
                            name: logRow.isErr ? "alert" : (logRow.role === "system" ? "history" : "check")
                            color: logRow.isErr ? Theme.danger : (logRow.role === "system" ? Theme.textMuted : Theme.success)
                        }
                        Label {
                            objectName: "execLogRowTitle"
                            textFormat: Text.PlainText
                            text: execLogPopup.str(logRow.modelData.title).length > 0 ? execLogPopup.str(logRow.modelData.title) : "脚本执行"
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            font.bold: true
                            color: logRow.isErr ? Theme.dangerText : Theme.textPrimary
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            visible: text.length > 0
                            text: execLogPopup.str(logRow.modelData.timestamp)
                            font.family: Theme.fontMono
                            font.pixelSize: 10
                            color: Theme.textMuted
                        }
                    }
                    Label {
                        objectName: "execLogRowBody"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        text: execLogPopup.str(logRow.modelData.displayBody)
                        textFormat: Text.PlainText
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        lineHeight: 1.3
                        color: logRow.isErr ? Theme.dangerText : Theme.textSecondary
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "execLogRowMeta"
                        visible: logRow.meta.length > 0
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: logRow.meta
                        font.family: Theme.fontMono
                        font.pixelSize: 10
                        color: Theme.textMuted
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
