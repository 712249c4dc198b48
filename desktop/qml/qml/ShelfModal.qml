// The frame of the shelf's modals: ModalFrame with the shelf's padding and a title line. Each
// modal gives its width and its column below the title.
import QtQuick

ModalFrame {
    id: modal

    property var shelfRoot: null

    padding: 14
    windowMargin: 24
}
