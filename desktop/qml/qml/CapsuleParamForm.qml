// The one parameter form of every capsule run: a capsule's schema becomes a column of labelled
// editors, and `values` holds the current value of every field. The shelf's parameter modal and
// the chat's inline re-run both embed it; it knows nothing of capsules or runs. An edit by the
// user replaces `values` with a new map and signals `valuesEdited`; a reset never signals.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Qt.labs.qmlmodels
import "TypedNumber.js" as TypedNumber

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
    readonly property bool hasFontField: fields.hasFontField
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
    // The entry of the font options a value names, -1 for none.
    function fontIndex(v): int {
        const target = v === undefined || v === null ? "" : String(v);
        for (let i = 0; i < form.fontOptions.length; ++i)
            if (String(form.fontOptions[i].name) === target)
                return i;
        return -1;
    }

    // One validator for every number box: each of its own would compile the same expression.
    // A Chinese keyboard types full-width digits, and its comma or full stop for the decimal
    // separator: refused keystroke by keystroke, "3,5" would have become 35.
    readonly property RegularExpressionValidator numberValidator: RegularExpressionValidator {
        regularExpression: /^[-－]?[0-9０-９]*[.,，．。]?[0-9０-９]*$/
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

    // Lists inside the controller's maps (the host's fonts) reach QML as sequences, not as JS
    // arrays.
    function asList(v): var {
        return Array.isArray(v) ? v : (v && typeof v === "object" && v.length !== undefined ? Array.from(v) : []);
    }
    function has(map, key): bool {
        return map !== null && map !== undefined && typeof map === "object" && Object.prototype.hasOwnProperty.call(map, key);
    }

    // The schema read once into typed rows, and the values to start from.
    ParamSchemaModel {
        id: fields
        schema: form.schema
        initialValues: form.initialValues
        // A new schema makes new rows (each starting from its value); new starting values go
        // into the rows there are.
        onSchemaChanged: if (form.made)
            form.addHints()
        onValuesReset: if (form.made)
            form.initDefaults()
    }

    // Rebuilds `values` from the schema and the starting values; every row then shows its new
    // value. No edit is signalled.
    function initDefaults() {
        form.values = fields.values;
        form.askFonts();
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i) as FieldRow;
            if (row)
                row.fieldValue = form.values[row.key];
        }
        form.valuesReset();
    }
    // The host's font list is asked for once per form that has a font field.
    function askFonts() {
        if (form.hasFontField && AppContext.tesk.connected && form.asList(AppContext.tesk.hostFonts).length === 0)
            AppContext.tesk.refreshHostFonts(false);
    }
    // The hover areas of the labels that have a hint: made for those rows alone, rather than an
    // idle part in every row of the form.
    function addHints() {
        for (const i of fields.hintRows) {
            const row = rows.itemAt(i) as FieldRow;
            if (row)
                hintArea.createObject(row.labelItem, {
                    "hint": row.hint
                });
        }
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
    // rows are made once, when it is complete, each from its own starting value.
    property bool made: false
    Component.onCompleted: {
        made = true;
        form.values = fields.values;
        form.askFonts();
        form.addHints();
    }

    spacing: 8

    // Each row is placed by hand: a label column of 96 px, the editor beside it. A layout per row
    // (and per editor part) costs an attached object and a polish pass for every field of a form
    // whose geometry never changes but for its width. The row is chosen by the field's kind, and
    // is its editor: a loader per row costs an object, a context and a creation of its own.
    Repeater {
        id: rows
        model: fields
        delegate: DelegateChooser {
            role: "kind"
            DelegateChoice {
                roleValue: "number"
                delegate: NumberRow {
                    visible: !ruled || form.isFieldVisible(fields.fieldAt(index))
                    validator: form.numberValidator
                    onValueEdited: v => form.applyEdit(key, v)
                }
            }
            DelegateChoice {
                roleValue: "slider"
                delegate: SliderRow {
                    visible: !ruled || form.isFieldVisible(fields.fieldAt(index))
                    validator: form.numberValidator
                    onValueEdited: v => form.applyEdit(key, v)
                }
            }
            DelegateChoice {
                roleValue: "boolean"
                delegate: BooleanRow {
                    visible: !ruled || form.isFieldVisible(fields.fieldAt(index))
                    onValueEdited: v => form.applyEdit(key, v)
                }
            }
            DelegateChoice {
                roleValue: "select"
                delegate: SelectRow {
                    visible: !ruled || form.isFieldVisible(fields.fieldAt(index))
                    onValueEdited: v => form.applyEdit(key, v)
                }
            }
            DelegateChoice {
                roleValue: "color"
                delegate: ColorRow {
                    visible: !ruled || form.isFieldVisible(fields.fieldAt(index))
                    presets: form.presets
                    presetColors: form.presetColors
                    cmyk: form.normalizedCmyk(fieldValue)
                    selectedPreset: form.presetIndex(cmyk)
                    swatchColor: form.cmykToPreviewColor(fieldValue)
                    onValueEdited: v => form.applyEdit(key, v)
                    onChannelEdited: (i, t) => {
                        const n = Number(String(t).trim());
                        if (String(t).trim().length === 0 || isNaN(n))
                            return;
                        const next = form.normalizedCmyk(fieldValue).slice();
                        next[i] = Math.min(100, Math.max(0, Math.round(n)));
                        fieldValue = next;
                        valueEdited(next);
                    }
                }
            }
            DelegateChoice {
                roleValue: "font"
                delegate: FontRow {
                    id: fontField
                    visible: !ruled || form.isFieldVisible(fields.fieldAt(index))
                    refreshWidth: AppContext.tesk.connected ? 33 : 0
                    fontNames: form.fontNames
                    currentFont: form.fontIndex(fieldValue)
                    shownText: currentFont >= 0 ? form.fontNames[currentFont] : (fieldValue === undefined || fieldValue === null ? "" : String(fieldValue))
                    onValueEdited: v => form.applyEdit(key, v)
                    onChosen: i => {
                        const o = form.fontOptions[i];
                        fieldValue = o && o.name !== undefined ? String(o.name) : "";
                        valueEdited(fieldValue);
                    }
                    onEntered: typed => {
                        const t = typed.trim();
                        if (t.length === 0)
                            return;
                        let chosen = t;
                        for (const o of form.fontOptions)
                            if (String(o.name).toLowerCase() === t.toLowerCase() || form.fontShownName(o).toLowerCase() === t.toLowerCase()) {
                                chosen = String(o.name);
                                break;
                            }
                        fieldValue = chosen;
                        valueEdited(chosen);
                    }
                    // Made only while Illustrator is connected: a form of many font fields
                    // usually opens without it.
                    Loader {
                        anchors.right: parent.right
                        y: fontField.editorY
                        active: !!AppContext.tesk.connected
                        sourceComponent: IconButton {
                            objectName: "paramFontRefresh_" + fontField.key
                            iconName: "refresh"
                            tip: "从 Illustrator 刷新已安装字体"
                            onClicked: AppContext.tesk.refreshHostFonts(true)
                        }
                    }
                }
            }
            DelegateChoice {
                roleValue: "path"
                delegate: PathRow {
                    visible: !ruled || form.isFieldVisible(fields.fieldAt(index))
                    onValueEdited: v => form.applyEdit(key, v)
                    onBrowse: {
                        const start = fieldValue === undefined || fieldValue === null ? "" : String(fieldValue);
                        const picked = folder ? AppContext.tesk.pickFolder(pickerTitle, start) : AppContext.tesk.pickFile(pickerTitle, filter, start);
                        if (String(picked).length === 0)
                            return;
                        fieldValue = String(picked);
                        valueEdited(fieldValue);
                    }
                }
            }
            DelegateChoice {
                roleValue: "multiline"
                delegate: MultilineRow {
                    visible: !ruled || form.isFieldVisible(fields.fieldAt(index))
                    onValueEdited: v => form.applyEdit(key, v)
                }
            }
            DelegateChoice {
                roleValue: "text"
                delegate: TextRow {
                    visible: !ruled || form.isFieldVisible(fields.fieldAt(index))
                    onValueEdited: v => form.applyEdit(key, v)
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
            // The capsule's own words, from its file or the cloud.
            PlainToolTip {
                objectName: "paramHintTip"
                visible: labelHover.hovered
                delay: 300
                text: hintItem.hint
            }
        }
    }

    // ---- Rows: each is its field's label and editor, with the field's value as `fieldValue`
    // (its own copy, replaced as the designer edits) and `valueEdited(v)` after each edit -----

    component FieldRow: Item {
        id: row
        required property int index
        required property string key
        required property string label
        required property string hint
        required property bool ruled
        required property var fieldValue
        property real editorHeight: 28
        property bool topAligned: false
        readonly property Text labelItem: fieldLabel
        readonly property real editorX: 106
        readonly property real editorWidth: width - 106
        readonly property real editorY: (height - editorHeight) / 2
        signal valueEdited(var v)

        width: parent ? parent.width : 0
        height: Math.max(fieldLabel.implicitHeight + (topAligned ? 5 : 0), editorHeight)

        Text {
            id: fieldLabel
            objectName: "paramLabel_" + row.key
            y: row.topAligned ? 5 : (row.height - height) / 2
            width: 96
            textFormat: Text.PlainText
            text: row.label
            font.family: Theme.fontSans
            font.pixelSize: 12
            color: Theme.textSecondary
            elide: Text.ElideRight
        }
    }

    // A closed box's arrow: the style's own image at the place the style's box puts it (its right
    // edge, centred), so that the box looks the same before and after it is made. The style tints
    // it with its palette's dark colour, which is the image's own.
    component StyleArrow: Image {
        // The style's size in the item's units at every screen scale: a screen of 1.25 or 1.5
        // device pixels per point gets the style's next larger copy, drawn into this box.
        width: 40
        height: 28
        x: parent.width - width
        y: (parent.height - height) / 2
        sourceSize: Qt.size(40, 28)
        source: "image://teskstyle/double-arrow"
    }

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

        height: 28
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
            textFormat: Text.PlainText
            text: lineBox.placeholder
            font.family: lineBox.fontFamily
            font.pixelSize: lineBox.fontSize
            color: Theme.textMuted
            elide: Text.ElideRight
        }
    }

    // A flat button beside an editor: a rectangle under one pointer area, lighter than a styled
    // button, and never taking the focus from the editor. To a screen reader it is a button that
    // can be pressed, as the styled one was.
    component FlatButton: Rectangle {
        id: flatButton
        readonly property bool hovered: flatMouse.containsMouse
        signal clicked

        Accessible.role: Accessible.Button
        Accessible.onPressAction: flatButton.clicked()

        height: 28
        radius: Theme.radiusSmall
        color: flatButton.hovered ? Theme.accentSoft : Theme.bgCanvas
        border.width: 1
        border.color: flatButton.hovered ? Theme.accentSoftBorder : Theme.borderStrong
        MouseArea {
            id: flatMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: flatButton.clicked()
        }
    }

    // The font list's refresh button: its icon and its tip.
    component IconButton: FlatButton {
        id: iconButton
        property string iconName: ""
        property string tip: ""
        width: 28
        Accessible.name: iconButton.tip
        UiIcon {
            anchors.centerIn: parent
            name: iconButton.iconName
            size: 13
            color: iconButton.hovered ? Theme.accentText : Theme.textSecondary
        }
        ToolTip.visible: iconButton.hovered && iconButton.tip.length > 0
        ToolTip.delay: 300
        ToolTip.text: iconButton.tip
    }

    // A number: its box, in which the designer types, clamped as typed and committed (rounded to
    // the step's decimals) when editing ends.
    component NumberRow: FieldRow {
        id: numberRow
        required property bool hasMin
        required property bool hasMax
        required property real minimum
        required property real maximum
        required property real step
        required property int decimals
        required property string unit
        property bool pureInputMode: true
        property alias validator: box.validator
        readonly property real frameWidth: numberFrame.width

        function clamp(n): real {
            if (hasMin && n < minimum)
                n = minimum;
            if (hasMax && n > maximum)
                n = maximum;
            return n;
        }
        function formatNum(v): string {
            const n = Number(v);
            return String(parseFloat((isNaN(n) ? 0 : n).toFixed(decimals)));
        }
        function commitNumber(raw) {
            let n = TypedNumber.typedNumber(raw);
            if (isNaN(n))
                return;
            n = parseFloat(clamp(n).toFixed(decimals));
            fieldValue = n;
            if (!box.activeFocus)
                showValue();
            valueEdited(n);
        }
        // The box shows the formatted value, and follows it, until the designer types.
        function showValue() {
            box.text = Qt.binding(() => numberRow.formatNum(numberRow.fieldValue));
        }

        Rectangle {
            id: numberFrame
            x: numberRow.width - width
            y: numberRow.editorY
            height: 28
            width: numberRow.pureInputMode ? numberRow.editorWidth : (numberRow.unit.length > 0 ? 78 : 60)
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
                    objectName: "paramField_" + numberRow.key
                    // The tab keys walk through the number boxes as through the text boxes.
                    activeFocusOnTab: true
                    width: numberRow.unit.length > 0 ? parent.width - unitText.width - 3 : parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    font.family: Theme.fontMono
                    font.pixelSize: 12
                    color: Theme.textPrimary
                    selectByMouse: true
                    selectionColor: "#DBEAFE"
                    selectedTextColor: Theme.textPrimary
                    horizontalAlignment: numberRow.pureInputMode ? TextInput.AlignLeft : TextInput.AlignRight
                    text: numberRow.formatNum(numberRow.fieldValue)
                    onTextEdited: {
                        // From the first keystroke the text is the designer's, left alone
                        // while the box has the focus.
                        box.text = box.text;
                        const n = TypedNumber.typedNumber(text);
                        if (isNaN(n))
                            return;
                        numberRow.fieldValue = numberRow.clamp(n);
                        numberRow.valueEdited(numberRow.fieldValue);
                    }
                    onEditingFinished: {
                        if (!isNaN(TypedNumber.typedNumber(text)))
                            numberRow.commitNumber(text);
                        numberRow.showValue();
                    }
                }
                Text {
                    id: unitText
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: numberRow.unit.length > 0
                    textFormat: Text.PlainText
                    text: numberRow.unit
                    font.family: Theme.fontMono
                    font.pixelSize: 10
                    color: Theme.textMuted
                }
            }
        }
    }

    // A number with both bounds: the box and a slider beside it. The slider is drawn by hand (a
    // track, its filled part and a knob under one pointer area): a styled slider per field costs
    // several times a text box to make. A press or a drag moves it to the step nearest the
    // pointer; once pressed, the arrow keys move it by a step.
    component SliderRow: NumberRow {
        id: sliderRow
        pureInputMode: false

        Item {
            id: slider
            objectName: "paramSlider_" + sliderRow.key
            x: sliderRow.editorX
            y: sliderRow.editorY + 2
            width: sliderRow.editorWidth - sliderRow.frameWidth - 6
            height: 24
            readonly property real from: sliderRow.minimum
            readonly property real to: sliderRow.maximum
            // The value clamped into the range, its start when the value is not a number.
            readonly property real value: {
                const n = Number(sliderRow.fieldValue);
                return sliderRow.fieldValue === undefined || sliderRow.fieldValue === null || isNaN(n) ? from : Math.min(to, Math.max(from, n));
            }
            readonly property real position: to > from ? (value - from) / (to - from) : 0
            readonly property bool pressed: sliderMouse.pressed

            function valueAt(px: real): real {
                const p = Math.min(1, Math.max(0, (px - 6 - 7) / Math.max(1, width - 12 - 14)));
                return snapped(from + p * (to - from));
            }
            function snapped(v: real): real {
                if (sliderRow.step > 0)
                    v = from + Math.round((v - from) / sliderRow.step) * sliderRow.step;
                return Math.min(to, Math.max(from, v));
            }
            function move(v: real) {
                if (v === value && typeof sliderRow.fieldValue === "number")
                    return;
                sliderRow.commitNumber(v);
                sliderRow.showValue();
            }
            Keys.onLeftPressed: move(snapped(value - sliderRow.step))
            Keys.onDownPressed: move(snapped(value - sliderRow.step))
            Keys.onRightPressed: move(snapped(value + sliderRow.step))
            Keys.onUpPressed: move(snapped(value + sliderRow.step))

            Rectangle {
                x: 6
                y: (slider.height - height) / 2
                width: slider.width - 12
                height: 4
                radius: 2
                color: Theme.borderDefault
                Rectangle {
                    width: slider.position * parent.width
                    height: parent.height
                    radius: 2
                    color: Theme.accent
                }
            }
            Rectangle {
                readonly property real size: slider.pressed ? 16 : 14
                x: 6 + slider.position * (slider.width - 12 - 14) + (14 - size) / 2
                y: (slider.height - size) / 2
                width: size
                height: size
                radius: size / 2
                color: Theme.bgSurface
                border.width: 2
                border.color: slider.pressed ? Theme.accentHover : Theme.accent
            }
            MouseArea {
                id: sliderMouse
                anchors.fill: parent
                onPressed: mouse => {
                    slider.forceActiveFocus(Qt.MouseFocusReason);
                    slider.move(slider.valueAt(mouse.x));
                }
                onPositionChanged: mouse => {
                    if (pressed)
                        slider.move(slider.valueAt(mouse.x));
                }
            }
        }
    }

    component BooleanRow: FieldRow {
        id: booleanRow
        editorHeight: 22
        ToggleSwitch {
            id: toggle
            x: booleanRow.editorX
            y: booleanRow.editorY
            objectName: "paramField_" + booleanRow.key
            checked: !!booleanRow.fieldValue
            onToggled: {
                booleanRow.fieldValue = checked;
                booleanRow.valueEdited(checked);
            }
        }
        Text {
            x: booleanRow.editorX + toggle.width + 8
            anchors.verticalCenter: toggle.verticalCenter
            text: booleanRow.fieldValue ? "开启" : "关闭"
            color: booleanRow.fieldValue ? Theme.accentText : Theme.textMuted
            font.family: Theme.fontSans
            font.pixelSize: 11
        }
    }

    // Closed, a choice box is a frame, its text and its arrow; the styled box (with its popup
    // and delegates) is made when the box is first clicked or given the focus, and then stays.
    // Most boxes of a long form are never opened.
    component SelectRow: FieldRow {
        id: selectRow
        required property list<string> optionTexts
        required property var optionValues

        // The first option whose value reads as the value does; else the first option, the
        // value left as it is.
        readonly property int currentIndex: {
            const target = String(selectRow.fieldValue);
            const values = selectRow.optionValues;
            for (let i = 0; i < values.length; ++i)
                if (String(values[i]) === target)
                    return i;
            return values.length > 0 ? 0 : -1;
        }
        readonly property string displayText: currentIndex >= 0 && currentIndex < optionTexts.length ? optionTexts[currentIndex] : (fieldValue === undefined || fieldValue === null ? "" : String(fieldValue))

        FocusScope {
            id: selectEditor
            objectName: "paramField_" + selectRow.key
            x: selectRow.editorX
            y: selectRow.editorY
            width: selectRow.editorWidth
            height: 28
            readonly property string displayText: selectRow.displayText
            readonly property ComboBox box: boxLoader.item as ComboBox
            function makeBox(reason: int) {
                boxLoader.active = true;
                box.forceActiveFocus(reason);
            }
            function open() {
                makeBox(Qt.MouseFocusReason);
                box.popup.open();
            }

            // Until the box is made, the tab chain stops here and hands the focus on to it.
            activeFocusOnTab: !boxLoader.active
            onActiveFocusChanged: if (activeFocus && !boxLoader.active)
                makeBox(Qt.TabFocusReason)

            FramedBackground {
                anchors.fill: parent
                visible: !boxLoader.active
                Accessible.role: Accessible.ComboBox
                Accessible.name: selectRow.displayText
                Accessible.onPressAction: selectEditor.open()
                Text {
                    x: 9
                    // As in the styled box: its text's padding inside the room the arrow leaves.
                    width: parent.width - selectArrow.width - 9 - 22
                    height: parent.height
                    textFormat: Text.PlainText
                    text: selectRow.displayText
                    font.family: Theme.fontSans
                    font.pixelSize: 12
                    color: Theme.textPrimary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                StyleArrow {
                    id: selectArrow
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: selectEditor.open()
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
                    model: selectRow.optionTexts
                    currentIndex: selectRow.currentIndex
                    displayText: selectRow.displayText
                    onActivated: i => {
                        selectRow.fieldValue = selectRow.optionValues[i];
                        // The shown option follows the value again (the choice set it itself).
                        realBox.currentIndex = Qt.binding(() => selectRow.currentIndex);
                        selectRow.valueEdited(selectRow.fieldValue);
                    }
                    background: FramedBackground {
                        focused: realBox.activeFocus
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

    // A CMYK colour: its swatch, six presets and the four channel boxes, placed by hand as the
    // rows are (a positioner per part costs an item and a pass).
    component ColorRow: FieldRow {
        id: colorRow
        property var presets: []
        property var presetColors: []
        property var cmyk: [0, 100, 0, 0]
        property int selectedPreset: -1
        property color swatchColor: "transparent"
        // A channel box's text as the designer typed it, on each change and once more when its
        // editing ends.
        signal channelEdited(int channel, string text)

        editorHeight: 52
        topAligned: true

        Rectangle {
            objectName: "paramSwatch_" + colorRow.key
            x: colorRow.editorX
            y: colorRow.editorY
            width: 22
            height: 22
            radius: 5
            color: colorRow.swatchColor
            border.width: 1
            border.color: Theme.borderStrong
        }
        // The chips are one picture under one pointer area (the same six in every colour field,
        // painted once), rather than a rounded rectangle and a hover and tap handler per chip.
        PresetStrip {
            id: presetStrip
            objectName: "paramPresets_" + colorRow.key
            x: colorRow.editorX + 27
            y: colorRow.editorY + 1
            width: 145
            height: 20
            colors: colorRow.presetColors
            borderColor: Theme.borderDefault
            ringColor: Theme.accent
            selected: colorRow.selectedPreset
            MouseArea {
                id: presetArea
                readonly property var hoveredPreset: containsMouse ? presetAt(mouseX, mouseY) : null
                function presetAt(x: real, y: real): var {
                    const i = presetStrip.chipAt(x, y);
                    return i >= 0 && i < colorRow.presets.length ? colorRow.presets[i] : null;
                }
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: hoveredPreset ? Qt.PointingHandCursor : Qt.ArrowCursor
                // A preset's name is the capsule's own, from its file or the cloud.
                PlainToolTip {
                    objectName: "presetTip"
                    visible: presetArea.hoveredPreset !== null
                    delay: 250
                    text: presetArea.hoveredPreset ? presetArea.hoveredPreset.label + " (" + presetArea.hoveredPreset.cmyk.join(",") + ")" : ""
                }
                onClicked: mouse => {
                    const preset = presetAt(mouse.x, mouse.y);
                    if (!preset)
                        return;
                    colorRow.fieldValue = preset.cmyk.slice();
                    colorRow.valueEdited(colorRow.fieldValue);
                }
            }
        }
        // The four channel boxes: their frames and letters one shared picture, each box's number
        // a text over it, under one pointer area. The one text input is made when a box is
        // first clicked or the tab keys reach the row, and moves to the box taken next; the box
        // being edited is framed as focused. Each box's editing ends once: by Enter, by moving
        // to another box or when the focus leaves the input.
        Item {
            id: channelRow
            x: colorRow.editorX
            y: colorRow.editorY + 28
            width: colorRow.editorWidth
            height: 24
            readonly property real boxWidth: channelFrames.boxWidth
            property int editing: -1
            // The box being edited had its text changed since it took it or last ended.
            property bool changed: false
            readonly property TextInput input: channelInputLoader.item as TextInput
            readonly property bool inputFocused: channelRow.input !== null && channelRow.input.activeFocus

            function finish() {
                if (channelRow.editing >= 0 && channelRow.changed && channelRow.input) {
                    channelRow.changed = false;
                    colorRow.channelEdited(channelRow.editing, channelRow.input.text);
                }
            }
            function edit(i: int, reason: int) {
                if (i !== channelRow.editing)
                    channelRow.finish();
                channelRow.editing = i;
                channelInputLoader.active = true;
                channelRow.input.forceActiveFocus(reason);
                if (reason !== Qt.MouseFocusReason)
                    channelRow.input.selectAll();
            }
            // The tab keys from the input: to the next box, and past the last (or first) box
            // on to the form's next (or previous) editor.
            function tab(forward: bool) {
                const next = channelRow.editing + (forward ? 1 : -1);
                if (next >= 0 && next < 4) {
                    channelRow.edit(next, forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
                    return;
                }
                channelRow.finish();
                (forward ? lastStop : firstStop).nextItemInFocusChain(forward).forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
            }

            // Where the tab keys stop coming into the row: forward into the first box, back into
            // the last.
            Item {
                id: firstStop
                activeFocusOnTab: true
                onActiveFocusChanged: if (activeFocus)
                    channelRow.edit(0, Qt.TabFocusReason)
            }
            LetterBoxes {
                id: channelFrames
                anchors.fill: parent
                letters: ["C", "M", "Y", "K"]
                spacing: 4
                radius: Theme.radiusSmall
                fillColor: Theme.bgCanvas
                borderColor: Theme.borderStrong
                letterColor: Theme.textMuted
                font.family: Theme.fontMono
                font.pixelSize: 10
                font.bold: true
            }
            Rectangle {
                visible: channelRow.inputFocused
                x: Math.max(0, channelRow.editing) * (channelRow.boxWidth + 4)
                width: channelRow.boxWidth
                height: 24
                radius: Theme.radiusSmall
                color: Theme.bgSurface
                border.width: 1.5
                border.color: Theme.accent
                Text {
                    x: 5
                    anchors.verticalCenter: parent.verticalCenter
                    text: ["C", "M", "Y", "K"][Math.max(0, channelRow.editing)]
                    font.family: Theme.fontMono
                    font.pixelSize: 10
                    font.bold: true
                    color: Theme.textMuted
                }
            }
            ChannelValue {
                objectName: "paramChannel_" + colorRow.key + "_C"
                width: channelRow.boxWidth - 4
                text: channelRow.inputFocused && channelRow.editing === 0 ? "" : String(colorRow.cmyk[0])
            }
            ChannelValue {
                objectName: "paramChannel_" + colorRow.key + "_M"
                x: channelRow.boxWidth + 4
                width: channelRow.boxWidth - 4
                text: channelRow.inputFocused && channelRow.editing === 1 ? "" : String(colorRow.cmyk[1])
            }
            ChannelValue {
                objectName: "paramChannel_" + colorRow.key + "_Y"
                x: 2 * (channelRow.boxWidth + 4)
                width: channelRow.boxWidth - 4
                text: channelRow.inputFocused && channelRow.editing === 2 ? "" : String(colorRow.cmyk[2])
            }
            ChannelValue {
                objectName: "paramChannel_" + colorRow.key + "_K"
                x: 3 * (channelRow.boxWidth + 4)
                width: channelRow.boxWidth - 4
                text: channelRow.inputFocused && channelRow.editing === 3 ? "" : String(colorRow.cmyk[3])
            }
            Item {
                id: lastStop
                activeFocusOnTab: true
                onActiveFocusChanged: if (activeFocus)
                    channelRow.edit(3, Qt.BacktabFocusReason)
            }
            // The input's place in its text under a point of the row.
            function inputPosition(x: real): int {
                const p = channelRow.input.mapFromItem(channelRow, x, channelRow.height / 2);
                return channelRow.input.positionAt(p.x, p.y);
            }
            // A press on a box the input is not over yet: the input is made or moved there, and
            // the press is then its own, as if it had been under the pointer: the caret goes to
            // the press and a drag from there selects.
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.IBeamCursor
                onPressed: mouse => {
                    const i = channelFrames.boxAt(mouse.x);
                    if (i < 0) {
                        mouse.accepted = false;
                        return;
                    }
                    channelRow.edit(i, Qt.MouseFocusReason);
                    channelRow.input.cursorPosition = channelRow.inputPosition(mouse.x);
                }
                onPositionChanged: mouse => {
                    if (pressed && channelRow.input)
                        channelRow.input.moveCursorSelection(channelRow.inputPosition(mouse.x), TextInput.SelectCharacters);
                }
                onDoubleClicked: if (channelRow.input)
                    channelRow.input.selectAll()
            }
            Loader {
                id: channelInputLoader
                active: false
                // Seen only while a box is being edited: at rest every box shows its own number.
                visible: channelRow.inputFocused
                // Beside the box's letter, as far as its right edge.
                x: Math.max(0, channelRow.editing) * (channelRow.boxWidth + 4) + 18
                width: channelRow.boxWidth - 22
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: TextInput {
                    id: channelInput
                    objectName: "paramChannelInput_" + colorRow.key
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
                    text: channelRow.editing >= 0 ? String(colorRow.cmyk[channelRow.editing]) : ""
                    Keys.onTabPressed: channelRow.tab(true)
                    Keys.onBacktabPressed: channelRow.tab(false)
                    onTextEdited: {
                        channelRow.changed = true;
                        colorRow.channelEdited(channelRow.editing, text);
                    }
                    onAccepted: channelRow.finish()
                    onActiveFocusChanged: if (!activeFocus)
                        channelRow.finish()
                }
            }
        }
    }

    // A channel box's number at rest, right-aligned in the box.
    component ChannelValue: Text {
        height: 24
        rightPadding: 0
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.fontMono
        font.pixelSize: 11
        color: Theme.textPrimary
    }

    // A font: closed, its frame, the shown name and the arrow; the editable styled box (its
    // text field, popup and list) is made when the box is first clicked or given the focus, and
    // then stays. Most font fields of a form are never opened.
    component FontRow: FieldRow {
        id: fontRow
        property var fontNames: []
        property int currentFont: -1
        property string shownText: ""
        property real refreshWidth: 0
        signal chosen(int index)
        signal entered(string typed)

        FocusScope {
            id: fontEditor
            objectName: "paramField_" + fontRow.key
            x: fontRow.editorX
            y: fontRow.editorY
            width: fontRow.editorWidth - fontRow.refreshWidth
            height: 28
            readonly property ComboBox box: fontLoader.item as ComboBox
            readonly property FontEditText input: box ? box.contentItem as FontEditText : null
            readonly property string editText: input ? input.text : fontRow.shownText
            function makeBox(reason: int) {
                fontLoader.active = true;
                // The edit text takes the keys, as a click on the styled box's text would.
                (box.contentItem as Item).forceActiveFocus(reason);
            }
            // The shown entry follows the value (text typed but not entered is replaced).
            function syncBox() {
                if (!box)
                    return;
                if (fontRow.currentFont >= 0)
                    box.currentIndex = fontRow.currentFont;
                input.text = fontRow.shownText;
            }

            activeFocusOnTab: !fontLoader.active
            onActiveFocusChanged: if (activeFocus && !fontLoader.active)
                makeBox(Qt.TabFocusReason)
            Connections {
                target: fontRow
                enabled: fontLoader.active
                function onFieldValueChanged() {
                    fontEditor.syncBox();
                }
                function onFontNamesChanged() {
                    fontEditor.syncBox();
                }
                // The entry and the text shown for the value follow a new list only after the
                // list itself: the host's list arriving must not leave the built-in list's
                // name for the value in the box, where Enter would store it as a font.
                function onCurrentFontChanged() {
                    fontEditor.syncBox();
                }
                function onShownTextChanged() {
                    fontEditor.syncBox();
                }
            }

            FramedBackground {
                anchors.fill: parent
                visible: !fontLoader.active
                Accessible.role: Accessible.ComboBox
                Accessible.name: fontRow.shownText
                Accessible.onPressAction: {
                    fontEditor.makeBox(Qt.MouseFocusReason);
                    fontEditor.box.popup.open();
                }
                Text {
                    x: 9
                    width: parent.width - fontArrow.width - 9
                    height: parent.height
                    textFormat: Text.PlainText
                    text: fontRow.shownText
                    font.family: Theme.fontSans
                    font.pixelSize: 12
                    color: Theme.textPrimary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                StyleArrow {
                    id: fontArrow
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: mouse => {
                        fontEditor.makeBox(Qt.MouseFocusReason);
                        // The arrow opens the list, as on the styled box.
                        if (mouse.x >= width - fontArrow.width)
                            fontEditor.box.popup.open();
                    }
                }
            }

            Loader {
                id: fontLoader
                anchors.fill: parent
                active: false
                onLoaded: fontEditor.syncBox()
                sourceComponent: ComboBox {
                    id: fontBox
                    editable: true
                    font.family: Theme.fontSans
                    font.pixelSize: 12
                    model: fontRow.fontNames
                    background: FramedBackground {
                        focused: fontBox.activeFocus
                    }
                    // The edit text is an input of the row's own: the box's own one completes
                    // what is typed to the shortest entry that starts with it, so that a name
                    // typed in full (SimSun, beside SimSun-ExtB) would be stored as another font.
                    contentItem: FontEditText {
                        font: fontBox.font
                        rightPadding: fontBox.activeFocus ? 3 : 1
                        // Left without Enter, the value stays: so does what the box shows.
                        onActiveFocusChanged: if (!activeFocus)
                            fontEditor.syncBox()
                        onEntered: typed => {
                            fontRow.entered(typed);
                            // A name typed in other letters than the value's, or nothing,
                            // shows the value again.
                            fontEditor.syncBox();
                        }
                    }
                    // A new list makes its first entry current: the value's entry is shown again.
                    onModelChanged: fontEditor.syncBox()
                    onActivated: i => {
                        fontRow.chosen(i);
                        // The same entry chosen again leaves the value as it was: the text
                        // typed over it goes all the same.
                        fontEditor.syncBox();
                    }
                }
            }
        }
    }

    // The font box's edit text: typed as it is, Enter handing it on; the arrow keys go on to
    // the box, which steps through the list.
    component FontEditText: FocusScope {
        id: fontEditText
        property alias text: fontInput.text
        property alias font: fontInput.font
        property alias rightPadding: fontInput.rightPadding
        signal entered(string typed)
        TextInput {
            id: fontInput
            anchors.fill: parent
            focus: true
            // Where the closed box draws its text, 9 px into the frame.
            leftPadding: Math.max(0, 9 - fontEditText.x)
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            color: Theme.textPrimary
            selectByMouse: true
            onAccepted: fontEditText.entered(text)
        }
    }

    // A folder or a file: its path as text, and the button that opens the picker.
    component PathRow: FieldRow {
        id: pathRow
        required property string placeholder
        required property bool folder
        required property string pickerTitle
        required property string filter
        signal browse

        LineBox {
            x: pathRow.editorX
            y: pathRow.editorY
            inputName: "paramField_" + pathRow.key
            width: pathRow.editorWidth - browseButton.width - 6
            hpad: 8
            fontFamily: Theme.fontMono
            fontSize: 11
            placeholder: pathRow.placeholder
            text: pathRow.fieldValue === undefined || pathRow.fieldValue === null ? "" : String(pathRow.fieldValue)
            onTextEdited: {
                pathRow.fieldValue = text;
                pathRow.valueEdited(text);
            }
        }
        FlatButton {
            id: browseButton
            objectName: "paramBrowse_" + pathRow.key
            x: pathRow.width - width
            y: pathRow.editorY
            width: browseText.implicitWidth + 16
            Accessible.name: browseText.text
            onClicked: pathRow.browse()
            Text {
                id: browseText
                anchors.centerIn: parent
                text: "浏览..."
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: browseButton.hovered ? Theme.accentText : Theme.textSecondary
            }
        }
    }

    // Closed, a multi-line box is its frame and its text (or placeholder), wrapped and cut at the
    // box; the text editor in its flickable is made when the box is first clicked or given the
    // focus, and then stays. An editor per field costs several times a text to make, and most
    // boxes of a long form are never typed in.
    component MultilineRow: FieldRow {
        id: multilineRow
        required property string placeholder
        readonly property string shownText: fieldValue === undefined || fieldValue === null ? "" : String(fieldValue)
        editorHeight: 68
        topAligned: true

        FocusScope {
            id: multilineEditor
            objectName: "paramField_" + multilineRow.key
            x: multilineRow.editorX
            y: multilineRow.editorY
            width: multilineRow.editorWidth
            height: 68
            // The editor inside the loaded flickable (its content item's one child).
            readonly property TextEdit area: (areaLoader.item as Flickable)?.contentItem.children[0] as TextEdit ?? null
            function makeEditor(reason: int) {
                areaLoader.active = true;
                const edit = multilineEditor.area;
                if (reason !== Qt.MouseFocusReason)
                    edit.cursorPosition = edit.length;
                edit.forceActiveFocus(reason);
            }

            // Until the editor is made, the tab chain stops here and hands the focus on to it.
            activeFocusOnTab: !areaLoader.active
            onActiveFocusChanged: if (activeFocus && !areaLoader.active)
                makeEditor(Qt.TabFocusReason)

            FramedBackground {
                anchors.fill: parent
                focused: multilineEditor.area !== null && multilineEditor.area.activeFocus
            }
            Text {
                x: 8
                y: 5
                width: parent.width - 16
                height: parent.height - 10
                visible: !areaLoader.active || (multilineEditor.area !== null && multilineEditor.area.length === 0 && multilineEditor.area.preeditText.length === 0)
                textFormat: Text.PlainText
                text: !areaLoader.active && multilineRow.shownText.length > 0 ? multilineRow.shownText : multilineRow.placeholder
                wrapMode: Text.Wrap
                clip: true
                font.family: Theme.fontSans
                font.pixelSize: 12
                color: !areaLoader.active && multilineRow.shownText.length > 0 ? Theme.textPrimary : Theme.textMuted
                elide: Text.ElideRight
            }
            MouseArea {
                anchors.fill: parent
                enabled: !areaLoader.active
                cursorShape: Qt.IBeamCursor
                onPressed: multilineEditor.makeEditor(Qt.MouseFocusReason)
            }
            Loader {
                id: areaLoader
                anchors.fill: parent
                active: false
                sourceComponent: Flickable {
                    id: areaFlick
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
                        objectName: "paramArea_" + multilineRow.key
                        // Once made, the editor is where the tab keys stop; they move on (as they
                        // did from the styled area) rather than typing a tab.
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
                        Component.onCompleted: {
                            area.text = multilineRow.shownText;
                            AppContext.breakLinesWithShiftEnter(area);
                        }
                        // A value the editor does not hold yet (new starting values) replaces its
                        // text; the value it has just typed does not. Bound to the value, `text`
                        // would be set again on each keystroke whenever the value holds a
                        // character its display form shows otherwise, which puts the caret back
                        // at the start.
                        Connections {
                            target: multilineRow
                            function onShownTextChanged() {
                                if (AppContext.typedText(area.textDocument) !== multilineRow.shownText)
                                    area.text = multilineRow.shownText;
                            }
                        }
                        // The value as typed: `text` gives a no-break space as a plain space
                        // and a line separator as a line feed, another value.
                        onTextChanged: {
                            const typed = AppContext.typedText(area.textDocument);
                            if (typed === multilineRow.shownText)
                                return;
                            multilineRow.fieldValue = typed;
                            multilineRow.valueEdited(typed);
                        }
                    }
                }
            }
        }
    }

    component TextRow: FieldRow {
        id: textRow
        required property string placeholder
        LineBox {
            x: textRow.editorX
            y: textRow.editorY
            width: textRow.editorWidth
            inputName: "paramField_" + textRow.key
            placeholder: textRow.placeholder
            text: textRow.fieldValue === undefined || textRow.fieldValue === null ? "" : String(textRow.fieldValue)
            onTextEdited: {
                textRow.fieldValue = text;
                textRow.valueEdited(text);
            }
        }
    }
}
