// The parameters of the root's `activeParamCapsule`, set before a run, with an optional live
// look at the outcome in the document. The controller serialises the previews (one in flight, the
// newest values next, answered once the canvas shows them) and lets a run take the place of a
// preview still running; this modal keeps track of what the canvas shows: a preview applied is
// kept by confirming, replaced when the values change and undone when the modal closes
// otherwise. The form keeps the values being edited: it is filled once per opening.
import QtQuick
import QtQuick.Layouts

ShelfModal {
    id: modal

    readonly property var capsule: modal.shelfRoot ? modal.shelfRoot.activeParamCapsule : null
    readonly property string capsuleId: modal.capsule && modal.capsule.id !== undefined ? String(modal.capsule.id) : ""

    property bool previewEnabled: false
    property bool previewApplied: false
    // A preview of this opening is in the document: the one applied, or the earlier one a failed
    // preview could not undo first. The next preview and a closing without confirming take it back.
    property bool previewOnCanvas: false
    property bool previewDirty: false
    property bool confirmedClose: false
    // Previews asked for in this opening and not answered yet, and answers still due to
    // requests this modal has given up (a closing, a rollback), which must not count.
    property int previewsPending: 0
    property int answersToIgnore: 0
    // The form's schema and starting values, taken at opening: reloading the capsule for the
    // click-behaviour switch must not reset the values being edited.
    property var formSchema: []
    property var formStart: ({})

    frameWidth: modal.shelfRoot ? Math.min(368, modal.shelfRoot.width - 24) : 368

    function triggerLivePreview() {
        if (!modal.previewEnabled || modal.capsuleId.length === 0 || !AppContext.tesk.connected)
            return;
        modal.previewDirty = true;
        modal.previewsPending += 1;
        AppContext.tesk.previewCapsuleById(modal.capsuleId, modalParamForm.values, modal.previewOnCanvas);
    }
    // The requests not yet answered are given up: their answers will not count.
    function forgetPending() {
        modal.answersToIgnore += modal.previewsPending;
        modal.previewsPending = 0;
    }
    function rollBack() {
        previewDebounceTimer.stop();
        if (modal.previewOnCanvas || modal.previewsPending > 0)
            AppContext.tesk.rollbackPreviewSilent();
        modal.forgetPending();
        modal.previewApplied = false;
        modal.previewOnCanvas = false;
        modal.previewDirty = false;
    }

    onAboutToShow: {
        const cap = modal.capsule;
        modal.formSchema = cap && cap.paramsSchema ? cap.paramsSchema : [];
        modal.formStart = cap && cap.effectiveParams ? cap.effectiveParams : ({});
        paramFormScroll.contentY = 0;
        modal.previewEnabled = false;
        modal.previewApplied = false;
        modal.previewOnCanvas = false;
        modal.previewDirty = false;
        modal.confirmedClose = false;
        modal.previewsPending = 0;
    }
    onClosed: {
        previewDebounceTimer.stop();
        if (!modal.confirmedClose && (modal.previewOnCanvas || modal.previewsPending > 0))
            AppContext.tesk.rollbackPreviewSilent();
        modal.forgetPending();
        modal.previewApplied = false;
        modal.previewOnCanvas = false;
        modal.previewDirty = false;
        modal.confirmedClose = false;
    }

    Timer {
        id: previewDebounceTimer
        objectName: "previewDebounceTimer"
        interval: 260
        repeat: false
        onTriggered: modal.triggerLivePreview()
    }

    Connections {
        target: AppContext.tesk
        function onCapsulePreviewFinished(capsuleId: string, ok: bool, error: string, onCanvas: bool) {
            if (modal.answersToIgnore > 0) {
                modal.answersToIgnore -= 1;
                return;
            }
            if (!modal.opened || modal.capsuleId.length === 0 || capsuleId !== modal.capsuleId)
                return;
            modal.previewsPending = Math.max(0, modal.previewsPending - 1);
            modal.previewApplied = ok;
            modal.previewOnCanvas = onCanvas;
            // Current only when nothing newer was asked for or edited since.
            if (ok && modal.previewsPending === 0 && !previewDebounceTimer.running)
                modal.previewDirty = false;
        }
    }

    ColumnLayout {
        width: modal.availableWidth
        height: modal.availableHeight
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "paramPopupTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: modal.capsule ? String(modal.capsule.displayName || "") + " · 参数设置" : "参数设置"
                font.family: Theme.fontSans
                font.pixelSize: 13
                font.bold: true
                color: Theme.textPrimary
                elide: Text.ElideRight
            }
            Rectangle {
                implicitWidth: 28
                implicitHeight: 18
                radius: 4
                color: Theme.accentSoft
                Text {
                    anchors.centerIn: parent
                    text: "Alt"
                    font.family: Theme.fontMono
                    font.pixelSize: 10
                    font.bold: true
                    color: Theme.accentText
                }
            }
        }
        // A long schema scrolls inside the modal, which never grows past the window: the rows
        // below the window's edge and the run button would otherwise be out of reach.
        ModalScrollArea {
            id: paramFormScroll
            objectName: "paramFormScroll"
            body: modalParamForm
            minimumShown: 36

            CapsuleParamForm {
                id: modalParamForm
                objectName: "modalParamForm"
                width: paramFormScroll.bodyWidth
                schema: modal.formSchema
                initialValues: modal.formStart
                onValuesEdited: {
                    if (!modal.previewEnabled)
                        return;
                    modal.previewDirty = true;
                    previewDebounceTimer.restart();
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "previewLabel"
                Layout.fillWidth: true
                text: modal.previewApplied ? "实时画布预览（已生效，取消将自动回滚）" : "实时画布预览"
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: modal.previewApplied ? Theme.accentText : Theme.textSecondary
                elide: Text.ElideRight
            }
            ToggleSwitch {
                id: previewSwitch
                objectName: "previewSwitch"
                checked: modal.previewEnabled
                enabled: AppContext.tesk.connected
                onToggled: {
                    const on = previewSwitch.checked;
                    // The click set `checked` itself; it follows the modal's state again.
                    previewSwitch.checked = Qt.binding(() => modal.previewEnabled);
                    modal.previewEnabled = on;
                    if (on)
                        modal.triggerLivePreview();
                    else
                        modal.rollBack();
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: "每次左键点击弹出此参数框"
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: Theme.textSecondary
            }
            ToggleSwitch {
                id: promptOnClickSwitch
                objectName: "promptOnClickSwitch"
                checked: modal.capsule !== null && modal.capsule.promptParamsOnClick === true
                onToggled: {
                    const on = promptOnClickSwitch.checked;
                    // The switch shows the stored state, reloaded below, not the click.
                    promptOnClickSwitch.checked = Qt.binding(() => modal.capsule !== null && modal.capsule.promptParamsOnClick === true);
                    if (modal.capsuleId.length === 0)
                        return;
                    AppContext.tesk.setCapsulePromptParamsOnClick(modal.capsuleId, on);
                    const detail = AppContext.tesk.getCapsuleDetail(modal.capsuleId);
                    if (detail && detail.id !== undefined && modal.shelfRoot)
                        modal.shelfRoot.activeParamCapsule = detail;
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ShelfModalButton {
                objectName: "cancelParamBtn"
                implicitHeight: 30
                text: "取消"
                onClicked: modal.close()
            }
            ShelfModalButton {
                id: runWithParamBtn
                objectName: "runWithParamBtn"
                Layout.fillWidth: true
                implicitHeight: 30
                kind: "primary"
                text: modal.previewApplied && !modal.previewDirty ? "确认保留并记住参数" : "运行并记住参数"
                onClicked: {
                    modal.confirmedClose = true;
                    previewDebounceTimer.stop();
                    const id = modal.capsuleId;
                    const values = modalParamForm.values;
                    if (id.length > 0) {
                        if (modal.previewApplied && !modal.previewDirty) {
                            AppContext.tesk.rememberCapsuleParams(id, values);
                        } else if (modal.previewOnCanvas) {
                            // The canvas shows older values: the newest replace them and stay.
                            AppContext.tesk.rememberCapsuleParams(id, values);
                            modal.answersToIgnore += 1;
                            AppContext.tesk.previewCapsuleById(id, values, true);
                            // Kept even while it runs: a later opening does not take it back.
                            AppContext.tesk.keepCapsulePreview();
                        } else {
                            AppContext.tesk.runCapsuleById(id, values, true);
                        }
                    }
                    modal.close();
                }
            }
        }
    }
}
