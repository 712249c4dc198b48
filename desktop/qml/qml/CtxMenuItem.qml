// One entry of the shelf's context menus: icon, text and an optional hint (a key or a note),
// in danger colours for a destructive entry; a disabled entry is grey and cannot be triggered.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

AbstractButton {
    id: item

    property string iconName: ""
    property string hintText: ""
    property bool accentIcon: false
    property bool danger: false

    Layout.fillWidth: true
    implicitHeight: 28
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    leftPadding: 9
    rightPadding: 9
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    HoverHandler {
        cursorShape: item.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        radius: 6
        color: !item.enabled ? "transparent" : item.danger ? (item.pressed ? "#FEE2E2" : (item.hovered ? Theme.dangerBg : "transparent")) : (item.pressed ? Theme.bgPressed : (item.hovered ? Theme.bgSubtle : "transparent"))
    }
    contentItem: RowLayout {
        id: row
        spacing: 8
        UiIcon {
            name: item.iconName
            size: 13
            color: !item.enabled ? Theme.textDisabled : item.danger ? Theme.danger : item.accentIcon ? Theme.accent : item.hovered ? Theme.textPrimary : Theme.textSecondary
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: item.text
            font.family: Theme.fontSans
            font.pixelSize: 12
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: !item.enabled ? Theme.textDisabled : item.danger ? Theme.danger : Theme.textPrimary
        }
        Text {
            visible: item.hintText.length > 0
            textFormat: Text.PlainText
            text: item.hintText
            font.family: Theme.fontMono
            font.pixelSize: 10
            color: !item.enabled ? Theme.textDisabled : Theme.textMuted
        }
    }
}
