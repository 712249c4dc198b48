// Which vector units are a recognised line's glyphs, their colour, layer and the text's size.

#include "ocr/OutlinedTextEngine.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tesk::desktop {

namespace {

// Ties OCR line boxes, in millimetres with y growing upward, to the vector units drawn inside
// them. buildRecognizedLines drops weak or blank OCR lines and hands each remaining box to
// collectLineUnits, which takes the units that fit and narrows them by paint, by fill and by
// parent; votingPaint and weightOf settle which paint a unit votes for and how heavily. The picked
// units supply the line's glyph ids, tighter box, layer, colour and anchor, and the font size is
// estimated last from the box that results. Units travel as indexes into the caller's list, and
// nothing is kept between calls.
const VectorPaint* votingPaint(const OutlinedTextEngine::VectorUnit& u) {
    return u.fill.painted ? &u.fill : u.stroke.painted ? &u.stroke : nullptr;
}

// Falls back to the box when no area was measured: an unmeasured 2 x 3 mm unit weighs 6. The floor
// of 0.05 leaves tiny units a vote.
double weightOf(const OutlinedTextEngine::VectorUnit& u) {
    const double uw = std::max(u.rightMm - u.leftMm, 0.0), uh = std::max(u.topMm - u.bottomMm, 0.0);
    return std::max(u.areaMm2 > 0 ? u.areaMm2 : uw * uh, 0.05);
}

} // namespace

// The indexes come back in ascending order, since each filter keeps the order of the one before.
// dominant may be null, and is left untouched when no candidate has a paint.
QList<int> OutlinedTextEngine::collectLineUnits(const QList<VectorUnit>& units, double L, double T, double R,
                                                double B, VectorPaint* dominant) {
    const double w = R - L, h = T - B;
    if (w <= 0.05 || h <= 0.05 || units.isEmpty()) return {};
    // A 40 x 5 mm box gets 0.8 mm of slack on each side; the 0.35 mm floor serves small text,
    // where a share of the height would be less than the OCR box's own error.
    const double mx = std::max(std::min(0.05 * w, 0.16 * h), 0.35), my = std::max(0.16 * h, 0.35);
    QList<int> cands;
    for (int i = 0; i < units.size(); ++i) {
        const VectorUnit& u = units[i];
        const double uw = std::max(u.rightMm - u.leftMm, 0.0), uh = std::max(u.topMm - u.bottomMm, 0.0);
        // The size caps matter beside the slack: a 1 mm high box would otherwise admit a unit 1.7
        // mm high, which the 1.45 limit rejects.
        if (uw > 0.02 && uh > 0.02 && uh <= 1.45 * h && uw <= 1.08 * w && u.leftMm >= L - mx &&
            u.rightMm <= R + mx && u.topMm <= T + my && u.bottomMm >= B - my)
            cands.append(i);
    }
    if (cands.isEmpty()) return cands;
    QHash<QString, double> totals;
    QHash<QString, VectorPaint> firstPaint;
    QStringList keyOrder;
    double S = 0;
    for (int i : cands) {
        const VectorPaint* p = votingPaint(units[i]);
        if (!p) continue;
        const QString key = paintKey(*p);
        if (!totals.contains(key)) {
            keyOrder.append(key);
            firstPaint.insert(key, *p);
        }
        totals[key] += weightOf(units[i]);
        S += weightOf(units[i]);
    }
    // Ties go to the key seen first.
    QString best;
    for (const QString& k : keyOrder)
        if (best.isEmpty() || totals[k] > totals[best]) best = k;
    if (!best.isEmpty() && dominant) *dominant = firstPaint[best];
    // A filter that would leave nothing is ignored, so the candidates cannot become empty from
    // here on.
    const auto narrow = [&cands](const QList<int>& kept) {
        if (!kept.isEmpty()) cands = kept;
    };
    // With weights of 6 black and 4 red the red units go; at 5.1 to 4.9 the line stays mixed, as
    // no paint clearly leads.
    if (!best.isEmpty() && S > 0 && totals[best] >= 0.52 * S && totals.size() >= 2) {
        QList<int> kept;
        for (int i : cands) {
            const VectorPaint* p = votingPaint(units[i]);
            if ((p ? paintKey(*p) : QStringLiteral("none")) == best) kept.append(i);
        }
        narrow(kept);
    }
    {
        double area = 0, filled = 0;
        for (int i : cands) {
            const VectorUnit& u = units[i];
            const double uw = std::max(u.rightMm - u.leftMm, 0.0), uh = std::max(u.topMm - u.bottomMm, 0.0);
            // An unmeasured filled unit is taken to ink 35% of its box. It counts in the total but
            // not in filled, so many of them hold the filter back.
            area += u.areaMm2 > 0 ? u.areaMm2 : u.fill.painted ? 0.35 * uw * uh : 0.01;
            if (u.fill.painted && u.areaMm2 > 0.01) filled += u.areaMm2;
        }
        if (area > 0 && filled >= 0.8 * area) {
            QList<int> kept;
            for (int i : cands)
                if (units[i].fill.painted && units[i].areaMm2 > 0.01) kept.append(i);
            narrow(kept);
        }
    }
    {
        QHash<std::uint32_t, double> weights;
        QHash<std::uint32_t, int> counts;
        QList<std::uint32_t> order;
        double P = 0;
        for (int i : cands) {
            const std::uint32_t parent = units[i].parentId;
            if (!weights.contains(parent)) order.append(parent);
            weights[parent] += weightOf(units[i]);
            counts[parent] += 1;
            P += weightOf(units[i]);
        }
        if (weights.size() > 1 && P > 0) {
            std::uint32_t top = order.first();
            for (std::uint32_t p : order)
                if (weights[p] > weights[top]) top = p;
            // Needing two units stops a single large shape, such as a panel behind the text, from
            // evicting the glyphs by weight alone.
            if (counts[top] >= 2 && weights[top] >= 0.75 * P) {
                QList<int> kept;
                for (int i : cands)
                    if (units[i].parentId == top) kept.append(i);
                narrow(kept);
            }
        }
    }
    return cands;
}

QList<OutlinedTextEngine::RecognizedLine>
OutlinedTextEngine::buildRecognizedLines(const QList<OcrLine>& lines, const QList<VectorUnit>& units,
                                         bool rasterPass) {
    QList<RecognizedLine> out;
    for (const OcrLine& o : lines) {
        if (o.score < 0.35 || o.text.trimmed().isEmpty()) continue;
        RecognizedLine r;
        // Counted over kept lines, so it equals the position in the result; buildReplacementScript
        // looks lines up by it.
        r.lineIndex = static_cast<int>(out.size());
        r.text = o.text;
        r.ocrScore = o.score;
        r.leftMm = o.leftMm, r.topMm = o.topMm, r.rightMm = o.rightMm, r.bottomMm = o.bottomMm;
        r.angleDeg = o.angleDeg;
        r.fontMatch = o.fontMatch;
        VectorPaint dominant;
        const QList<int> picked =
            collectLineUnits(units, o.leftMm, o.topMm, o.rightMm, o.bottomMm, &dominant);
        if (!picked.isEmpty()) {
            QSet<std::uint32_t> seen;
            double l = std::numeric_limits<double>::infinity(), rr = -l, b = l, t = -l;
            for (int i : picked) {
                const VectorUnit& u = units[i];
                if (!seen.contains(u.unitId)) {
                    seen.insert(u.unitId);
                    r.glyphUnitIds.append(u.unitId);
                }
                l = std::min(l, u.leftMm), rr = std::max(rr, u.rightMm);
                b = std::min(b, u.bottomMm), t = std::max(t, u.topMm);
                if (r.layer.isEmpty()) r.layer = u.layer;
            }
            // Projects the outlines onto axes along and across the line. At 90 degrees u is y and
            // v is -x, so the width is read from the vertical extent.
            if (std::abs(r.angleDeg) > 4.0) {
                const double a = r.angleDeg * 3.14159265358979323846 / 180;
                const double c = std::cos(a), sn = std::sin(a);
                double u0 = std::numeric_limits<double>::infinity(), u1 = -u0, v0 = u0, v1 = -u0;
                for (int i : picked)
                    for (const VectorSubpath& sp : units[i].subpaths)
                        for (const QPointF& q : flattenSubpath(sp, 8)) {
                            const double u = q.x() * c + q.y() * sn, v = -q.x() * sn + q.y() * c;
                            u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v),
                            v1 = std::max(v1, v);
                        }
                if (std::isfinite(u0 + u1 + v0 + v1) && u1 - u0 > 0.1 && v1 - v0 > 0.1)
                    r.uprightWidthMm = u1 - u0, r.uprightHeightMm = v1 - v0;
            }
            r.anchorId = units[picked.first()].unitId;
            if (std::isfinite(l + rr + b + t) && rr > l && t > b)
                r.leftMm = l, r.rightMm = rr, r.bottomMm = b, r.topMm = t;
            r.color = dominant;
            // Only a line with glyphs of its own may have originals deleted.
            r.canReplaceCleanly = true;
        } else {
            r.isRasterOnly = rasterPass;
        }
        // Takes the box height as 0.72 of the font size: 3.6 mm is 10.2 pt of ink, giving 14.17
        // pt.
        double s = (r.topMm - r.bottomMm) * 72 / 25.4;
        s = std::max(s, 0.5) / 0.72;
        s = std::min(std::max(s, 1.0), 1296.0);
        r.estimatedFontSizePt = std::round(s * 100) / 100;
        out.append(std::move(r));
    }
    return out;
}

} // namespace tesk::desktop
