// Names a new capsule group or renames the root's `activeGroupTarget`. The controller trims the
// name and ignores a blank one, which Enter may still send.
import QtQuick
import QtQuick.Layouts

ShelfModal {
    id: modal

    readonly property bool isRename: modal.shelfRoot !== null && modal.shelfRoot.groupModalIsRename === true

    frameWidth: 300

    // Fills the field and opens with the focus in it.
    function openWithName(text: string) {
        groupNameInput.text = text;
        modal.open();
    }
    function confirm() {
        const group = modal.shelfRoot ? modal.shelfRoot.activeGroupTarget : null;
        if (modal.isRename && group)
            AppContext.tesk.renameShelfGroup(String(group.id), groupNameInput.text);
        else
            AppContext.tesk.createShelfGroup(groupNameInput.text);
        modal.close();
    }

    onOpened: groupNameInput.forceActiveFocus()

    ColumnLayout {
        width: modal.availableWidth
        spacing: 10

        Text {
            objectName: "groupPopupTitle"
            Layout.fillWidth: true
            text: modal.isRename ? "重命名分组" : "新建胶囊分组"
            font.family: Theme.fontSans
            font.pixelSize: 13
            font.bold: true
            color: Theme.textPrimary
        }
        ShelfModalField {
            id: groupNameInput
            objectName: "groupNameInput"
            Layout.fillWidth: true
            focusAccent: true
            placeholderText: "例如：包装、标注、常用..."
            onAccepted: modal.confirm()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ShelfModalButton {
                objectName: "cancelGroupBtn"
                text: "取消"
                onClicked: modal.close()
            }
            ShelfModalButton {
                id: confirmGroupBtn
                objectName: "confirmGroupBtn"
                Layout.fillWidth: true
                kind: "primary"
                text: "确定"
                enabled: groupNameInput.text.trim().length > 0
                onClicked: modal.confirm()
            }
        }
    }
}
