/*
 * Provides the plane geometry for artwork: affine matrices applied to row vectors, rectangles
 * whose top is the larger v, and paths made of anchors with incoming and outgoing handles. Path
 * functions first turn neighbouring anchors into cubic curves. Bounds are then solved from the
 * curves' turning points, while length and area are measured on a flattened polyline. The
 * functions keep no state between calls.
 */
#include "tesk/sim/Geometry.h"

#include <algorithm>
#include <cmath>

namespace tesk::sim {

RealMatrix identityMatrix() {
    return {1, 0, 0, 1, 0, 0};
}

// Order matters: concat(translation(10, 0), scaling(2, 2)) takes h = 1 to 22, while the reverse
// order takes it to 12.
RealMatrix concat(const RealMatrix& m, const RealMatrix& n) {
    // Row vectors: p * m * n, so the result maps p through m first.
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,          m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.tx * n.a + m.ty * n.c + n.tx, m.tx * n.b + m.ty * n.d + n.ty};
}

RealMatrix translation(double tx, double ty) {
    return {1, 0, 0, 1, tx, ty};
}
RealMatrix scaling(double sx, double sy) {
    return {sx, 0, 0, sy, 0, 0};
}

// A positive angle turns the h axis towards positive v: at a quarter turn (1, 0) lands on (0, 1).
RealMatrix rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

// Gives nothing when the determinant is exactly zero or not finite; there is no tolerance for
// nearly flat matrices.
std::optional<RealMatrix> inverted(const RealMatrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    RealMatrix r{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
    // The offset must undo m's offset after the inverse linear part has acted on it. For a scale
    // of 2 with tx 10, r.a is 0.5 and r.tx is -5.
    r.tx = -(m.tx * r.a + m.ty * r.c);
    r.ty = -(m.tx * r.b + m.ty * r.d);
    return r;
}

RealPoint apply(const RealMatrix& m, RealPoint p) {
    return {m.a * p.h + m.c * p.v + m.tx, m.b * p.h + m.d * p.v + m.ty};
}

// For directions and distances, which a translation must not move.
RealPoint applyLinear(const RealMatrix& m, RealPoint v) {
    return {m.a * v.h + m.c * v.v, m.b * v.h + m.d * v.v};
}

// The tolerance is absolute and shared, so it bounds scale factors and offsets in document units
// alike.
bool isIdentity(const RealMatrix& m, double t) {
    return std::abs(m.a - 1) <= t && std::abs(m.b) <= t && std::abs(m.c) <= t && std::abs(m.d - 1) <= t &&
           std::abs(m.tx) <= t && std::abs(m.ty) <= t;
}

// Puts the larger v in top: left 10, top 0, right 0, bottom 5 becomes left 0, top 5, right 10,
// bottom 0.
RealRect normalised(const RealRect& r) {
    return {std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
            std::min(r.top, r.bottom)};
}

// Expects both rectangles in normalised order, since it compares left with left and top with top.
RealRect unite(const RealRect& a, const RealRect& b) {
    return {std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// A rectangle of no size is the seed for growing bounds; starting from zeros would pull the origin
// in.
RealRect pointRect(RealPoint p) {
    return {p.h, p.v, p.h, p.v};
}

RealRect include(const RealRect& r, RealPoint p) {
    return unite(r, pointRect(p));
}

// All four corners are needed because a rotation or skew can make a different one outermost on
// each side. The result is in normalised order even if r is not.
RealRect transformedBounds(const RealRect& r, const RealMatrix& m) {
    RealRect out = pointRect(apply(m, {r.left, r.top}));
    out = include(out, apply(m, {r.right, r.top}));
    out = include(out, apply(m, {r.right, r.bottom}));
    return include(out, apply(m, {r.left, r.bottom}));
}

namespace {

double cubicAt(double p0, double p1, double p2, double p3, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// Parameters in (0, 1) where one coordinate of the cubic has a zero derivative.
void extremaParameters(double p0, double p1, double p2, double p3, std::vector<double>& out) {
    // A third of the derivative is a*t*t + b*t + c. For values 0, 1, 1, 0 that gives a = 0, b =
    // -2, c = 1, so t = 0.5, where the curve reaches 0.75 and not the handles' 1.
    const double d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
    const double a = d0 - 2 * d1 + d2, b = 2 * (d1 - d0), c = d0;
    // The ends are left out because pathBounds() has already included the anchors.
    auto keep = [&](double t) {
        if (t > 0 && t < 1) out.push_back(t);
    };
    // With a near zero the equation is linear, and the quadratic formula would divide by almost
    // nothing. If b is tiny too, there is no single turning point to report.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) keep(-c / b);
        return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return;
    const double root = std::sqrt(disc);
    keep((-b + root) / (2 * a));
    keep((-b - root) / (2 * a));
}

struct Cubic {
    RealPoint p0, p1, p2, p3;
};

// Three anchors give two curves when open and three when closed, the last wrapping to the first
// anchor. Fewer than two anchors give none, even when closed.
std::vector<Cubic> cubicsOf(const std::vector<PathSegment>& s, bool closed) {
    std::vector<Cubic> out;
    const std::size_t n = s.size();
    if (n < 2) return out;
    const std::size_t count = closed ? n : n - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const PathSegment& a = s[i];
        const PathSegment& b = s[(i + 1) % n];
        out.push_back({a.p, a.out, b.in, b.p});
    }
    return out;
}

// Exact comparison: both handles must sit on their anchors. A line whose handles lie along it
// takes the curve route instead.
bool isStraight(const Cubic& c) {
    return c.p1.h == c.p0.h && c.p1.v == c.p0.v && c.p2.h == c.p3.h && c.p2.v == c.p3.v;
}

// Appends the end of each piece but not the start, so the caller must have pushed c.p0 already.
// That way the two halves do not repeat their shared point.
void flattenCubic(const Cubic& c, double tol, int depth, std::vector<RealPoint>& out) {
    // Distance of the control points from the chord decides whether to split further.
    const double dx = c.p3.h - c.p0.h, dy = c.p3.v - c.p0.v;
    const double len = std::hypot(dx, dy);
    auto dist = [&](RealPoint p) {
        // When the curve ends where it starts there is no chord to measure from, so the distance
        // to that point is used and a loop still gets split.
        if (len < 1e-12) return std::hypot(p.h - c.p0.h, p.v - c.p0.v);
        return std::abs((p.h - c.p0.h) * dy - (p.v - c.p0.v) * dx) / len;
    };
    // The depth limit caps one curve at 4096 pieces, even with a zero tolerance.
    if (depth >= 12 || (dist(c.p1) <= tol && dist(c.p2) <= tol)) {
        out.push_back(c.p3);
        return;
    }
    auto mid = [](RealPoint a, RealPoint b) { return RealPoint{(a.h + b.h) / 2, (a.v + b.v) / 2}; };
    // Repeated midpoints split the curve at t = 0.5 into two cubics that together trace the same
    // shape; m is the point they share.
    const RealPoint p01 = mid(c.p0, c.p1), p12 = mid(c.p1, c.p2), p23 = mid(c.p2, c.p3);
    const RealPoint p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
    flattenCubic({c.p0, p01, p012, m}, tol, depth + 1, out);
    flattenCubic({m, p123, p23, c.p3}, tol, depth + 1, out);
}

} // namespace

std::optional<RealRect> pathBounds(const std::vector<PathSegment>& segments, bool closed) {
    if (segments.empty()) return std::nullopt;
    RealRect r = pointRect(segments.front().p);
    for (const PathSegment& s : segments)
        r = include(r, s.p);
    std::vector<double> ts;
    for (const Cubic& c : cubicsOf(segments, closed)) {
        if (isStraight(c)) continue;
        ts.clear();
        // Parameters from both axes share one list. Each yields a point on the curve, so one that
        // is extreme in just one axis cannot make the box too large.
        extremaParameters(c.p0.h, c.p1.h, c.p2.h, c.p3.h, ts);
        extremaParameters(c.p0.v, c.p1.v, c.p2.v, c.p3.v, ts);
        for (double t : ts)
            r = include(
                r, {cubicAt(c.p0.h, c.p1.h, c.p2.h, c.p3.h, t), cubicAt(c.p0.v, c.p1.v, c.p2.v, c.p3.v, t)});
    }
    return r;
}

std::vector<RealPoint> flattenPath(const std::vector<PathSegment>& segments, bool closed, double tolerance) {
    std::vector<RealPoint> out;
    if (segments.empty()) return out;
    out.push_back(segments.front().p);
    for (const Cubic& c : cubicsOf(segments, closed)) {
        if (isStraight(c))
            out.push_back(c.p3);
        else
            flattenCubic(c, tolerance, 0, out);
    }
    // A closed path ends on its first point, which is dropped so that each vertex appears once;
    // callers add the closing edge themselves.
    if (closed && out.size() > 1 && out.back().h == out.front().h && out.back().v == out.front().v)
        out.pop_back();
    return out;
}

double pathLength(const std::vector<PathSegment>& segments, bool closed, double tolerance) {
    // Tolerances below 0.001, zero and negative ones included, are raised to it.
    const std::vector<RealPoint> pts = flattenPath(segments, closed, tolerance > 0.001 ? tolerance : 0.001);
    double total = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        total += std::hypot(pts[i].h - pts[i - 1].h, pts[i].v - pts[i - 1].v);
    if (closed && pts.size() > 1)
        total += std::hypot(pts.front().h - pts.back().h, pts.front().v - pts.back().v);
    return total;
}

// Shoelace sum over the flattened points, with the last joined to the first even for an open path.
// With v upwards, counterclockwise is positive, so a unit square from rectangleSegments() gives
// -1.
double pathSignedArea(const std::vector<PathSegment>& segments, bool closed) {
    const std::vector<RealPoint> pts = flattenPath(segments, closed, 0.05);
    double twice = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const RealPoint& a = pts[i];
        const RealPoint& b = pts[(i + 1) % pts.size()];
        twice += a.h * b.v - b.h * a.v;
    }
    return twice / 2;
}

// Both handles sit on the anchor, so isStraight() holds for each side and flattening adds no extra
// points.
std::vector<PathSegment> rectangleSegments(const RealRect& rr) {
    const RealRect r = normalised(rr);
    const RealPoint pts[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    std::vector<PathSegment> out;
    for (const RealPoint& p : pts)
        out.push_back({p, p, p, true});
    return out;
}

std::vector<PathSegment> ellipseSegments(const RealRect& rr) {
    const RealRect r = normalised(rr);
    // Handle length as a share of the radius: with rx = 10 the top anchor's handles reach about
    // 5.52 to either side.
    const double k = 0.5522847498307936;
    const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const double rx = (r.right - r.left) / 2, ry = (r.top - r.bottom) / 2;
    // Top, right, bottom, left, clockwise as the rectangle.
    return {
        {{cx, cy + ry}, {cx - k * rx, cy + ry}, {cx + k * rx, cy + ry}, false},
        {{cx + rx, cy}, {cx + rx, cy + k * ry}, {cx + rx, cy - k * ry}, false},
        {{cx, cy - ry}, {cx + k * rx, cy - ry}, {cx - k * rx, cy - ry}, false},
        {{cx - rx, cy}, {cx - rx, cy - k * ry}, {cx - rx, cy + k * ry}, false},
    };
}

} // namespace tesk::sim
