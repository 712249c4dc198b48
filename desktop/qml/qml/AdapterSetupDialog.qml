// The plug-in setup dialog; installing from here is not open in this build, so it says what
// the designer can do instead. Closes on Escape only.
import QtQuick
import QtQuick.Controls

NotYetOpenDialog {
    id: dialog

    property var hostWindow: null
    property string reason: ""

    function openWithReason(why) {
        dialog.reason = why;
        AppContext.tesk.rescanAdobeHosts();
        dialog.open();
    }

    closePolicy: Popup.CloseOnEscape
    iconName: "settings"
    title: "原生底座安装"
    detail: "一键安装与更新原生底座尚未开放；请确认 Illustrator 已打开并已安装岚舟胶囊底座，然后点击「立即连接」。"
}
