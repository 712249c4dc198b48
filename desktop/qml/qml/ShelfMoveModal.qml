// Moves the root's `activeMoveCapsule` to the end of the group chosen; every group of the shelf
// is listed, the capsule's own included, whatever the search shows.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ShelfModal {
    id: modal

    frameWidth: 280

    onAboutToShow: groupScroll.contentY = 0

    ColumnLayout {
        width: modal.availableWidth
        height: modal.availableHeight
        spacing: 8

        Text {
            Layout.fillWidth: true
            text: "选择目标分组"
            font.family: Theme.fontSans
            font.pixelSize: 13
            font.bold: true
            color: Theme.textPrimary
        }
        // A shelf of many groups scrolls inside the modal, which never grows past the window:
        // the groups below the window's edge would otherwise be out of reach.
        ModalScrollArea {
            id: groupScroll
            objectName: "moveGroupScroll"
            body: groupList

            ColumnLayout {
                id: groupList
                width: groupScroll.bodyWidth
                spacing: 8

                Repeater {
                    model: AppContext.tesk.shelfGroups
                    delegate: AbstractButton {
                        id: groupBtn
                        required property var modelData
                        objectName: "moveGroupBtn"
                        Layout.fillWidth: true
                        implicitHeight: 30
                        leftPadding: 10
                        rightPadding: 10
                        hoverEnabled: true
                        // The list is the whole modal: Tab reaches each group and Space picks it.
                        focusPolicy: Qt.TabFocus
                        text: String(groupBtn.modelData.name) + " (" + groupBtn.modelData.count + ")"
                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: groupBtn.text
                            font.family: Theme.fontSans
                            font.pixelSize: 12
                            color: Theme.textPrimary
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        background: Rectangle {
                            radius: Theme.radiusSmall
                            color: groupBtn.hovered ? Theme.accentSoft : Theme.bgCanvas
                            border.width: groupBtn.visualFocus ? 2 : 1
                            border.color: groupBtn.visualFocus ? Theme.accent : (groupBtn.hovered ? Theme.accentSoftBorder : Theme.borderDefault)
                        }
                        onClicked: {
                            const cap = modal.shelfRoot ? modal.shelfRoot.activeMoveCapsule : null;
                            if (cap)
                                AppContext.tesk.moveCapsule(String(cap.id), String(groupBtn.modelData.id));
                            modal.close();
                        }
                    }
                }
            }
        }
    }
}
