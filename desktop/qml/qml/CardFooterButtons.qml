// The buttons at the end of a card's footer: copy, made the first time the pointer reaches the
// card and then shown under it, and expand on a card whose text folds. The card makes them only
// once one of them is there to be seen; until then its footer keeps the copy button's place by
// its width alone.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

Row {
    id: footerEnd

    required property var row
    // The card: whether it can be copied, the copy button's place at rest and whether the
    // pointer is on it.
    required property var card

    // Whether the pointer is on the copy button itself (once it is made).
    property bool copyHovered: false
    readonly property bool copyShown: footerEnd.card.rowHovered || footerEnd.copyHovered || footerEnd.row.justCopied

    spacing: 8
    // The copy button shows only under the pointer: its place is kept from the start (so the
    // footer never moves) and the button is made the first time the pointer reaches the card.
    Item {
        visible: footerEnd.row.fields.copyable
        // At rest the place the footer kept for it.
        implicitWidth: copyLoader.item ? copyLoader.implicitWidth : footerEnd.card.restCopyWidth
        implicitHeight: 20
        Loader {
            id: copyLoader
            anchors.fill: parent
            active: footerEnd.row.fields.copyable && (footerEnd.row.pointerSeen || footerEnd.row.justCopied)
            sourceComponent: Component {
                AbstractButton {
                    id: assistantCopyBtn
                    objectName: "assistantCopyBtn"
                    implicitHeight: 20
                    leftPadding: 4
                    rightPadding: 5
                    topPadding: 0
                    bottomPadding: 0
                    // Made under the pointer, it still fades in.
                    opacity: 0
                    Component.onCompleted: opacity = Qt.binding(() => footerEnd.copyShown ? 1 : 0)
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                    hoverEnabled: true
                    onHoveredChanged: footerEnd.copyHovered = hovered
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    contentItem: Row {
                        spacing: 3
                        UiIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: footerEnd.row.justCopied ? "check" : "copy"
                            size: 11
                            color: footerEnd.row.justCopied ? Theme.success : (assistantCopyBtn.hovered ? Theme.textPrimary : Theme.textMuted)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: footerEnd.row.justCopied ? "已复制" : "复制"
                            font.family: Theme.fontSans
                            font.pixelSize: 10
                            color: footerEnd.row.justCopied ? Theme.successText : (assistantCopyBtn.hovered ? Theme.textPrimary : Theme.textMuted)
                        }
                    }
                    background: Rectangle {
                        radius: 4
                        color: assistantCopyBtn.hovered ? Theme.bgSoft : "transparent"
                    }
                    onClicked: footerEnd.row.copyNow()
                }
            }
        }
    }
    Loader {
        active: footerEnd.row.fields.canCollapse
        visible: footerEnd.row.fields.canCollapse
        sourceComponent: Component {
            AbstractButton {
                id: expandDetailBtn
                objectName: "expandDetailBtn"
                implicitHeight: 20
                padding: 5
                topPadding: 0
                bottomPadding: 0
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Row {
                    spacing: 3
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: footerEnd.row.detailsExpanded ? "收起" : "展开全文"
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        color: expandDetailBtn.hovered ? Theme.accent : Theme.textMuted
                    }
                    UiIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: footerEnd.row.detailsExpanded ? "chevronUp" : "chevronDown"
                        size: 11
                        color: expandDetailBtn.hovered ? Theme.accent : Theme.textMuted
                    }
                }
                background: Rectangle {
                    radius: 4
                    color: expandDetailBtn.hovered ? Theme.bgSoft : "transparent"
                }
                onClicked: footerEnd.row.detailsExpanded = !footerEnd.row.detailsExpanded
            }
        }
    }
}
