#pragma once

#include <string>
#include <vector>

#include "geom/GeomTypes.h"

namespace tesk::geom {

// Every distance is read in the unit of the input points.
struct OffsetOptions {
    double delta = 0.0;             // positive grows the outline, negative shrinks it
    std::string joinType = "round"; // exactly "miter" or "bevel"; anything else is round
    double miterLimit = 2.0;        // a multiple of the offset distance
    double arcTolerance = 0.25;     // largest deviation of round joins from the true arc
    double simplify = 0.15;         // simplification distance after offsetting
    bool outerOnly = false;         // drop holes and islands inside holes
    bool fitBezier = true;          // fit cubic curves to every resulting contour
    double tolerance = 0.06;        // fitting tolerance; also caps arcTolerance and simplify
    GeomLimits limits;              // asked between the steps; bounds the offset outline's points
};

struct OffsetResult {
    bool ok = false;       // at least one contour resulted
    bool tooLarge = false; // the outline would hold more points than the limits allow
    GeomPolygons contours;
    std::vector<BezierPath> curves; // one closed fitted path per contour when fitting
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
};

// Union (non-zero), optional outer-contour extraction, offset, simplification and optional
// curve fitting. Never fails: unusable input gives ok false with empty lists and zero bounds.
OffsetResult runOffsetPipeline(const GeomPolygons& polygons, const OffsetOptions& options);

// The entry point of the die-cut line and the live templates; the same pipeline.
OffsetResult computeDieCutOffset(const GeomPolygons& polygons, const OffsetOptions& options);

} // namespace tesk::geom
