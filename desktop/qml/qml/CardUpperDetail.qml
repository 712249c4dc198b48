// What a card shows above its body besides its title: a resolved ask folded to one line (the card
// then has no title row, so the fold stands where the title would), the steps its agent run took,
// and the change summary of a card without a body. Most cards show none, so the card makes this
// part only when one shows, and the part makes each only while it shows.
pragma ComponentBehavior: Bound
import QtQuick

Column {
    id: upper

    required property var row

    spacing: 8
    FeedSection {
        file: "CardResolvedAsk.qml"
        row: upper.row
        shown: upper.row.fields.isResolvedAsk
        width: parent.width
    }
    FeedSection {
        file: "CardToolTrace.qml"
        row: upper.row
        shown: upper.row.fields.hasLoopSteps && upper.row.showUpperDetail
        width: parent.width
    }
    FeedSection {
        file: "CardSummaryCallout.qml"
        row: upper.row
        shown: !upper.row.fields.isResolvedAsk && upper.row.fields.showSummaryCallout
        width: parent.width
    }
}
