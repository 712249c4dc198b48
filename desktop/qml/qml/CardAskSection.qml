// An ask card's options under its body, 2 px further from it than the other sections.
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: askSection

    required property var row

    implicitHeight: askBlock.implicitHeight + 2
    AskBlock {
        id: askBlock
        y: 2
        width: parent.width
        row: askSection.row
    }
}

