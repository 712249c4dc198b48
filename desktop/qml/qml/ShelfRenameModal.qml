// Sets the display name of the root's `activeRenameCapsule`; an empty name gives the capsule
// its own name back.
import QtQuick
import QtQuick.Layouts

ShelfModal {
    id: modal

    frameWidth: 300

    onAboutToShow: {
        const cap = modal.shelfRoot ? modal.shelfRoot.activeRenameCapsule : null;
        renameCapInput.text = cap ? String(cap.displayName || cap.name || "") : "";
    }
    onOpened: renameCapInput.forceActiveFocus()

    ColumnLayout {
        width: modal.availableWidth
        spacing: 10

        Text {
            Layout.fillWidth: true
            text: "修改显示名称"
            font.family: Theme.fontSans
            font.pixelSize: 13
            font.bold: true
            color: Theme.textPrimary
        }
        ShelfModalField {
            id: renameCapInput
            objectName: "renameCapInput"
            Layout.fillWidth: true
            placeholderText: "留空恢复原名"
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ShelfModalButton {
                objectName: "cancelRenameCapBtn"
                text: "取消"
                onClicked: modal.close()
            }
            ShelfModalButton {
                objectName: "saveRenameCapBtn"
                Layout.fillWidth: true
                kind: "primary"
                text: "保存"
                onClicked: {
                    const cap = modal.shelfRoot ? modal.shelfRoot.activeRenameCapsule : null;
                    if (cap)
                        AppContext.tesk.renameCapsule(String(cap.id), renameCapInput.text);
                    modal.close();
                }
            }
        }
    }
}
