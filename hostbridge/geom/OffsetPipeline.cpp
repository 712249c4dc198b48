#include "geom/OffsetPipeline.h"

#include <clipper2/clipper.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "geom/AbandonableWork.h"
#include "geom/BezierFit.h"
#include "geom/GridPaths.h"
#include "geom/PolygonBoolean.h"

namespace tesk::geom {

using namespace Clipper2Lib;

namespace {

// Floors that also catch NaN, so a tolerance that is not a number never reaches the clipper.
double atLeast(double v, double floor) {
    return v >= floor ? v : floor;
}

// Farthest a miter may reach from its vertex, in grid units. The clipper extends a miter by up
// to miterLimit × delta and converts the result to integers unchecked, so an enormous limit on
// a needle-sharp vertex would leave the integer range; this bound is far beyond any outline.
constexpr double kMaxMiterReach = 1e15;

// An upper estimate of the points the clipper's offset of `paths` by |d| makes: each vertex
// keeps its point and its neighbours' ends, and a round join adds the arc steps of its turn at
// the clipper's own step rate for this distance and tolerance (which a large distance with a
// fine tolerance drives into the thousands per corner).
double offsetPointEstimate(const Paths64& paths, double absDelta, double arcTolerance, JoinType joinType) {
    double stepsPerRad = 0;
    if (joinType == JoinType::Round && absDelta > 0) {
        const double arcTol = std::min(absDelta, arcTolerance);
        const double stepsPer360 =
            std::min(std::numbers::pi / std::acos(1 - arcTol / absDelta), absDelta * std::numbers::pi);
        stepsPerRad = stepsPer360 / (2 * std::numbers::pi);
    }
    double total = 0;
    for (const Path64& path : paths) {
        const std::size_t n = path.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point64& a = path[(i + n - 1) % n];
            const Point64& b = path[i];
            const Point64& c = path[(i + 1) % n];
            const double ux = static_cast<double>(b.x - a.x), uy = static_cast<double>(b.y - a.y);
            const double vx = static_cast<double>(c.x - b.x), vy = static_cast<double>(c.y - b.y);
            const double turn = std::fabs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy));
            total += 3 + std::ceil(stepsPerRad * turn);
        }
    }
    return total;
}

std::size_t pointCount(const Paths64& paths) {
    std::size_t n = 0;
    for (const Path64& p : paths)
        n += p.size();
    return n;
}

JoinType joinTypeFor(const std::string& name) {
    if (name == "miter") return JoinType::Miter;
    if (name == "bevel") return JoinType::Bevel;
    return JoinType::Round;
}

} // namespace

OffsetResult runOffsetPipeline(const GeomPolygons& polygons, const OffsetOptions& options) {
    OffsetResult result;
    const GeomLimits& limits = options.limits;
    const auto checkpoint = [&] {
        if (limits.checkpoint) limits.checkpoint();
    };
    if (polygons.empty()) return result;
    // The first union copies the whole input outside any script's memory limit, and a call left
    // behind at the deadline goes on holding it: the input is judged before it is copied.
    if (limits.exceeds(pointCount(polygons))) {
        result.tooLarge = true;
        return result;
    }
    Paths64 input = toScaledPaths(polygons);
    if (input.empty()) return result;

    checkpoint();
    Paths64 paths = runAbandonable(pointCount(input), limits.checkpoint,
                                   [input] { return Union(input, FillRule::NonZero); });
    checkpoint();
    if (paths.empty()) paths = std::move(input);

    const double d = options.delta * kGridScale;
    if (options.outerOnly && d > 0) {
        Paths64 outer = outerContours(paths, limits);
        if (!outer.empty()) paths = std::move(outer);
    }

    const JoinType joinType = joinTypeFor(options.joinType);

    double arcTolerance = options.arcTolerance;
    if (options.fitBezier) arcTolerance = std::min(arcTolerance, atLeast(0.2 * options.tolerance, 0.002));
    arcTolerance = atLeast(arcTolerance, 0.002);

    if (std::fabs(d) > 1) {
        // No finite outline lies an infinite (or out-of-range) distance away, and an inset that
        // large removes everything: either way nothing representable results.
        if (!(std::fabs(d) <= kMaxGridCoord)) return result;
        double miterLimit = options.miterLimit;
        if (miterLimit > kMaxMiterReach / std::fabs(d)) miterLimit = kMaxMiterReach / std::fabs(d);
        // The clipper's offset is one call that cannot be stopped: its size is judged first.
        const double estimate = offsetPointEstimate(paths, std::fabs(d), arcTolerance * kGridScale, joinType);
        if (estimate > static_cast<double>(limits.maxPoints)) {
            result.tooLarge = true;
            return result;
        }
        const double tolerance = arcTolerance * kGridScale;
        paths = runAbandonable(
            std::max(pointCount(paths), static_cast<std::size_t>(estimate)), limits.checkpoint,
            [paths = std::move(paths), d, joinType, miterLimit, tolerance] {
                return InflatePaths(paths, d, joinType, EndType::Polygon, miterLimit, tolerance);
            });
        if (paths.empty()) return result;
        if (pointCount(paths) > limits.maxPoints) {
            result.tooLarge = true;
            return result;
        }
        checkpoint();
    }

    double simplify = options.simplify;
    if (options.fitBezier) simplify = std::min(simplify, atLeast(0.1 * options.tolerance, 0.001));
    simplify = atLeast(simplify, 0.001);
    Paths64 simplified = SimplifyPaths(paths, simplify * kGridScale, true);
    if (!simplified.empty()) paths = std::move(simplified);
    checkpoint();

    if (options.outerOnly) {
        Paths64 outer = outerContours(paths, limits);
        if (!outer.empty()) paths = std::move(outer);
    }

    GeomPolygons contours = fromScaledPaths(paths, options.outerOnly);
    if (contours.empty()) return result;

    double minX = contours.front().front().x;
    double maxX = minX;
    double minY = contours.front().front().y;
    double maxY = minY;
    result.contours.reserve(contours.size());
    if (options.fitBezier) result.curves.reserve(contours.size());
    for (GeomPolygon& polygon : contours) {
        for (const GeomPoint& pt : polygon) {
            minX = std::min(minX, pt.x);
            maxX = std::max(maxX, pt.x);
            minY = std::min(minY, pt.y);
            maxY = std::max(maxY, pt.y);
        }
        if (options.fitBezier)
            result.curves.push_back(fitBezierPath(polygon, options.tolerance, true, limits.checkpoint));
        result.contours.push_back(std::move(polygon));
    }
    result.ok = !result.contours.empty();
    result.minX = minX;
    result.maxX = maxX;
    result.minY = minY;
    result.maxY = maxY;
    return result;
}

OffsetResult computeDieCutOffset(const GeomPolygons& polygons, const OffsetOptions& options) {
    return runOffsetPipeline(polygons, options);
}

} // namespace tesk::geom
