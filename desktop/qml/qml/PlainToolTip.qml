// A tooltip that shows its words as plain text, in the look of the style's own: for tooltips
// that carry names from files or the cloud (capsule and account names), which the style's
// tooltip would take for rich text when they hold markup, fetching any picture they name.
import QtQuick
import QtQuick.Controls

ToolTip {
    id: tip

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
