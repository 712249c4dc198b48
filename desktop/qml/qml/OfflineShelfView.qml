// The capsule shelf tab's place in the window; the shelf's views are not open in this build.
// Its one entry is the script import: the shelf owns the one import dialog, made on first use.
import QtQuick
import QtQuick.Layouts

Item {
    id: shelf

    property var jsxImportDialog: null

    // The import dialog, made once and kept, so its state survives closing.
    function jsxImport(): var {
        if (shelf.jsxImportDialog === null) {
            const component = Qt.createComponent("JsxImportDialog.qml");
            shelf.jsxImportDialog = component.status === Component.Ready ? component.createObject(shelf, {
                "objectName": "jsxImportDialog"
            }) : null;
            if (shelf.jsxImportDialog === null)
                console.warn("TESK view JsxImportDialog.qml could not be made:", component.errorString());
        }
        return shelf.jsxImportDialog;
    }
    function openJsxImport(groupId: string) {
        const d = shelf.jsxImport();
        if (d !== null)
            d.openForGroup(groupId);
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16

        NotYetOpenNotice {
            Layout.fillWidth: true
            iconName: "capsule"
            title: "胶囊库"
            detail: "胶囊库页面尚未开放；可在「对话」中让助手直接处理当前文档。"
        }
        DialogButton {
            id: shelfImportJsxBtn
            objectName: "shelfImportJsxBtn"
            Layout.alignment: Qt.AlignHCenter
            primary: true
            text: "导入JSX"
            onClicked: shelf.openJsxImport("")
        }
    }
}
