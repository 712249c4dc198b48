// The controller's current message, floating above every tab and dialog for 4 s; a new toast
// (the same text included) starts the 4 s again.
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: toast

    visible: AppContext.tesk.lastToast.length > 0
    height: cardLoader.height

    Timer {
        id: globalToastTimer
        objectName: "globalToastTimer"
        interval: 4000
        repeat: false
        onTriggered: AppContext.tesk.clearToast()
    }

    // The card is made with the first toast and kept: most starts show none. It is a file of
    // its own, named only then, so that the window's start loads none of its types.
    Loader {
        id: cardLoader
        width: parent.width
        source: toast.visible || cardLoader.item !== null ? "GlobalToastCard.qml" : ""
    }

    // Connected once complete, for as long as the toast lives: a Connections object cost a
    // type and a meta object of its own at every start.
    Component.onCompleted: AppContext.tesk.toastChanged.connect(toast, () => {
        if (AppContext.tesk.lastToast.length > 0)
            globalToastTimer.restart();
    })
}
