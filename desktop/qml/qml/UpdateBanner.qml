// Under the disconnected banner while a newer program version exists: its state, the way to
// the update dialog, and (unless the update is required) a dismissal until the next finding.
pragma ComponentBehavior: Bound
import QtQuick

Rectangle {
    id: banner

    required property var window

    visible: AppContext.appUpdater.updateAvailable && (!banner.window.appUpdateBannerDismissed || AppContext.appUpdater.mandatory)
    color: Theme.accentSoft
    clip: true

    // The row is made when the banner first shows and kept: most starts find no update. It is a
    // file of its own, named only then, so that the window's start loads none of its types.
    Loader {
        id: rowLoader
        anchors.fill: parent
    }
    function showRow() {
        if (banner.visible && rowLoader.item === null)
            rowLoader.setSource("UpdateBannerRow.qml", {
                "window": banner.window
            });
    }
    onVisibleChanged: banner.showRow()
    Component.onCompleted: banner.showRow()
}
