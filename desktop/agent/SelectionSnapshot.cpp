/*
 * Reduces a document summary to one bounding box in millimetres around the objects flagged as
 * selected, with y growing upwards.
 */
#include "agent/SelectionSnapshot.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

AgentHarness::SelectionSnapshot selectionSnapshotFromSummary(const QVariantMap& summary) {
    AgentHarness::SelectionSnapshot snapshot;
    snapshot.selectedCount = summary.value(QStringLiteral("selectedCount")).toInt();
    bool first = true;
    for (const QVariant& entry : summary.value(QStringLiteral("sceneObjects")).toList()) {
        const QVariantMap object = entry.toMap();
        if (!object.value(QStringLiteral("selected")).toBool()) continue;
        const double left = object.value(QStringLiteral("leftMm")).toDouble();
        const double top = object.value(QStringLiteral("topMm")).toDouble();
        const double right = object.value(QStringLiteral("rightMm")).toDouble();
        const double bottom = object.value(QStringLiteral("bottomMm")).toDouble();
        // The first selected object seeds the box, so the snapshot's initial values never take
        // part in the union.
        if (first) {
            snapshot.leftMm = left;
            snapshot.topMm = top;
            snapshot.rightMm = right;
            snapshot.bottomMm = bottom;
            first = false;
        } else {
            snapshot.leftMm = std::min(snapshot.leftMm, left);
            // Top takes the larger value and bottom the smaller: objects spanning 20 to 50 and 60
            // to 80 give bottom 20, top 80, height 60.
            snapshot.topMm = std::max(snapshot.topMm, top);
            snapshot.rightMm = std::max(snapshot.rightMm, right);
            snapshot.bottomMm = std::min(snapshot.bottomMm, bottom);
        }
    }
    // The count above is copied from the summary unchecked, so it can be non-zero while valid is
    // not set here.
    if (!first) {
        snapshot.valid = true;
        snapshot.widthMm = std::abs(snapshot.rightMm - snapshot.leftMm);
        snapshot.heightMm = std::abs(snapshot.topMm - snapshot.bottomMm);
    }
    return snapshot;
}

} // namespace tesk::desktop
