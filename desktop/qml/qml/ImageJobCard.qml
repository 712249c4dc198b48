// One job of the image history: its prompt (a bleed's title taken off), its tags and a grid of
// result tiles, one per picture asked for.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: jobCard
    objectName: "jobCard"

    required property var job
    required property int index
    required property var tab
    readonly property var imageGen: tab.imageGen

    readonly property string jobKind: job.jobKind ?? "create"
    readonly property bool isBleedJob: jobKind === "bleed"
    readonly property bool running: job.status === "running"
    readonly property var items: job.items ?? []
    readonly property var inputThumbs: job.inputThumbs ?? []
    readonly property string requestedSize: job.requestedSize ?? "auto"
    readonly property bool transparentJob: job.transparentBackground ?? false
    readonly property string displayPromptText: {
        const p = String(job.prompt ?? "").trim();
        if (!isBleedJob)
            return p;
        if (/^AI\s*(轮廓|智能)出血\s*\+[^·]*$/.test(p))
            return "";
        return p.replace(/^AI\s*(轮廓|智能)出血\s*\+[^·]*·\s*/, "").trim();
    }
    readonly property bool hasPromptText: displayPromptText.length > 0
    // 3 as "3", 2.5 as "2.5".
    readonly property string bleedWidthText: {
        const s = Number(job.bleedMm ?? 3).toFixed(1);
        return s.endsWith(".0") ? s.slice(0, -2) : s;
    }

    implicitHeight: inner.implicitHeight + 18
    radius: Theme.radiusCard
    color: Theme.bgSoft

    ColumnLayout {
        id: inner
        anchors.fill: parent
        anchors.margins: 9
        spacing: 7

        RowLayout {
            visible: jobCard.hasPromptText && jobCard.inputThumbs.length > 0
            spacing: 5

            Repeater {
                model: jobCard.hasPromptText ? jobCard.inputThumbs : []
                delegate: ImageThumb {
                    required property string modelData
                    objectName: "jobInputThumb"
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    source: modelData
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }

        RowLayout {
            visible: jobCard.hasPromptText
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "jobPromptLabel"
                Layout.fillWidth: true
                text: jobCard.displayPromptText
                // Written by the designer or the agent: markup in it is shown, never laid out.
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.family: Theme.fontSans
                color: Theme.textPrimary
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            ImageTabButton {
                objectName: "reusePromptBtn"
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                Layout.alignment: Qt.AlignTop
                radius: 5
                toolTipText: "复用提示词"
                toolTipDelay: 0
                iconName: "copy"
                iconColor: Theme.textMuted
                fill: hovered ? Theme.bgHover : "transparent"
                onClicked: jobCard.tab.putPrompt(jobCard.displayPromptText, true)
            }
            ImageDeleteJobButton {
                visible: !jobCard.running
                Layout.alignment: Qt.AlignTop
                onClicked: jobCard.imageGen.deleteHistoryJob(String(jobCard.job.id ?? ""))
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 5

            Repeater {
                model: jobCard.hasPromptText ? [] : jobCard.inputThumbs
                delegate: ImageThumb {
                    required property string modelData
                    objectName: "jobTagThumb"
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    source: modelData
                }
            }
            Text {
                objectName: "jobTimeLabel"
                text: jobCard.job.timeLabel ?? ""
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.family: Theme.fontMono
                color: Theme.textMuted
            }
            ImageTag {
                objectName: "bleedTag"
                visible: jobCard.isBleedJob
                fill: Theme.warningBg
                borderColor: Theme.warningBorder
                text: "AI 出血 +" + jobCard.bleedWidthText + "mm"
                textColor: Theme.warningText
                bold: true
            }
            ImageTag {
                objectName: "editTag"
                visible: jobCard.jobKind === "edit"
                fill: Theme.accentSoft
                borderColor: Theme.accentSoftBorder
                text: "AI 改图"
                textColor: Theme.accentText
                bold: true
            }
            ImageTag {
                objectName: "transparentTag"
                visible: jobCard.transparentJob
                fill: "#ECFEFF"
                borderColor: "#A5F3FC"
                text: "透明底 PNG"
                textColor: "#0E7490"
            }
            ImageTag {
                objectName: "sizeTag"
                visible: jobCard.requestedSize.length > 0 && jobCard.requestedSize !== "auto"
                fill: Theme.bgSubtle
                text: jobCard.requestedSize
                textColor: Theme.textSecondary
                family: Theme.fontMono
            }
            Item {
                Layout.fillWidth: true
            }
            ImageDeleteJobButton {
                visible: !jobCard.hasPromptText && !jobCard.running
                onClicked: jobCard.imageGen.deleteHistoryJob(String(jobCard.job.id ?? ""))
            }
        }

        GridLayout {
            id: grid
            Layout.fillWidth: true
            columns: jobCard.items.length > 1 ? 2 : 1
            columnSpacing: 7
            rowSpacing: 7

            Repeater {
                model: jobCard.items
                delegate: ImageResultTile {
                    Layout.fillWidth: true
                    Layout.preferredWidth: (grid.width - (grid.columns - 1) * 7) / grid.columns
                    Layout.preferredHeight: jobCard.items.length > 1 ? 168 : 226
                    tab: jobCard.tab
                    job: jobCard.job
                }
            }
        }
    }
}
