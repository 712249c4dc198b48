/*
 * Builds polygons of known shape and measures polygons and Bezier paths with plain formulas.
 * Polygons do not repeat their first point: the closing edge is implied by index wrap-around, or
 * chosen through a `closed` flag. To compare a fitted path with its input, the path is sampled
 * into a dense polyline and the distances between the two point lists are taken in both
 * directions.
 */
#pragma once

// Geometry helpers the kernel tests use to judge results independently of the kernel.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "geom/GeomTypes.h"

namespace tesk::geom::test {

inline GeomPolygon rect(double l, double b, double r, double t) {
    return {{l, b}, {r, b}, {r, t}, {l, t}}; // counter-clockwise with y up
}

// Works on its own copy, so the caller's polygon keeps its order. Reversing flips the sign of
// signedArea.
inline GeomPolygon reversed(GeomPolygon p) {
    std::reverse(p.begin(), p.end());
    return p;
}

// Shoelace formula: positive when counter-clockwise with y up, and 0 for an empty polygon. For
// rect(0, 0, 2, 3) the cross products are 0, 6, 6 and 0, which gives 12 / 2 = 6.
inline double signedArea(const GeomPolygon& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const GeomPoint& u = p[i];
        const GeomPoint& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// Holes wound opposite to their outline subtract from the sum.
inline double totalSignedArea(const GeomPolygons& ps) {
    double a = 0;
    for (const auto& p : ps)
        a += signedArea(p);
    return a;
}

// Starts inside out, so the first point sets all four limits. Without points the infinities
// remain.
struct Bounds {
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
};

inline Bounds boundsOf(const GeomPolygons& ps) {
    Bounds b;
    for (const auto& p : ps)
        for (const auto& q : p) {
            b.minX = std::min(b.minX, q.x);
            b.maxX = std::max(b.maxX, q.x);
            b.minY = std::min(b.minY, q.y);
            b.maxY = std::max(b.maxY, q.y);
        }
    return b;
}

// Gives n distinct points counter-clockwise, the first at angle `phase`.
inline GeomPolygon circle(double cx, double cy, double r, int n, double phase = 0) {
    GeomPolygon p;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * std::numbers::pi * i / n;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// A rounded rectangle, counter-clockwise, each corner arc sampled with `arcPoints` points;
// between the arcs the straight sides are single long edges.
inline GeomPolygon roundedRect(double w, double h, double r, int arcPoints) {
    GeomPolygon p;
    // The order matches the start angles below: the bottom right corner sweeps from -90° to 0°,
    // and each later corner starts 90° further on.
    const GeomPoint centres[4] = {{w - r, r}, {w - r, h - r}, {r, h - r}, {r, r}};
    for (int k = 0; k < 4; ++k) {
        const double a0 = -std::numbers::pi / 2 + k * std::numbers::pi / 2;
        for (int i = 0; i < arcPoints; ++i) {
            // Dividing by arcPoints - 1 puts a sample on both ends of the arc, so arcPoints must
            // be at least 2.
            const double a = a0 + (std::numbers::pi / 2) * i / (arcPoints - 1);
            p.push_back({centres[k].x + r * std::cos(a), centres[k].y + r * std::sin(a)});
        }
    }
    return p;
}

inline GeomPoint cubicAt(const GeomPoint& p0, const GeomPoint& c1, const GeomPoint& c2, const GeomPoint& p3,
                         double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}

// The true curve of a Bezier path, sampled evenly in the parameter of every segment.
inline GeomPolygon densify(const BezierPath& path, bool closed, int perSegment = 64) {
    GeomPolygon out;
    if (path.empty()) return out;
    const size_t n = path.size();
    // A closed path has one more segment, from the last anchor back to the first.
    const size_t segs = closed ? n : n - 1;
    out.push_back(path[0].p);
    for (size_t i = 0; i < segs; ++i) {
        const BezierAnchor& a = path[i];
        const BezierAnchor& b = path[(i + 1) % n];
        // Starts at 1 because the segment's start is already in the list. A closed path of four
        // anchors gives 1 + 4 · 64 = 257 points, the last one back at the start.
        for (int k = 1; k <= perSegment; ++k)
            out.push_back(cubicAt(a.p, a.out, b.in, b.p, static_cast<double>(k) / perSegment));
    }
    return out;
}

inline double distToSegment(const GeomPoint& q, const GeomPoint& a, const GeomPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = dx * dx + dy * dy;
    // `len` is the squared length. When both ends coincide, t is 0 and the result is the distance
    // to that point.
    double t = len > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
}

inline double distToPolyline(const GeomPoint& q, const GeomPolygon& line, bool closed) {
    double best = std::numeric_limits<double>::infinity();
    const size_t n = line.size();
    // The count is unsigned, so an open line must have at least one point. A single point has no
    // segment and gives infinity.
    const size_t segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i)
        best = std::min(best, distToSegment(q, line[i], line[(i + 1) % n]));
    return best;
}

// Largest distance between a fitted path and its input, measured both ways.
inline double largestDeviation(const BezierPath& fitted, const GeomPolygon& input, bool closed) {
    const GeomPolygon curve = densify(fitted, closed);
    double worst = 0;
    for (const auto& q : curve)
        worst = std::max(worst, distToPolyline(q, input, closed));
    // Passes false because densify already ends a closed curve at its starting point.
    for (const auto& q : input)
        worst = std::max(worst, distToPolyline(q, curve, false));
    return worst;
}

} // namespace tesk::geom::test
