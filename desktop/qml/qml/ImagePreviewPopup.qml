// The large preview of one result: its size and quality in the title, the picture, and the
// primary placement, taking it as the next round's reference, and saving it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Popup {
    id: previewPopup
    objectName: "previewPopup"

    required property var tab
    readonly property var imageGen: tab.imageGen

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 24, 380) : 380
    height: parent ? Math.min(parent.height - 60, 520) : 520
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 10
    // The style's dimming (its shadow colour at half strength), rounded like the window's panel
    // so that the frameless window's clear corners stay clear.
    Overlay.modal: Rectangle {
        color: "#80000000"
        radius: Theme.radiusWindow
    }

    background: Rectangle {
        radius: 14
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderDefault
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            Text {
                objectName: "previewTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: "成图预览" + (previewPopup.tab.previewMetaText.length > 0 ? " · " + previewPopup.tab.previewMetaText : "")
                color: Theme.textPrimary
                font.pixelSize: 12
                font.bold: true
                font.family: Theme.fontSans
                elide: Text.ElideRight
            }
            ImageTabButton {
                objectName: "previewCloseBtn"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                iconName: "close"
                iconSize: 12
                iconColor: Theme.textMuted
                fill: hovered ? Theme.bgHover : "transparent"
                onClicked: previewPopup.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 8
            color: Theme.bgCanvas
            border.width: 1
            border.color: Theme.borderDefault
            clip: true

            Loader {
                anchors.fill: parent
                anchors.margins: 1
                active: previewPopup.tab.previewTransparent
                sourceComponent: ImageCheckerboard {
                    square: 12
                }
            }
            Image {
                objectName: "previewImage"
                anchors.fill: parent
                anchors.margins: 4
                source: previewPopup.tab.previewFileUrl
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            ImageTabButton {
                objectName: "previewPrimaryBtn"
                readonly property string kind: previewPopup.tab.previewJobKind
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                radius: 7
                label: kind === "bleed" ? "置底应用出血" : (kind === "edit" ? "原位替换原图" : "置入画布")
                labelSize: 12
                labelBold: true
                labelColor: "#FFFFFF"
                fill: kind === "bleed" ? (hovered ? "#B45309" : Theme.warning) : (hovered ? Theme.accentHover : Theme.accent)
                onClicked: {
                    const t = previewPopup.tab;
                    if (kind === "bleed" && t.previewJobId.length > 0)
                        previewPopup.imageGen.applyBleedResult(t.previewJobId, t.previewItemIndex, true, t.previewBleedCropMarks);
                    else if (kind === "edit" && t.previewJobId.length > 0)
                        previewPopup.imageGen.applyEditResult(t.previewJobId, t.previewItemIndex, true);
                    else
                        previewPopup.imageGen.placeToCanvas(t.previewLocalPath, "artboard_center", true);
                    previewPopup.close();
                }
            }
            ImageTabButton {
                objectName: "previewContinueBtn"
                Layout.preferredHeight: 30
                leftPadding: 10
                rightPadding: 10
                radius: 7
                label: "以此图继续"
                labelSize: 11
                labelColor: Theme.textPrimary
                fill: hovered ? Theme.bgHover : Theme.bgCanvas
                borderWidth: 1
                borderColor: Theme.borderDefault
                onClicked: {
                    previewPopup.imageGen.addReferenceFromFileUrl(previewPopup.tab.previewLocalPath, "上轮成图");
                    previewPopup.close();
                }
            }
            ImageTabButton {
                objectName: "previewSaveBtn"
                Layout.preferredHeight: 30
                leftPadding: 10
                rightPadding: 10
                radius: 7
                label: "另存为"
                labelSize: 11
                labelColor: Theme.textPrimary
                fill: hovered ? Theme.bgHover : Theme.bgCanvas
                borderWidth: 1
                borderColor: Theme.borderDefault
                onClicked: previewPopup.imageGen.saveImageAs(previewPopup.tab.previewLocalPath)
            }
        }
    }
}
