/*
 * Turns cubic Bézier curves into polylines by halving each curve until both control points lie
 * close to its chord. The recursive step appends end points only, so the caller must put the start
 * point in the output first, and neighbouring curves then share a joint without repeating it. The
 * path function chains the curves between successive anchors and has the growing size checked
 * along the way.
 */
#include "geom/BezierFlatten.h"

#include <algorithm>
#include <cmath>

namespace tesk::geom {

namespace {

// Nine halvings give at most 512 points for one curve.
constexpr int kFlattenDepthLimit = 9;
constexpr double kMinPathTolerance = 0.01;
constexpr double kCoincidentSq = 1e-10;

GeomPoint mid(const GeomPoint& a, const GeomPoint& b) {
    return {a.x + (b.x - a.x) * 0.5, a.y + (b.y - a.y) * 0.5};
}

double distanceSquared(const GeomPoint& a, const GeomPoint& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

double segmentDistanceSquared(const GeomPoint& q, const GeomPoint& a, const GeomPoint& b) {
    const double abx = b.x - a.x;
    const double aby = b.y - a.y;
    const double len = abx * abx + aby * aby;
    // A chord this short has no usable direction, and dividing by its squared length would blow
    // up, so it is treated as a point.
    if (len <= 1e-12) return distanceSquared(q, a);
    double t = ((q.x - a.x) * abx + (q.y - a.y) * aby) / len;
    // Keeps the nearest point on the segment: for a chord from (0,0) to (10,0), a control point at
    // (13,0) is 3 away, not 0.
    t = std::clamp(t, 0.0, 1.0);
    return distanceSquared(q, {a.x + t * abx, a.y + t * aby});
}

void flattenCubicBezier(const GeomPoint& p0, const GeomPoint& c1, const GeomPoint& c2, const GeomPoint& p3,
                        double tolerance, std::vector<GeomPoint>& out, int depth) {
    const double tolSq = tolerance * tolerance;
    // A NaN distance (a control point that is not a number) counts as far, so such a curve is
    // never mistaken for flat; the depth limit still bounds the work. A tolerance that is not a
    // number accepts every curve as flat, as a comparison with it never succeeds.
    const auto far = [tolSq](double distSq) { return tolSq < distSq || std::isnan(distSq); };
    const bool farFromChord =
        far(segmentDistanceSquared(c1, p0, p3)) || far(segmentDistanceSquared(c2, p0, p3));
    if (depth < kFlattenDepthLimit && farFromChord) {
        const GeomPoint p01 = mid(p0, c1);
        const GeomPoint p12 = mid(c1, c2);
        const GeomPoint p23 = mid(c2, p3);
        const GeomPoint p012 = mid(p01, p12);
        const GeomPoint p123 = mid(p12, p23);
        const GeomPoint m = mid(p012, p123);
        // The first half goes first so the points come out in curve order.
        flattenCubicBezier(p0, p01, p012, m, tolerance, out, depth + 1);
        flattenCubicBezier(m, p123, p23, p3, tolerance, out, depth + 1);
        return;
    }
    out.push_back(p3);
}

GeomPolygon flattenAnchors(const BezierPath& anchors, bool closed, double tolerance,
                           const GeomLimits& limits) {
    static constexpr char kTooMany[] = "路径展平后的点数超过上限：请减少锚点或分段处理";
    const double tol = std::max(tolerance, kMinPathTolerance);
    GeomPolygon poly;
    if (anchors.empty()) return poly;
    poly.push_back(anchors.front().p);
    const size_t n = anchors.size();
    if (!closed) {
        if (n < 2) return poly;
        for (size_t i = 0; i + 1 < n; ++i) {
            limits.check(poly.size(), kTooMany);
            flattenCubicBezier(anchors[i].p, anchors[i].out, anchors[i + 1].in, anchors[i + 1].p, tol, poly,
                               0);
        }
        limits.check(poly.size(), kTooMany);
        return poly;
    }
    for (size_t i = 0; i < n; ++i) {
        const BezierAnchor& a = anchors[i];
        // The modulo joins the last anchor back to the first.
        const BezierAnchor& b = anchors[(i + 1) % n];
        limits.check(poly.size(), kTooMany);
        flattenCubicBezier(a.p, a.out, b.in, b.p, tol, poly, 0);
    }
    limits.check(poly.size(), kTooMany);
    // The closing curve ends on the starting point, which is already in the list.
    if (poly.size() >= 2 && distanceSquared(poly.back(), poly.front()) < kCoincidentSq) poly.pop_back();
    return poly;
}

} // namespace tesk::geom
