// Under the disconnected banner while a newer program version exists: its state, the way to
// the update dialog, and (unless the update is required) a dismissal until the next finding.
// The banner's face is made when it first shows and kept: most starts find no update. It is a
// file of its own (UpdateBannerRow), named only then, so that the window's start loads none of
// its types, and the banner is the loader alone: a root with children of its own would have its
// type's meta object made at every start.
pragma ComponentBehavior: Bound
import QtQuick

Loader {
    id: banner

    required property var window

    visible: AppContext.appUpdater.updateAvailable && (!banner.window.appUpdateBannerDismissed || AppContext.appUpdater.mandatory)

    function showRow() {
        if (banner.visible && banner.item === null)
            banner.setSource("UpdateBannerRow.qml", {
                "window": banner.window
            });
    }
    onVisibleChanged: banner.showRow()
    Component.onCompleted: banner.showRow()
}
