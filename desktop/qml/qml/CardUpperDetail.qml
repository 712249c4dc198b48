// What a card shows between its title and its body: the steps its agent run took, and the change
// summary of a card without a body. Most cards show neither, so the card makes this part only
// when one shows, and the part makes each only while it shows.
pragma ComponentBehavior: Bound
import QtQuick

Column {
    id: upper

    required property var row

    spacing: 8
    FeedSection {
        file: "CardToolTrace.qml"
        row: upper.row
        shown: upper.row.hasLoopSteps && upper.row.showUpperDetail
        width: parent.width
    }
    FeedSection {
        file: "CardSummaryCallout.qml"
        row: upper.row
        shown: !upper.row.isResolvedAsk && upper.row.showSummaryCallout
        width: parent.width
    }
}
