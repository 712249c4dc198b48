// A part of a feed card that most cards never show (a folded ask, a tool trace, the bars above
// the footer…), made from its own file only on the cards that show it. A part written inline as
// a Loader's component costs every card that component object, shown or not; a file costs
// nothing until its first card. The part takes what it reads (the row, the card's actions) as
// it is made, since it cannot reach the card's ids from its own file.
import QtQuick

Loader {
    id: section

    // The part's file, beside this one, and the properties it is made with.
    required property string file
    required property var props
    // Whether the card shows the part now.
    property bool shown: false

    visible: shown

    function follow() {
        if (section.shown && section.item === null)
            section.setSource(Qt.resolvedUrl(section.file), section.props)
        else if (!section.shown && section.item !== null)
            section.source = ""
    }
    onShownChanged: follow()
    Component.onCompleted: follow()
}
