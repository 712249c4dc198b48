/*
 * Turns loosely typed summaries and capture results into plain rectangles, and decides from them
 * whether a script distorted the selection. A snapshot is built from a summary with
 * selectionSnapshotFromSummary; geometryAnomalies then compares two of them, using the valid and
 * partial flags to know how far a box can be believed. The other readers take rectangles and a
 * picture from maps. Values that are missing or not numeric read as 0 through QVariant, so the
 * flags and key checks have to tell a real zero from an unknown.
 */
#include "agent/vision/SelectionGeometry.h"

#include "agent/AgentIntent.h"
#include "agent/vision/AnnotatedPreview.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

SelectionSnapshot selectionSnapshotFromSummary(const QVariantMap& summary) {
    SelectionSnapshot s;
    s.selectedCount = summary.value(QStringLiteral("selectedCount")).toInt();
    bool first = true;
    int found = 0;
    const QVariantList objects = summary.value(QStringLiteral("sceneObjects")).toList();
    for (const QVariant& element : objects) {
        const QVariantMap o = element.toMap();
        if (!o.value(QStringLiteral("selected")).toBool()) continue;
        ++found;
        const double l = o.value(QStringLiteral("leftMm")).toDouble();
        const double t = o.value(QStringLiteral("topMm")).toDouble();
        const double r = o.value(QStringLiteral("rightMm")).toDouble();
        const double b = o.value(QStringLiteral("bottomMm")).toDouble();
        // The first selected object seeds the box. Starting from the zero defaults would stretch a
        // selection spanning 5 to 60 mm so that it began at 0.
        if (first) {
            s.leftMm = l;
            s.topMm = t;
            s.rightMm = r;
            s.bottomMm = b;
            first = false;
        } else {
            s.leftMm = std::min(s.leftMm, l);
            // Y grows upward, so the union takes the highest top and the lowest bottom.
            s.topMm = std::max(s.topMm, t);
            s.rightMm = std::max(s.rightMm, r);
            s.bottomMm = std::min(s.bottomMm, b);
        }
    }
    // The summary describes at most 16 objects: the box of a larger selection is the box of its
    // first 16 only, not a size to tell the model. It is kept as what the selection at least
    // covers.
    if (!first) {
        // With three selected and two described, found is 2 and the box is partial; with two of
        // two it is valid. When no selected object is described, both flags stay false.
        s.valid = found >= s.selectedCount;
        s.partial = !s.valid;
        s.widthMm = std::abs(s.rightMm - s.leftMm);
        s.heightMm = std::abs(s.topMm - s.bottomMm);
    }
    return s;
}

BoundsMm boundsFromMap(const QVariantMap& map) {
    BoundsMm b;
    // All four edges must be present or the zeroed, invalid default is returned. Presence is what
    // counts: a key holding null passes and reads as 0.
    for (const char* key : {"leftMm", "rightMm", "topMm", "bottomMm"})
        if (!map.contains(QLatin1String(key))) return b;
    b.leftMm = map.value(QStringLiteral("leftMm")).toDouble();
    b.rightMm = map.value(QStringLiteral("rightMm")).toDouble();
    b.topMm = map.value(QStringLiteral("topMm")).toDouble();
    b.bottomMm = map.value(QStringLiteral("bottomMm")).toDouble();
    // Edges given in reverse order are put right, so left <= right and bottom <= top hold before
    // the sizes are tested.
    if (b.leftMm > b.rightMm) std::swap(b.leftMm, b.rightMm);
    if (b.bottomMm > b.topMm) std::swap(b.bottomMm, b.topMm);
    // Both sides must exceed 0.001 mm. The coordinates stay filled in even when the box is too
    // thin to be valid.
    b.valid = b.rightMm - b.leftMm > 0.001 && b.topMm - b.bottomMm > 0.001;
    return b;
}

bool geometryAnomalies(const SelectionSnapshot& before, const SelectionSnapshot& after, const QString& prompt,
                       QString* message) {
    QStringList found;
    // This check needs neither a box nor the prompt: 1 to 15 objects is reported, 1 to 14 or 4 to
    // 40 is not.
    if (before.selectedCount >= 1 && before.selectedCount <= 3 && after.selectedCount > 14)
        found << QStringLiteral("选中对象数量从 %1 激增至 %2（疑似将打散文本编组逐字拆开）")
                     .arg(before.selectedCount)
                     .arg(after.selectedCount);

    const auto f1 = [](double v) { return QString::number(v, 'f', 1); };
    const auto f2 = [](double v) { return QString::number(v, 'f', 2); };
    // A selection that grew past what the summary describes is at least as large as the part
    // described: a jump seen in that part is real, while its shape says nothing.
    if (before.valid && (after.valid || after.partial) && before.widthMm > 0.2 && before.heightMm > 0.2 &&
        !isScaleOrArrayIntent(prompt)) {
        // The part's size is not the selection's: the message says it is at least that, or the model
        // would correct the selection to a size it does not have.
        const double hRatio = after.heightMm / before.heightMm;
        if (hRatio >= 3)
            found << (after.valid ? QStringLiteral("高度激增 %1 倍（%2mm → %3mm）")
                                  : QStringLiteral("高度激增至少 %1 倍（%2mm → 至少 %3mm）"))
                         .arg(f1(hRatio), f2(before.heightMm), f2(after.heightMm));
        const double wRatio = after.widthMm / before.widthMm;
        if (wRatio >= 3)
            found << (after.valid ? QStringLiteral("宽度激增 %1 倍（%2mm → %3mm）")
                                  : QStringLiteral("宽度激增至少 %1 倍（%2mm → 至少 %3mm）"))
                         .arg(f1(wRatio), f2(before.widthMm), f2(after.widthMm));
        // The aspect ratio needs the complete box, and a side of 0.05 mm or less would blow the
        // ratio up.
        if (after.valid && after.widthMm > 0.05 && after.heightMm > 0.05) {
            const double rb = before.widthMm / before.heightMm;
            const double ra = after.widthMm / after.heightMm;
            // Taking the larger of the two quotients catches stretching either way: 10×10 becoming
            // 10×35 gives rb = 1, ra ≈ 0.286 and a distortion of 3.5.
            const double distortion = std::max(ra / std::max(rb, 0.0001), rb / std::max(ra, 0.0001));
            if (distortion >= 3.5)
                found << QStringLiteral("宽高比畸变 %1 倍（%2×%3mm → %4×%5mm）")
                             .arg(f1(distortion), f1(before.widthMm), f1(before.heightMm), f1(after.widthMm),
                                  f1(after.heightMm));
        }
    }
    // Written even when nothing was found, so a reused string does not keep an earlier message.
    if (message) *message = found.join(QStringLiteral("；"));
    return !found.isEmpty();
}

namespace {

RectMm rectFrom(const QVariantMap& m) {
    return {m.value(QStringLiteral("leftMm")).toDouble(), m.value(QStringLiteral("topMm")).toDouble(),
            m.value(QStringLiteral("rightMm")).toDouble(), m.value(QStringLiteral("bottomMm")).toDouble()};
}

} // namespace

bool diffBaselineFromCapture(const QVariantMap& value, DiffBaseline& baseline) {
    // Both refusals come before the first write to baseline, which keeps an earlier capture
    // intact.
    if (value.value(QStringLiteral("skip")).toBool()) return false;
    const QImage image = imageFromDataUrl(value.value(QStringLiteral("dataUrl")).toString());
    if (image.isNull()) return false;
    baseline.captured = true;
    baseline.image = image;
    bool ok = false;
    const double dpi = value.value(QStringLiteral("dpi")).toDouble(&ok);
    baseline.dpi = ok ? dpi : 72;
    baseline.trim = rectFrom(value.value(QStringLiteral("trim")).toMap());
    baseline.roi = rectFrom(value.value(QStringLiteral("roi")).toMap());
    return true;
}

} // namespace tesk::desktop
