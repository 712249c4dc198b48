// The card at the bottom of the image tab: the references (dropped, pasted, picked), the prompt
// or, for a bleed, its optional hint, and the toolbar with count, transparency, polish, price
// and send. Everything but the prompt's text lives in the image manager.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: composerCard
    objectName: "composerCard"

    required property var tab
    readonly property var imageGen: tab.imageGen
    property alias promptEdit: promptEdit
    readonly property bool bleedMode: imageGen.workMode === "bleed"
    readonly property bool editMode: imageGen.workMode === "edit"
    readonly property int refCount: imageGen.referenceImages.length
    readonly property bool promptEmpty: promptEdit.text.trim().length === 0
    // 3 as "3", 2.5 as "2.5".
    readonly property string bleedWidthText: {
        const s = Number(imageGen.bleedMm).toFixed(1);
        return s.endsWith(".0") ? s.slice(0, -2) : s;
    }

    implicitHeight: inner.implicitHeight + 16
    radius: 14
    color: dropArea.containsDrag || promptEdit.activeFocus ? Theme.bgSurface : Theme.bgSubtle
    border.width: dropArea.containsDrag || promptEdit.activeFocus ? 1.5 : 0
    border.color: Theme.accent

    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (!drop.hasUrls) {
                drop.accepted = false;
                return;
            }
            for (let i = 0; i < drop.urls.length; ++i)
                composerCard.imageGen.addReferenceFromFileUrl(String(drop.urls[i]), "");
            drop.acceptProposedAction();
        }
    }

    ColumnLayout {
        id: inner
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        Flickable {
            objectName: "referenceStrip"
            visible: !composerCard.bleedMode && composerCard.refCount > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            clip: true
            contentWidth: strip.implicitWidth
            contentHeight: 46
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds

            Row {
                id: strip
                spacing: 6

                Repeater {
                    model: composerCard.imageGen.referenceImages
                    delegate: Rectangle {
                        id: refTile
                        required property var modelData
                        required property int index
                        objectName: "referenceTile"
                        width: 44
                        height: 44
                        radius: 7
                        color: Theme.bgSubtle
                        border.width: 1
                        border.color: Theme.borderDefault
                        clip: true

                        Image {
                            anchors.fill: parent
                            anchors.margins: 1
                            source: refTile.modelData.fileUrl ?? ""
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            sourceSize.width: 88
                            sourceSize.height: 88
                        }
                        Rectangle {
                            x: 2
                            y: parent.height - height - 2
                            width: 14
                            height: 14
                            radius: 4
                            color: "#CC0F172A"

                            Text {
                                anchors.centerIn: parent
                                text: String(refTile.index + 1)
                                color: "#FFFFFF"
                                font.pixelSize: 9
                                font.bold: true
                                font.family: Theme.fontMono
                            }
                        }
                        ImageTabButton {
                            objectName: "removeReferenceBtn"
                            x: parent.width - width - 1
                            y: 1
                            width: 15
                            height: 15
                            radius: 8
                            fill: "#CC0F172A"
                            iconName: "close"
                            iconSize: 8
                            iconColor: "#FFFFFF"
                            onClicked: composerCard.imageGen.removeReferenceAt(refTile.index)
                        }
                    }
                }

                ImageTabButton {
                    objectName: "addReferenceTile"
                    visible: composerCard.refCount < composerCard.imageGen.maxReferences
                    width: 44
                    height: 44
                    radius: 7
                    toolTipText: "继续添加参考图（最多 " + composerCard.imageGen.maxReferences + " 张）"
                    toolTipDelay: 0
                    iconName: "plus"
                    iconSize: 16
                    iconColor: Theme.textMuted
                    fill: hovered ? Theme.bgHover : Theme.bgCanvas
                    borderWidth: 1
                    borderColor: Theme.borderStrong
                    onClicked: composerCard.imageGen.pickReferenceFiles()
                }
            }
        }

        ScrollView {
            id: promptScroll
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(84, Math.max(42, promptEdit.contentHeight + 10))
            clip: true

            TextArea {
                id: promptEdit
                objectName: "promptEdit"
                placeholderText: composerCard.bleedMode ? "（可选）补充出血边缘延展要求，如「延续木纹桌面背景」，留空直接点右侧生成…"
                               : composerCard.editMode ? "输入修改要求，如「提取产品，透明背景，精修产品图」或「黑色改为红色」…"
                               : composerCard.refCount > 0 ? "描述如何修改或融合参考图（支持 Ctrl+V 贴图 / 拖图）…"
                               : "描述想生成的画面（支持 Ctrl+V 贴图或上方抓取画布）…"
                placeholderTextColor: Theme.textMuted
                color: Theme.textPrimary
                font.family: Theme.fontSans
                font.pixelSize: 12
                selectionColor: "#DBEAFE"
                selectedTextColor: Theme.textPrimary
                wrapMode: TextEdit.Wrap
                padding: 2
                background: null
                selectByMouse: true

                Keys.onPressed: function (event) {
                    const mods = event.modifiers;
                    const ctrl = (mods & Qt.ControlModifier) !== 0;
                    const alt = (mods & Qt.AltModifier) !== 0;
                    const shift = (mods & Qt.ShiftModifier) !== 0;
                    // While pinyin is being composed, Enter chooses the candidate: generating then
                    // would send the prompt without the words being typed.
                    if (promptEdit.preeditText.length > 0) {
                        event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
                        return;
                    }
                    if (ctrl && !alt && event.key === Qt.Key_V) {
                        if (shift) {
                            promptEdit.paste();
                            event.accepted = true;
                        } else {
                            event.accepted = composerCard.imageGen.pasteReferenceFromClipboard(true);
                        }
                        return;
                    }
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !shift) {
                        event.accepted = true;
                        composerCard.tab.submitGeneration();
                        return;
                    }
                    event.accepted = false;
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            ImageTabButton {
                id: addRefBtn
                objectName: "addRefBtn"
                visible: !composerCard.bleedMode
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                enabled: composerCard.refCount < composerCard.imageGen.maxReferences
                toolTipText: "上传本地参考图（PNG/JPG/WebP，最多 " + composerCard.imageGen.maxReferences + " 张）"
                iconName: "plus"
                iconSize: 13
                iconColor: hovered ? Theme.accent : Theme.textSecondary
                fill: hovered ? Theme.bgHover : "transparent"
                onClicked: composerCard.imageGen.pickReferenceFiles()
            }

            ImageSegmented {
                id: countSelector
                objectName: "countSelector"
                radius: 6
                buttonHeight: 22
                buttonWidth: 22
                buttonRadius: 4
                gap: 1
                labelSize: 11
                labelFamily: Theme.fontMono
                objectPrefix: "count_"
                entries: [1, 2, 3, 4].map(n => ({
                            id: String(n),
                            label: String(n),
                            tip: "生成 " + n + " 张（" + composerCard.tab.formatCost(n) + "）"
                        }))
                activeId: String(composerCard.imageGen.generateCount)
                onPicked: id => composerCard.imageGen.generateCount = Number(id)
            }

            ImageTabButton {
                id: transBtn
                objectName: "transBtn"
                readonly property bool on: composerCard.imageGen.transparentBackground
                visible: !composerCard.bleedMode
                Layout.preferredHeight: 26
                leftPadding: 7
                rightPadding: 7
                toolTipText: "输出真透明背景 PNG（适合贴纸、主体素材、包装元素）"
                label: "透明底"
                labelBold: on
                labelColor: on ? "#0E7490" : Theme.textSecondary
                fill: on ? "#ECFEFF" : (hovered ? Theme.bgHover : "transparent")
                onClicked: composerCard.imageGen.transparentBackground = !composerCard.imageGen.transparentBackground
            }

            ImageTabButton {
                id: polishBtn
                objectName: "polishBtn"
                visible: !composerCard.bleedMode
                Layout.preferredHeight: 26
                leftPadding: 6
                rightPadding: 7
                spacing: 3
                enabled: !composerCard.imageGen.polishing && !composerCard.imageGen.submitting && !composerCard.promptEmpty
                toolTipText: "AI 美化提示词（自动补全光影构图与配色细节）"
                iconName: "sparkles"
                iconColor: enabled ? Theme.accent : Theme.textMuted
                label: composerCard.imageGen.polishing ? "优化中" : "美化"
                labelColor: enabled ? Theme.textPrimary : Theme.textMuted
                fill: hovered && enabled ? Theme.accentSoft : "transparent"
                onClicked: composerCard.imageGen.polishPrompt(promptEdit.text)
            }

            Item {
                Layout.fillWidth: true
            }

            Text {
                objectName: "costLabel"
                Layout.alignment: Qt.AlignVCenter
                text: composerCard.tab.formatCost(composerCard.imageGen.generateCount)
                color: Theme.textSecondary
                font.pixelSize: 11
                font.bold: true
                font.family: Theme.fontMono
            }

            ImageTabButton {
                id: genBtn
                objectName: "genBtn"
                readonly property string cost: composerCard.tab.formatCost(composerCard.imageGen.generateCount)
                readonly property int count: composerCard.imageGen.generateCount
                Layout.preferredWidth: composerCard.bleedMode ? 90 : (composerCard.editMode ? 66 : 30)
                Layout.preferredHeight: 28
                radius: 8
                enabled: !composerCard.imageGen.submitting && (composerCard.bleedMode ? AppContext.tesk.connected : !composerCard.promptEmpty)
                busy: composerCard.imageGen.submitting
                toolTipDelay: 0
                toolTipText: composerCard.bleedMode ? "选中对象外扩 +" + composerCard.bleedWidthText + "mm 出血（" + count + " 张，预计 " + cost + "）"
                           : composerCard.editMode ? "AI 修改选中图片（" + count + " 张，预计 " + cost + "）"
                           : "生成 " + count + " 张（预计 " + cost + "）"
                iconName: composerCard.bleedMode || composerCard.editMode ? "" : "send"
                iconSize: 14
                iconColor: enabled ? "#FFFFFF" : Theme.textMuted
                label: composerCard.bleedMode ? "生成 AI 出血" : (composerCard.editMode ? "AI 改图" : "")
                labelSize: 11
                labelBold: true
                labelColor: enabled ? "#FFFFFF" : Theme.textMuted
                // Sending disables the button: its busy indicator stands on the disabled fill.
                fill: !enabled ? Theme.bgSubtle
                      : composerCard.bleedMode ? (hovered ? "#B45309" : Theme.warning)
                      : (hovered ? Theme.accentHover : Theme.accent)
                onClicked: composerCard.tab.submitGeneration()
            }
        }
    }
}
