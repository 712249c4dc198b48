// A resolved ask card folded to one line: its title and the answer given; a tap unfolds it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: resolvedAskBar

    required property var row

    objectName: "resolvedAskBar"
    implicitHeight: resolvedRow.implicitHeight + 14
    radius: Theme.radiusCard
    color: resolvedHover.hovered ? Theme.bgHover : Theme.bgSoft
    HoverHandler { id: resolvedHover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: resolvedAskBar.row.askOptionsExpanded = !resolvedAskBar.row.askOptionsExpanded }
    RowLayout {
        id: resolvedRow
        anchors.fill: parent
        anchors.leftMargin: 11
        anchors.rightMargin: 10
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 7
        UiIcon {
            size: 13
            name: resolvedAskBar.row.fields.cancelled ? "close" : "check"
            color: resolvedAskBar.row.fields.cancelled ? Theme.textMuted : Theme.success
        }
        Text {
            objectName: "resolvedTitle"
            textFormat: Text.PlainText
            text: resolvedAskBar.row.fields.rawTitle.length > 0 ? resolvedAskBar.row.fields.rawTitle : "已确认"
            font.family: Theme.fontSans
            font.pixelSize: 12
            color: Theme.textMuted
            elide: Text.ElideRight
            Layout.maximumWidth: 150
        }
        Text {
            objectName: "resolvedAnswer"
            textFormat: Text.PlainText
            // Fills what the title leaves, so the chevron sits at the row's right end.
            Layout.fillWidth: true
            text: "·  " + resolvedAskBar.row.fields.resolvedAnswerSummary
            font.family: Theme.fontSans
            font.pixelSize: 12
            font.bold: !resolvedAskBar.row.fields.cancelled
            color: resolvedAskBar.row.fields.cancelled ? Theme.textMuted : Theme.textPrimary
            elide: Text.ElideRight
        }
        UiIcon {
            objectName: "resolvedChevron"
            size: 12
            name: resolvedAskBar.row.askOptionsExpanded ? "chevronUp" : "chevronDown"
            color: Theme.textMuted
        }
    }
}

