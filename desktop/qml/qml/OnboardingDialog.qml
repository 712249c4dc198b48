// The first-run guide; not open in this build. Like the guide it closes on Escape only.
import QtQuick
import QtQuick.Controls

NotYetOpenDialog {
    id: dialog

    property var hostWindow: null

    function openGuide() {
        dialog.open();
    }

    closePolicy: Popup.CloseOnEscape
    iconName: "sparkles"
    title: "新手引导"
    detail: "新手引导尚未开放；打开 Illustrator 后即可在「对话」中开始使用。"
}
