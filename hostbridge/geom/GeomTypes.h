#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesk::geom {

// A point in the caller's unit: millimetres from scripts, points from the document API.
struct GeomPoint {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const GeomPoint&, const GeomPoint&) = default;
};

// Closed where it is clipped, offset or measured as closed; the closing point is not repeated.
using GeomPolygon = std::vector<GeomPoint>;
using GeomPolygons = std::vector<GeomPolygon>;

// One anchor of a cubic path. The segment from anchor i to i + 1 is the cubic
// (p of i, out of i, in of i + 1, p of i + 1).
struct BezierAnchor {
    GeomPoint p;
    GeomPoint in;  // control point of the segment that ends here
    GeomPoint out; // control point of the segment that starts here
    bool corner = true;

    friend bool operator==(const BezierAnchor&, const BezierAnchor&) = default;
};

using BezierPath = std::vector<BezierAnchor>;

// All points of a polygon set.
inline std::size_t pointCount(const GeomPolygons& polygons) {
    std::size_t n = 0;
    for (const GeomPolygon& p : polygons)
        n += p.size();
    return n;
}

// A result that would hold more points than the call's limit allows.
struct GeomTooLarge : std::length_error {
    using std::length_error::length_error;
};

// What one kernel call made for a script may take: the kernel's own memory lies outside the
// script's memory limit, and its loops outside the watchdog's reach, so a large offset with a
// fine tolerance, or a long path flattened, would otherwise run to completion (or to the end of
// Illustrator's memory). `checkpoint` is asked between steps and throws to abandon the call
// (the script's deadline); `maxPoints` bounds what a result may hold.
struct GeomLimits {
    // More than a script could receive: a point is an array of two numbers in the engine.
    static constexpr std::size_t kDefaultMaxPoints = 1000000;
    std::size_t maxPoints = kDefaultMaxPoints;
    std::function<void()> checkpoint;

    // Asks the checkpoint, then refuses `points` beyond the limit with `what` as the message.
    void check(std::size_t points, const char* what) const {
        if (checkpoint) checkpoint();
        if (exceeds(points)) throw GeomTooLarge(what);
    }
    bool exceeds(std::size_t points) const { return points > maxPoints; }
};

} // namespace tesk::geom
