// The agent's run while it works: step counter, the model's plan, the tools run so far, and
// previews of the reasoning and the answer as they stream. Gone as soon as the run ends; the
// finished answer arrives in the feed.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: liveLoopBanner

    // The designer's choice to read the reasoning; kept across steps and runs.
    property bool thinkingExpanded: false

    readonly property var steps: AppContext.tesk.liveLoopSteps
    readonly property var plan: AppContext.tesk.agentPlan
    readonly property string thinking: AppContext.tesk.streamingThinking
    readonly property string answer: AppContext.tesk.streamingContent
    readonly property bool hasContent: steps.length > 0 || plan.length > 0 || thinking.length > 0 || answer.length > 0

    // Only the tail of a long reasoning is laid out.
    readonly property string thinkingTail: {
        const flat = liveLoopBanner.thinking.replace(/\s+/g, " ");
        return flat.length > 64 ? flat.slice(flat.length - 64) : flat;
    }
    readonly property string thinkingBody: liveLoopBanner.thinking.length > 600 ? "..." + liveLoopBanner.thinking.slice(liveLoopBanner.thinking.length - 600) : liveLoopBanner.thinking

    function planStatus(item) {
        const s = String(item?.status ?? "");
        return s.length > 0 ? s : "pending";
    }
    function stepStatus(step) {
        const s = String(step?.status ?? "");
        return s.length > 0 ? s : "running";
    }

    visible: AppContext.tesk.loopActive && liveLoopBanner.hasContent
    implicitHeight: bannerColumn.implicitHeight + 16
    radius: Theme.radiusCard
    color: Theme.bgSoft

    ColumnLayout {
        id: bannerColumn
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 6

        RowLayout {
            spacing: 6

            UiIcon {
                name: "sparkles"
                size: 12
                color: Theme.accent
            }
            Text {
                objectName: "loopStepLbl"
                Layout.fillWidth: true
                text: "处理中 · 第 " + AppContext.tesk.loopStep + "/" + AppContext.tesk.loopMaxSteps + " 步"
                font.pixelSize: 11
                font.bold: true
                font.family: Theme.fontSans
                color: Theme.textPrimary
                elide: Text.ElideRight
            }
        }

        ColumnLayout {
            objectName: "loopPlan"
            visible: liveLoopBanner.plan.length > 0
            Layout.fillWidth: true
            spacing: 3

            Repeater {
                model: liveLoopBanner.plan

                RowLayout {
                    id: planRow

                    required property var modelData
                    readonly property string status: liveLoopBanner.planStatus(modelData)
                    readonly property bool known: ["pending", "in_progress", "done", "failed"].indexOf(status) >= 0

                    objectName: "planRow"
                    Layout.fillWidth: true
                    spacing: 6

                    Item {
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 12

                        Rectangle {
                            objectName: "planPendingMark"
                            visible: planRow.status === "pending"
                            anchors.centerIn: parent
                            width: 6
                            height: 6
                            radius: 3
                            color: "transparent"
                            border.width: 1.2
                            border.color: Theme.textMuted
                        }
                        UiIcon {
                            visible: planRow.status !== "pending"
                            anchors.centerIn: parent
                            size: 11
                            name: planRow.status === "done" ? "check" : planRow.status === "failed" ? "alert" : "sparkles"
                            color: planRow.status === "done" ? Theme.success : planRow.status === "failed" ? Theme.danger : Theme.accent
                        }
                    }
                    Text {
                        objectName: "planTitle"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: String(planRow.modelData?.title ?? "")
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        font.family: Theme.fontSans
                        font.bold: planRow.status === "in_progress"
                        color: planRow.status === "in_progress" ? Theme.textPrimary : planRow.status === "done" ? Theme.textSecondary : planRow.status === "failed" ? Theme.danger : Theme.textMuted
                    }
                }
            }
        }

        Repeater {
            model: liveLoopBanner.steps

            RowLayout {
                id: stepRow

                required property var modelData
                readonly property string status: liveLoopBanner.stepStatus(modelData)

                objectName: "loopStepRow"
                Layout.fillWidth: true
                spacing: 6

                Item {
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12

                    UiIcon {
                        anchors.centerIn: parent
                        size: 11
                        name: stepRow.status === "done" ? "check" : stepRow.status === "error" ? "alert" : "more"
                        color: stepRow.status === "done" ? Theme.success : stepRow.status === "error" ? Theme.danger : Theme.accent
                    }
                }
                Text {
                    objectName: "loopStepName"
                    textFormat: Text.PlainText
                    text: String(stepRow.modelData?.label || stepRow.modelData?.tool || "")
                    font.pixelSize: 11
                    font.bold: true
                    font.family: Theme.fontSans
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "loopStepSummary"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: String(stepRow.modelData?.summary ?? "")
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    font.family: Theme.fontSans
                    color: Theme.textSecondary
                }
            }
        }

        ColumnLayout {
            objectName: "thinkingPreview"
            visible: liveLoopBanner.thinking.length > 0
            Layout.fillWidth: true
            spacing: 3

            Item {
                id: thinkingHeader
                objectName: "thinkingHeader"
                Layout.fillWidth: true
                implicitHeight: thinkingHeaderRow.implicitHeight

                RowLayout {
                    id: thinkingHeaderRow
                    anchors.fill: parent
                    spacing: 4

                    UiIcon {
                        name: liveLoopBanner.thinkingExpanded ? "chevronDown" : "chevronRight"
                        size: 11
                        color: Theme.textMuted
                    }
                    Text {
                        objectName: "thinkingHeaderLbl"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: liveLoopBanner.thinkingExpanded ? "思考过程" : "思考中：" + liveLoopBanner.thinkingTail
                        elide: Text.ElideLeft
                        font.pixelSize: 11
                        font.family: Theme.fontSans
                        color: Theme.textMuted
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: liveLoopBanner.thinkingExpanded = !liveLoopBanner.thinkingExpanded
                }
            }
            // The cut texts take their width from a box the layout sizes: a text whose width a
            // layout sets after its text is laid out loses the ellipsis of its last line when
            // that line ends at a line break, and the reader would not see that more follows.
            Item {
                visible: liveLoopBanner.thinkingExpanded
                Layout.fillWidth: true
                Layout.leftMargin: 15
                implicitHeight: thinkingBodyLbl.implicitHeight

                Text {
                    id: thinkingBodyLbl
                    objectName: "thinkingBody"
                    width: parent.width
                    text: liveLoopBanner.thinkingBody
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 8
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    font.family: Theme.fontSans
                    color: Theme.textMuted
                }
            }
        }

        Item {
            visible: liveLoopBanner.answer.length > 0
            Layout.fillWidth: true
            Layout.topMargin: 2
            implicitHeight: streamReplyLbl.implicitHeight

            Text {
                id: streamReplyLbl
                objectName: "streamReplyLbl"
                width: parent.width
                text: liveLoopBanner.answer
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 8
                elide: Text.ElideRight
                lineHeight: 1.45
                font.pixelSize: 12
                font.family: Theme.fontSans
                color: Theme.textPrimary
            }
        }
    }
}
