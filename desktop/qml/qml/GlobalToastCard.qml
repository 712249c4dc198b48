// The toast's card: the controller's message on a dark card (a light red one for an error),
// its close button, and a soft shadow under it. Made with the first toast.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts

Item {
    id: card

    readonly property bool isError: AppContext.tesk.lastToastIsError

    implicitHeight: Math.max(34, globalToastLbl.implicitHeight + 12)

    // The window's holder of the card floats in the window's overlay, above every open dialog
    // and its dimming. The card moves it there when it is made: the window's own file names no
    // overlay, so that its start loads no template types. The overlay covers the window, so the
    // holder keeps its place and width.
    Component.onCompleted: card.parent.parent = T.Overlay.overlay

    // A soft shadow under the card.
    Rectangle {
        x: -2
        y: 1
        width: parent.width + 4
        height: parent.height + 3
        radius: Theme.radiusControl + 2
        color: "#180F172A"
    }

    Rectangle {
        id: globalToastCard
        objectName: "globalToastCard"
        anchors.fill: parent
        radius: Theme.radiusControl
        border.width: 1
        color: card.isError ? Theme.dangerBg : "#F21E293B"
        border.color: card.isError ? Theme.dangerBorder : "#334155"

        // The card lies over the tabs' controls: a press or a wheel on it stays
        // with the toast instead of reaching the button it covers.
        MouseArea {
            objectName: "globalToastBlocker"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 8
            spacing: 6

            Text {
                id: globalToastLbl
                objectName: "globalToastLbl"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppContext.tesk.lastToast
                color: card.isError ? Theme.dangerText : "#F8FAFC"
                font.pixelSize: 11
                font.family: Theme.fontSans
                wrapMode: Text.Wrap
                // However long the message, the card covers no more than a few lines of the
                // window's controls.
                maximumLineCount: 6
                elide: Text.ElideRight
            }
            T.AbstractButton {
                id: toastCloseBtn
                objectName: "toastCloseBtn"
                implicitWidth: 20
                implicitHeight: 20
                focusPolicy: Qt.NoFocus
                onClicked: AppContext.tesk.clearToast()

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }

                contentItem: Item {
                    UiIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 10
                        color: card.isError ? Theme.dangerText : "#94A3B8"
                    }
                }
                background: Item {}
            }
        }
    }
}
