#pragma once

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

} // namespace tesk::geom
