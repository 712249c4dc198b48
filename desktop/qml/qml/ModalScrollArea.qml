// The part of a dialog that scrolls inside it once the dialog has reached the window's height:
// the dialog never grows past the window, so what lies below its edge stays in reach by the wheel
// and the scroll bar, and the tab keys bring each item they focus in `body` into view. It sits in
// the dialog's column, as tall as `body` asks while there is room, shorter when there is not.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Flickable {
    id: area

    // The one item scrolled, a child of this area; it takes `bodyWidth` as its width.
    required property Item body
    // The height the area keeps however small the window, unless `body` asks for less.
    property real minimumShown: 30

    readonly property bool scrolls: area.contentHeight > area.height
    // The body's width: the area's, less room for the bar while it scrolls.
    readonly property real bodyWidth: area.width - (area.scrolls ? 10 : 0)

    // The focused item, when it lies in `body`, is scrolled into view.
    function showFocused() {
        const focused = area.Window.activeFocusItem;
        if (focused === null || !area.scrolls)
            return;
        let up = focused;
        while (up !== null && up !== area.body)
            up = up.parent;
        if (up === null)
            return;
        const r = focused.mapToItem(area.body, 0, 0, focused.width, focused.height);
        if (r.y < area.contentY)
            area.contentY = Math.max(0, r.y);
        else if (r.y + r.height > area.contentY + area.height)
            area.contentY = Math.min(area.contentHeight - area.height, r.y + r.height - area.height);
    }

    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.preferredHeight: area.body.implicitHeight
    Layout.minimumHeight: Math.min(area.body.implicitHeight, area.minimumShown)
    clip: true
    contentWidth: area.width
    contentHeight: area.body.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    Connections {
        target: area.Window.window
        function onActiveFocusItemChanged() {
            area.showFocused();
        }
    }
    ScrollBar.vertical: ScrollBar {
        policy: area.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }
}
