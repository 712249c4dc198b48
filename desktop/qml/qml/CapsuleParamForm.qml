// The one parameter form of every capsule run: a capsule's schema becomes a column of labelled
// editors, and `values` holds the current value of every field. The shelf's parameter modal and
// the chat's inline re-run both embed it; it knows nothing of capsules or runs. An edit by the
// user replaces `values` with a new map and signals `valuesEdited`; a reset never signals.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "IconPaths.js" as IconPaths

Column {
    id: form

    property var schema: []
    property var initialValues: ({})
    property var values: ({})

    signal valuesEdited(var nextValues)
    // After every reset: each editor takes the new value of its key.
    signal valuesReset

    readonly property var fallbackFonts: [
        {
            "name": "ArialMT",
            "displayName": "Arial (ArialMT)"
        },
        {
            "name": "Arial-BoldMT",
            "displayName": "Arial Bold"
        },
        {
            "name": "MicrosoftYaHei",
            "displayName": "微软雅黑 (MicrosoftYaHei)"
        },
        {
            "name": "SimHei",
            "displayName": "黑体 (SimHei)"
        },
        {
            "name": "SimSun",
            "displayName": "宋体 (SimSun)"
        },
        {
            "name": "AdobeHeitiStd-Regular",
            "displayName": "Adobe 黑体"
        },
        {
            "name": "MyriadPro-Regular",
            "displayName": "Myriad Pro"
        },
        {
            "name": "Helvetica-Bold",
            "displayName": "Helvetica Bold"
        }
    ]
    readonly property var presets: [
        {
            "label": "品红",
            "cmyk": [0, 100, 0, 0]
        },
        {
            "label": "青",
            "cmyk": [100, 0, 0, 0]
        },
        {
            "label": "纯黑",
            "cmyk": [0, 0, 0, 100]
        },
        {
            "label": "大红",
            "cmyk": [0, 100, 100, 0]
        },
        {
            "label": "正绿",
            "cmyk": [100, 0, 100, 0]
        },
        {
            "label": "橙",
            "cmyk": [0, 60, 100, 0]
        }
    ]

    // The font choices, once per form rather than once per font field: the host's list (which
    // may hold hundreds) or the built-in one, and the names shown for them.
    readonly property bool hasFontField: form.asList(form.schema).some(f => f && f.type === "font")
    readonly property var fontOptions: {
        if (!form.hasFontField)
            return [];
        const host = form.asList(AppContext.tesk.hostFonts);
        return host.length > 0 ? host : form.fallbackFonts;
    }
    readonly property var fontNames: form.fontOptions.map(o => form.fontShownName(o))
    function fontShownName(o): string {
        return o.displayName !== undefined && String(o.displayName).length > 0 ? String(o.displayName) : String(o.name);
    }

    // The drop-down arrow of the choice boxes, one raster of the icon provider that every box
    // shares: the style's arrow recolours its own image for each box it is made for.
    readonly property string chevronSource: "image://teskicon/" + Theme.textSecondary.toString().slice(1) + "/00000000/2/" + encodeURIComponent(IconPaths.pathOf("chevronDown"))

    // One validator for every number box: each of its own would compile the same expression.
    readonly property RegularExpressionValidator numberValidator: RegularExpressionValidator {
        regularExpression: /^-?[0-9]*\.?[0-9]*$/
    }

    // The presets' screen colours, worked out once for every colour field.
    readonly property var presetColors: form.presets.map(p => form.cmykToPreviewColor(p.cmyk))
    // The index of the preset a CMYK value is, -1 for none.
    function presetIndex(cmyk): int {
        for (let i = 0; i < form.presets.length; ++i)
            if (form.presets[i].cmyk.every((c, j) => c === cmyk[j]))
                return i;
        return -1;
    }

    // Lists inside the controller's maps (a message's schema, a field's options) reach QML as
    // sequences, not as JS arrays.
    function asList(v): var {
        return Array.isArray(v) ? v : (v && typeof v === "object" && v.length !== undefined ? Array.from(v) : []);
    }
    function has(map, key): bool {
        return map !== null && map !== undefined && typeof map === "object" && Object.prototype.hasOwnProperty.call(map, key);
    }
    function initDefaults() {
        const next = {};
        const start = form.initialValues && typeof form.initialValues === "object" ? form.initialValues : {};
        for (const f of form.asList(form.schema)) {
            if (!f || f.key === undefined)
                continue;
            const k = String(f.key);
            next[k] = start[k] !== undefined ? start[k] : f.defaultValue;
        }
        form.values = next;
        // The host's font list is asked for once per form that has a font field.
        if (form.hasFontField && AppContext.tesk.connected && form.asList(AppContext.tesk.hostFonts).length === 0)
            AppContext.tesk.refreshHostFonts(false);
        form.valuesReset();
    }
    // How a value reads as text in the visibility rules: true/false, the shortest number, list
    // items joined by commas, null, undefined.
    function asText(v): string {
        return Array.isArray(v) ? v.map(x => form.asText(x)).join(",") : String(v);
    }
    function isFieldVisible(field): bool {
        const rule = field ? field.visibleWhen : undefined;
        if (!rule || rule.key === undefined || String(rule.key).length === 0)
            return true;
        const current = form.values[String(rule.key)];
        if (rule.equals !== undefined)
            return current === rule.equals || form.asText(current) === form.asText(rule.equals);
        if (rule.notEquals !== undefined)
            return current !== rule.notEquals && form.asText(current) !== form.asText(rule.notEquals);
        return true;
    }
    function applyEdit(key, v) {
        const next = Object.assign({}, form.values);
        next[key] = v;
        form.values = next;
        form.valuesEdited(next);
    }

    // CMYK: four integers 0..100 (anything else reads as magenta), and their screen colour.
    function normalizedCmyk(v): var {
        const list = form.asList(v);
        if (list.length < 4)
            return [0, 100, 0, 0];
        const out = [];
        for (let i = 0; i < 4; ++i) {
            const n = Number(list[i]);
            out.push(Math.min(100, Math.max(0, Math.round(isNaN(n) ? 0 : n))));
        }
        return out;
    }
    function cmykToPreviewColor(v): color {
        const c = form.normalizedCmyk(v);
        const k = 1 - c[3] / 100;
        return Qt.rgba((1 - c[0] / 100) * k, (1 - c[1] / 100) * k, (1 - c[2] / 100) * k, 1);
    }

    // While the form is being made its schema and start values arrive one after the other: the
    // values are set once, when it is complete, not once per property.
    property bool made: false
    onSchemaChanged: if (made) initDefaults()
    onInitialValuesChanged: if (made) initDefaults()
    Component.onCompleted: {
        made = true;
        initDefaults();
    }

    spacing: 8

    // Each row is placed by hand: a label column of 96 px, the editor beside it. A layout per row
    // (and per editor part) costs an attached object and a polish pass for every field of a form
    // whose geometry never changes but for its width.
    Repeater {
        model: form.asList(form.schema)
        delegate: Item {
            id: fieldRow
            required property var modelData
            readonly property string key: modelData && modelData.key !== undefined ? String(modelData.key) : ""
            readonly property string type: modelData && modelData.type !== undefined ? String(modelData.type) : "text"
            readonly property bool topAligned: type === "color" || (type === "text" && !!modelData.multiline)
            readonly property real labelTop: fieldRow.topAligned ? 5 : 0

            visible: form.isFieldVisible(modelData)
            width: form.width
            height: Math.max(fieldLabel.implicitHeight + fieldRow.labelTop, editorLoader.height)

            function startValue(): var {
                return form.has(form.values, fieldRow.key) ? form.values[fieldRow.key] : fieldRow.modelData.defaultValue;
            }
            function takeReset() {
                if (editorLoader.item)
                    editorLoader.item.fieldValue = fieldRow.startValue();
            }

            Text {
                id: fieldLabel
                objectName: "paramLabel_" + fieldRow.key
                y: fieldRow.topAligned ? fieldRow.labelTop : (fieldRow.height - height) / 2
                width: 96
                text: fieldRow.modelData.label !== undefined && String(fieldRow.modelData.label).length > 0 ? String(fieldRow.modelData.label) : fieldRow.key
                font.family: Theme.fontSans
                font.pixelSize: 12
                color: Theme.textSecondary
                elide: Text.ElideRight

                // The hint's hover area is made only for fields that have a hint: an idle loader
                // per row would still be an item and a binding in every row of the form.
                Component.onCompleted: if (fieldRow.modelData.hint)
                    hintArea.createObject(fieldLabel, {
                        "hint": String(fieldRow.modelData.hint)
                    })
            }

            Loader {
                id: editorLoader
                x: 106
                y: (fieldRow.height - height) / 2
                width: fieldRow.width - 106
                sourceComponent: {
                    switch (fieldRow.type) {
                    case "number":
                        return numberFieldComp;
                    case "boolean":
                        return booleanFieldComp;
                    case "select":
                        return selectFieldComp;
                    case "color":
                        return colorFieldComp;
                    case "font":
                        return fontFieldComp;
                    case "folder":
                    case "file":
                        return pathFieldComp;
                    case "text":
                        return fieldRow.modelData.multiline ? multilineTextFieldComp : textFieldComp;
                    default:
                        return textFieldComp;
                    }
                }
                onLoaded: {
                    item.field = fieldRow.modelData;
                    // While the form is being made its values come with the reset at its
                    // completion; an editor made later (a new schema) starts from them now.
                    if (form.made)
                        item.fieldValue = fieldRow.startValue();
                    item.valueEdited.connect(v => form.applyEdit(fieldRow.key, v));
                    // A connection rather than a Connections object per row; it goes with the row.
                    form.valuesReset.connect(fieldRow.takeReset);
                }
            }
        }
    }

    // A label's hint, shown while the pointer rests on the label.
    Component {
        id: hintArea
        Item {
            id: hintItem
            property string hint: ""
            anchors.fill: parent
            HoverHandler {
                id: labelHover
            }
            ToolTip.visible: labelHover.hovered
            ToolTip.delay: 300
            ToolTip.text: hintItem.hint
        }
    }

    // ---- Editors: each has `field`, `fieldValue` (its own copy) and `valueEdited(v)` --------

    component FramedBackground: Rectangle {
        property bool focused: false
        radius: Theme.radiusSmall
        color: focused ? Theme.bgSurface : Theme.bgCanvas
        border.width: focused ? 2 : 1
        border.color: focused ? Theme.accent : Theme.borderStrong
    }

    // A one-line box: a plain text input on the framed background, its placeholder drawn only
    // while it is empty. A styled text field costs several times as much to make, and a form
    // holds many.
    component LineBox: FramedBackground {
        id: lineBox
        property alias text: lineInput.text
        property alias inputName: lineInput.objectName
        property string placeholder: ""
        property string fontFamily: Theme.fontSans
        property int fontSize: 12
        property int hpad: 9
        signal textEdited

        implicitHeight: 28
        focused: lineInput.activeFocus
        TextInput {
            id: lineInput
            anchors.fill: parent
            // The tab key stops here as it did on the styled field.
            activeFocusOnTab: true
            leftPadding: lineBox.hpad
            rightPadding: lineBox.hpad
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            font.family: lineBox.fontFamily
            font.pixelSize: lineBox.fontSize
            color: Theme.textPrimary
            selectByMouse: true
            selectionColor: "#DBEAFE"
            selectedTextColor: Theme.textPrimary
            onTextEdited: lineBox.textEdited()
        }
        Text {
            anchors.fill: parent
            leftPadding: lineBox.hpad
            rightPadding: lineBox.hpad
            verticalAlignment: Text.AlignVCenter
            visible: lineBox.placeholder.length > 0 && lineInput.length === 0 && lineInput.preeditText.length === 0
            text: lineBox.placeholder
            font.family: lineBox.fontFamily
            font.pixelSize: lineBox.fontSize
            color: Theme.textMuted
            elide: Text.ElideRight
        }
    }

    // A preset of a colour field; the chosen one is ringed by the editor.
    component PresetChip: Rectangle {
        width: 20
        height: 20
        radius: 4
        border.width: 1
        border.color: Theme.borderDefault
    }

    // One CMYK channel's box as it reads: its letter and its whole number 0..100. The text input
    // that edits it is the colour editor's, laid over the box being edited.
    component ChannelBox: Rectangle {
        id: channelBox
        property alias letter: channelLetter.text
        property alias value: channelValue.text
        property bool editing: false

        height: 24
        radius: Theme.radiusSmall
        color: channelBox.editing ? Theme.bgSurface : Theme.bgCanvas
        border.width: channelBox.editing ? 1.5 : 1
        border.color: channelBox.editing ? Theme.accent : Theme.borderStrong
        Text {
            id: channelLetter
            x: 5
            anchors.verticalCenter: parent.verticalCenter
            font.family: Theme.fontMono
            font.pixelSize: 10
            font.bold: true
            color: Theme.textMuted
        }
        Text {
            id: channelValue
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: !channelBox.editing
            font.family: Theme.fontMono
            font.pixelSize: 11
            color: Theme.textPrimary
        }
    }

    // A flat button beside an editor: a rectangle under one pointer area, lighter than a styled
    // button, and never taking the focus from the editor.
    component SideButton: Rectangle {
        id: sideButton
        property string label: ""
        property string iconName: ""
        property string tip: ""
        readonly property bool hovered: sideMouse.containsMouse
        signal clicked

        width: sideButton.iconName.length > 0 ? 28 : buttonText.implicitWidth + 16
        height: 28
        radius: Theme.radiusSmall
        color: sideButton.hovered ? Theme.accentSoft : Theme.bgCanvas
        border.width: 1
        border.color: sideButton.hovered ? Theme.accentSoftBorder : Theme.borderStrong

        // A button with a label draws no icon, and a path shape is not cheap to make.
        Loader {
            anchors.centerIn: parent
            active: sideButton.iconName.length > 0
            sourceComponent: UiIcon {
                name: sideButton.iconName
                size: 13
                color: sideButton.hovered ? Theme.accentText : Theme.textSecondary
            }
        }
        Text {
            id: buttonText
            anchors.centerIn: parent
            visible: sideButton.label.length > 0
            text: sideButton.label
            font.family: Theme.fontSans
            font.pixelSize: 11
            color: sideButton.hovered ? Theme.accentText : Theme.textSecondary
        }
        MouseArea {
            id: sideMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: sideButton.clicked()
            ToolTip.visible: sideMouse.containsMouse && sideButton.tip.length > 0
            ToolTip.delay: 300
            ToolTip.text: sideButton.tip
        }
    }

    Component {
        id: numberFieldComp
        Item {
            id: numberEditor
            property var field: ({})
            property var fieldValue
            signal valueEdited(var v)

            readonly property bool hasMin: field.min !== undefined && field.min !== null
            readonly property bool hasMax: field.max !== undefined && field.max !== null
            readonly property bool pureInputMode: field.widget === "input" || !hasMin || !hasMax
            readonly property real step: field.step !== undefined && field.step !== null ? Number(field.step) : 0.1
            readonly property int decimals: step >= 1 ? 0 : (step >= 0.1 ? 1 : 2)
            readonly property string unit: field.unit !== undefined && field.unit !== null ? String(field.unit) : ""

            function clamp(n): real {
                if (hasMin && n < Number(field.min))
                    n = Number(field.min);
                if (hasMax && n > Number(field.max))
                    n = Number(field.max);
                return n;
            }
            function formatNum(v): string {
                const n = Number(v);
                return String(parseFloat((isNaN(n) ? 0 : n).toFixed(decimals)));
            }
            function commitNumber(raw) {
                let n = Number(raw);
                if (isNaN(n))
                    return;
                n = parseFloat(clamp(n).toFixed(decimals));
                fieldValue = n;
                if (!box.activeFocus)
                    box.text = formatNum(n);
                valueEdited(n);
            }

            implicitHeight: 28
            onFieldValueChanged: {
                if (!box.activeFocus)
                    box.text = formatNum(fieldValue);
            }

            Slider {
                id: slider
                visible: !numberEditor.pureInputMode
                width: numberEditor.width - numberFrame.width - 6
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                from: numberEditor.hasMin ? Number(numberEditor.field.min) : 0
                to: numberEditor.hasMax ? Number(numberEditor.field.max) : 1
                stepSize: numberEditor.step
                value: isNaN(Number(numberEditor.fieldValue)) || numberEditor.fieldValue === undefined ? from : Math.min(to, Math.max(from, Number(numberEditor.fieldValue)))
                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 4
                    radius: 2
                    color: Theme.borderDefault
                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: Theme.accent
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.pressed ? 16 : 14
                    height: width
                    radius: width / 2
                    color: Theme.bgSurface
                    border.width: 2
                    border.color: slider.pressed ? Theme.accentHover : Theme.accent
                }
                onMoved: {
                    numberEditor.commitNumber(slider.value);
                    box.text = numberEditor.formatNum(numberEditor.fieldValue);
                }
            }

            Rectangle {
                id: numberFrame
                anchors.right: parent.right
                height: 28
                width: numberEditor.pureInputMode ? numberEditor.width : (numberEditor.unit.length > 0 ? 78 : 60)
                radius: Theme.radiusSmall
                color: box.activeFocus ? Theme.bgSurface : Theme.bgCanvas
                border.width: box.activeFocus ? 2 : 1
                border.color: box.activeFocus ? Theme.accent : Theme.borderStrong

                Item {
                    anchors.fill: parent
                    anchors.leftMargin: 7
                    anchors.rightMargin: 6
                    TextInput {
                        id: box
                        objectName: "paramField_" + String(numberEditor.field.key)
                        width: unitText.visible ? parent.width - unitText.width - 3 : parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        clip: true
                        font.family: Theme.fontMono
                        font.pixelSize: 12
                        color: Theme.textPrimary
                        selectByMouse: true
                        selectionColor: "#DBEAFE"
                        selectedTextColor: Theme.textPrimary
                        horizontalAlignment: numberEditor.pureInputMode ? TextInput.AlignLeft : TextInput.AlignRight
                        validator: form.numberValidator
                        onTextEdited: {
                            const t = text.trim();
                            const n = Number(t);
                            if (t.length === 0 || t === "-" || t === "." || isNaN(n))
                                return;
                            numberEditor.fieldValue = numberEditor.clamp(n);
                            numberEditor.valueEdited(numberEditor.fieldValue);
                        }
                        onEditingFinished: {
                            const t = text.trim();
                            if (t.length > 0 && !isNaN(Number(t)))
                                numberEditor.commitNumber(t);
                            text = numberEditor.formatNum(numberEditor.fieldValue);
                        }
                    }
                    Text {
                        id: unitText
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: numberEditor.unit.length > 0
                        text: numberEditor.unit
                        font.family: Theme.fontMono
                        font.pixelSize: 10
                        color: Theme.textMuted
                    }
                }
            }
        }
    }

    Component {
        id: booleanFieldComp
        Row {
            id: booleanEditor
            property var field: ({})
            property var fieldValue
            signal valueEdited(var v)
            spacing: 8
            ToggleSwitch {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "paramField_" + String(booleanEditor.field.key)
                checked: !!booleanEditor.fieldValue
                onToggled: {
                    booleanEditor.fieldValue = checked;
                    booleanEditor.valueEdited(checked);
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: booleanEditor.fieldValue ? "开启" : "关闭"
                color: booleanEditor.fieldValue ? Theme.accentText : Theme.textMuted
                font.family: Theme.fontSans
                font.pixelSize: 11
            }
        }
    }

    Component {
        id: selectFieldComp
        // Closed, a choice box is a frame, its text and its arrow; the styled box (with its popup
        // and delegates) is made when the box is first clicked or given the focus, and then
        // stays. Most boxes of a long form are never opened.
        FocusScope {
            id: selectEditor
            objectName: "paramField_" + String(field.key)
            property var field: ({})
            property var fieldValue
            signal valueEdited(var v)

            readonly property var options: form.asList(field.options)
            property int currentIndex: -1
            readonly property string displayText: currentIndex >= 0 && currentIndex < options.length ? optionText(options[currentIndex]) : String(fieldValue === undefined ? "" : fieldValue)
            readonly property ComboBox box: boxLoader.item as ComboBox
            function optionValue(o): var {
                return o !== null && typeof o === "object" ? o.value : o;
            }
            function optionText(o): string {
                if (o !== null && typeof o === "object")
                    return String(o.label !== undefined && String(o.label).length > 0 ? o.label : o.value);
                return String(o);
            }
            function syncSelection() {
                let index = options.length > 0 ? 0 : -1;
                for (let i = 0; i < options.length; ++i)
                    if (String(optionValue(options[i])) === String(fieldValue)) {
                        index = i;
                        break;
                    }
                currentIndex = index;
                if (box)
                    box.currentIndex = index;
            }
            function makeBox(reason: int) {
                boxLoader.active = true;
                box.forceActiveFocus(reason);
            }

            implicitHeight: 28
            // Until the box is made, the tab chain stops here and hands the focus on to it.
            activeFocusOnTab: !boxLoader.active
            onActiveFocusChanged: if (activeFocus && !boxLoader.active)
                makeBox(Qt.TabFocusReason)
            onFieldChanged: syncSelection()
            onFieldValueChanged: syncSelection()

            FramedBackground {
                anchors.fill: parent
                visible: !boxLoader.active
                Text {
                    x: 9
                    width: parent.width - 9 - 42
                    height: parent.height
                    text: selectEditor.displayText
                    font.family: Theme.fontSans
                    font.pixelSize: 12
                    color: Theme.textPrimary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                Image {
                    x: parent.width - width
                    y: (parent.height - height) / 2
                    width: 20
                    height: 12
                    sourceSize: Qt.size(12, 12)
                    fillMode: Image.Pad
                    source: form.chevronSource
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        selectEditor.makeBox(Qt.MouseFocusReason);
                        selectEditor.box.popup.open();
                    }
                }
            }

            Loader {
                id: boxLoader
                anchors.fill: parent
                active: false
                sourceComponent: ComboBox {
                    id: realBox
                    font.family: Theme.fontSans
                    font.pixelSize: 12
                    model: selectEditor.options.map(o => selectEditor.optionText(o))
                    currentIndex: selectEditor.currentIndex
                    displayText: selectEditor.displayText
                    onActivated: i => {
                        selectEditor.currentIndex = i;
                        selectEditor.fieldValue = selectEditor.optionValue(selectEditor.options[i]);
                        selectEditor.valueEdited(selectEditor.fieldValue);
                    }
                    background: FramedBackground {
                        focused: realBox.activeFocus
                    }
                    indicator: Image {
                        x: realBox.mirrored ? realBox.padding : realBox.width - width - realBox.padding
                        y: realBox.topPadding + (realBox.availableHeight - height) / 2
                        width: 20
                        height: 12
                        sourceSize: Qt.size(12, 12)
                        fillMode: Image.Pad
                        source: form.chevronSource
                    }
                    contentItem: Text {
                        leftPadding: 9
                        rightPadding: 22
                        text: realBox.displayText
                        font: realBox.font
                        color: Theme.textPrimary
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    Component {
        id: colorFieldComp
        // Placed by hand, as the rows are: a positioner per part costs an item and a pass.
        Item {
            id: colorEditor
            property var field: ({})
            property var fieldValue
            signal valueEdited(var v)
            readonly property var cmyk: form.normalizedCmyk(fieldValue)
            readonly property int selectedPreset: form.presetIndex(cmyk)

            function updateChannel(i, t) {
                const n = Number(String(t).trim());
                if (String(t).trim().length === 0 || isNaN(n))
                    return;
                const next = form.normalizedCmyk(fieldValue).slice();
                next[i] = Math.min(100, Math.max(0, Math.round(n)));
                fieldValue = next;
                valueEdited(next);
            }

            implicitHeight: 52
            Rectangle {
                objectName: "paramSwatch_" + String(colorEditor.field.key)
                width: 22
                height: 22
                radius: 5
                color: form.cmykToPreviewColor(colorEditor.fieldValue)
                border.width: 1
                border.color: Theme.borderStrong
            }
            // The chips are plain rectangles under one pointer area and one ring for the
            // chosen preset: six hover and tap handlers (or six rings) per colour field add
            // up in a long form. The chips and channel boxes are written out rather than
            // repeated: a repeater per group costs a model and a context per part.
            Item {
                x: 27
                y: 1
                width: 145
                height: 20
                PresetChip {
                    objectName: "paramPreset_" + String(colorEditor.field.key) + "_" + form.presets[0].label
                    color: form.presetColors[0]
                }
                PresetChip {
                    x: 25
                    objectName: "paramPreset_" + String(colorEditor.field.key) + "_" + form.presets[1].label
                    color: form.presetColors[1]
                }
                PresetChip {
                    x: 50
                    objectName: "paramPreset_" + String(colorEditor.field.key) + "_" + form.presets[2].label
                    color: form.presetColors[2]
                }
                PresetChip {
                    x: 75
                    objectName: "paramPreset_" + String(colorEditor.field.key) + "_" + form.presets[3].label
                    color: form.presetColors[3]
                }
                PresetChip {
                    x: 100
                    objectName: "paramPreset_" + String(colorEditor.field.key) + "_" + form.presets[4].label
                    color: form.presetColors[4]
                }
                PresetChip {
                    x: 125
                    objectName: "paramPreset_" + String(colorEditor.field.key) + "_" + form.presets[5].label
                    color: form.presetColors[5]
                }
                Rectangle {
                    visible: colorEditor.selectedPreset >= 0
                    x: colorEditor.selectedPreset * 25
                    width: 20
                    height: 20
                    radius: 4
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.accent
                }
                MouseArea {
                    id: presetArea
                    readonly property var hoveredPreset: containsMouse ? presetAt(mouseX) : null
                    // Chips of 20 px, 5 px apart; the gaps take no click.
                    function presetAt(x: real): var {
                        const i = Math.floor(x / 25);
                        return i >= 0 && i < form.presets.length && x - i * 25 < 20 ? form.presets[i] : null;
                    }
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: hoveredPreset ? Qt.PointingHandCursor : Qt.ArrowCursor
                    ToolTip.visible: hoveredPreset !== null
                    ToolTip.delay: 250
                    ToolTip.text: hoveredPreset ? hoveredPreset.label + " (" + hoveredPreset.cmyk.join(",") + ")" : ""
                    onClicked: mouse => {
                        const preset = presetAt(mouse.x);
                        if (!preset)
                            return;
                        colorEditor.fieldValue = preset.cmyk.slice();
                        colorEditor.valueEdited(colorEditor.fieldValue);
                    }
                }
            }
            // Four boxes under one pointer area; the one text input is made when a box is first
            // clicked, and moves to the box clicked next.
            Item {
                id: channelRow
                y: 28
                readonly property real boxWidth: (colorEditor.width - 12) / 4
                property int editing: -1
                readonly property Item input: channelInputLoader.item as Item
                readonly property bool inputFocused: channelRow.input !== null && channelRow.input.activeFocus
                function boxAt(x: real): int {
                    const i = Math.floor(x / (channelRow.boxWidth + 4));
                    return i >= 0 && i < 4 && x - i * (channelRow.boxWidth + 4) < channelRow.boxWidth ? i : -1;
                }
                function edit(i: int) {
                    channelRow.editing = i;
                    channelInputLoader.active = true;
                    channelRow.input.forceActiveFocus(Qt.MouseFocusReason);
                }
                width: colorEditor.width
                height: 24
                ChannelBox {
                    objectName: "paramChannel_" + String(colorEditor.field.key) + "_C"
                    width: channelRow.boxWidth
                    letter: "C"
                    value: String(colorEditor.cmyk[0])
                    editing: channelRow.inputFocused && channelRow.editing === 0
                }
                ChannelBox {
                    objectName: "paramChannel_" + String(colorEditor.field.key) + "_M"
                    x: channelRow.boxWidth + 4
                    width: channelRow.boxWidth
                    letter: "M"
                    value: String(colorEditor.cmyk[1])
                    editing: channelRow.inputFocused && channelRow.editing === 1
                }
                ChannelBox {
                    objectName: "paramChannel_" + String(colorEditor.field.key) + "_Y"
                    x: 2 * (channelRow.boxWidth + 4)
                    width: channelRow.boxWidth
                    letter: "Y"
                    value: String(colorEditor.cmyk[2])
                    editing: channelRow.inputFocused && channelRow.editing === 2
                }
                ChannelBox {
                    objectName: "paramChannel_" + String(colorEditor.field.key) + "_K"
                    x: 3 * (channelRow.boxWidth + 4)
                    width: channelRow.boxWidth
                    letter: "K"
                    value: String(colorEditor.cmyk[3])
                    editing: channelRow.inputFocused && channelRow.editing === 3
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.IBeamCursor
                    onPressed: mouse => {
                        const i = channelRow.boxAt(mouse.x);
                        if (i < 0)
                            mouse.accepted = false;
                        else
                            channelRow.edit(i);
                    }
                }
                Loader {
                    id: channelInputLoader
                    active: false
                    // Beside the box's letter, as far as its right edge.
                    x: Math.max(0, channelRow.editing) * (channelRow.boxWidth + 4) + 18
                    width: channelRow.boxWidth - 22
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: TextInput {
                        id: channelInput
                        objectName: "paramChannelInput_" + String(colorEditor.field.key)
                        horizontalAlignment: TextInput.AlignRight
                        font.family: Theme.fontMono
                        font.pixelSize: 11
                        color: Theme.textPrimary
                        selectByMouse: true
                        selectionColor: "#DBEAFE"
                        selectedTextColor: Theme.textPrimary
                        validator: IntValidator {
                            bottom: 0
                            top: 100
                        }
                        text: channelRow.editing >= 0 ? String(colorEditor.cmyk[channelRow.editing]) : ""
                        onTextEdited: colorEditor.updateChannel(channelRow.editing, text)
                        onEditingFinished: colorEditor.updateChannel(channelRow.editing, text)
                    }
                }
            }
        }
    }

    Component {
        id: fontFieldComp
        Item {
            id: fontEditor
            property var field: ({})
            property var fieldValue
            signal valueEdited(var v)

            readonly property var fontOptions: form.fontOptions
            function syncFontSelection() {
                const target = fieldValue === undefined || fieldValue === null ? "" : String(fieldValue);
                for (let i = 0; i < fontOptions.length; ++i)
                    if (String(fontOptions[i].name) === target) {
                        fontBox.currentIndex = i;
                        fontBox.editText = form.fontNames[i];
                        return;
                    }
                fontBox.editText = target;
            }

            implicitHeight: 28
            // The field arrives first (shown empty or as its value), its value with the reset.
            onFieldChanged: syncFontSelection()
            onFieldValueChanged: syncFontSelection()
            onFontOptionsChanged: syncFontSelection()

            ComboBox {
                id: fontBox
                objectName: "paramField_" + String(fontEditor.field.key)
                width: refreshLoader.active ? fontEditor.width - refreshLoader.width - 5 : fontEditor.width
                height: 28
                editable: true
                font.family: Theme.fontSans
                font.pixelSize: 12
                model: form.fontNames
                background: FramedBackground {
                    focused: fontBox.activeFocus
                }
                indicator: Image {
                    x: fontBox.mirrored ? fontBox.padding : fontBox.width - width - fontBox.padding
                    y: fontBox.topPadding + (fontBox.availableHeight - height) / 2
                    width: 20
                    height: 12
                    sourceSize: Qt.size(12, 12)
                    fillMode: Image.Pad
                    source: form.chevronSource
                }
                onActivated: i => {
                    const o = fontEditor.fontOptions[i];
                    fontEditor.fieldValue = o && o.name !== undefined ? String(o.name) : "";
                    fontEditor.valueEdited(fontEditor.fieldValue);
                }
                onAccepted: {
                    const t = editText.trim();
                    if (t.length === 0)
                        return;
                    let chosen = t;
                    for (const o of fontEditor.fontOptions)
                        if (String(o.name).toLowerCase() === t.toLowerCase() || form.fontShownName(o).toLowerCase() === t.toLowerCase()) {
                            chosen = String(o.name);
                            break;
                        }
                    fontEditor.fieldValue = chosen;
                    fontEditor.valueEdited(chosen);
                }
            }
            // Made only while Illustrator is connected: a form of many font fields usually
            // opens without it.
            Loader {
                id: refreshLoader
                anchors.right: parent.right
                active: !!AppContext.tesk.connected
                visible: active
                sourceComponent: SideButton {
                    objectName: "paramFontRefresh_" + String(fontEditor.field.key)
                    width: 28
                    iconName: "refresh"
                    tip: "从 Illustrator 刷新已安装字体"
                    onClicked: AppContext.tesk.refreshHostFonts(true)
                }
            }
        }
    }

    Component {
        id: pathFieldComp
        Item {
            id: pathEditor
            property var field: ({})
            property var fieldValue
            signal valueEdited(var v)
            readonly property bool folder: field.type === "folder"

            implicitHeight: 28
            onFieldValueChanged: {
                const t = fieldValue === undefined || fieldValue === null ? "" : String(fieldValue);
                if (pathInput.text !== t)
                    pathInput.text = t;
            }
            LineBox {
                id: pathInput
                inputName: "paramField_" + String(pathEditor.field.key)
                width: pathEditor.width - browseButton.width - 6
                height: 28
                hpad: 8
                fontFamily: Theme.fontMono
                fontSize: 11
                placeholder: pathEditor.field.placeholder ? String(pathEditor.field.placeholder) : (pathEditor.folder ? "选择文件夹..." : "选择文件...")
                onTextEdited: {
                    pathEditor.fieldValue = text;
                    pathEditor.valueEdited(text);
                }
            }
            SideButton {
                id: browseButton
                objectName: "paramBrowse_" + String(pathEditor.field.key)
                anchors.right: parent.right
                label: "浏览..."
                onClicked: {
                    const title = pathEditor.field.label ? String(pathEditor.field.label) : (pathEditor.folder ? "选择文件夹" : "选择文件");
                    const start = pathEditor.fieldValue === undefined || pathEditor.fieldValue === null ? "" : String(pathEditor.fieldValue);
                    const picked = pathEditor.folder ? AppContext.tesk.pickFolder(title, start) : AppContext.tesk.pickFile(title, pathEditor.field.filter ? String(pathEditor.field.filter) : "", start);
                    if (String(picked).length === 0)
                        return;
                    pathEditor.fieldValue = String(picked);
                    pathEditor.valueEdited(pathEditor.fieldValue);
                }
            }
        }
    }

    Component {
        id: multilineTextFieldComp
        // A plain text editor in a bare flickable, on the framed background, its placeholder drawn
        // only while it is empty: a styled text area inside a scroll view costs several times as
        // much to make, and the box is only five lines high.
        Item {
            id: multilineEditor
            property var field: ({})
            property var fieldValue
            signal valueEdited(var v)
            implicitHeight: 68
            onFieldValueChanged: {
                const t = fieldValue === undefined || fieldValue === null ? "" : String(fieldValue);
                if (area.text !== t)
                    area.text = t;
            }
            FramedBackground {
                anchors.fill: parent
                focused: area.activeFocus
            }
            Flickable {
                id: areaFlick
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: width
                contentHeight: area.height
                // The caret stays in view while typing or moving past the box's edge.
                function keepInView(r: rect) {
                    if (contentY >= r.y)
                        contentY = r.y;
                    else if (contentY + height <= r.y + r.height)
                        contentY = r.y + r.height - height;
                }
                TextEdit {
                    id: area
                    objectName: "paramField_" + String(multilineEditor.field.key)
                    // The tab keys move on (as they did from the styled area) rather than typing a tab.
                    activeFocusOnTab: true
                    Keys.onTabPressed: area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    width: areaFlick.width
                    // The whole box takes clicks, not only its lines of text.
                    height: Math.max(implicitHeight, areaFlick.height)
                    wrapMode: TextEdit.Wrap
                    topPadding: 5
                    bottomPadding: 5
                    leftPadding: 8
                    rightPadding: 8
                    font.family: Theme.fontSans
                    font.pixelSize: 12
                    color: Theme.textPrimary
                    selectByMouse: true
                    selectionColor: "#DBEAFE"
                    selectedTextColor: Theme.textPrimary
                    onCursorRectangleChanged: areaFlick.keepInView(cursorRectangle)
                    onTextChanged: {
                        const current = multilineEditor.fieldValue === undefined || multilineEditor.fieldValue === null ? "" : String(multilineEditor.fieldValue);
                        if (text === current)
                            return;
                        multilineEditor.fieldValue = text;
                        multilineEditor.valueEdited(text);
                    }
                }
            }
            Text {
                x: 8
                y: 5
                width: parent.width - 16
                visible: area.length === 0 && area.preeditText.length === 0 && text.length > 0
                text: multilineEditor.field.placeholder ? String(multilineEditor.field.placeholder) : ""
                font.family: Theme.fontSans
                font.pixelSize: 12
                color: Theme.textMuted
                elide: Text.ElideRight
            }
        }
    }

    Component {
        id: textFieldComp
        LineBox {
            id: textEditor
            property var field: ({})
            property var fieldValue
            signal valueEdited(var v)
            inputName: "paramField_" + String(field.key)
            placeholder: field.placeholder ? String(field.placeholder) : ""
            text: fieldValue === undefined || fieldValue === null ? "" : String(fieldValue)
            onTextEdited: {
                fieldValue = text;
                valueEdited(text);
            }
        }
    }
}
