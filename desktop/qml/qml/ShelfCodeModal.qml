// The code of the root's `activeCodeCapsule`: its native script, editable and saved by hand
// for an own capsule (each save keeps the previous version), read-only for a built-in one,
// which is cloned instead; and the legacy script an imported capsule was converted from. The
// editor shows the stored text of the tab: a tab switch or a save replaces unsaved edits.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ShelfModal {
    id: modal

    readonly property var capsule: modal.shelfRoot ? modal.shelfRoot.activeCodeCapsule : null
    readonly property int tab: modal.shelfRoot ? modal.shelfRoot.codeTabIndex : 0
    readonly property bool hasJsx: modal.capsule !== null && String(modal.capsule.originalJsx || "").length > 0

    frameWidth: modal.shelfRoot ? Math.min(372, modal.shelfRoot.width - 18) : 372
    frameHeight: modal.shelfRoot ? Math.min(500, modal.shelfRoot.height - 60) : 500
    // Its own room: 18 px narrower than the shelf, not the other modals' 24.
    windowMargin: 18
    padding: 12

    Overlay.modal: Rectangle {
        color: "#550F172A"
        radius: Theme.radiusWindow
    }

    function storedText(): string {
        if (!modal.capsule)
            return "";
        return String((modal.tab === 1 ? modal.capsule.originalJsx : modal.capsule.code) || "");
    }
    function reloadEditor() {
        codeEditor.text = modal.storedText();
    }
    function capsuleId(): string {
        return modal.capsule ? String(modal.capsule.id) : "";
    }

    onAboutToShow: modal.reloadEditor()
    onTabChanged: modal.reloadEditor()
    onCapsuleChanged: modal.reloadEditor()

    ColumnLayout {
        id: codePopupCol
        objectName: "codePopupCol"
        anchors.fill: parent
        spacing: 8

        readonly property bool isBuiltinCap: modal.capsule !== null && String(modal.capsule.sourceType) === "builtin"

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                objectName: "codePopupTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: modal.capsule ? String(modal.capsule.displayName || "") + " · v" + (Number(modal.capsule.revision) || 1) : "源码查看"
                font.family: Theme.fontSans
                font.pixelSize: 13
                font.bold: true
                color: Theme.textPrimary
                elide: Text.ElideRight
            }
            AbstractButton {
                id: aiIterFromCodeBtn
                objectName: "aiIterFromCodeBtn"
                implicitHeight: 24
                leftPadding: 8
                rightPadding: 8
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                text: "✨ AI 迭代"
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                contentItem: Text {
                    text: aiIterFromCodeBtn.text
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    font.bold: true
                    color: aiIterFromCodeBtn.hovered ? Theme.textOnAccent : Theme.accentText
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: aiIterFromCodeBtn.hovered ? Theme.accent : Theme.accentSoft
                    border.width: 1
                    border.color: Theme.accentSoftBorder
                }
                onClicked: {
                    const id = modal.capsuleId();
                    if (id.length === 0)
                        return;
                    modal.close();
                    AppContext.tesk.openCapsuleThread(id);
                }
            }
            AbstractButton {
                objectName: "closeCodeBtn"
                implicitWidth: 24
                implicitHeight: 24
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                contentItem: Item {
                    UiIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 12
                        color: Theme.textMuted
                    }
                }
                background: Item {}
                onClicked: modal.close()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: [
                    {
                        "label": "岚舟胶囊 ES2023",
                        "name": "codeTabNative"
                    },
                    {
                        "label": "原始 JSX 备份",
                        "name": "codeTabJsx"
                    }
                ]
                delegate: AbstractButton {
                    id: tabBtn
                    required property var modelData
                    required property int index
                    readonly property bool selected: modal.tab === tabBtn.index
                    objectName: String(tabBtn.modelData.name)
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 26
                    enabled: tabBtn.index === 0 || modal.hasJsx
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    text: String(tabBtn.modelData.label)
                    HoverHandler {
                        cursorShape: tabBtn.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                    contentItem: Text {
                        text: tabBtn.text
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        font.bold: tabBtn.selected
                        color: !tabBtn.enabled ? Theme.textDisabled : tabBtn.selected ? Theme.accentText : Theme.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 5
                        color: tabBtn.selected ? Theme.accentSoft : Theme.bgCanvas
                        border.width: 1
                        border.color: tabBtn.selected ? Theme.accentSoftBorder : Theme.borderDefault
                    }
                    onClicked: {
                        if (modal.shelfRoot)
                            modal.shelfRoot.codeTabIndex = tabBtn.index;
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radiusSmall
            color: Theme.bgCanvas
            border.width: 1
            border.color: codeEditor.activeFocus ? Theme.accent : Theme.borderDefault

            ScrollView {
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                TextArea {
                    id: codeEditor
                    objectName: "codeEditor"
                    font.family: Theme.fontMono
                    font.pixelSize: 11
                    color: Theme.textPrimary
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    readOnly: modal.tab === 1 || codePopupCol.isBuiltinCap
                    padding: 0
                    background: Item {}
                    // Tab types the indentation of the code being edited; Ctrl+Tab (with Shift,
                    // backwards) leaves the editor for the save button, as in code editors. A
                    // read-only text takes no typing, so there Tab leaves it too. While pinyin is
                    // being composed these keys are the input method's: leaving the editor then
                    // would drop the words being typed (the frame leaves Escape to it too).
                    activeFocusOnTab: true
                    Component.onCompleted: AppContext.breakLinesWithShiftEnter(codeEditor)
                    Keys.onPressed: event => {
                        const tab = event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab;
                        if (codeEditor.preeditText.length > 0) {
                            event.accepted = tab;
                            return;
                        }
                        if (!tab)
                            return;
                        if (!codeEditor.readOnly && !(event.modifiers & Qt.ControlModifier))
                            return;
                        event.accepted = true;
                        const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier);
                        codeEditor.nextItemInFocusChain(forward).forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
                    }
                }
            }
        }

        RowLayout {
            visible: modal.tab === 0
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "codeFooterHint"
                Layout.fillWidth: true
                text: codePopupCol.isBuiltinCap ? "官方标品为只读，可点右侧派生副本编辑" : "可直接手动微调，保存时自动快照旧版"
                font.family: Theme.fontSans
                font.pixelSize: 10
                color: Theme.textMuted
                elide: Text.ElideRight
            }
            AbstractButton {
                id: saveCodeBtn
                objectName: "saveCodeBtn"
                implicitHeight: 28
                leftPadding: 10
                rightPadding: 10
                hoverEnabled: true
                // Reached from the editor by Ctrl+Tab and pressed by Space; a click leaves the
                // keys in the editor.
                focusPolicy: Qt.TabFocus
                text: codePopupCol.isBuiltinCap ? "克隆副本并改写" : "保存源码"
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                contentItem: Text {
                    text: saveCodeBtn.text
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    font.bold: true
                    color: Theme.textOnAccent
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Theme.radiusControl
                    color: saveCodeBtn.hovered ? Theme.accentHover : Theme.accent
                    border.width: saveCodeBtn.visualFocus ? 2 : 0
                    border.color: Theme.accentPressed
                }
                onClicked: {
                    const id = modal.capsuleId();
                    if (id.length === 0)
                        return;
                    if (codePopupCol.isBuiltinCap) {
                        modal.close();
                        AppContext.tesk.forkCapsuleAndOpenThread(id);
                        return;
                    }
                    if (AppContext.tesk.saveManualCapsuleCode(id, AppContext.typedText(codeEditor.textDocument))) {
                        const detail = AppContext.tesk.getCapsuleDetail(id);
                        if (detail && detail.id !== undefined && modal.shelfRoot)
                            modal.shelfRoot.activeCodeCapsule = detail;
                        modal.reloadEditor();
                    }
                }
            }
        }
    }
}
