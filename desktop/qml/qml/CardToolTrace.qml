// The steps an agent run took (the feed's row gives them as shown), folded to a count until the
// designer opens them.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: trace

    required property var row

    spacing: 5
    AbstractButton {
        id: toggleTraceBtn
        objectName: "toggleTraceBtn"
        implicitHeight: 22
        leftPadding: 4
        rightPadding: 6
        hoverEnabled: true
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        contentItem: Row {
            spacing: 4
            UiIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "bolt"
                size: 11
                color: toggleTraceBtn.hovered ? Theme.accent : Theme.textMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "执行了 " + trace.row.fields.loopSteps.length + " 步"
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: toggleTraceBtn.hovered ? Theme.textPrimary : Theme.textMuted
            }
            UiIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: trace.row.loopTraceExpanded ? "chevronUp" : "chevronDown"
                size: 11
                color: toggleTraceBtn.hovered ? Theme.textPrimary : Theme.textMuted
            }
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: toggleTraceBtn.hovered ? Theme.bgSoft : "transparent"
        }
        onClicked: trace.row.loopTraceExpanded = !trace.row.loopTraceExpanded
    }
    Rectangle {
        visible: trace.row.loopTraceExpanded
        Layout.fillWidth: true
        implicitHeight: stepsCol.implicitHeight + 16
        radius: Theme.radiusControl
        color: Theme.bgSoft
        Column {
            id: stepsCol
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 6
            Repeater {
                model: trace.row.loopTraceExpanded ? trace.row.fields.loopSteps : []
                delegate: Column {
                    id: stepItem
                    required property var modelData
                    readonly property string status: modelData.status
                    width: stepsCol.width
                    spacing: 4
                    RowLayout {
                        width: parent.width
                        spacing: 6
                        Item {
                            implicitWidth: 14
                            implicitHeight: 12
                            UiIcon {
                                objectName: "stepIcon"
                                anchors.centerIn: parent
                                size: 12
                                name: stepItem.status === "done" ? "check" : (stepItem.status === "error" ? "alert" : "more")
                                color: stepItem.status === "done" ? Theme.success : (stepItem.status === "error" ? Theme.danger : Theme.textMuted)
                            }
                        }
                        Text {
                            objectName: "stepName"
                            textFormat: Text.PlainText
                            text: stepItem.modelData.label
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            font.bold: true
                            color: Theme.textPrimary
                        }
                        Text {
                            objectName: "stepSummary"
                            textFormat: Text.PlainText
                            text: stepItem.modelData.summary
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            color: Theme.textSecondary
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Text {
                            objectName: "stepTime"
                            visible: text.length > 0
                            text: stepItem.modelData.time
                            font.family: Theme.fontMono
                            font.pixelSize: 10
                            color: Theme.textMuted
                        }
                    }
                    Rectangle {
                        id: thumbBox
                        readonly property bool hasPreview: stepItem.modelData.previewImage.length > 0
                        visible: hasPreview
                        x: 20
                        width: 132
                        height: hasPreview ? 84 : 0
                        radius: 6
                        color: Theme.bgSubtle
                        clip: true
                        Image {
                            anchors.fill: parent
                            anchors.margins: 2
                            source: thumbBox.hasPreview ? stepItem.modelData.previewImage : ""
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                            asynchronous: true
                        }
                    }
                }
            }
        }
    }
}

