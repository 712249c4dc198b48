// The vector units drawn black on white at a scale where a typical glyph is about minPx tall,
// with a pixel box and a normalised outline per unit for the OCR program's context.

#include "ocr/OutlinedTextEngine.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tesk::desktop {

namespace {

constexpr double kPtPerMm = 2.834645669291339;

// Compares each axis on its own with a small tolerance, so a handle that differs from its anchor
// only by rounding still counts as lying on it.
bool near(const QPointF& a, const QPointF& b) {
    return std::abs(a.x() - b.x()) <= 0.0001 && std::abs(a.y() - b.y()) <= 0.0001;
}

// Bernstein form of a cubic Bézier: t = 0 gives p0 and t = 1 gives p3 exactly.
QPointF cubic(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

double round2(double v) {
    return std::round(v * 100) / 100;
}

} // namespace

// Turns a subpath into a polyline, one point per straight edge and k points per curved one. The
// start point is not repeated at the end of a closed subpath: a square with four straight edges
// gives 4 points, and a curved closing edge with k = 14 adds 13. Fewer than two segments give an
// empty list.
QList<QPointF> OutlinedTextEngine::flattenSubpath(const VectorSubpath& s, int samples) {
    QList<QPointF> out;
    const auto n = s.segs.size();
    if (n < 2) return out;
    const int k = std::clamp(samples, 4, 32);
    out.append(s.segs[0].p);
    const qsizetype edges = s.closed ? n : n - 1;
    for (qsizetype i = 0; i < edges; ++i) {
        const VectorSegment& a = s.segs[i];
        // The modulo only matters for the last edge of a closed subpath, where it leads back to
        // segment 0.
        const VectorSegment& b = s.segs[(i + 1) % n];
        const bool closing = s.closed && i == n - 1;
        if (near(a.out, a.p) && near(b.in, b.p)) {
            if (!closing) out.append(b.p);
            continue;
        }
        for (int j = 1; j <= k; ++j) {
            if (closing && j == k) break;
            out.append(cubic(a.p, a.out, b.in, b.p, double(j) / k));
        }
    }
    return out;
}

OutlinedTextEngine::OcrRasterPayload
OutlinedTextEngine::renderGlyphOutlineImage(const QList<VectorUnit>& units, int minPx, int maxPx) {
    OcrRasterPayload r;
    if (units.isEmpty()) return r;
    // The bounds start inverted at infinity. If every unit is skipped below, W and H stay infinite
    // and the finiteness test returns the empty payload.
    double minLeft = std::numeric_limits<double>::infinity(), maxRight = -minLeft, minBottom = minLeft,
           maxTop = -minLeft;
    QList<double> heights;
    for (const VectorUnit& u : units) {
        if (!(std::isfinite(u.leftMm) && std::isfinite(u.rightMm) && std::isfinite(u.topMm) &&
              std::isfinite(u.bottomMm) && u.leftMm < u.rightMm && u.topMm > u.bottomMm))
            continue;
        minLeft = std::min(minLeft, u.leftMm);
        maxRight = std::max(maxRight, u.rightMm);
        minBottom = std::min(minBottom, u.bottomMm);
        maxTop = std::max(maxTop, u.topMm);
        if (u.topMm - u.bottomMm > 0.05) heights.append(u.topMm - u.bottomMm);
    }
    const double W = maxRight - minLeft, H = maxTop - minBottom;
    if (!std::isfinite(W) || !std::isfinite(H) || W <= 0.01 || H <= 0.01) return r;
    std::sort(heights.begin(), heights.end());
    const qsizetype n = heights.size();
    // Takes the height at the upper quartile, so small marks such as dots do not set the scale.
    // With 10 heights the index is floor(7.5) = 7, the eighth smallest; without any usable height
    // the whole extent serves.
    const double K =
        n ? heights[std::min<qsizetype>(n - 1, static_cast<qsizetype>(std::floor(0.75 * n)))] : H;
    // Two limits apply: about 18 million pixels of content, and a longest side that leaves 128 px
    // of maxPx for margins. For 100 x 100 mm and maxPx 4096 they give 42.4 and 39.7, so 39.7 px
    // per mm holds.
    const double cap = std::min(std::sqrt(18000000.0 / (W * H)), (maxPx - 128.0) / std::max(W, H));
    const double wanted = K > 0.05 ? minPx / K : 800 / std::max(W, H);
    // The inner max keeps the upper bound from dropping below 0.5, since std::clamp is undefined
    // when its bounds are reversed.
    double scale = std::clamp(wanted, 0.5, std::max(cap, 0.5));
    const double hMax = n ? heights.last() : H, hMin = n ? heights.first() : H;
    // Shrinks oversized glyphs to 160 px, but only if the smallest stays at least 28 px tall. With
    // heights of 2 to 10 mm at 30 px per mm, the tallest would be 300 px; scale 16 makes it 160
    // and the smallest 32, so 16 is taken.
    if (scale * hMax > 260) {
        const double s2 = 160 / hMax;
        if (hMin * s2 >= 28) scale = std::min(scale, s2);
    }
    const int P = std::clamp(static_cast<int>(std::round(K * scale * 0.35)), 36, 72);
    const int width = std::min(std::max(static_cast<int>(std::ceil(W * scale)), 1) + 2 * P, maxPx);
    const int height = std::min(std::max(static_cast<int>(std::ceil(H * scale)), 1) + 2 * P, maxPx);
    r.leftMm = minLeft - P / scale;
    r.topMm = maxTop + P / scale;
    // Right and bottom are derived from the final pixel size, not from the units, so rounding up
    // and the maxPx limit are included and rightMm - leftMm equals width / scale.
    r.rightMm = minLeft + (width - P) / scale;
    r.bottomMm = maxTop - (height - P) / scale;
    r.pxPerMm = scale;
    r.image = QImage(width, height, QImage::Format_RGB32);
    r.image.fill(Qt::white);
    QPainter painter(&r.image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Document y grows upwards and pixel y downwards, hence the subtraction from topMm.
    const auto px = [&](const QPointF& p) {
        return QPointF((p.x() - r.leftMm) * scale, (r.topMm - p.y()) * scale);
    };
    qsizetype pointTotal = 0;
    for (const VectorUnit& u : units) {
        QPainterPath path;
        // With odd-even filling an inner contour cuts a hole, as in the letter O, whichever way it
        // is drawn.
        path.setFillRule(Qt::OddEvenFill);
        double bl = std::numeric_limits<double>::infinity(), br = -bl, bb = bl, bt = -bl;
        QList<QList<QPointF>> outlines;
        qsizetype unitPoints = 0;
        for (const VectorSubpath& s : u.subpaths) {
            if (s.segs.size() < 2) continue;
            const auto m = s.segs.size();
            path.moveTo(px(s.segs[0].p));
            const qsizetype edges = s.closed ? m : m - 1;
            for (qsizetype i = 0; i < edges; ++i) {
                const VectorSegment& a = s.segs[i];
                const VectorSegment& b = s.segs[(i + 1) % m];
                path.cubicTo(px(a.out), px(b.in), px(b.p));
            }
            if (s.closed) path.closeSubpath();
            const QList<QPointF> poly = flattenSubpath(s, 14);
            for (const QPointF& p : poly) {
                bl = std::min(bl, p.x()), br = std::max(br, p.x());
                bb = std::min(bb, p.y()), bt = std::max(bt, p.y());
            }
            if (poly.size() >= 3) outlines.append(poly);
            unitPoints += poly.size();
        }
        if (u.fill.painted) {
            painter.fillPath(path, Qt::black);
        } else if (u.stroke.painted) {
            // Converts points to millimetres to pixels: 1 pt at 10 px per mm is about 3.5 px. The
            // 1.2 px minimum keeps hairlines visible.
            QPen pen(Qt::black, std::max(u.strokeWidthPt / kPtPerMm * scale, 1.2), Qt::SolidLine,
                     Qt::RoundCap, Qt::RoundJoin);
            painter.strokePath(path, pen);
        }
        // Units without extent in both directions, such as a plain horizontal stroke, are already
        // drawn by now but get no box.
        if (!(std::isfinite(bl) && std::isfinite(br) && std::isfinite(bb) && std::isfinite(bt)) ||
            !(br - bl > 0.0001 && bt - bb > 0.0001))
            continue;
        const double pl = std::clamp((bl - r.leftMm) * scale, 0.0, double(width));
        const double pr = std::clamp((br - r.leftMm) * scale, 0.0, double(width));
        const double pt = std::clamp((r.topMm - bt) * scale, 0.0, double(height));
        const double pb = std::clamp((r.topMm - bb) * scale, 0.0, double(height));
        if (!(pr > pl && pb > pt)) continue;
        // Boxes are left, top, right, bottom in pixels. Every append here is paired with one to
        // shapes below, so the same index in both arrays means the same unit.
        r.glyphs.append(QJsonArray{round2(pl), round2(pt), round2(pr), round2(pb)});
        // Caps the outline points over all units at 120000. A unit that would exceed the cap gets
        // null and uses none of the budget, so a smaller one after it can still fit.
        if (u.fill.painted && !outlines.isEmpty() && pointTotal + unitPoints <= 120000) {
            pointTotal += unitPoints;
            QJsonArray shape;
            // Each axis is scaled separately to 0..4096 from the top left of the unit's own box,
            // so a point at its centre becomes 2048, 2048 whatever the glyph's proportions.
            const double bw = br - bl, bh = bt - bb;
            for (const QList<QPointF>& poly : outlines) {
                QJsonArray pts;
                for (const QPointF& p : poly)
                    pts.append(QJsonArray{static_cast<qint64>(std::round((p.x() - bl) / bw * 4096)),
                                          static_cast<qint64>(std::round((bt - p.y()) / bh * 4096))});
                shape.append(pts);
            }
            r.shapes.append(shape);
        } else {
            r.shapes.append(QJsonValue::Null);
        }
    }
    painter.end();
    return r;
}

} // namespace tesk::desktop
