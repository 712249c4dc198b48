// The canvas control of the bleed: its width in millimetres, always showing the manager's value
// (also when the agent changes it) and writing back only an accepted entry.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "TypedNumber.js" as TypedNumber

RowLayout {
    id: panel

    required property var imageGen

    // 3 as "3", 2.5 as "2.5".
    function bleedText(mm: real): string {
        return Math.abs(mm - Math.round(mm)) < 1e-9 ? String(Math.round(mm)) : mm.toFixed(1);
    }
    // Finishes an entry still being typed, as leaving the field would: the send button takes no
    // focus, and a bleed sent from it must run at the width the field shows.
    function commit() {
        if (bleedCustomField.activeFocus)
            bleedCustomField.finish();
    }

    spacing: 6

    Text {
        text: "出血"
        color: Theme.textSecondary
        font.pixelSize: 11
        font.family: Theme.fontSans
    }

    Rectangle {
        implicitWidth: 64
        implicitHeight: 24
        radius: 5
        color: Theme.bgCanvas
        border.width: 1
        border.color: bleedCustomField.activeFocus ? Theme.warning : Theme.borderDefault

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 5
            spacing: 2

            TextField {
                id: bleedCustomField
                objectName: "bleedCustomField"
                Layout.fillWidth: true
                Layout.fillHeight: true
                padding: 0
                background: null
                color: Theme.textPrimary
                font.pixelSize: 11
                font.family: Theme.fontMono
                horizontalAlignment: TextInput.AlignRight
                verticalAlignment: TextInput.AlignVCenter
                selectByMouse: true
                // Digits and one decimal, also as a Chinese keyboard types them (full-width
                // digits, its comma or full stop): refused keystroke by keystroke, "3,5" became 35.
                validator: RegularExpressionValidator {
                    regularExpression: /^[0-9０-９]*([.,，．。][0-9０-９]?)?$/
                }
                text: panel.bleedText(panel.imageGen.bleedMm)

                // Back to showing the manager's value, whatever was typed.
                function follow() {
                    text = Qt.binding(() => panel.bleedText(panel.imageGen.bleedMm));
                }
                function finish() {
                    const mm = TypedNumber.typedNumber(text);
                    if (!isNaN(mm) && mm >= 0.5 && mm <= 50)
                        panel.imageGen.bleedMm = mm;
                    follow();
                }
                onEditingFinished: finish()
                onActiveFocusChanged: if (!activeFocus) follow()
            }
            Text {
                text: "mm"
                color: Theme.textMuted
                font.pixelSize: 10
                font.family: Theme.fontMono
            }
        }
    }

    Item {
        Layout.fillWidth: true
    }
}
