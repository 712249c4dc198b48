// The schema-driven parameter form in its plain form: one labelled row per field, a switch for
// booleans, a choice list for selects, a text field for the rest. `values` always holds one
// entry per field; an edit replaces the whole map so bindings on it see the change.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: form

    property var schema: []
    property var initialValues: ({})
    property var values: ({})

    // Lists inside the controller's maps (a message's schema, a field's options) reach QML as
    // sequences, not as JS arrays.
    function asList(v) {
        return Array.isArray(v) ? v : (v && typeof v === "object" && v.length !== undefined ? Array.from(v) : [])
    }
    function rebuild() {
        const next = {}
        const fields = asList(schema)
        const start = initialValues && typeof initialValues === "object" ? initialValues : {}
        for (const f of fields) {
            if (!f || f.key === undefined) continue
            const k = String(f.key)
            next[k] = start[k] !== undefined ? start[k] : f.defaultValue
        }
        values = next
    }
    function setValue(key, value) {
        const next = Object.assign({}, values)
        next[key] = value
        values = next
    }
    function isShown(f) {
        const rule = f ? f.visibleWhen : undefined
        if (!rule || rule.key === undefined) return true
        return String(values[String(rule.key)]) === String(rule.equals)
    }

    onSchemaChanged: rebuild()
    onInitialValuesChanged: rebuild()
    Component.onCompleted: rebuild()

    spacing: 6

    Repeater {
        model: form.asList(form.schema)
        delegate: RowLayout {
            id: fieldRow
            required property var modelData
            readonly property string key: modelData && modelData.key !== undefined ? String(modelData.key) : ""
            readonly property string type: modelData && modelData.type !== undefined ? String(modelData.type) : "text"
            visible: key.length > 0 && form.isShown(modelData)
            Layout.fillWidth: true
            spacing: 8
            Label {
                text: (fieldRow.modelData.label !== undefined ? String(fieldRow.modelData.label) : fieldRow.key)
                      + (fieldRow.modelData.unit ? "（" + fieldRow.modelData.unit + "）" : "")
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: Theme.textSecondary
                elide: Text.ElideRight
                Layout.preferredWidth: 96
            }
            ToggleSwitch {
                visible: fieldRow.type === "boolean"
                checked: form.values[fieldRow.key] === true
                onToggled: form.setValue(fieldRow.key, checked)
            }
            ComboBox {
                visible: fieldRow.type === "select"
                Layout.fillWidth: true
                implicitHeight: 28
                font.pixelSize: 11
                model: form.asList(fieldRow.modelData.options)
                textRole: "label"
                currentIndex: {
                    const opts = form.asList(fieldRow.modelData.options)
                    for (let i = 0; i < opts.length; ++i)
                        if (String(opts[i].value) === String(form.values[fieldRow.key])) return i
                    return -1
                }
                onActivated: function (i) { form.setValue(fieldRow.key, fieldRow.modelData.options[i].value) }
            }
            TextField {
                objectName: "paramField_" + fieldRow.key
                visible: fieldRow.type !== "boolean" && fieldRow.type !== "select"
                Layout.fillWidth: true
                implicitHeight: 28
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: Theme.textPrimary
                selectByMouse: true
                placeholderText: fieldRow.modelData.placeholder !== undefined ? String(fieldRow.modelData.placeholder) : ""
                text: form.values[fieldRow.key] === undefined ? "" : String(form.values[fieldRow.key])
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: Theme.bgSurface
                    border.width: 1
                    border.color: parent.activeFocus ? Theme.accent : Theme.borderDefault
                }
                onTextEdited: {
                    const n = Number(text)
                    form.setValue(fieldRow.key, fieldRow.type === "number" && text.trim().length > 0 && !isNaN(n) ? n : text)
                }
            }
        }
    }
}
