// The dialog in which old Illustrator scripts become capsules: one script pasted or picked,
// checked locally, converted by the hosted model and stored; or a pool file or folder scanned
// (JsxScanPage.qml). Everything it shows is the controller's answer; what the dialog keeps is
// the state of the script being imported, and it keeps it across closing, so a designer who
// closes it mid-way finds the script, the name and the result where they left them.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Popup {
    id: dialog

    property string defaultGroupId: ""
    property int modeTab: 0
    property string sourceFileName: ""
    property var precheck: null
    property var aiResult: null
    property string aiError: ""
    // The source was edited while its conversion ran: the result that comes is that of the text
    // sent, and it is stored with that text, so the card says so.
    property bool resultForEarlierText: false
    property bool programmaticTextUpdate: false
    property bool userEditedName: false

    // The scan page's state lives here as well, so it survives closing and page changes.
    property var scanResult: null
    property string poolSearch: ""
    property bool onlyEligible: true
    // Decided once: the button stays as it was when the dialog was made.
    readonly property bool hasDefaultPool: String(AppContext.tesk.defaultLegacyPoolPath()).length > 0

    readonly property bool converting: AppContext.tesk.aiTranspiling === true
    readonly property bool isSourceBlocked: dialog.precheck !== null && dialog.precheck !== undefined && dialog.precheck.eligible === false
    // The source's length without its surrounding blanks, counted up to 11: the dialog asks
    // only whether there is any and whether there is enough for a pre-check (more than ten), so
    // a count that stops there leaves the bindings on it asleep while the typing goes on. Taken
    // once per edit from the editor's two ends, a few characters first: reading the editor's
    // whole text rebuilds it from the document, a cost per key that grows with the script.
    property int sourceTrimmedLength: 0
    function trimmedLengthOf(edit: TextArea): int {
        const n = edit.length;
        let first = -1;
        for (let at = 0, step = 32; at < n && first < 0; at += step, step = 256) {
            const i = edit.getText(at, Math.min(n, at + step)).search(/\S/);
            if (i >= 0)
                first = at + i;
        }
        if (first < 0)
            return 0;
        for (let end = n, step = 32; end > first; end -= step, step = 256) {
            const start = Math.max(first, end - step);
            const last = edit.getText(start, end).search(/\S\s*$/);
            if (last >= 0)
                return Math.min(11, start + last - first + 1);
        }
        return 1;
    }
    readonly property bool hasValidSource: dialog.sourceTrimmedLength > 0 && !dialog.isSourceBlocked
    readonly property bool hasAiCode: dialog.aiResult !== null && dialog.aiResult !== undefined && dialog.aiResult.aiTranspiled === true && dialog.aiResult.eligible === true && dialog.textOf(dialog.aiResult.generatedCode).trim().length > 0
    readonly property bool hasAiUnsupported: dialog.aiResult !== null && dialog.aiResult !== undefined && dialog.aiResult.aiTranspiled === true && dialog.aiResult.eligible === false
    readonly property var groups: dialog.listOf(AppContext.tesk.shelfGroups)

    readonly property string demoJsx: "#target illustrator\n" + "// 传统 ExtendScript 刀线外扩脚本（含 ScriptUI 弹窗）\n" + "var win = new Window('dialog', '外扩专色刀线设置');\n" + "win.add('statictext', undefined, '外扩距离(mm):');\n" + "var mmInput = win.add('edittext', undefined, '2.5');\n" + "win.add('statictext', undefined, '专色名称:');\n" + "var spotInput = win.add('edittext', undefined, 'DieCut_Spot');\n" + "if (isAlt || win.show() === 1) {\n" + "  var doc = app.activeDocument;\n" + "  var sel = doc.selection;\n" + "  var b = VXGetBounds(sel, false);\n" + "  // 逐对象生成刀线...\n" + "}\n"

    signal capsuleSaved(string groupId, string capsuleId)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    width: parent ? Math.min(380, parent.width - 20) : 380
    height: parent ? Math.min(640, parent.height - 40) : 620
    closePolicy: dialog.converting ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    Overlay.modal: Rectangle {
        color: "#550F172A"
        radius: Theme.radiusWindow
    }
    background: Rectangle {
        radius: Theme.radiusWindow
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderWindow
    }

    function textOf(v: var): string {
        return v === undefined || v === null ? "" : String(v);
    }
    // Lists from the controller arrive as sequences, not arrays.
    function listOf(v: var): var {
        return Array.isArray(v) ? v : (v && typeof v === "object" && v.length !== undefined ? Array.from(v) : []);
    }

    function openForGroup(groupId: var) {
        dialog.defaultGroupId = dialog.textOf(groupId);
        dialog.selectTargetGroup(dialog.defaultGroupId);
        dialog.open();
    }

    function selectTargetGroup(preferredGroupId: string) {
        const list = dialog.groups;
        if (list.length === 0)
            return;
        if (preferredGroupId.length > 0) {
            for (let i = 0; i < list.length; ++i) {
                if (String(list[i].id) === preferredGroupId) {
                    groupCombo.currentIndex = i;
                    return;
                }
            }
        }
        for (let j = 0; j < list.length; ++j) {
            if (String(list[j].id) === "grp-local" || String(list[j].name) === "我的本地") {
                groupCombo.currentIndex = j;
                return;
            }
        }
        groupCombo.currentIndex = 0;
    }

    // The dialog's own writes into the source and the name, which the change handlers skip.
    function setTexts(fileName: string, name: string, source: string) {
        dialog.programmaticTextUpdate = true;
        dialog.sourceFileName = fileName;
        nameField.text = name;
        dialog.userEditedName = false;
        jsxInput.text = source;
        dialog.programmaticTextUpdate = false;
    }

    function sourceEdited() {
        if (dialog.programmaticTextUpdate)
            return;
        if (dialog.converting && !dialog.resultForEarlierText)
            dialog.resultForEarlierText = true;
        // Written only when they change: each write wakes every binding on them, and the dialog's
        // layout with them, on every keystroke.
        if (dialog.aiResult !== null)
            dialog.aiResult = null;
        if (dialog.aiError !== "")
            dialog.aiError = "";
        if (dialog.sourceTrimmedLength === 0) {
            precheckTimer.stop();
            dialog.precheck = null;
        } else if (dialog.sourceTrimmedLength > 10) {
            precheckTimer.restart();
        }
    }

    // The script as it was loaded and typed: the editor's `text` would give no-break spaces as
    // plain spaces and line separators as line feeds, a script that does something else.
    function sourceText(): string {
        return AppContext.typedText(jsxInput.textDocument);
    }

    function runPrecheck() {
        if (jsxInput.text.trim().length === 0) {
            dialog.precheck = null;
            return;
        }
        dialog.precheck = AppContext.tesk.analyzeJsxCode(dialog.sourceText(), nameField.text, dialog.sourceFileName);
        const suggested = dialog.precheck ? dialog.textOf(dialog.precheck.suggestedName) : "";
        if (nameField.text.trim().length === 0 && suggested.length > 0) {
            dialog.programmaticTextUpdate = true;
            nameField.text = suggested;
            dialog.programmaticTextUpdate = false;
        }
    }

    function loadFile(path: string) {
        if (path.length === 0)
            return;
        const r = AppContext.tesk.analyzeJsxFile(path);
        dialog.setTexts(dialog.textOf(r.fileName), dialog.textOf(r.suggestedName), dialog.textOf(r.originalJsx));
        dialog.resultForEarlierText = dialog.converting;
        precheckTimer.stop();
        dialog.precheck = r;
        dialog.aiResult = null;
        dialog.aiError = "";
    }

    function loadDemoJsx() {
        dialog.setTexts("外扩刀线_ScriptUI示例.jsx", "智能外扩刀线(JSX转)", dialog.demoJsx);
        dialog.resultForEarlierText = dialog.converting;
        precheckTimer.stop();
        dialog.aiResult = null;
        dialog.aiError = "";
        dialog.runPrecheck();
    }

    function startAiTranspile() {
        if (!dialog.hasValidSource || dialog.converting)
            return;
        precheckTimer.stop();
        dialog.aiError = "";
        dialog.resultForEarlierText = false;
        AppContext.tesk.transpileJsxWithAi(dialog.sourceText(), nameField.text, dialog.sourceFileName);
    }

    function storeResult() {
        const r = dialog.aiResult;
        const list = dialog.groups;
        const index = groupCombo.currentIndex;
        const groupId = index >= 0 && index < list.length ? String(list[index].id) : dialog.defaultGroupId;
        const name = nameField.text.length > 0 ? nameField.text : dialog.textOf(r.suggestedName);
        const original = dialog.textOf(r.originalJsx).length > 0 ? dialog.textOf(r.originalJsx) : dialog.sourceText();
        const id = String(AppContext.tesk.saveTranspiledCapsule(groupId, name, dialog.textOf(r.generatedCode), dialog.listOf(r.paramsSchema), original, r));
        if (id.length > 0)
            dialog.capsuleSaved(groupId, id);
        dialog.close();
    }

    function primaryAction() {
        if (dialog.hasAiCode)
            dialog.storeResult();
        else
            dialog.startAiTranspile();
    }

    function tierBgColor(tier: var): color {
        return tier === "A" ? Theme.successBg : tier === "B" ? Theme.accentSoft : tier === "C" ? Theme.warningBg : Theme.dangerBg;
    }
    function tierTextColor(tier: var): color {
        return tier === "A" ? Theme.successText : tier === "B" ? Theme.accentText : tier === "C" ? Theme.warningText : Theme.dangerText;
    }
    function tierBorderColor(tier: var): color {
        return tier === "A" ? Theme.successBorder : tier === "B" ? Theme.accentSoftBorder : tier === "C" ? Theme.warningBorder : Theme.dangerBorder;
    }

    function runScan(path: var) {
        const p = dialog.textOf(path);
        if (p.length === 0)
            return;
        dialog.scanResult = AppContext.tesk.scanJsxCollection(p);
    }

    Connections {
        target: AppContext.tesk
        // Also while the dialog is closed (the designer may close it during a conversion): the
        // conversion is paid for, and its result waits here for the dialog to be opened again.
        function onAiTranspileFinished(res) {
            if (res === undefined || res === null)
                return;
            const error = dialog.textOf(res.aiError);
            if (error.length > 0) {
                dialog.aiError = error;
                dialog.aiResult = null;
                return;
            }
            dialog.aiError = "";
            if (res.aiTranspiled === true) {
                dialog.aiResult = res;
                const suggested = dialog.textOf(res.suggestedName);
                if (suggested.length > 0 && (nameField.text.trim().length === 0 || !dialog.userEditedName)) {
                    dialog.programmaticTextUpdate = true;
                    nameField.text = suggested;
                    dialog.programmaticTextUpdate = false;
                }
            } else {
                dialog.precheck = res;
                dialog.aiResult = null;
            }
        }
    }

    // A flat button of the dialog: a rounded label (and icon) with its own hover colours.
    component FlatButton: Rectangle {
        id: flat

        property string label: ""
        property string iconName: ""
        property real iconSize: 12
        property int fontSize: 11
        property bool bold: false
        property int hpad: 9
        property color textColor: Theme.textSecondary
        property color hoverTextColor: flat.textColor
        property color fill: Theme.bgCanvas
        property color hoverFill: Theme.bgHover
        property color edge: Theme.borderDefault
        property color hoverEdge: flat.edge
        property int edgeWidth: 1
        property int gap: 5
        readonly property bool hovered: flatMouse.containsMouse && flat.enabled

        signal clicked

        implicitHeight: 28
        implicitWidth: flatRow.implicitWidth + 2 * flat.hpad
        radius: Theme.radiusControl
        color: flat.hovered ? flat.hoverFill : flat.fill
        border.width: flat.edgeWidth
        border.color: flat.hovered ? flat.hoverEdge : flat.edge

        Row {
            id: flatRow
            anchors.centerIn: parent
            spacing: flat.gap
            UiIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: flat.iconName.length > 0
                name: flat.iconName
                size: flat.iconSize
                color: flat.hovered ? flat.hoverTextColor : flat.textColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: flat.label
                font.family: Theme.fontSans
                font.pixelSize: flat.fontSize
                font.bold: flat.bold
                color: flat.hovered ? flat.hoverTextColor : flat.textColor
            }
        }
        MouseArea {
            id: flatMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: flat.clicked()
        }
    }

    // One missing interface named by the model.
    component ApiChip: Rectangle {
        id: chip
        property string label: ""
        property color textColor: Theme.dangerText
        objectName: "jsxApiChip"
        height: 18
        width: chipText.implicitWidth + 10
        radius: 4
        border.width: 1
        Text {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            textFormat: Text.PlainText
            font.family: Theme.fontMono
            font.pixelSize: 10
            color: chip.textColor
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Header
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            radius: Theme.radiusWindow
            color: Theme.bgSurface
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.divider
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 10
                spacing: 8
                Rectangle {
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    radius: 7
                    color: Theme.accentSoft
                    border.width: 1
                    border.color: Theme.accentSoftBorder
                    UiIcon {
                        anchors.centerIn: parent
                        name: "bolt"
                        size: 14
                        color: Theme.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        text: "JSX 升级转换器"
                        color: Theme.textPrimary
                        font.family: Theme.fontSans
                        font.bold: true
                        font.pixelSize: 13
                    }
                    Text {
                        text: "转译为原生高性能胶囊 · 永久离线自用"
                        color: Theme.textMuted
                        font.family: Theme.fontSans
                        font.pixelSize: 10
                    }
                }
                Rectangle {
                    id: jsxCloseBtn
                    objectName: "jsxCloseBtn"
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    radius: Theme.radiusSmall
                    color: closeMouse.containsMouse ? Theme.dangerBg : "transparent"
                    UiIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 13
                        color: closeMouse.containsMouse ? Theme.danger : Theme.textMuted
                    }
                    MouseArea {
                        id: closeMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.close()
                    }
                }
            }
        }

        // Page switcher
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            color: Theme.bgCanvas
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.divider
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 6
                Repeater {
                    model: ["单脚本转换 (.jsx)", "扫描脚本库 / 文件夹"]
                    delegate: Rectangle {
                        id: tabButton
                        required property int index
                        required property string modelData
                        readonly property bool active: dialog.modeTab === tabButton.index
                        objectName: "jsxModeTab" + tabButton.index
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        radius: Theme.radiusSmall
                        color: tabButton.active ? Theme.bgSurface : "transparent"
                        border.width: tabButton.active ? 1 : 0
                        border.color: Theme.accentSoftBorder
                        Text {
                            anchors.centerIn: parent
                            text: tabButton.modelData
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            font.bold: tabButton.active
                            color: tabButton.active ? Theme.accentText : Theme.textSecondary
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: dialog.modeTab = tabButton.index
                        }
                    }
                }
            }
        }

        // Single script page
        Flickable {
            id: singlePage
            objectName: "jsxSinglePage"
            visible: dialog.modeTab === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: singleColumn.implicitHeight + 10
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: singleColumn
                x: 12
                y: 10
                width: singlePage.width - 24
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    FlatButton {
                        id: jsxPickFileBtn
                        objectName: "jsxPickFileBtn"
                        label: "选择 .jsx 文件"
                        iconName: "upload"
                        bold: true
                        hpad: 10
                        textColor: Theme.accentText
                        fill: Theme.accentSoft
                        hoverFill: Theme.accentSoftHover
                        edge: Theme.accentSoftBorder
                        onClicked: dialog.loadFile(String(AppContext.tesk.pickFile("选择已有 .jsx 脚本文件", "Illustrator JSX (*.jsx *.js);;All files (*)", "")))
                    }
                    FlatButton {
                        id: jsxDemoBtn
                        objectName: "jsxDemoBtn"
                        label: "载入示例 JSX"
                        onClicked: dialog.loadDemoJsx()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    FlatButton {
                        id: jsxReconvertBtn
                        objectName: "jsxReconvertBtn"
                        visible: (dialog.hasAiCode || dialog.hasAiUnsupported) && !dialog.converting
                        label: "重新转换"
                        iconName: "refresh"
                        iconSize: 11
                        hpad: 8
                        gap: 4
                        onClicked: dialog.startAiTranspile()
                    }
                }

                Rectangle {
                    id: sourceBox
                    Layout.fillWidth: true
                    Layout.preferredHeight: dialog.hasAiCode || dialog.hasAiUnsupported ? 126 : 348
                    radius: Theme.radiusControl
                    color: Theme.bgCanvas
                    border.width: jsxInput.activeFocus ? 2 : 1
                    border.color: jsxInput.activeFocus ? Theme.accent : Theme.borderStrong

                    // The pre-check waits for a pause in editing, so typing never runs the analysis.
                    Timer {
                        id: precheckTimer
                        objectName: "precheckTimer"
                        interval: 350
                        repeat: false
                        onTriggered: {
                            if (!dialog.converting)
                                dialog.runPrecheck();
                        }
                    }

                    ScrollView {
                        anchors.fill: parent
                        anchors.margins: 4
                        clip: true
                        TextArea {
                            id: jsxInput
                            objectName: "jsxInput"
                            background: Rectangle {
                                color: Theme.bgCanvas
                            }
                            placeholderText: "粘贴已有 Illustrator .jsx 源码，或点击上方「选择 .jsx 文件」..."
                            placeholderTextColor: Theme.textMuted
                            color: Theme.textPrimary
                            font.family: Theme.fontMono
                            font.pixelSize: 11
                            wrapMode: TextEdit.Wrap
                            selectByMouse: true
                            Component.onCompleted: AppContext.breakLinesWithShiftEnter(jsxInput)
                            onTextChanged: {
                                dialog.sourceTrimmedLength = dialog.trimmedLengthOf(jsxInput);
                                dialog.sourceEdited();
                            }
                        }
                    }
                }

                Rectangle {
                    id: jsxBlockedBanner
                    objectName: "jsxBlockedBanner"
                    visible: dialog.isSourceBlocked && !dialog.converting
                    Layout.fillWidth: true
                    Layout.preferredHeight: blockedText.implicitHeight + 16
                    radius: Theme.radiusCard
                    color: Theme.dangerBg
                    border.width: 1
                    border.color: Theme.dangerBorder
                    Text {
                        id: blockedText
                        objectName: "jsxBlockedText"
                        anchors.fill: parent
                        anchors.margins: 8
                        text: dialog.precheck && dialog.textOf(dialog.precheck.reason).length > 0 ? dialog.textOf(dialog.precheck.reason) : "该脚本暂不支持转换"
                        textFormat: Text.PlainText
                        color: Theme.dangerText
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                    }
                }

                Rectangle {
                    id: jsxProgressBanner
                    objectName: "jsxProgressBanner"
                    visible: dialog.converting
                    Layout.fillWidth: true
                    Layout.preferredHeight: progressRow.implicitHeight + 16
                    radius: Theme.radiusCard
                    color: Theme.accentSoft
                    border.width: 1
                    border.color: Theme.accentSoftBorder
                    RowLayout {
                        id: progressRow
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 6
                        BusyIndicator {
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                            running: jsxProgressBanner.visible
                        }
                        Text {
                            objectName: "jsxProgressText"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: dialog.textOf(AppContext.tesk.aiTranspileStatus).length > 0 ? dialog.textOf(AppContext.tesk.aiTranspileStatus) : "正在 AI 转换 JSX..."
                            color: Theme.accentText
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                    }
                }

                Rectangle {
                    id: jsxErrorBanner
                    objectName: "jsxErrorBanner"
                    visible: dialog.aiError.length > 0 && !dialog.converting
                    Layout.fillWidth: true
                    Layout.preferredHeight: errorRow.implicitHeight + 16
                    radius: Theme.radiusCard
                    color: Theme.dangerBg
                    border.width: 1
                    border.color: Theme.dangerBorder
                    RowLayout {
                        id: errorRow
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 8
                        Text {
                            objectName: "jsxErrorText"
                            Layout.fillWidth: true
                            text: dialog.aiError
                            textFormat: Text.PlainText
                            color: Theme.dangerText
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                        }
                        FlatButton {
                            id: jsxRetryBtn
                            objectName: "jsxRetryBtn"
                            implicitHeight: 24
                            label: "重试"
                            fontSize: 10
                            bold: true
                            textColor: Theme.textOnAccent
                            fill: Theme.accent
                            hoverFill: Theme.accentHover
                            edgeWidth: 0
                            radius: Theme.radiusSmall
                            onClicked: dialog.startAiTranspile()
                        }
                    }
                }

                Rectangle {
                    id: jsxUnsupportedCard
                    objectName: "jsxUnsupportedCard"
                    visible: dialog.hasAiUnsupported && !dialog.converting
                    Layout.fillWidth: true
                    Layout.preferredHeight: unsupportedColumn.implicitHeight + 16
                    radius: Theme.radiusCard
                    color: Theme.dangerBg
                    border.width: 1
                    border.color: Theme.dangerBorder
                    ColumnLayout {
                        id: unsupportedColumn
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 6
                        Text {
                            objectName: "jsxUnsupportedText"
                            Layout.fillWidth: true
                            text: dialog.aiResult && dialog.textOf(dialog.aiResult.reason).length > 0 ? dialog.textOf(dialog.aiResult.reason) : "该脚本暂不支持转换"
                            textFormat: Text.PlainText
                            color: Theme.dangerText
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 4
                            visible: dialog.aiResult !== null && dialog.listOf(dialog.aiResult.missingApis).length > 0
                            Repeater {
                                model: dialog.aiResult ? dialog.listOf(dialog.aiResult.missingApis) : []
                                delegate: ApiChip {
                                    required property var modelData
                                    label: String(modelData)
                                    color: Theme.bgSurface
                                    border.color: Theme.dangerBorder
                                    textColor: Theme.dangerText
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    id: jsxConvertedCard
                    objectName: "jsxConvertedCard"
                    readonly property bool partial: dialog.aiResult !== null && dialog.aiResult.tier === "C"
                    readonly property real elapsedMs: dialog.aiResult && Number(dialog.aiResult.aiElapsedMs) > 0 ? Number(dialog.aiResult.aiElapsedMs) : 0
                    visible: dialog.hasAiCode && !dialog.converting
                    Layout.fillWidth: true
                    Layout.preferredHeight: convertedColumn.implicitHeight + 18
                    radius: Theme.radiusCard
                    color: Theme.bgCanvas
                    border.width: 1
                    border.color: jsxConvertedCard.partial ? Theme.warningBorder : Theme.successBorder
                    ColumnLayout {
                        id: convertedColumn
                        anchors.fill: parent
                        anchors.margins: 9
                        spacing: 7
                        Flow {
                            Layout.fillWidth: true
                            spacing: 5
                            Rectangle {
                                height: 20
                                width: statusPillText.implicitWidth + 12
                                radius: Theme.radiusPill
                                color: jsxConvertedCard.partial ? Theme.warningBg : Theme.successBg
                                border.width: 1
                                border.color: jsxConvertedCard.partial ? Theme.warningBorder : Theme.successBorder
                                Text {
                                    id: statusPillText
                                    objectName: "jsxStatusPill"
                                    anchors.centerIn: parent
                                    text: (jsxConvertedCard.partial ? "AI 部分转换" : "AI 转换完成") + (jsxConvertedCard.elapsedMs > 0 ? " · " + (jsxConvertedCard.elapsedMs / 1000).toFixed(1) + "s" : "")
                                    font.family: Theme.fontSans
                                    font.pixelSize: 10
                                    font.bold: true
                                    color: jsxConvertedCard.partial ? Theme.warningText : Theme.successText
                                }
                            }
                            Rectangle {
                                visible: dialog.aiResult !== null && dialog.aiResult.hasAlt === true
                                height: 20
                                width: altPillText.implicitWidth + 12
                                radius: Theme.radiusPill
                                color: Theme.accentSoft
                                border.width: 1
                                border.color: Theme.accentSoftBorder
                                Text {
                                    id: altPillText
                                    objectName: "jsxAltPill"
                                    anchors.centerIn: parent
                                    text: "Alt 参数 (" + (dialog.aiResult ? dialog.listOf(dialog.aiResult.paramsSchema).length : 0) + ")"
                                    font.family: Theme.fontSans
                                    font.pixelSize: 10
                                    color: Theme.accentText
                                }
                            }
                        }
                        Text {
                            objectName: "jsxEarlierTextNote"
                            visible: dialog.resultForEarlierText
                            Layout.fillWidth: true
                            text: "这是修改前脚本的转换结果，存入时保存的也是修改前的脚本；要包含刚才的修改，请点击「重新转换」。"
                            wrapMode: Text.Wrap
                            color: Theme.warningText
                            font.family: Theme.fontSans
                            font.pixelSize: 10
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 4
                            visible: dialog.aiResult !== null && dialog.listOf(dialog.aiResult.missingApis).length > 0
                            Repeater {
                                model: dialog.aiResult ? dialog.listOf(dialog.aiResult.missingApis) : []
                                delegate: ApiChip {
                                    required property var modelData
                                    label: String(modelData)
                                    color: Theme.warningBg
                                    border.color: Theme.warningBorder
                                    textColor: Theme.warningText
                                }
                            }
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 168
                            radius: Theme.radiusSmall
                            color: Theme.bgSurface
                            border.width: 1
                            border.color: Theme.borderDefault
                            ScrollView {
                                anchors.fill: parent
                                anchors.margins: 6
                                clip: true
                                TextArea {
                                    objectName: "jsxCodePreview"
                                    readOnly: true
                                    selectByMouse: true
                                    background: null
                                    padding: 0
                                    text: dialog.aiResult ? dialog.textOf(dialog.aiResult.generatedCode) : ""
                                    color: Theme.textPrimary
                                    font.family: Theme.fontMono
                                    font.pixelSize: 10
                                    wrapMode: TextEdit.Wrap
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            text: "脚本名称"
                            color: Theme.textMuted
                            font.family: Theme.fontSans
                            font.pixelSize: 10
                        }
                        TextField {
                            id: nameField
                            objectName: "nameField"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            placeholderText: "输入胶囊库显示名称"
                            color: Theme.textPrimary
                            font.family: Theme.fontSans
                            font.pixelSize: 12
                            leftPadding: 9
                            rightPadding: 9
                            onTextEdited: dialog.userEditedName = true
                            background: Rectangle {
                                color: Theme.bgCanvas
                                radius: Theme.radiusSmall
                                border.width: nameField.activeFocus ? 2 : 1
                                border.color: nameField.activeFocus ? Theme.accent : Theme.borderStrong
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.preferredWidth: 118
                        spacing: 3
                        Text {
                            text: "存入分组"
                            color: Theme.textMuted
                            font.family: Theme.fontSans
                            font.pixelSize: 10
                        }
                        ComboBox {
                            id: groupCombo
                            objectName: "groupCombo"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            font.family: Theme.fontSans
                            font.pixelSize: 12
                            model: dialog.groups
                            textRole: "name"
                            // Group names can come from a pool's categories: listed as plain
                            // text, as the shown one is, so markup in them stays text.
                            delegate: ItemDelegate {
                                id: groupItem
                                required property var modelData
                                required property int index
                                width: groupCombo.width
                                highlighted: groupCombo.highlightedIndex === groupItem.index
                                contentItem: Text {
                                    text: dialog.textOf(groupItem.modelData.name)
                                    textFormat: Text.PlainText
                                    color: Theme.textPrimary
                                    font: groupCombo.font
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                            }
                            contentItem: Text {
                                leftPadding: 8
                                rightPadding: 20
                                text: groupCombo.displayText
                                textFormat: Text.PlainText
                                color: Theme.textPrimary
                                font: groupCombo.font
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                            }
                            background: Rectangle {
                                color: Theme.bgCanvas
                                radius: Theme.radiusSmall
                                border.width: 1
                                border.color: Theme.borderStrong
                            }
                        }
                    }
                }

                Item {
                    Layout.preferredHeight: 6
                }
            }
        }

        JsxScanPage {
            id: scanPage
            objectName: "jsxScanPage"
            visible: dialog.modeTab === 1
            Layout.fillWidth: true
            Layout.fillHeight: true
            dialog: dialog
        }

        // Footer of the single script page
        Rectangle {
            visible: dialog.modeTab === 0
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            radius: Theme.radiusWindow
            color: Theme.bgSurface
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 1
                color: Theme.divider
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8
                FlatButton {
                    id: jsxCancelBtn
                    objectName: "jsxCancelBtn"
                    implicitHeight: 32
                    hpad: 14
                    label: "取消"
                    fontSize: 12
                    hoverFill: Theme.bgCanvas
                    onClicked: dialog.close()
                }
                Rectangle {
                    id: jsxPrimaryBtn
                    objectName: "jsxPrimaryBtn"
                    readonly property bool usable: !dialog.converting && (dialog.hasAiCode || dialog.hasValidSource)
                    readonly property color ink: jsxPrimaryBtn.usable ? Theme.textOnAccent : Theme.textDisabled
                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    radius: Theme.radiusControl
                    color: !jsxPrimaryBtn.usable ? Theme.bgDisabled : dialog.hasAiCode ? (primaryMouse.containsMouse ? Theme.successText : Theme.success) : (primaryMouse.containsMouse ? Theme.accentHover : Theme.accent)
                    Row {
                        anchors.centerIn: parent
                        spacing: 5
                        UiIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: dialog.hasAiCode ? "bolt" : "sparkles"
                            size: 13
                            color: jsxPrimaryBtn.ink
                        }
                        Text {
                            objectName: "jsxPrimaryLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: dialog.converting ? "AI 转换中..." : dialog.hasAiCode ? "存入离线胶囊库" : "AI 智能转换"
                            font.family: Theme.fontSans
                            font.pixelSize: 12
                            font.bold: true
                            color: jsxPrimaryBtn.ink
                        }
                    }
                    MouseArea {
                        id: primaryMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: jsxPrimaryBtn.usable ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: {
                            if (jsxPrimaryBtn.usable)
                                dialog.primaryAction();
                        }
                    }
                    ToolTip.visible: primaryMouse.containsMouse && !dialog.hasAiCode && AppContext.tesk.loggedIn !== true
                    ToolTip.delay: 300
                    ToolTip.text: "请先微信扫码登录岚舟账号"
                }
            }
        }
    }
}
