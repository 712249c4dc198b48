/*
 * Turns Bezier paths into points spaced by arc length, and sums up the length, area and bounds of
 * polygons. Sampling flattens the curve into a polyline, builds a running length per vertex, picks
 * target distances and walks the edges once to interpolate a position and tangent for each. Those
 * distances must ascend, because the walk never steps back. Measuring is separate and works on
 * plain points.
 */
#include "geom/PathMeasure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geom/BezierFlatten.h"

namespace tesk::geom {

namespace {

constexpr int32_t kMaxDivisions = 20000;
constexpr double kFlattenTolerance = 0.05;
constexpr double kMinStep = 1e-6;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Distances ascend from 0. With a total of 10, a step of 3 gives 0, 3, 6, 9, so an open path may
// end short of its last point; a count of 4 gives 0, 2.5, 5, 7.5 and, when open, 10.
std::vector<double> sampleDistances(double total, bool closed, int32_t count, double step) {
    std::vector<double> out;
    if (step > kMinStep) {
        // Capped while still a double: a tiny step can give a quotient beyond int32_t, and casting
        // that would be undefined.
        const double steps = std::min(std::floor(total / step), static_cast<double>(kMaxDivisions));
        const auto n = static_cast<int32_t>(steps);
        out.reserve(static_cast<size_t>(n) + 1);
        for (int32_t j = 0; j <= n; ++j) {
            const double s = j * step;
            // The tolerance absorbs rounding in j * step. Closed with a total of 10 and a step of
            // 5, this keeps 0 and 5 and leaves out 10.
            if (closed && std::fabs(total - s) <= kMinStep) continue;
            out.push_back(s);
        }
        return out;
    }
    const int32_t m = std::clamp(count, 1, kMaxDivisions);
    const int32_t last = closed ? m - 1 : m;
    out.reserve(static_cast<size_t>(last) + 1);
    for (int32_t j = 0; j <= last; ++j)
        out.push_back((j * total) / m);
    return out;
}

} // namespace

std::vector<PathSample> dividePath(const BezierPath& anchors, bool closed, int32_t count, double step,
                                   const GeomLimits& limits) {
    static constexpr char kTooMany[] = "路径展平后的点数超过上限：请减少锚点或分段处理";
    std::vector<PathSample> samples;
    const size_t n = anchors.size();
    if (n < 2) return samples;

    std::vector<GeomPoint> pts{anchors.front().p};
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const BezierAnchor& a = anchors[i];
        const BezierAnchor& b = anchors[(i + 1) % n];
        // Checked before each segment, so a long path stops while it grows; the check after the
        // loop covers the last segment.
        limits.check(pts.size(), kTooMany);
        flattenCubicBezier(a.p, a.out, b.in, b.p, kFlattenTolerance, pts, 0);
    }
    limits.check(pts.size(), kTooMany);
    if (closed) {
        if (pts.size() >= 2) {
            const double dx = pts.back().x - pts.front().x;
            const double dy = pts.back().y - pts.front().y;
            // The threshold is a squared distance, so an end within 1e-5 of the start gives way to
            // the start point itself and leaves no tiny closing edge.
            if (dx * dx + dy * dy < 1e-10) pts.pop_back();
        }
        // Run once around and end exactly where the path started.
        if (pts.size() >= 2) pts.push_back(pts.front());
    }
    if (pts.size() < 2) return samples;

    std::vector<double> cumulative(pts.size());
    for (size_t k = 1; k < pts.size(); ++k)
        cumulative[k] = cumulative[k - 1] + std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y);
    const double total = cumulative.back();
    // Written as a negation so that a NaN length also returns no samples.
    if (!(total > 1e-9)) return samples;

    const std::vector<double> distances = sampleDistances(total, closed, count, step);
    samples.reserve(distances.size());
    const size_t edges = pts.size() - 1;
    size_t k = 0;
    for (double s : distances) {
        s = std::clamp(s, 0.0, total);
        // Continuing from the previous sample's edge keeps the walk linear; a sample exactly on a
        // vertex stays on the edge that ends there.
        while (k + 1 < edges && s > cumulative[k + 1])
            ++k;
        const double span = std::max(cumulative[k + 1] - cumulative[k], 1e-12);
        // With running lengths 0, 3, 7 and s = 4 the walk stops at k = 1, and f = (4 - 3) / 4 =
        // 0.25. The floor on span prevents a division by zero on repeated points.
        const double f = std::clamp((s - cumulative[k]) / span, 0.0, 1.0);
        const double dx = pts[k + 1].x - pts[k].x;
        const double dy = pts[k + 1].y - pts[k].y;
        PathSample sample;
        sample.x = pts[k].x + dx * f;
        sample.y = pts[k].y + dy * f;
        const double len = std::hypot(dx, dy);
        if (len > 1e-12) {
            sample.tx = dx / len;
            sample.ty = dy / len;
            sample.angleDeg = std::atan2(sample.ty, sample.tx) * kDegreesPerRadian;
        }
        sample.distanceMm = s;
        samples.push_back(sample);
    }
    return samples;
}

PolygonMeasure measurePolygons(const GeomPolygons& polygons, bool closed) {
    PolygonMeasure m;
    double minX = std::numeric_limits<double>::max();
    double maxX = -std::numeric_limits<double>::max();
    double minY = minX;
    double maxY = maxX;
    for (const GeomPolygon& poly : polygons) {
        const size_t n = poly.size();
        if (n < 2) continue;
        ++m.contourCount;
        for (const GeomPoint& pt : poly) {
            minX = std::min(minX, pt.x);
            maxX = std::max(maxX, pt.x);
            minY = std::min(minY, pt.y);
            maxY = std::max(maxY, pt.y);
        }
        for (size_t i = 0; i + 1 < n; ++i)
            m.totalLength += std::hypot(poly[i + 1].x - poly[i].x, poly[i + 1].y - poly[i].y);
        if (closed) {
            m.totalLength += std::hypot(poly.front().x - poly.back().x, poly.front().y - poly.back().y);
            double twiceArea = 0;
            // Shoelace sum, whose sign depends on the winding. A 10 by 10 square gives 200 or
            // -200, hence an area of 100 either way.
            for (size_t i = 0; i < n; ++i) {
                const GeomPoint& a = poly[i];
                const GeomPoint& b = poly[(i + 1) % n];
                twiceArea += a.x * b.y - b.x * a.y;
            }
            // Absolute per polygon: a hole given as its own polygon adds to the total.
            m.totalArea += std::fabs(twiceArea) / 2;
        }
    }
    // Without a counted contour the bounds still hold the extreme start values, so the zeros of
    // the result are left in place.
    if (m.contourCount > 0) {
        m.minX = minX;
        m.maxX = maxX;
        m.minY = minY;
        m.maxY = maxY;
    }
    return m;
}

} // namespace tesk::geom
