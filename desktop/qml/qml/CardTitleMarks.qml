// The marks at the end of a card's title: saved as a capsule (with the way on to it), applied to
// the capsule. Most cards show neither, so the card makes this part only when one shows, and the
// part makes each mark only while it shows.
pragma ComponentBehavior: Bound
import QtQuick

Row {
    id: marks

    required property var row

    spacing: 6
    FeedSection {
        file: "CardSavedMark.qml"
        row: marks.row
        shown: marks.row.fields.solidified
    }
    FeedSection {
        file: "CardAppliedBadge.qml"
        row: marks.row
        shown: marks.row.fields.applied
    }
}
