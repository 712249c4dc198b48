// The buttons at the end of a card's footer: copy, made the first time the pointer reaches the
// card and then shown under it, and expand on a card whose text folds. The card makes them only
// once one of them is there to be seen; until then its footer keeps the copy button's place by
// its width alone.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

Row {
    id: footerEnd

    required property var actions

    spacing: 8
    // The copy button shows only under the pointer: its place is kept from the start (so the
    // footer never moves) and the button is made the first time the pointer reaches the card.
    Item {
        visible: footerEnd.actions.copyable
        // At rest the place the footer kept for it.
        implicitWidth: copyLoader.item ? copyLoader.implicitWidth : footerEnd.actions.restCopyWidth
        implicitHeight: 20
        Loader {
            id: copyLoader
            anchors.fill: parent
            active: footerEnd.actions.copyable && (footerEnd.actions.row.pointerSeen || footerEnd.actions.row.justCopied)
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
                    Component.onCompleted: opacity = Qt.binding(() => footerEnd.actions.copyShown ? 1 : 0)
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                    hoverEnabled: true
                    onHoveredChanged: footerEnd.actions.copyHovered = hovered
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    contentItem: Row {
                        spacing: 3
                        UiIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: footerEnd.actions.row.justCopied ? "check" : "copy"
                            size: 11
                            color: footerEnd.actions.row.justCopied ? Theme.success : (assistantCopyBtn.hovered ? Theme.textPrimary : Theme.textMuted)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: footerEnd.actions.row.justCopied ? "已复制" : "复制"
                            font.family: Theme.fontSans
                            font.pixelSize: 10
                            color: footerEnd.actions.row.justCopied ? Theme.successText : (assistantCopyBtn.hovered ? Theme.textPrimary : Theme.textMuted)
                        }
                    }
                    background: Rectangle {
                        radius: 4
                        color: assistantCopyBtn.hovered ? Theme.bgSoft : "transparent"
                    }
                    onClicked: footerEnd.actions.row.copyNow()
                }
            }
        }
    }
    Loader {
        active: footerEnd.actions.row.canCollapse
        visible: footerEnd.actions.row.canCollapse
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
                        text: footerEnd.actions.row.detailsExpanded ? "收起" : "展开全文"
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        color: expandDetailBtn.hovered ? Theme.accent : Theme.textMuted
                    }
                    UiIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: footerEnd.actions.row.detailsExpanded ? "chevronUp" : "chevronDown"
                        size: 11
                        color: expandDetailBtn.hovered ? Theme.accent : Theme.textMuted
                    }
                }
                background: Rectangle {
                    radius: 4
                    color: expandDetailBtn.hovered ? Theme.bgSoft : "transparent"
                }
                onClicked: footerEnd.actions.row.detailsExpanded = !footerEnd.actions.row.detailsExpanded
            }
        }
    }
}
