// The paged layout of the shelf (being built).
import QtQuick

Item {
    id: pagedContainer

    required property var shelfRoot
    readonly property alias pagedList: pagedList

    objectName: "pagedContainer"

    function goToGroup(groupId: string) {
    }

    ListView {
        id: pagedList
        objectName: "pagedList"
        anchors.fill: parent
    }
}
