// What a card shows under its body besides its footer: an ask card's options, then the bars that
// rerun the message's script with other values, apply it to the capsule being developed or retry a
// transient cloud failure. Most cards show none, so the card makes this part only when one shows,
// and the part makes each only while it shows. Values typed into the form are read at the click
// and never kept by the view.
pragma ComponentBehavior: Bound
import QtQuick

Column {
    id: lower

    required property var row
    // The card: whether the options and the bars are in sight.
    required property var card

    spacing: 8
    // The ask block keeps 2 px more than the other sections between itself and the body.
    FeedSection {
        file: "CardAskSection.qml"
        row: lower.row
        shown: lower.row.fields.isAskMsg
        followsShown: false
        visible: lower.card.askShown
        width: parent.width
    }
    FeedSection {
        file: "CardActionBars.qml"
        row: lower.row
        shown: lower.row.fields.barsShown
        width: parent.width
    }
}
