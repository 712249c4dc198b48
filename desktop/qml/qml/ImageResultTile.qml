// One result picture of a job: waiting (with the time since submission), failed (with the
// reason) or done (the picture, its DPI badge and the action bar of placing, more and reuse).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: itemCard
    objectName: "itemCard"

    required property var modelData
    required property var tab
    required property var job
    readonly property var item: modelData
    readonly property var imageGen: tab.imageGen

    readonly property string jobKind: job.jobKind ?? "create"
    readonly property string jobId: String(job.id ?? "")
    readonly property int itemIndex: item.index ?? 0
    readonly property string fileUrl: item.fileUrl ?? ""
    readonly property string localPath: item.localPath ?? ""
    // The manager's model says where the item stands; a download that failed is "failed".
    readonly property string phase: item.phase ?? "waiting"
    readonly property bool isDone: phase === "ready"
    readonly property bool isErr: phase === "failed"
    readonly property bool isLoading: !isDone && !isErr
    // A download that found no service to answer is tried again for a while.
    readonly property bool retrying: item.downloadRetrying ?? false
    readonly property real dpi: item.bleedEffectiveDpi ?? 0
    readonly property bool aligned: item.bleedAligned ?? false
    readonly property real ncc: item.bleedNcc ?? 0
    readonly property bool showDpi: jobKind === "bleed" && dpi > 0

    // Size, DPI and alignment as the preview's title shows them.
    function metaText(): string {
        const w = item.width ?? 0, h = item.height ?? 0;
        let text = w > 0 && h > 0 ? w + "×" + h + " px" : "";
        if (showDpi) {
            text += (text.length > 0 ? " · " : "") + "~" + Math.round(dpi) + " DPI";
            if (aligned && ncc > 0)
                text += " · 对齐 " + Math.round(ncc) + "%";
        }
        return text;
    }
    function openPreview() {
        tab.previewFileUrl = fileUrl;
        tab.previewLocalPath = localPath;
        tab.previewTransparent = job.transparentBackground ?? false;
        tab.previewJobId = jobId;
        tab.previewItemIndex = itemIndex;
        tab.previewJobKind = jobKind;
        tab.previewBleedCropMarks = job.bleedCropMarks ?? false;
        tab.previewMetaText = metaText();
        tab.previewPopup.open();
    }
    function primaryAction() {
        if (jobKind === "bleed")
            imageGen.applyBleedResult(jobId, itemIndex, true, job.bleedCropMarks ?? false);
        else if (jobKind === "edit")
            imageGen.applyEditResult(jobId, itemIndex, true);
        else
            imageGen.placeToCanvas(localPath, "artboard_center", true);
    }

    radius: 9
    clip: true
    color: isErr ? Theme.dangerBg : Theme.bgCanvas
    border.width: 1
    border.color: isErr ? Theme.dangerBorder : Theme.borderDefault

    // Each state's content is made only while the tile is in it.
    Loader {
        anchors.centerIn: parent
        active: itemCard.isLoading
        sourceComponent: loadingState
    }
    Component {
        id: loadingState

        ColumnLayout {
        objectName: "tileLoading"
        spacing: 6

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            running: itemCard.isLoading
        }
        Text {
            objectName: "tileLoadingLabel"
            Layout.alignment: Qt.AlignHCenter
            text: itemCard.phase !== "downloading" ? itemCard.tab.formatElapsed(itemCard.job.createdAtMs ?? 0)
                : itemCard.retrying ? "网络不畅，正在重试下载原图…" : "正在下载原图…"
            font.pixelSize: 11
            font.family: Theme.fontSans
            color: Theme.textSecondary
        }
        }
    }

    Loader {
        anchors.fill: parent
        anchors.margins: 10
        active: itemCard.isErr
        sourceComponent: errorState
    }
    Component {
        id: errorState

        ColumnLayout {
        objectName: "tileError"
        spacing: 4

        Item {
            Layout.fillHeight: true
        }
        UiIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "alert"
            size: 18
            color: Theme.danger
        }
        Text {
            objectName: "tileErrorLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: String(itemCard.item.error ?? "").length > 0 ? String(itemCard.item.error) : "生成失败，已自动退还算力"
            // The service's words: markup in them is shown, never laid out or fetched.
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.family: Theme.fontSans
            color: Theme.danger
        }
        Item {
            Layout.fillHeight: true
        }
        }
    }

    Loader {
        anchors.fill: parent
        anchors.margins: 1
        active: itemCard.isDone && ((itemCard.job.transparentBackground ?? false) || (itemCard.item.bleedContoured ?? false))
        sourceComponent: ImageCheckerboard {}
    }

    Loader {
        anchors.fill: parent
        anchors.margins: 1
        active: itemCard.isDone
        sourceComponent: doneState
    }
    Component {
        id: doneState

    Item {

        Image {
            id: picture
            objectName: "tileImage"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: actionBar.top
            source: itemCard.isDone ? itemCard.fileUrl : ""
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            mipmap: true

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                onTapped: itemCard.openPreview()
            }
        }

        Rectangle {
            objectName: "dpiBadge"
            visible: itemCard.showDpi
            x: 5
            y: 5
            implicitWidth: dpiText.implicitWidth + 8
            implicitHeight: 16
            radius: 4
            color: "#CC0F172A"

            Text {
                id: dpiText
                anchors.centerIn: parent
                text: Math.round(itemCard.dpi) + " DPI" + (itemCard.aligned ? " · 对齐 " + Math.round(itemCard.ncc) + "%" : "")
                color: "#FFFFFF"
                font.pixelSize: 9
                font.family: Theme.fontMono
            }
        }

        Rectangle {
            id: actionBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 30
            color: "#F8FAFC"

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: Theme.divider
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 5
                anchors.rightMargin: 5
                spacing: 4

                ImageTabButton {
                    id: primaryBtn
                    objectName: "tilePrimaryBtn"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 22
                    enabled: !itemCard.imageGen.placing
                    radius: 5
                    label: itemCard.jobKind === "bleed" ? "置底应用出血" : (itemCard.jobKind === "edit" ? "原位替换原图" : "置入画布")
                    toolTipText: itemCard.jobKind === "bleed" ? "保持原稿矢量/高清图不动，仅将 AI 出血环精准置入原稿正下方"
                               : (itemCard.jobKind === "edit" ? "按原尺寸原位替换 Illustrator 中选中的图片" : "一键居中置入 Illustrator 画板并自动嵌入")
                    labelColor: "#FFFFFF"
                    labelBold: true
                    fill: itemCard.jobKind === "bleed" ? (hovered ? "#B45309" : Theme.warning) : (hovered ? Theme.accentHover : Theme.accent)
                    onClicked: itemCard.primaryAction()
                }
                ImageTabButton {
                    id: moreBtn
                    objectName: "tileMoreBtn"
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    radius: 5
                    toolTipText: "更多置入方式 / 保存 / 复制"
                    iconName: "chevronDown"
                    iconColor: Theme.textSecondary
                    fill: hovered ? Theme.bgHover : Theme.bgSurface
                    borderWidth: 1
                    borderColor: Theme.borderDefault
                    // The menu is made on first use.
                    onClicked: {
                        menuLoader.active = true;
                        (menuLoader.item as ImagePlaceMenu).open();
                    }

                    Loader {
                        id: menuLoader
                        active: false
                        sourceComponent: ImagePlaceMenu {
                            x: moreBtn.width - width
                            y: moreBtn.height + 2
                            tile: itemCard
                        }
                    }
                }
                ImageTabButton {
                    objectName: "tileContinueBtn"
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    radius: 5
                    toolTipText: "以此图继续（加为下一轮参考图）"
                    iconName: "plus"
                    iconColor: Theme.textSecondary
                    fill: hovered ? Theme.accentSoft : Theme.bgSurface
                    borderWidth: 1
                    borderColor: hovered ? Theme.accentSoftBorder : Theme.borderDefault
                    onClicked: {
                        itemCard.imageGen.addReferenceFromFileUrl(itemCard.localPath, "上轮成图");
                        itemCard.tab.promptEdit.forceActiveFocus();
                    }
                }
            }
        }
    }
    }
}
